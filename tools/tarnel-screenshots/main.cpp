// Renders Tarnel's two tabs and its secondary windows to PNG files, in each language given, on
// the built-in emulated keypad. Run it under a virtual display (scripts/tarnel-screenshots.sh).
#include "about_window.h"
#include "colour_window.h"
#include "comm_window.h"
#include "intro_window.h"
#include "main_window.h"
#include "program_folder.h"
#include "program_version.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Lets the conversation and the layout run for a while before a picture is taken.
void settle(int ms)
{
    // Pumps the event loop instead of sleeping, since this thread's timers and repaints are
    // delivered only while events are processed.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The condition is tested before the first pass, so a state already reached costs no time, and
// once more at the end, so one reached in the last pass still counts. The passes are limited to 5
// ms to catch states that last only briefly. Returns false if the limit runs out first.
bool settleUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Paths written go to stdout and failures to stderr; a failed picture does not stop the others.
void save(QWidget *w, const QString &path)
{
    if (!w->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// A keypad as an installer leaves it: the door phone wired, both relays with codes.
void fillSettings(KeypadSettings &s)
{
    s.setFlag("CheckBox2", true);
    s.setListIndex("ComboBox1", 3);
    s.setListIndex("ComboBox4", 1);
    s.setListIndex("ComboBox5", 2);
    s.setListIndex("ComboBox2", 11);
    s.setListIndex("ComboBox6", 1);
    s.setListIndex("ComboBox7", 4);
    s.setListIndex("ComboBox8", 2);
    s.setFlag("CheckBox1", true);
    // Code n is entry n - 1, so the table's 20 entries must cover kCodeCount. Codes are text
    // because leading zeros count, as in code 12, "0042"; an empty string leaves the place without
    // a code.
    const char *const codes[] = {"1234", "9876", "2580", "13579", "", "", "", "", "", "47110815",
                                 "55", "0042", "", "", "", "", "", "", "", ""};
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
        s.setCode(n, QString::fromLatin1(codes[n - 1]));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(ProgramVersionText());
    const QStringList args = app.arguments();
    // The program name counts as the first argument, so three means a folder and at least one
    // language.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: tarnel-screenshots OUT_DIR LANGUAGE.lng...\n");
        return 2;
    }
    const QString out = args[1];
    QDir().mkpath(out);

    for (const QString &language : args.mid(2)) {
        // Each language starts from a fresh copy of the program folder, so nothing set for one
        // shows up in the pictures of the next. The window is declared later and is therefore
        // destroyed before the folder is removed.
        QTemporaryDir folder;
        ProgramFolder::seed(ProgramFolder::executableFolder(), folder.path());
        QFile::remove(QDir(folder.path()).filePath(QStringLiteral("DemoKeypad.ini")));
        QFile config(QDir(folder.path()).filePath(QStringLiteral("Tarnel.ini")));
        config.open(QIODevice::WriteOnly);
        // Has to be on disk before the window is built on this folder, as the language is chosen
        // here and not through the options.
        config.write("[Setup]\r\nLang=" + language.toLatin1() + "\r\nK-Color=1\r\n");
        config.close();
        // For Deutsch.lng the prefix is tarnel-deutsch, and the first picture becomes
        // tarnel-deutsch-intro.png.
        const QString prefix = QStringLiteral("tarnel-") + QFileInfo(language).completeBaseName().toLower();
        const auto file = [&](const char *name) { return QDir(out).filePath(prefix + QLatin1Char('-') + QLatin1String(name) + ".png"); };

        TForm1::Options options;
        options.folder = folder.path();
        options.demo = true;
        TForm1 window(options);
        // Answers every question with No at once; a modal box would wait for a user and stall the
        // run.
        window.messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons,
                               QMessageBox::StandardButton) { return QMessageBox::No; };
        window.show();
        settle(300);
        save(window.introWindow(), file("intro"));
        settleUntil([&] { return window.statusPanels().value(2) != QLatin1String("Firmware: "); }, 10000);

        // The demo keypad gets the installer's settings, and the window reads them back.
        fillSettings(window.settings());
        window.Zapsat1Click();
        // The communication window is wanted in mid-transfer, so the picture is taken once
        // progress has passed 60 and before the wait for the end.
        settleUntil([&] { return window.commWindow()->progress() > 60; }, 5000);
        save(window.commWindow(), file("communication"));
        // The write must be over before the read below starts a conversation of its own.
        settleUntil([&] { return !window.conversation().busy(); }, 10000);
        window.Novy1Click();
        window.Read1Click();
        settleUntil([&] { return !window.conversation().busy(); }, 10000);
        settle(200);

        window.tabs()->setCurrentIndex(0);
        settle(50);
        save(&window, file("settings"));
        window.tabs()->setCurrentIndex(1);
        settle(50);
        save(&window, file("codes"));

        TForm5 *colours = window.colourWindow();
        colours->mark(3);
        colours->show();
        settle(100);
        save(colours, file("colours"));
        colours->hide();
        window.applyColour(3);
        window.tabs()->setCurrentIndex(0);
        settle(50);
        save(&window, file("settings-colour-3"));
        // Back to colour 1, the value in Tarnel.ini, so that the remaining picture is taken in the
        // usual colour.
        window.applyColour(1);

        TForm2 *about = window.aboutWindow();
        about->show();
        settle(100);
        save(about, file("about"));
        about->hide();

        // Ends the conversation while the window and its folder still exist; both go at the end of
        // this pass.
        window.conversation().stop();
        window.hide();
    }
    return 0;
}
