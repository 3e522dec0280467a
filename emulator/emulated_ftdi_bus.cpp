/*
 * Emulates serial cables in memory, so that code written for a driver handle can talk to an
 * emulated device. The bus list, the open handle and any waiting send task share one Cable, whose
 * attached and open flags decide whether bytes still flow. Written bytes go to the device's
 * receive, at once or through a timed queue. Bytes the device transmits collect in the cable until
 * the handle reads them. Pulling a cable clears its attached flag but leaves the object alive, so
 * an old handle gets errors instead of a dangling pointer.
 */
#include "emulated_ftdi_bus.h"

#include <algorithm>
#include <deque>

struct EmulatedFtdiBus::Cable {
    QByteArray description;
    QByteArray serial;
    DeviceEndpoint *device = nullptr;
    Scheduler *scheduler = nullptr; // null when bytes pass at once
    bool attached = true;
    bool open = false;
    int baudRate = kDefaultBaudRate;
    QByteArray received;            // from the device, waiting for the PC
    std::deque<quint8> toDevice;    // paced bytes not yet on the far end
    // Meaningful only while sending is true; the old id stays here after its task has run.
    Scheduler::TaskId sendTask = 0;
    bool sending = false;
    Counters counters;

    void stopSending()
    {
        if (sending && scheduler)
            scheduler->cancel(sendTask);
        sending = false;
        toDevice.clear();
    }

    // One task carries one byte and then arms the next. The task holds a shared pointer, so the
    // cable outlives the wait, and the rate is read anew for each byte.
    void scheduleNext(const std::shared_ptr<Cable> &self)
    {
        sending = true;
        sendTask = scheduler->afterUs(byteTimeUs(baudRate), [self] {
            // Cleared before the device gets the byte, so that a write made from inside receive
            // can start a task itself. The check after the call then avoids a second one.
            self->sending = false;
            if (!self->attached || self->toDevice.empty())
                return;
            const quint8 byte = self->toDevice.front();
            self->toDevice.pop_front();
            self->device->receive(byte);
            if (self->attached && !self->sending && !self->toDevice.empty())
                self->scheduleNext(self);
        });
    }
};

class EmulatedFtdiBus::Device : public FtdiDevice {
public:
    explicit Device(std::shared_ptr<Cable> cable) : m_cable(std::move(cable)) {}

    // Bytes still on their way are dropped, as the driver purges on close.
    ~Device() override
    {
        Cable &c = *m_cable;
        c.stopSending();
        // Closed before the device is told, so anything it transmits over this cable from
        // lineClosed is discarded. A pulled cable's device is not told at all.
        c.open = false;
        c.received.clear();
        ++c.counters.closes;
        if (c.attached)
            c.device->lineClosed();
    }

    int setBaudRate(int rate) override
    {
        if (!m_cable->attached)
            return FtStatus::kIoError;
        if (rate <= 0)
            return FtStatus::kInvalidParameter;
        // A byte already waiting keeps its old delay; the new rate counts from the next one
        // scheduled.
        m_cable->baudRate = rate;
        m_cable->counters.baudRate = rate;
        return FtStatus::kOk;
    }

    int read(quint8 *buffer, int max) override
    {
        Cable &c = *m_cable;
        if (!c.attached)
            return -1;
        // With five bytes waiting and a max of 3, three are copied and two stay. A negative max
        // counts as 0, and an empty queue gives 0, which differs from the -1 of a pulled cable.
        const int count = int(qMin<qsizetype>(qMax(max, 0), c.received.size()));
        std::copy_n(c.received.constData(), count, buffer);
        c.received.remove(0, count);
        c.counters.bytesRead += count;
        return count;
    }

    int write(const quint8 *data, int count) override
    {
        Cable &c = *m_cable;
        if (!c.attached)
            return -1;
        ++c.counters.writes;
        if (c.scheduler) {
            c.toDevice.insert(c.toDevice.end(), data, data + count);
            // Paced bytes count as written once queued, although the device hears them later.
            c.counters.bytesWritten += count;
            if (!c.sending)
                c.scheduleNext(m_cable);
            return count;
        }
        // The device may pull the cable while it handles a byte; the rest is then refused.
        for (int i = 0; i < count; ++i) {
            if (!c.attached)
                return i;
            // Counted before delivery, so the byte on which the device pulls the cable is
            // included: pulled on the second of five, the call returns 2.
            ++c.counters.bytesWritten;
            c.device->receive(data[i]);
        }
        return count;
    }

    int queueCount() override { return m_cable->attached ? int(m_cable->received.size()) : -1; }

    int setDtr(bool high) override
    {
        if (!m_cable->attached)
            return FtStatus::kIoError;
        // The line level is only recorded; the device does not see it.
        m_cable->counters.dtrHigh = high;
        return FtStatus::kOk;
    }

    int setRts(bool high) override
    {
        if (!m_cable->attached)
            return FtStatus::kIoError;
        m_cable->counters.rtsHigh = high;
        return FtStatus::kOk;
    }

    int setBitMode(quint8 mask, quint8 mode) override
    {
        if (!m_cable->attached)
            return FtStatus::kIoError;
        m_cable->counters.bitMask = mask;
        m_cable->counters.bitMode = mode;
        return FtStatus::kOk;
    }

private:
    std::shared_ptr<Cable> m_cable;
};

EmulatedFtdiBus::EmulatedFtdiBus(Scheduler *scheduler, bool paced) : m_scheduler(scheduler), m_paced(paced) {}

EmulatedFtdiBus::~EmulatedFtdiBus()
{
    // Handles that outlive the bus fail like pulled cables.
    for (const auto &list : {m_cables, m_pulled}) {
        for (const auto &cable : list) {
            // This may call the scheduler, so a paced bus has to be destroyed before its
            // scheduler.
            cable->stopSending();
            cable->attached = false;
        }
    }
}

void EmulatedFtdiBus::addCable(const QByteArray &description, const QByteArray &serial, DeviceEndpoint *device)
{
    auto cable = std::make_shared<Cable>();
    cable->description = description;
    cable->serial = serial;
    cable->device = device;
    cable->scheduler = m_paced ? m_scheduler : nullptr;
    routeTransmit(cable);
    m_cables.append(std::move(cable));
}

// A device behind several cables answers on the one opened last.
void EmulatedFtdiBus::routeTransmit(const std::shared_ptr<Cable> &cable)
{
    // The callback lives in the device, so it holds the cable weakly and does not keep it alive
    // after the bus and handle are gone.
    cable->device->transmit = [weak = std::weak_ptr<Cable>(cable)](quint8 byte) {
        // Without an open handle the bytes go nowhere.
        if (auto c = weak.lock(); c && c->attached && c->open)
            c->received.append(char(byte));
    };
}

void EmulatedFtdiBus::addCable(const CableIdentity &cable, DeviceEndpoint *device)
{
    addCable(QByteArray(cable.description), QByteArray(cable.serial), device);
}

void EmulatedFtdiBus::removeCable(const QByteArray &serial)
{
    // This local pointer keeps the cable alive between leaving one list and entering the other.
    const std::shared_ptr<Cable> cable = attached(serial);
    if (!cable)
        return;
    cable->stopSending();
    cable->attached = false;
    cable->received.clear();
    m_cables.removeOne(cable);
    m_pulled.append(cable);
}

std::shared_ptr<EmulatedFtdiBus::Cable> EmulatedFtdiBus::attached(const QByteArray &serial) const
{
    for (const auto &cable : m_cables) {
        if (cable->serial == serial)
            return cable;
    }
    return nullptr;
}

bool EmulatedFtdiBus::isOpen(const QByteArray &serial) const
{
    const std::shared_ptr<Cable> cable = attached(serial);
    return cable && cable->open;
}

EmulatedFtdiBus::Counters EmulatedFtdiBus::counters(const QByteArray &serial) const
{
    if (const std::shared_ptr<Cable> cable = attached(serial))
        return cable->counters;
    // Searched from the newest, since a serial may have been plugged in and pulled several times,
    // each time with fresh counters.
    for (auto it = m_pulled.crbegin(); it != m_pulled.crend(); ++it) {
        if ((*it)->serial == serial)
            return (*it)->counters;
    }
    return {};
}

qint64 EmulatedFtdiBus::byteTimeUs(int baudRate)
{
    // A rate of zero or less is taken as 1, which avoids a division by zero. Adding half the rate
    // rounds to the nearest: at 9600, 10004800 / 9600 gives 1042.
    const qint64 rate = qMax(baudRate, 1);
    return (kBitsPerByte * qint64(1000000) + rate / 2) / rate;
}

int EmulatedFtdiBus::deviceCount(quint32 &count)
{
    if (m_countStatus != FtStatus::kOk)
        return m_countStatus;
    count = quint32(m_cables.size());
    return FtStatus::kOk;
}

int EmulatedFtdiBus::description(int index, QByteArray &description)
{
    if (m_descriptionStatus != FtStatus::kOk)
        return m_descriptionStatus;
    if (index < 0 || index >= m_cables.size())
        return FtStatus::kDeviceNotFound;
    description = m_cables.at(index)->description;
    return FtStatus::kOk;
}

std::unique_ptr<FtdiDevice> EmulatedFtdiBus::open(const QByteArray &serial, int &status)
{
    const std::shared_ptr<Cable> cable = attached(serial);
    if (!cable) {
        status = FtStatus::kDeviceNotFound;
        return nullptr;
    }
    if (cable->open) {
        ++cable->counters.refusedOpens;
        status = FtStatus::kDeviceNotOpened;
        return nullptr;
    }
    cable->open = true;
    // Repeated at each open, because another cable to the same device may have taken over its
    // transmit since.
    routeTransmit(cable);
    cable->baudRate = kDefaultBaudRate;
    ++cable->counters.opens;
    status = FtStatus::kOk;
    // Called after the cable is open and routed, so a greeting sent from lineOpened reaches the
    // receive queue.
    cable->device->lineOpened();
    return std::make_unique<Device>(cable);
}
