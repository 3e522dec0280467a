#pragma once

#include "ftdi_bus.h"
#include "result.h"

#include <QString>

#include <memory>

// One of the maker's USB-serial cables, open from creation to destruction. Bytes pass one
// driver call at a time, as the device protocols expect.
class TFT232 {
public:
    // Opens the cable by its serial-number string; fails with "Device <serial> can not open".
    static Result<std::unique_ptr<TFT232>> Create(FtdiBus &bus, const QByteArray &serial);
    ~TFT232();

    int SetBaudRate(int rate);
    bool ReadByte(quint8 &byte);
    bool WriteByte(quint8 byte);
    int RxQueueCount();
    int SetDtrLow(bool low);
    int SetRtsLow(bool low);
    bool SetBitMode(quint8 mask, quint8 mode);
    int lastStatus() const { return m_lastStatus; }

private:
    TFT232(std::unique_ptr<FtdiDevice> device, int status) : m_device(std::move(device)), m_lastStatus(status) {}
    std::unique_ptr<FtdiDevice> m_device;
    int m_lastStatus = 0;
};

// The unit-level enumeration of the attached devices, shared by every caller in the program.
struct FtdiEnumeration {
    // The driver's description buffer is read with its 50th byte forced to 0.
    static constexpr int kMaxDescriptionLength = 49;

    quint32 deviceCount = 0;
    QString lastDescription;

    // Both leave their state as it was and return the driver status when the driver call fails.
    int GetFTDeviceCount(FtdiBus &bus);
    int GetFTDeviceDescription(FtdiBus &bus, int index);
    // "GetFTDeviceCount - Device Not Found...." and the like, for diagnostics.
    static QString statusText(const char *function, int status);
};
