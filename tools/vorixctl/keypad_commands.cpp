/*
 * Carries out the keypad subcommands, some in conversation with a keypad and some on settings
 * files alone. Identify, read and write share one path: check the arguments, load the folder's
 * configuration and texts, choose the road, start the conversation and wait in the event loop for
 * its outcome. One settings object is shared with the connection: a write fills it from the file
 * beforehand, and a read is saved from it afterwards. Creating and showing files involve neither a
 * keypad nor the configuration.
 */
#include "keypad_commands.h"

#include "command_support.h"
#include "emulated_keypad.h"
#include "kdi_file.h"
#include "keypad_config.h"
#include "keypad_connection.h"
#include "keypad_frame.h"
#include "keypad_language.h"
#include "keypad_settings.h"
#include "program_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

// Goes to stdout with a success status when --help asks for it, and to stderr with the usage
// status when no subcommand is given.
const char *const kKeypadHelp =
    "Usage: vorixctl keypad [--port DEVICE|--usb|--demo] identify\n"
    "       vorixctl keypad [--port DEVICE|--usb|--demo] read -o OUT.kdi\n"
    "       vorixctl keypad [--port DEVICE|--usb|--demo] write IN.kdi [--yes]\n"
    "       vorixctl keypad [--folder DIR] new -o OUT.kdi\n"
    "       vorixctl keypad show FILE.kdi [--json]\n"
    "\n"
    "Tarnel's keypad settings files (*.KDI) and its conversations with the code keypad.\n"
    "\n"
    "  identify   ask the keypad who it is; prints the firmware line of Tarnel's status bar\n"
    "  read       identify, then read the keypad's settings into OUT.kdi as Tarnel saves them;\n"
    "             a block without its start mark is read all the same, with a warning\n"
    "  write      identify, then write IN.kdi to the keypad; succeeds only when the keypad\n"
    "             acknowledged every byte and ended the write\n"
    "  new        write the settings of Tarnel's New\n"
    "  show       one line per record: record, tab, tag, tab, value as stored; --json prints\n"
    "             one object {tag: value}\n"
    "\n"
    "The keypad is on the serial port DEVICE (ttyUSB0, /dev/pts/3, ...), on the maker's USB\n"
    "cable driven directly (--usb), or the built-in emulated keypad (--demo, its memory kept\n"
    "in DemoKeypad.ini in the folder; --fault NAME[=N] makes it misbehave as vorix-emulator\n"
    "--keypad --fault does). Without any, the road Tarnel.ini names (Port), else the cable.\n"
    "Messages are Tarnel's, in the language Tarnel.ini names (Lang) in the folder.\n"
    "Options may stand before or after the command words.\n"
    "\n"
    "Exit status: 0 success; 1 the keypad or the line failed; 2 bad usage, an unreadable or\n"
    "damaged file, or a write not confirmed (without a terminal, --yes is needed).\n";

namespace {

// Tarnel as it starts without a window: its folder, Tarnel.ini and language.
struct KeypadProgram {
    // Passed on to the connection as well, which is where the emulated keypad gets its folder
    // from.
    QString folder;
    KeypadConfig config;
    KeypadTexts texts;
};

std::optional<KeypadProgram> openProgram(const Arguments &args, Console &io)
{
    KeypadProgram p;
    p.folder = args.hasValue("folder") ? args.value("folder") : keypadFolder();
    // vorixctl leaves Tarnel.ini as it finds it.
    const Result<KeypadStart> start = StartKeypadFrame(p.folder, false);
    // The error is printed here, so the caller only has to return the usage status.
    if (!start) {
        usageError(io, start.error());
        return std::nullopt;
    }
    p.config = start->config;
    // A language that cannot be loaded does not stop the command: the texts then stay as
    // KeypadTexts constructs them.
    if (!start->language.error)
        p.texts = start->language.texts;
    return p;
}

int failure(Console &io, const QStringList &messages)
{
    // A conversation can leave several messages. Each is cut to one line and trimmed, and all are
    // joined, so that a failure takes a single line on stderr.
    QStringList lines;
    for (const QString &m : messages)
        lines << oneLine(m).trimmed();
    io.err << "vorixctl: " << lines.join(QLatin1Char(' ')) << Qt::endl;
    return Exit::kDiffer;
}

enum class Command { Identify, Read, Write };

int converse(const Arguments &args, Console &io, Command what)
{
    const int roads = int(args.hasValue("port")) + int(args.has("usb")) + int(args.has("demo"));
    // Naming no road is allowed here, because the configuration then decides; only two or more
    // contradict each other.
    if (roads > 1)
        return usageError(io, QStringLiteral("name the keypad with one of --port DEVICE, --usb or --demo"));
    // The subcommand word is itself a positional argument: "write IN.kdi" makes two and "read"
    // makes one. The file is therefore found at index 1.
    const int operands = what == Command::Write ? 2 : 1;
    if (args.positionals.size() != operands)
        return usageError(io, what == Command::Write ? QStringLiteral("name the settings file to write")
                                                          : QStringLiteral("unexpected argument"));
    if (what == Command::Read && !args.hasValue("output"))
        return usageError(io, QStringLiteral("-o OUT.kdi is required"));
    std::optional<EmulatedKeypad::Fault> fault;
    if (args.hasValue("fault")) {
        if (!args.has("demo"))
            return usageError(io, QStringLiteral("--fault works with --demo only"));
        // Parsed before the folder is opened, so a mistyped fault name ends the run early. The
        // fault itself has to wait until the emulated keypad exists.
        const auto parsed = EmulatedKeypad::Fault::parse(args.value("fault"));
        if (!parsed)
            return usageError(io, parsed.error());
        fault = *parsed;
    }
    const std::optional<KeypadProgram> program = openProgram(args, io);
    if (!program)
        return Exit::kUsage;

    KeypadSettings settings;
    if (what == Command::Write) {
        const QString input = args.positionals.at(1);
        // Read before the question is put, so the user is not asked to confirm a file that cannot
        // be used.
        if (Status s = KdiFile::read(input, settings); !s)
            return usageError(io, s.error());
        if (!askOnTerminal(args, io, QStringLiteral("Write to the keypad"),
                           QStringLiteral("Write the settings of %1 to the keypad?").arg(input)))
            return usageError(io, QStringLiteral("not confirmed: nothing was sent (answer yes, or give --yes)"));
    }

    // Empty until commandEnded has run. The code below relies on this to tell whether the
    // conversation is over.
    std::optional<KeypadOutcome> outcome;
    KeypadView view;
    view.commandEnded = [&outcome](const KeypadOutcome &o) {
        outcome = o;
        QCoreApplication::quit();
    };
    int lastPercent = -1;
    const bool progress = isTerminal(stderr) && what != Command::Identify;
    if (progress) {
        view.setProgress = [&io, &lastPercent](int value) {
            // Integer division rounds down, so 100 % appears only when the full kProgressMax is
            // reached. As lastPercent starts at -1, the first 0 % is printed too.
            const int percent = value * 100 / KeypadConversation::kProgressMax;
            if (percent != lastPercent)
                io.err << "\r" << percent << " %" << Qt::flush;
            lastPercent = percent;
        };
    }

    QtScheduler scheduler;
    const KeypadTexts &texts = program->texts;
    // The connection gets the settings by name and the texts as a lookup that refers to program.
    // Both are declared earlier in this function and so outlive it.
    KeypadConnection connection(scheduler, settings, [&texts](const KeypadTextKey &k) { return texts.text(k); }, view,
                                args.has("demo") ? KeypadConnection::Kind::Demo : KeypadConnection::Kind::Hardware,
                                program->folder);
    if (Status s = connection.loadDemoState(); !s)
        return usageError(io, s.error());
    // A fault is present only together with --demo, as checked above, so an emulated keypad can be
    // expected here.
    if (fault)
        connection.demoKeypad()->addFault(*fault);
    // --demo takes the USB call as well; whether a real or an emulated keypad is behind it was
    // settled by the Kind given to the constructor. Without an option, the road comes from the
    // configuration.
    if (args.hasValue("port"))
        connection.useSerialPort(args.value("port"));
    else if (args.has("usb") || args.has("demo"))
        connection.useUsb();
    else
        connection.useConfigured(program->config);

    KeypadConversation &conversation = connection.conversation();
    // A conversation may end within the call that starts it. The quit() from commandEnded then has
    // no running loop to stop, so the outcome is tested before exec() is entered, which would
    // otherwise not return.
    switch (what) {
    case Command::Identify: conversation.Identify(); break;
    case Command::Read: conversation.Read(); break;
    case Command::Write: conversation.Write(); break;
    }
    // Every conversation ends by itself, at the latest at its time-out.
    if (!outcome)
        QCoreApplication::exec();
    if (progress && lastPercent >= 0)
        io.err << "\r" << Qt::flush;
    // Should the loop end without an outcome, there are no messages to show and the general
    // communication error takes their place.
    if (!outcome || !outcome->ok)
        return failure(io, outcome ? outcome->messages : QStringList{texts.text(KeypadText::kCommunicationError)});

    switch (what) {
    case Command::Identify:
        io.out << "Firmware: " << conversation.firmwareVersion() << Qt::endl;
        return Exit::kOk;
    case Command::Read:
        // A missing marker only warns: the settings are saved all the same and the exit status
        // stays 0.
        if (outcome->markerMissing)
            io.err << "vorixctl: warning: " << oneLine(texts.text(KeypadText::kNoBlockMarker)) << Qt::endl;
        // The output file is written only after a successful conversation, so a failed read leaves
        // an existing file alone. An error in saving also counts as a failed read.
        if (Status s = KdiFile::write(args.value("output"), settings); !s)
            return failure(io, {s.error()});
        return Exit::kOk;
    case Command::Write:
        return Exit::kOk;
    }
    return Exit::kOk;
}

int runNewFile(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1 || !args.hasValue("output"))
        return usageError(io, QStringLiteral("usage: vorixctl keypad [--folder DIR] new -o OUT.kdi"));
    const KeypadSettings defaults;
    if (Status s = KdiFile::write(args.value("output"), defaults); !s)
        return usageError(io, s.error());
    return Exit::kOk;
}

int runShowFile(const Arguments &args, Console &io)
{
    // The word "show" counts as the first positional argument and the file as the second.
    if (args.positionals.size() != 2)
        return usageError(io, QStringLiteral("usage: vorixctl keypad show FILE.kdi [--json]"));
    const Result<QList<KdiFile::Record>> records = KdiFile::readRecords(args.positionals.at(1));
    if (!records)
        return usageError(io, records.error());
    if (args.has("json")) {
        io.out << "{";
        for (int r = 0; r < records->size(); ++r) {
            const KdiFile::Record &record = records->at(r);
            // The comma and line break go before each record except the first, so an empty list
            // still gives a well-formed "{}".
            io.out << (r ? ",\n " : "") << jsonString(record.tag()) << ": "
                   << jsonString(QString::fromLatin1(record.value));
        }
        io.out << "}" << Qt::endl;
        return Exit::kOk;
    }
    for (int r = 0; r < records->size(); ++r) {
        const KdiFile::Record &record = records->at(r);
        // Records are numbered from 1 in the output although the list starts at 0.
        io.out << r + 1 << '\t' << record.tag() << '\t' << QString::fromLatin1(record.value) << '\n';
    }
    io.out.flush();
    return Exit::kOk;
}

} // namespace

int runKeypad(const Arguments &args, Console &io)
{
    // value(0) gives an empty string when there are no positional arguments, where at(0) would be
    // out of range. The empty name is dealt with at the end.
    const QString command = args.positionals.value(0);
    // Tested before the subcommands, so "keypad write IN.kdi --help" prints the help and sends
    // nothing.
    if (args.has("help")) {
        io.out << kKeypadHelp;
        return Exit::kOk;
    }
    if (command == QLatin1String("identify"))
        return converse(args, io, Command::Identify);
    if (command == QLatin1String("read"))
        return converse(args, io, Command::Read);
    if (command == QLatin1String("write"))
        return converse(args, io, Command::Write);
    if (command == QLatin1String("new"))
        return runNewFile(args, io);
    if (command == QLatin1String("show"))
        return runShowFile(args, io);
    if (command.isEmpty())
        io.err << kKeypadHelp;
    else
        io.err << "vorixctl: unknown keypad command '" << command << "'\nTry 'vorixctl keypad --help'." << Qt::endl;
    return Exit::kUsage;
}
