#include "qt_serial_device.h"

#include "serial_ports.h"

#include <QFile>
#include <QLoggingCategory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

Q_LOGGING_CATEGORY(lcSerial, "vorix.link.serial", QtInfoMsg)

#ifdef Q_OS_UNIX
QString groupName(gid_t gid)
{
    // Group entries with many members outgrow the suggested size; 64 KiB covers them.
    constexpr long kFallbackBufferSize = 65536;
    const long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size_t(suggested > 0 ? qMax(suggested, kFallbackBufferSize) : kFallbackBufferSize));
    group entry {};
    group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// Qt reports a missing node, a node we may not open and a port locked by another program
// alike as errors of a few kinds; the device node itself tells which one it is.
Status checkDeviceNode(const QString &location)
{
    const QByteArray path = QFile::encodeName(location);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Status::failure(SerialOpenFailure::missing(location));
        return {};
    }
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return {};
    const bool groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    return Status::failure(SerialOpenFailure::permissionDenied(location, groupMayOpen ? groupName(st.st_gid) : QString()));
}
#endif

} // namespace

QtSerialDevice::QtSerialDevice(qint32 baudRate) : m_baudRate(baudRate)
{
    QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] {
        if (dataArrived)
            dataArrived(bytesAvailable());
    });
    // A hung-up or unplugged port keeps failing every read, over and over: close it, and the
    // next open attempt finds out whether it came back. Queued, because the error is reported
    // from inside the port's own notifier.
    QObject::connect(
        &m_port, &QSerialPort::errorOccurred, &m_port,
        [this](QSerialPort::SerialPortError error) {
            const bool lineLost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError
                || error == QSerialPort::WriteError;
            if (lineLost && m_port.isOpen()) {
                qCDebug(lcSerial) << "port" << m_location << "went away:" << m_port.errorString();
                close();
            }
        },
        Qt::QueuedConnection);
}

QtSerialDevice::~QtSerialDevice()
{
    close();
}

Status QtSerialDevice::open(const QString &name)
{
    const QString location = resolvePortName(name);
    if (m_port.isOpen()) {
        if (location == m_location)
            return {};
        close();
    }
    if (location.isEmpty())
        return Status::failure(SerialOpenFailure::noPort());
#ifdef Q_OS_UNIX
    if (Status node = checkDeviceNode(location); !node)
        return node;
#endif
    m_port.setPortName(location);
    m_port.setBaudRate(m_baudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        const QString detail = m_port.errorString();
        m_port.clearError();
        switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return Status::failure(SerialOpenFailure::missing(location));
        case QSerialPort::PermissionError:
            // The node itself may be opened (checked above), so the port is locked or held
            // exclusively; on Windows this is the only meaning of the error.
            return Status::failure(SerialOpenFailure::busy(location));
        default:
            return Status::failure(QStringLiteral("Serial port %1: %2").arg(location, detail));
        }
    }
    m_location = location;
    {
        std::lock_guard lock(m_writeMutex);
        m_fd = int(m_port.handle());
    }
    // DTR off and RTS on, as the maker's cables expect; pseudo-terminals have no modem lines.
    if (!m_port.setDataTerminalReady(false) || !m_port.setRequestToSend(true)) {
        qCDebug(lcSerial) << "port" << location << "has no modem lines:" << m_port.errorString();
        m_port.clearError();
    }
    return {};
}

void QtSerialDevice::close()
{
    std::lock_guard lock(m_writeMutex);
    m_fd = -1;
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
    m_location.clear();
}

bool QtSerialDevice::isOpen() const
{
    return m_port.isOpen();
}

int QtSerialDevice::bytesAvailable() const
{
    return m_port.isOpen() ? int(m_port.bytesAvailable()) : 0;
}

QByteArray QtSerialDevice::readAll()
{
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

bool QtSerialDevice::write(quint8 byte)
{
    if (canWriteFromAnyThread())
        return writeFromAnyThread(byte);
    if (!m_port.isOpen())
        return false;
    const char c = char(byte);
    return m_port.write(&c, 1) == 1;
}

bool QtSerialDevice::canWriteFromAnyThread()
{
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

bool QtSerialDevice::writeFromAnyThread(quint8 byte)
{
#ifdef Q_OS_UNIX
    // The port is non-blocking; a full output buffer gets this long to take the byte (one byte
    // at 2400 bit/s is about 4 ms on the wire).
    constexpr int kFullBufferWaitMs = 100;
    std::lock_guard lock(m_writeMutex);
    if (m_fd < 0)
        return false;
    const char c = char(byte);
    for (;;) {
        const ssize_t n = ::write(m_fd, &c, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, kFullBufferWaitMs) > 0 && (p.revents & POLLOUT))
                continue;
        }
        return false;
    }
#else
    Q_UNUSED(byte);
    return false;
#endif
}
