/*
 * Parses the command line, starts the kind of Qt application the command needs, and passes control
 * to the matching row of a table, whose function returns the exit status. Parsing comes before any
 * application exists, because the command word decides between a plain core application and a GUI
 * one. One pair of text streams over stdout and stderr is made here and lent to the command. A
 * parse error is answered first, then --version, then a missing command, and only then is the
 * table searched.
 */
#include "arguments.h"
#include "device_commands.h"
#include "file_commands.h"
#include "firmware_command.h"
#include "print_command.h"
#include "labels_command.h"
#include "keypad_commands.h"
#include "program_version.h"
#include "workflow_commands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The general help, printed when no command is given: to stdout with success for "vorixctl
// --help", to stderr with the usage status for a bare "vorixctl". It is kept by hand and not built
// from kCommands, so a new or changed command has to be entered in both. Scripts depend on the
// exit statuses listed at its end; runCompare, for one, goes out of its way to keep 1 for
// differences and 3 for a failed reading.
const char *const kToolHelp =
    "Usage: vorixctl [options] COMMAND [arguments]\n"
    "\n"
    "Creates, inspects, changes and compares VorixSet settings files (*.TVS).\n"
    "\n"
    "Commands:\n"
    "  new -o OUT.tvs                    write the selected model's defaults\n"
    "  show FILE.tvs [--json]            list every setting in record order\n"
    "  set FILE.tvs SETTING=VALUE... -o OUT.tvs\n"
    "                                    change settings as a user would type them\n"
    "  diff A.tvs B.tvs                  list the settings that differ\n"
    "  labels FILE.tvl|FILE.idl -o OUT.pdf\n"
    "                                    print button labels or picture labels to PDF\n"
    "\n"
    "Device commands (with one of --port DEVICE, --usb or --demo):\n"
    "  status                            firmware, intercom time, resets, day or night\n"
    "  read-params|read-numbers|read-all -o OUT.tvs [--base IN.tvs]\n"
    "  write-params|write-numbers|write-all IN.tvs [--yes] [--verify] [--backup FILE.tvs]\n"
    "                                    [--changed-only]\n"
    "  compare FILE.tvs                  list the settings the intercom holds otherwise\n"
    "  provision FILE.tvs [--verify] [--set-clock] [--report FILE.csv] [--backups DIR]\n"
    "                                    write one intercom after another until Ctrl-C\n"
    "  set-clock [--at \"YYYY-MM-DD HH:MM:SS\"]\n"
    "  day-night                         switch between day and night mode\n"
    "  firmware FILE.hex [--method bootloader|handshake] [--yes]\n"
    "                                    upload new firmware; with --check no device is needed\n"
    "\n"
    "Printing to a PDF file (A4, 1200 dots per inch):\n"
    "  print FILE.tvs -o OUT.pdf [--lang FILE.lng]\n"
    "                                    the settings printout, as the window's Print makes it\n"
    "\n"
    "Keypad commands (Tarnel's files and the code keypad; see 'vorixctl keypad --help'):\n"
    "  keypad identify | read -o OUT.kdi | write IN.kdi [--yes] | new -o OUT.kdi | show FILE.kdi\n"
    "\n"
    "Options (before or after the command):\n"
    "  --folder DIR   the program folder with Config.ini, language files and templates\n"
    "                 (default: the folder VorixSet uses)\n"
    "  --model N      model list position (default: Config.ini [Setup] Intercom)\n"
    "  --lang FILE    the language file to print in (default: Config.ini [Setup] Lang); a bare\n"
    "                 name is looked up in the program folder\n"
    "  --port DEVICE  the intercom on a serial port (ttyUSB0, /dev/pts/3, ...)\n"
    "  --usb          the intercom on the maker's USB cable of the model's kind\n"
    "  --demo         the built-in emulated intercom (its memory stays in the program folder)\n"
    "  --fault NAME[=N]  with --demo: the emulated intercom misbehaves as vorix-emulator's\n"
    "                 --fault NAME does (silent, garbage, error-on-record=N, drop-bytes=K,\n"
    "                 cable-pulled-after=N)\n"
    "  --log          write the communication log LOG_comm_file.TXT in the program folder\n"
    "  --help         this text, or a command's own help after the command name\n"
    "  --version      the version of vorixctl, the same as VorixSet's\n"
    "\n"
    "Exit status: 0 success, 1 files differ (diff, compare), the intercom exchange failed\n"
    "or a verify found differences, 2 bad usage, an unreadable or damaged file, a refused\n"
    "value, or a write not confirmed, 3 compare could not read the intercom.\n";

// Shared by the three read rows of kCommands, so each sentence has to hold for parameters, numbers
// and both together.
const char *const kReadHelp =
    "Usage: vorixctl (--port DEVICE | --usb | --demo) read-params|read-numbers|read-all\n"
    "                -o OUT.tvs [--base IN.tvs] [--model N] [--log]\n\n"
    "Reads the parameters, the telephone numbers or both from the intercom into OUT.tvs.\n"
    "Settings the exchange does not bring come from --base, else from the model's defaults.\n"
    "A rejected parameter block is an error: nothing is written.\n";
// Shared by the three write rows of kCommands. runWriteJob is where these options take effect:
// --changed-only selects writeChanged instead of write, --verify and --backup become WriteOptions,
// and a confirmation that is not given comes back as the Declined outcome. A change to those
// outcomes has to be matched here.
const char *const kWriteHelp =
    "Usage: vorixctl (--port DEVICE | --usb | --demo) write-params|write-numbers|write-all\n"
    "                IN.tvs [--yes] [--verify] [--backup FILE.tvs] [--changed-only]\n"
    "                [--model N] [--log]\n\n"
    "Writes the parameters, the telephone numbers or both from IN.tvs to the intercom.\n"
    "Writing parameters asks to confirm the number of buttons on the main module; --yes\n"
    "answers it. Without a terminal and without --yes nothing is written.\n\n"
    "--verify        reads back what was written and compares it with what was sent; each\n"
    "                difference is printed as compare prints it: tag, tab, value sent, tab,\n"
    "                value read. Exit status 1 when there is any.\n"
    "--backup FILE   first reads all the intercom holds and saves it as a settings file; when\n"
    "                that fails nothing is written.\n"
    "--changed-only  first reads the intercom (the part written) and writes only what differs:\n"
    "                the parameter block when any parameter differs, and only the number\n"
    "                records that differ; then verifies them. The block sent keeps the\n"
    "                intercom's own bytes wherever IN.tvs does not change them.\n";

// One row of the dispatch table. It owns nothing: the strings and the function must last as long
// as the program, as literals and free functions do.
struct Command {
    // Matched exactly and with regard to case, so "Show" does not find "show".
    const char *name;
    // Gets the parsed arguments and the two streams; its return value becomes the exit status of
    // the process unchanged.
    int (*run)(const Arguments &, Console &);
    // Printed as it stands, without an added line end, so the text must bring its own and must not
    // be null.
    const char *help;
};

// main searches this table from the top and takes the first row whose name matches, so names must
// be unique but their order is free. A command that lays out pages must also be named in
// kDrawingCommands, or it runs without the GUI application that font measuring needs. The keypad
// row copies a pointer defined in another source file, so kKeypadHelp has to be initialised by a
// constant such as a string literal; otherwise the order of start-up between the two files could
// leave a null here.
const Command kCommands[] = {
    {"new", runNew,
     "Usage: vorixctl [--folder DIR] [--model N] new -o OUT.tvs\n\n"
     "Writes a settings file holding the defaults of the selected model: its template's\n"
     "Defaults section, then its restrictions and forced values.\n"},
    {"show", runShow,
     "Usage: vorixctl show FILE.tvs [--json]\n\n"
     "Lists every setting in record order, one line each: record number, tab, tag, tab,\n"
     "value as stored in the file. --json prints one object {tag: value}.\n"},
    {"set", runSet,
     "Usage: vorixctl [--folder DIR] set FILE.tvs SETTING=VALUE... -o OUT.tvs\n\n"
     "SETTING is a control name (Edit59, ComboBox4, CheckBox3, or an option button such as\n"
     "RadioButton30 with the value 1 to select it) or a file tag (Dton, Mode).\n"
     "Text values go through the field's key filter and leave-field rule, as if typed:\n"
     "Edit59=125 is stored as 130. List and choice values are 0-based indexes, flags 0 or 1.\n"
     "A value the rules refuse is an error and nothing is written.\n"},
    {"diff", runDiff,
     "Usage: vorixctl diff A.tvs B.tvs\n\n"
     "Prints one line per differing setting: tag, tab, value in A, tab, value in B.\n"
     "Exit status 0 when the files hold the same settings, 1 when they differ.\n"},
    {"compare", runCompare,
     "Usage: vorixctl (--port DEVICE | --usb | --demo) compare FILE.tvs [--model N] [--log]\n\n"
     "Reads the intercom's parameters and telephone numbers and prints one line per setting that\n"
     "writing FILE.tvs would change: tag, tab, value in the file, tab, value in the intercom.\n"
     "Nothing is printed when they are equal. When both values read the same, the bytes follow\n"
     "in brackets.\n\n"
     "A difference is judged on what would be written: the parameter block FILE.tvs builds\n"
     "against the block the intercom holds, position by position, and each number record's\n"
     "24 bytes against the intercom's. So an empty field and the byte that means \"none\" are\n"
     "no difference. Left out are the block positions\n"
     "  28       day or night mode, which the intercom fills in from its own state,\n"
     "  30, 31   the reset counter, which the intercom keeps itself,\n"
     "  256      which is never written.\n"
     "A position that carries no setting (a filler, the validity marker) is printed as Par.N.\n\n"
     "Exit status: 0 equal, 1 different, 2 bad usage or an unreadable file, 3 the intercom\n"
     "could not be read.\n"},
    {"provision", runProvision,
     "Usage: vorixctl (--port DEVICE | --usb) provision FILE.tvs [--verify] [--set-clock]\n"
     "                [--report FILE.csv] [--backups DIR] [--yes] [--model N] [--log]\n\n"
     "Programs one intercom after another with FILE.tvs: waits until an intercom answers, saves\n"
     "a backup of it in DIR (default: Backups in VorixSet's per-user data folder), writes all,\n"
     "verifies with --verify, sets the clock with --set-clock, then waits until it is unplugged\n"
     "and the next one answers. An intercom that fails is reported and the run goes on.\n\n"
     "One line per intercom on stdout, appended to FILE.csv as well: time it answered, tab,\n"
     "firmware, tab, reset count, tab, result (verified, written, differs: TAGS, failed:\n"
     "MESSAGE), tab, seconds taken.\n\n"
     "The number of buttons on the main module is confirmed once, before the first intercom.\n"
     "Ctrl-C (or SIGTERM) ends the run after the intercom in hand, with a summary on stderr;\n"
     "a second Ctrl-C ends it at once.\n"
     "Exit status: 0 every intercom done, 1 any failed or the run was cut short, 2 bad usage.\n"},
    {"status", runStatus,
     "Usage: vorixctl (--port DEVICE | --usb | --demo) status\n\n"
     "Asks the intercom for its status and prints four lines: Firmware, Intercom time,\n"
     "Resets and Mode (Day or Night).\n"},
    {"read-params", runReadParams, kReadHelp},
    {"read-numbers", runReadNumbers, kReadHelp},
    {"read-all", runReadAll, kReadHelp},
    {"write-params", runWriteParams, kWriteHelp},
    {"write-numbers", runWriteNumbers, kWriteHelp},
    {"write-all", runWriteAll, kWriteHelp},
    {"set-clock", runSetClock,
     "Usage: vorixctl (--port DEVICE | --usb | --demo) set-clock [--at \"YYYY-MM-DD HH:MM:SS\"]\n\n"
     "Sets the intercom's clock to the PC's time, or to the time given.\n"},
    {"firmware", runFirmware,
     "Usage: vorixctl [--port DEV|--usb|--demo] [--folder DIR] [--model N] firmware FILE.hex\n"
     "                [--method bootloader|handshake] [--yes] [--log]\n"
     "       vorixctl firmware FILE.hex --check [--method bootloader|handshake]\n\n"
     "Uploads the Intel HEX firmware file to the intercom: through its bootloader when the\n"
     "model's template sets ChipSet=1, else through the older intercoms' character handshake,\n"
     "unless --method says. The intercom's status is asked first; the hand-over to its loader\n"
     "follows as the upgrade window does it. LOG_FW_file.TXT is written in the program folder.\n"
     "Every check that could refuse the image runs before a byte is sent.\n\n"
     "--check loads and checks the whole image for the method without a device (a part with\n"
     "128 KB of program memory assumed) and prints \"pages P packets K\": the page list's\n"
     "entries and the last packet index, terminator included.\n\n"
     "The last line on stdout is what the window shows at the end. Without --yes the upload\n"
     "is asked on the terminal; without a terminal nothing is sent.\n"
     "Exit status: 0 success; 2 the image or the question refused, nothing sent or erased;\n"
     "1 every other ending.\n"},
    {"labels", runLabels,
     "Usage: vorixctl [--folder DIR] [--model N] labels FILE.tvl -o OUT.pdf [--one-button]\n"
     "       vorixctl labels FILE.idl -o OUT.pdf [--size 1..4]\n\n"
     "Prints label files into a PDF file (A4 portrait, 1200 dots per inch), as the label\n"
     "windows print them.\n\n"
     "FILE.tvl, the button label sheet: in the layout of the model's Labels code (the model\n"
     "of --model, else the one Config.ini remembers). --one-button answers \"1 button on main\n"
     "module\" where the layout asks for it; without it the main module has two buttons.\n\n"
     "FILE.idl, the door phone's picture labels: at the size the file stores, unless --size\n"
     "says. Pictures are taken as the file names them; a relative name beside FILE.idl.\n\n"
     "Exit status: 0 written; 2 bad usage, an unreadable or damaged label file, or a file\n"
     "that is neither .tvl nor .idl; nothing is written then.\n"},
    {"keypad", runKeypad, kKeypadHelp},
    {"day-night", runDayNight,
     "Usage: vorixctl (--port DEVICE | --usb | --demo) day-night\n\n"
     "Switches the intercom between day and night mode.\n"},
    {"print", runPrint,
     "Usage: vorixctl [--folder DIR] [--model N] print FILE.tvs -o OUT.pdf [--lang FILE.lng]\n\n"
     "Prints the settings of FILE.tvs into OUT.pdf as the main window's Print command prints\n"
     "them after opening the file: captions in the language of --lang (default: Config.ini's),\n"
     "the model's template from --model (default: Config.ini's), the status of a window with no\n"
     "intercom connected. A4 portrait at 1200 dots per inch.\n"
     "Exit status: 0 printed; 2 bad usage, an unreadable or damaged FILE.tvs, a missing language\n"
     "file, or OUT.pdf not writable; nothing is written then.\n"},
};

// Commands that lay out pages measure fonts, which needs a GUI application, though never a
// display.
const QStringList kDrawingCommands = {QStringLiteral("print"), QStringLiteral("labels")};

// Qt's remarks while the GUI application starts (a session without a runtime folder, as in a
// container or a service, is one) are dropped: a command's stderr carries its own messages.
QtMessageHandler g_messageHandler = nullptr;

// Stands in for the normal message handler only while makeApplication constructs the GUI
// application. Debug, info and warning messages vanish; critical and fatal ones go on to the
// handler that was installed before, so a start that really fails still says why.
void startupRemarks(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The null test covers the moment between installing this function and storing the previous
    // handler, when a message could already arrive.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && g_messageHandler)
        g_messageHandler(type, context, message);
}

// Creates the application object for the given command. argc is taken by reference because Qt
// keeps that reference for the whole life of the application; with a copy it would point to a dead
// parameter once this function returned. main's own argc and argv outlive the object it gets back.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, const QString &command)
{
    // Decided by the command word alone, before --help or an unknown name is dealt with. An empty
    // command is not in the list and gets the core application.
    if (!kDrawingCommands.contains(command))
        return std::make_unique<QCoreApplication>(argc, argv);
    // The platform plugin is chosen while QGuiApplication is constructed, so the variable must be
    // set before that. A value already in the environment is kept; unset and empty are treated
    // alike.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The handler is global to the process, and the previous one is kept both for forwarding and
    // for putting it back.
    g_messageHandler = qInstallMessageHandler(startupRemarks);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // Put back as soon as construction ends, so that warnings raised later, while a command draws,
    // are reported in the normal way.
    qInstallMessageHandler(g_messageHandler);
    return app;
}

} // namespace

// Each return here leaves through the destructors of the streams and then of the application. A
// command should therefore return its status and not call exit, which would skip them and could
// lose buffered output.
int main(int argc, char **argv)
{
    // Copied out of argv before the application is made, since QGuiApplication removes the options
    // it recognises from argv.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const Arguments args = parseArguments(words);
    // Has to exist before a command runs, because the device commands wait in its event loop.
    // Being declared before the streams, it is destroyed after them.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, args.command);
    // Both streams buffer. Text written without Qt::endl or flush, such as the help texts, appears
    // when the stream is destroyed at the end of main.
    QTextStream out(stdout);
    QTextStream err(stderr);
    // QTextStream cannot be copied, so the console refers to the two streams above and must not
    // outlive them.
    Console io{out, err};

    // A command line that could not be parsed wins over --help and --version, so neither hides a
    // mistyped option.
    if (!args.error.isEmpty()) {
        err << "vorixctl: " << args.error << "\n" << "Try 'vorixctl --help'." << Qt::endl;
        return Exit::kUsage;
    }
    // Answered before the command is looked at: "vorixctl show --version" prints the version and
    // lists nothing.
    if (args.has("version")) {
        out << "vorixctl " << ProgramVersionText() << Qt::endl;
        return Exit::kOk;
    }
    // Help that was asked for is output and success; help shown because nothing was asked is an
    // error message, so it stays out of a pipe and gives a failing status.
    if (args.command.isEmpty()) {
        (args.has("help") ? out : err) << kToolHelp;
        return args.has("help") ? Exit::kOk : Exit::kUsage;
    }
    for (const Command &c : kCommands) {
        if (args.command != QLatin1String(c.name))
            continue;
        // Tested before the command runs, so "vorixctl write-all --help" needs neither a file nor
        // a device.
        if (args.has("help")) {
            out << c.help;
            return Exit::kOk;
        }
        return c.run(args, io);
    }
    // Reached only when no row matched. An unknown name together with --help ends here too, as
    // there is no help text to print for it.
    err << "vorixctl: unknown command '" << args.command << "'\nTry 'vorixctl --help'." << Qt::endl;
    return Exit::kUsage;
}
