#include "handshake_upload.h"

#include "firmware_log.h"
#include "link_port.h"

#include <utility>

namespace {

constexpr quint8 kConnectRequest = 'w';
const QByteArray kConnectedReply = "Y";
const QByteArray kCharacterTaken = "O";
const QByteArray kPacketStored = "K";
const QByteArray kRepeatPacket = "P";
const QByteArray kGiveUp = "E";
constexpr char kEndNow = 'Z';

const TextKey kSuccessMessage{"Message", 28};
const TextKey kTimeOutMessage{"Message", 30};
const TextKey kDisconnectAdvice{"Message", 38};
const TextKey kTryAgainAdvice{"Message", 39};
const TextKey kErrorMessage{"Firmware", 6};

QString hexDigits(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

HandshakeUpload::Step::~Step()
{
    // The window may have let the upload go from its `ended`.
    if (!*alive)
        return;
    // A data event that came during the step is taken up as soon as the step is over.
    if (--u->m_depth == 0 && u->m_dataWaiting && !u->m_pendingData) {
        HandshakeUpload *upload = u;
        u->m_pendingData = u->m_scheduler.after(0, [upload] {
            upload->m_pendingData = 0;
            upload->onData();
        });
    }
}

HandshakeUpload::HandshakeUpload(Scheduler &scheduler, LinkPort &port, FirmwareLog &log,
                                 std::function<QString(const TextKey &)> texts, HandshakeView view)
    : m_scheduler(scheduler), m_port(port), m_log(log), m_texts(std::move(texts)), m_view(std::move(view))
{
}

HandshakeUpload::~HandshakeUpload()
{
    *m_alive = false;
    stop();
    if (m_pendingData)
        m_scheduler.cancel(m_pendingData);
}

Status HandshakeUpload::validate(const HexPacketList &packets)
{
    if (packets.isEmpty())
        return Status::failure(QStringLiteral("The firmware file holds no program data to upload"));
    for (qsizetype i = 0; i < packets.size(); ++i) {
        if (packets[i].size() != kPacketSize)
            return Status::failure(QStringLiteral("Packet %1 of the firmware has %2 bytes instead of %3")
                                       .arg(i + 1).arg(packets[i].size()).arg(kPacketSize));
    }
    return {};
}

Status HandshakeUpload::start(const HexPacketList &packets)
{
    if (running())
        return Status::failure(QStringLiteral("A firmware upload is already running"));
    if (Status valid = validate(packets); !valid)
        return valid;
    m_packets = packets;
    m_ending.reset();
    m_packetIndex = m_characterIndex = m_restartPacket = 1;
    m_connectAttempts = m_restarts = 0;
    m_refusedSinceUs = -1;
    m_lastSent.clear();
    m_colour = Label1Colour::Normal;
    m_logStatus = {};
    m_phase = Phase::Connecting;
    // ProgressBar1 reaches truncate(last / 10 - 1): a list of 5 packets gives 0.
    m_progress = {};
    m_progress.fineMaximum = int(lastPacketIndex() / 10.0 - 1);
    reportProgress(m_progress);
    updateProgress();
    hookPort();
    // The original's timer ticked first one tick after it was enabled.
    arm(kConnectWaitUs, &HandshakeUpload::connectTick);
    return {};
}

void HandshakeUpload::stop()
{
    if (!running())
        return;
    m_phase = Phase::Idle;
    disarm();
    if (m_pollTask) {
        m_scheduler.cancel(m_pollTask);
        m_pollTask = 0;
    }
    unhookPort();
}

void HandshakeUpload::hookPort()
{
    if (m_port.path() != LinkPort::Path::Com || m_hooked)
        return;
    m_previousDataHandler = std::exchange(m_port.dataReceived, [this](int) { onData(); });
    m_hooked = true;
}

void HandshakeUpload::unhookPort()
{
    if (!m_hooked)
        return;
    m_port.dataReceived = std::exchange(m_previousDataHandler, {});
    m_hooked = false;
}

void HandshakeUpload::arm(qint64 us, void (HandshakeUpload::*step)())
{
    disarm();
    m_deadline = m_scheduler.afterUs(us, [this, step] {
        m_deadline = 0;
        Step inStep(this);
        (this->*step)();
    });
}

void HandshakeUpload::disarm()
{
    if (m_deadline) {
        m_scheduler.cancel(m_deadline);
        m_deadline = 0;
    }
}

void HandshakeUpload::ensurePolling()
{
    if (m_port.path() != LinkPort::Path::Ftdi || m_pollTask)
        return;
    m_pollTask = m_scheduler.afterUs(kPollUs, [this] { poll(); });
}

void HandshakeUpload::poll()
{
    m_pollTask = 0;
    if (m_phase != Phase::Connecting && m_phase != Phase::Waiting)
        return;
    if (m_port.waitingCount() > 0) {
        const std::shared_ptr<bool> alive = m_alive;
        onData();
        if (!*alive)
            return;
    }
    if (m_phase == Phase::Connecting || m_phase == Phase::Waiting)
        ensurePolling();
}

void HandshakeUpload::onData()
{
    if (m_depth > 0) {
        m_dataWaiting = true;
        return;
    }
    m_dataWaiting = false;
    Step step(this);
    handleData();
}

void HandshakeUpload::handleData()
{
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Ended:
        return;
    case Phase::Connecting: {
        // What came before the first "w" is the first tick's to read.
        if (m_connectAttempts == 0)
            return;
        // Only "Y" is taken at once. The next "w" keeps its tick even after another reply, so
        // that noise from an intercom still on its way into the loader cannot use up the
        // attempts faster than the original did.
        if (readReply() == kConnectedReply)
            connectReply(kConnectedReply);
        return;
    }
    case Phase::Sending:
        // A reply to no character in flight; it is logged and goes no further.
        readReply();
        return;
    case Phase::Waiting:
        if (const QByteArray reply = readReply(); !reply.isEmpty())
            handleReply(reply);
        return;
    }
}

QByteArray HandshakeUpload::readReply()
{
    const QByteArray reply = m_port.drain();
    if (!reply.isEmpty())
        m_log.exchange(m_lastSent, reply);
    return reply;
}

void HandshakeUpload::connectTick()
{
    // At the first tick: what the firmware left behind; later: a reply the poll has not yet seen.
    connectReply(readReply());
}

void HandshakeUpload::connectReply(const QByteArray &reply)
{
    if (reply == kConnectedReply) {
        setLabel1(QString::fromLatin1(kConnectText));
        sendNext();
    } else {
        sendConnectRequest();
    }
}

void HandshakeUpload::sendConnectRequest()
{
    disarm();
    m_port.writeByte(kConnectRequest);
    m_lastSent = hexDigits(kConnectRequest);
    if (++m_connectAttempts > kMaxConnectAttempts) {
        m_connectAttempts = 0;
        end(HandshakeEnding::ConnectionError, QString::fromLatin1(kConnectionErrorText),
            text(kDisconnectAdvice.section, kDisconnectAdvice.key) + QStringLiteral("\r\n")
                + text(kTryAgainAdvice.section, kTryAgainAdvice.key));
        return;
    }
    arm(kConnectWaitUs, &HandshakeUpload::connectTick);
    ensurePolling();
}

void HandshakeUpload::sendNext()
{
    disarm();
    m_phase = Phase::Sending;
    if (m_packetIndex > lastPacketIndex()) {
        finish();
        return;
    }
    // Whatever waits now answers nothing we are about to send.
    readReply();
    updateProgress();
    const quint8 byte = quint8(m_packets[m_packetIndex - 1][m_characterIndex - 1]);
    const bool written = m_port.writeByte(byte);
    m_lastSent = hexDigits(byte);
    if (!written) {
        setColour(Label1Colour::Blue);
        // A line that refuses every character for as long as a silence is a silent loader.
        const qint64 now = m_scheduler.nowUs();
        if (m_refusedSinceUs < 0) {
            m_refusedSinceUs = now;
        } else if (now - m_refusedSinceUs >= kReplySilenceUs) {
            m_refusedSinceUs = now;
            if (!countRestart())
                return;
            restartPacket();
        }
        arm(kWriteRetryUs, &HandshakeUpload::sendNext);
        return;
    }
    m_refusedSinceUs = -1;
    m_restartPacket = m_packetIndex;
    if (++m_characterIndex > kPacketSize) {
        m_characterIndex = 1;
        ++m_packetIndex;
    }
    setColour(Label1Colour::Normal);
    m_phase = Phase::Waiting;
    if (m_view.showWaiting)
        m_view.showWaiting(m_packetIndex, m_characterIndex);
    arm(kReplySilenceUs, &HandshakeUpload::silence);
    ensurePolling();
}

void HandshakeUpload::handleReply(const QByteArray &reply)
{
    if (reply == kRepeatPacket) {
        restartPacket();
        setColour(Label1Colour::Blue);
        sendNext();
    } else if (reply.startsWith(kEndNow)) {
        finish();
    } else if (reply == kCharacterTaken && m_characterIndex > 1) {
        confirmed();
        sendNext();
    } else if (reply == kPacketStored) {
        // "K" before a packet's tenth character has the packet begun again.
        if (m_characterIndex == 1)
            confirmed();
        else
            restartPacket();
        sendNext();
    } else if (reply == kCharacterTaken || reply == kGiveUp) {
        end(HandshakeEnding::Error, QString::fromLatin1(kErrorText), text(kErrorMessage.section, kErrorMessage.key));
    }
    // Anything else answers nothing: the silence goes on being counted.
}

void HandshakeUpload::silence()
{
    if (const QByteArray reply = readReply(); !reply.isEmpty()) {
        const std::shared_ptr<bool> alive = m_alive;
        handleReply(reply);
        // The reply was an answer after all.
        if (!*alive || m_phase != Phase::Waiting || m_deadline)
            return;
    }
    if (!countRestart())
        return;
    restartPacket();
    setColour(Label1Colour::Magenta);
    sendNext();
}

bool HandshakeUpload::countRestart()
{
    if (++m_restarts > kMaxRestarts) {
        end(HandshakeEnding::TimeOut, QString::fromLatin1(kTimeOutText),
            text(kTimeOutMessage.section, kTimeOutMessage.key));
        return false;
    }
    return true;
}

void HandshakeUpload::restartPacket()
{
    m_packetIndex = m_restartPacket;
    m_characterIndex = 1;
}

void HandshakeUpload::confirmed()
{
    m_restarts = 0;
    // After a packet's "K" a restart begins the next packet.
    m_restartPacket = m_packetIndex;
}

void HandshakeUpload::finish()
{
    m_progress.fine = m_progress.fineMaximum + 1;
    m_progress.coarse = m_progress.coarseMaximum + 1;
    reportProgress(m_progress);
    end(HandshakeEnding::Finished, QString::fromLatin1(kFinishText), text(kSuccessMessage.section, kSuccessMessage.key));
}

void HandshakeUpload::end(HandshakeEnding ending, const QString &label1, const QString &message)
{
    // Nothing of the upload runs any more before the window hears of it: a message box that
    // spins an event loop finds no step left to run.
    m_phase = Phase::Ended;
    m_ending = ending;
    disarm();
    if (m_pollTask) {
        m_scheduler.cancel(m_pollTask);
        m_pollTask = 0;
    }
    unhookPort();
    setLabel1(label1);
    if (m_view.showMessage)
        m_view.showMessage(message);
    m_logStatus = m_log.end();
    if (m_view.ended)
        m_view.ended(ending);
}

void HandshakeUpload::setLabel1(const QString &text)
{
    m_label1 = text;
    if (m_view.setLabel1)
        m_view.setLabel1(text);
}

void HandshakeUpload::setColour(Label1Colour colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    if (m_view.setLabel1Colour)
        m_view.setLabel1Colour(colour);
}

void HandshakeUpload::updateProgress()
{
    HandshakeProgress p = m_progress;
    p.fine = m_packetIndex / 10;
    p.coarse = m_packetIndex - 10 * (m_packetIndex / 10) + 1;
    if (p != m_progress)
        reportProgress(p);
}

void HandshakeUpload::reportProgress(const HandshakeProgress &p)
{
    m_progress = p;
    if (m_view.setProgress)
        m_view.setProgress(p);
}

QString HandshakeUpload::text(const char *section, int key) const
{
    return m_texts ? m_texts(TextKey{section, key}) : QString();
}
