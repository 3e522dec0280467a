#include "device_commands.h"

#include "command_support.h"
#include "configurator.h"
#include "device_connection.h"
#include "emulated_intercom.h"
#include "program_folder.h"
#include "settings_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// A status reply takes 21 ms on the line; this leaves room for the time-out of one exchange.
constexpr qint64 kStatusWaitMs = CommController::kExchangeTimeoutMs + 1000;

enum class Exchange { Status, ReadParams, ReadNumbers, ReadAll, WriteParams, WriteNumbers, WriteAll, Clock, DayNight };

struct Run {
    const Arguments &args;
    Console &io;
    QStringList messages;
    bool declined = false;
    StatusReply status;
    bool statusSeen = false;
    int lastPercent = -1;
};

int failure(Console &io, const QString &message)
{
    io.err << "vorixctl: " << oneLine(message) << Qt::endl;
    return Exit::kDiffer;
}

int exchange(const Arguments &args, Console &io, Exchange what)
{
    const bool needsOutput = what == Exchange::ReadParams || what == Exchange::ReadNumbers || what == Exchange::ReadAll;
    const bool needsInput = what == Exchange::WriteParams || what == Exchange::WriteNumbers || what == Exchange::WriteAll;
    const int paths = int(args.hasValue("port")) + int(args.has("usb")) + int(args.has("demo"));
    if (paths != 1)
        return usageError(io, QStringLiteral("name the intercom with one of --port DEVICE, --usb or --demo"));
    if (needsOutput && !args.hasValue("output"))
        return usageError(io, QStringLiteral("-o OUT.tvs is required"));
    if (needsInput != (args.positionals.size() == 1) || (!needsInput && !args.positionals.isEmpty()))
        return usageError(io, needsInput ? QStringLiteral("name the settings file to write") : QStringLiteral("unexpected argument"));
    // Without --at the PC's time is read as the clock bytes go out.
    std::optional<QDateTime> at;
    if (args.hasValue("at")) {
        at = QDateTime::fromString(args.value("at"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!at->isValid())
            return usageError(io, QStringLiteral("--at takes \"YYYY-MM-DD HH:MM:SS\""));
    }
    std::optional<EmulatedIntercom::Fault> fault;
    if (args.hasValue("fault")) {
        if (!args.has("demo"))
            return usageError(io, QStringLiteral("--fault works with --demo only"));
        const auto parsed = EmulatedIntercom::Fault::parse(args.value("fault"));
        if (!parsed)
            return usageError(io, parsed.error());
        fault = *parsed;
    }

    Configurator program(args.hasValue("folder") ? args.value("folder") : ProgramFolder::resolve(QStringLiteral("VorixSet")));
    if (Status s = program.open(); !s)
        return usageError(io, s.error());
    Run run{args, io, {}, false, {}, false, -1};
    program.setMessageSink([&run](const QString &text, const QString &, MessageIcon) { run.messages << text; });
    if (const std::optional<QString> refused = applyModelOption(args, program))
        return usageError(io, *refused);
    run.messages.clear();

    // The settings the exchange starts from.
    if (needsInput) {
        if (Status s = ReadSettingsFile(program.settings(), args.positionals.first(), nullptr); !s)
            return usageError(io, s.error());
    } else if (args.hasValue("base")) {
        if (Status s = ReadSettingsFile(program.settings(), args.value("base"), nullptr); !s)
            return usageError(io, s.error());
    } else {
        program.loadModelDefaults();
        program.applyTemplate();
        run.messages.clear();
    }

    if (args.has("log")) {
        if (Status s = program.log().StartLog(); !s)
            return usageError(io, s.error());
    }

    const bool progress = isTerminal(stderr) && what != Exchange::Status;
    ControllerView view;
    view.showMessage = [&run](const QString &m) { run.messages << m; };
    view.askYesNo = [&run](const QString &text, const QString &caption) {
        const bool yes = askOnTerminal(run.args, run.io, caption, text);
        run.declined = !yes;
        return yes;
    };
    view.statusReceived = [&run](const StatusReply &s) {
        run.status = s;
        run.statusSeen = true;
    };
    if (progress) {
        view.setProgress = [&run](int value) {
            const int percent = value * 100 / 255;
            if (percent != run.lastPercent)
                run.io.err << "\r" << percent << " %" << Qt::flush;
            run.lastPercent = percent;
        };
    }

    // A run is over at the very end of its last sequence, when no second half waits.
    CommController *controller = nullptr;
    view.sequenceEnded = [&controller] {
        if (controller && !controller->chainPending())
            QCoreApplication::quit();
    };

    QtScheduler scheduler;
    DeviceConnection connection(program, scheduler, view,
                          args.has("demo") ? DeviceConnection::Kind::Demo : DeviceConnection::Kind::Hardware);
    Status opened = connection.loadDemoState();
    if (opened)
        opened = args.hasValue("port") ? connection.openCom(args.value("port")) : connection.openUsb();
    if (!opened)
        return failure(io, opened.error());
    // Once the path is open, so that a cable pulled at once is pulled from under the exchange.
    if (fault)
        connection.demoIntercom()->addFault(*fault);
    controller = &connection.controller();


    switch (what) {
    case Exchange::Status: controller->start(0); break;
    case Exchange::ReadParams: controller->ReadParameters(); break;
    case Exchange::ReadNumbers: controller->ReadPhoneNumbers(); break;
    case Exchange::ReadAll:
        controller->start();
        controller->ReadAll();
        break;
    case Exchange::WriteParams:
    case Exchange::WriteAll: {
        if (what == Exchange::WriteAll)
            controller->start();
        const bool started = what == Exchange::WriteAll ? controller->WriteAll() : controller->WriteParameters();
        if (!started) {
            if (run.declined)
                return usageError(io, QStringLiteral("not confirmed: nothing was written (answer yes, or give --yes)"));
            return failure(io, run.messages.join(QLatin1Char(' ')));
        }
        break;
    }
    case Exchange::WriteNumbers: controller->WritePhoneNumbers(); break;
    case Exchange::Clock: controller->SetTimeFromPc(at); break;
    case Exchange::DayNight: controller->ToggleDayNight(); break;
    }
    // A status reply is awaited for at most one exchange time-out.
    if (what == Exchange::Status)
        quitWhen(scheduler, [&run] { return run.statusSeen; }, kStatusWaitMs);
    QCoreApplication::exec();
    controller->stop();
    if (progress && run.lastPercent >= 0)
        io.err << "\r" << Qt::flush;
    if (args.has("log"))
        program.log().EndLog();

    // Clock, day/night and the last number record await no answer: a byte the cable or the
    // port refused is the only sign that the intercom did not get them.
    if (const int unwritten = controller->unwrittenBytes(); unwritten > 0)
        run.messages << QStringLiteral("%1 byte(s) could not be written to the intercom").arg(unwritten);
    if (!run.messages.isEmpty())
        return failure(io, run.messages.join(QLatin1Char(' ')));
    if (what == Exchange::Status) {
        if (!run.statusSeen)
            return failure(io, program.texts().resolve(TextKey{"Message", 9}));
        io.out << "Firmware: " << run.status.firmwareVersionText << "\n"
               << "Intercom time: " << run.status.intercomTimeText << "\n"
               << "Resets: " << run.status.resetCountText << "\n"
               << "Mode: " << (controller->dayMode() ? "Day" : "Night") << Qt::endl;
        return Exit::kOk;
    }
    if (needsOutput) {
        if (Status s = WriteSettingsFile(program.settings(), args.value("output"), nullptr); !s)
            return failure(io, s.error());
    }
    return Exit::kOk;
}

} // namespace

int runStatus(const Arguments &args, Console &io) { return exchange(args, io, Exchange::Status); }
int runReadParams(const Arguments &args, Console &io) { return exchange(args, io, Exchange::ReadParams); }
int runReadNumbers(const Arguments &args, Console &io) { return exchange(args, io, Exchange::ReadNumbers); }
int runReadAll(const Arguments &args, Console &io) { return exchange(args, io, Exchange::ReadAll); }
int runWriteParams(const Arguments &args, Console &io) { return exchange(args, io, Exchange::WriteParams); }
int runWriteNumbers(const Arguments &args, Console &io) { return exchange(args, io, Exchange::WriteNumbers); }
int runWriteAll(const Arguments &args, Console &io) { return exchange(args, io, Exchange::WriteAll); }
int runSetClock(const Arguments &args, Console &io) { return exchange(args, io, Exchange::Clock); }
int runDayNight(const Arguments &args, Console &io) { return exchange(args, io, Exchange::DayNight); }
