#pragma once

#include <QtGlobal>

// The USB requests one open FTDI chip answers. Results follow libftdi: negative on failure.
// Every call is bounded by a time-out, so none of them waits for a reply to finish.
class FtdiUsbCalls {
public:
    virtual ~FtdiUsbCalls() = default;
    // Exactly one bulk-in transfer into `buffer`, whose `size` is a whole number of packets. The
    // chip starts every packet it sends with two modem-status bytes; they are returned as received.
    // The raw count received, or a negative error.
    virtual int bulkRead(quint8 *buffer, int size) = 0;
    // The count written, or a negative error.
    virtual int write(const quint8 *data, int count) = 0;
    virtual int setDtr(bool high) = 0;
    virtual int setRts(bool high) = 0;
    virtual int setBaudRate(int rate) = 0;
    virtual int setBitMode(quint8 mask, quint8 mode) = 0;
    // The bulk-in packet size, status bytes included: 64 at full speed, 512 at high speed.
    virtual int packetSize() const = 0;
};
