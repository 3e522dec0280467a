#pragma once

#include "device_endpoint.h"
#include "scheduler.h"
#include "serial_device.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// A serial port whose line leads to an emulated device. Bytes the PC writes reach the
// device's `receive`; bytes the device transmits wait in the receive buffer while the port is
// open and are announced through `dataArrived`. With a scheduler each byte takes its
// character time on the line in either direction; without one bytes pass at once, inside the
// call that sent them. Open failures are switched on by name, worded as for a real port.
class EmulatedSerialDevice : public SerialDevice {
public:
    // 8N1 at 9600 bit/s: ten bits per byte, 1041.7 µs, rounded up so the line never runs fast.
    static constexpr qint64 kByteTimeUs = 1042;
    static constexpr const char *kDefaultGroup = "dialout";

    // `byteTimeUs` is the character time of the line's rate (the keypad's 2400 bit/s: 4167 µs).
    explicit EmulatedSerialDevice(DeviceEndpoint &device, Scheduler *scheduler = nullptr,
                                  qint64 byteTimeUs = kByteTimeUs);
    ~EmulatedSerialDevice() override;
    EmulatedSerialDevice(const EmulatedSerialDevice &) = delete;
    EmulatedSerialDevice &operator=(const EmulatedSerialDevice &) = delete;

    Status open(const QString &name) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int bytesAvailable() const override { return int(m_received.size()); }
    QByteArray readAll() override;
    bool write(quint8 byte) override;

    // The port vanishes; an open port closes, as when its adapter is unplugged.
    void setMissing(bool missing);
    // Another program holds the port.
    void setBusy(bool busy) { m_busy = busy; }
    // The installer may not open the port; `group` owns the device node.
    void setPermissionDenied(bool denied, const QString &group = QString::fromLatin1(kDefaultGroup));

    // The name of the last successful open.
    const QString &openedName() const { return m_openedName; }
    int openCount() const { return m_openCount; }

private:
    void transmitted(quint8 byte);
    // Runs `task` once the line is free in the direction whose end time is `lineFreeUs`.
    void onLine(qint64 &lineFreeUs, std::function<void()> task);
    void cancelPending();

    DeviceEndpoint &m_device;
    Scheduler *m_scheduler;
    qint64 m_byteTimeUs;
    bool m_open = false;
    bool m_missing = false;
    bool m_busy = false;
    bool m_permissionDenied = false;
    QString m_group;
    QString m_openedName;
    int m_openCount = 0;
    QByteArray m_received;
    qint64 m_toDeviceFreeUs = 0;
    qint64 m_toPcFreeUs = 0;
    QSet<Scheduler::TaskId> m_pending;
};
