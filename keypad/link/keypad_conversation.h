#pragma once

#include "keypad_language.h"
#include "keypad_port.h"
#include "keypad_settings.h"
#include "scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// How a command ended, for the window's status and for vorixctl's exit status.
struct KeypadOutcome {
    enum class Command { Identify, Read, Write };
    Command command = Command::Identify;
    bool ok = false;
    // The messages the window showed, in order (a failure's reason among them).
    QStringList messages;
    // Read only: the block came without its marker and was applied all the same.
    bool markerMissing = false;
};

// What the conversation shows; a window, a terminal or a test fills in what it needs. Messages,
// the identification question and the end of a command come with the conversation's state
// settled, so a box may run its own event loop there; the other callbacks only update what is
// shown and must return at once.
struct KeypadView {
    // "Načíst" and "Zapsat" (`tlenable`): off while a conversation runs.
    std::function<void(bool)> setCommandsEnabled;
    // The communication window TForm6: shown for each conversation, closed at its end. Show it
    // window-modal without waiting (open(), not exec()): the conversation goes on after this returns.
    std::function<void(bool)> setCommWindowVisible;
    // TForm6's progress bar, 0 … 127.
    std::function<void(int)> setProgress;
    std::function<void(const QString &)> showMessage;
    // A read block went into the settings.
    std::function<void()> settingsChanged;
    // A tick of the main window's periodic timer: rewrite the status bar.
    std::function<void()> refreshStatus;
    // The periodic timer is about to identify the keypad: close the intro window, and the first
    // time ask whether to open a settings file. The timer waits while this runs.
    std::function<void()> identificationDue;
    std::function<void(const KeypadOutcome &)> commandEnded;
};

// Tarnel's conversations with the keypad, as the communication window TForm6 ran them from its
// timer, and the main window's periodic timer that starts the identification (unit KZobraz and
// the link half of TForm1). Identify sends 0x42 and awaits 8 bytes; read sends 0x53 0x4D and
// awaits the 128-byte block; write sends 0x44 0x4D, then the marker 0x55 and block bytes 2–128,
// each only once the keypad has acknowledged the one before with "D"; "Z" ends it.
//
// Time is the scheduler's. Replies are taken as soon as they come: a serial port announces
// them, the FTDI cable is polled every half millisecond, and the next byte of a write leaves
// the moment its acknowledgement is seen. Two acknowledgements that come together answer one
// byte twice: that ends the write as a protocol error rather than letting it send ahead.
// Time-outs are in real milliseconds.
class KeypadConversation {
public:
    // The original gave up after 91 ticks of a timer that Windows fires every 15.6 ms.
    static constexpr qint64 kTimeoutMs = 1420;
    // The longest reply, the block after its request, is 130 bytes on the wire at 2400 bit/s.
    static constexpr qint64 kLongestExchangeMs = 130 * KeypadLine::kByteTimeUs / 1000;
    static_assert(kTimeoutMs > kLongestExchangeMs + 500, "a time-out must outlast the block's wire time");
    // How often the FTDI cable, which announces nothing, is asked for bytes: a write waits for
    // 128 acknowledgements, and each one's wait for the next look adds to the write.
    static constexpr qint64 kPollIntervalUs = 200;
    // The original sent the marker on the window's first tick after the request.
    static constexpr qint64 kMarkerDelayMs = 5;
    // A serial port announces the first byte of a burst; what comes with it is there this much
    // later. The FTDI cable hands a burst over in one USB packet.
    static constexpr qint64 kSettleUs = 100;
    // The main window's periodic timer: the intro window stays about four seconds.
    static constexpr qint64 kFirstPeriodicMs = 4000;
    static constexpr qint64 kPeriodicMs = 300;

    static constexpr quint8 kIdentifyRequest = 0x42;
    static constexpr quint8 kReadRequest = 0x53;
    static constexpr quint8 kWriteRequest = 0x44;
    static constexpr quint8 kMemoryTag = 0x4D;
    static constexpr quint8 kAckNext = 'D';
    static constexpr quint8 kAckFinished = 'Z';
    static constexpr int kProgressMax = 127;

    // The conversation kinds by the original's names: "VER", "PC", "PZ", or none between them.
    enum class Kind { None, Identify, Read, Write };

    // `texts` gives a language text in the language currently loaded.
    KeypadConversation(Scheduler &scheduler, KeypadSettings &settings, std::function<QString(const KeypadTextKey &)> texts,
                  KeypadView view);
    ~KeypadConversation();
    KeypadConversation(const KeypadConversation &) = delete;
    KeypadConversation &operator=(const KeypadConversation &) = delete;

    // The road in use; not changed while a command runs.
    void setPort(KeypadPort *port);
    KeypadPort *port() const { return m_port; }

    // The main window's periodic timer: first tick after four seconds.
    void start();
    void stop();

    // Start-up: a silent identification is due at the periodic timer's next tick; the cable is
    // opened now.
    void Startup();
    // A click on the status bar: the cable is opened again and the periodic timer identifies.
    void StatusBarClick();
    // Identify at once (not silently), as the first half of Read does.
    void Identify();
    // Identify, then read the block into the settings.
    void Read();
    // Identify, then write the block built from the settings.
    void Write();

    // A command or a conversation is under way; commands given meanwhile are ignored.
    bool busy() const { return m_command != Command::None || m_kind != Kind::None; }
    bool active() const { return m_active; }
    Kind kind() const { return m_kind; }
    bool identifyPending() const { return m_identifyPending; }
    bool silent() const { return m_silent; }
    bool failed() const { return m_failed; }
    bool notKeypad() const { return m_notKeypad; }
    // During a write: the next block entry to send (0 the marker, 128 after the last).
    int sendIndex() const { return m_sendIndex; }
    const QByteArray &receivedData() const { return m_receivedData; }
    // "1.2" after an identification; empty before the first.
    const QString &firmwareVersion() const { return m_firmwareVersion; }

    // The five panels of the status bar: the line, the file, the firmware, the date, the time.
    QStringList statusPanels(const QString &fileName, const QDateTime &now) const;
    // One line on what goes on: "Probíhá komunikace" during a conversation, else the last
    // command's last message, else empty.
    QString statusText() const;

private:
    enum class Command { None, Periodic, Identify, Read, Write };

    QString text(const KeypadTextKey &key) const { return m_texts ? m_texts(key) : QString(); }
    void beginCommand(Command command);
    void commandOpened();
    void endCommand(bool ok);
    void conversationClosed(Kind kind);

    void periodicTick();
    void schedulePeriodic(qint64 ms);

    void showConversation(Kind kind);
    void conversationOpened();
    void write(quint8 byte);
    void armDeadline();
    void schedulePoll();
    void check();
    void handleReply(int waiting);
    void handleAcknowledgement(int waiting);
    void sendNext();
    void timedOut();
    void lineLost();
    // `bytes`: what came instead of the one acknowledgement due.
    void protocolError(const QByteArray &bytes);
    void closeConversation();
    void cancelTasks();
    void setProgress(int value);
    void message(const QString &text);
    void flushMessages();
    // "Chyba komunikace", with the reason a serial port gave for not opening.
    QString openFailureText() const;
    // "Chyba komunikace", two blanks and the bytes that came, as the original showed it.
    QString communicationErrorText() const;
    // Runs `task` unless the conversation object has gone meanwhile.
    std::function<void()> guarded(std::function<void()> task);

    Scheduler &m_scheduler;
    KeypadSettings &m_settings;
    std::function<QString(const KeypadTextKey &)> m_texts;
    KeypadView m_view;
    KeypadPort *m_port = nullptr;

    Command m_command = Command::None;
    KeypadOutcome m_outcome;
    bool m_writeComplete = false;
    bool m_blockRead = false;
    QString m_lastMessage;

    bool m_periodicRunning = false;
    qint64 m_periodicMs = kFirstPeriodicMs;
    Scheduler::TaskId m_periodicTask = 0;

    Kind m_kind = Kind::None;
    int m_expectedLength = 0;
    bool m_identifyPending = false;
    bool m_writePending = false;
    bool m_active = false;
    bool m_maySend = false;
    int m_sendIndex = 0;
    bool m_failed = false;
    bool m_notKeypad = false;
    bool m_silent = false;
    bool m_lastWriteOk = true;
    bool m_requestSent = false;
    QByteArray m_receivedData;
    QString m_firmwareVersion;
    QByteArray m_outgoing;
    int m_progress = 0;
    QStringList m_pendingMessages;

    Scheduler::TaskId m_pollTask = 0;
    Scheduler::TaskId m_settleTask = 0;
    Scheduler::TaskId m_deadlineTask = 0;
    Scheduler::TaskId m_sendTask = 0;
    // Guards callbacks of a port open against a conversation object that has gone meanwhile.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
