#pragma once

#include "device_endpoint.h"
#include "result.h"
#include "scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Serves a device on a pseudo-terminal: the PC opens the slave path as its serial port, the
// master side carries the device's bytes. The server holds a slave descriptor of its own, so the
// terminal keeps its raw settings and survives the PC closing and reopening the port; as a
// consequence it cannot tell when the PC opens or closes, and never calls lineOpened/lineClosed.
// Baud rate and framing that the PC sets on the slave mean nothing to a pseudo-terminal.
class PtyServer : public QObject {
    Q_OBJECT
public:
    explicit PtyServer(DeviceEndpoint &device, QObject *parent = nullptr);
    ~PtyServer() override;

    Status open();
    void close();
    bool isOpen() const { return m_master >= 0; }
    // The path the PC opens, such as /dev/pts/7; empty until open.
    QString slavePath() const { return m_slavePath; }
    // A pseudo-terminal has no line: what the PC writes is there at once. With a byte time set,
    // each byte reaches the device only after it would have crossed a real line, one after the
    // other, as replies of a paced device do the other way.
    void setIncomingByteTime(Scheduler *scheduler, qint64 byteTimeUs);

private:
    void readMaster();
    void deliverIncoming();
    void send(quint8 byte);
    void flush();

    DeviceEndpoint &m_device;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pending;  // bytes the terminal had no room for yet
    Scheduler *m_scheduler = nullptr;
    qint64 m_byteTimeUs = 0;
    QByteArray m_incoming; // bytes from the PC still on their way
    qint64 m_incomingFreeUs = 0;
    Scheduler::TaskId m_incomingTask = 0;
};
