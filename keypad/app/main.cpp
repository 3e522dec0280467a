/*
 * Turns the command line into window options, then either passes the file to an instance already
 * running and exits, or opens the main window and enters the event loop. The instance claim comes
 * before the window is built, so a second start shows no window of its own.
 */
#include "main_window.h"
#include "keypad_config.h"
#include "program_version.h"
#include "single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // No display name: Qt would add it to every caption, and the captions are the language's.
    QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    QCoreApplication::setApplicationVersion(ProgramVersionText());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configurator of the code keypad"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Run on the built-in emulated keypad."));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Folder with Tarnel.ini and the language files."), QStringLiteral("DIR"));
    parser.addOption(demo);
    parser.addOption(folder);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A keypad settings file (*.KDI) to open."));
    // process() ends the program itself after help, version or an unknown option.
    parser.process(app);

    TForm1::Options options;
    options.folder = parser.isSet(folder) ? parser.value(folder) : keypadFolder();
    options.demo = parser.isSet(demo);
    if (!parser.positionalArguments().isEmpty()) {
        options.hasFileArgument = true;
        options.fileArgument = parser.positionalArguments().first();
    }

    // One Tarnel at a time: a later start hands its file to the running one and ends.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    SingleInstance instance(runtime.isEmpty() ? QDir::tempPath() : runtime);
    if (!instance.claim()) {
        // The path is made absolute because the running instance may have another working
        // directory; an empty string means no file was given.
        const QString file = options.hasFileArgument ? QFileInfo(options.fileArgument).absoluteFilePath() : QString();
        instance.handOver(file);
        return 0;
    }

    TForm1 window(options);
    // Connected before show(), whose start-up may open message boxes that already process events.
    QObject::connect(&instance, &SingleInstance::startedAgain, &window, &TForm1::startedAgain);
    window.show();
    return app.exec();
}
