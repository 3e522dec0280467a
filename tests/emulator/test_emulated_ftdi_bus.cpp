/*
 * Drives an emulated cable bus through the adapter and enumeration calls, with a recording device
 * at the far end of the cable. Bytes the adapter writes reach the device's receive, and bytes the
 * device transmits queue up for the adapter to read. Without a clock this happens within the call;
 * with a clock and pacing, written bytes arrive as virtual time advances. The adapter is declared
 * after the bus and the device, so it closes while both still exist.
 */
#include "emulated_ftdi_bus.h"
#include "scheduler.h"
#include "tft232.h"

#include <gtest/gtest.h>

#include <QList>

#include <functional>

namespace {

// A device that records what arrives, with the virtual time of arrival when it has a clock.
class RecordingDevice : public DeviceEndpoint {
public:
    explicit RecordingDevice(const Scheduler *clock = nullptr) : m_clock(clock) {}
    void receive(quint8 byte) override
    {
        received.append(char(byte));
        if (m_clock)
            arrivalsUs.append(m_clock->nowUs());
        // The answer goes out while the adapter's write is still running, so it is already queued
        // when that write returns.
        if (echo)
            transmit(byte);
    }
    void lineOpened() override { ++opened; }
    void lineClosed() override { ++closed; }
    void send(const QByteArray &bytes)
    {
        for (char c : bytes)
            transmit(quint8(c));
    }

    bool echo = false;
    QByteArray received;
    QList<qint64> arrivalsUs;
    int opened = 0;
    int closed = 0;

private:
    const Scheduler *m_clock;
};

// Gives null when the cable cannot be opened, so a test has to check the result before using it.
std::unique_ptr<TFT232> openAdapter(FtdiBus &bus, const QByteArray &serial)
{
    auto created = TFT232::Create(bus, serial);
    return created.ok() ? std::move(created.value()) : nullptr;
}

QByteArray readAll(TFT232 &adapter)
{
    QByteArray out;
    // The count is taken once, so only bytes queued at the start are read. A failed read ends the
    // loop and returns what came before it.
    for (int n = adapter.RxQueueCount(); n > 0; --n) {
        quint8 byte = 0;
        if (!adapter.ReadByte(byte))
            break;
        out.append(char(byte));
    }
    return out;
}

} // namespace

TEST(EmulatedFtdiBus, NoCableCountsZeroAndFetchesNoDescription)
{
    EmulatedFtdiBus bus;
    FtdiEnumeration enumeration;
    // A value the call must overwrite: a zero afterwards cannot be left over from initialisation.
    enumeration.deviceCount = 5;
    EXPECT_EQ(enumeration.GetFTDeviceCount(bus), FtStatus::kOk);
    EXPECT_EQ(enumeration.deviceCount, 0u);
    EXPECT_NE(enumeration.GetFTDeviceDescription(bus, 0), FtStatus::kOk);
    EXPECT_TRUE(enumeration.lastDescription.isEmpty());
}

TEST(EmulatedFtdiBus, DescriptionsAreCutAt49CharactersOrTheFirstZero)
{
    // The first text has 60 characters and keeps 10 + 39 = 49. One of exactly 49 passes whole. The
    // third needs its explicit size of 9, since the literal alone would end at the zero.
    const struct {
        QByteArray description;
        QByteArray expected;
    } cases[] = {
        {"0123456789" + QByteArray(50, 'x'), "0123456789" + QByteArray(39, 'x')},
        {QByteArray(49, 'y'), QByteArray(49, 'y')},
        {QByteArray("QARM\0junk", 9), "QARM"},
        {"RI-Zezidovor", "RI-Zezidovor"},
    };
    for (const auto &c : cases) {
        // A fresh bus for each case keeps the cable at index 0.
        EmulatedFtdiBus bus;
        RecordingDevice device;
        bus.addCable(c.description, "S1", &device);
        FtdiEnumeration enumeration;
        ASSERT_EQ(enumeration.GetFTDeviceCount(bus), FtStatus::kOk);
        ASSERT_EQ(enumeration.GetFTDeviceDescription(bus, 0), FtStatus::kOk);
        EXPECT_EQ(enumeration.lastDescription, QString::fromLatin1(c.expected));
        EXPECT_LE(enumeration.lastDescription.size(), FtdiEnumeration::kMaxDescriptionLength);
    }
}

TEST(EmulatedFtdiBus, FailedEnumerationKeepsThePreviousState)
{
    EmulatedFtdiBus bus;
    RecordingDevice ardo, qarm;
    // The cable constant brings both a description and a serial: enumeration returns the
    // description, while opening asks for the serial, such as "ZARod".
    bus.addCable(EmulatedFtdiBus::kArdoCable, &ardo);
    FtdiEnumeration enumeration;
    enumeration.GetFTDeviceCount(bus);
    enumeration.GetFTDeviceDescription(bus, 0);
    // Attached after the first enumeration, so a count that went through would now say 2. The 1
    // found below proves that the failed call left the old value alone.
    bus.addCable(EmulatedFtdiBus::kQarmCable, &qarm);

    bus.failDeviceCount(FtStatus::kIoError);
    bus.failDescriptions(FtStatus::kInsufficientResources);
    EXPECT_EQ(enumeration.GetFTDeviceCount(bus), FtStatus::kIoError);
    EXPECT_EQ(enumeration.GetFTDeviceDescription(bus, 1), FtStatus::kInsufficientResources);
    EXPECT_EQ(enumeration.deviceCount, 1u);
    EXPECT_EQ(enumeration.lastDescription, QStringLiteral("RI-Zezidovor"));

    // Setting kOk ends the simulated failure, and the same calls now see both cables.
    bus.failDeviceCount(FtStatus::kOk);
    bus.failDescriptions(FtStatus::kOk);
    enumeration.GetFTDeviceCount(bus);
    enumeration.GetFTDeviceDescription(bus, 1);
    EXPECT_EQ(enumeration.deviceCount, 2u);
    EXPECT_EQ(enumeration.lastDescription, QStringLiteral("QARM"));
}

TEST(EmulatedFtdiBus, OpenFailsForAnAbsentCable)
{
    EmulatedFtdiBus bus;
    RecordingDevice device;
    bus.addCable(EmulatedFtdiBus::kQarmCable, &device);
    const auto adapter = TFT232::Create(bus, "ZARod");
    ASSERT_FALSE(adapter.ok());
    EXPECT_EQ(adapter.error(), QStringLiteral("Device ZARod can not open"));
    // The cable that is attached must not be opened in place of the missing one.
    EXPECT_EQ(bus.counters("QARM-USB").opens, 0);
}

TEST(EmulatedFtdiBus, SecondOpenOfAHeldCableFailsAndTheFirstStaysUsable)
{
    EmulatedFtdiBus bus;
    RecordingDevice device;
    device.echo = true;
    bus.addCable(EmulatedFtdiBus::kArdoCable, &device);

    auto first = openAdapter(bus, "ZARod");
    ASSERT_NE(first, nullptr);
    const auto second = TFT232::Create(bus, "ZARod");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), QStringLiteral("Device ZARod can not open"));

    EXPECT_TRUE(first->WriteByte('V'));
    EXPECT_EQ(device.received, QByteArray("V"));
    EXPECT_EQ(first->RxQueueCount(), 1);
    EXPECT_EQ(readAll(*first), QByteArray("V"));
    // A refused attempt has its own counter and is not part of opens, which is why opens is 2 at
    // the end and not 3.
    EXPECT_EQ(bus.counters("ZARod").refusedOpens, 1);

    // Closing is destruction, and the cable opens again at once.
    first.reset();
    EXPECT_FALSE(bus.isOpen("ZARod"));
    // The adapter is a temporary that closes at the end of this statement, which gives the second
    // close counted below.
    EXPECT_NE(openAdapter(bus, "ZARod"), nullptr);
    const EmulatedFtdiBus::Counters counters = bus.counters("ZARod");
    EXPECT_EQ(counters.opens, 2);
    EXPECT_EQ(counters.closes, 2);
    EXPECT_EQ(device.opened, 2);
    EXPECT_EQ(device.closed, 2);
}

TEST(EmulatedFtdiBus, LineSettingsReachTheCable)
{
    EmulatedFtdiBus bus;
    RecordingDevice device;
    bus.addCable(EmulatedFtdiBus::kArdoCable, &device);
    auto adapter = openAdapter(bus, "ZARod");
    ASSERT_NE(adapter, nullptr);

    EXPECT_TRUE(adapter->SetBitMode(0x0F, 0x20));
    // The adapter's flag says "low" and the counter says "high", so the values are inverted: false
    // here becomes dtrHigh true. The two lines get opposite values so that mixing them up would
    // show.
    EXPECT_EQ(adapter->SetDtrLow(false), FtStatus::kOk);
    EXPECT_EQ(adapter->SetRtsLow(true), FtStatus::kOk);
    EXPECT_EQ(adapter->SetBaudRate(2400), FtStatus::kOk);
    const EmulatedFtdiBus::Counters counters = bus.counters("ZARod");
    EXPECT_EQ(counters.bitMask, quint8(0x0F));
    EXPECT_EQ(counters.bitMode, quint8(0x20));
    EXPECT_EQ(counters.dtrHigh, true);
    EXPECT_EQ(counters.rtsHigh, false);
    EXPECT_EQ(counters.baudRate, 2400);
}

TEST(EmulatedFtdiBus, PulledCableFailsEveryCall)
{
    EmulatedFtdiBus bus;
    RecordingDevice device;
    bus.addCable(EmulatedFtdiBus::kQarmCable, &device);
    auto adapter = openAdapter(bus, "QARM-USB");
    ASSERT_NE(adapter, nullptr);
    // Two bytes are waiting when the cable goes. The count of 0 below shows that they are no
    // longer readable afterwards.
    device.send("VX");

    bus.removeCable("QARM-USB");
    quint8 byte = 0;
    EXPECT_EQ(adapter->RxQueueCount(), 0);
    EXPECT_FALSE(adapter->ReadByte(byte));
    EXPECT_FALSE(adapter->WriteByte('R'));
    EXPECT_FALSE(adapter->SetBitMode(0, 0));
    EXPECT_NE(adapter->lastStatus(), FtStatus::kOk);
    EXPECT_NE(adapter->SetBaudRate(9600), FtStatus::kOk);
    EXPECT_TRUE(device.received.isEmpty());

    // Starts at 9 to show that the call really writes the zero. An empty bus is still a successful
    // count.
    quint32 count = 9;
    EXPECT_EQ(bus.deviceCount(count), FtStatus::kOk);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(TFT232::Create(bus, "QARM-USB").ok());
    // The handle outlives its cable, and destroying it still counts as a close. The counters stay
    // available under the serial of the removed cable.
    adapter.reset();
    EXPECT_EQ(bus.counters("QARM-USB").closes, 1);
}

TEST(EmulatedFtdiBus, DevicePullingTheCableMidWriteRefusesTheRest)
{
    EmulatedFtdiBus bus;
    // Removes the cable from inside receive, so the bus changes while its own write is still
    // handing over bytes.
    struct PullingDevice : DeviceEndpoint {
        std::function<void()> pull;
        QByteArray received;
        void receive(quint8 byte) override
        {
            received.append(char(byte));
            pull();
        }
    } device;
    device.pull = [&] { bus.removeCable("ZARod"); };
    bus.addCable(EmulatedFtdiBus::kArdoCable, &device);
    int status = FtStatus::kOk;
    // Opened on the bus directly, because the adapter's WriteByte sends a single byte and this
    // needs a write of several.
    auto handle = bus.open("ZARod", status);
    ASSERT_NE(handle, nullptr);

    const quint8 bytes[] = {'W', 'P', 1};
    // The byte that triggered the removal was delivered and counts; 'P' and 1 are refused, so the
    // result is 1 of 3.
    EXPECT_EQ(handle->write(bytes, 3), 1);
    EXPECT_EQ(device.received, QByteArray("W"));
}

TEST(EmulatedFtdiBus, BytesSentWhileClosedAreLost)
{
    EmulatedFtdiBus bus;
    RecordingDevice device;
    bus.addCable(EmulatedFtdiBus::kArdoCable, &device);
    // No adapter is open yet, so these bytes are dropped and not kept for the next one to open the
    // cable.
    device.send("lost");
    auto adapter = openAdapter(bus, "ZARod");
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->RxQueueCount(), 0);
    // Zero and 0xFF must pass unchanged. The explicit size keeps the leading zero from ending the
    // text.
    device.send(QByteArray("\x00\xFFv", 3));
    EXPECT_EQ(readAll(*adapter), QByteArray("\x00\xFFv", 3));
    EXPECT_EQ(bus.counters("ZARod").bytesRead, 3);
}

TEST(EmulatedFtdiBus, PacedBytesArriveAtTheLineRate)
{
    const struct {
        int baudRate;
        // One byte takes ten bit times, rounded to whole microseconds: 10 / 9600 s is 1041.67, so
        // 1042, and 10 / 2400 s is 4166.67, so 4167.
        qint64 byteUs;
    } cases[] = {{9600, 1042}, {2400, 4167}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baudRate);
        VirtualScheduler clock;
        EmulatedFtdiBus bus(&clock, true);
        RecordingDevice device(&clock);
        bus.addCable(EmulatedFtdiBus::kArdoCable, &device);
        auto adapter = openAdapter(bus, "ZARod");
        ASSERT_NE(adapter, nullptr);
        adapter->SetBaudRate(c.baudRate);

        EXPECT_TRUE(adapter->WriteByte('R'));
        // Accepted at once although the first byte is still on its way. It queues behind that
        // byte, so at 9600 baud they arrive at 1042 and 2084 us.
        EXPECT_TRUE(adapter->WriteByte('P'));
        EXPECT_TRUE(device.received.isEmpty()) << "nothing arrives before its character time";
        // The clock is advanced in milliseconds, so this is far more than two bytes need at either
        // rate. The recorded arrival times do the exact check.
        clock.advance(1000);
        EXPECT_EQ(device.received, QByteArray("RP"));
        EXPECT_EQ(device.arrivalsUs, (QList<qint64>{c.byteUs, 2 * c.byteUs}));
        EXPECT_EQ(EmulatedFtdiBus::byteTimeUs(c.baudRate), c.byteUs);
    }
}

TEST(EmulatedFtdiBus, ClosingOrPullingDropsPacedBytesInFlight)
{
    for (bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "pulled" : "closed");
        VirtualScheduler clock;
        EmulatedFtdiBus bus(&clock, true);
        RecordingDevice device(&clock);
        bus.addCable(EmulatedFtdiBus::kQarmCable, &device);
        auto adapter = openAdapter(bus, "QARM-USB");
        ASSERT_NE(adapter, nullptr);
        adapter->WriteByte('W');
        adapter->WriteByte('G');
        clock.advance(2); // 'W' arrives at 1042 us, 'G' would at 2084 us
        if (pull)
            bus.removeCable("QARM-USB");
        else
            adapter.reset();
        clock.advance(100);
        EXPECT_EQ(device.received, QByteArray("W"));
        // The delivery of 'G' has to be cancelled in the scheduler as well; a task that merely did
        // nothing when due would also have left the device's bytes right, so the empty scheduler
        // is checked separately.
        EXPECT_TRUE(clock.idle());
    }
}
