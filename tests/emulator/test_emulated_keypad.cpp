/*
 * Tests an emulated keypad over its serial line in virtual time: identification, reading and
 * writing its 128-byte memory, faults and the state file. Requests enter through receive() and
 * answers gather in received, which reply() clears before sending and writeBlock() leaves to the
 * caller. A write is kept once its last byte has come; until then arriving bytes are data, so a
 * test that breaks one off calls lineClosed() or lets more than a second pass before its next
 * request.
 */
#include "emulated_keypad.h"
#include "scheduler.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using Fault = EmulatedKeypad::Fault;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

QByteArray pattern()
{
    QByteArray m;
    // Thirteen is odd, so the 128 values all differ. They begin 7, 20, 33, 46, in the state file
    // 07 14 21 2E.
    for (int i = 0; i < EmulatedKeypad::kMemorySize; ++i)
        m += char((i * 13 + 7) & 0xFF);
    return m;
}

// The PC end of the keypad's line in virtual time.
class KeypadDeviceTest : public ::testing::Test {
protected:
    KeypadDeviceTest()
    {
        keypad.transmit = [this](quint8 byte) {
            received += char(byte);
            arrivalUs << scheduler.nowUs();
        };
    }

    void send(const QByteArray &request)
    {
        for (char c : request)
            keypad.receive(quint8(c));
    }
    // Sends the block, each byte once the one before is answered, as the PC does.
    void writeBlock(const QByteArray &block)
    {
        send(bytes({0x44, 0x4D}));
        for (char c : block) {
            // Counts the answers so far and does not clear them, so a test can compare the whole
            // run. A byte that stays unanswered holds up the block for 100 ms and no longer.
            const qsizetype before = received.size();
            keypad.receive(quint8(c));
            scheduler.runUntil([&] { return received.size() > before; }, 100);
        }
        // Lets late answers arrive, yet stays well below the pause that would end an unfinished
        // write.
        scheduler.advance(100);
    }
    QByteArray reply(const QByteArray &request, qint64 ms = 1000)
    {
        received.clear();
        arrivalUs.clear();
        send(request);
        scheduler.advance(ms);
        return received;
    }

    VirtualScheduler scheduler;
    EmulatedKeypad keypad{scheduler};
    QByteArray received;
    QList<qint64> arrivalUs;
};

} // namespace

TEST_F(KeypadDeviceTest, IdentifiesItselfWithVersionAndKeypadPairs)
{
    EXPECT_EQ(reply(bytes({0x42})), bytes({'V', 12, 'X', 0, 0, 0, 0, 0}));
    keypad.setFirmwareVersion(105);
    // The fault removes the "X" and leaves the version, which travels as one raw byte.
    keypad.addFault(Fault{Fault::Kind::NotAKeypad, 0});
    EXPECT_EQ(reply(bytes({0x42})), bytes({'V', 105, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(keypad.counters().identifications, 2);
}

TEST_F(KeypadDeviceTest, ReadSendsItsRawMemory)
{
    ASSERT_TRUE(keypad.setMemory(pattern()).ok());
    EXPECT_EQ(reply(bytes({0x53, 0x4D})), pattern());
    EXPECT_EQ(reply(bytes({0x53, 0x00})), QByteArray()) << "an unknown second byte is no request";
    keypad.addFault(Fault{Fault::Kind::ShortBlock, 100});
    EXPECT_EQ(reply(bytes({0x53, 0x4D})), pattern().left(100));
    // The shortened reply counts as a read, the request with the unknown second byte does not.
    EXPECT_EQ(keypad.counters().reads, 2);
    EXPECT_FALSE(keypad.setMemory(QByteArray(127, '\0')).ok());
}

TEST_F(KeypadDeviceTest, WriteAcknowledgesEachByteAndKeepsTheBlockOnlyWhenWhole)
{
    const QByteArray factory = keypad.memory();
    writeBlock(pattern().left(50));
    EXPECT_EQ(received, QByteArray(50, 'D'));
    // 78 bytes are still missing, so the write is open. Without this call the next 0x44 would be
    // taken as data.
    keypad.lineClosed();
    EXPECT_EQ(keypad.memory(), factory) << "a write cut off is not kept";

    received.clear();
    writeBlock(pattern());
    EXPECT_EQ(received, QByteArray(127, 'D') + 'Z');
    EXPECT_EQ(keypad.memory(), pattern());
    // One counter goes up when a write begins, the other when it has its last byte.
    EXPECT_EQ(keypad.counters().writes, 2);
    EXPECT_EQ(keypad.counters().writesCompleted, 1);
    // Idle again: the next request is answered.
    EXPECT_EQ(reply(bytes({0x42})).size(), 8);
}

TEST_F(KeypadDeviceTest, APauseOfASecondStartsANewRequest)
{
    // A write with one data byte. If it were still open after the pause, 0x42 would be its second
    // and bring one "D" in place of eight bytes.
    send(bytes({0x44, 0x4D, 0x55}));
    scheduler.advance(1500);
    received.clear();
    EXPECT_EQ(reply(bytes({0x42})).size(), 8) << "the byte after the pause is a request of its own";
}

TEST_F(KeypadDeviceTest, WriteFaults)
{
    keypad.addFault(Fault{Fault::Kind::DoubleAck, 3});
    writeBlock(pattern().left(4));
    // Four bytes, the third answered twice: 1 + 1 + 2 + 1 = 5.
    EXPECT_EQ(received, QByteArray(5, 'D'));
    keypad.lineClosed();

    keypad.clearFaults();
    keypad.addFault(Fault{Fault::Kind::NoAckAfter, 2});
    received.clear();
    send(bytes({0x44, 0x4D}));
    // Sent without waiting, since writeBlock() would spend 100 ms on each of the 126 answers that
    // stay away.
    send(pattern());
    scheduler.advance(100);
    EXPECT_EQ(received, "DD");
    EXPECT_EQ(keypad.memory(), pattern()) << "it still takes the bytes";

    keypad.clearFaults();
    keypad.addFault(Fault{Fault::Kind::Silent, 0});
    EXPECT_EQ(reply(bytes({0x42})), QByteArray());
    EXPECT_EQ(reply(bytes({0x53, 0x4D})), QByteArray());
}

TEST_F(KeypadDeviceTest, PacedRepliesKeepTheLineRateAndADoubleAcknowledgementComesAsOne)
{
    keypad.setPaced(true);
    reply(bytes({0x42}));
    ASSERT_EQ(arrivalUs.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(arrivalUs[i], (i + 1) * EmulatedKeypad::kByteTimeUs);

    keypad.addFault(Fault{Fault::Kind::DoubleAck, 1});
    received.clear();
    arrivalUs.clear();
    send(bytes({0x44, 0x4D, 0x55}));
    // The exchange above has moved the clock, so time is measured from here. The two answers take
    // two byte times on the line and are delivered together at the end.
    const qint64 sentAt = scheduler.nowUs();
    scheduler.advance(100);
    ASSERT_EQ(received, "DD");
    EXPECT_EQ(arrivalUs[0], arrivalUs[1]) << "both in one burst";
    EXPECT_EQ(arrivalUs[0] - sentAt, 2 * EmulatedKeypad::kByteTimeUs);
}

TEST_F(KeypadDeviceTest, StateFileRoundTripsAndADamagedOneChangesNothing)
{
    TempFolder dir;
    keypad.setMemory(pattern());
    keypad.setFirmwareVersion(21);
    ASSERT_TRUE(keypad.saveState(dir.file("k.ini")).ok());
    EXPECT_TRUE(dir.read("k.ini").contains("[Memory]\r\n1=07 14 21 2E"));

    VirtualScheduler other;
    EmulatedKeypad copy(other);
    ASSERT_TRUE(copy.loadState(dir.file("k.ini")).ok());
    EXPECT_EQ(copy.memory(), pattern());
    EXPECT_EQ(copy.firmwareVersion(), 21);

    QByteArray damaged = dir.read("k.ini");
    // Leaves the file without a row 113, which the error must name, while the other rows stay
    // readable.
    damaged.replace("113=", "114=");
    dir.write("bad.ini", damaged);
    EmulatedKeypad fresh(other);
    const Status loaded = fresh.loadState(dir.file("bad.ini"));
    EXPECT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().contains("[Memory] 113")) << loaded.error().toStdString();
    EXPECT_EQ(fresh.memory(), EmulatedKeypad::factoryMemory());
    EXPECT_FALSE(fresh.loadState(dir.file("none.ini")).ok());
}

TEST_F(KeypadDeviceTest, AWriteIsKeptInTheStateFile)
{
    TempFolder dir;
    // With a path set, the completed write saves the memory by itself; the test does not call
    // saveState().
    keypad.setStatePath(dir.file("k.ini"));
    writeBlock(pattern());
    VirtualScheduler other;
    EmulatedKeypad copy(other);
    ASSERT_TRUE(copy.loadState(dir.file("k.ini")).ok());
    EXPECT_EQ(copy.memory(), pattern());
}

TEST(EmulatedKeypadFault, ParsesItsNames)
{
    // Where ok is false, kind and value are fillers that are not compared. Without a number
    // short-block means 127, one byte less than the memory. double-ack names a byte of the write,
    // so it starts at 1 and may be 128.
    const struct { const char *text; bool ok; Fault::Kind kind; int value; } cases[] = {
        {"silent", true, Fault::Kind::Silent, 0},
        {"not-a-keypad", true, Fault::Kind::NotAKeypad, 0},
        {"short-block", true, Fault::Kind::ShortBlock, 127},
        {"short-block=0", true, Fault::Kind::ShortBlock, 0},
        {"no-ack-after=12", true, Fault::Kind::NoAckAfter, 12},
        {"double-ack=128", true, Fault::Kind::DoubleAck, 128},
        {"double-ack=0", false, Fault::Kind::Silent, 0},
        {"no-ack-after", false, Fault::Kind::Silent, 0},
        {"short-block=128", false, Fault::Kind::Silent, 0},
        {"silent=1", false, Fault::Kind::Silent, 0},
        {"garbage", false, Fault::Kind::Silent, 0},
    };
    for (const auto &c : cases) {
        const auto f = Fault::parse(QString::fromLatin1(c.text));
        ASSERT_EQ(f.ok(), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(f->kind, c.kind) << c.text;
        EXPECT_EQ(f->value, c.value) << c.text;
        // The text from toString() must parse again and keep the value, even when the first text
        // left it to the default.
        EXPECT_EQ(Fault::parse(f->toString())->value, c.value) << c.text;
    }
}
