#pragma once

#include "ftdi_bus.h"
#include "ftdi_usb_calls.h"

#include <QByteArray>

#include <memory>
#include <vector>

// An open cable of the libftdi backend. libftdi has no queue-status call, so received bytes are
// kept in our own queue; each read or queue count asks the chip once for what it holds and
// returns, so the caller's thread never waits for the rest of a reply.
class LibFtdiDevice : public FtdiDevice {
public:
    // What the D2XX driver buffers for one device; more waits in the chip until it is read.
    static constexpr int kMaxQueued = 65536;
    // The largest bulk-in transfer asked for, as libftdi's own reads use.
    static constexpr int kReadChunk = 4096;
    static constexpr int kStatusBytes = 2;

    explicit LibFtdiDevice(std::unique_ptr<FtdiUsbCalls> calls);

    int setBaudRate(int rate) override;
    int read(quint8 *buffer, int max) override;
    int write(const quint8 *data, int count) override;
    int queueCount() override;
    int setDtr(bool high) override;
    int setRts(bool high) override;
    int setBitMode(quint8 mask, quint8 mode) override;

private:
    int fill();

    std::unique_ptr<FtdiUsbCalls> m_calls;
    int m_packetSize;
    std::vector<quint8> m_transfer;
    QByteArray m_queued;
};
