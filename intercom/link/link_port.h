#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class BytePacer;

// The road to the intercom as the communication controller sees it: the FTDI cable of the
// link manager or a serial port. The two paths differ only where these operations say so.
class LinkPort {
public:
    enum class Path { Ftdi, Com };
    virtual ~LinkPort() = default;

    virtual Path path() const = 0;
    // Start of a status poll: open the cable or the port when none is held. False when the
    // poll cannot go on this tick (a serial port that fails to open ends the tick silently).
    virtual bool prepareStatusPoll() = 0;
    // A cable is held (FTDI) or the port is open (serial).
    virtual bool isOpen() const = 0;
    // FTDI: the cable of the expected kind was opened; false after a kind switch or after the
    // serial path was chosen, which makes the next exchange tick release the cable.
    virtual bool connected() const = 0;
    // Received bytes waiting.
    virtual int waitingCount() = 0;
    // Reads and returns everything waiting (FTDI: opens the cable first when none is held).
    virtual QByteArray drain() = 0;
    // Writes one byte; false when it was not accepted.
    virtual bool writeByte(quint8 byte) = 0;
    // Closes the cable between polls (FTDI) or the port at the end of a number sequence (serial).
    virtual void release() = 0;
    // "USB: OK-Tavik" or "COM4: OK", the first panel of the status bar.
    virtual QString statusPanelText() = 0;

    // A real line has a pacer that sends bytes with their pauses on a thread of its own; an
    // emulated one has none, and its pauses are steps of the scheduler.
    BytePacer *pacer() const { return m_pacer; }
    void setPacer(BytePacer *pacer) { m_pacer = pacer; }

    // Serial path: called with the count of waiting bytes whenever data arrives; the FTDI path
    // polls `waitingCount` from the exchange tick instead.
    std::function<void(int)> dataReceived;

private:
    BytePacer *m_pacer = nullptr;
};
