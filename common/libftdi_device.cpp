#include "libftdi_device.h"

#include <algorithm>

namespace {

int statusOf(int libftdiResult)
{
    return libftdiResult < 0 ? FtStatus::kIoError : FtStatus::kOk;
}

} // namespace

LibFtdiDevice::LibFtdiDevice(std::unique_ptr<FtdiUsbCalls> calls)
    : m_calls(std::move(calls)), m_packetSize(m_calls->packetSize())
{
}

int LibFtdiDevice::setBaudRate(int rate)
{
    return statusOf(m_calls->setBaudRate(rate));
}

int LibFtdiDevice::read(quint8 *buffer, int max)
{
    if (max <= 0)
        return 0;
    if (m_queued.isEmpty() && fill() < 0)
        return -1;
    const int count = int(qMin<qsizetype>(max, m_queued.size()));
    std::copy_n(m_queued.constData(), count, buffer);
    m_queued.remove(0, count);
    return count;
}

int LibFtdiDevice::write(const quint8 *data, int count)
{
    const int written = m_calls->write(data, count);
    return written < 0 ? -1 : written;
}

int LibFtdiDevice::queueCount()
{
    if (fill() < 0)
        return -1;
    return int(m_queued.size());
}

int LibFtdiDevice::setDtr(bool high)
{
    return statusOf(m_calls->setDtr(high));
}

int LibFtdiDevice::setRts(bool high)
{
    return statusOf(m_calls->setRts(high));
}

int LibFtdiDevice::setBitMode(quint8 mask, quint8 mode)
{
    return statusOf(m_calls->setBitMode(mask, mode));
}

// One bulk-in transfer appended to the queue without its status bytes; -1 on a USB error.
int LibFtdiDevice::fill()
{
    if (m_packetSize <= kStatusBytes)
        return -1;
    const int payload = m_packetSize - kStatusBytes;
    // Only whole packets can be asked for (a partial one overflows the transfer), and only as many
    // as the queue has room for, so nothing received is ever dropped.
    const int room = kMaxQueued - int(m_queued.size());
    const int packets = std::min(std::max(kReadChunk / m_packetSize, 1), room / payload);
    if (packets <= 0)
        return 0;
    m_transfer.resize(std::size_t(packets) * std::size_t(m_packetSize));
    const int got = m_calls->bulkRead(m_transfer.data(), int(m_transfer.size()));
    if (got < 0)
        return -1;
    const int received = std::min(got, int(m_transfer.size()));
    for (int start = 0; start < received; start += m_packetSize) {
        const int end = std::min(start + m_packetSize, received);
        if (end > start + kStatusBytes)
            m_queued.append(reinterpret_cast<const char *>(m_transfer.data()) + start + kStatusBytes,
                            end - start - kStatusBytes);
    }
    return 0;
}
