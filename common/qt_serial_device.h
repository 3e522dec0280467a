#pragma once

#include "serial_device.h"

#include <QSerialPort>

#include <mutex>

// A real serial port. Data arrival is reported from the event loop; a port that disappears
// while open (adapter unplugged, pseudo-terminal hung up) closes itself so that the next
// open attempt starts afresh. The line is 8 data bits, no parity, 1 stop bit, no flow control.
class QtSerialDevice : public SerialDevice {
public:
    // The intercom's line rate; the keypad's is 2400 bit/s.
    static constexpr qint32 kBaudRate = 9600;

    explicit QtSerialDevice(qint32 baudRate = kBaudRate);
    ~QtSerialDevice() override;
    QtSerialDevice(const QtSerialDevice &) = delete;
    QtSerialDevice &operator=(const QtSerialDevice &) = delete;

    // Opening another port closes the one held.
    Status open(const QString &name) override;
    void close() override;
    bool isOpen() const override;
    int bytesAvailable() const override;
    QByteArray readAll() override;
    bool write(quint8 byte) override;

    // Whether `writeFromAnyThread` may be used on this platform.
    static bool canWriteFromAnyThread();
    // Writes one byte straight to the open port, from any thread (a line pacer's); closing the
    // port waits for it. False when the port is closed or refuses the byte.
    bool writeFromAnyThread(quint8 byte);

private:
    QSerialPort m_port;
    qint32 m_baudRate;
    QString m_location;
    std::mutex m_writeMutex;
    int m_fd = -1; // the open port's descriptor, under m_writeMutex
};
