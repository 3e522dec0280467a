/*
 * Runs one exchange with the intercom per command: a shared function checks the arguments, opens a
 * DeviceSession, starts the matching controller sequence and stays in the Qt event loop until the
 * sequence or a wait ends it. The outcome is then taken from what the session gathered meanwhile:
 * messages mean failure, a status reply is printed, and settings that were read are saved to the
 * output file. The write commands leave this path for the workflow job when verification, a backup
 * or a changed-only write is asked for. The session has to be open before its controller can be
 * used.
 */
#include "device_commands.h"

#include "command_support.h"
#include "device_session.h"
#include "settings_file.h"
#include "workflow_commands.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// A status reply takes 21 ms on the line; this leaves room for the time-out of one exchange.
constexpr qint64 kStatusWaitMs = CommController::kExchangeTimeoutMs + 1000;

enum class Exchange { Status, ReadParams, ReadNumbers, ReadAll, WriteParams, WriteNumbers, WriteAll, Clock, DayNight };

int exchange(const Arguments &args, Console &io, Exchange what)
{
    // Status, Clock and DayNight set neither flag, so they take no output file and no positional
    // argument.
    const bool needsOutput = what == Exchange::ReadParams || what == Exchange::ReadNumbers || what == Exchange::ReadAll;
    const bool needsInput = what == Exchange::WriteParams || what == Exchange::WriteNumbers || what == Exchange::WriteAll;
    if (needsOutput && !args.hasValue("output"))
        return usageError(io, QStringLiteral("-o OUT.tvs is required"));
    // The first test catches a write without exactly one file, and a single stray argument
    // elsewhere. Two stray arguments on a read slip past it, because size() == 1 is then false
    // just like needsInput; the second test is there for them.
    if (needsInput != (args.positionals.size() == 1) || (!needsInput && !args.positionals.isEmpty()))
        return usageError(io, needsInput ? QStringLiteral("name the settings file to write") : QStringLiteral("unexpected argument"));
    // Without --at the PC's time is read as the clock bytes go out.
    std::optional<QDateTime> at;
    // Checked for each exchange, though only Clock uses the value, so a malformed --at ends the
    // run before anything is opened.
    if (args.hasValue("at")) {
        at = QDateTime::fromString(args.value("at"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!at->isValid())
            return usageError(io, QStringLiteral("--at takes \"YYYY-MM-DD HH:MM:SS\""));
    }

    DeviceSession session(args, io);
    if (const std::optional<int> failed = session.open(needsInput ? DeviceSession::Start::FromFile
                                                                  : DeviceSession::Start::FromBase))
        return *failed;
    // Taken only now, because the controller belongs to the connection that open() creates.
    CommController *controller = &session.controller();
    // A run is over at the very end of its last sequence, when no second half waits.
    session.sequenceEnded = [controller] {
        if (!controller->chainPending())
            QCoreApplication::quit();
    };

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
        // Without a started sequence the event loop must not be entered, since no sequence end
        // would come to quit it. A question answered with no is reported as a usage error, other
        // reasons as a failed exchange.
        if (!started) {
            if (session.declined)
                return usageError(io, QStringLiteral("not confirmed: nothing was written (answer yes, or give --yes)"));
            return exchangeFailure(io, session.messages.join(QLatin1Char(' ')));
        }
        break;
    }
    case Exchange::WriteNumbers: controller->WritePhoneNumbers(); break;
    case Exchange::Clock: controller->SetTimeFromPc(at); break;
    case Exchange::DayNight: controller->ToggleDayNight(); break;
    }
    // A status reply is awaited for at most one exchange time-out.
    if (what == Exchange::Status)
        quitWhen(session.scheduler(), [&session] { return session.status.has_value(); }, kStatusWaitMs);
    QCoreApplication::exec();
    // close() stops the controller but keeps the connection, so the controller can still be asked
    // for its unwritten bytes and its mode below.
    session.close();

    // Clock, day/night and the last number record await no answer: a byte the cable or the
    // port refused is the only sign that the intercom did not get them.
    if (const int unwritten = controller->unwrittenBytes(); unwritten > 0)
        session.messages << QStringLiteral("%1 byte(s) could not be written to the intercom").arg(unwritten);
    // One message is enough to fail the run, even when the sequence went through to its end.
    if (!session.messages.isEmpty())
        return exchangeFailure(io, session.messages.join(QLatin1Char(' ')));
    // With no message and no reply either, the wait has passed in silence, and the program's own
    // text for that is printed.
    if (what == Exchange::Status) {
        if (!session.status)
            return exchangeFailure(io, session.program().texts().resolve(TextKey{"Message", 9}));
        io.out << "Firmware: " << session.status->firmwareVersionText << "\n"
               << "Intercom time: " << session.status->intercomTimeText << "\n"
               << "Resets: " << session.status->resetCountText << "\n"
               << "Mode: " << (controller->dayMode() ? "Day" : "Night") << Qt::endl;
        return Exit::kOk;
    }
    if (needsOutput) {
        // Reached only after an exchange without messages, so a failed read leaves an existing
        // output file as it was. The settings began as --base or the model's defaults; after
        // ReadParams alone, the file therefore still carries those starting values for what was
        // not read.
        if (Status s = WriteSettingsFile(session.program().settings(), args.value("output"), nullptr); !s)
            return exchangeFailure(io, s.error());
    }
    return Exit::kOk;
}

// Verify, backup and changed-only writes are the workflows' work.
bool asksForWorkflow(const Arguments &args)
{
    // One of the three is enough. The write commands ask this before they choose between
    // runWriteJob() and exchange().
    return args.has("verify") || args.hasValue("backup") || args.has("changed-only");
}

} // namespace

int runStatus(const Arguments &args, Console &io) { return exchange(args, io, Exchange::Status); }
int runReadParams(const Arguments &args, Console &io) { return exchange(args, io, Exchange::ReadParams); }
int runReadNumbers(const Arguments &args, Console &io) { return exchange(args, io, Exchange::ReadNumbers); }
int runReadAll(const Arguments &args, Console &io) { return exchange(args, io, Exchange::ReadAll); }
int runWriteParams(const Arguments &args, Console &io)
{
    return asksForWorkflow(args) ? runWriteJob(args, io, WritePart::Parameters) : exchange(args, io, Exchange::WriteParams);
}
int runWriteNumbers(const Arguments &args, Console &io)
{
    return asksForWorkflow(args) ? runWriteJob(args, io, WritePart::Numbers) : exchange(args, io, Exchange::WriteNumbers);
}
int runWriteAll(const Arguments &args, Console &io)
{
    return asksForWorkflow(args) ? runWriteJob(args, io, WritePart::All) : exchange(args, io, Exchange::WriteAll);
}
int runSetClock(const Arguments &args, Console &io) { return exchange(args, io, Exchange::Clock); }
int runDayNight(const Arguments &args, Console &io) { return exchange(args, io, Exchange::DayNight); }
