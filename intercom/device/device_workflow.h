#pragma once

#include "comm_controller.h"
#include "memory_difference.h"
#include "scheduler.h"
#include "step_task.h"
#include "text_key.h"

#include <QDateTime>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class Configurator;
class DeviceConnection;

// The parts of the intercom a write covers.
enum class WritePart { Parameters, Numbers, All };

struct WriteOptions {
    // Read back what was written and compare it with what was sent.
    bool verify = false;
    // Read what the intercom holds and save it as a settings file before anything is written; a
    // write whose backup fails does not start.
    bool backup = false;
    QString backupPath;   // the file; empty: a new file named by BackupFileName in `backupFolder`
    QString backupFolder; // empty: BackupFolder()
    // The question of Write parameters has been answered already.
    bool confirmed = false;
    // Set the intercom's clock from the PC's once all else is done.
    bool setClock = false;
};

// What the work is doing, for a status bar.
enum class WorkflowStep {
    ReadingStatus,     // asking the intercom for its firmware and reset count
    ReadingBackup,     // reading what the intercom holds, for the backup
    ReadingIntercom,   // reading the intercom to compare
    WritingParameters,
    WritingNumbers,
    Verifying,         // reading back what was written
    SettingClock,
};

struct WorkflowResult {
    enum class Outcome {
        Done,        // all went well; verified when asked
        Differences, // compare: the intercom differs from the settings; verify: from what was sent
        Failed,      // an exchange or the backup failed; `message` says why
        Declined,    // the question of Write parameters was answered No: nothing was done
    };
    Outcome outcome = Outcome::Done;
    // One line in the current language for the status bar or the terminal.
    QString message;
    // Compare: the settings against the intercom (our value is the settings'); verify: what was
    // sent against what was read back (our value is the value sent).
    QList<SettingDifference> differences;
    // Compare: what the intercom holds, for a later `writeSelected`; with a backup: what it held.
    IntercomMemory intercom;
    QString backupPath;           // the backup saved, if any
    bool wrote = false;           // something reached the intercom
    bool verified = false;        // read back and found as sent
    std::optional<StatusReply> status; // the intercom's status, when it was asked
};

struct WorkflowView {
    std::function<void(WorkflowStep)> stepStarted;
    std::function<void(const QString &path)> backupSaved;
    // Called once per started job, after the last step, from the event loop.
    std::function<void(const WorkflowResult &)> finished;
};

// One intercom of a production run.
struct ProvisionUnit {
    QDateTime started;     // when it first answered
    QString firmware;      // "2.52"
    QString resets;        // reset count
    WorkflowResult result; // of its backup, write, verify and clock
    double seconds = 0;    // from its first answer to its result
};

struct ProvisionOptions {
    bool verify = false;
    bool setClock = false;
    QString backupFolder; // empty: BackupFolder()
};

struct ProvisionView {
    std::function<void()> waitingForIntercom;
    std::function<void(const ProvisionUnit &)> unitDone;
};

// The work that chains exchanges with the intercom, shared by the window and vorixctl: verify
// after write, backup before write, compare with the intercom, write only what is chosen or
// changed, and the production run over many intercoms. One job at a time; each reports through
// `WorkflowView::finished`. While a job runs the controller's commands stay disabled and
// `CommController::chainPending` holds.
class DeviceWorkflow {
public:
    static constexpr TextKey kVerified{"VorixExtra", 1};
    static constexpr TextKey kDifferAfterWrite{"VorixExtra", 2};
    static constexpr TextKey kSameAsIntercom{"VorixExtra", 3};
    static constexpr TextKey kDifferFromIntercom{"VorixExtra", 4};
    static constexpr TextKey kBackupSaved{"VorixExtra", 5};
    static constexpr TextKey kBackupNotRead{"VorixExtra", 6};
    static constexpr TextKey kBackupNotSaved{"VorixExtra", 7};
    static constexpr TextKey kNothingWritten{"VorixExtra", 8};
    static constexpr TextKey kIntercomNotRead{"VorixExtra", 9};
    static constexpr TextKey kNotReadBack{"VorixExtra", 10};
    static constexpr TextKey kBytesNotWritten{"VorixExtra", 11};
    static constexpr TextKey kNothingToWrite{"VorixExtra", 12};

    // A status reply is awaited for one exchange time-out and a second more.
    static constexpr qint64 kStatusWaitMs = CommController::kExchangeTimeoutMs + 1000;
    // A production run takes an intercom for unplugged once it missed two status polls.
    static constexpr qint64 kGoneAfterMs = 2 * CommController::kStatusIntervalMs + 500;
    // How often a wait looks whether it is over.
    static constexpr qint64 kWatchMs = 20;

    DeviceWorkflow(CommController &controller, Configurator &program, Scheduler &scheduler, WorkflowView view);
    DeviceWorkflow(DeviceConnection &connection, WorkflowView view);
    ~DeviceWorkflow();
    DeviceWorkflow(const DeviceWorkflow &) = delete;
    DeviceWorkflow &operator=(const DeviceWorkflow &) = delete;

    // Each starts a job and returns true, or returns false and does nothing when a job or a
    // sequence runs or no link is up.
    // Writes the part from the settings, as Write parameters / phone numbers / all do, with a
    // backup before and a verify after when asked.
    bool write(WritePart part, const WriteOptions &options);
    // Reads the part from the intercom and lists where the settings differ from it.
    bool compare(WritePart part = WritePart::All);
    // Compares, then writes only what differs (the block when a parameter differs, the records
    // that differ) and verifies it.
    bool writeChanged(WritePart part, const WriteOptions &options);
    // Writes the chosen differences of an earlier compare: the block when a chosen parameter
    // differs, with only the chosen settings changed against `intercom`, and the chosen records.
    bool writeSelected(const QList<SettingDifference> &chosen, const IntercomMemory &intercom, const WriteOptions &options);
    // Reads the intercom and saves it as a settings file, as before a firmware upgrade: to `path`,
    // or to a new file in `folder` (BackupFolder() when empty).
    bool backup(const QString &path = {}, const QString &folder = {});
    // A production run: waits until an intercom answers, backs it up, writes all, verifies and
    // sets the clock as asked, reports it, waits until it is unplugged, and on to the next, until
    // `stop`. The Edit91 question is not asked: confirm before.
    bool provision(const ProvisionOptions &options, ProvisionView view);
    // Ends a production run after the intercom in hand, at once while it waits for one.
    void stop();

    bool running() const { return m_running; }

private:
    struct Sequence;
    struct Pause;

    StepTask runWrite(WritePart part, WriteOptions options);
    StepTask runCompare(WritePart part, bool thenWrite, WriteOptions options);
    StepTask runSelected(QList<SettingDifference> chosen, IntercomMemory intercom, WriteOptions options);
    StepTask runBackup(QString path, QString folder);
    StepTask runProvision(ProvisionOptions options, ProvisionView view);

    // The steps the jobs share; each leaves what it found in its last arguments, and an error text
    // in `error` when it failed.
    StepTask awaitStatus(std::optional<StatusReply> *status);
    // With `validBlock` a block without its marker ends the read with the EEPROM message before
    // any record is asked for; a verify compares whatever came back instead.
    StepTask readMemory(bool block, QList<int> records, WorkflowStep step, IntercomMemory *into, QString *error,
                        bool validBlock = false);
    StepTask takeBackup(WriteOptions options, WorkflowResult *r, QString *error);
    StepTask saveBackup(IntercomMemory held, WriteOptions options, WorkflowResult *r, QString *error);
    // Writes `toSend` (the settings' part when none), verifies and sets the clock as asked.
    StepTask writeAndVerify(WritePart part, std::optional<IntercomMemory> toSend, QList<int> chosenSettings,
                            WriteOptions options, WorkflowResult *r);

    bool begin();
    void finish(WorkflowResult result);
    void step(WorkflowStep s);
    QString text(const TextKey &key) const;
    QString outcomeText(const SequenceOutcome &outcome) const;
    void logDifferences(const char *what, const QList<SettingDifference> &diffs);
    void forgetSuspended();

    CommController &m_controller;
    Configurator &m_program;
    Scheduler &m_scheduler;
    WorkflowView m_view;
    bool m_running = false;
    bool m_stopRequested = false;

    // The job's coroutine while it waits for a sequence's end or a pause.
    std::coroutine_handle<> m_suspended;
    Scheduler::TaskId m_resumeTask = 0;
    SequenceOutcome m_outcome;
    std::optional<StatusReply> m_lastStatus;
    qint64 m_lastStatusMs = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Backups/ in the per-user data folder, whatever the program folder.
QString BackupFolder();
// The backup file's name: the date and time, the firmware version and the reset count, as
// "2025-06-15_10-20-30_fw2.52_resets261.TVS".
QString BackupFileName(const QDateTime &at, const QString &firmware, const QString &resets);
