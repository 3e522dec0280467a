#include "libftdi_device.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A chip that never stops sending: unless told otherwise, every bulk-in transfer comes back full
// of whole packets, each led by two modem-status bytes. The data bytes count up from 0, so a
// status byte left in or a byte lost breaks the sequence a reader sees.
class StreamingChip : public FtdiUsbCalls {
public:
    explicit StreamingChip(int packetSize) : m_packetSize(packetSize) {}

    int bulkRead(quint8 *buffer, int size) override
    {
        ++transfers;
        if (size <= 0 || size % m_packetSize != 0)
            ADD_FAILURE() << "a bulk-in transfer of " << size << " bytes is not whole packets of " << m_packetSize;
        int raw = size;
        if (!script.empty()) {
            raw = std::min(script.front(), size);
            script.pop_front();
        }
        if (raw < 0)
            return raw;
        for (int i = 0; i < raw; ++i) {
            const int inPacket = i % m_packetSize;
            buffer[i] = inPacket == 0 ? 0x01 : inPacket == 1 ? 0x60 : quint8(m_next++);
        }
        return raw;
    }

    int write(const quint8 *, int count) override { return failure ? failure : count; }
    int setDtr(bool) override { return failure; }
    int setRts(bool) override { return failure; }
    int setBaudRate(int) override { return failure; }
    int setBitMode(quint8, quint8) override { return failure; }
    int packetSize() const override { return m_packetSize; }

    // Raw byte counts (status bytes included) or negative errors of the coming transfers.
    std::deque<int> script;
    int transfers = 0;
    // What every request but a read returns.
    int failure = 0;

private:
    int m_packetSize;
    int m_next = 0;
};

struct Cable {
    explicit Cable(int packetSize)
    {
        auto owned = std::make_unique<StreamingChip>(packetSize);
        chip = owned.get();
        device = std::make_unique<LibFtdiDevice>(std::move(owned));
    }

    // Reads what is queued and checks it continues the chip's count.
    int readAll()
    {
        std::vector<quint8> buffer(LibFtdiDevice::kMaxQueued);
        const int got = device->read(buffer.data(), int(buffer.size()));
        for (int i = 0; i < got; ++i) {
            if (buffer[std::size_t(i)] != quint8(next)) {
                ADD_FAILURE() << "byte " << next << " read as " << int(buffer[std::size_t(i)]);
                return got;
            }
            ++next;
        }
        return got;
    }

    StreamingChip *chip;
    std::unique_ptr<LibFtdiDevice> device;
    int next = 0;
};

// Full-speed chips send 64-byte packets, high-speed ones 512; one 4096-byte transfer holds 64 or 8.
struct PacketCase {
    int packetSize;
    int dataPerFullTransfer;
};
const PacketCase kPacketCases[] = {{64, 64 * 62}, {512, 8 * 510}};

} // namespace

TEST(LibFtdiDevice, EachCallOnAnEndlessStreamMakesAtMostOneTransfer)
{
    for (const auto [packetSize, perTransfer] : kPacketCases) {
        SCOPED_TRACE(packetSize);
        Cable cable(packetSize);
        quint8 byte = 0;

        EXPECT_EQ(cable.device->queueCount(), perTransfer);
        EXPECT_EQ(cable.chip->transfers, 1);

        // Queued bytes are served without asking the chip.
        EXPECT_EQ(cable.device->read(&byte, 1), 1);
        EXPECT_EQ(byte, 0);
        ++cable.next;
        EXPECT_EQ(cable.readAll(), perTransfer - 1);
        EXPECT_EQ(cable.chip->transfers, 1);

        // An empty queue costs one transfer, however little is asked for.
        EXPECT_EQ(cable.device->read(&byte, 1), 1);
        EXPECT_EQ(byte, quint8(cable.next++));
        EXPECT_EQ(cable.chip->transfers, 2);
        EXPECT_EQ(cable.device->queueCount(), 2 * perTransfer - 1);
        EXPECT_EQ(cable.chip->transfers, 3);
        EXPECT_EQ(cable.readAll(), 2 * perTransfer - 1);
    }
}

TEST(LibFtdiDevice, StatusBytesAreStrippedFromEveryPacket)
{
    struct Case {
        int packetSize;
        std::vector<int> rawTransfers;
        int data;
    };
    const Case cases[] = {
        {64, {0}, 0},
        {64, {2}, 0},
        {64, {3}, 1},
        {64, {64}, 62},
        {64, {192}, 186},
        {64, {138}, 132},
        {64, {66}, 62},
        {64, {3, 138, 2, 64}, 195},
        {512, {513}, 510},
        {512, {1000}, 996},
        {512, {4096, 600}, 4676},
    };
    for (const auto &[packetSize, rawTransfers, data] : cases) {
        SCOPED_TRACE(::testing::Message() << packetSize << " bytes a packet, " << rawTransfers.size() << " transfers of "
                                          << rawTransfers.front() << " first");
        Cable cable(packetSize);
        cable.chip->script.assign(rawTransfers.begin(), rawTransfers.end());
        int queued = 0;
        for (std::size_t i = 0; i < rawTransfers.size(); ++i)
            queued = cable.device->queueCount();
        EXPECT_EQ(queued, data);
        // With nothing queued a read would ask the chip again.
        if (data > 0) {
            EXPECT_EQ(cable.readAll(), data);
        }
        EXPECT_EQ(cable.chip->transfers, int(rawTransfers.size()));
    }
}

TEST(LibFtdiDevice, TransferErrorGivesMinusOneAndLosesNothingQueued)
{
    // libusb's I/O error, no device and time-out.
    for (const int error : {-1, -4, -7}) {
        SCOPED_TRACE(error);
        {
            Cable cable(64);
            cable.chip->script = {3, error};
            EXPECT_EQ(cable.device->queueCount(), 1);
            EXPECT_EQ(cable.device->queueCount(), -1);
            EXPECT_EQ(cable.readAll(), 1);
            EXPECT_EQ(cable.chip->transfers, 2);
        }
        {
            Cable cable(64);
            cable.chip->script = {error};
            quint8 byte = 0xFF;
            EXPECT_EQ(cable.device->read(&byte, 1), -1);
            EXPECT_EQ(cable.chip->transfers, 1);
            EXPECT_EQ(cable.readAll(), kPacketCases[0].dataPerFullTransfer);
        }
    }
}

TEST(LibFtdiDevice, FailingRequestsReportAnIoError)
{
    const quint8 byte = 0x55;
    const std::pair<const char *, std::function<int(FtdiDevice &)>> requests[] = {
        {"baud rate", [](FtdiDevice &d) { return d.setBaudRate(9600); }},
        {"DTR", [](FtdiDevice &d) { return d.setDtr(true); }},
        {"RTS", [](FtdiDevice &d) { return d.setRts(false); }},
        {"bit mode", [](FtdiDevice &d) { return d.setBitMode(0xF0, 0x20); }},
    };
    for (const auto &[name, request] : requests) {
        SCOPED_TRACE(name);
        Cable cable(64);
        EXPECT_EQ(request(*cable.device), FtStatus::kOk);
        cable.chip->failure = -3;
        EXPECT_EQ(request(*cable.device), FtStatus::kIoError);
    }
    Cable cable(64);
    EXPECT_EQ(cable.device->write(&byte, 1), 1);
    cable.chip->failure = -3;
    EXPECT_EQ(cable.device->write(&byte, 1), -1);
}

TEST(LibFtdiDevice, QueueStopsAtItsBoundWhenNeverReadAndKeepsEveryByte)
{
    for (const auto [packetSize, perTransfer] : kPacketCases) {
        SCOPED_TRACE(packetSize);
        Cable cable(packetSize);
        const int calls = 2 * LibFtdiDevice::kMaxQueued / perTransfer;
        int queued = 0;
        for (int call = 1; call <= calls; ++call) {
            queued = cable.device->queueCount();
            ASSERT_LE(queued, LibFtdiDevice::kMaxQueued);
            ASSERT_LE(cable.chip->transfers, call);
        }
        // Full: no packet's data fits any more, so the chip is left to hold the rest.
        EXPECT_GT(queued, LibFtdiDevice::kMaxQueued - (packetSize - LibFtdiDevice::kStatusBytes));
        const int transfers = cable.chip->transfers;
        EXPECT_EQ(cable.device->queueCount(), queued);
        EXPECT_EQ(cable.chip->transfers, transfers);

        EXPECT_EQ(cable.readAll(), queued);
        EXPECT_EQ(cable.device->queueCount(), perTransfer);
        EXPECT_EQ(cable.chip->transfers, transfers + 1);
        EXPECT_EQ(cable.readAll(), perTransfer);
    }
}
