/*
 * Drives the real main window the way a user would, on the emulated intercom in all tests but the
 * first. A test seeds a temporary program folder, may write Config.ini, and then calls open(),
 * which builds the window on that folder and replaces its message box, file dialog and cable
 * window hooks. The hooks take their replies from one shared record and log there what was asked,
 * so replies must be queued before the action that needs them. Communication runs on the event
 * loop, so tests with traffic wait for counters and controller state before they check results.
 */
#include "main_window.h"

#include "emulated_intercom.h"

#include "about_window.h"
#include "link_manager.h"
#include "program_identity.h"
#include "program_version.h"
#include "qt_app.h"
#include "settings_binder.h"
#include "settings_file.h"
#include "temp_folder.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Script and log in one: answers and files are queues used up from the front, while the other
// members only grow until a test resets them. An unexpected question gets No and an unexpected
// file dialog counts as cancelled, so neither can block a test.
struct Dialogs {
    QStringList messages;   // "title|text"
    QList<QMessageBox::StandardButton> answers; // taken in order; No when none is left
    QStringList files;      // what the file dialog returns, in order; empty when none is left
    QStringList dialogNames; // the name field the dialog was opened with
    int cableWindows = 0;
};

// GoogleTest builds a new fixture for each test, so no folder content, queued reply or logged
// message carries over from one test to the next.
class MainWindowTest : public ::testing::Test {
protected:
    void seed(bool withLanguages = true) const
    {
        folder.seedProgramFolder(withLanguages);
    }

    // A null file means no command line argument, while an empty but non-null string still counts
    // as one, hence isNull() and not isEmpty(). The hooks capture this fixture, so the window must
    // not outlive it.
    std::unique_ptr<TForm1> open(bool demo = true, QString file = QString())
    {
        testApp();
        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = demo;
        options.pacedDemo = false;
        options.hasFileArgument = !file.isNull();
        options.fileArgument = file;
        auto w = std::make_unique<TForm1>(options);
        // Set before show(), because start-up can already raise messages, such as the one about a
        // missing language file, and they have to land in the log.
        w->messageBox = [this](QMessageBox::Icon, const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
                               QMessageBox::StandardButton) {
            dialogs.messages << title + "|" + text;
            // A box with only Ok is a notice and must not use up a reply. With Yes queued, a
            // notice followed by a question still leaves the Yes for the question.
            if (buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            return dialogs.answers.isEmpty() ? QMessageBox::No : dialogs.answers.takeFirst();
        };
        w->fileDialog = [this](bool, const QString &, const QString &, const QString &, const QString &name) {
            dialogs.dialogNames << name;
            // The empty string is what the window takes for a cancelled dialog.
            return dialogs.files.isEmpty() ? QString() : dialogs.files.takeFirst();
        };
        w->openCableWindow = [this] { ++dialogs.cableWindows; };
        w->show();
        // Runs the event loop for 50 ms, so that work queued at start, such as opening the cable
        // window when there is no link, is done before the test looks.
        QTest::qWait(50);
        return w;
    }

    // Searches at any depth and gives null unless both the object name and the type fit, so T has
    // to match the control before the result is used.
    template <typename T = QWidget>
    static T *control(TForm1 &w, const QString &name) { return w.findChild<T *>(name); }

    // Config.ini naming the language and the model position, as an earlier run leaves it.
    void writeConfig(const char *language, int model) const
    {
        // The model is a position counted from zero, so 2 means the third entry of the list. Has
        // to be written before open() to have an effect on that window.
        folder.write("Config.ini", QByteArray("[Setup]\r\nLang=") + language + "\r\nIntercom=" + QByteArray::number(model) + "\r\n");
    }

    // Message boxes as the program shows them: real and modal, closed with their first button.
    // Closing one leaves the offscreen window inactive, as some desktops do.
    void useRealMessageBoxes(TForm1 &w)
    {
        // Replies queued in dialogs.answers are not used here. The hook also captures the window,
        // as the parent of the box, so it is only for windows that stay alive while it is set.
        w.messageBox = [this, &w](QMessageBox::Icon icon, const QString &title, const QString &text,
                                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
            dialogs.messages << title + "|" + text;
            QMessageBox box(icon, title, text, buttons, &w);
            // exec() blocks in its own event loop, so the click must be queued beforehand; the
            // zero timer fires once that loop runs. With the box as its context, the timer cannot
            // fire after the box is gone.
            QTimer::singleShot(0, &box, [&box] { box.buttons().first()->click(); });
            return QMessageBox::StandardButton(box.exec());
        };
    }

    // Keys go where the platform delivers them: to the window's focus widget, also while the
    // window is not the active one.
    static void type(TForm1 &w, const QString &keys) { QTest::keyClicks(w.focusWidget(), keys); }
    static void press(TForm1 &w, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(w.focusWidget(), key, modifiers);
    }
    // Five passes and not one, since a handler can queue further work, such as a focus change,
    // that a single pass may leave waiting.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Puts the focus into `name` on its page with its whole text selected.
    static QLineEdit *enter(TForm1 &w, int node, const QString &name)
    {
        // The page is shown first because a widget on a hidden page does not get the focus. The
        // selection made after that lets the first typed key replace the old value instead of
        // adding to it.
        w.selectNode(node);
        auto *edit = control<QLineEdit>(w, name);
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        settle();
        return edit;
    }
    // Takes the firmware text in the status line as the sign that the link is up, and gives false
    // if it has not appeared after 4 seconds.
    bool linkUp(TForm1 &w) const
    {
        return waitUntil([&] { return control<QLabel>(w, "StatusPanel1")->text().startsWith("Firmware: 2"); }, 4000);
    }
    // Finds the entry by its caption, so tests do not depend on the order of the languages. The
    // result is the index chooseLanguage() takes, or -1 when there is no such entry.
    static int deutschEntry(TForm1 &w)
    {
        for (int i = 0; i < 3; ++i) {
            if (QAction *a = w.findChild<QAction *>(QStringList{"az11", "a11", "a21"}[i]); a && a->text() == "Deutsch")
                return i;
        }
        return -1;
    }

    static QString nodeText(TForm1 &w, int node)
    {
        for (QTreeWidgetItemIterator it(w.tree()); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == node)
                return (*it)->text(0);
        }
        return "<none>";
    }

    TempFolder folder;
    Dialogs dialogs;
};

} // namespace

// The only test without the demo intercom: no link can come from it, which is what makes the cable
// window open.
TEST_F(MainWindowTest, FirstStartWithLanguageFilesCreatesConfigAndShowsTheFirstModel)
{
    seed();
    auto w = open(false);
    EXPECT_TRUE(QFile::exists(folder.file("Config.ini")));
    EXPECT_EQ(dialogs.cableWindows, 1) << "no link: the cable window opens once the loop runs";
    EXPECT_TRUE(w->windowTitle().startsWith("VorixSet   V")) << w->windowTitle().toStdString();
    EXPECT_EQ(nodeText(*w, 0), "Select intercom");
    // Node 16 holds buttons 1-10 and node 17 buttons 11-20, so four buttons need the first page
    // and leave the second blank.
    EXPECT_EQ(nodeText(*w, 16), "Buttons  1-10");
    EXPECT_EQ(nodeText(*w, 17), "") << "the first model has four buttons";
    EXPECT_EQ(control<QGroupBox>(*w, "GroupBox1")->title(), "41 Dialing");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(w->program().modelPosition(), 0);
    // No answers the question about saving, so the close goes through and Config.ini can be read
    // as the program leaves it.
    dialogs.answers << QMessageBox::No;
    w->close();
    EXPECT_TRUE(folder.read("Config.ini").contains("Lang=English.lng"));
}

// Missing files are reported but do not stop the start: the window still opens, with the group
// title and the value 100 supplied by the program itself.
TEST_F(MainWindowTest, WithoutLanguageFilesTheBuiltInTextsAndDefaultsServe)
{
    seed(false);
    auto w = open(true);
    EXPECT_TRUE(dialogs.messages.join('\n').contains("Language file error")) << dialogs.messages.join('\n').toStdString();
    EXPECT_TRUE(dialogs.messages.join('\n').contains("No template file found"));
    EXPECT_EQ(control<QGroupBox>(*w, "GroupBox1")->title(), "41 Dialing");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "100");
}

TEST_F(MainWindowTest, CommandLineFileOpensAndOtherExtensionsAreRefused)
{
    seed();
    {
        auto w = open(true);
        // Differs from the default 100, so finding 150 in the second window shows that the file
        // was loaded and not just the defaults.
        w->program().settings().setText("Edit59", "150");
        dialogs.files << folder.file("site.tvs");
        w->Saveas1Click();
        dialogs.answers << QMessageBox::No;
        w->close();
    }
    dialogs = {};
    auto w = open(true, folder.file("site.tvs"));
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "150");
    EXPECT_EQ(w->currentSettingsFile(), folder.file("site.tvs"));
    dialogs.answers << QMessageBox::No;
    w->close();

    // Emptied so that the search below sees only what the third window reports.
    dialogs = {};
    auto other = open(true, folder.file("notes.txt"));
    EXPECT_TRUE(dialogs.messages.join('\n').contains("Selected file doesn't contain intercom settings"));
    EXPECT_TRUE(other->currentSettingsFile().isEmpty());
}

// Follows one file through cancelled, refused, declined and completed dialogs. The steps build on
// each other: a.tvs must exist before the replace question can come up.
TEST_F(MainWindowTest, OpenSaveAndSaveAsFollowTheirQuestions)
{
    seed();
    auto w = open(true);
    w->Open1Click(); // cancelled
    EXPECT_TRUE(dialogs.messages.last().endsWith("|No file selected"));
    dialogs.files << folder.file("notes.txt");
    w->Open1Click();
    EXPECT_TRUE(dialogs.messages.last().endsWith("|File not for VorixSet"));
    EXPECT_TRUE(w->currentSettingsFile().isEmpty());

    // Save without a file asks for one; saving onto it again asks to replace it.
    dialogs.files << folder.file("a.tvs");
    w->Save1Click();
    ASSERT_TRUE(QFile::exists(folder.file("a.tvs")));
    const int before = dialogs.messages.size();
    dialogs.files << folder.file("a.tvs");
    dialogs.answers << QMessageBox::No;
    // The dialog returns a.tvs, the replace question gets No, and the dialog opens again with its
    // queue empty. That makes one new message, so a cancelled save dialog is silent, unlike a
    // cancelled open.
    w->Saveas1Click(); // No, then the dialog again, cancelled
    EXPECT_EQ(dialogs.messages.size(), before + 1);
    EXPECT_TRUE(dialogs.messages.last().startsWith("File is exists|Replace file?"));
    // Writing a.tvs and then declining to replace it leaves no current file. The Open below sets
    // one, which the last Save depends on.
    EXPECT_TRUE(w->currentSettingsFile().isEmpty());
    EXPECT_EQ(dialogs.dialogNames.last(), folder.file("a.tvs")) << "the dialog comes back with the name kept";

    dialogs.files << folder.file("a.tvs");
    w->Open1Click();
    w->program().settings().setText("Edit59", "120");
    w->New1Click();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "100");
    // No file name is queued here, so Save has to use the current file without asking for one.
    w->Save1Click();
    EXPECT_EQ(w->currentSettingsFile(), folder.file("a.tvs")) << "New keeps the file; Save overwrites it";
}

TEST_F(MainWindowTest, CloseOffersToSaveAndCancelKeepsTheWindow)
{
    seed();
    auto w = open(true);
    // Three rounds: Cancel stops at the question and opens no file dialog, Yes with an empty queue
    // opens one and keeps the window, and Yes with a file name saves and closes. The single dialog
    // name counted after the second round confirms the first two.
    dialogs.answers << QMessageBox::Cancel;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    // Yes, then no file chosen: the settings are not lost by closing.
    dialogs.answers << QMessageBox::Yes;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialogs.dialogNames.size(), 1);
    dialogs.answers << QMessageBox::Yes;
    dialogs.files << folder.file("closing.tvs");
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QFile::exists(folder.file("closing.tvs")));
}

TEST_F(MainWindowTest, ModelTemplateBlanksRelay2AndLanguageSwitchResetsTheModel)
{
    seed();
    auto w = open(true);
    auto *models = control<QComboBox>(*w, "ComboBox16");
    ASSERT_NE(models, nullptr);
    // Position 2 in the list, the third model. Its template blanks nodes 8 and 9, the relay 2
    // pages, and every check up to the language switch rests on it.
    w->binder().modelActivated(2); // Vorix Compact 10: no relay 2, ten buttons
    EXPECT_EQ(nodeText(*w, 8), "");
    EXPECT_EQ(nodeText(*w, 9), "");
    EXPECT_EQ(nodeText(*w, 17), "") << "buttons 11-20 are gone";
    EXPECT_FALSE(control(*w, "GroupBox14")->isVisibleTo(w.get()));
    w->program().settings().setText("Edit59", "150");

    int deutsch = -1;
    const auto actions = w->findChildren<QAction *>();
    // The position of a name in this list is the index chooseLanguage() expects.
    QStringList names = {"az11", "a11", "a21"};
    for (int i = 0; i < names.size(); ++i) {
        if (QAction *a = w->findChild<QAction *>(names[i]); a && a->text() == "Deutsch")
            deutsch = i;
    }
    ASSERT_GE(deutsch, 0);
    // A user can pick a language only after the menu has opened, so the menu's signal is sent by
    // hand first.
    emit w->findChild<QMenu *>("Language1")->aboutToShow();
    w->chooseLanguage(deutsch);
    EXPECT_NE(control<QGroupBox>(*w, "GroupBox1")->title(), "41 Dialing");
    // The number at the front is the same in both languages; only the words after it are
    // translated.
    EXPECT_TRUE(control<QGroupBox>(*w, "GroupBox1")->title().startsWith("41 "));
    EXPECT_EQ(w->program().modelPosition(), 0) << "the first model after a language change";
    // Going back to the first model loads its template as well, so the relay 2 page blanked by the
    // third model has its text again.
    EXPECT_EQ(nodeText(*w, 8).isEmpty(), false);
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "150") << "settings are kept";
}

TEST_F(MainWindowTest, ReadAllAndWriteAllOnTheEmulatedIntercom)
{
    seed();
    auto w = open(true);
    ASSERT_TRUE(waitUntil([&] { return control<QLabel>(*w, "StatusPanel1")->text().startsWith("Firmware: 2"); }, 4000))
        << control<QLabel>(*w, "StatusPanel1")->text().toStdString();
    EXPECT_TRUE(control<QLabel>(*w, "StatusPanel0")->text().startsWith("USB: OK-Tavik"));

    w->program().settings().setText("Edit59", "60");
    w->program().settings().setText("Edit92", "555123");
    // The two values were set directly in the settings, past the widgets, so refresh() brings the
    // widgets into line before the command runs.
    w->binder().refresh();
    dialogs.answers << QMessageBox::Yes;
    w->findChild<QAction *>("Writeall1")->trigger();
    CommController &c = w->connection().controller();
    // The controller may be idle between two steps while more work is pending, so all three
    // conditions are needed before the write counter is final.
    ASSERT_TRUE(waitUntil([&] { return !c.inSequence() && !c.chainPending() && c.idle(); }, 60000));
    EXPECT_EQ(w->connection().demoIntercom()->counters().recordWrites, 198);

    // The defaults wipe out 60 and 555123 first, so finding both again after Read all shows that
    // they came from the intercom.
    w->program().loadModelDefaults();
    w->binder().refresh();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit92")->text(), "");
    // Write all read the intercom too, for its backup and to verify.
    const int readsBefore = w->connection().demoIntercom()->counters().recordReads;
    w->findChild<QAction *>("Readall1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return w->connection().demoIntercom()->counters().recordReads == readsBefore + 198 && c.idle(); }, 60000));
    // The last record has been read by now; this gives the window time to show it.
    QTest::qWait(50);
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "60");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit92")->text(), "555123");
    EXPECT_FALSE(dialogs.messages.join('\n').contains("error")) << dialogs.messages.join('\n').toStdString();
}

// Each day has four fields in a row, hour and minute of two times, starting at Edit63 for day 1.
// Day 3 starts at 63 + 2 * 4 = 71, here 06:30 and 21:00, and day 7 covers Edit87 to Edit90.
TEST_F(MainWindowTest, ScheduleCopyPasteAndDelete)
{
    seed();
    auto w = open(true);
    IntercomSettings &s = w->program().settings();
    s.setText("Edit71", "06");
    s.setText("Edit72", "30");
    s.setText("Edit73", "21");
    s.setText("Edit74", "00");
    w->binder().refresh();
    w->scheduleEditor().setScheduleDay(3); // Tuesday, picked by its name
    w->findChild<QAction *>("Copy1")->trigger();
    dialogs.answers << QMessageBox::Yes;
    w->findChild<QAction *>("Pasteall1")->trigger();
    // Samples from both ends of the week: Edit63 is the first hour of day 1, Edit88 the first
    // minute and Edit90 the second minute of day 7.
    EXPECT_EQ(control<QLineEdit>(*w, "Edit63")->text(), "06");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit90")->text(), "00");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit88")->text(), "30");
    EXPECT_TRUE(dialogs.messages.last().startsWith("Replace?|Replace setting with this time"));

    dialogs.answers << QMessageBox::No;
    w->findChild<QAction *>("Deleteall1")->trigger();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit65")->text(), "21");
    // Clears only the chosen day: Edit71 goes to 00 while Edit75, the first hour of day 4, keeps
    // the pasted 06. No reply is queued, so a question would get No; the deletion does not depend
    // on a Yes.
    w->findChild<QAction *>("Delete1")->trigger();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit71")->text(), "00");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit75")->text(), "06");
}

TEST_F(MainWindowTest, EveryLeaveOfARefusedFieldIsRefusedAgain)
{
    seed();
    writeConfig("English.lng", 2); // Vorix Compact 10: at most 2 buttons on the main module
    auto w = open(true);
    useRealMessageBoxes(*w);
    // The value after a refusal is not always the typed one: Edit91 turns 3 into 2, the limit of
    // this model, and still takes the focus back. An accepted value can change too, as 7* is
    // stored as *7.
    const struct {
        int node;
        const char *field;
        const char *refused;
        const char *message;
        const char *afterRefusal;
        const char *accepted;
        const char *afterAccepted;
    } cases[] = {
        {1, "Edit1", "12", "Password|Password must have 4 digits", "12", "4729", "4729"},
        {2, "Edit2", "5", "Input format|Code must be 2 digits or blank", "5", "7*", "*7"},
        {0, "Edit91", "3", "Atention!!!|Attention - the setting affects the button numbering!", "2", "1", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        dialogs.messages.clear();
        QLineEdit *edit = enter(*w, c.node, c.field);
        // A rule that reacts only to the first leave would get through round one, so the second
        // round has to bring a message of its own.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            // Nothing is selected again for round two, so the field must come back with its text
            // selected. Otherwise a second 12 would make 1212, which has four digits and would be
            // accepted.
            type(*w, c.refused);
            press(*w, Qt::Key_Tab);
            settle();
            ASSERT_EQ(dialogs.messages.size(), round);
            EXPECT_EQ(dialogs.messages.last(), c.message);
            EXPECT_EQ(w->focusWidget(), edit) << "the focus is back in the field";
            EXPECT_EQ(w->program().settings().text(c.field), c.afterRefusal);
        }
        type(*w, c.accepted);
        press(*w, Qt::Key_Tab);
        settle();
        // Still the two refusals, so the accepted value was stored without a message.
        EXPECT_EQ(dialogs.messages.size(), 2);
        EXPECT_NE(w->focusWidget(), edit);
        EXPECT_EQ(w->program().settings().text(c.field), c.afterAccepted);
        EXPECT_EQ(edit->text(), c.afterAccepted);
    }
}

// Choosing an action moves no focus by itself, so a command must first run the rule of the field
// being edited. The test checks this for a value that gets corrected and for one that is refused.
TEST_F(MainWindowTest, CommandsLeaveTheFieldBeingEditedFirst)
{
    seed();
    writeConfig("English.lng", 1);
    auto w = open(true);
    ASSERT_TRUE(linkUp(*w));
    EmulatedIntercom &intercom = *w->connection().demoIntercom();
    CommController &c = w->connection().controller();

    // The rule's value reaches the intercom: DTMF tone duration is byte 42, in tens of ms.
    enter(*w, 11, "Edit59");
    type(*w, "20");
    dialogs.answers << QMessageBox::Yes; // the number of buttons is right
    w->findChild<QAction *>("Writeparameters1")->trigger();
    // The write ends once what was written has been read back.
    ASSERT_TRUE(waitUntil([&] { return intercom.counters().parameterWrites == 1 && c.idle() && !c.chainPending(); }, 20000));
    // The rule raises the typed 20 to 40, and 40 / 10 = 4 is stored at index 41, which is byte 42
    // counted from one.
    EXPECT_EQ(quint8(intercom.block().at(41)), 4);
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "40");
    EXPECT_EQ(w->focusWidget(), control<QLineEdit>(*w, "Edit59")) << "the field keeps the focus it had";

    // A refused field takes the focus back and the command does not start.
    const int before = dialogs.messages.size();
    QLineEdit *password = enter(*w, 1, "Edit1");
    type(*w, "12");
    w->findChild<QAction *>("Writeparameters1")->trigger();
    settle();
    // Exactly one new message, the refusal. The question about the number of buttons does not come
    // up, so the command stopped before it.
    EXPECT_EQ(dialogs.messages.mid(before), QStringList{"Password|Password must have 4 digits"});
    EXPECT_EQ(w->focusWidget(), password);
    EXPECT_FALSE(c.inSequence());
    // The one write is from the first half of the test.
    EXPECT_EQ(intercom.counters().parameterWrites, 1);

    dialogs.files << folder.file("never.tvs");
    w->Save1Click();
    w->Saveas1Click();
    EXPECT_FALSE(QFile::exists(folder.file("never.tvs")));
    EXPECT_TRUE(dialogs.dialogNames.isEmpty()) << "no file dialog while the field is refused";
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(dialogs.messages.join('\n').contains("Do you want to save")) << "close waits for the field too";
    // One refusal each for Writeparameters1, Save, Save as and close makes four.
    EXPECT_EQ(dialogs.messages.size(), before + 4);

    // A field the rule corrects goes into the file as corrected.
    type(*w, "4729");
    enter(*w, 10, "Edit58");
    type(*w, "3");
    // Assigned and not appended, because never.tvs is still at the front of the queue and would be
    // taken first.
    dialogs.files = {folder.file("site.tvs")};
    w->Save1Click();
    IntercomSettings saved;
    ASSERT_TRUE(ReadSettingsFile(saved, folder.file("site.tvs"), nullptr));
    EXPECT_EQ(saved.text("Edit58"), "04");
    EXPECT_EQ(saved.text("Edit1"), "4729");
}

TEST_F(MainWindowTest, ValuesFromAFileAreShownWholeAndTypingAddsOnlyWithinTheLimit)
{
    seed();
    // Fills the file through the settings and not through the fields, so the limits on typing do
    // not cut the values on the way in.
    IntercomSettings s;
    s.setText("Edit7", "255");
    s.setText("Edit91", "10");
    const QString longNumber = "123456789012345678901234567890";
    s.setText("Edit92", longNumber);
    ASSERT_TRUE(WriteSettingsFile(s, folder.file("long.tvs"), nullptr));

    auto w = open(true);
    dialogs.files << folder.file("long.tvs");
    w->Open1Click();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit7")->text(), "255") << "Selected button";
    EXPECT_EQ(control<QLineEdit>(*w, "Edit91")->text(), "10");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit92")->text(), longNumber);

    enter(*w, 5, "Edit7");
    // enter() selects the whole text; End drops the selection, as typing would otherwise replace
    // 255 instead of trying to add to it.
    press(*w, Qt::Key_End);
    type(*w, "7");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit7")->text(), "255");
    EXPECT_EQ(w->program().settings().text("Edit7"), "255") << "a key press stores no cut text";
    // Shortening is allowed, and 25 is in the settings at once, without leaving the field.
    press(*w, Qt::Key_Backspace);
    EXPECT_EQ(w->program().settings().text("Edit7"), "25");
    enter(*w, 16, "Edit92");
    // At the front a new digit could push the last one off the end, so this checks that the key is
    // dropped and the number stays whole.
    press(*w, Qt::Key_Home);
    type(*w, "9");
    EXPECT_EQ(w->program().settings().text("Edit92"), longNumber);
}

TEST_F(MainWindowTest, BlankedNavigationEntriesCannotBeSelected)
{
    seed();
    auto w = open(true);
    w->binder().modelActivated(2); // Vorix Compact 10: no relay 2, buttons 1-10 only
    QTreeWidget *tree = w->tree();
    w->selectNode(16);
    ASSERT_EQ(nodeText(*w, 17), "");
    const auto item = [&](int node) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == node)
                return *it;
        }
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    // Nodes 8 and 9 belong to relay 2, 17 and 25 to buttons above 10. A click on any of them must
    // leave node 16 current.
    for (int node : {8, 9, 17, 25}) {
        SCOPED_TRACE(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item(node)).center());
        EXPECT_EQ(tree->currentItem(), item(16));
    }
    tree->setFocus();
    // With this model nothing after node 16 can be selected, so Down has nowhere to go. The Up
    // that follows shows that the tree does react to keys.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), item(16)) << "the keys skip them too";
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree->currentItem(), item(15));

    // A page that gets blanked while it is shown gives way to the first one.
    w->binder().modelActivated(1);
    w->selectNode(9);
    w->binder().modelActivated(2);
    EXPECT_EQ(tree->currentItem(), item(0));
}

TEST_F(MainWindowTest, QtStandardTextsFollowTheChosenLanguage)
{
    seed();
    // Written before open() so that the window finds it among the language files. It has a name
    // for the menu but no locale.
    folder.write("Plain.lng", "[Info]\r\n1=Plain\r\n");
    auto w = open(true);
    // Builds a new box on each call, so the button texts come from the translation in force at
    // that moment.
    const auto yesText = [] {
        QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        return box.button(QMessageBox::Yes)->text() + "|" + box.button(QMessageBox::No)->text() + "|"
               + box.button(QMessageBox::Cancel)->text();
    };
    const auto entry = [&](const QString &caption) {
        // Four names instead of the usual three, to make room for the entry of Plain.lng.
        for (int i = 0; i < 4; ++i) {
            if (QAction *a = w->findChild<QAction *>(QStringList{"az11", "a11", "a21", "a31"}[i]); a && a->text() == caption)
                return i;
        }
        return -1;
    };
    EXPECT_EQ(yesText(), "&Yes|&No|Cancel");
    w->chooseLanguage(entry("Deutsch"));
    EXPECT_EQ(yesText(), "&Ja|&Nein|Abbrechen");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    w->chooseLanguage(entry("English"));
    EXPECT_EQ(yesText(), "&Yes|&No|Cancel");
    // German is chosen again first, so that Plain has something to undo; coming from English it
    // would pass by changing nothing.
    w->chooseLanguage(entry("Deutsch"));
    w->chooseLanguage(entry("Plain"));
    EXPECT_EQ(yesText(), "&Yes|&No|Cancel") << "a file that names no locale is English";
}

TEST_F(MainWindowTest, OneVersionTextInTitleAboutAndIdentity)
{
    seed();
    auto w = open(true);
    auto *about = w->findChild<TForm2 *>();
    ASSERT_NE(about, nullptr);
    about->show();
    // The label holds the first four characters of the version text, and the window title must end
    // with the same four. Label7 shows the text in full.
    const QString shortVersion = about->findChild<QLabel *>("Label11")->text();
    EXPECT_EQ(shortVersion, ProgramVersionText().left(4));
    EXPECT_EQ(about->findChild<QLabel *>("Label7")->text(), "(V  " + ProgramVersionText() + ")");
    EXPECT_EQ(w->windowTitle(), "VorixSet   V" + shortVersion) << "nothing else in the caption";
    about->hide();

    // SetProgramIdentity() works on the whole application, so the name is kept here and put back
    // at the end for the tests that follow.
    const QString name = QCoreApplication::applicationName();
    SetProgramIdentity();
    EXPECT_EQ(QCoreApplication::applicationVersion(), ProgramVersionText());
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName())
        << "no display name for Qt to append to the captions";
    QCoreApplication::setApplicationName(name);
}

TEST_F(MainWindowTest, NoPageNeedsAHorizontalScrollBarInEitherLanguage)
{
    seed();
    for (const char *language : {"English.lng", "Deutsch.lng"}) {
        SCOPED_TRACE(language);
        writeConfig(language, 1); // a model that blanks no page
        // A new window for each language, since the language comes from the Config.ini just
        // written.
        auto w = open(true);
        for (int node = 0; node < NavNode::kCount; ++node) {
            SCOPED_TRACE(node);
            ASSERT_NE(nodeText(*w, node), "");
            w->selectNode(node);
            // The scroll bars follow from the size the page gets in the layout, so pending layout
            // events must run before they are checked.
            settle();
            auto *page = w->findChild<QScrollArea *>(QStringLiteral("SettingsPage%1").arg(node));
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->isVisible());
            EXPECT_FALSE(page->horizontalScrollBar()->isVisible())
                << page->widget()->minimumSizeHint().width() << " > " << page->viewport()->width();
        }
        dialogs.answers << QMessageBox::No;
        w->close();
    }
}

TEST_F(MainWindowTest, AnEmptyModelListLeftSelectsTheFirstModelAndItsTemplate)
{
    seed();
    // A settings file from a list longer than this language's.
    IntercomSettings s;
    QStringList manyModels;
    for (int i = 0; i < 41; ++i)
        manyModels << QStringLiteral("Model %1").arg(i);
    s.setModelNames(manyModels);
    // Position 40 is the last of the 41 names, so it is valid within the file and falls outside
    // only in the shorter list of the program.
    s.setIndex("ComboBox16", 40);
    ASSERT_TRUE(WriteSettingsFile(s, folder.file("far.tvs"), nullptr));

    // Tab leaves the list while nothing is selected. The rule then picks entry 0 and, unlike a
    // refused text field, lets the focus move on.
    const auto leaveModelList = [this](TForm1 &w) {
        w.selectNode(0);
        auto *models = control<QComboBox>(w, "ComboBox16");
        models->setFocus(Qt::MouseFocusReason);
        settle();
        press(w, Qt::Key_Tab);
        settle();
        EXPECT_NE(w.focusWidget(), models) << "rule L takes no focus back";
        EXPECT_EQ(models->currentIndex(), 0);
    };

    // From Config.ini.
    writeConfig("English.lng", 40);
    {
        auto w = open(true);
        EXPECT_EQ(w->program().modelPosition(), -1);
        EXPECT_EQ(control<QComboBox>(*w, "ComboBox16")->currentIndex(), -1);
        leaveModelList(*w);
        EXPECT_EQ(w->program().modelPosition(), 0);
        // The label code tells the templates apart: the first model has 4, the third has 2.
        EXPECT_EQ(w->program().settings().templateState().labelCode, "4") << "the first model's template";
        EXPECT_TRUE(w->connection().link().cableKindArdo());
        dialogs.answers << QMessageBox::No;
        w->close();
    }

    // From a settings file, opened while another model is selected.
    dialogs = {};
    writeConfig("English.lng", 2);
    auto w = open(true);
    // Starting from the third model's template ensures that the 4 found below comes from leaving
    // the list and was not there before.
    ASSERT_EQ(w->program().settings().templateState().labelCode, "2");
    dialogs.files << folder.file("far.tvs");
    w->Open1Click();
    EXPECT_EQ(control<QComboBox>(*w, "ComboBox16")->currentIndex(), -1);
    leaveModelList(*w);
    EXPECT_EQ(w->program().modelPosition(), 0);
    EXPECT_EQ(w->program().settings().templateState().labelCode, "4");
    EXPECT_NE(nodeText(*w, 8), "") << "relay 2 is back with the first model's template";
}

TEST_F(MainWindowTest, NoModelChangeSwitchesTheCableDuringASequence)
{
    seed();
    writeConfig("English.lng", 1); // Vorix 1-99 on the QARM cable
    auto w = open(true);
    ASSERT_TRUE(linkUp(*w));
    // The test needs to start on the other cable, or there would be no switch to watch for.
    ASSERT_FALSE(w->connection().link().cableKindArdo());
    CommController &c = w->connection().controller();
    EmulatedIntercom &intercom = *w->connection().demoIntercom();

    w->findChild<QAction *>("Readall1")->trigger();
    ASSERT_TRUE(c.inSequence());
    // The first model of every language wants the Ardo cable.
    emit w->findChild<QMenu *>("Language1")->aboutToShow();
    // The language change resets the model to position 0 while Read all is still running, which
    // calls for the other cable in the middle of the traffic.
    w->chooseLanguage(deutschEntry(*w));
    ASSERT_EQ(w->program().modelPosition(), 0);
    bool switchedDuringSequence = false;
    // The condition is also a probe: on each poll it notes whether the cable has changed while
    // work is under way. Checking only at the end could not tell an early switch from a late one.
    ASSERT_TRUE(waitUntil([&] {
        if ((c.inSequence() || c.chainPending()) && w->connection().link().cableKindArdo())
            switchedDuringSequence = true;
        return intercom.counters().recordReads == 198 && !c.inSequence() && !c.chainPending();
    }, 60000));
    EXPECT_FALSE(switchedDuringSequence);
    // The language changed during the reading, so errors may be worded in German or in English.
    EXPECT_FALSE(dialogs.messages.join('\n').contains("Kommunikationsfehler")) << dialogs.messages.join('\n').toStdString();
    EXPECT_FALSE(dialogs.messages.join('\n').contains("error")) << dialogs.messages.join('\n').toStdString();
    // The switch is put off and not dropped, so the cable has to follow within 5 seconds.
    EXPECT_TRUE(waitUntil([&] { return w->connection().link().cableKindArdo(); }, 5000)) << "the model's cable once the sequence is over";
}
