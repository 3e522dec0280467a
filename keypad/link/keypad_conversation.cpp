/*
 * Runs the exchanges with the keypad without blocking, driven by scheduler tasks and port
 * callbacks. A command opens the port and identifies the keypad first; a read or write then
 * follows as a second conversation. Each conversation starts in showConversation and ends through
 * closeConversation, which resets the shared state and lets conversationClosed start the next step
 * or report the result. m_active marks a conversation in progress, and late callbacks check it
 * before they act.
 */
#include "keypad_conversation.h"

#include "keypad_block.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeypadConversation, "vorix.keypad.conversation", QtWarningMsg)

namespace {

// The bar shows 2 once the identification request is out and then follows the reply's bytes
// (the original added 60 a tick); the block fills it as it arrives, a write byte by byte.
constexpr int kIdentifyStartProgress = 2;
constexpr int kIdentifyProgressPerByte = 15;
constexpr int kNotKeypadProgress = 1;

// Bytes 0x0A and 0xFF become "0A FF".
QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

KeypadConversation::KeypadConversation(Scheduler &scheduler, KeypadSettings &settings,
                             std::function<QString(const KeypadTextKey &)> texts, KeypadView view)
    : m_scheduler(scheduler), m_settings(settings), m_texts(std::move(texts)), m_view(std::move(view))
{
}

KeypadConversation::~KeypadConversation()
{
    *m_alive = false;
    // Scheduled tasks hold a bare pointer to this object and have to be cancelled. Callbacks
    // handed to the port's open cannot be, so the alive flag stops those.
    cancelTasks();
    if (m_periodicTask)
        m_scheduler.cancel(m_periodicTask);
    if (m_port)
        m_port->dataArrived = nullptr;
}

// The weak pointer does not prolong the flag's life: once this object is gone the lock fails and
// the task is skipped.
std::function<void()> KeypadConversation::guarded(std::function<void()> task)
{
    return [alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        if (auto a = alive.lock(); a && *a)
            task();
    };
}

void KeypadConversation::setPort(KeypadPort *port)
{
    if (m_port)
        m_port->dataArrived = nullptr;
    m_port = port;
    if (m_port) {
        m_port->dataArrived = [this] {
            // The first signal of a burst starts the settling delay and later ones are absorbed by
            // it, so check() sees the bytes together. Signals outside a conversation are ignored.
            if (m_settleTask || !m_active)
                return;
            m_settleTask = m_scheduler.afterUs(kSettleUs, [this] {
                m_settleTask = 0;
                check();
            });
        };
    }
}

void KeypadConversation::start()
{
    m_periodicRunning = true;
    schedulePeriodic(m_periodicMs);
}

void KeypadConversation::stop()
{
    m_periodicRunning = false;
    if (m_periodicTask) {
        m_scheduler.cancel(m_periodicTask);
        m_periodicTask = 0;
    }
}

void KeypadConversation::schedulePeriodic(qint64 ms)
{
    // Replacing a waiting task keeps at most one periodic task alive.
    if (m_periodicTask)
        m_scheduler.cancel(m_periodicTask);
    m_periodicTask = m_scheduler.after(ms, [this] {
        m_periodicTask = 0;
        periodicTick();
    });
}

void KeypadConversation::periodicTick()
{
    if (m_view.refreshStatus)
        m_view.refreshStatus();
    if (m_identifyPending && !busy()) {
        if (m_view.identificationDue)
            m_view.identificationDue();
        m_periodicMs = kPeriodicMs;
        // Tested again because identificationDue may have started a command or changed the port.
        if (m_identifyPending && !busy() && m_port) {
            m_command = Command::Periodic;
            showConversation(Kind::Identify);
            // No new tick is scheduled here; closeConversation restarts the timer when the
            // identification ends.
            return;
        }
    }
    if (m_periodicRunning)
        schedulePeriodic(m_periodicMs);
}

// Only marks the identification as pending; a later periodic tick carries it out. While m_silent
// is set, a failed opening or a timeout shows no message.
void KeypadConversation::Startup()
{
    m_identifyPending = true;
    m_silent = true;
    if (m_port && !busy())
        m_port->open([] {});
}

void KeypadConversation::StatusBarClick()
{
    if (busy() || !m_port)
        return;
    m_port->open(guarded([this] {
        // Opening may take time, so the state is checked afresh. The identification itself is left
        // to the next tick, this time with its messages shown.
        if (m_port && m_port->isOpen() && !busy()) {
            m_silent = false;
            m_identifyPending = true;
        }
    }));
}

void KeypadConversation::Identify()
{
    beginCommand(Command::Identify);
}

void KeypadConversation::Read()
{
    beginCommand(Command::Read);
}

void KeypadConversation::Write()
{
    beginCommand(Command::Write);
}

void KeypadConversation::beginCommand(Command command)
{
    // A command given while another runs is dropped, and commandEnded is not called for it.
    if (busy())
        return;
    m_command = command;
    m_outcome = KeypadOutcome{};
    m_outcome.command = command == Command::Read    ? KeypadOutcome::Command::Read
                        : command == Command::Write ? KeypadOutcome::Command::Write
                                                    : KeypadOutcome::Command::Identify;
    // These flags outlive a single conversation, since the second step of a read or write depends
    // on the first. They are therefore cleared here, once per command, and not in
    // showConversation.
    m_failed = false;
    m_notKeypad = false;
    m_writeComplete = false;
    m_blockRead = false;
    // Without a port the command ends inside this call, so commandEnded runs before the caller
    // gets control back.
    if (!m_port) {
        message(text(KeypadText::kCommunicationError));
        flushMessages();
        endCommand(false);
        return;
    }
    m_port->open(guarded([this] { commandOpened(); }));
}

void KeypadConversation::commandOpened()
{
    if (!m_port->isOpen()) {
        message(openFailureText());
        flushMessages();
        endCommand(false);
        return;
    }
    if (m_command == Command::Write)
        m_writePending = true;
    else
        m_identifyPending = true;
    showConversation(Kind::Identify);
}

void KeypadConversation::endCommand(bool ok)
{
    const bool report = m_command != Command::Periodic;
    // Cleared before the view is told, so a command started from commandEnded is not wiped out
    // afterwards.
    m_command = Command::None;
    if (!report)
        return;
    m_outcome.ok = ok;
    if (m_view.commandEnded)
        m_view.commandEnded(m_outcome);
}

void KeypadConversation::conversationClosed(Kind kind)
{
    switch (m_command) {
    case Command::None:
        return;
    case Command::Periodic:
    case Command::Identify:
        endCommand(!m_failed && !m_notKeypad);
        return;
    case Command::Read:
        // A read passes here twice: after the identification, which leads on to the block, and
        // after the block, which ends the command. A block without its marker still counts as
        // read; markerMissing in the outcome tells the difference.
        if (kind != Kind::Identify)
            endCommand(m_blockRead);
        else if (m_failed || m_notKeypad)
            endCommand(false);
        else
            showConversation(Kind::Read);
        return;
    case Command::Write:
        if (kind != Kind::Identify) {
            // Success needs the final acknowledgement after the whole block and no failure on the
            // way.
            endCommand(m_writeComplete && !m_failed);
        } else if (m_failed || m_notKeypad) {
            endCommand(false);
        } else {
            m_silent = false;
            showConversation(Kind::Write);
        }
        return;
    }
}

void KeypadConversation::showConversation(Kind kind)
{
    m_kind = kind;
    m_expectedLength = kind == Kind::Identify ? KeypadIdentification::kSize : KeypadBlock::kSize;
    m_lastWriteOk = true;
    m_requestSent = false;
    m_active = true;
    m_maySend = false;
    m_sendIndex = 0;
    m_receivedData.clear();
    // The periodic timer waits while the communication window is shown.
    if (m_periodicTask) {
        m_scheduler.cancel(m_periodicTask);
        m_periodicTask = 0;
    }
    if (m_view.setCommandsEnabled)
        m_view.setCommandsEnabled(false);
    setProgress(0);
    if (m_view.setCommWindowVisible)
        m_view.setCommWindowVisible(true);
    // Armed before the port is opened, so the time spent opening counts towards the limit too.
    armDeadline();
    // The port is normally closed when the second conversation of a read or write begins, because
    // the first one released it.
    if (m_port->isOpen())
        conversationOpened();
    else
        m_port->open(guarded([this] { conversationOpened(); }));
}

void KeypadConversation::conversationOpened()
{
    // The deadline may have ended the conversation while the port was still opening.
    if (!m_active)
        return;
    if (!m_port->isOpen()) {
        m_active = false;
        m_failed = true;
        if (!m_silent)
            message(openFailureText());
        closeConversation();
        return;
    }
    // Whatever waits from before belongs to no request of this conversation.
    m_receivedData = m_port->readAll();
    switch (m_kind) {
    case Kind::Identify:
        setProgress(kIdentifyStartProgress);
        // Cleared as the request goes out, so that a later tick does not identify again.
        m_identifyPending = false;
        write(kIdentifyRequest);
        break;
    case Kind::Read:
        write(kReadRequest);
        write(kMemoryTag);
        break;
    case Kind::Write:
        write(kWriteRequest);
        write(kMemoryTag);
        // Allows the first block byte to go without an acknowledgement, once the delay has passed.
        // Every later byte waits for one.
        m_maySend = true;
        m_sendTask = m_scheduler.after(kMarkerDelayMs, [this] {
            m_sendTask = 0;
            sendNext();
        });
        break;
    case Kind::None:
        break;
    }
    // Until this is set check() leaves arriving bytes alone.
    m_requestSent = true;
    // One test covers all the bytes written above, since write() remembers any refusal.
    if (!m_lastWriteOk) {
        m_active = false;
        m_port->release();
        closeConversation();
        return;
    }
    schedulePoll();
}

void KeypadConversation::write(quint8 byte)
{
    const bool ok = m_port->writeByte(byte);
    // Once false, it stays false for the conversation, even if later bytes go through.
    m_lastWriteOk = m_lastWriteOk && ok;
}

void KeypadConversation::armDeadline()
{
    if (m_deadlineTask)
        m_scheduler.cancel(m_deadlineTask);
    // Identification and reading get one time limit for the whole reply. A write rearms it at each
    // acknowledgement, so there it limits the wait for a single byte.
    m_deadlineTask = m_scheduler.after(kTimeoutMs, [this] {
        m_deadlineTask = 0;
        timedOut();
    });
}

void KeypadConversation::schedulePoll()
{
    // A port that announces its data needs no polling. The test of m_pollTask prevents a second
    // chain of polls when check() has ended one conversation and already started the next.
    if (m_pollTask || !m_active || m_port->announcesData())
        return;
    m_pollTask = m_scheduler.afterUs(kPollIntervalUs, [this] {
        m_pollTask = 0;
        check();
        schedulePoll();
    });
}

void KeypadConversation::check()
{
    if (!m_active || !m_requestSent)
        return;
    if (!m_port->isOpen()) {
        lineLost();
        return;
    }
    const int waiting = m_port->waitingCount();
    if (waiting > 0)
        handleReply(waiting);
}

void KeypadConversation::handleReply(int waiting)
{
    switch (m_kind) {
    case Kind::Identify: {
        // Bytes stay in the port until exactly the expected number is waiting; before that they
        // only move the bar, three bytes giving 2 + 15 * 3 = 47. A reply of any other length ends
        // at the deadline.
        if (waiting != m_expectedLength) {
            setProgress(kIdentifyStartProgress + kIdentifyProgressPerByte * waiting);
            return;
        }
        m_receivedData = m_port->readAll();
        m_active = false;
        const KeypadIdentification id = KeypadIdentification::decode(m_receivedData);
        // A reply without a version leaves the firmware text as it was.
        if (id.version)
            m_firmwareVersion = keypadFirmwareText(*id.version);
        m_notKeypad = !id.keypad;
        m_port->release();
        if (m_notKeypad) {
            setProgress(kNotKeypadProgress);
            message(text(KeypadText::kNotKeypad));
        }
        closeConversation();
        return;
    }
    case Kind::Read: {
        if (waiting != m_expectedLength) {
            setProgress(waiting);
            return;
        }
        m_receivedData = m_port->readAll();
        m_active = false;
        // Decoding works directly on the shared settings, which is why the view is told to refresh
        // before any message about the marker appears.
        const KeypadBlock::Decoded decoded = KeypadBlock::decode(m_receivedData, m_settings);
        m_blockRead = true;
        m_port->release();
        if (m_view.settingsChanged)
            m_view.settingsChanged();
        if (!decoded.markerOk) {
            m_outcome.markerMissing = true;
            message(text(KeypadText::kNoBlockMarker));
        }
        closeConversation();
        return;
    }
    case Kind::Write:
        handleAcknowledgement(waiting);
        return;
    case Kind::None:
        return;
    }
}

void KeypadConversation::handleAcknowledgement(int waiting)
{
    // Each byte waits for its own acknowledgement: a byte with none outstanding, or two at once,
    // answer something else.
    const bool outstanding = m_sendIndex > 0 && !m_maySend;
    // After the first byte m_sendIndex is 1 and m_maySend is false, so one reply is due. A reply
    // that comes before the first byte finds the index at 0 and is an error.
    if (waiting > 1 || !outstanding) {
        qCDebug(lcKeypadConversation) << "unexpected acknowledgement: waiting" << waiting << "outstanding" << outstanding
                                 << "after byte" << m_sendIndex;
        protocolError(m_port->readAll());
        return;
    }
    armDeadline();
    const QByteArray reply = m_port->readAll();
    m_receivedData = reply;
    if (reply.size() != 1) {
        protocolError(reply);
        return;
    }
    // A byte that is neither acknowledgement is dropped, and the wait goes on with the deadline
    // just restarted.
    const quint8 byte = quint8(reply[0]);
    if (byte == kAckNext) {
        // A request for another byte after the last one cannot be met, so it counts as a protocol
        // error.
        if (m_sendIndex >= KeypadBlock::kSize) {
            protocolError(reply);
            return;
        }
        setProgress(m_sendIndex);
        m_maySend = true;
        sendNext();
    } else if (byte == kAckFinished) {
        m_active = false;
        m_maySend = false;
        m_port->release();
        // The final acknowledgement is a success only once the whole block has gone; an earlier
        // one fails the write.
        m_writeComplete = m_sendIndex == KeypadBlock::kSize;
        if (!m_writeComplete) {
            protocolError(reply);
            return;
        }
        closeConversation();
    }
}

void KeypadConversation::sendNext()
{
    if (!m_active || !m_maySend)
        return;
    if (m_sendTask) {
        m_scheduler.cancel(m_sendTask);
        m_sendTask = 0;
    }
    // The block is built when the marker goes: the settings as they are at that moment.
    if (m_sendIndex == 0)
        m_outgoing = KeypadBlock::encode(m_settings);
    if (m_sendIndex < KeypadBlock::kSize)
        write(quint8(m_outgoing[m_sendIndex]));
    ++m_sendIndex;
    // Closes the gate until the keypad acknowledges this byte.
    m_maySend = false;
    // No message is added here, because closeConversation reports a refused byte.
    if (!m_lastWriteOk) {
        m_active = false;
        m_port->release();
        closeConversation();
    }
}

void KeypadConversation::timedOut()
{
    if (!m_active)
        return;
    m_active = false;
    m_maySend = false;
    // Read before the release, so that the message can show in hex what did arrive.
    if (m_port->isOpen())
        m_receivedData = m_port->readAll();
    if (!m_silent)
        message(communicationErrorText());
    m_failed = true;
    m_port->release();
    closeConversation();
}

void KeypadConversation::lineLost()
{
    m_active = false;
    m_failed = true;
    if (!m_silent)
        message(openFailureText());
    m_port->release();
    closeConversation();
}

void KeypadConversation::protocolError(const QByteArray &bytes)
{
    m_receivedData = bytes;
    m_active = false;
    m_maySend = false;
    m_failed = true;
    // Shown even when m_silent is set, unlike a timeout or a lost line.
    message(communicationErrorText());
    if (m_port->isOpen())
        m_port->release();
    closeConversation();
}

void KeypadConversation::cancelTasks()
{
    for (Scheduler::TaskId *task : {&m_pollTask, &m_settleTask, &m_deadlineTask, &m_sendTask}) {
        if (*task) {
            m_scheduler.cancel(*task);
            *task = 0;
        }
    }
}

void KeypadConversation::closeConversation()
{
    // Saved because m_kind is reset below, while conversationClosed still has to know which step
    // ended.
    const Kind kind = m_kind;
    cancelTasks();
    m_identifyPending = false;
    m_writePending = false;
    m_active = false;
    m_maySend = false;
    m_requestSent = false;
    m_kind = Kind::None;
    m_silent = false;
    // Several callers have released the port already, hence the test.
    if (m_port->isOpen())
        m_port->release();
    // A byte the line refused.
    if (!m_lastWriteOk) {
        m_failed = true;
        message(text(KeypadText::kUsbNotRecognised));
    }
    if (m_view.setCommandsEnabled)
        m_view.setCommandsEnabled(true);
    flushMessages();
    if (m_view.setCommWindowVisible)
        m_view.setCommWindowVisible(false);
    // If a read or write goes on to its second conversation, showConversation cancels this timer
    // again.
    if (m_periodicRunning)
        schedulePeriodic(m_periodicMs);
    // Has to stay last: it may start the next conversation, and any reset after it would damage
    // that one's state.
    conversationClosed(kind);
}

void KeypadConversation::setProgress(int value)
{
    m_progress = qBound(0, value, kProgressMax);
    if (m_view.setProgress)
        m_view.setProgress(m_progress);
}

void KeypadConversation::message(const QString &text)
{
    // The text goes to the command's outcome, to the status line and to a queue that is shown only
    // at the next flush.
    m_outcome.messages << text;
    m_lastMessage = text;
    m_pendingMessages << text;
}

void KeypadConversation::flushMessages()
{
    // The queue is emptied before anything is shown, so a flush triggered from within showMessage
    // does not repeat these texts, and new ones are kept for later.
    const QStringList messages = std::exchange(m_pendingMessages, {});
    for (const QString &m : messages) {
        if (m_view.showMessage)
            m_view.showMessage(m);
    }
}

QString KeypadConversation::openFailureText() const
{
    const QString error = text(KeypadText::kCommunicationError);
    // The port's own reason is added only on the serial path and only when there is one.
    if (m_port && m_port->path() == KeypadPort::Path::Serial && !m_port->openFailure().isEmpty())
        return error + QStringLiteral(": ") + m_port->openFailure();
    return error;
}

QString KeypadConversation::communicationErrorText() const
{
    return text(KeypadText::kCommunicationError) + QStringLiteral("  ") + hexText(m_receivedData);
}

QStringList KeypadConversation::statusPanels(const QString &fileName, const QDateTime &now) const
{
    // The order is that of the status bar's panels. Date and time carry no leading zeros: five
    // past nine and three seconds reads "9:5:3".
    return {
        m_port ? m_port->panelText() : QStringLiteral("USB: "),
        text(KeypadText::kFileLabel) + QStringLiteral(": ") + QFileInfo(fileName).fileName(),
        QStringLiteral("Firmware: ") + m_firmwareVersion,
        now.date().toString(QStringLiteral("d.M.yyyy")),
        now.time().toString(QStringLiteral("H:m:s")),
    };
}

QString KeypadConversation::statusText() const
{
    // A running conversation takes precedence; afterwards the last message stays in view until
    // another replaces it.
    if (m_kind != Kind::None)
        return text(KeypadText::kCommunicating);
    return m_lastMessage;
}
