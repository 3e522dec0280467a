#include "firmware_command.h"

#include "comm_log.h"
#include "configurator.h"
#include "device_connection.h"
#include "firmware_session.h"
#include "hex_loader.h"
#include "program_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// The status reply tells whether the older firmware wants "F" before "x"; it comes within one
// exchange time-out.
constexpr qint64 kStatusWaitMs = CommController::kExchangeTimeoutMs + 1000;
constexpr qint64 kWatchIntervalMs = 5;

const TextKey kFileError = HexFile::kFileErrorText;

bool isTerminal(FILE *f) { return isatty(fileno(f)) == 1; }

// One line on stdout: the window's texts may hold line breaks.
QString oneLine(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ').simplified();
}

int refuse(Console &io, const QString &text)
{
    io.out << oneLine(text) << Qt::endl;
    return Exit::kUsage;
}

int usage(Console &io, const QString &message)
{
    io.err << "vorixctl: " << message << Qt::endl;
    return Exit::kUsage;
}

// The window's question before an upload, asked on the terminal.
bool confirmUpload(const Arguments &args, Console &io, Configurator &program, bool chipSet)
{
    if (args.has("yes"))
        return true;
    if (!isTerminal(stdin))
        return false;
    const auto t = [&program](int key) { return program.texts().resolve(TextKey{"Message", key}); };
    const QString text = t(chipSet ? 63 : 32) + u'\n' + t(33) + u'\n' + t(34) + QStringLiteral("\n\n") + t(35);
    io.err << t(chipSet ? 64 : 31) << "\n" << text << "\n[y/N] " << Qt::flush;
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

} // namespace

int runFirmware(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1)
        return usage(io, QStringLiteral("name the HEX file: vorixctl firmware FILE.hex"));
    std::optional<FirmwareMethod> method;
    if (args.hasValue("method")) {
        const QString m = args.value("method");
        if (m == QLatin1String("bootloader"))
            method = FirmwareMethod::Bootloader;
        else if (m == QLatin1String("handshake"))
            method = FirmwareMethod::Handshake;
        else
            return usage(io, QStringLiteral("--method takes bootloader or handshake"));
    }
    const bool checkOnly = args.has("check");
    const int paths = int(args.hasValue("port")) + int(args.has("usb")) + int(args.has("demo"));
    if (!checkOnly && paths != 1)
        return usage(io, QStringLiteral("name the intercom with one of --port DEVICE, --usb or --demo, or give --check"));

    Configurator program(args.hasValue("folder") ? args.value("folder") : ProgramFolder::resolve(QStringLiteral("VorixSet")));
    if (Status s = program.open(); !s)
        return usage(io, s.error());
    program.setMessageSink([](const QString &, const QString &, MessageIcon) {});
    if (args.hasValue("model")) {
        bool ok = false;
        const int model = args.value("model").toInt(&ok);
        if (!ok || model < 0 || model >= program.models().size())
            return usage(io, QStringLiteral("--model takes a model list position from 0 to %1").arg(program.models().size() - 1));
        program.selectModel(model);
    }
    program.loadModelDefaults();
    program.applyTemplate();
    const bool chipSet = program.settings().templateState().chipSet;
    if (!method)
        method = chipSet ? FirmwareMethod::Bootloader : FirmwareMethod::Handshake;
    const auto texts = [&program](const TextKey &k) { return program.texts().resolve(k); };

    const QString path = args.positionals.first();
    const std::optional<HexImage> image = LoadHexFile(path);
    if (!image)
        return refuse(io, texts(kFileError));

    if (checkOnly) {
        const FirmwareSession::Check pages = FirmwareSession::check(*image, FirmwareMethod::Bootloader);
        const FirmwareSession::Check packets = FirmwareSession::check(*image, FirmwareMethod::Handshake);
        const FirmwareSession::Check &chosen = *method == FirmwareMethod::Bootloader ? pages : packets;
        if (chosen.code != UpgradeResult::kSuccess)
            return refuse(io, FirmwareSession::resultText(chosen.code, texts));
        io.out << "pages " << pages.pages << " packets " << packets.packets << Qt::endl;
        return Exit::kOk;
    }
    // Refused images send nothing, not even the question.
    if (const FirmwareSession::Check c = FirmwareSession::check(*image, *method); c.code != UpgradeResult::kSuccess)
        return refuse(io, FirmwareSession::resultText(c.code, texts));
    if (!confirmUpload(args, io, program, chipSet))
        return usage(io, QStringLiteral("not confirmed: nothing was sent (answer yes, or give --yes)"));

    if (args.has("log")) {
        if (Status s = program.log().StartLog(); !s)
            return usage(io, s.error());
    }
    UpgradeCommLog::entered(program.log());
    UpgradeCommLog::source(program.log(), QFileInfo(path).absoluteFilePath());

    bool statusSeen = false;
    ControllerView view;
    view.statusReceived = [&statusSeen](const StatusReply &) { statusSeen = true; };
    QtScheduler scheduler;
    DeviceConnection connection(program, scheduler, view,
                                args.has("demo") ? DeviceConnection::Kind::Demo : DeviceConnection::Kind::Hardware);
    Status opened = connection.loadDemoState();
    if (opened)
        opened = args.hasValue("port") ? connection.openCom(args.value("port")) : connection.openUsb();
    if (!opened) {
        io.err << "vorixctl: " << oneLine(opened.error()) << Qt::endl;
        return Exit::kDiffer;
    }
    CommController &controller = connection.controller();

    // The status first, as the window's status timer would have asked it.
    controller.start(0);
    const qint64 deadline = scheduler.nowMs() + kStatusWaitMs;
    std::function<void()> poll = [&] {
        if (statusSeen || scheduler.nowMs() > deadline)
            QCoreApplication::quit();
        else
            scheduler.after(kWatchIntervalMs, poll);
    };
    scheduler.after(kWatchIntervalMs, poll);
    QCoreApplication::exec();
    // The upgrade has the line to itself from here, as the window stops the main window's timers.
    controller.stop();
    if (!statusSeen) {
        io.out << oneLine(texts(TextKey{"Message", 9})) << Qt::endl;
        return Exit::kDiffer;
    }
    LinkPort *port = connection.activePort();
    // Opens the USB cable (closed between status polls) and clears what the intercom sent.
    port->drain();

    const bool progress = isTerminal(stderr);
    int lastPercent = -1;
    FirmwareOutcome outcome;
    QStringList messages;
    FirmwareView fw;
    if (progress) {
        fw.setFineProgress = [&](int position, int maximum) {
            const int percent = maximum > 0 ? qBound(0, position * 100 / maximum, 100) : 0;
            if (percent != lastPercent)
                io.err << "\r" << percent << " %" << Qt::flush;
            lastPercent = percent;
        };
    }
    fw.showMessage = [&messages](const QString &m) { messages << m; };
    fw.ended = [&outcome](const FirmwareOutcome &o) {
        outcome = o;
        QCoreApplication::quit();
    };
    FirmwareSession session(scheduler, *port, program.programFolder(), texts, fw);
    if (port->path() == LinkPort::Path::Ftdi)
        session.setCableReopener([&connection] { return connection.link().ReopenCable(); });
    session.start(*image, *method, chipSet, controller.versionFlag());
    if (session.running())
        QCoreApplication::exec();
    if (progress && lastPercent >= 0)
        io.err << "\r" << Qt::flush;
    UpgradeCommLog::left(program.log());
    UpgradeCommLog::upgradeDone(program.log());
    if (args.has("log"))
        program.log().EndLog();

    io.out << oneLine(outcome.finalText) << Qt::endl;
    if (outcome.success)
        return Exit::kOk;
    const bool imageRefused = outcome.code >= UpgradeResult::kWrongAddressInHex && outcome.code < UpgradeResult::kTooManyErrors;
    return outcome.refusedBeforeSending || imageRefused ? Exit::kUsage : Exit::kDiffer;
}
