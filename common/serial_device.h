#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A serial port as the serial link path uses it: a real port on QSerialPort or an emulated
// line to an emulated device. The line settings are fixed by the implementation (9600 bit/s
// 8N1, no flow control, DTR off, RTS on for the intercom).
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // `name` is what the platform calls the port ("ttyUSB0", "COM4") or a device path
    // ("/dev/pts/5"). The failure text says why the port did not open.
    virtual Status open(const QString &name) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual int bytesAvailable() const = 0;
    virtual QByteArray readAll() = 0;
    // False when the byte was not accepted (port closed or write error).
    virtual bool write(quint8 byte) = 0;

    // Called with the count of waiting bytes whenever data arrives.
    std::function<void(int)> dataArrived;
};

// Why a port did not open, worded the same for every implementation.
namespace SerialOpenFailure {

inline QString noPort()
{
    return QStringLiteral("No serial port chosen");
}

inline QString missing(const QString &port)
{
    return QStringLiteral("Serial port %1 does not exist").arg(port);
}

inline QString busy(const QString &port)
{
    return QStringLiteral("Serial port %1 is in use by another program").arg(port);
}

// `group` owns the device node and may read and write it; empty when no group can help.
inline QString permissionDenied(const QString &port, const QString &group)
{
    if (group.isEmpty())
        return QStringLiteral("Serial port %1: permission denied").arg(port);
    return QStringLiteral("Serial port %1: permission denied: add your user to the group '%2' "
                          "(sudo usermod -aG %2 $USER) and log in again")
        .arg(port, group);
}

} // namespace SerialOpenFailure
