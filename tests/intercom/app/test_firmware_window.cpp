/*
 * Drives the firmware upgrade window from its menu command to its closing, against the emulated
 * intercom of the demo mode. The fixture writes two HEX images, starts the main window for a
 * chosen model and answers message boxes and file dialogs from queues. As the firmware window is
 * modal, runCommand lets a test act from inside its event loop; the tests gather values there and
 * check them after the window has closed. One test uploads through both methods and compares the
 * emulator's memory with the image, the other confirms an upload while the link is off.
 */
#include "firmware_window.h"
#include "main_window.h"

#include "emulated_intercom.h"
#include "link_manager.h"
#include "qt_app.h"
#include "temp_folder.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include "hex_writer.h"

#include <gtest/gtest.h>

namespace {

// Positions in the shipped English model list: 1 is an older intercom, 3 has the chip set.
constexpr int kHandshakeModel = 1;
constexpr int kBootloaderModel = 3;

// The queues must be filled before the click that uses them. The callbacks set in open() refer to
// this fixture, so a main window must not outlive the test that opened it.
class FirmwareWindowTest : public ::testing::Test {
protected:
    // Each image has two separate blocks: boot.hex holds 0x200 bytes at 0x1000 and ten more at
    // 0x300000, hand.hex 0x40 bytes at 8 and sixteen 0xFF bytes at 0x3C00. The main block of each
    // is kept in a member, to be compared with the emulator's memory after the upload.
    void SetUp() override
    {
        folder.seedProgramFolder();
        bootCode = randomBytes(0x200, 1);
        folder.write("boot.hex", hexFile({{0x1000, bootCode}, {0x300000, randomBytes(10, 2)}}));
        handCode = randomBytes(0x40, 3);
        folder.write("hand.hex", hexFile({{8, handCode}, {0x3C00, QByteArray(16, char(0xFF))}}));
    }

    // Config.ini must be written before the main window is built, because the model comes from it.
    // The function returns only once the status panel shows a firmware version or 5 seconds have
    // passed, so tests normally start with the link up.
    std::unique_ptr<TForm1> open(int model)
    {
        testApp();
        folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nLOGFILE=1\r\nIntercom=" + QByteArray::number(model) + "\r\n");
        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = true;
        options.pacedDemo = false;
        auto w = std::make_unique<TForm1>(options);
        w->messageBox = [this](QMessageBox::Icon, const QString &title, const QString &text,
                               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
            messages << title + "|" + text;
            // Boxes with just an OK button are recorded but take nothing from the answers, so a
            // test queues answers for real questions only. A question without a queued answer gets
            // No.
            if (buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            questionDefaults << defaultButton;
            return answers.isEmpty() ? QMessageBox::No : answers.takeFirst();
        };
        w->fileDialog = [this](bool, const QString &title, const QString &filter, const QString &start, const QString &) {
            dialogs << title + "|" + filter + "|" + start;
            // An empty name stands for a cancelled dialog.
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        w->show();
        // EXPECT is used since the ASSERT macros of GoogleTest work only in functions that return
        // void.
        EXPECT_TRUE(waitUntil([&] { return w->findChild<QLabel *>("StatusPanel1")->text().startsWith("Firmware: 2"); }, 5000));
        // The firmware window belongs to the main window, so this pointer is valid only as long as
        // the returned object lives.
        firmware = w->findChild<TForm4 *>();
        firmware->setBootloaderStartPause(0);
        return w;
    }

    // Runs the menu command; `inside` drives the modal window, once it is shown, and closes it.
    void runCommand(TForm1 &w, const std::function<void()> &inside) const
    {
        // trigger() does not return while the modal window is open, so the timer has to be running
        // before it. It looks every 5 ms whether the window has appeared. The local timer and the
        // reference to `inside` stay valid because this function waits in trigger() meanwhile.
        QTimer shown;
        QObject::connect(&shown, &QTimer::timeout, &w, [&] {
            if (!firmware->isVisible())
                return;
            // Stopped first so that `inside`, which runs event loops of its own, is started once
            // per command.
            shown.stop();
            inside();
        });
        shown.start(5);
        w.findChild<QAction *>("Firmwareupgrade1")->trigger();
    }

    // The name must be that of a child of the firmware window, as label, enabled and click use the
    // result at once.
    template <typename T>
    T *control(const char *name) const { return firmware->findChild<T *>(name); }
    QString label(const char *name) const { return control<QLabel>(name)->text(); }
    bool enabled(const char *name) const { return control<QPushButton>(name)->isEnabled(); }
    void click(const char *name) const { control<QPushButton>(name)->click(); }

    TempFolder folder;
    TForm4 *firmware = nullptr;
    QStringList messages;
    QList<QMessageBox::StandardButton> answers;
    QList<QMessageBox::StandardButton> questionDefaults;
    QStringList files;
    QStringList dialogs;
    QByteArray bootCode, handCode;
};

} // namespace

TEST_F(FirmwareWindowTest, BothMethodsUploadTheChosenImageAndShowTheLog)
{
    const struct {
        const char *name;
        int model;
        const char *file;
        const char *family;        // Label3
        const char *questionTitle;
        const char *questionFirstLine;
        const char *finalStatus;   // Label1 at the end
        const char *success;       // the message box
        const char *logLine;       // a line only this method writes
    } cases[] = {
        {"bootloader", kBootloaderModel, "boot.hex", "Vorix intercom", "Vorix intercom", "Upgrade time is about 3 minutes.",
         nullptr, "Firmware download to intercom was successfully completed\nPlease disconnect the intercom from PC, wait 5 seconds and reconnect it.",
         "Firmware update succesfully finished."},
        {"handshake", kHandshakeModel, "hand.hex", "Tavik Intercom", "Timeout Error", "Upgrade time is cca 10minutes.",
         "Finish", "Firmware download to intercom was successfully completed", "77<=>Y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        dialogs.clear();
        questionDefaults.clear();
        // Both cases share one folder, so the log of the previous case is removed before the
        // program starts again.
        QFile::remove(folder.file("LOG_comm_file.TXT"));
        auto w = open(c.model);
        ASSERT_TRUE(w->findChild<QAction *>("Firmwareupgrade1")->isEnabled()) << "a communication command while the link is up";
        CommController &controller = w->connection().controller();
        EmulatedIntercom &intercom = *w->connection().demoIntercom();
        const QString path = folder.file(c.file);

        QString family, imageText, path2, question, status, button3, log;
        // The starting values are the opposite of what is expected, down to a bar value of -1
        // against a maximum of -2. If the window never opened, the checks would fail instead of
        // passing unnoticed.
        bool startEnabledBeforeLoad = true, onlyCloseLeft = false, ended = false;
        int fineValue = -1, fineMaximum = -2;
        runCommand(*w, [&] {
            family = label("Label3");
            startEnabledBeforeLoad = enabled("Button2");
            files << path;
            click("Button1");
            imageText = control<QPlainTextEdit>("Memo1")->toPlainText();
            path2 = label("Label2");
            answers << QMessageBox::Yes;
            click("Button2");
            // The question is the first message; the success box follows as the second when the
            // upload ends.
            question = messages.value(0);
            // The click only starts the upload, so the event loop must keep running until it is
            // over and Button3 is enabled, for at most 120 seconds.
            ended = waitUntil([&] { return !firmware->uploading() && enabled("Button3"); }, 120000);
            status = label("Label1");
            button3 = control<QPushButton>("Button3")->text();
            log = control<QPlainTextEdit>("Memo2")->toPlainText();
            onlyCloseLeft = !enabled("Button1") && !enabled("Button2") && enabled("Button3");
            fineValue = control<QProgressBar>("ProgressBar1")->value();
            fineMaximum = control<QProgressBar>("ProgressBar1")->maximum();
            click("Button3");
        });
        ASSERT_TRUE(ended) << status.toStdString();
        EXPECT_FALSE(firmware->isVisible());
        EXPECT_EQ(family, c.family);
        EXPECT_FALSE(startEnabledBeforeLoad);
        EXPECT_EQ(dialogs.value(0), "HEX file - intercom firmware|Firmware file *.HEX (*.HEX *.hex)|" + folder.path());
        // The memo separates lines with "\n" while the file uses "\r\n", so the file's line ends
        // are converted before comparing.
        EXPECT_EQ(imageText.toLatin1(), folder.read(c.file).replace("\r\n", "\n"));
        EXPECT_TRUE(path2.endsWith(c.file));
        EXPECT_EQ(question, QString(c.questionTitle) + "|" + c.questionFirstLine
                                + "\nDuring the entire upgrade period, you must not interrupt the connection between PC and the intercom."
                                  "\nAttention! Also you must not interrupt the power supply (i.e. don´t disconnect the phone line)!"
                                  "\n\nAre you sure you want to upload the firmware to the intercom?");
        EXPECT_EQ(questionDefaults.value(0), QMessageBox::No);
        EXPECT_EQ(messages.value(1), "VorixSet|" + QString(c.success));
        // A case without a fixed final text only requires that the status reports no error.
        if (c.finalStatus)
            EXPECT_EQ(status, c.finalStatus);
        else
            EXPECT_FALSE(status.startsWith("Error") || status.startsWith("Too many")) << status.toStdString();
        EXPECT_EQ(button3, "OK");
        EXPECT_TRUE(onlyCloseLeft);
        EXPECT_EQ(fineValue, fineMaximum) << "the bar is full";
        EXPECT_TRUE(log.contains("========================\nSent<=>Received\n")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.logLine)) << log.toStdString();
        EXPECT_EQ(log.trimmed(), QString::fromLocal8Bit(folder.read("LOG_FW_file.TXT")).replace("\r\n", "\n").trimmed());

        if (c.model == kBootloaderModel)
            EXPECT_EQ(intercom.bootloader().flash().mid(0x1000, bootCode.size()), bootCode);
        else
            EXPECT_EQ(intercom.handshakeLoader()->programMemory().mid(8, handCode.size()), handCode);

        EXPECT_FALSE(controller.versionFlag()) << "forgotten when the window closed";
        EXPECT_TRUE(folder.read("Config.ini").contains("[PATH]\r\nFIRM=" + path.toLocal8Bit()));
        const QString commLog = QString::fromLocal8Bit(folder.read("LOG_comm_file.TXT"));
        const qsizetype entered = commLog.indexOf("Go to FIRMWARE programing");
        const qsizetype source = commLog.indexOf("Source : " + path);
        const qsizetype left = commLog.indexOf("Leave the FIRMWARE programing");
        // The search starts at the leaving entry, so an earlier mention of the same words is not
        // taken for the closing one. A missing entry gives -1 and breaks the chain of comparisons
        // below.
        const qsizetype done = commLog.indexOf("Firmware upgrade", left);
        EXPECT_TRUE(entered >= 0 && entered < source && source < left && left < done) << commLog.toStdString();
        // The intercom runs its firmware again and the status poll is back.
        const int polls = intercom.counters().statusRequests + intercom.counters().chipsetStatusRequests;
        // Both kinds of status request are added up, so the check holds whichever kind the model
        // is polled with.
        EXPECT_TRUE(waitUntil([&] { return intercom.counters().statusRequests + intercom.counters().chipsetStatusRequests > polls; }, 5000));
    }
}

TEST_F(FirmwareWindowTest, WithoutALinkAFileLoadsButAConfirmedUploadSendsNothing)
{
    auto w = open(kHandshakeModel);
    EmulatedIntercom &intercom = *w->connection().demoIntercom();
    // Switched off only now, because open() waits for the firmware version, which arrives over the
    // link.
    w->connection().link().setLinkEnabled(false);
    folder.write("notes.txt", "not firmware\r\n");

    QString family, memoAfterRefusal, status;
    bool startAfterRefusal = true, startAfterLoad = false, anyButton = true, stillOpenAfterKeys = false;
    qint64 received = -1;
    runCommand(*w, [&] {
        family = label("Label3");
        // Loaded directly, without the file dialog, so the queue of files is untouched and the
        // refusal can be checked before any image is loaded.
        firmware->loadFile(folder.file("notes.txt"));
        memoAfterRefusal = control<QPlainTextEdit>("Memo1")->toPlainText();
        startAfterRefusal = enabled("Button2");
        files << folder.file("hand.hex");
        click("Button1");
        startAfterLoad = enabled("Button2");
        // Typed keys, Escape among them, neither edit the image nor close the window.
        QTest::keyClicks(control<QPlainTextEdit>("Memo1"), "abc");
        QTest::keyClick(firmware, Qt::Key_Escape);
        QTest::keyClick(control<QPlainTextEdit>("Memo1"), Qt::Key_Escape);
        stillOpenAfterKeys = firmware->isVisible();
        received = intercom.counters().bytesReceived;
        answers << QMessageBox::Yes;
        click("Button2");
        QTest::qWait(300);
        // The counter before the click is subtracted, leaving just the bytes that reached the
        // intercom in the 300 ms after the confirmation.
        received = intercom.counters().bytesReceived - received;
        anyButton = enabled("Button1") || enabled("Button2") || enabled("Button3");
        status = label("Label1");
        // By now the three buttons are disabled, so the window is closed directly to let the menu
        // command return.
        firmware->close();
    });
    EXPECT_FALSE(firmware->isVisible());
    EXPECT_EQ(family, "VorixSet") << "the language text stays";
    EXPECT_EQ(messages.value(0), "VorixSet|File Error");
    EXPECT_TRUE(memoAfterRefusal.isEmpty());
    EXPECT_FALSE(startAfterRefusal);
    EXPECT_TRUE(startAfterLoad);
    EXPECT_TRUE(stillOpenAfterKeys);
    EXPECT_EQ(control<QPlainTextEdit>("Memo1")->toPlainText().toLatin1(), folder.read("hand.hex").replace("\r\n", "\n"));
    EXPECT_EQ(received, 0);
    EXPECT_FALSE(anyButton);
    EXPECT_EQ(status, "--------");
    EXPECT_FALSE(QFile::exists(folder.file("LOG_FW_file.TXT")));
}
