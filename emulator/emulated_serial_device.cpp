/*
 * Joins an emulated device to the port interface the PC side uses. Both directions go through
 * `onLine`, each with its own end time, so traffic one way does not delay the other. Tasks still
 * under way are listed in `m_pending`, so that `close` and the destructor can cancel them before
 * they touch a closed port or a destroyed object.
 */
#include "emulated_serial_device.h"

#include <memory>
#include <utility>

EmulatedSerialDevice::EmulatedSerialDevice(DeviceEndpoint &device, Scheduler *scheduler, qint64 byteTimeUs)
    : m_device(device), m_scheduler(scheduler), m_byteTimeUs(byteTimeUs)
{
    m_device.transmit = [this](quint8 byte) { transmitted(byte); };
}

EmulatedSerialDevice::~EmulatedSerialDevice()
{
    cancelPending();
    m_device.transmit = nullptr;
}

Status EmulatedSerialDevice::open(const QString &name)
{
    if (m_open)
        return {};
    if (name.isEmpty())
        return Status::failure(SerialOpenFailure::noPort());
    if (m_missing)
        return Status::failure(SerialOpenFailure::missing(name));
    if (m_permissionDenied)
        return Status::failure(SerialOpenFailure::permissionDenied(name, m_group));
    if (m_busy)
        return Status::failure(SerialOpenFailure::busy(name));
    m_open = true;
    m_openedName = name;
    ++m_openCount;
    m_device.lineOpened();
    return {};
}

void EmulatedSerialDevice::close()
{
    if (!m_open)
        return;
    // Bytes still on the line are dropped in both directions, before the device hears that the
    // line has closed.
    cancelPending();
    m_open = false;
    m_received.clear();
    m_toDeviceFreeUs = m_toPcFreeUs = 0;
    m_device.lineClosed();
}

QByteArray EmulatedSerialDevice::readAll()
{
    return std::exchange(m_received, QByteArray());
}

bool EmulatedSerialDevice::write(quint8 byte)
{
    if (!m_open)
        return false;
    onLine(m_toDeviceFreeUs, [this, byte] { m_device.receive(byte); });
    return true;
}

void EmulatedSerialDevice::setMissing(bool missing)
{
    m_missing = missing;
    if (missing)
        close();
}

void EmulatedSerialDevice::setPermissionDenied(bool denied, const QString &group)
{
    m_permissionDenied = denied;
    m_group = group;
}

void EmulatedSerialDevice::transmitted(quint8 byte)
{
    // Nobody listens on a closed port: the byte is lost, as on a real line.
    if (!m_open)
        return;
    onLine(m_toPcFreeUs, [this, byte] {
        m_received.append(char(byte));
        if (dataArrived)
            dataArrived(int(m_received.size()));
    });
}

void EmulatedSerialDevice::onLine(qint64 &lineFreeUs, std::function<void()> task)
{
    if (!m_scheduler) {
        task();
        return;
    }
    const qint64 now = m_scheduler->nowUs();
    // A byte starts when the one before it has ended, or now if the line is idle. At 1042 µs per
    // byte, two bytes sent at time 0 arrive at 1042 and 2084.
    lineFreeUs = qMax(lineFreeUs, now) + m_byteTimeUs;
    // The task must remove its own id, which is known only once `afterUs` has returned, so both
    // share a holder filled in afterwards.
    auto id = std::make_shared<Scheduler::TaskId>(0);
    *id = m_scheduler->afterUs(lineFreeUs - now, [this, id, task = std::move(task)] {
        m_pending.remove(*id);
        task();
    });
    m_pending.insert(*id);
}

void EmulatedSerialDevice::cancelPending()
{
    if (m_scheduler) {
        for (Scheduler::TaskId id : std::as_const(m_pending))
            m_scheduler->cancel(id);
    }
    m_pending.clear();
}
