#pragma once

#include "intercom_settings.h"
#include "link_port.h"
#include "memory_difference.h"
#include "number_codec.h"
#include "parameter_codec.h"
#include "protocol.h"
#include "byte_pacer.h"
#include "scheduler.h"
#include "step_task.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class CommLog;

// Status-bar panels 1 and 3 for a status reply's firmware version and reset count; with empty
// texts, what they show while no intercom answers. `resetWord` is Menu key 29.
QString FirmwarePanelText(const QString &version);
QString ResetPanelText(const QString &resetWord, const QString &resets);

// What the controller shows; a window, a terminal or a test fills in what it needs.
struct ControllerView {
    struct Status {
        QString linkPanel;      // panel 0
        QString firmwarePanel;  // panel 1
        QString filePanel;      // panel 2
        QString resetPanel;     // panel 3
        QString localPanel;     // panel 4
        QString intercomTime;   // Label4
        QString pcTime;         // Label5
        bool dayMode = true;    // Image2 shown, else Image1
    };

    std::function<void(int)> setProgress;                // 0 … 255
    std::function<void(bool)> setProgressVisible;
    // The communication commands, the model selector and Button1 (the idle indicator).
    std::function<void(bool)> setCommandsEnabled;
    std::function<void(bool)> setModelSelectorEnabled;
    std::function<void(const QString &)> showMessage;
    std::function<bool(const QString &text, const QString &caption)> askYesNo;
    // "Write parameters" declined: the first navigation node selected, the focus on Edit91.
    std::function<void()> writeDeclined;
    std::function<void(const Status &)> showStatus;
    std::function<void(const StatusReply &)> statusReceived;
    std::function<void()> hideDayNightImages;
    // Values of settings changed by the device (a block, a record, the ComboBox15 items).
    std::function<void()> settingsChanged;
    std::function<void()> sequenceEnded;
};

// How a sequence ended: by its last reply, or with the message it showed (a time-out, an "E",
// a rejected block), or with bytes the cable or port did not take.
struct SequenceOutcome {
    bool ok = true;
    QString message;     // the message shown; empty when none was
    int unwrittenBytes = 0;
};

// Listeners beside the view, for the work that chains sequences of its own (verify, backup,
// compare): they hear how each sequence ended and every status reply.
struct ControllerHooks {
    std::function<void(const SequenceOutcome &)> sequenceEnded;
    std::function<void(const StatusReply &)> statusReceived;
};

// How the controller reaches the link state it shares with the link manager and the windows.
struct LinkAccess {
    std::function<LinkPort *()> port;    // the path in use; null when none is chosen
    std::function<bool()> linkEnabled;
    std::function<bool()> pollAllowed;
    std::function<void(bool)> setPollAllowed;
    // From the start of BeginSequence to the very end of EndSequence.
    std::function<void(bool)> setSequenceRunning;
};

// The two timers of the main window and every exchange with the intercom: status polling,
// read and write of parameters and numbers, Read all / Write all, clock and day/night.
class CommController {
public:
    // The original counted 200 ticks of a timer that Windows fires every 15.6 ms or so.
    static constexpr qint64 kExchangeTimeoutMs = 3125;
    static constexpr int kMaxNumberRetries = 68;
    static constexpr qint64 kStatusIntervalMs = 1000;
    static constexpr qint64 kFirstStatusIntervalMs = 2000;
    static constexpr qint64 kExchangeIntervalMs = 1;
    // BeginSequence / EndSequence brackets: the intercom needs about a second of quiet.
    static constexpr qint64 kBracketFirstMs = 201;
    static constexpr qint64 kBracketSecondMs = 804;
    static constexpr qint64 kEndPauseMs = 50;

    // `texts` resolves a language text in the language currently loaded.
    CommController(Scheduler &scheduler, IntercomSettings &settings, CommLog &log,
                   std::function<QString(const TextKey &)> texts, LinkAccess link, ControllerView view);
    ~CommController();
    CommController(const CommController &) = delete;
    CommController &operator=(const CommController &) = delete;

    // The model's defaults, loaded after an invalid parameter block.
    void setDefaultsLoader(std::function<void()> loader) { m_loadDefaults = std::move(loader); }
    void setCurrentFileName(const QString &name) { m_currentFile = name; }
    // The PC's local time, read when the clock bytes go out and for the status bar.
    void setPcClock(std::function<QDateTime()> clock) { m_pcClock = std::move(clock); }

    // Starts the status timer, as the window does when it is shown.
    void start(qint64 firstTickMs = kFirstStatusIntervalMs);
    void stop();

    void ReadParameters();
    void ReadPhoneNumbers();
    void ReadAll();
    // False when the installer declined the confirmation; nothing is written then.
    bool WriteParameters();
    void WritePhoneNumbers();
    bool WriteAll();

    // The sequences as the chained work uses them. Each returns false when no sequence started
    // (no link, or a sequence running).
    // Reads the block or the given records (in the order they travel) into `into`, raw; the
    // settings stay as they are.
    bool readParametersInto(std::shared_ptr<IntercomMemory> into);
    bool readNumbersInto(std::shared_ptr<IntercomMemory> into, const QList<int> &records);
    // The question of Write parameters, asked when Edit91 is shown; No has the same effect there.
    bool confirmParameterWrite();
    // Writes the parameters without asking again: the slots given, else the block built from the
    // settings as Write parameters does.
    bool writeParametersConfirmed(std::optional<ParameterSlots> exact = std::nullopt);
    // Writes the given records from the settings, in the order they travel.
    bool writeNumbers(const QList<int> &records);
    // What the last parameter write sent (positions 1 to 256, as built) and the records the last
    // number write sent.
    const IntercomMemory &lastWritten() const { return m_written; }
    // A serial port closed at the end of a number sequence is opened again, as the next status
    // tick would; false when that fails.
    bool openLine();
    // While chained work runs its commands stay disabled between its sequences, and it counts
    // as a pending second half (`chainPending`).
    void setJobRunning(bool on);
    void setHooks(ControllerHooks hooks) { m_hooks = std::move(hooks); }
    // Without `at` the PC clock is read when the clock bytes are sent, not when asked.
    void SetTimeFromPc(std::optional<QDateTime> at = std::nullopt);
    void ToggleDayNight();

    // Serial path: the port's data-received event.
    void onDataReceived(int count);

    bool idle() const;
    // From the start of BeginSequence to the very end of EndSequence; no command starts meanwhile.
    bool inSequence() const { return m_inSequence; }
    // The second half of Read all / Write all still has to run, or chained work is running.
    bool chainPending() const { return m_ReadAllPending || m_WriteAllPending || m_jobRunning; }
    bool busy() const { return m_Busy; }
    // Records of the number read or write under way still to go, the one in hand included; 0
    // while no number sequence runs.
    int recordsLeft() const;
    // Whether the status poll and the exchange timer are running (windows stop both meanwhile).
    bool statusTimerOn() const { return m_timer2.enabled; }
    bool exchangeTimerOn() const { return m_timer1.enabled; }
    bool dayMode() const { return m_DayMode; }
    bool versionFlag() const { return m_VersionFlag; }
    // The upgrade window forgets the flag: the intercom's firmware may have changed.
    void clearVersionFlag() { m_VersionFlag = false; }
    const QString &receivedText() const { return m_ReceivedText; }
    // Bytes of sequences that the cable or port did not accept, on either path, since construction.
    int unwrittenBytes() const { return m_unwrittenBytes; }
    const ParameterSlots &parameterBlock() const { return m_block; }

private:
    struct Timer {
        bool enabled = false;
        qint64 intervalMs = 0;
        Scheduler::TaskId id = 0;
        bool missed = false;
        qint64 lastStartUs = -1;
    };
    // While a sequence step runs, the original's thread was blocked: timer ticks and port
    // events wait until it ends.
    struct Blocking {
        explicit Blocking(CommController *c);
        ~Blocking();
        CommController *c;
    };
    struct Pause {
        CommController *c;
        qint64 ms;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const {}
    };

    // The bytes with their pauses, handed to the line's pacer; resumes with one result per byte.
    struct PacedSend {
        CommController *c;
        BytePacer *pacer;
        QByteArray bytes;
        qint64 pauseMs;
        QList<bool> results;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h);
        QList<bool> await_resume() { return std::move(results); }
    };

    Pause pause(qint64 ms) { return Pause{this, ms}; }
    void setTimer(Timer &t, bool on);
    void fire(Timer &t, void (CommController::*tick)());
    void unblocked();
    // A reply made the next exchange step ready: the exchange tick runs now rather than at its time.
    void exchangeStepReady();

    void timer2Tick();
    void timer1Tick();
    StepTask statusTick();
    StepTask exchangeTick();
    StepTask replyHandling(int count);
    StepTask beginSequence();
    // `last` runs after the pauses, before another sequence may start.
    StepTask endSequence(std::function<void()> last = {});
    StepTask readParametersSequence(std::shared_ptr<IntercomMemory> capture);
    StepTask readNumbersSequence(std::shared_ptr<IntercomMemory> capture, QList<int> records);
    StepTask writeParametersSequence(std::optional<ParameterSlots> exact);
    StepTask writeNumbersSequence(QList<int> records);
    StepTask clockSequence(std::optional<QDateTime> at);
    StepTask dayNightSequence();
    StepTask sendBytes(QByteArray bytes, qint64 pauseMs, QString *written = nullptr);

    LinkPort *port() const { return m_link.port ? m_link.port() : nullptr; }
    bool linkEnabled() const { return m_link.linkEnabled && m_link.linkEnabled(); }
    bool comPath() const { return port() && port()->path() == LinkPort::Path::Com; }
    QString text(const char *section, int key) const;
    void log(const QString &line);
    bool logOn() const;
    void setProgress(int value);
    void addProgress(int delta) { setProgress(m_progress + delta); }
    void message(const QString &text);
    void resetTicks();
    bool timedOut() const;
    void commandsEnabled(bool on);
    void rebuildComboBox15();
    void clearSteps();
    void stepBackNumber();
    // The records of the number sequence running, in travel order; the one after `n`, or one
    // past the last record when none; the one before `n`, or 0.
    int nextRecord(int n) const;
    int previousRecord(int n) const;
    // Sends the current record and steps `NumberIndex` on; above 199 when it was the last.
    StepTask sendRecord();
    // The serial path closes its port at the end of a number sequence.
    void releaseComPort();
    QDateTime pcNow() const { return m_pcClock ? m_pcClock() : QDateTime::currentDateTime(); }

    Scheduler &m_scheduler;
    IntercomSettings &m_settings;
    CommLog &m_log;
    std::function<QString(const TextKey &)> m_texts;
    LinkAccess m_link;
    ControllerView m_view;
    ControllerHooks m_hooks;
    std::function<void()> m_loadDefaults;
    QString m_currentFile;
    std::function<QDateTime()> m_pcClock;

    Timer m_timer1; // exchange
    Timer m_timer2; // status
    int m_blocking = 0;
    bool m_destroying = false;
    bool m_dataPending = false;
    QHash<void *, Scheduler::TaskId> m_suspended; // 0: waiting for the pacer, not the scheduler
    // Cleared when the controller goes, so a pacer's late report finds nothing to resume.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Protocol state.
    QString m_PendingCommand;
    int m_ExpectedLength = 0;
    QString m_ReceivedText;
    bool m_WriteSucceeded = false;
    int m_unwrittenBytes = 0;
    bool m_VersionFlag = false;
    QString m_FirmwareVersionText, m_IntercomTimeText, m_ResetCountText;
    bool m_DayMode = true;

    // Controller state.
    bool m_Busy = false;
    bool m_ReadNumberStep = false, m_WriteNumberStep = false, m_WriteParamStep = false;
    int m_ParamIndex = 0;
    int m_paramReleases = 0; // acknowledgements not yet answered with a byte
    int m_NumberIndex = 0;
    qint64 m_ticksStartMs = 0;
    int m_Retries = 0;
    bool m_ReadAllPending = false, m_WriteAllPending = false;
    QString m_WrittenText;
    QString m_RememberedVersion;
    bool m_inSequence = false;
    int m_progress = 1;
    ParameterSlots m_block{};
    NumberSlots m_record{};

    // Chained work.
    bool m_jobRunning = false;
    SequenceOutcome m_outcome;
    int m_unwrittenAtBegin = 0;
    std::shared_ptr<IntercomMemory> m_capture;  // reads land here instead of in the settings
    QList<int> m_records;                       // the number sequence's records in travel order
    std::optional<ParameterSlots> m_slotsToSend; // the next parameter write sends these
    IntercomMemory m_written;
};
