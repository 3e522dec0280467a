/*
 * Passes calls to one opened cable device and keeps the last good results of device enumeration.
 * Create opens the device and hands it to the private constructor, so an object exists just for a
 * successful open and the later calls use the device without a null check. Enumeration fills local
 * values first and copies them into its fields after the driver reports success.
 */
#include "tft232.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFtdi, "vorix.ftdi", QtWarningMsg)

Result<std::unique_ptr<TFT232>> TFT232::Create(FtdiBus &bus, const QByteArray &serial)
{
    int status = FtStatus::kOk;
    std::unique_ptr<FtdiDevice> device = bus.open(serial, status);
    if (status != FtStatus::kOk || !device) {
        qCDebug(lcFtdi) << "open" << serial << "status" << status;
        return Result<std::unique_ptr<TFT232>>::failure(
            QStringLiteral("Device ") + QString::fromLatin1(serial) + QStringLiteral(" can not open"));
    }
    return std::unique_ptr<TFT232>(new TFT232(std::move(device), status));
}

// No pause after closing: the close is synchronous, so the next object can open the cable at once.
TFT232::~TFT232() = default;

int TFT232::SetBaudRate(int rate)
{
    return m_device->setBaudRate(rate);
}

// True means that exactly one byte arrived; a count of 0 and a driver error both give false.
bool TFT232::ReadByte(quint8 &byte)
{
    return m_device->read(&byte, 1) == 1;
}

bool TFT232::WriteByte(quint8 byte)
{
    return m_device->write(&byte, 1) == 1;
}

int TFT232::RxQueueCount()
{
    // A negative count becomes 0, so callers see a failed query as an empty queue.
    const int count = m_device->queueCount();
    return count < 0 ? 0 : count;
}

int TFT232::SetDtrLow(bool low)
{
    return m_device->setDtr(!low);
}

int TFT232::SetRtsLow(bool low)
{
    return m_device->setRts(!low);
}

bool TFT232::SetBitMode(quint8 mask, quint8 mode)
{
    // After creation this is the one call that updates lastStatus(); the baud rate and DTR/RTS
    // calls return their status instead.
    m_lastStatus = m_device->setBitMode(mask, mode);
    return m_lastStatus == FtStatus::kOk;
}

int FtdiEnumeration::GetFTDeviceCount(FtdiBus &bus)
{
    quint32 count = 0;
    const int status = bus.deviceCount(count);
    if (status != FtStatus::kOk) {
        qCDebug(lcFtdi).noquote() << statusText("GetFTDeviceCount", status);
        return status;
    }
    deviceCount = count;
    return status;
}

int FtdiEnumeration::GetFTDeviceDescription(FtdiBus &bus, int index)
{
    QByteArray buffer;
    const int status = bus.description(index, buffer);
    if (status != FtStatus::kOk) {
        qCDebug(lcFtdi).noquote() << statusText("GetFTDeviceDescription", status);
        return status;
    }
    // The text ends at the first NUL; without one, a 60-byte buffer is still cut to 49 characters
    // below.
    const qsizetype end = buffer.indexOf('\0');
    if (end >= 0)
        buffer.truncate(end);
    lastDescription = QString::fromLatin1(buffer.left(kMaxDescriptionLength));
    return status;
}

QString FtdiEnumeration::statusText(const char *function, int status)
{
    const char *text = nullptr;
    switch (status) {
    case FtStatus::kInvalidHandle: text = " - Invalid Handle..."; break;
    case FtStatus::kDeviceNotFound: text = " - Device Not Found...."; break;
    case FtStatus::kDeviceNotOpened: text = " - Device Not Opened..."; break;
    case FtStatus::kIoError: text = " - General IO Error..."; break;
    case FtStatus::kInsufficientResources: text = " - Insufficient Resources..."; break;
    case FtStatus::kInvalidParameter: text = " - Invalid Parameter ..."; break;
    // A code without a text of its own keeps its number, as in "GetFTDeviceCount - status 42".
    default: return QString::fromLatin1(function) + QStringLiteral(" - status %1").arg(status);
    }
    return QString::fromLatin1(function) + QString::fromLatin1(text);
}
