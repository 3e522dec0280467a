/*
 * Runs the jobs that need a conversation with an intercom: writing a settings file, comparing one,
 * and programming a series of units. Each opens a device session, starts an asynchronous workflow
 * on its connection and waits in the Qt event loop until the finish callback stores the outcome
 * and quits the loop. The outcome is then turned into printed lines and an exit status. The
 * session must be open before the workflow is built on its connection, and it is closed once the
 * loop has ended.
 */
#include "workflow_commands.h"

#include "command_support.h"
#include "device_session.h"
#include "settings_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include <optional>

namespace {

const TextKey kNotConnected{"Message", 9};

// A value as `compare` prints it; when both sides read the same, the bytes tell them apart.
QString shown(const QString &value, const QByteArray &bytes, const QString &other)
{
    // Different values speak for themselves. If both read "5" but the bytes differ, each side gets
    // its own bytes added, as in "5 [0A]" against "5 [FF]".
    if (value != other)
        return value;
    return value + QStringLiteral(" [") + QString::fromLatin1(bytes.toHex(' ').toUpper()) + u']';
}

void printDifferences(Console &io, const QList<SettingDifference> &diffs)
{
    for (const SettingDifference &d : diffs) {
        io.out << d.tag << '\t' << shown(d.ourValue, d.ourBytes, d.intercomValue) << '\t'
               << shown(d.intercomValue, d.intercomBytes, d.ourValue) << '\n';
    }
    // Flushed here so that the list on stdout is out before the caller writes its closing message
    // to stderr.
    io.out.flush();
}

int notConfirmed(Console &io)
{
    return usageError(io, QStringLiteral("not confirmed: nothing was written (answer yes, or give --yes)"));
}

// Runs a started job to its end and returns its result.
WorkflowResult runToEnd(DeviceSession &session, std::optional<WorkflowResult> &result)
{
    // A job may finish while it is being started, and its quit() then has no loop to end. Entering
    // exec() after that would wait forever, so it is skipped when a result is already there.
    if (!result)
        QCoreApplication::exec();
    session.close();
    // When the loop was ended by something other than the finish callback there is no result, and
    // a default-constructed one is returned.
    return result.value_or(WorkflowResult{});
}

// Quotes a field only when a comma, a quote or a line feed requires it, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
}

// The result column of a provisioning line. Done reads "verified" only when the workflow really
// compared, and differences list their tags, as in "differs: Dton Mode". The failure message is
// squeezed onto one line because a record is one line.
QString unitResult(const WorkflowResult &r)
{
    switch (r.outcome) {
    case WorkflowResult::Outcome::Done:
        return r.verified ? QStringLiteral("verified") : QStringLiteral("written");
    case WorkflowResult::Outcome::Differences: {
        QStringList tags;
        for (const SettingDifference &d : r.differences)
            tags << d.tag;
        return QStringLiteral("differs: ") + tags.join(u' ');
    }
    case WorkflowResult::Outcome::Failed:
    case WorkflowResult::Outcome::Declined:
        return QStringLiteral("failed: ") + oneLine(r.message);
    }
    return {};
}

} // namespace

int runWriteJob(const Arguments &args, Console &io, WritePart part)
{
    if (args.positionals.size() != 1)
        return usageError(io, QStringLiteral("name the settings file to write"));
    // Refused before the session is opened, so a bad backup name costs no contact with the
    // intercom.
    if (args.hasValue("backup") && !IsSettingsFileName(args.value("backup")))
        return usageError(io, QStringLiteral("--backup names a settings file, FILE.tvs"));
    DeviceSession session(args, io);
    if (const std::optional<int> failed = session.open(DeviceSession::Start::FromFile))
        return *failed;

    WriteOptions options;
    options.verify = args.has("verify");
    options.backup = args.hasValue("backup");
    options.backupPath = args.value("backup");
    // Declared before the workflow, whose callback writes to it by reference, so it outlives the
    // workflow.
    std::optional<WorkflowResult> result;
    DeviceWorkflow workflow(session.connection(), {{}, {}, [&result](const WorkflowResult &r) {
                                                       result = r;
                                                       QCoreApplication::quit();
                                                   }});
    const bool started = args.has("changed-only") ? workflow.writeChanged(part, options) : workflow.write(part, options);
    // A job that did not start calls for no waiting: entering the event loop now would wait for a
    // callback that has no job behind it.
    if (!started)
        return exchangeFailure(io, session.program().texts().resolve(kNotConnected));
    const WorkflowResult r = runToEnd(session, result);

    switch (r.outcome) {
    case WorkflowResult::Outcome::Done:
        return Exit::kOk;
    case WorkflowResult::Outcome::Declined:
        return notConfirmed(io);
    case WorkflowResult::Outcome::Differences:
        printDifferences(io, r.differences);
        return exchangeFailure(io, r.message);
    case WorkflowResult::Outcome::Failed:
        return exchangeFailure(io, r.message);
    }
    // Only an outcome outside the enumeration gets here; it counts as a failure and not as
    // success.
    return Exit::kDiffer;
}

int runCompare(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1)
        return usageError(io, QStringLiteral("usage: vorixctl (--port DEVICE | --usb | --demo) compare FILE.tvs"));
    DeviceSession session(args, io);
    // For compare, status 1 already means that the settings differ. A failed opening that reports
    // 1 is therefore turned into 3, while others, such as 2 for bad usage, pass through.
    if (const std::optional<int> failed = session.open(DeviceSession::Start::FromFile))
        return *failed == Exit::kDiffer ? Exit::kNotRead : *failed;

    std::optional<WorkflowResult> result;
    DeviceWorkflow workflow(session.connection(), {{}, {}, [&result](const WorkflowResult &r) {
                                                       result = r;
                                                       QCoreApplication::quit();
                                                   }});
    if (!workflow.compare(WritePart::All)) {
        exchangeFailure(io, session.program().texts().resolve(kNotConnected));
        return Exit::kNotRead;
    }
    const WorkflowResult r = runToEnd(session, result);
    switch (r.outcome) {
    case WorkflowResult::Outcome::Done:
        return Exit::kOk;
    case WorkflowResult::Outcome::Differences:
        printDifferences(io, r.differences);
        return Exit::kDiffer;
    case WorkflowResult::Outcome::Failed:
    case WorkflowResult::Outcome::Declined:
        exchangeFailure(io, r.message);
        return Exit::kNotRead;
    }
    return Exit::kNotRead;
}

// Programs units until the run is stopped. The callbacks below share the counters and flags of
// this function by reference, so these are declared before the workflow and stay in scope until
// exec() has returned.
int runProvision(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1)
        return usageError(io, QStringLiteral("name the settings file to write to every intercom"));
    DeviceSession session(args, io);
    if (const std::optional<int> failed = session.open(DeviceSession::Start::FromFile))
        return *failed;
    // One question for the whole run, before the first intercom.
    if (!session.controller().confirmParameterWrite())
        return notConfirmed(io);

    const QString report = args.value("report");
    const bool terminal = isTerminal(stderr);
    int units = 0;
    int failures = 0;
    // Set only when the workflow finishes by itself. A second interrupt quits the loop without it,
    // which is how the summary and the exit status recognise a run cut short.
    bool ended = false;
    DeviceWorkflow workflow(session.connection(), {{}, {}, [&ended](const WorkflowResult &) {
                                                       ended = true;
                                                       QCoreApplication::quit();
                                                   }});
    ProvisionView view;
    view.waitingForIntercom = [&] {
        if (terminal)
            io.err << "Waiting for an intercom..." << Qt::endl;
    };
    view.unitDone = [&](const ProvisionUnit &u) {
        ++units;
        // Only Done is good: a unit that was written but reads back differently counts as failed.
        const bool good = u.result.outcome == WorkflowResult::Outcome::Done;
        failures += good ? 0 : 1;
        // The same five fields feed stdout, separated by tabs, and the report, separated by
        // commas. Seconds keep one decimal, so 12.34 is given as 12.3.
        const QStringList fields = {u.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), u.firmware, u.resets,
                                    unitResult(u.result), QString::number(u.seconds, 'f', 1)};
        io.out << fields.join(u'\t') << Qt::endl;
        if (report.isEmpty())
            return;
        QStringList csv;
        for (const QString &f : fields)
            csv << csvField(f);
        // Opened and closed for each unit, so the lines of finished units are kept if the run is
        // cut short. A report that cannot be written only warns, and the run goes on.
        QFile file(report);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write((csv.join(u',') + u'\n').toUtf8()) < 0)
            io.err << "vorixctl: cannot append to " << report << ": " << file.errorString() << Qt::endl;
    };

    int interrupts = 0;
    // Installed before provisioning starts, so that an interrupt during the first wait is already
    // counted.
    onInterrupt([&] {
        // The first ends the run after the intercom in hand, the second at once.
        if (++interrupts == 1) {
            workflow.stop();
            if (terminal)
                io.err << "Stopping after the intercom in hand; Ctrl-C again stops at once." << Qt::endl;
        } else {
            QCoreApplication::quit();
        }
    });

    ProvisionOptions options;
    options.verify = args.has("verify");
    options.setClock = args.has("set-clock");
    options.backupFolder = args.value("backups");
    if (!workflow.provision(options, view))
        return exchangeFailure(io, session.program().texts().resolve(kNotConnected));
    QCoreApplication::exec();
    session.close();
    io.err << "vorixctl: " << units << " intercom(s), " << units - failures << " done, " << failures << " failed"
           << (ended ? "" : ", stopped at once") << Qt::endl;
    // Success needs both no failed unit and an orderly end. Three good units followed by a second
    // Ctrl-C still give the failing status, while a run stopped once before any unit answered
    // gives success.
    return failures == 0 && ended ? Exit::kOk : Exit::kDiffer;
}
