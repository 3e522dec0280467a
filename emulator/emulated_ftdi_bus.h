#pragma once

#include "device_endpoint.h"
#include "ftdi_bus.h"
#include "scheduler.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>

// Virtual FTDI cables, each leading to an emulated device. Bytes the PC writes reach the
// device's `receive`, at once or, paced, one per character time of the line's rate; bytes the
// device transmits wait in the cable's receive queue while the cable is open. Each cable is
// open to one handle at a time, like the driver's.
class EmulatedFtdiBus : public FtdiBus {
public:
    struct CableIdentity {
        const char *description;
        const char *serial;
    };
    static constexpr CableIdentity kArdoCable{"RI-Zezidovor", "ZARod"};
    static constexpr CableIdentity kQarmCable{"QARM", "QARM-USB"};
    // The keypad is sold with the Ardo cable.
    static constexpr CableIdentity kKeypadCable = kArdoCable;
    // The driver opens every line at this rate.
    static constexpr int kDefaultBaudRate = 9600;
    // 8N1: a start bit, eight data bits and a stop bit per byte.
    static constexpr int kBitsPerByte = 10;

    // What the PC did with one cable, for tests to assert on; the line settings are the last set.
    struct Counters {
        int opens = 0;
        int refusedOpens = 0; // opens refused because the cable was held
        int closes = 0;
        int writes = 0;       // write calls
        qint64 bytesWritten = 0;
        qint64 bytesRead = 0;
        std::optional<int> baudRate;
        std::optional<bool> dtrHigh;
        std::optional<bool> rtsHigh;
        std::optional<quint8> bitMask;
        std::optional<quint8> bitMode;
    };

    // Pacing needs a scheduler; without one bytes always pass at once.
    explicit EmulatedFtdiBus(Scheduler *scheduler = nullptr, bool paced = false);
    ~EmulatedFtdiBus() override;
    EmulatedFtdiBus(const EmulatedFtdiBus &) = delete;
    EmulatedFtdiBus &operator=(const EmulatedFtdiBus &) = delete;

    // Plugs a cable in after those already attached; sets the device's `transmit`.
    void addCable(const QByteArray &description, const QByteArray &serial, DeviceEndpoint *device);
    void addCable(const CableIdentity &cable, DeviceEndpoint *device);
    // Pulls the cable: it leaves the enumeration, and an open handle's calls fail from now on.
    // The device is not told; its line just goes silent. Safe to call from the device itself.
    void removeCable(const QByteArray &serial);

    bool isOpen(const QByteArray &serial) const;
    // Counters of the cable last attached under `serial`, pulled or not; zeros for an unknown one.
    Counters counters(const QByteArray &serial) const;
    // Enumeration faults: a non-zero driver status makes the call fail; 0 heals it.
    void failDeviceCount(int status) { m_countStatus = status; }
    void failDescriptions(int status) { m_descriptionStatus = status; }

    // Microseconds one byte takes on the line, rounded to the nearest.
    static qint64 byteTimeUs(int baudRate);

    int deviceCount(quint32 &count) override;
    int description(int index, QByteArray &description) override;
    std::unique_ptr<FtdiDevice> open(const QByteArray &serial, int &status) override;

private:
    struct Cable;
    void routeTransmit(const std::shared_ptr<Cable> &cable);
    class Device;
    std::shared_ptr<Cable> attached(const QByteArray &serial) const;

    Scheduler *m_scheduler;
    bool m_paced;
    QList<std::shared_ptr<Cable>> m_cables;  // attached, in enumeration order
    QList<std::shared_ptr<Cable>> m_pulled;
    int m_countStatus = FtStatus::kOk;
    int m_descriptionStatus = FtStatus::kOk;
};
