/*
 * Tests the tone window TForm6, first on its own and then as the main window's menu command opens
 * it. On its own, its playFile callback is replaced by a recorder, so a press can be followed from
 * the button to the path played, the blocked window and the log line. One test puts the real
 * player back to see how it treats missing and damaged files. For the menu command a demo TForm1
 * runs from a seeded folder, and a timer works the tone window while the command is still busy
 * showing it.
 */
#include "main_window.h"
#include "tone_window.h"

#include "comm_log.h"
#include "qt_app.h"
#include "settings_binder.h"
#include "temp_folder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Positions in the shipped English model list: 1 is an older intercom, 3 has the chip set.
constexpr int kOlderModel = 1;
constexpr int kChipSetModel = 3;

struct ToneButton {
    const char *button;
    const char *caption;
    const char *file;
};

// The file names are compared exactly as spelled, Programing.WAV and Allert.WAV included. Button13
// is not in the table because it is Cancel and has no sound.
const ToneButton kButtons[] = {
    {"Button1", "Pickup line type 1", "Pickup1.WAV"},
    {"Button2", "Pickup line type 2", "Pickup2.WAV"},
    {"Button7", "Hangup line type 1", "Hangup1.WAV"},
    {"Button8", "Hangup line type 2", "Hangup2.WAV"},
    {"Button3", "Confirmation tone", "Confirm.WAV"},
    {"Button9", "Error tone", "Error.WAV"},
    {"Button4", "Ticking into conversation", "Tick.WAV"},
    {"Button10", "Entered to programming mode", "Entertoprogram.WAV"},
    {"Button5", "Relay switching signaling", "Lock.WAV"},
    {"Button11", "Programming tone", "Programing.WAV"},
    {"Button6", "Power on signalling", "Start.WAV"},
    {"Button12", "Empty memory", "Emptymemory.WAV"},
    {"Button14", "Call end notification", "Allert.WAV"},
};

// Each entry ends in a line break, and skipping the empty parts keeps last() on the newest entry
// instead of an empty string.
QStringList logLines(const TempFolder &folder)
{
    return QString::fromLatin1(folder.read(CommLog::kFileName)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The window on its own, its player replaced by one that records what it was asked to play
// and how the window stood meanwhile.
class ToneWindowTest : public ::testing::Test {
protected:
    ToneWindowTest()
    {
        window.playFile = [this](const QString &path) {
            played << path;
            enabledWhilePlaying = window.isEnabled();
            busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            // Both ways of closing are tried from inside the player, while the button's click is
            // still being handled. The window has to ignore them, or it would vanish before the
            // sound has ended.
            window.reject();
            window.close();
            closedWhilePlaying = !window.isVisible();
        };
    }

    QPushButton *button(const char *name) { return window.findChild<QPushButton *>(QLatin1String(name)); }

    QApplication &app = testApp(); // before any widget
    // The order matters: the log and the window take the folder's path when they are built, and
    // the window refers to the log. Destruction runs the other way round.
    TempFolder folder;
    CommLog log{folder.path()};
    TForm6 window{folder.path(), log};
    QStringList played;
    bool enabledWhilePlaying = true;
    bool busyCursor = false;
    bool closedWhilePlaying = true;
};

} // namespace

TEST_F(ToneWindowTest, EachButtonShowsItsToneAndPlaysItsFileWhileTheWindowWaits)
{
    ASSERT_TRUE(log.StartLog());
    window.show();
    EXPECT_EQ(window.windowTitle(), "Samples of audio signaling");
    EXPECT_EQ(button("Button13")->text(), "Cancel");
    for (const ToneButton &b : kButtons) {
        SCOPED_TRACE(b.button);
        QPushButton *p = button(b.button);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->text(), b.caption);
        EXPECT_GE(p->width(), TForm6::kButtonWidth);
        EXPECT_GE(p->height(), TForm6::kButtonHeight);
        played.clear();
        // The three flags start at the opposite of what is expected, so a button that does not
        // reach the player fails the checks.
        enabledWhilePlaying = true;
        busyCursor = false;
        closedWhilePlaying = true;
        p->click();
        const QString path = folder.path() + "/" + b.file;
        EXPECT_EQ(played, QStringList{path});
        EXPECT_EQ(window.lastPath(), path);
        EXPECT_FALSE(enabledWhilePlaying);
        EXPECT_TRUE(busyCursor);
        EXPECT_FALSE(closedWhilePlaying) << "the window does not react until the sound has ended";
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(logLines(folder).last(), "play: " + path);
    }
    EXPECT_TRUE(window.isVisible());
    button("Button13")->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ToneWindowTest, ButtonsStandInTwoColumnsOfSixWithCancelLast)
{
    window.show();
    const auto at = [this](int n) { return button(QStringLiteral("Button%1").arg(n).toLatin1().constData())->geometry(); };
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(at(1 + row).x(), at(1).x());
        EXPECT_EQ(at(7 + row).x(), at(7).x());
        EXPECT_EQ(at(7 + row).y(), at(1 + row).y());
        if (row > 0) {
            // Button numbers start at 1 and rows at 0, so at(row) is the button above: in row 2
            // Button3 is compared with Button2.
            EXPECT_GT(at(1 + row).y(), at(row).bottom());
        }
    }
    EXPECT_GT(at(7).x(), at(1).right());
    EXPECT_GT(at(14).y(), at(6).bottom());
    EXPECT_EQ(at(13).y(), at(14).y());
    EXPECT_GT(at(13).x(), at(14).right());
}

TEST_F(ToneWindowTest, NothingIsLoggedWhileTheLogIsOff)
{
    button("Button1")->click();
    EXPECT_EQ(played.size(), 1);
    EXPECT_FALSE(QFile::exists(folder.file(CommLog::kFileName)));
}

TEST_F(ToneWindowTest, TheRealPlayerReturnsAtOnceForAMissingOrDamagedFile)
{
    QFile shipped(QDir(VORIX_PROGRAM_DIR).filePath("Pickup2.WAV"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray whole = shipped.readAll();
    // Four kinds of unusable file: a RIFF header with no real content, Pickup2.WAV which is not
    // there at all, a real file cut in half, and one whose first four bytes read RIFX. The zero
    // bytes are added separately because a string literal would end at the first of them.
    folder.write("Pickup1.WAV", QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEjunk");
    folder.write("Hangup1.WAV", whole.left(whole.size() / 2));
    folder.write("Hangup2.WAV", QByteArray("RIFX") + whole.mid(4));
    // None of them is handed to Qt's sample loader, which would wait for the rest of the file:
    // the player returns without running an event loop at all.
    for (const char *name : {"Pickup1.WAV", "Pickup2.WAV", "Hangup1.WAV", "Hangup2.WAV"}) {
        SCOPED_TRACE(name);
        QObject guard;
        bool waited = false;
        // A zero timer fires as soon as an event loop turns, so `waited` shows whether the player
        // ran one. The guard cancels the timer at the end of the pass, before a later loop could
        // write to a variable that is gone.
        QTimer::singleShot(0, &guard, [&] { waited = true; });
        TForm6::playToEnd(folder.file(name));
        EXPECT_FALSE(waited);
    }
    window.playFile = &TForm6::playToEnd;
    ASSERT_TRUE(log.StartLog());
    button("Button2")->click();
    // The request is logged although the file is missing, and the window must still come back
    // enabled with the normal cursor.
    EXPECT_EQ(logLines(folder).last(), "play: " + folder.file("Pickup2.WAV"));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

// The main window on the demo intercom, with the sound device and the message boxes answered
// by the test.
class SampleOfTonesTest : public ::testing::Test {
protected:
    std::unique_ptr<TForm1> open(const char *language, int model, bool logOn)
    {
        testApp();
        // A new folder for each call keeps an earlier case's log file away from the cases that
        // expect none.
        m_folder = std::make_unique<TempFolder>();
        const TempFolder &folder = *m_folder;
        folder.seedProgramFolder();
        folder.write("Config.ini", QByteArray("[Setup]\r\nLang=") + language + "\r\nLOGFILE=" + (logOn ? "1" : "0") +
                                       "\r\nIntercom=" + QByteArray::number(model) + "\r\n");
        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = true;
        options.pacedDemo = false;
        auto w = std::make_unique<TForm1>(options);
        w->messageBox = [this](QMessageBox::Icon, const QString &title, const QString &text, QMessageBox::StandardButtons,
                               QMessageBox::StandardButton) {
            messages << title + "|" + text;
            return QMessageBox::Ok;
        };
        // The flag is read when the command asks, so a test may change soundDevice after open().
        w->hasAudioOutput = [this] { return soundDevice; };
        w->show();
        return w;
    }

    // Runs the command; `inside` sees the tone window once it is shown, then Cancel closes it.
    void runCommand(TForm1 &w, const std::function<void(TForm6 &)> &inside = {})
    {
        auto *tones = w.findChild<TForm6 *>();
        QTimer shown;
        // trigger() does not return while the modal tone window is open, so the window has to be
        // worked from a timer. If the command opens none, trigger() returns at once and the timer
        // ends with this function.
        QObject::connect(&shown, &QTimer::timeout, &w, [&] {
            if (!tones->isVisible())
                return;
            // Stopped before anything else, since `inside` may let events run and the next tick
            // would start it a second time.
            shown.stop();
            ++windowsShown;
            if (inside)
                inside(*tones);
            tones->findChild<QPushButton *>(QStringLiteral("Button13"))->click();
        });
        shown.start(5);
        w.findChild<QAction *>(QStringLiteral("Sampleoftones1"))->trigger();
    }

    const TempFolder &folder() const { return *m_folder; }

    std::unique_ptr<TempFolder> m_folder;
    bool soundDevice = true;
    QStringList messages;
    int windowsShown = 0;
};

} // namespace

TEST_F(SampleOfTonesTest, TheCommandOpensTheWindowOnlyWithASoundDevice)
{
    const struct {
        bool device;
        bool logOn;
        int windows;
        QStringList messages;
        const char *logLine;
    } cases[] = {
        {true, true, 1, {}, "Acoustic test - OK"},
        {false, true, 0, {"VorixSet|Unable to play audio files, sound card not installed"}, "Acoustic test - No audio cards"},
        {true, false, 1, {}, nullptr},
        {false, false, 0, {"VorixSet|Unable to play audio files, sound card not installed"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "device " << c.device << ", log " << c.logOn);
        auto w = open("English.lng", kOlderModel, c.logOn);
        soundDevice = c.device;
        messages.clear();
        windowsShown = 0;
        runCommand(*w, [&](TForm6 &tones) {
            EXPECT_TRUE(tones.isModal());
            // Centres are compared rather than corners because the windows differ in size; a few
            // pixels are allowed for rounding.
            const QPoint offset = tones.frameGeometry().center() - w->frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 4) << "centred on the main window";
        });
        // The count also proves that the checks in the callback ran, as they would be skipped
        // silently if no window appeared.
        EXPECT_EQ(windowsShown, c.windows);
        EXPECT_EQ(messages, c.messages);
        if (c.logLine)
            EXPECT_EQ(logLines(folder()).last(), c.logLine);
        else
            EXPECT_FALSE(QFile::exists(folder().file(CommLog::kFileName)));
        messages.clear();
        w->close();
    }
}

TEST_F(SampleOfTonesTest, TheWindowPlaysFromTheProgramFolderInTheChosenLanguage)
{
    auto w = open("Deutsch.lng", kOlderModel, true);
    QStringList played;
    runCommand(*w, [&](TForm6 &tones) {
        EXPECT_EQ(tones.windowTitle(), "Beispiele der akustischen Signalisierung");
        QPushButton *relay = tones.findChild<QPushButton *>(QStringLiteral("Button5"));
        EXPECT_EQ(relay->text(), "Signalisierung beim Schalten des Relais");
        EXPECT_GE(relay->width(), relay->sizeHint().width()) << "the longest caption is not cut";
        for (const ToneButton &b : kButtons)
            EXPECT_EQ(tones.findChild<QPushButton *>(QLatin1String(b.button))->width(), relay->width()) << b.button;
        tones.playFile = [&](const QString &path) { played << path; };
        relay->click();
    });
    const QString path = folder().path() + "/Lock.WAV";
    EXPECT_EQ(played, QStringList{path});
    const QStringList lines = logLines(folder());
    ASSERT_GE(lines.size(), 2);
    // The result of the test is logged after the sounds played in the window, so the play line is
    // the last but one.
    EXPECT_EQ(lines[lines.size() - 2], "play: " + path);
    EXPECT_EQ(lines.last(), "Acoustic test - OK");
}

TEST_F(SampleOfTonesTest, TheCommandLeadsTheOptionsMenuAndIsDisabledForTheChipSet)
{
    auto w = open("English.lng", kChipSetModel, false);
    auto *action = w->findChild<QAction *>(QStringLiteral("Sampleoftones1"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Sample of tones");
    EXPECT_EQ(w->findChild<QMenu *>(QStringLiteral("Option1"))->actions().first(), action);
    EXPECT_FALSE(action->isEnabled());

    // A Qt signal is an ordinary public function, so calling it stands for a choice in the model
    // list. The command has to follow in both directions.
    w->binder().modelActivated(kOlderModel);
    EXPECT_TRUE(action->isEnabled());
    w->binder().modelActivated(kChipSetModel);
    EXPECT_FALSE(action->isEnabled());
    messages.clear();
    w->close();
}
