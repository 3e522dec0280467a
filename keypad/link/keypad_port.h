#pragma once

#include "ftdi_bus.h"
#include "scheduler.h"
#include "serial_device.h"
#include "tft232.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The keypad's line: 2400 bit/s, 8 data bits, no parity, one stop bit.
namespace KeypadLine {
constexpr int kBaudRate = 2400;
// Ten bits a byte: 4166.7 µs, rounded up.
constexpr qint64 kByteTimeUs = 4167;
}

// The road to the keypad as the conversation sees it: the maker's FTDI cable driven directly,
// or a serial port (the same cable under the kernel's own driver, /dev/ttyUSB0). Each
// conversation opens it and releases it at its end.
class KeypadPort {
public:
    enum class Path { Ftdi, Serial };
    virtual ~KeypadPort() = default;

    virtual Path path() const = 0;
    // `pripojporty`: opens the line, re-opening it (and so dropping what waits) when it is held.
    // `done` runs once the line is open or the open has failed, after the pauses the line needs;
    // never from inside this call.
    virtual void open(std::function<void()> done) = 0;
    virtual bool isOpen() const = 0;
    virtual int waitingCount() = 0;
    // `ctiport`: everything waiting.
    virtual QByteArray readAll() = 0;
    // False when the line did not take the byte.
    virtual bool writeByte(quint8 byte) = 0;
    virtual void release() = 0;

    // FTDI: "RI-Zezidovor" after an open, "------------" after a failed one. Serial: "OK" or "---".
    virtual QString deviceText() const = 0;
    // The status bar's first panel: "USB: RI-Zezidovor", "ttyUSB0: OK".
    virtual QString panelText() const = 0;
    // Why the last open failed; empty when it did not.
    virtual QString openFailure() const = 0;
    // True when the line calls `dataArrived` as bytes come; otherwise the conversation polls.
    virtual bool announcesData() const = 0;

    std::function<void()> dataArrived;
};

// The FTDI cable with the serial number "ZARod", opened as the original did: two attempts, each
// with a pause after creating the adapter and another after setting the line up.
class FtdiKeypadPort : public KeypadPort {
public:
    static constexpr char kSerial[] = "ZARod";
    static constexpr char kOpenedText[] = "RI-Zezidovor";
    static constexpr char kFailedText[] = "------------";
    // The cable needs a moment after the open and after the line set-up; the second attempt
    // waits half as long.
    static constexpr qint64 kFirstAttemptPauseMs = 20;
    static constexpr qint64 kSecondAttemptPauseMs = 10;

    FtdiKeypadPort(FtdiBus &bus, Scheduler &scheduler);
    ~FtdiKeypadPort() override;
    FtdiKeypadPort(const FtdiKeypadPort &) = delete;
    FtdiKeypadPort &operator=(const FtdiKeypadPort &) = delete;

    Path path() const override { return Path::Ftdi; }
    void open(std::function<void()> done) override;
    bool isOpen() const override { return m_adapter != nullptr; }
    int waitingCount() override;
    QByteArray readAll() override;
    bool writeByte(quint8 byte) override;
    void release() override;
    QString deviceText() const override { return m_deviceText; }
    QString panelText() const override;
    QString openFailure() const override { return m_openFailure; }
    bool announcesData() const override { return false; }

private:
    void attempt(int number, std::function<void()> done);
    void after(qint64 ms, std::function<void()> task);

    FtdiBus &m_bus;
    Scheduler &m_scheduler;
    std::unique_ptr<TFT232> m_adapter;
    QString m_deviceText;
    QString m_openFailure;
    Scheduler::TaskId m_task = 0;
};

// A serial port at 2400 bit/s. Opening closes a port held and opens it again.
class SerialKeypadPort : public KeypadPort {
public:
    SerialKeypadPort(SerialDevice &device, Scheduler &scheduler, const QString &portName);
    ~SerialKeypadPort() override;
    SerialKeypadPort(const SerialKeypadPort &) = delete;
    SerialKeypadPort &operator=(const SerialKeypadPort &) = delete;

    const QString &portName() const { return m_portName; }

    Path path() const override { return Path::Serial; }
    void open(std::function<void()> done) override;
    bool isOpen() const override { return m_device.isOpen(); }
    int waitingCount() override { return m_device.bytesAvailable(); }
    QByteArray readAll() override { return m_device.readAll(); }
    bool writeByte(quint8 byte) override { return m_device.write(byte); }
    void release() override { m_device.close(); }
    QString deviceText() const override;
    QString panelText() const override;
    QString openFailure() const override { return m_openFailure; }
    bool announcesData() const override { return true; }

private:
    SerialDevice &m_device;
    Scheduler &m_scheduler;
    QString m_portName;
    QString m_openFailure;
    bool m_opened = false;
    Scheduler::TaskId m_task = 0;
};
