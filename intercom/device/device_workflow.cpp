/*
 * Runs the jobs that chain several exchanges with one intercom, such as backup, write, read-back,
 * comparison and clock setting, as coroutines. A public call first claims the line through begin()
 * and then starts a run coroutine, which awaits shared steps. Each exchange is handed to the
 * controller, and the coroutine sleeps until the sequenceEnded hook or a timer resumes it from the
 * scheduler. m_suspended and m_resumeTask describe that single waiting point, which is why only
 * one job can run at a time. The steps report trouble through an error text or the result, and the
 * caller must test it before going on. A job that runs to its end calls finish() once.
 */
#include "device_workflow.h"

#include "configurator.h"
#include "device_connection.h"
#include "model_template.h"
#include "program_folder.h"
#include "settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace {

// Also the last resort of outcomeText(), when an outcome carries neither a message nor a byte
// count.
const TextKey kNotConnected{"Message", 9};
const TextKey kEepromError{"Message", 49};
const QString kPasswordTag = QStringLiteral("Pass");

// An empty detail leaves the text as it is, without a dangling colon.
QString joined(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

// The service password never reaches the log in clear.
QString logged(const SettingDifference &d, const QString &value)
{
    // One star whatever the length, so the log shows that the password differs but not how long it
    // is. Only the log is masked: the differences handed to the view keep the real values.
    return d.tag == kPasswordTag ? QStringLiteral("*") : value;
}

// The index is looked up in the schema of `from` and used unchanged on `to`, so both must share
// the same schema.
void copySetting(const IntercomSettings &from, IntercomSettings &to, int i)
{
    if (from.schema().settings().at(i).kind == SettingKind::Text)
        to.setTextAt(i, from.textAt(i));
    else
        to.setIndexAt(i, from.indexAt(i));
}

// An empty list means that no record is exchanged at all; Numbers and All both give the full list.
QList<int> partRecords(WritePart part)
{
    return part == WritePart::Parameters ? QList<int>() : numberRecordOrder();
}

} // namespace

// Starts a sequence and resumes the job when the controller reports its end. Awaiters are named
// in the jobs: this compiler destroys an aggregate temporary of a co_await twice.
struct DeviceWorkflow::Sequence {
    DeviceWorkflow *w;
    // Called from await_suspend; returns false when the exchange could not be started.
    std::function<bool()> start;
    bool started = false;

    // Never ready, so await_suspend always runs and gets the chance to start the exchange.
    bool await_ready() const { return false; }
    bool await_suspend(std::coroutine_handle<> h)
    {
        // Clears the outcome of the previous exchange, so that a stale one cannot be taken for
        // this one's.
        w->m_outcome = {};
        started = start();
        if (!started)
            return false;
        // Stored only after a successful start. After a refused one the coroutine simply runs on,
        // and nothing is left behind to resume or destroy.
        w->m_suspended = h;
        return true;
    }
    SequenceOutcome await_resume()
    {
        if (started)
            return w->m_outcome;
        // Another sequence holds the line, or the link went down.
        return SequenceOutcome{false, w->text(kNotConnected), 0};
    }
};

// Lets the job sleep for `ms`. m_resumeTask stays set meanwhile, which makes the sequenceEnded
// hook do nothing, so a sequence that ends during the pause cannot cut it short.
struct DeviceWorkflow::Pause {
    DeviceWorkflow *w;
    qint64 ms;

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        w->m_suspended = h;
        w->m_resumeTask = w->m_scheduler.after(ms, [w = w] {
            // Both members are cleared before the job runs on, because the job may reach its next
            // wait, and set them again, before resume() returns.
            w->m_resumeTask = 0;
            std::exchange(w->m_suspended, {}).resume();
        });
    }
    void await_resume() const {}
};

// The controller, program and scheduler are kept as references and must outlive the workflow. The
// hooks stay installed for its whole life, also between jobs.
DeviceWorkflow::DeviceWorkflow(CommController &controller, Configurator &program, Scheduler &scheduler, WorkflowView view)
    : m_controller(controller), m_program(program), m_scheduler(scheduler), m_view(std::move(view))
{
    ControllerHooks hooks;
    hooks.sequenceEnded = [this](const SequenceOutcome &outcome) {
        // Ignored when no job is waiting, or when its wake-up is already scheduled: a second task
        // would resume the same handle twice.
        if (!m_suspended || m_resumeTask)
            return;
        // Copied now, since the job reads it only later, when the scheduled task resumes it.
        m_outcome = outcome;
        // Resumed from the event loop, once the controller has left its sequence behind.
        m_resumeTask = m_scheduler.after(0, [this] {
            m_resumeTask = 0;
            std::exchange(m_suspended, {}).resume();
        });
    };
    // Waiting steps do not get the reply itself; they compare its time with the moment they asked,
    // so an older reply does not count.
    hooks.statusReceived = [this](const StatusReply &s) {
        m_lastStatus = s;
        m_lastStatusMs = m_scheduler.nowMs();
    };
    m_controller.setHooks(std::move(hooks));
}

DeviceWorkflow::DeviceWorkflow(DeviceConnection &connection, WorkflowView view)
    : DeviceWorkflow(connection.controller(), connection.program(), connection.scheduler(), std::move(view))
{
}

DeviceWorkflow::~DeviceWorkflow()
{
    *m_alive = false;
    // The hooks capture `this`, so they go before the rest is taken down.
    m_controller.setHooks({});
    forgetSuspended();
    // Still set only when a job was cut off before finish(); the controller would otherwise keep
    // its job flag.
    if (m_running)
        m_controller.setJobRunning(false);
}

// Drops a waiting job without running the rest of it, so its `finished` callback is not called.
void DeviceWorkflow::forgetSuspended()
{
    // The task must be cancelled before the frame is destroyed, or it would fire later and touch a
    // workflow that may be gone.
    if (m_resumeTask)
        m_scheduler.cancel(m_resumeTask);
    m_resumeTask = 0;
    // Destroying the innermost frame destroys the frames that wait for it.
    if (m_suspended)
        std::exchange(m_suspended, {}).destroy();
}

// Claims the line for one job. openLine() is tested last, so a job refused for another reason does
// not open the line. finish() undoes both flags set here.
bool DeviceWorkflow::begin()
{
    if (m_running || !m_controller.idle() || m_controller.chainPending() || !m_controller.openLine())
        return false;
    m_running = true;
    // A stop() called while nothing ran, or during an earlier job, must not end the new one.
    m_stopRequested = false;
    m_controller.setJobRunning(true);
    return true;
}

// The flags are released before the callback is posted, so a `finished` handler can start the next
// job straight away. The task holds only a weak pointer to m_alive and does nothing once the
// workflow is destroyed.
void DeviceWorkflow::finish(WorkflowResult result)
{
    m_running = false;
    m_controller.setJobRunning(false);
    m_scheduler.after(0, [this, alive = std::weak_ptr<bool>(m_alive), result = std::move(result)] {
        if (alive.lock() && m_view.finished)
            m_view.finished(result);
    });
}

void DeviceWorkflow::step(WorkflowStep s)
{
    if (m_view.stepStarted)
        m_view.stepStarted(s);
}

QString DeviceWorkflow::text(const TextKey &key) const
{
    return m_program.texts().resolve(key);
}

// Picks the most specific explanation: the outcome's own message, then the count of unwritten
// bytes, then the not-connected text. With no message and 12 unwritten bytes the line reads "12 "
// followed by the kBytesNotWritten text.
QString DeviceWorkflow::outcomeText(const SequenceOutcome &outcome) const
{
    if (!outcome.message.isEmpty())
        return outcome.message;
    if (outcome.unwrittenBytes > 0)
        return QString::number(outcome.unwrittenBytes) + u' ' + text(kBytesNotWritten);
    return text(kNotConnected);
}

// The header line is written even when the list is empty, so the log shows that the comparison
// took place.
void DeviceWorkflow::logDifferences(const char *what, const QList<SettingDifference> &diffs)
{
    CommLog &log = m_program.log();
    log.LogLine(QStringLiteral(">>> %1 <<<").arg(QLatin1String(what)));
    for (const SettingDifference &d : diffs) {
        // All four values go into one arg() call, which fills the places in a single pass; a "%1"
        // inside a setting's text is therefore not taken for a placeholder.
        log.LogLine(QStringLiteral("%1: %2 %3 / %4")
                        .arg(QLatin1String(what), d.tag, logged(d, d.ourValue), logged(d, d.intercomValue)));
    }
}

bool DeviceWorkflow::write(WritePart part, const WriteOptions &options)
{
    if (!begin())
        return false;
    runWrite(part, options);
    return true;
}

bool DeviceWorkflow::compare(WritePart part)
{
    if (!begin())
        return false;
    // The empty options are never read, because a plain compare ends before the writing half.
    runCompare(part, false, {});
    return true;
}

bool DeviceWorkflow::writeChanged(WritePart part, const WriteOptions &options)
{
    if (!begin())
        return false;
    runCompare(part, true, options);
    return true;
}

bool DeviceWorkflow::writeSelected(const QList<SettingDifference> &chosen, const IntercomMemory &intercom,
                                   const WriteOptions &options)
{
    if (!begin())
        return false;
    runSelected(chosen, intercom, options);
    return true;
}

bool DeviceWorkflow::backup(const QString &path, const QString &folder)
{
    if (!begin())
        return false;
    runBackup(path, folder);
    return true;
}

bool DeviceWorkflow::provision(const ProvisionOptions &options, ProvisionView view)
{
    if (!begin())
        return false;
    runProvision(options, std::move(view));
    return true;
}

void DeviceWorkflow::stop()
{
    // Only sets a flag. The production run looks at it between its steps and on each tick of its
    // waits; the other jobs do not look at it.
    m_stopRequested = true;
}

// Asks for a status and looks every kWatchMs whether a reply has come. On a time-out *status is
// left untouched, so the caller must test it.
StepTask DeviceWorkflow::awaitStatus(std::optional<StatusReply> *status)
{
    step(WorkflowStep::ReadingStatus);
    // Taken before the request, so a reply that arrives within the same millisecond still counts
    // as new.
    const qint64 asked = m_scheduler.nowMs();
    m_controller.start(0);
    Pause watch{this, kWatchMs};
    while (m_lastStatusMs < asked && m_scheduler.nowMs() - asked <= kStatusWaitMs)
        co_await watch;
    if (m_lastStatusMs >= asked)
        *status = m_lastStatus;
}

// Reads into a buffer shared with the controller and copies it to *into only after all that was
// asked for has arrived. A failed read sets *error and leaves *into as it was.
StepTask DeviceWorkflow::readMemory(bool block, QList<int> records, WorkflowStep s, IntercomMemory *into, QString *error,
                                    bool validBlock)
{
    step(s);
    auto memory = std::make_shared<IntercomMemory>();
    if (block) {
        // openLine() comes first: when it fails the read is not requested, and the step ends with
        // the not-connected text.
        Sequence read{this, [&] { return m_controller.openLine() && m_controller.readParametersInto(memory); }};
        const SequenceOutcome out = co_await read;
        if (!out.ok) {
            *error = outcomeText(out);
            co_return;
        }
        if (validBlock && !memory->blockValid()) {
            *error = text(kEepromError);
            co_return;
        }
    }
    if (!records.isEmpty()) {
        Sequence read{this, [&] { return m_controller.openLine() && m_controller.readNumbersInto(memory, records); }};
        const SequenceOutcome out = co_await read;
        if (!out.ok) {
            *error = outcomeText(out);
            co_return;
        }
    }
    *into = *memory;
}

// Reads the block and all number records whatever part is going to be written, so the saved file
// is complete.
StepTask DeviceWorkflow::takeBackup(WriteOptions options, WorkflowResult *r, QString *error)
{
    IntercomMemory held;
    QString readError;
    co_await readMemory(true, numberRecordOrder(), WorkflowStep::ReadingBackup, &held, &readError, true);
    if (!readError.isEmpty()) {
        *error = joined(text(kBackupNotRead), readError);
        co_return;
    }
    co_await saveBackup(held, options, r, error);
}

// Saves memory already read from the intercom. r->backupPath and r->intercom are set only once the
// file is written.
StepTask DeviceWorkflow::saveBackup(IntercomMemory held, WriteOptions options, WorkflowResult *r, QString *error)
{
    QString path = options.backupPath;
    // A path given by the caller is used as it stands, without creating folders or adding a
    // number. The status is needed only to build a file name, so it is not asked for in that case.
    if (path.isEmpty()) {
        if (!r->status)
            co_await awaitStatus(&r->status);
        if (!r->status) {
            *error = joined(text(kBackupNotRead), text(kNotConnected));
            co_return;
        }
        const QString folder = options.backupFolder.isEmpty() ? BackupFolder() : options.backupFolder;
        // Also succeeds when the folder already exists.
        if (!QDir().mkpath(folder)) {
            *error = joined(text(kBackupNotSaved), QDir::toNativeSeparators(folder));
            co_return;
        }
        const QString name = BackupFileName(QDateTime::currentDateTime(), r->status->firmwareVersionText,
                                            r->status->resetCountText);
        // If "..._fw2.52_resets261.TVS" exists, the loop tries "..._fw2.52_resets261_2.TVS", then
        // "_3". completeBaseName() drops only the last suffix, so the dot in the version survives.
        path = QDir(folder).filePath(name);
        // Two backups within one second stay apart.
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = QDir(folder).filePath(QFileInfo(name).completeBaseName() + QStringLiteral("_%1.TVS").arg(n));
    }
    // The settings the intercom's bytes do not carry (the model) are the program's; what the
    // block cannot say comes from the model's defaults, not from the file about to be written.
    IntercomSettings settings = m_program.settings();
    // The defaults must go in before applyMemory(); the other way round they would overwrite the
    // values read from the intercom. All this happens on a local copy, and the program's settings
    // stay unchanged.
    LoadModelDefaults(m_program.templatePath(), settings, nullptr);
    applyMemory(held, settings);
    m_program.log().LogLine(QStringLiteral(">>> Backup <<<"));
    if (Status s = WriteSettingsFile(settings, path, &m_program.log()); !s) {
        *error = joined(text(kBackupNotSaved), s.error());
        co_return;
    }
    r->backupPath = path;
    r->intercom = held;
    if (m_view.backupSaved)
        m_view.backupSaved(path);
}

// Sends the block, then the records, and stops at the first failed exchange. There is no error
// text: the outcome and message go straight into *r, which the jobs pass on to finish().
StepTask DeviceWorkflow::writeAndVerify(WritePart part, std::optional<IntercomMemory> toSend, QList<int> chosenSettings,
                                        WriteOptions options, WorkflowResult *r)
{
    // When `toSend` is given it alone decides what is exchanged and `part` is ignored. Without it,
    // Numbers gives no block and all records, Parameters the block and no records.
    const bool block = toSend ? toSend->hasBlock() : part != WritePart::Numbers;
    const QList<int> records = toSend ? toSend->records.keys() : partRecords(part);
    const auto failed = [&](const QString &why) {
        r->outcome = WorkflowResult::Outcome::Failed;
        r->message = why;
    };

    if (block) {
        step(WorkflowStep::WritingParameters);
        // Stays empty for a plain write of the settings; with `toSend` the controller receives the
        // slots of exactly that block.
        std::optional<ParameterSlots> exact;
        if (toSend)
            exact = blockSlots(toSend->block);
        Sequence write{this, [&] { return m_controller.openLine() && m_controller.writeParametersConfirmed(exact); }};
        const SequenceOutcome out = co_await write;
        // Set before the outcome is tested, because a write that breaks off midway may already
        // have changed the intercom.
        r->wrote = true;
        if (!out.ok) {
            failed(outcomeText(out));
            co_return;
        }
    }
    if (!records.isEmpty()) {
        step(WorkflowStep::WritingNumbers);
        Sequence write{this, [&] { return m_controller.openLine() && m_controller.writeNumbers(records); }};
        const SequenceOutcome out = co_await write;
        r->wrote = true;
        if (!out.ok) {
            failed(outcomeText(out));
            co_return;
        }
    }

    if (options.verify) {
        IntercomMemory sent;
        // Only the parts written by this job are taken from lastWritten(), to match what is read
        // back below.
        if (block)
            sent.block = m_controller.lastWritten().block;
        if (!records.isEmpty())
            sent.records = m_controller.lastWritten().records;
        IntercomMemory back;
        QString error;
        co_await readMemory(block, records, WorkflowStep::Verifying, &back, &error);
        // The write itself went through, but without a read-back nothing is proven, so the job
        // counts as failed and the clock is left alone.
        if (!error.isEmpty()) {
            failed(joined(text(kNotReadBack), error));
            co_return;
        }
        // What was sent, as the settings that sent it: the file's values where they were taken
        // from the file, the intercom's own where a selected write kept them.
        IntercomSettings sentSettings = m_program.settings();
        if (toSend) {
            applyMemory(sent, sentSettings);
            // Has to follow applyMemory(), which would otherwise replace the chosen values with
            // those decoded from the bytes.
            for (int i : chosenSettings)
                copySetting(m_program.settings(), sentSettings, i);
        }
        r->differences = compareMemories(sent, back, sentSettings);
        logDifferences("Verify", r->differences);
        r->verified = r->differences.isEmpty();
        // Differences do not end the step: the clock is still set below when asked. Three
        // differences give the text followed by " 3".
        if (!r->verified) {
            r->outcome = WorkflowResult::Outcome::Differences;
            r->message = text(kDifferAfterWrite) + u' ' + QString::number(r->differences.size());
        } else {
            r->message = text(kVerified);
        }
    }

    if (options.setClock) {
        step(WorkflowStep::SettingClock);
        Sequence clock{this, [&] {
            if (!m_controller.openLine())
                return false;
            // The result comes from inSequence() right after the call, which tells whether a clock
            // exchange is now under way and worth waiting for.
            m_controller.SetTimeFromPc();
            return m_controller.inSequence();
        }};
        const SequenceOutcome out = co_await clock;
        // A clock failure must not hide the differences already found. In the other cases it makes
        // the job Failed, even after a good verify, and `verified` then stays true.
        if (!out.ok && r->outcome != WorkflowResult::Outcome::Differences)
            failed(outcomeText(out));
    }
}

// The parameters are taken by value here and in the other jobs, because the coroutine lives on
// after the call that started it has returned.
StepTask DeviceWorkflow::runWrite(WritePart part, WriteOptions options)
{
    WorkflowResult r;
    // The conditions run left to right, so the user is asked only when parameters are involved and
    // nobody has answered yet. Asking comes before the backup, so a No costs no exchange.
    if (part != WritePart::Numbers && !options.confirmed && !m_controller.confirmParameterWrite()) {
        r.outcome = WorkflowResult::Outcome::Declined;
        finish(r);
        co_return;
    }
    if (options.backup) {
        QString error;
        co_await takeBackup(options, &r, &error);
        if (!error.isEmpty()) {
            r.outcome = WorkflowResult::Outcome::Failed;
            r.message = error + u' ' + text(kNothingWritten);
            finish(r);
            co_return;
        }
    }
    co_await writeAndVerify(part, std::nullopt, {}, options, &r);
    finish(r);
}

// Reads the intercom once and uses that reading for the comparison, for what is to be sent and for
// the backup.
StepTask DeviceWorkflow::runCompare(WritePart part, bool thenWrite, WriteOptions options)
{
    WorkflowResult r;
    QString error;
    // The block must carry its marker here, so an invalid one ends as a failed read instead of a
    // long list of differences.
    co_await readMemory(part != WritePart::Numbers, partRecords(part), WorkflowStep::ReadingIntercom, &r.intercom, &error,
                        true);
    if (!error.isEmpty()) {
        r.outcome = WorkflowResult::Outcome::Failed;
        r.message = joined(text(kIntercomNotRead), error);
        if (thenWrite)
            r.message += u' ' + text(kNothingWritten);
        finish(r);
        co_return;
    }
    r.differences = compareWithIntercom(m_program.settings(), r.intercom);
    if (!thenWrite) {
        logDifferences("Compare", r.differences);
        if (r.differences.isEmpty()) {
            r.message = text(kSameAsIntercom);
        } else {
            r.outcome = WorkflowResult::Outcome::Differences;
            r.message = text(kDifferFromIntercom) + u' ' + QString::number(r.differences.size());
        }
        finish(r);
        co_return;
    }
    // Ends before the question, the backup and the write. It counts as verified, since the
    // comparison has just shown both sides equal.
    if (r.differences.isEmpty()) {
        r.message = text(kNothingToWrite);
        r.verified = true;
        finish(r);
        co_return;
    }

    const IntercomMemory toSend = chosenToWrite(memoryToWrite(m_program.settings(), r.intercom), r.intercom, r.differences);
    // Tests what is really to be sent, not `part`: with WritePart::All and only phone number
    // records differing, the question does not appear.
    if (toSend.hasBlock() && !options.confirmed && !m_controller.confirmParameterWrite()) {
        r.outcome = WorkflowResult::Outcome::Declined;
        finish(r);
        co_return;
    }
    // What was just read is what the intercom holds: it is the backup.
    if (options.backup) {
        co_await saveBackup(r.intercom, options, &r, &error);
        if (!error.isEmpty()) {
            r.outcome = WorkflowResult::Outcome::Failed;
            r.message = error + u' ' + text(kNothingWritten);
            finish(r);
            co_return;
        }
    }
    QList<int> chosen;
    for (const SettingDifference &d : std::as_const(r.differences))
        chosen.append(d.setting);
    // A fresh result, because r.differences holds the settings against the old contents. Carried
    // over, that list would still be there after a failed write and look like a verify result.
    WorkflowResult written;
    written.intercom = r.intercom;
    written.backupPath = r.backupPath;
    written.status = r.status;
    // Forced on, whatever the caller asked.
    options.verify = true;
    co_await writeAndVerify(part, toSend, chosen, options, &written);
    finish(written);
}

// Builds the bytes from the memory of the earlier compare without reading the intercom again
// first, so `intercom` must be the one the choices were made from.
StepTask DeviceWorkflow::runSelected(QList<SettingDifference> chosen, IntercomMemory intercom, WriteOptions options)
{
    WorkflowResult r;
    const IntercomMemory toSend = chosenToWrite(memoryToWrite(m_program.settings(), intercom), intercom, chosen);
    // Can happen with an empty choice; without this test the job would go on to a backup and
    // report success without writing.
    if (!toSend.hasBlock() && toSend.records.isEmpty()) {
        r.message = text(kNothingToWrite);
        finish(r);
        co_return;
    }
    if (toSend.hasBlock() && !options.confirmed && !m_controller.confirmParameterWrite()) {
        r.outcome = WorkflowResult::Outcome::Declined;
        finish(r);
        co_return;
    }
    if (options.backup) {
        QString error;
        // Reads the intercom afresh, since the memory passed in may be older than what it holds
        // now.
        co_await takeBackup(options, &r, &error);
        if (!error.isEmpty()) {
            r.outcome = WorkflowResult::Outcome::Failed;
            r.message = error + u' ' + text(kNothingWritten);
            finish(r);
            co_return;
        }
    }
    QList<int> settings;
    for (const SettingDifference &d : std::as_const(chosen))
        settings.append(d.setting);
    // WritePart::All has no effect here, because `toSend` is set.
    co_await writeAndVerify(WritePart::All, toSend, settings, options, &r);
    finish(r);
}

// Runs the same steps as the backup before a write. A non-empty `path` wins over `folder`.
StepTask DeviceWorkflow::runBackup(QString path, QString folder)
{
    WorkflowResult r;
    WriteOptions options;
    options.backupPath = path;
    options.backupFolder = folder;
    QString error;
    co_await takeBackup(options, &r, &error);
    if (!error.isEmpty()) {
        r.outcome = WorkflowResult::Outcome::Failed;
        r.message = error;
    } else {
        r.message = joined(text(kBackupSaved), QDir::toNativeSeparators(r.backupPath));
    }
    finish(r);
}

// Handles one intercom per turn of the outer loop: wait for an answer, back up, write, report,
// wait for it to go. A failed unit is reported like the others and the run continues with the
// next.
StepTask DeviceWorkflow::runProvision(ProvisionOptions options, ProvisionView view)
{
    WriteOptions write;
    write.verify = options.verify;
    // The backup is not optional in a production run, and `confirmed` keeps it from stopping at a
    // question for each unit.
    write.backup = true;
    write.backupFolder = options.backupFolder;
    write.confirmed = true;
    write.setClock = options.setClock;
    Pause watch{this, kWatchMs};
    while (!m_stopRequested) {
        if (view.waitingForIntercom)
            view.waitingForIntercom();
        // Only a reply from now on starts a unit, not one left over from the intercom before. This
        // wait has no time-out; only stop() breaks it off.
        const qint64 waitFrom = m_scheduler.nowMs();
        m_controller.start(0);
        while (m_lastStatusMs < waitFrom && !m_stopRequested)
            co_await watch;
        // Checked again after the wait, so when an answer and a stop() come together the unit is
        // not touched.
        if (m_stopRequested)
            break;

        ProvisionUnit unit;
        unit.started = QDateTime::currentDateTime();
        const qint64 startMs = m_scheduler.nowMs();
        WorkflowResult &r = unit.result;
        // Filled in beforehand, so that saveBackup() can name the file without asking for the
        // status again.
        r.status = m_lastStatus;
        unit.firmware = r.status->firmwareVersionText;
        unit.resets = r.status->resetCountText;
        QString error;
        co_await takeBackup(write, &r, &error);
        if (!error.isEmpty()) {
            r.outcome = WorkflowResult::Outcome::Failed;
            r.message = error + u' ' + text(kNothingWritten);
        } else {
            co_await writeAndVerify(WritePart::All, std::nullopt, {}, write, &r);
        }
        // Covers backup, write, verify and clock but not the waiting: 42500 ms gives 42.5.
        unit.seconds = double(m_scheduler.nowMs() - startMs) / 1000.0;
        if (view.unitDone)
            view.unitDone(unit);

        // Unplugged once it has missed its polls since the work on it ended.
        const qint64 doneMs = m_scheduler.nowMs();
        m_controller.start(0);
        // Silence is counted from the later of the last reply and the end of the work. With the
        // last reply at 5000 and the work done at 60000, counting from 5000 would take the
        // intercom for gone at once. Each new reply moves the limit further on.
        while (!m_stopRequested && m_scheduler.nowMs() - qMax(m_lastStatusMs, doneMs) <= kGoneAfterMs)
            co_await watch;
    }
    m_controller.stop();
    // The units were already reported through unitDone, so the run ends with an empty result whose
    // outcome is Done.
    finish({});
}

// Only builds the path; the folder is created by saveBackup() when the first file is to go there.
QString BackupFolder()
{
    return QDir(ProgramFolder::userFolder(QStringLiteral("VorixSet"))).filePath(QStringLiteral("Backups"));
}

// Dashes stand in for the colons of the time, which Windows does not allow in file names.
QString BackupFileName(const QDateTime &at, const QString &firmware, const QString &resets)
{
    // Letters, digits, dots and dashes stay, so "2.52" is kept while "2.52/b" becomes "2.52_b". An
    // empty text gives "unknown".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9.-]"));
    const auto part = [](QString text) {
        text.replace(unsafe, QStringLiteral("_"));
        return text.isEmpty() ? QStringLiteral("unknown") : text;
    };
    return QStringLiteral("%1_fw%2_resets%3.TVS")
        .arg(at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")), part(firmware), part(resets));
}
