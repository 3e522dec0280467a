#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// Status codes of the FTDI driver interface that the programs distinguish.
namespace FtStatus {
constexpr int kOk = 0;
constexpr int kInvalidHandle = 1;
constexpr int kDeviceNotFound = 2;
constexpr int kDeviceNotOpened = 3;
constexpr int kIoError = 4;
constexpr int kInsufficientResources = 5;
constexpr int kInvalidParameter = 6;
}

// One open FTDI cable. Closing is destruction.
class FtdiDevice {
public:
    virtual ~FtdiDevice() = default;
    virtual int setBaudRate(int rate) = 0;
    // Reads up to `max` waiting bytes without blocking; the count read, or -1 on a driver error.
    virtual int read(quint8 *buffer, int max) = 0;
    // The count accepted, or -1 on a driver error.
    virtual int write(const quint8 *data, int count) = 0;
    // Received bytes waiting; -1 on a driver error.
    virtual int queueCount() = 0;
    virtual int setDtr(bool high) = 0;
    virtual int setRts(bool high) = 0;
    virtual int setBitMode(quint8 mask, quint8 mode) = 0;
};

// The attached FTDI devices: listed by USB description, opened by serial-number string.
class FtdiBus {
public:
    virtual ~FtdiBus() = default;
    virtual int deviceCount(quint32 &count) = 0;
    virtual int description(int index, QByteArray &description) = 0;
    // Opens by serial number; null and a non-zero status when absent, busy or failing.
    virtual std::unique_ptr<FtdiDevice> open(const QByteArray &serial, int &status) = 0;
};
