#include "print_command.h"

#include "command_support.h"
#include "comm_controller.h"
#include "configurator.h"
#include "language_catalogue.h"
#include "pdf_file.h"
#include "program_folder.h"
#include "settings_file.h"
#include "settings_printout.h"

#include <QDate>
#include <QFileInfo>

namespace {

const TextKey kResetWord{"Menu", 29};

// A bare file name is looked up in the program folder, as Config.ini names the language;
// a path with a folder in it is taken as it stands.
QString languagePath(const QString &given, const QString &programFolder)
{
    return given.contains(u'/') ? given : inFolder(programFolder, given);
}

} // namespace

int runPrint(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1 || !args.hasValue("output"))
        return usageError(io, QStringLiteral("usage: vorixctl print FILE.tvs -o OUT.pdf [--lang FILE.lng] [--model N]"));
    const QString folder = args.hasValue("folder") ? args.value("folder") : ProgramFolder::resolve(QStringLiteral("VorixSet"));

    // Everything that could refuse the job is checked before the PDF is begun.
    const QString input = args.positionals.first();
    if (const Result<QList<FixedRecord>> records = readSettingsRecords(input); !records)
        return usageError(io, oneLine(records.error()));
    QString language;
    if (args.hasValue("lang")) {
        language = languagePath(args.value("lang"), folder);
        if (!QFileInfo(language).isFile())
            return usageError(io, QStringLiteral("no language file %1").arg(language));
    }

    Configurator program(folder);
    if (Status s = program.open(); !s)
        return usageError(io, oneLine(s.error()));
    program.setMessageSink([&io](const QString &text, const QString &, MessageIcon) {
        io.err << "vorixctl: " << oneLine(text) << Qt::endl;
    });
    if (!language.isEmpty())
        program.loadLanguage(language);
    if (const std::optional<QString> refused = applyModelOption(args, program))
        return usageError(io, *refused);
    // The settings as the window shows them after File > Open.
    if (Status s = ReadSettingsFile(program.settings(), input, nullptr); !s)
        return usageError(io, oneLine(s.error()));

    // The window as it stands with no intercom answering.
    const LanguageTexts &texts = program.texts();
    PrintoutWindowState window;
    window.printCommand = texts.controlText(QString::fromLatin1(LanguageWindow::kMain), QStringLiteral("Print1"));
    window.firmwarePanel = FirmwarePanelText({});
    window.resetPanel = ResetPanelText(texts.resolve(kResetWord), {});

    PdfFile pdf(args.value("output"), SettingsPrintout::jobTitle(texts));
    if (!pdf.isOpen())
        return usageError(io, QStringLiteral("Cannot create %1: %2").arg(args.value("output"), pdf.errorString()));
    PrintSettings(pdf.target(), program.settings(), texts, window, QDate::currentDate());
    if (!pdf.commit())
        return usageError(io, QStringLiteral("Cannot write %1: %2").arg(args.value("output"), pdf.errorString()));
    return Exit::kOk;
}
