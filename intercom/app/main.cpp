/*
 * Turns the command line into options, makes sure no other instance is running, and then hands
 * control to the main window until the event loop ends.
 */
#include "main_window.h"
#include "program_folder.h"
#include "program_identity.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetProgramIdentity();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configurator for Vorix and Tavik intercoms"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Run on the built-in emulated intercom."));
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("Program folder with Config.ini, languages and templates."),
                                    QStringLiteral("DIR"));
    parser.addOption(demo);
    parser.addOption(folder);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A settings file (*.TVS) to open."));
    // For --help, --version or an unknown option this call ends the program itself, before the
    // lock is touched.
    parser.process(app);

    TForm1::Options options;
    options.programFolder = parser.isSet(folder) ? parser.value(folder) : ProgramFolder::resolve(QStringLiteral("VorixSet"));
    options.demo = parser.isSet(demo);
    if (!parser.positionalArguments().isEmpty()) {
        options.hasFileArgument = true;
        options.fileArgument = parser.positionalArguments().first();
    }

    // One instance at a time; the lock of a crashed instance is taken over, not obeyed.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QLockFile lock(QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(QStringLiteral("VorixSet.lock")));
    // Zero means that age does not make the lock stale, so an instance that has run for days still
    // holds it.
    lock.setStaleLockTime(0);
    // A second start leaves quietly with a success code. The lock object lives until main returns,
    // so it outlasts the window.
    if (!lock.tryLock())
        return 0;

    TForm1 window(options);
    window.show();
    return app.exec();
}
