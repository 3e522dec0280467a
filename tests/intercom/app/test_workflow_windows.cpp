/*
 * Runs whole workflows of the main window against the demo intercom: comparing, writing with
 * backup and verification, recent files, dropped files, the firmware upgrade and a change of
 * cable. The fixture's open() builds a TForm1 whose message boxes, file dialogs and link opening
 * are callbacks. They take their replies from lists, so a test fills `answers` and `files` before
 * the action that asks. After triggering a menu action a test usually waits in done(), then
 * compares the windows with the counters, records and bytes of the emulated intercom.
 */
#include "difference_window.h"
#include "firmware_window.h"
#include "main_window.h"

#include "emulated_intercom.h"
#include "number_codec.h"
#include "qt_app.h"
#include "settings_binder.h"
#include "settings_file.h"
#include "temp_folder.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Fault = EmulatedIntercom::Fault;

// The main window on the demo intercom, its questions answered from a list and its messages
// recorded; backups go to a folder of the test.
class WorkflowWindowTest : public ::testing::Test {
protected:
    void SetUp() override { folder.seedProgramFolder(); }

    // `config` is Config.ini; the model is the Vorix 1-99 with its 99 buttons.
    std::unique_ptr<TForm1> open(const QByteArray &config = "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n")
    {
        testApp();
        // Written before the window is built and overwritten by each call. A test of what survives
        // a restart therefore passes in the contents that the previous window saved.
        folder.write("Config.ini", config);
        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = true;
        options.pacedDemo = false;
        // The path is taken over here, so a test that wants another backup folder sets `backups`
        // before it calls open().
        options.backupFolder = backups;
        auto w = std::make_unique<TForm1>(options);
        w->messageBox = [this](QMessageBox::Icon, const QString &title, const QString &text,
                               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
            messages << title + "|" + text;
            // A box with nothing but Ok is a notice and uses up no answer. A question takes the
            // next answer, or No when the list is empty.
            if (buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            return answers.isEmpty() ? QMessageBox::No : answers.takeFirst();
        };
        w->fileDialog = [this](bool, const QString &, const QString &, const QString &, const QString &) {
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        w->openCableWindow = [] {};
        w->openUrl = [this](const QUrl &url) {
            opened << url;
            return openSucceeds;
        };
        w->show();
        // The firmware text shows that the connection stands, so a test does not start before it.
        // This is an EXPECT because an ASSERT returns without a value, which does not compile in a
        // function that returns one.
        EXPECT_TRUE(waitUntil([&] { return status(*w, "StatusPanel1").startsWith("Firmware: 2"); }, 5000));
        w->connection().demoIntercom()->setTransferHandler([this](EmulatedIntercom::Transfer t, int record) {
            if (t == EmulatedIntercom::Transfer::RecordWritten)
                recordsWritten << record;
        });
        return w;
    }

    static QString status(TForm1 &w, const char *panel) { return w.findChild<QLabel *>(panel)->text(); }
    static QAction *action(TForm1 &w, const char *name) { return w.findChild<QAction *>(name); }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The command's work has ended, chained or not.
    static bool done(TForm1 &w, int timeoutMs = 60000)
    {
        CommController &c = w.connection().controller();
        // One command may consist of several chained jobs. Asking for the running job alone could
        // report the end in the gap between two of them.
        return waitUntil([&] { return !w.jobRunning() && !c.inSequence() && !c.chainPending(); }, timeoutMs);
    }
    // The entries of a list, a line each: caption, page and the two values.
    static std::string rows(DifferenceWindow *list)
    {
        QStringList out;
        for (int i = 0; i < list->list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->list()->topLevelItem(i);
            out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(" | ");
        }
        return out.join('\n').toStdString();
    }
    QStringList backupFiles() const { return QDir(backups).entryList({"*.TVS"}, QDir::Files); }

    TempFolder folder;
    QString backups = folder.file("Backups");
    QStringList messages;
    QList<QMessageBox::StandardButton> answers;
    QStringList files;
    QList<QUrl> opened;
    bool openSucceeds = true;
    QList<int> recordsWritten;
};

// Drags `path` over `target` and drops it there, as a file manager does.
bool dropFile(QWidget *target, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // A dragged file often carries its path as text too, and a line edit accepts dropped text.
    // Without this line the test could not tell whether the window or the field took the drop.
    mime.setText(path);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the enter event gets no drop, so the second event is not sent.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

TEST_F(WorkflowWindowTest, CompareListsTheDifferencesAndWriteSelectedWritesOnlyTheChosen)
{
    auto w = open();
    EmulatedIntercom &intercom = *w->connection().demoIntercom();
    // The window takes what the intercom holds, with the time left shown meanwhile.
    action(*w, "Readall1")->trigger();
    QLabel *timeLeft = w->findChild<QLabel *>("TimeLeft");
    ASSERT_TRUE(waitUntil([&] { return timeLeft->isVisible(); }, 5000));
    EXPECT_TRUE(QRegularExpression("^Time left: \\d+:\\d\\d$").match(timeLeft->text()).hasMatch()) << timeLeft->text().toStdString();
    // 99 buttons with a day and a night record each make 198.
    ASSERT_TRUE(waitUntil([&] { return intercom.counters().recordReads == 198; }, 30000));
    ASSERT_TRUE(done(*w));
    EXPECT_FALSE(timeLeft->isVisible());

    const QString first = numberControlForRecord(1);
    const QString second = numberControlForRecord(2);
    IntercomSettings &s = w->program().settings();
    ASSERT_EQ(s.text("Edit59"), "100");
    s.setText("Edit59", "60");
    s.setText(first, "555123");
    s.setText(second, "777");
    w->binder().refresh();

    action(*w, "Comparewithintercom1")->trigger();
    ASSERT_TRUE(done(*w));
    DifferenceWindow *list = w->compareWindow();
    ASSERT_TRUE(list->isVisible());
    // The factory's relay 2 delay is a byte this model's settings do not give.
    EXPECT_EQ(rows(list), "39 Delay for relay 2 activation after relay 1 was deactivated (mode = 5) | Relays | 15 s [30] | 15 s [0]\n"
                          "503 DTMF tone duration | Dial parameters | 60 ms | 100 ms\n"
                          "Button 1 / Day / Group1 | Buttons 1-10 | 555123 | \n"
                          "Button 2 / Day / Group1 | Buttons 1-10 | 777 | ");
    EXPECT_EQ(status(*w, "StatusPanel5").toStdString(), "Settings that differ from the intercom: 4");
    EXPECT_EQ(list->findChild<QLabel *>("Label1")->text().toStdString(), "Settings that differ from the intercom: 4");
    auto *writeSelected = list->findChild<QPushButton *>("Button1");
    EXPECT_FALSE(writeSelected->isEnabled()) << "nothing chosen yet";

    const int blocksBefore = intercom.counters().blocksWritten;
    const QByteArray secondBefore = intercom.record(2);
    // Positions count from 0 in the list as shown: 1 is the tone duration and 2 is Button 1. The
    // delay at 0 and Button 2 at 3 stay unchosen.
    list->setChosen(1, true);
    list->setChosen(2, true);
    ASSERT_TRUE(writeSelected->isEnabled());
    answers << QMessageBox::Yes; // the number of buttons is right
    writeSelected->click();
    ASSERT_TRUE(done(*w));
    EXPECT_EQ(intercom.counters().blocksWritten, blocksBefore + 1);
    EXPECT_EQ(recordsWritten, QList<int>{1}) << "only the chosen record";
    // Byte positions count from 1, hence the subtraction. The byte holds tens of milliseconds, so
    // the chosen 60 ms is stored as 6.
    EXPECT_EQ(quint8(intercom.block().at(42 - 1)), 6);
    EXPECT_EQ(quint8(intercom.block().at(65 - 1)), 0) << "the delay was not chosen";
    EXPECT_EQ(intercom.record(2), secondBefore);
    EXPECT_EQ(status(*w, "StatusPanel5").toStdString(), "Verified: the intercom holds what was written");
    EXPECT_EQ(backupFiles().size(), 1) << "what the intercom held, before the write";
    EXPECT_EQ(rows(list), "39 Delay for relay 2 activation after relay 1 was deactivated (mode = 5) | Relays | 15 s [30] | 15 s [0]\n"
                          "Button 2 / Day / Group1 | Buttons 1-10 | 777 | ")
        << "the written entries leave the list";

    // A double click opens the page of the setting.
    w->selectNode(0);
    // The two written entries have left the list, so position 1 is now Button 2 and no longer the
    // tone duration.
    QTreeWidgetItem *row = list->list()->topLevelItem(1);
    // A mouse's double click: a click, then the second press.
    const QPoint at = list->list()->visualItemRect(row).center();
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->list()->viewport(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(w->tree()->currentItem()->data(0, Qt::UserRole).toInt(), 16);
    // The window's own focusWidget() is asked, not the application's, so the result does not
    // depend on the window being active.
    EXPECT_EQ(w->focusWidget(), w->findChild<QLineEdit *>(second)) << "the setting's field takes the focus";
    EXPECT_TRUE(messages.filter("error", Qt::CaseInsensitive).isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(WorkflowWindowTest, VerifyAfterWritingSaysSoOrListsWhatTheIntercomDidNotKeep)
{
    // An empty `listed` means that the verify window has to stay hidden; otherwise it holds
    // exactly these rows.
    struct Case {
        const char *name;
        std::optional<Fault> fault;
        QString status;
        QStringList listed;
    };
    const Case cases[] = {
        {"kept", std::nullopt, "Verified: the intercom holds what was written", {}},
        {"DTMF byte corrupted", Fault{Fault::Kind::CorruptByte, 42}, "Settings that differ from what was written: 1",
         {"503 DTMF tone duration | Dial parameters | 100 ms | 110 ms"}},
    };
    auto w = open("[Setup]\r\nLang=English.lng\r\nLOGFILE=1\r\nIntercom=1\r\n");
    // Only the read-back here: no backup before.
    action(*w, "Backupbeforewriting1")->trigger();
    ASSERT_TRUE(action(*w, "Verifyafterwriting1")->isChecked()) << "on by default";
    EmulatedIntercom &intercom = *w->connection().demoIntercom();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one window and one intercom, so the fault and the verify window of an
        // earlier case are cleared first.
        intercom.clearFaults();
        if (c.fault)
            intercom.addFault(*c.fault);
        w->verifyWindow()->hide();
        answers << QMessageBox::Yes;
        action(*w, "Writeparameters1")->trigger();
        ASSERT_TRUE(done(*w));
        EXPECT_EQ(status(*w, "StatusPanel5").toStdString(), c.status.toStdString());
        EXPECT_EQ(w->verifyWindow()->isVisible(), !c.listed.isEmpty());
        if (!c.listed.isEmpty()) {
            EXPECT_EQ(rows(w->verifyWindow()), c.listed.join('\n').toStdString());
        }
    }
    EXPECT_EQ(intercom.counters().recordReads, 0) << "no backup, and only the parameters read back";
    EXPECT_EQ(w->verifyWindow()->list()->headerItem()->text(2), "Value sent");
    // The log is stopped before it is read. The count covers both cases: the write that was kept
    // adds no Verify line, the corrupted one adds one with the value sent and the value found.
    w->program().log().StopLog();
    const QString log = QString::fromLatin1(folder.read("LOG_comm_file.TXT"));
    EXPECT_EQ(log.count("Verify: "), 1) << log.right(400).toStdString();
    EXPECT_TRUE(log.contains("Verify: Dton 100 / 110\r\n"));
}

TEST_F(WorkflowWindowTest, AWriteWhoseBackupFailsDoesNotStartAndSaysWhy)
{
    struct Case {
        const char *name;
        bool blockedFolder;
        std::optional<Fault> fault;
        QString why;
    };
    // The backup fails at either end. In the first case a file stands where the parent folder
    // should be, so the folder cannot be created; in the second the intercom does not answer, so
    // there is nothing to save.
    const Case cases[] = {
        {"folder cannot be made", true, std::nullopt, "The backup could not be saved: "},
        {"intercom silent", false, Fault{Fault::Kind::Silent, 0}, "The backup could not be read from the intercom: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        if (c.blockedFolder) {
            folder.write("blocked", "a file where the folder would be");
            backups = folder.file("blocked/Backups");
        } else {
            backups = folder.file("Backups");
        }
        auto w = open();
        EmulatedIntercom &intercom = *w->connection().demoIntercom();
        // The fault has to come after open(), which waits for the firmware version that a silent
        // intercom could not send.
        if (c.fault)
            intercom.addFault(*c.fault);
        answers << QMessageBox::Yes;
        action(*w, "Writeall1")->trigger();
        ASSERT_TRUE(done(*w));
        EXPECT_EQ(intercom.counters().parameterWrites, 0);
        EXPECT_EQ(intercom.counters().recordWrites, 0);
        const QString why = status(*w, "StatusPanel5");
        EXPECT_TRUE(why.startsWith(c.why)) << why.toStdString();
        EXPECT_TRUE(why.endsWith("Nothing was written.")) << why.toStdString();
        // A failed save shows its full reason in a message box. A silent intercom brings the
        // communication error there, while the reason appears in the status bar.
        EXPECT_TRUE(messages.join('\n').contains(c.blockedFolder ? why : QString("Communication error")))
            << messages.join('\n').toStdString();
        EXPECT_TRUE(backupFiles().isEmpty());
    }
}

TEST_F(WorkflowWindowTest, WithBothSwitchesOffAWriteIsTheControllersOwnAndTheSwitchesAreKept)
{
    auto w = open();
    QAction *verify = action(*w, "Verifyafterwriting1");
    QAction *backup = action(*w, "Backupbeforewriting1");
    ASSERT_TRUE(verify->isCheckable() && backup->isCheckable());
    EXPECT_TRUE(verify->isChecked() && backup->isChecked()) << "both on by default";
    verify->trigger();
    backup->trigger();
    EmulatedIntercom &intercom = *w->connection().demoIntercom();
    answers << QMessageBox::Yes;
    action(*w, "Writeparameters1")->trigger();
    ASSERT_TRUE(done(*w));
    // One write and no reads: a backup or a verification would have read parameters or records.
    EXPECT_EQ(intercom.counters().parameterWrites, 1);
    EXPECT_EQ(intercom.counters().parameterReads, 0);
    EXPECT_EQ(intercom.counters().recordReads, 0);
    EXPECT_TRUE(status(*w, "StatusPanel5").isEmpty());
    answers << QMessageBox::No; // no settings file
    ASSERT_TRUE(w->close());
    // The switches reach Config.ini when the window closes, so this check has to follow close().
    EXPECT_TRUE(folder.read("Config.ini").contains("[VorixSetExtra]\r\nVerify=0\r\nBackup=0\r\n"));

    auto again = open(folder.read("Config.ini"));
    EXPECT_FALSE(action(*again, "Verifyafterwriting1")->isChecked());
    EXPECT_FALSE(action(*again, "Backupbeforewriting1")->isChecked());
}

TEST_F(WorkflowWindowTest, RecentFilesKeepTheLastEightAndOpenFromTheFileMenu)
{
    auto w = open();
    IntercomSettings &s = w->program().settings();
    for (int i = 1; i <= 9; ++i) {
        s.setText("Edit59", QString::number(100 + i * 10));
        // Each save takes one name from the queue, and each file gets its own value: site1 holds
        // 110, site7 holds 170. The value shows later which file was really opened.
        files << folder.file(QString("site%1.TVS").arg(i));
        ASSERT_TRUE(w->Saveas1Click());
    }
    const auto menuEntries = [](TForm1 &window) {
        QStringList out;
        for (QAction *a : window.findChild<QMenu *>("Recentfiles1")->actions())
            out << a->text();
        return out;
    };
    QStringList expected;
    // Nine files were saved and eight are kept, so site1 has dropped out. The entry number is 10 -
    // i: site9 stands at 1 and site2 at 8.
    for (int i = 9; i >= 2; --i)
        expected << QString("&%1  %2").arg(10 - i).arg(QDir::toNativeSeparators(folder.file(QString("site%1.TVS").arg(i))));
    EXPECT_EQ(menuEntries(*w), expected) << "the newest first, eight of them";

    // Opening one puts it first.
    w->findChild<QAction *>("RecentFile3")->trigger();
    // The third entry of 9, 8, 7 is site7. Opening it moves it to the front without adding an
    // entry, so the order becomes 7, 9, 8, 6, 5, 4, 3, 2.
    EXPECT_EQ(w->currentSettingsFile(), folder.file("site7.TVS"));
    EXPECT_EQ(s.text("Edit59"), "170");
    EXPECT_TRUE(menuEntries(*w).first().endsWith("site7.TVS"));

    // The list outlives the program.
    answers << QMessageBox::No;
    ASSERT_TRUE(w->close());
    auto again = open(folder.read("Config.ini"));
    const QStringList kept = menuEntries(*again);
    ASSERT_EQ(kept.size(), 8);
    EXPECT_TRUE(kept[0].endsWith("site7.TVS") && kept[1].endsWith("site9.TVS") && kept[7].endsWith("site2.TVS"));

    // A file gone since says so and leaves the list.
    QFile::remove(folder.file("site9.TVS"));
    messages.clear();
    // The second entry is site9, just removed from the disk. The attempt gives one message, and
    // the other seven entries stay.
    again->findChild<QAction *>("RecentFile2")->trigger();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(menuEntries(*again).size(), 7);
    EXPECT_FALSE(menuEntries(*again).join('\n').contains("site9.TVS"));
}

TEST_F(WorkflowWindowTest, AFileDroppedOnTheWindowOpensAsOpenDoes)
{
    auto w = open();
    w->program().settings().setText("Edit59", "150");
    files << folder.file("dropped.TVS");
    ASSERT_TRUE(w->Saveas1Click());
    // Going back to 100 makes the difference visible: a drop that opens the file brings 150, one
    // that fails leaves 100.
    w->New1Click();
    ASSERT_EQ(w->program().settings().text("Edit59"), "100");
    folder.write("notes.txt", "no settings\r\n");

    struct Case {
        const char *name;
        QWidget *target;
        QString file;
        QString current;
        QString edit59;
        QString message;
    };
    auto *field = w->findChild<QLineEdit *>("Edit59");
    const Case cases[] = {
        {"on a field", field, folder.file("dropped.TVS"), folder.file("dropped.TVS"), "150", {}},
        {"on the tree, another kind of file", w->tree(), folder.file("notes.txt"), {}, "150", "VorixSet|File not for VorixSet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        w->New1Click();
        // The drop goes to a child widget, not to the window itself, since the field or the tree
        // lies under the mouse and would otherwise handle it first.
        ASSERT_TRUE(dropFile(c.target, c.file));
        settle();
        EXPECT_EQ(w->currentSettingsFile(), c.current);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_EQ(w->program().settings().text("Edit59"), "100") << "the settings stay as they were";
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            EXPECT_EQ(field->text(), c.edit59) << "the file's value, not the path as text";
        }
    }
}

TEST_F(WorkflowWindowTest, TheBackupFolderOpensInTheFileManagerOrSaysWhyNot)
{
    auto w = open();
    action(*w, "Openbackupfolder1")->trigger();
    ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(backups)});
    EXPECT_TRUE(QFileInfo(backups).isDir()) << "made for the file manager to show";
    EXPECT_TRUE(messages.isEmpty());

    // Only the reply of the openUrl callback changes, so the message must come from that result
    // and not from a missing folder.
    openSucceeds = false;
    action(*w, "Openbackupfolder1")->trigger();
    EXPECT_EQ(messages, QStringList{"VorixSet|The backup folder could not be opened: " + QDir::toNativeSeparators(backups)});
}

TEST_F(WorkflowWindowTest, TheFirmwareUpgradeWaitsForItsBackupAndAsksWhenThereIsNone)
{
    struct Case {
        const char *name;
        bool blockedFolder;
        QMessageBox::StandardButton answer;
        bool windowOpens;
        int backups;
    };
    // In the first case the No stands ready but must not be asked for. In the other two the backup
    // cannot be saved, and the answer decides whether the firmware window opens.
    const Case cases[] = {
        {"backup saved", false, QMessageBox::No, true, 1},
        {"no backup, no upgrade", true, QMessageBox::No, false, 0},
        {"no backup, upgrade all the same", true, QMessageBox::Yes, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // An answer the previous case did not use would otherwise be given to the next question.
        answers.clear();
        if (c.blockedFolder) {
            folder.write("blocked", "a file where the folder would be");
            backups = folder.file("blocked/Backups");
        } else {
            backups = folder.file("Backups");
        }
        auto w = open();
        auto *firmware = w->findChild<TForm4 *>();
        bool shown = false;
        QTimer watch;
        // The command shows the firmware window before trigger() returns, so a timer has to notice
        // it and close it. `shown` keeps the fact, because the window is hidden again by the time
        // it is checked.
        QObject::connect(&watch, &QTimer::timeout, w.get(), [&] {
            if (firmware->isVisible()) {
                shown = true;
                firmware->close();
            }
        });
        watch.start(5);
        answers << c.answer;
        action(*w, "Firmwareupgrade1")->trigger();
        watch.stop();
        EXPECT_EQ(shown, c.windowOpens);
        EXPECT_EQ(backupFiles().size(), c.backups);
        EXPECT_EQ(messages.join('\n').contains("Upgrade the firmware without a backup?"), c.blockedFolder)
            << messages.join('\n').toStdString();
    }
}

TEST_F(WorkflowWindowTest, ACableKindWantedDuringAJobIsTakenWhenTheJobEnds)
{
    auto w = open(); // Vorix 1-99 on the QARM cable
    ASSERT_FALSE(w->connection().link().cableKindArdo());
    action(*w, "Comparewithintercom1")->trigger();
    ASSERT_TRUE(w->jobRunning());
    // The first model of every language wants the Ardo cable.
    emit w->findChild<QMenu *>("Language1")->aboutToShow();
    for (QAction *a : w->findChild<QMenu *>("Language1")->actions()) {
        if (a->text() == "Deutsch")
            a->trigger();
    }
    ASSERT_EQ(w->program().modelPosition(), 0);
    bool switchedDuringJob = false;
    ASSERT_TRUE(waitUntil([&] {
        // Looked at on each poll and remembered, so a cable that changed during the job is noticed
        // even if the job has ended by the last look.
        switchedDuringJob = switchedDuringJob || (w->jobRunning() && w->connection().link().cableKindArdo());
        return !w->jobRunning();
    }, 60000));
    EXPECT_FALSE(switchedDuringJob);
    EXPECT_TRUE(w->compareWindow()->isVisible()) << "the compare ran to its end on the cable it began on";
    EXPECT_TRUE(waitUntil([&] { return w->connection().link().cableKindArdo(); }, 5000)) << "the model's cable once the job is over";
}
