/*
 * Runs an emulated intercom, a line of several, or a code keypad as a stand-alone program behind a
 * pseudo-terminal. main parses and checks the command line, then sets up one of the three devices.
 * A device's saved state is loaded first, command-line settings are laid over it, and the result
 * is saved before service begins. All three paths end in serve, which opens the terminal, prints
 * its path and runs the event loop until a signal arrives. The devices do their timed work through
 * the scheduler passed to them, on that same loop.
 */
#include "emulated_intercom.h"
#include "emulated_keypad.h"
#include "intercom_line.h"
#include "pty_server.h"
#include "scheduler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These values are promised in the last line of the help text, and scripts may rely on them.
enum Exit { kOk = 0, kFailure = 1, kUsage = 2 };

// Shown by --help. The fault names and ranges listed here are parsed by the device classes, so a
// change there has to be repeated here by hand.
const char *const kDescription =
    "Serves an emulated intercom (or, with --keypad, the code keypad) on a pseudo-terminal. The\n"
    "first line of output is the path of the terminal; open it as the serial port (9600 bit/s\n"
    "8N1, the keypad 2400 bit/s 8N1). Runs until SIGINT or SIGTERM.\n"
    "\n"
    "Faults (--fault, repeatable):\n"
    "  silent                 answers nothing (requests still take effect)\n"
    "  garbage                every reply replaced by as many pseudo-random bytes\n"
    "  error-on-record=N      \"E\" to writing or reading record N (1-99, 101-199)\n"
    "  drop-bytes=K           every K-th byte sent is lost\n"
    "  cable-pulled-after=N   after N bytes from the PC the line is dead both ways\n"
    "  corrupt-byte=N         block position N (1-255 but 28, 30, 31) is stored with its lowest\n"
    "                         bit flipped whenever the parameters are written\n"
    "\n"
    "With --units N the terminal leads to N intercoms one after another, as in a production run:\n"
    "each answers until the parameters or numbers written to it have all been read back, then it\n"
    "is unplugged at the next status request; 4 s later the next unit, with a memory of its own\n"
    "(unit k has been reset k times), answers. After the last unit the line stays dead.\n"
    "\n"
    "--received FILE gets one line per completed transfer, as it happens: \"unit K\" when a unit\n"
    "is plugged in, \"read parameters\", \"read record N\", \"wrote parameters\", \"wrote record N\".\n"
    "\n"
    "Keypad faults (--keypad --fault, repeatable):\n"
    "  silent                 answers nothing (requests still take effect)\n"
    "  not-a-keypad           the identification reply carries no keypad pair\n"
    "  short-block[=K]        a read sends only the first K bytes of 128 (default 127)\n"
    "  no-ack-after=N         during a write, bytes after the N-th get no acknowledgement\n"
    "  double-ack=N           during a write, byte N is acknowledged twice at once\n"
    "\n"
    "Exit status: 0 stopped by a signal, 1 the terminal or the state file failed, 2 bad usage.";

// 9600 bit/s 8N1: ten bits a byte.
constexpr qint64 kLineByteTimeUs = 1042;

// Signal handlers may only write to a descriptor; the event loop reads the other end.
int gSignalSocket[2] = {-1, -1};

// write is among the few calls allowed in a signal handler; quitting the application from here is
// not. The value of the byte is irrelevant, as it only makes the other end readable. The result is
// dropped because a handler has no way to deal with a failure.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalSocket[0], &byte, 1);
}

// Messages go to stderr so that stdout carries the terminal's path as its first line.
void printError(const QString &text)
{
    std::fprintf(stderr, "vorix-emulator: %s\n", qPrintable(text));
}

// Serves `device` on a new pseudo-terminal until SIGINT or SIGTERM; the path goes to stdout first.
int serve(QCoreApplication &app, DeviceEndpoint &device, Scheduler &scheduler, bool paced, qint64 byteTimeUs)
{
    // Blocks until the program is told to stop, so the device, the scheduler and everything their
    // handlers refer to must live in the caller until this returns.
    PtyServer server(device);
    // Covers only the bytes coming from the PC. The other direction is paced by the device itself,
    // which the caller has set up with the same flag.
    if (paced)
        server.setIncomingByteTime(&scheduler, byteTimeUs);
    const Status opened = server.open();
    if (!opened) {
        printError(opened.error());
        return kFailure;
    }

    // The pair must exist before the handlers are installed, or an early signal would write to
    // descriptor -1 and be lost. The close-on-exec flag keeps both ends out of any program started
    // from here.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0) {
        printError(QStringLiteral("cannot set up signal handling"));
        return kFailure;
    }
    // Turns the byte into an ordinary event, so quit is called from the loop and not from within
    // the handler.
    QSocketNotifier signalNotifier(gSignalSocket[1], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Printed only once the terminal is open and the handlers are in place. A parent that reads
    // the path may open it or send SIGTERM at once; a signal arriving before exec waits as a byte
    // in the socket until the loop runs.
    std::printf("%s\n", qPrintable(server.slavePath()));
    // Into a pipe, stdout is buffered in blocks, so without the flush a waiting parent would not
    // see the path.
    std::fflush(stdout);

    app.exec();
    server.close();
    return kOk;
}

// The keypad: its own faults and a 2400 bit/s line.
int serveKeypad(QCoreApplication &app, const QCommandLineParser &parser, const QString &statePath, int version)
{
    // The faults are parsed before the device exists and before the state file is touched, so bad
    // usage changes nothing on disk.
    QList<EmulatedKeypad::Fault> faults;
    for (const QString &text : parser.values(QStringLiteral("fault"))) {
        const auto fault = EmulatedKeypad::Fault::parse(text);
        if (!fault) {
            printError(fault.error());
            return kUsage;
        }
        faults.append(*fault);
    }
    // Declared before the device, which holds on to it, and so destroyed after it.
    QtScheduler scheduler;
    EmulatedKeypad device(scheduler);
    // A damaged state file stops the program rather than being overwritten with factory data.
    if (!statePath.isEmpty() && QFileInfo::exists(statePath)) {
        // Loading comes before the settings from the command line, so that those win over what the
        // file says.
        if (const Status loaded = device.loadState(statePath); !loaded) {
            printError(loaded.error());
            return kFailure;
        }
    }
    // The value -1 means that --version was not given; the version loaded from the file, or the
    // built-in one, then stays.
    if (version >= 0)
        device.setFirmwareVersion(version);
    const bool paced = parser.isSet(QStringLiteral("paced"));
    device.setPaced(paced);
    for (const auto &fault : std::as_const(faults))
        device.addFault(fault);
    if (!statePath.isEmpty()) {
        // Saving at once creates the file on a first run, records a version given on the command
        // line, and finds out about an unwritable path before anyone connects. Only after that is
        // the path handed to the device for its later saves.
        if (const Status saved = device.saveState(statePath); !saved) {
            printError(saved.error());
            return kFailure;
        }
        device.setStatePath(statePath);
    }
    // The keypad's own byte time is passed because its line is slower than the intercom's.
    return serve(app, device, scheduler, paced, EmulatedKeypad::kByteTimeUs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorix-emulator"));

    // The QCommandLineOption objects below serve as keys for later lookups. serveKeypad receives
    // only the parser and therefore looks up "fault" and "paced" by name, so renaming those
    // options means changing them there too.
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    const QCommandLineOption ptyOption(QStringLiteral("pty"), QStringLiteral("Serve on a new pseudo-terminal (required)."));
    const QCommandLineOption keypadOption(QStringLiteral("keypad"),
        QStringLiteral("Serve the code keypad instead of an intercom (2400 bit/s; --chipset, --loader-fault and "
                       "--flash-dump do not apply)."));
    const QCommandLineOption stateOption(QStringLiteral("state"),
        QStringLiteral("Keep the device's memory in FILE: read at start, written after every change (the keypad's "
                       "after every completed write)."),
        QStringLiteral("FILE"));
    const QCommandLineOption pacedOption(QStringLiteral("paced"),
        QStringLiteral("Keep the line's real rate in both directions, 9600 bit/s (the keypad's 2400 bit/s)."));
    const QCommandLineOption faultOption(QStringLiteral("fault"), QStringLiteral("Misbehave as NAME says (see below)."),
                                         QStringLiteral("NAME[=N]"));
    const QCommandLineOption chipsetOption(QStringLiteral("chipset"), QStringLiteral("An intercom with the chip set: also answers \"v\"."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
        QStringLiteral("Firmware version number, 0-255 (252 is 2.52; the keypad's 12 is 1.2)."), QStringLiteral("N"));
    const QCommandLineOption loaderFaultOption(QStringLiteral("loader-fault"),
        QStringLiteral("The loader misbehaves as NAME says: with --chipset the bootloader (status=N, silent=N, corrupt=N, "
                       "checksum, cable-pulled-after=N; from the N-th request on), without it the character loader "
                       "(silent, garbage, error-on-packet=N, repeat-packet=N, end-on-packet=N, lose-byte=N, lose-reply=N, "
                       "cable-pulled-after=N)."),
        QStringLiteral("NAME[=N]"));
    const QCommandLineOption flashDumpOption(QStringLiteral("flash-dump"),
        QStringLiteral("Write the program memory to FILE each time a loader hands back to the intercom: 128 KB of "
                       "bootloader flash, or 16 KB of the character loader's memory."),
        QStringLiteral("FILE"));
    const QCommandLineOption unitsOption(QStringLiteral("units"),
        QStringLiteral("A line of N intercoms programmed one after another (see below)."), QStringLiteral("N"));
    const QCommandLineOption receivedOption(QStringLiteral("received"),
        QStringLiteral("Append a line to FILE for every block or record read or written (see below)."),
        QStringLiteral("FILE"));
    parser.addOptions({ptyOption, keypadOption, stateOption, pacedOption, faultOption, chipsetOption, versionOption, loaderFaultOption,
                       flashDumpOption, unitsOption, receivedOption});

    // parse is used instead of process, which would print its own message and exit with status 1.
    // This way errors carry the program's prefix and status 2.
    if (!parser.parse(app.arguments())) {
        printError(parser.errorText());
        return kUsage;
    }
    // showHelp ends the process and does not return. It comes before the other checks, so --help
    // works without --pty.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(kOk);
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
        return kUsage;
    }
    if (!parser.isSet(ptyOption)) {
        printError(QStringLiteral("--pty is required"));
        return kUsage;
    }
    int version = -1;
    if (parser.isSet(versionOption)) {
        bool ok = false;
        version = parser.value(versionOption).toInt(&ok);
        // toInt gives 0 for text that is no number, and 0 is a valid version, so the ok flag has
        // to be tested too.
        if (!ok || version < 0 || version > 255) {
            printError(QStringLiteral("--version needs a number 0-255"));
            return kUsage;
        }
    }
    if (parser.isSet(keypadOption)) {
        // These options are refused with a message rather than ignored, so that nobody waits for a
        // flash dump the keypad will not write.
        for (const QCommandLineOption *intercomOnly : {&chipsetOption, &loaderFaultOption, &flashDumpOption}) {
            if (parser.isSet(*intercomOnly)) {
                printError(QStringLiteral("--%1 does not apply to the keypad").arg(intercomOnly->names().first()));
                return kUsage;
            }
        }
        // --units and --received are not looked at on this path.
        return serveKeypad(app, parser, parser.value(stateOption), version);
    }
    QList<EmulatedIntercom::Fault> faults;
    // The option may be repeated; the faults are kept in the order given, and the first one that
    // cannot be parsed ends the program.
    for (const QString &text : parser.values(faultOption)) {
        const auto fault = EmulatedIntercom::Fault::parse(text);
        if (!fault) {
            printError(fault.error());
            return kUsage;
        }
        faults.append(*fault);
    }
    // Only one of the two lists can be filled, because --chipset decides which loader the faults
    // are meant for. The options are all parsed by now, so it does not matter whether --chipset
    // stands before or after --loader-fault.
    QList<EmulatedBootloader::Fault> bootFaults;
    QList<EmulatedHandshakeLoader::Fault> handshakeFaults;
    for (const QString &text : parser.values(loaderFaultOption)) {
        if (parser.isSet(chipsetOption)) {
            const auto fault = EmulatedBootloader::Fault::parse(text);
            if (!fault) {
                printError(fault.error());
                return kUsage;
            }
            bootFaults.append(*fault);
        } else {
            const auto fault = EmulatedHandshakeLoader::Fault::parse(text);
            if (!fault) {
                printError(fault.error());
                return kUsage;
            }
            handshakeFaults.append(*fault);
        }
    }

    int units = 1;
    if (parser.isSet(unitsOption)) {
        bool ok = false;
        units = parser.value(unitsOption).toInt(&ok);
        if (!ok || units < 1) {
            printError(QStringLiteral("--units needs a number of at least 1"));
            return kUsage;
        }
    }
    // Tests for the option and not for a number above 1: --units 1 is still a line, whose single
    // unit is unplugged after being programmed, while without the option the intercom stays
    // connected.
    const bool line = parser.isSet(unitsOption);
    if (line && (parser.isSet(stateOption) || parser.isSet(loaderFaultOption) || parser.isSet(flashDumpOption))) {
        printError(QStringLiteral("--state, --loader-fault and --flash-dump concern one intercom; they do not go "
                                  "with --units"));
        return kUsage;
    }

    // Lines are flushed one by one, so a test can read the file while the emulator runs.
    QFile received(parser.value(receivedOption));
    // Append mode keeps lines from earlier runs and lets a test empty the file while the emulator
    // runs. Without the option the file is not opened.
    if (parser.isSet(receivedOption) && !received.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        printError(QStringLiteral("cannot write %1: %2").arg(received.fileName(), received.errorString()));
        return kFailure;
    }
    // Does nothing while the file is closed, so callers need not ask whether --received was given.
    // It refers to the file by reference, which holds because received lives until main returns.
    const auto note = [&received](const QString &text) {
        if (received.isOpen())
            received.write((text + u'\n').toLatin1());
    };
    // The handler takes its own copy of note, so it stays valid after this function has returned.
    const auto noteTransfers = [note](EmulatedIntercom &unit) {
        unit.setTransferHandler([note](EmulatedIntercom::Transfer transfer, int record) {
            switch (transfer) {
            case EmulatedIntercom::Transfer::ParametersRead: note(QStringLiteral("read parameters")); break;
            case EmulatedIntercom::Transfer::RecordRead: note(QStringLiteral("read record %1").arg(record)); break;
            case EmulatedIntercom::Transfer::ParametersWritten: note(QStringLiteral("wrote parameters")); break;
            case EmulatedIntercom::Transfer::RecordWritten: note(QStringLiteral("wrote record %1").arg(record)); break;
            }
        });
    };

    QtScheduler scheduler;
    if (line) {
        const bool paced = parser.isSet(pacedOption);
        const bool chipset = parser.isSet(chipsetOption);
        // Run for each unit with its number, counted from 1, so every unit gets the same version,
        // pacing and faults but its own reset count. The captured variables are locals of main,
        // which stay alive because serve blocks until the end.
        IntercomLine intercoms(scheduler, units, [&](EmulatedIntercom &unit, int number) {
            unit.setResets(number);
            if (version >= 0)
                unit.setFirmwareVersion(version);
            unit.setChipset(chipset);
            unit.setPaced(paced);
            for (const auto &fault : std::as_const(faults))
                unit.addFault(fault);
            noteTransfers(unit);
            // Written when a unit is set up, so its transfers follow below this line in the file.
            note(QStringLiteral("unit %1").arg(number));
        });
        // The line is served in place of a single device, and the terminal stays the same while
        // the units behind it change.
        return serve(app, intercoms, scheduler, paced, kLineByteTimeUs);
    }

    EmulatedIntercom device(scheduler);
    noteTransfers(device);
    const QString statePath = parser.value(stateOption);
    // A damaged state file stops the program rather than being overwritten with factory data.
    if (!statePath.isEmpty() && QFileInfo::exists(statePath)) {
        // As with the keypad, the file is loaded first so that the command line can override it.
        const Status loaded = device.loadState(statePath);
        if (!loaded) {
            printError(loaded.error());
            return kFailure;
        }
    }
    if (version >= 0)
        device.setFirmwareVersion(version);
    // Unlike the version, the chip set and the pacing are set on every start, whether or not their
    // options were given.
    device.setChipset(parser.isSet(chipsetOption));
    device.setPaced(parser.isSet(pacedOption));
    for (const auto &fault : std::as_const(faults))
        device.addFault(fault);
    if (!statePath.isEmpty()) {
        // The first save takes in the settings just made and stops the program if the path cannot
        // be written. The path is set afterwards, for the saves that follow each change.
        const Status saved = device.saveState(statePath);
        if (!saved) {
            printError(saved.error());
            return kFailure;
        }
        device.setStatePath(statePath);
    }
    // One of these two lists is empty, so at most one loader misbehaves.
    for (const auto &fault : std::as_const(bootFaults))
        device.bootloader().addFault(fault);
    device.setHandshakeFaults(handshakeFaults);
    const QString flashDump = parser.value(flashDumpOption);
    // Called each time a loader hands back to the intercom, so a second download replaces the dump
    // of the first. The path is captured by value and the device by reference, as it outlives its
    // own handler.
    device.setLoaderDoneHandler([&device, flashDump](EmulatedIntercom::Loader loader) {
        if (flashDump.isEmpty())
            return;
        const QByteArray memory = loader == EmulatedIntercom::Loader::Bootloader ? device.bootloader().flash()
                                                                                  : device.handshakeLoader()->programMemory();
        // QSaveFile writes to a temporary file and puts it in place on commit, so a reader finds
        // either the previous dump or a complete new one. A failure is only reported and the
        // emulation goes on.
        QSaveFile file(flashDump);
        if (!file.open(QIODevice::WriteOnly) || file.write(memory) != memory.size() || !file.commit())
            printError(QStringLiteral("cannot write %1: %2").arg(flashDump, file.errorString()));
    });
    // The message tells a person at the terminal why answers have stopped. The program itself
    // keeps running until it gets a signal.
    device.setLinePulledHandler([&device] {
        printError(QStringLiteral("cable pulled after %1 bytes; the line is dead").arg(device.counters().bytesReceived));
    });

    return serve(app, device, scheduler, parser.isSet(pacedOption), kLineByteTimeUs);
}
