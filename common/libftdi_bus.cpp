#include "libftdi_bus.h"
#include "libftdi_device.h"

#include <libftdi1/ftdi.h>
#include <libusb.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLibFtdi, "vorix.ftdi.usb", QtWarningMsg)

namespace {

// Vendor and product 0 make libftdi look for every usual FTDI chip (0x0403 with 0x6001, 0x6010,
// 0x6011, 0x6014, 0x6015); the maker's cables keep the chip's ids.
constexpr int kAnyVendor = 0;
constexpr int kAnyProduct = 0;
// USB string descriptors hold at most 126 UTF-16 characters.
constexpr int kStringBufferSize = 128;
// The chip holds received bytes up to 16 ms by default; 1 ms lets single-byte handshakes through.
constexpr unsigned char kLatencyMs = 1;
// The chip answers every bulk-in request within its latency time, so a read waits only this long
// for a chip that stopped answering.
constexpr int kReadTimeoutMs = 20;
// A stuck write gives up after this; a single byte at 2400 bit/s takes about 4 ms.
constexpr int kWriteTimeoutMs = 500;

// The open chip's requests through libftdi; reads go straight to libusb because ftdi_read_data
// keeps transferring while the chip has data, which at 1 ms latency lasts as long as the reply.
class LibFtdiUsbCalls : public FtdiUsbCalls {
public:
    explicit LibFtdiUsbCalls(ftdi_context *context) : m_context(context) {}
    ~LibFtdiUsbCalls() override
    {
        ftdi_usb_close(m_context);
        ftdi_free(m_context);
    }
    LibFtdiUsbCalls(const LibFtdiUsbCalls &) = delete;
    LibFtdiUsbCalls &operator=(const LibFtdiUsbCalls &) = delete;

    int bulkRead(quint8 *buffer, int size) override
    {
        int transferred = 0;
        // libftdi names the bulk-in endpoint out_ep: data goes out of the chip.
        const int result = libusb_bulk_transfer(m_context->usb_dev, static_cast<unsigned char>(m_context->out_ep),
                                                buffer, size, &transferred, unsigned(m_context->usb_read_timeout));
        // A chip streaming full packets can outlast the time-out; what arrived before it is good.
        if (result == LIBUSB_ERROR_TIMEOUT && transferred > 0)
            return transferred;
        if (result < 0) {
            qCDebug(lcLibFtdi) << "read failed:" << libusb_error_name(result);
            return result;
        }
        return transferred;
    }

    int write(const quint8 *data, int count) override
    {
        const int written = ftdi_write_data(m_context, data, count);
        if (written < 0)
            qCDebug(lcLibFtdi) << "write failed:" << ftdi_get_error_string(m_context);
        return written;
    }

    int setDtr(bool high) override { return ftdi_setdtr(m_context, high ? 1 : 0); }
    int setRts(bool high) override { return ftdi_setrts(m_context, high ? 1 : 0); }
    int setBaudRate(int rate) override { return ftdi_set_baudrate(m_context, rate); }
    int setBitMode(quint8 mask, quint8 mode) override { return ftdi_set_bitmode(m_context, mask, mode); }
    int packetSize() const override { return int(m_context->max_packet_size); }

private:
    ftdi_context *m_context;
};

} // namespace

LibFtdiBus::LibFtdiBus() = default;

LibFtdiBus::~LibFtdiBus()
{
    if (m_context)
        ftdi_free(m_context);
}

int LibFtdiBus::scan(QList<Found> &found)
{
    if (!m_context)
        m_context = ftdi_new();
    if (!m_context)
        return FtStatus::kInsufficientResources;
    ftdi_device_list *list = nullptr;
    const int count = ftdi_usb_find_all(m_context, &list, kAnyVendor, kAnyProduct);
    if (count < 0) {
        qCDebug(lcLibFtdi) << "scan failed:" << ftdi_get_error_string(m_context);
        return FtStatus::kIoError;
    }
    found.clear();
    for (ftdi_device_list *item = list; item; item = item->next) {
        char description[kStringBufferSize] = {};
        char serial[kStringBufferSize] = {};
        // A device whose strings cannot be read (no permission) is still counted, as D2XX does.
        if (ftdi_usb_get_strings(m_context, item->dev, nullptr, 0, description, kStringBufferSize, serial,
                                 kStringBufferSize) < 0)
            qCDebug(lcLibFtdi) << "strings unreadable:" << ftdi_get_error_string(m_context);
        found.append({QByteArray(description), QByteArray(serial)});
    }
    ftdi_list_free(&list);
    return FtStatus::kOk;
}

int LibFtdiBus::deviceCount(quint32 &count)
{
    const int status = scan(m_found);
    if (status != FtStatus::kOk)
        return status;
    m_scanned = true;
    count = quint32(m_found.size());
    return status;
}

int LibFtdiBus::description(int index, QByteArray &description)
{
    if (!m_scanned) {
        const int status = scan(m_found);
        if (status != FtStatus::kOk)
            return status;
        m_scanned = true;
    }
    if (index < 0 || index >= m_found.size())
        return FtStatus::kDeviceNotFound;
    description = m_found.at(index).description;
    return FtStatus::kOk;
}

std::unique_ptr<FtdiDevice> LibFtdiBus::open(const QByteArray &serial, int &status)
{
    ftdi_context *context = ftdi_new();
    if (!context) {
        status = FtStatus::kInsufficientResources;
        return nullptr;
    }
    ftdi_device_list *list = nullptr;
    if (ftdi_usb_find_all(context, &list, kAnyVendor, kAnyProduct) < 0) {
        ftdi_free(context);
        status = FtStatus::kIoError;
        return nullptr;
    }
    // Open by the device handle rather than ftdi_usb_open_desc, which needs the exact product id.
    status = FtStatus::kDeviceNotFound;
    for (ftdi_device_list *item = list; item; item = item->next) {
        char found[kStringBufferSize] = {};
        if (ftdi_usb_get_strings(context, item->dev, nullptr, 0, nullptr, 0, found, kStringBufferSize) < 0
            || serial != QByteArray(found))
            continue;
        // Claiming the interface fails while another handle holds the cable.
        status = ftdi_usb_open_dev(context, item->dev) < 0 ? FtStatus::kDeviceNotOpened : FtStatus::kOk;
        break;
    }
    ftdi_list_free(&list);
    if (status != FtStatus::kOk) {
        qCDebug(lcLibFtdi) << "open" << serial << "failed:" << ftdi_get_error_string(context);
        ftdi_free(context);
        return nullptr;
    }
    context->usb_read_timeout = kReadTimeoutMs;
    context->usb_write_timeout = kWriteTimeoutMs;
    ftdi_set_latency_timer(context, kLatencyMs);
    return std::make_unique<LibFtdiDevice>(std::make_unique<LibFtdiUsbCalls>(context));
}
