#pragma once

#include "link_port.h"
#include "serial_device.h"

#include <QByteArray>
#include <QString>

// The serial path to the intercom: one port, opened on demand and closed at the end of a
// number sequence. `OpenFailed` records whether the last open attempt failed.
class ComPortLink : public LinkPort {
public:
    explicit ComPortLink(SerialDevice &device);
    ~ComPortLink() override;
    ComPortLink(const ComPortLink &) = delete;
    ComPortLink &operator=(const ComPortLink &) = delete;

    // Choosing another port closes the one held; the next open uses the new name.
    void setPortName(const QString &name);
    const QString &portName() const { return m_portName; }

    bool OpenFailed() const { return m_OpenFailed; }
    // Why the last open attempt failed; empty after a successful one.
    const QString &openFailureReason() const { return m_openFailureReason; }

    // Opens the port unless it is open; the failure, if any, is also kept in `OpenFailed`
    // and `openFailureReason`.
    Status pripojCOMport();
    // One byte at a time, no pauses; false for an empty text only.
    bool zapisCOMport(const QByteArray &text);

    // "OK", or "---" after a failed open.
    QString linkText() const;

    Path path() const override { return Path::Com; }
    // Opens the port when it is closed; false when that fails.
    bool prepareStatusPoll() override;
    bool isOpen() const override;
    // The serial path has no cable to release on a kind switch: connected while open.
    bool connected() const override;
    int waitingCount() override;
    QByteArray drain() override;
    bool writeByte(quint8 byte) override;
    void release() override;
    // "ttyUSB0: OK" (the port's short name, "COM4" on Windows); "---" while no port is named.
    QString statusPanelText() override;

private:
    SerialDevice &m_device;
    QString m_portName;
    bool m_OpenFailed = false;
    QString m_openFailureReason;
};
