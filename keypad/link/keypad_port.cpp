/*
 * Drives the keypad's line over an FTDI adapter or a serial device. In both classes open() ends in
 * a scheduler task that calls `done`, on success and on failure, so the caller is never
 * re-entered. Each class keeps a single task id, through which a re-open or the destructor cancels
 * what is pending; the `done` of a cancelled open is never called.
 */
#include "keypad_port.h"

#include "serial_ports.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeypadLink, "vorix.keypad.link", QtWarningMsg)

FtdiKeypadPort::FtdiKeypadPort(FtdiBus &bus, Scheduler &scheduler) : m_bus(bus), m_scheduler(scheduler) {}

FtdiKeypadPort::~FtdiKeypadPort()
{
    if (m_task)
        m_scheduler.cancel(m_task);
}

void FtdiKeypadPort::after(qint64 ms, std::function<void()> task)
{
    m_task = m_scheduler.after(ms, [this, task = std::move(task)] {
        // Cleared before the task runs, because the task may call after() again; clearing
        // afterwards would wipe the new id, and nothing could cancel that task.
        m_task = 0;
        task();
    });
}

void FtdiKeypadPort::open(std::function<void()> done)
{
    if (m_task) {
        m_scheduler.cancel(m_task);
        m_task = 0;
    }
    attempt(1, std::move(done));
}

void FtdiKeypadPort::attempt(int number, std::function<void()> done)
{
    // The pause is spent twice, before and after the line set-up: `done` follows a first-attempt
    // success after 20 + 20 ms, a second-attempt success after 10 + 10 ms.
    const qint64 pauseMs = number == 1 ? kFirstAttemptPauseMs : kSecondAttemptPauseMs;
    // The first attempt fails while this program still holds the cable; the second, after the
    // release, opens it anew.
    auto created = TFT232::Create(m_bus, QByteArray(kSerial));
    if (!created) {
        qCDebug(lcKeypadLink).noquote() << "attempt" << number << created.error();
        m_deviceText = QString::fromLatin1(kFailedText);
        m_openFailure = created.error();
        // Dropping the adapter here is the release that lets attempt 2 open a cable held until
        // now.
        m_adapter.reset();
        if (number == 1)
            attempt(2, std::move(done));
        else
            after(0, std::move(done));
        return;
    }
    m_adapter = std::move(created.value());
    m_openFailure.clear();
    after(pauseMs, [this, pauseMs, done = std::move(done)]() mutable {
        // release() does not cancel the task, so the adapter may be gone by now; the set-up is
        // then skipped and `done` still runs, with isOpen() false.
        if (m_adapter) {
            m_adapter->SetBitMode(0, 0);
            m_adapter->SetDtrLow(false);
            m_adapter->SetRtsLow(true);
            m_adapter->SetBaudRate(KeypadLine::kBaudRate);
            m_deviceText = QString::fromLatin1(kOpenedText);
        }
        after(pauseMs, std::move(done));
    });
}

int FtdiKeypadPort::waitingCount()
{
    return m_adapter ? m_adapter->RxQueueCount() : 0;
}

QByteArray FtdiKeypadPort::readAll()
{
    QByteArray bytes;
    if (!m_adapter)
        return bytes;
    // Bytes that come in while the others are read are taken too.
    for (int count = m_adapter->RxQueueCount(); count > 0; count = m_adapter->RxQueueCount()) {
        for (int i = 0; i < count; ++i) {
            quint8 byte = 0;
            if (!m_adapter->ReadByte(byte))
                return bytes;
            bytes += char(byte);
        }
    }
    return bytes;
}

bool FtdiKeypadPort::writeByte(quint8 byte)
{
    return m_adapter && m_adapter->WriteByte(byte);
}

void FtdiKeypadPort::release()
{
    // The device text stays, so the panel goes on showing how the last open ended.
    m_adapter.reset();
}

QString FtdiKeypadPort::panelText() const
{
    return QStringLiteral("USB: ") + m_deviceText;
}

SerialKeypadPort::SerialKeypadPort(SerialDevice &device, Scheduler &scheduler, const QString &portName)
    : m_device(device), m_scheduler(scheduler), m_portName(portName)
{
    m_device.dataArrived = [this](int) {
        if (dataArrived)
            dataArrived();
    };
}

SerialKeypadPort::~SerialKeypadPort()
{
    if (m_task)
        m_scheduler.cancel(m_task);
    // The device is only referenced and can outlive this port, while its callback captures `this`.
    m_device.dataArrived = nullptr;
}

void SerialKeypadPort::open(std::function<void()> done)
{
    // Closing first drops whatever waits, as the cable's re-open does.
    m_device.close();
    const Status opened = m_device.open(m_portName);
    m_opened = opened.ok();
    m_openFailure = opened.error();
    if (m_task)
        m_scheduler.cancel(m_task);
    m_task = m_scheduler.after(0, [this, done = std::move(done)] {
        m_task = 0;
        done();
    });
}

QString SerialKeypadPort::deviceText() const
{
    return m_opened ? QStringLiteral("OK") : QStringLiteral("---");
}

QString SerialKeypadPort::panelText() const
{
    return portDisplayName(m_portName) + QStringLiteral(": ") + deviceText();
}
