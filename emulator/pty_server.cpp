/*
 * Offers an emulated device to other programs as a pseudo-terminal. Bytes read from the master go
 * to the device's `receive`, either at once or, after `setIncomingByteTime`, one per character
 * time through `m_incoming` and `deliverIncoming`. Bytes the device transmits collect in
 * `m_pending`, and `flush` writes them as far as the terminal has room. The device may cause
 * `close` while it handles a byte, so both delivery loops check `isOpen` after each one.
 */
#include "pty_server.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPty, "vorix.emulator.pty", QtWarningMsg)

namespace {

constexpr int kReadChunk = 512;
constexpr int kNameSize = 128;

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyServer::PtyServer(DeviceEndpoint &device, QObject *parent) : QObject(parent), m_device(device)
{
}

PtyServer::~PtyServer()
{
    close();
}

Status PtyServer::open()
{
    if (isOpen())
        return {};
    // Non-blocking mode is essential: `readMaster` and `flush` loop until the call reports EAGAIN
    // and would otherwise hang the event loop.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return Status::failure(systemError("posix_openpt"));
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        // The message is built before `::close`, which may overwrite `errno`.
        const Status failed = Status::failure(systemError("grantpt/unlockpt"));
        ::close(master);
        return failed;
    }
    char name[kNameSize];
    if (ptsname_r(master, name, sizeof name) != 0) {
        const Status failed = Status::failure(systemError("ptsname"));
        ::close(master);
        return failed;
    }
    const QString path = QString::fromLocal8Bit(name);
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const Status failed = Status::failure(systemError("open slave"));
        ::close(master);
        return failed;
    }
    // No echo, no line editing, no character translation: the line carries binary bytes.
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        // A pseudo-terminal does not slow its bytes to this rate; delay towards the device comes
        // only from `setIncomingByteTime`.
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave, TCSANOW, &tio);
    }

    m_master = master;
    m_slave = slave;
    m_slavePath = path;
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readMaster(); });
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // A descriptor with room is writable all the time, so this notifier would fire without pause.
    // `flush` turns it on only while bytes are left over.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { flush(); });
    m_device.transmit = [this](quint8 byte) { send(byte); };
    return {};
}

void PtyServer::close()
{
    if (!isOpen())
        return;
    // Detached first, so the device cannot send into a descriptor that is being closed.
    m_device.transmit = nullptr;
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    ::close(m_slave);
    ::close(m_master);
    m_slave = -1;
    m_master = -1;
    m_pending.clear();
    m_incoming.clear();
    if (m_incomingTask && m_scheduler)
        m_scheduler->cancel(m_incomingTask);
    m_incomingTask = 0;
}

void PtyServer::readMaster()
{
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            if (m_scheduler) {
                // With nothing waiting, the line's clock moves up to now, so a pause does not let
                // the next bytes through early. With bytes waiting it stays, and the new ones
                // queue up behind them.
                if (m_incoming.isEmpty())
                    m_incomingFreeUs = qMax(m_incomingFreeUs, m_scheduler->nowUs());
                m_incoming.append(buffer, n);
                if (!m_incomingTask)
                    m_incomingTask = m_scheduler->afterUs(m_incomingFreeUs + m_byteTimeUs - m_scheduler->nowUs(),
                                                          [this] { deliverIncoming(); });
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                m_device.receive(quint8(buffer[i]));
                // After a close the master is -1 and the rest of the chunk has no one to go to.
                if (!isOpen())
                    return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // EIO comes only when no slave descriptor is open, which our own prevents; stop reading
        // rather than spin on a descriptor that stays readable.
        qCWarning(lcPty).noquote() << (n == 0 ? QStringLiteral("pseudo-terminal closed") : systemError("read"));
        m_readNotifier->setEnabled(false);
        return;
    }
}

void PtyServer::setIncomingByteTime(Scheduler *scheduler, qint64 byteTimeUs)
{
    // A time of zero or less turns pacing off, which the rest of the code recognises by the null
    // scheduler.
    m_scheduler = byteTimeUs > 0 ? scheduler : nullptr;
    m_byteTimeUs = byteTimeUs;
}

void PtyServer::deliverIncoming()
{
    m_incomingTask = 0;
    const qint64 now = m_scheduler->nowUs();
    // Every byte whose wire time has passed, however late this step ran.
    while (!m_incoming.isEmpty() && m_incomingFreeUs + m_byteTimeUs <= now) {
        m_incomingFreeUs += m_byteTimeUs;
        const quint8 byte = quint8(m_incoming.at(0));
        // Taken out before the device sees it, since a close during `receive` clears this buffer.
        m_incoming.remove(0, 1);
        m_device.receive(byte);
        if (!isOpen())
            return;
    }
    if (!m_incoming.isEmpty())
        m_incomingTask = m_scheduler->afterUs(m_incomingFreeUs + m_byteTimeUs - now, [this] { deliverIncoming(); });
}

void PtyServer::send(quint8 byte)
{
    // Goes behind anything still waiting, so bytes keep their order when the terminal is full.
    m_pending += char(byte);
    flush();
}

void PtyServer::flush()
{
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            // A write may take only part: if 3 of 5 bytes went, the last 2 stay at the front for
            // the next round.
            m_pending.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        qCWarning(lcPty).noquote() << systemError("write");
        // On any other error the waiting bytes are given up, which ends the loop and leaves the
        // notifier off instead of retrying endlessly.
        m_pending.clear();
    }
    // The PC is not reading and the terminal's buffer is full: wait until it has room.
    m_writeNotifier->setEnabled(!m_pending.isEmpty());
}
