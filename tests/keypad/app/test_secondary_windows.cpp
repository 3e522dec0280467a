/*
 * Drives the about window (TForm2), the communication window (TForm6) and SingleInstance directly,
 * with no main program around them. The tests that click links or the logo replace the window's
 * callbacks (openUrl, showMessage, pictureDialog) with lambdas that record into local lists, send
 * mouse events to labels found by object name, then compare the lists. testApp() comes first in
 * each test, before a widget is built. The SingleInstance tests tie two objects together through
 * one runtime folder; the later one calls from its own thread, because the first has to answer
 * while the caller waits.
 */
#include "about_window.h"
#include "comm_window.h"
#include "ini_file.h"
#include "keypad_language.h"
#include "qt_app.h"
#include "single_instance.h"
#include "temp_folder.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <QThread>

#include <memory>

namespace {

// Parses the ini text from memory, so a test can state its texts inline without a language file on
// disk.
KeypadTexts textsOf(const QByteArray &ini)
{
    return KeypadTexts::fromFile(IniFile::fromBytes(ini));
}

// Writes a one-colour image of exactly the given pixel size; QImage takes the format from the file
// extension. A failed ASSERT_TRUE returns from this helper only, so the calling test still runs
// on.
void picture(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(path));
}

} // namespace

TEST(AboutWindow, OnlyMailAndWebLinksAreOpened)
{
    testApp();
    const struct {
        QByteArray info;
        QString opened; // empty: nothing
    } cases[] = {
        {"[Info]\r\n14=https://www.vorix-intercoms.example/keypad\r\n", "https://www.vorix-intercoms.example/keypad"},
        {"[Info]\r\n14=www.vorix-intercoms.example\r\n", "http://www.vorix-intercoms.example"},
        {"[Info]\r\n14=file:///etc/passwd\r\n", ""},
        {"[Info]\r\n14=/usr/bin/xterm\r\n", ""},
        {"[Info]\r\n14=javascript:alert(1)\r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info.toStdString());
        TForm2 about;
        QStringList opened;
        about.openUrl = [&](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        about.applyTexts(textsOf(c.info), QString(), QString());
        QTest::mouseClick(about.findChild<QLabel *>("Image1"), Qt::LeftButton);
        // An empty expectation becomes a list with no elements, not a list holding one empty
        // string, so a call with an empty address would fail too.
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
    }

    TForm2 about;
    QStringList opened;
    about.openUrl = [&](const QUrl &url) {
        opened << url.toString();
        return true;
    };
    // Key 10 is the mail address behind Label5, and message 119 becomes the subject for both
    // Label5 and Label8.
    about.applyTexts(textsOf("[Info]\r\n10=info@vorix-intercoms.example\r\n[Message]\r\n119=Question from Tarnel\r\n"),
                     QString(), QString());
    about.show();
    QTest::mouseClick(about.findChild<QLabel *>("Label5"), Qt::LeftButton);
    QTest::mouseClick(about.findChild<QLabel *>("Label8"), Qt::LeftButton);
    // ASSERT, not EXPECT: the next lines index both elements.
    ASSERT_EQ(opened.size(), 2);
    // QUrl::toString() shows spaces decoded, hence plain spaces in the subject instead of %20.
    EXPECT_EQ(opened[0], "mailto:info@vorix-intercoms.example?SUBJECT=Question from Tarnel");
    EXPECT_EQ(opened[1], QStringLiteral("mailto:") + TForm2::kSupportAddress + "?SUBJECT=Question from Tarnel");
    EXPECT_TRUE(about.findChild<QLabel *>("Label8")->text().startsWith("(V  "));
}

TEST(AboutWindow, ALogoIsChosenWithShiftOrCtrlAndALargeOneRefused)
{
    testApp();
    TempFolder folder;
    // The pictures lie outside the language folder, so a logo found in that folder later can only
    // be a copy.
    TempFolder elsewhere;
    folder.write("Cesky.lng", "[Info]\r\n17=Tarnel\r\n");
    // One pixel over the limit of 150 × 70 in width alone; small.png lies exactly on the limit and
    // must be accepted.
    picture(elsewhere.file("large.png"), 151, 70);
    picture(elsewhere.file("small.png"), 150, 70);
    TForm2 about;
    QStringList messages;
    QString offered;
    about.showMessage = [&](const QString &m) { messages << m; };
    about.openUrl = [](const QUrl &) { return true; };
    about.applyTexts(KeypadTexts(), folder.path(), folder.file("Cesky.lng"));
    EXPECT_TRUE(about.logoPath().isEmpty()) << "Heldor.BMP is not there: the built-in picture";

    about.pictureDialog = [&](const QString &start, const QString &) {
        offered = start;
        return elsewhere.file("large.png");
    };
    QTest::mouseClick(about.findChild<QLabel *>("Image1"), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(offered, folder.path());
    EXPECT_EQ(messages, QStringList{"Obrázek může mít nejvýše 150 × 70 bodů"});
    EXPECT_TRUE(about.logoPath().isEmpty());
    // A refused picture leaves the language file byte for byte as it was.
    EXPECT_EQ(folder.read("Cesky.lng"), "[Info]\r\n17=Tarnel\r\n");

    about.pictureDialog = [&](const QString &, const QString &) { return elsewhere.file("small.png"); };
    QTest::mouseClick(about.findChild<QLabel *>("Image1"), Qt::LeftButton, Qt::ControlModifier);
    // Still the one message from the refusal above: an accepted picture reports nothing.
    EXPECT_EQ(messages.size(), 1);
    // Copied into the folder under a name of its own, and remembered by name only.
    EXPECT_EQ(about.logoPath(), folder.file("TarnelLogo.png"));
    EXPECT_EQ(folder.read("Cesky.lng"), "[Info]\r\n17=Tarnel\r\n[Name]\r\n8=TarnelLogo.png\r\n");
    // The label becomes one pixel larger than the picture each way: 150 × 70 gives 151 × 71.
    EXPECT_EQ(about.findChild<QLabel *>("Image1")->size(), QSize(151, 71));

    // A second window given the same folder and language file finds the logo again through key 8
    // of [Name].
    TForm2 next;
    next.applyTexts(KeypadTexts(), folder.path(), folder.file("Cesky.lng"));
    EXPECT_EQ(next.logoPath(), folder.file("TarnelLogo.png"));
}

TEST(AboutWindow, ShiftCtrlClickShowsTheAuthorsInPlaceOfTheLinks)
{
    testApp();
    TForm2 about;
    // Without show() isVisible() would be false for every child, whatever the click did.
    about.show();
    QTest::mouseClick(&about, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 5));
    EXPECT_TRUE(about.findChild<QWidget *>("Panel1")->isVisible());
    EXPECT_FALSE(about.findChild<QLabel *>("Label5")->isVisible());
    // Only the interval is checked; the test does not wait for the timer.
    EXPECT_EQ(about.findChild<QTimer *>("Timer1")->interval(), 2500);
}

TEST(CommWindow, OnlyTheConversationClosesIt)
{
    testApp();
    QWidget main;
    main.show();
    TForm6 comm(&main);
    comm.begin();
    EXPECT_TRUE(comm.isVisible());
    EXPECT_EQ(comm.windowModality(), Qt::WindowModal);
    // Escape in a QDialog ends in reject(), and closing from the title bar in close(). Neither may
    // hide the window; only end() does.
    comm.reject();
    EXPECT_FALSE(comm.close());
    EXPECT_TRUE(comm.isVisible());
    comm.setProgress(60);
    EXPECT_EQ(comm.progress(), 60);
    comm.end();
    EXPECT_FALSE(comm.isVisible());
    // The same window is shown again, and begin() has to put the 60 left from the first run back
    // to 0.
    comm.begin();
    EXPECT_EQ(comm.progress(), 0);
    comm.end();
}

TEST(SingleInstance, ALaterStartHandsItsFileToTheFirstAndEnds)
{
    testApp();
    TempFolder runtime;
    SingleInstance first(runtime.path());
    ASSERT_TRUE(first.claim());
    QStringList received;
    QObject::connect(&first, &SingleInstance::startedAgain, [&](const QString &file) { received << file; });

    SingleInstance second(runtime.path());
    EXPECT_FALSE(second.claim());
    // The later start waits for the answer; the first answers from its event loop.
    const QString file = QStringLiteral("/home/installer/site 1\nč.kdi");
    bool handed = false;
    std::unique_ptr<QThread> later(QThread::create([&] { handed = second.handOver(file); }));
    later->start();
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }, 5000));
    // The thread must have finished before its QThread object is destroyed, and before handed,
    // which the thread writes, is read here.
    later->wait();
    EXPECT_TRUE(handed);
    // The name holds a space, a line break and a non-ASCII letter, and has to arrive as one
    // unchanged string.
    EXPECT_EQ(received, QStringList{file});

    // A start without a file must still be signalled, with an empty name.
    std::unique_ptr<QThread> bare(QThread::create([&] { handed = second.handOver(QString()); }));
    bare->start();
    EXPECT_TRUE(waitUntil([&] { return received.size() == 2; }, 5000));
    bare->wait();
    EXPECT_EQ(received.last(), "");
}

TEST(SingleInstance, TheLockOfAnInstanceThatEndedIsTakenOver)
{
    testApp();
    TempFolder runtime;
    {
        // The inner scope ends this instance while the runtime folder stays, so next meets
        // whatever is left there.
        SingleInstance gone(runtime.path());
        ASSERT_TRUE(gone.claim());
    }
    SingleInstance next(runtime.path());
    EXPECT_TRUE(next.claim());
    SingleInstance nobody(TempFolder().path());
    EXPECT_FALSE(nobody.handOver("x.kdi", 200)) << "no instance runs there";
}
