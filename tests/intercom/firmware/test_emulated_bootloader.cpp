/*
 * Feeds request frames byte by byte to an EmulatedBootloader on a virtual clock and compares its
 * raw answers, memory and counters with worked-out values. Requests go through Device::exchange,
 * which hands over the bytes, advances the clock and returns what came back through the transmit
 * callback. A frame is 55, a command, a two-byte count, two marker bytes and a four-byte address,
 * low bytes first, then any data; the answer repeats those ten bytes and adds a status or data.
 * Memory, faults and counters stay with a Device between exchanges, so the order of requests
 * within a test matters.
 */
#include "emulated_bootloader.h"

#include <gtest/gtest.h>

// The emulated bootloader spoken to in raw bytes, as the intercom's bootloader is on the wire.

namespace {

using Fault = EmulatedBootloader::Fault;

// Spaces may stand between the byte pairs because fromHex skips characters that are not hex
// digits.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

class Device {
public:
    // Building boot from clock relies on clock being declared above it, since members are
    // initialised in declaration order. The callback stamps each byte with virtual time, which the
    // pacing test measures.
    explicit Device(EmulatedBootloader::Processor cpu = {}) : boot(clock, cpu)
    {
        boot.transmit = [this](quint8 byte) {
            received += char(byte);
            receivedAtUs << clock.nowUs();
        };
    }

    // Sends the bytes and returns everything the device answered within `ms`.
    QByteArray exchange(const QByteArray &bytes, qint64 ms = 100)
    {
        // Clearing comes before sending, so an answer given during receive() is kept as well as
        // one given while the clock advances, and late bytes of an earlier exchange are dropped.
        received.clear();
        receivedAtUs.clear();
        for (char c : bytes)
            boot.receive(quint8(c));
        clock.advance(ms);
        return received;
    }
    QByteArray exchange(const char *hexText, qint64 ms = 100) { return exchange(hex(hexText), ms); }

    VirtualScheduler clock;
    EmulatedBootloader boot;
    QByteArray received;
    QList<qint64> receivedAtUs;
};

} // namespace

// The ten echoed bytes are followed by sixteen of data. The minor version comes before the major
// (07 03), the processor id goes low byte first (0x74A0 as A0 74), and 16 words per erase block
// appear as 10.
TEST(EmulatedBootloader, VersionReplyReportsItsProcessor)
{
    EmulatedBootloader::Processor cpu;
    cpu.cpuId = 0x74A0;
    cpu.flashSize = 0x20000;
    cpu.eraseBlockWords = 16;
    cpu.versionMajor = 3;
    cpu.versionMinor = 7;
    Device d(cpu);
    EXPECT_EQ(d.exchange("55 00 00 00 00 00 00 00 00 00").toHex(' '),
              hex("55 00 00 00 00 00 00 00 00 00 07 03 00 00 00 00 A0 74 00 00 10 80 00 00 00 00").toHex(' '));
    EXPECT_EQ(d.boot.counters().versionRequests, 1);
    EXPECT_EQ(d.boot.flash().size(), 0x20000);
}

// One device takes all the rows in order: the checksums read what earlier rows wrote, and the
// counters at the end add up the whole table. Moving or adding a row changes the expected totals.
TEST(EmulatedBootloader, RequestsActOnItsMemoryWithinTheAreas)
{
    Device d;
    struct Step {
        const char *name;
        const char *request;
        const char *reply;
    };
    // Status 01 means done, FE refused and FF an unknown command. A checksum is the sum of 16-bit
    // words, low byte first, in the words and in the answer: 11 22 33 44 gives 0x2211 + 0x4433 =
    // 0x6644, sent as 44 66.
    const Step steps[] = {
        {"erase two blocks", "55 03 02 00 55 AA 00 10 00 00", "55 03 02 00 55 AA 00 10 00 00 01"},
        {"erase in the bootloader", "55 03 01 00 55 AA 00 08 00 00", "55 03 01 00 55 AA 00 08 00 00 FE"},
        {"erase off a block", "55 03 01 00 55 AA 10 10 00 00", "55 03 01 00 55 AA 10 10 00 00 FE"},
        {"erase past the flash", "55 03 C1 03 55 AA 00 10 00 00", "55 03 C1 03 55 AA 00 10 00 00 FE"},
        {"write the start page", "55 02 04 00 55 AA 00 10 00 00 11 22 33 44", "55 02 04 00 55 AA 00 10 00 00 01"},
        {"write in the bootloader", "55 02 02 00 55 AA 00 0F 00 00 11 22", "55 02 02 00 55 AA 00 0F 00 00 FE"},
        {"write off a block", "55 02 02 00 55 AA 04 10 00 00 11 22", "55 02 02 00 55 AA 04 10 00 00 FE"},
        {"write the user ID", "55 02 02 00 55 AA 00 00 20 00 AB CD", "55 02 02 00 55 AA 00 00 20 00 01"},
        {"write the device information", "55 02 01 00 55 AA 00 00 2C 00 EF", "55 02 01 00 55 AA 00 00 2C 00 01"},
        {"write to no area", "55 02 01 00 55 AA 00 00 25 00 EF", "55 02 01 00 55 AA 00 00 25 00 FE"},
        {"write the configuration", "55 07 0A 00 55 AA 00 00 30 00 01 02 03 04 05 06 07 08 09 0A",
         "55 07 0A 00 55 AA 00 00 30 00 01"},
        {"configuration past its area", "55 07 0A 00 55 AA 08 00 30 00 01 02 03 04 05 06 07 08 09 0A",
         "55 07 0A 00 55 AA 08 00 30 00 FE"},
        {"checksum of the written bytes", "55 08 04 00 00 00 00 10 00 00", "55 08 04 00 00 00 00 10 00 00 44 66"},
        {"checksum of the configuration", "55 08 0A 00 00 00 00 00 30 00", "55 08 0A 00 00 00 00 00 30 00 19 1E"},
        {"unknown command", "55 05 00 00 55 AA 00 00 00 00", "55 05 00 00 55 AA 00 00 00 00 FF"},
        {"restart", "55 09 00 00 00 00 00 00 00 00", "55 09 00 00 00 00 00 00 00 00 01"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(d.exchange(s.request).toHex(' '), hex(s.reply).toHex(' '));
    }
    // The two bytes after the four written ones are still FF from the erase in the first row.
    EXPECT_EQ(d.boot.read(0x1000, 6).toHex(' '), hex("11 22 33 44 FF FF").toHex(' '));
    EXPECT_EQ(d.boot.userId().left(3).toHex(' '), hex("AB CD FF").toHex(' '));
    EXPECT_EQ(d.boot.deviceInformation().left(2).toHex(' '), hex("EF FF").toHex(' '));
    EXPECT_EQ(d.boot.configuration().toHex(' '), hex("01 02 03 04 05 06 07 08 09 0A").toHex(' '));
    // An address in no area reads as zeros, unlike erased flash, which reads as FF.
    EXPECT_EQ(d.boot.read(0x250000, 2).toHex(' '), hex("00 00").toHex(' '));

    // Refused requests count under their own command too: four erases include three refused ones.
    // The seven refusals are three erases, three writes and one configuration write; the unknown
    // command is counted apart.
    const EmulatedBootloader::Counters &c = d.boot.counters();
    EXPECT_EQ(c.requests, 16);
    EXPECT_EQ(c.erases, 4);
    EXPECT_EQ(c.writes, 6);
    EXPECT_EQ(c.configurationWrites, 2);
    EXPECT_EQ(c.checksumRequests, 2);
    EXPECT_EQ(c.unknownCommands, 1);
    EXPECT_EQ(c.restarts, 1);
    EXPECT_EQ(c.refused, 7);
    // This has to stop the test on a wrong size, because at() must not be given an index outside
    // the list. Entries 12 and 13 are the two checksum rows.
    ASSERT_EQ(d.boot.requests().size(), 16);
    EXPECT_EQ(d.boot.requests().at(12).count, 4u);
    EXPECT_EQ(d.boot.requests().at(13).address, 0x300000u);
}

// A write can only clear bits, so it stores old AND new: F0 & 3C = 30 and 0F & 3C = 0C. Only after
// an erase has set the bytes to FF does the same write store 3C 3C.
TEST(EmulatedBootloader, FlashKeepsItsZeroBitsUntilErased)
{
    Device d;
    d.boot.load(0x1000, hex("F0 0F 00"));
    d.exchange("55 02 02 00 55 AA 00 10 00 00 3C 3C");
    EXPECT_EQ(d.boot.read(0x1000, 3).toHex(' '), hex("30 0C 00").toHex(' '));
    d.exchange("55 03 01 00 55 AA 00 10 00 00");
    EXPECT_EQ(d.boot.read(0x1000, 3).toHex(' '), hex("FF FF FF").toHex(' '));
    d.exchange("55 02 02 00 55 AA 00 10 00 00 3C 3C");
    EXPECT_EQ(d.boot.read(0x1000, 3).toHex(' '), hex("3C 3C FF").toHex(' '));
}

TEST(EmulatedBootloader, StrayBytesAndAbandonedFramesAreDropped)
{
    Device d;
    const char *version = "55 00 00 00 00 00 00 00 00 00";
    // The receiver skips bytes until a 55 begins a frame, so both leading bytes are discarded and
    // the full 26-byte version answer still comes.
    EXPECT_EQ(d.exchange(hex("00 AA") + hex(version)).size(), 26);
    EXPECT_EQ(d.boot.counters().discardedBytes, 2);

    // Two seconds of silence abandon the half-received write. Without that, the version request
    // that follows would be swallowed as the rest of it; the abandoned frame does not count as a
    // request.
    EXPECT_TRUE(d.exchange("55 02 04 00 55", 2000).isEmpty());
    EXPECT_EQ(d.exchange(version).size(), 26);
    EXPECT_EQ(d.boot.counters().abandonedFrames, 1);
    EXPECT_EQ(d.boot.counters().requests, 2);
}

TEST(EmulatedBootloader, FaultsStrikeTheChosenRequests)
{
    const char *write = "55 02 02 00 55 AA 00 10 00 00 12 34";
    const char *sum = "55 08 02 00 00 00 00 10 00 00";
    struct Case {
        const char *name;
        Fault fault;
        QList<QByteArray> replies; // to write, write, checksum, write
    };
    const QByteArray done = hex("55 02 02 00 55 AA 00 10 00 00 01");
    const QByteArray sumReply = hex("55 08 02 00 00 00 00 10 00 00 12 34");
    // A fault names its kind, the command it applies to ({} for no filter), the first matching
    // request it strikes, how many it strikes (0 for no limit) and a value. For Status the value
    // is the status sent; for CorruptByte it is the index of the damaged byte, so 10 hits the byte
    // after the echo and turns 01 into 81.
    const Case cases[] = {
        {"0xFE to the second write", {Fault::Kind::Status, 0x02, 2, 1, 0xFE},
         {done, hex("55 02 02 00 55 AA 00 10 00 00 FE"), sumReply, done}},
        {"0x42 to every request from the third on", {Fault::Kind::Status, {}, 3, 0, 0x42},
         {done, done, hex("55 08 02 00 00 00 00 10 00 00 42"), hex("55 02 02 00 55 AA 00 10 00 00 42")}},
        {"silent to the checksum", {Fault::Kind::Silent, 0x08, 1, 1, 0}, {done, done, {}, done}},
        {"the status byte of the first write flipped", {Fault::Kind::CorruptByte, 0x02, 1, 1, 10},
         {hex("55 02 02 00 55 AA 00 10 00 00 81"), done, sumReply, done}},
        {"a checksum one too high", {Fault::Kind::WrongChecksum, {}, 1, 1, 0},
         {done, done, hex("55 08 02 00 00 00 00 10 00 00 13 34"), done}},
        {"the cable pulled after the second frame", {Fault::Kind::CablePulled, {}, 2, 1, 0}, {done, done, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        int pulls = 0;
        d.boot.setLinePulledHandler([&pulls] { ++pulls; });
        d.boot.addFault(c.fault);
        QList<QByteArray> replies;
        for (const char *request : {write, write, sum, write})
            replies << d.exchange(request);
        EXPECT_EQ(replies, c.replies);
        const bool pulled = c.fault.kind == Fault::Kind::CablePulled;
        EXPECT_EQ(pulls, pulled ? 1 : 0);
        EXPECT_EQ(d.boot.linePulled(), pulled);
        // The pulled cable still lets the second answer through, but the two later requests never
        // reach the bootloader and are not counted.
        EXPECT_EQ(d.boot.counters().requests, pulled ? 2 : 4);
    }
}

// A Status fault answers without carrying out the write, so the erased bytes stay FF. A Silent
// fault carries it out and only withholds the answer, so a sender cannot take silence to mean that
// nothing was written. The erase before it is untouched, as the fault is limited to command 0x02.
TEST(EmulatedBootloader, RefusedAndSilentRequestsDifferInWhatTheyDo)
{
    Device refused;
    refused.boot.addFault({Fault::Kind::Status, 0x02, 1, 1, 0xFE});
    refused.exchange("55 03 01 00 55 AA 00 10 00 00");
    refused.exchange("55 02 02 00 55 AA 00 10 00 00 12 34");
    EXPECT_EQ(refused.boot.read(0x1000, 2).toHex(' '), hex("FF FF").toHex(' '));

    Device silent;
    silent.boot.addFault({Fault::Kind::Silent, 0x02, 1, 1, 0});
    silent.exchange("55 03 01 00 55 AA 00 10 00 00");
    EXPECT_TRUE(silent.exchange("55 02 02 00 55 AA 00 10 00 00 12 34").isEmpty());
    EXPECT_EQ(silent.boot.read(0x1000, 2).toHex(' '), hex("12 34").toHex(' '));
}

// Erasing the start page ends the application at once, but writing it again is not enough:
// applicationPresent() turns true only at a restart that finds the page written. The restart
// handler is called both times, even when the page is blank.
TEST(EmulatedBootloader, TheApplicationRunsAfterARestartOnlyWithItsStartPage)
{
    Device d;
    int restarts = 0;
    d.boot.setRestartHandler([&restarts] { ++restarts; });
    const char *restart = "55 09 00 00 00 00 00 00 00 00";
    EXPECT_TRUE(d.boot.applicationPresent());
    d.exchange("55 03 01 00 55 AA 00 10 00 00");
    EXPECT_FALSE(d.boot.applicationPresent());
    d.exchange(restart);
    EXPECT_FALSE(d.boot.applicationPresent()) << "a blank start page";
    d.exchange("55 02 02 00 55 AA 00 10 00 00 12 34");
    EXPECT_FALSE(d.boot.applicationPresent()) << "written, but not started";
    d.exchange(restart);
    EXPECT_TRUE(d.boot.applicationPresent());
    EXPECT_EQ(restarts, 2);
}

TEST(EmulatedBootloader, PacedRepliesTakeTheLineRateAfterTheProcessingTime)
{
    Device d;
    d.boot.setPaced(true);
    d.boot.setProcessingTimeUs(5000);
    // The marker replaces the echoed 55 AA, so the answer carries 00 11 in those two places.
    d.boot.setReplyMarker(std::make_pair(quint8(0x00), quint8(0x11)));
    const QByteArray reply = d.exchange("55 03 01 00 55 AA 00 10 00 00");
    EXPECT_EQ(reply.toHex(' '), hex("55 03 01 00 00 11 00 10 00 00 01").toHex(' '));
    ASSERT_EQ(d.receivedAtUs.size(), 11);
    // The request takes no virtual time, so the first byte is complete at 5000 + 1042 = 6042 µs.
    // The eleventh arrives at 5000 + 11 * 1042 = 16462 µs, well inside the 100 ms that exchange()
    // waits.
    EXPECT_EQ(d.receivedAtUs.first(), 5000 + 1042);
    for (int i = 1; i < d.receivedAtUs.size(); ++i)
        EXPECT_EQ(d.receivedAtUs[i] - d.receivedAtUs[i - 1], 1042);
}
