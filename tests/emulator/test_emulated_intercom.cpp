/*
 * Tests an emulated intercom from the PC's end of the serial line: requests go in through
 * receive(), and answers come back through the transmit callback. The fixture joins one device to
 * a virtual scheduler, so line time passes when a test advances it; ask() does a whole exchange by
 * clearing, sending and letting a second go by. On top of the protocol the tests cover faults, the
 * loaders, power cycles and the state file, checking results by further requests and by reading
 * the device's state directly. IntercomLine is run with two units in turn, PtyServer with a real
 * terminal and Qt's event loop.
 */
#include "emulated_intercom.h"
#include "intercom_line.h"
#include "pty_server.h"
#include "scheduler.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Fault = EmulatedIntercom::Fault;

// Takes int so that values above 127 can stand in the list; where char is signed they would be a
// narrowing error.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// The status reply of the worked example: version 252, 31.03.2024 17:05:09, 261 resets, day.
const QByteArray kExampleStatus = bytes({'V', 252, 'S', 0x09, 'N', 0x05, 'H', 0x17, 'R', 0x24, 'M', 0x03,
                                         'D', 0x31, 'I', 5, 'J', 1, 'G', 'D'});
// Held in UTC, so the time zone of the machine running the tests cannot shift a comparison. The
// reply above carries its clock fields in BCD, hour 17 as 0x17, and its reset count low byte
// first: 5 + 1 * 256 = 261.
const QDateTime kExampleClock(QDate(2024, 3, 31), QTime(17, 5, 9), Qt::UTC);

// A block in which every position holds a different pattern from the factory image.
QByteArray patternBlock()
{
    QByteArray b;
    // Seven is odd, so no value occurs twice among 256 positions and a byte stored one place off
    // is noticed. Position 1 gets 10, position 42 gets 297 - 256 = 41.
    for (int i = 1; i <= EmulatedIntercom::kBlockSize; ++i)
        b += char((i * 7 + 3) & 0xFF);
    return b;
}

// The seed shifts the whole row: seed 1 gives 1, 12, 23 and so on, seed 2 gives 2, 13, 24, so two
// records in one test can be told apart.
QByteArray patternRecord(int seed)
{
    QByteArray r;
    for (int i = 0; i < EmulatedIntercom::kRecordSize; ++i)
        r += char((seed + i * 11) & 0xFF);
    return r;
}

// The PC end of the line in virtual time: what it sends and what it received when.
class IntercomTest : public ::testing::Test {
protected:
    IntercomTest()
    {
        // arrivalUs[i] belongs to received[i] as long as both are cleared together, as ask() does;
        // writeBlock() empties received alone.
        device.transmit = [this](quint8 byte) {
            received += char(byte);
            arrivalUs.push_back(scheduler.nowUs());
        };
    }

    // Moves no time, so the request arrives in one instant. Tests use it where a passing second
    // would disturb the comparison.
    void send(const QByteArray &request)
    {
        for (char c : request)
            device.receive(quint8(c));
    }
    // Sends and returns what arrives within the next second of line time.
    QByteArray ask(const QByteArray &request)
    {
        received.clear();
        arrivalUs.clear();
        send(request);
        // An unpaced answer is made when the request is complete, so a status reply still shows
        // the time from before this second.
        scheduler.advance(1000);
        return received;
    }
    // Neither number nor length is checked, which lets the tests send numbers that the device must
    // refuse. With a 24-byte record the request has 27 bytes.
    QByteArray writeRecordRequest(int n, const QByteArray &record)
    {
        return QByteArray("WT") + char(n) + record;
    }
    // The write handshake as the PC runs it; returns the intercom's answers.
    QByteArray writeBlock(const QByteArray &block)
    {
        received.clear();
        send("WP");
        // The first byte goes out unasked, the later ones wait for a "D". Of 255 answers "D", 254
        // release a byte; the last releases none, and the "Z" after it ends the loop.
        device.receive(quint8(block[0]));
        int sent = 1;
        QByteArray replies;
        // If no answer comes within the bound, the loop ends, so a silent device gives a short
        // result and not a hang.
        while (!replies.contains('Z') && scheduler.runUntil([&] { return !received.isEmpty(); }, 1000)) {
            // Emptied before the next byte is sent, so that an answer added during receive() is
            // kept for the next round and the loop below walks a copy that does not change.
            const QByteArray got = std::exchange(received, {});
            replies += got;
            for (char answer : got) {
                if (answer == 'D' && sent < 255)
                    device.receive(quint8(block[sent++]));
            }
        }
        return replies;
    }

    // Declared ahead of the device, which is constructed from it: members are destroyed in reverse
    // order, so the scheduler outlives the device.
    VirtualScheduler scheduler;
    EmulatedIntercom device{scheduler};
    QByteArray received;
    std::vector<qint64> arrivalUs;
};

TEST_F(IntercomTest, StatusReplyOfTheWorkedExample)
{
    struct Case { bool chipset; bool day; const char *request; QByteArray expected; };
    QByteArray night = kExampleStatus;
    night[19] = 'N';
    // The chipset form differs in its head: "v" and the version as two BCD bytes, 252 as 0x02
    // 0x52, in place of "V" and one raw byte. From index 2, the seconds, both forms agree.
    const QByteArray chipsetForm = bytes({'v', 0x02, 0x52}) + kExampleStatus.mid(2);
    const Case cases[] = {
        {false, true, "V", kExampleStatus},
        {false, false, "V", night},
        {false, true, "v", QByteArray()}, // older intercoms do not know "v"
        {true, true, "v", chipsetForm},
        {true, true, "V", kExampleStatus},
    };
    for (const Case &c : cases) {
        device.setChipset(c.chipset);
        device.setDayMode(c.day);
        device.setResets(261);
        device.setFirmwareVersion(252);
        // Set anew for each case, because ask() lets a second pass and the next reply would
        // otherwise show 17:05:10.
        device.setClock(kExampleClock);
        EXPECT_EQ(ask(c.request).toHex(' '), c.expected.toHex(' ')) << c.request << " chipset " << c.chipset;
    }
}

TEST_F(IntercomTest, ClockRunsWithTheSchedulerAndIsSetByRequest)
{
    device.setClock(kExampleClock);
    // 61 seconds force a carry into the minutes: 17:05:09 becomes 17:06:10.
    scheduler.advance(61'000);
    EXPECT_EQ(device.clock(), kExampleClock.addSecs(61));

    // 29.02.2028 23:59:58, a Tuesday; the device answers nothing.
    const QByteArray setClock = bytes({'W', 'C', 'S', 0x58, 'N', 0x59, 'H', 0x23, 'R', 0x28, 'M', 0x02,
                                       'D', 0x29, 'W', 2, '~'});
    EXPECT_TRUE(ask(setClock).isEmpty());
    const QDateTime expected(QDate(2028, 2, 29), QTime(23, 59, 58), Qt::UTC);
    EXPECT_EQ(device.clock(), expected.addSecs(1)) << "the clock kept running for the second asked";
    // Indexes 2 to 13 are the six clock fields. They read 23:59:59, because the answer is made
    // before the second that this ask() adds, which would bring the first of March.
    EXPECT_EQ(ask("V").mid(2, 12).toHex(' '),
              bytes({'S', 0x59, 'N', 0x59, 'H', 0x23, 'R', 0x28, 'M', 0x02, 'D', 0x29}).toHex(' '));

    // Impossible dates and broken sequences leave the clock alone.
    const QByteArray rejected[] = {
        bytes({'W', 'C', 'S', 0, 'N', 0, 'H', 0, 'R', 0x23, 'M', 0x02, 'D', 0x30, 'W', 1, '~'}),
        bytes({'W', 'C', 'S', 0, 'N', 0, 'H', 0x24, 'R', 0x24, 'M', 0x01, 'D', 0x01, 'W', 1, '~'}),
        bytes({'W', 'C', 'S', 0x0A, 'N', 0, 'H', 0, 'R', 0x24, 'M', 0x01, 'D', 0x01, 'W', 1, '~'}),
        bytes({'W', 'C', 'S', 0, 'N', 0, 'X', 0, 'R', 0x24, 'M', 0x01, 'D', 0x01, 'W', 1, '~'}),
    };
    // In turn: 30 February, hour 24, a second of 0x0A that is no BCD number, and "X" where "H"
    // belongs.
    for (const QByteArray &request : rejected) {
        const QDateTime before = device.clock();
        // Plain send(), since ask() would move the clock by a second and break the equality below.
        send(request);
        EXPECT_EQ(device.clock(), before) << request.toHex(' ').constData();
    }
    // One accepted request and four refused ones: the counter goes up for a refused setting too.
    EXPECT_EQ(device.counters().clockSets, 5);
}

TEST_F(IntercomTest, WriteParametersHandshakeStoresBytesOneToTwoFiftyFive)
{
    device.setDayMode(false);
    // High and low byte differ, so swapping the two positions they are kept in would show.
    device.setResets(0x0105);
    const QByteArray factory = device.block();
    const QByteArray written = patternBlock();

    // As the PC does: "W" "P", byte 1 at once, then each "D" releases the next byte up to 255.
    send("WP");
    device.receive(quint8(written[0]));
    int sent = 1;
    QByteArray replies;
    while (!replies.contains('Z') && scheduler.runUntil([&] { return !received.isEmpty(); }, 1000)) {
        const QByteArray got = received;
        received.clear();
        replies += got;
        for (char answer : got) {
            if (answer == 'D' && sent < 255)
                device.receive(quint8(written[sent++]));
        }
    }
    // "Z" comes in addition to the "D" for the last byte, so 255 bytes written bring 256 bytes of
    // answer.
    EXPECT_EQ(replies, QByteArray(255, 'D') + 'Z');
    EXPECT_EQ(sent, 255);

    const QByteArray stored = device.block();
    for (int position = 1; position <= 255; ++position) {
        // The device fills these three from its own day mode and reset count. Positions count from
        // 1, so they are indexes 27, 29 and 30.
        if (position == 28 || position == 30 || position == 31)
            continue;
        EXPECT_EQ(stored[position - 1], written[position - 1]) << "position " << position;
    }
    EXPECT_EQ(stored[255], factory[255]) << "position 256 is never written";
    EXPECT_EQ(bytes({stored[27], stored[29], stored[30]}), bytes({0, 0x01, 0x05}))
        << "day mode and reset count stay the device's own";
    EXPECT_EQ(device.counters().parameterWrites, 1);
}

TEST_F(IntercomTest, ReadParametersCarriesDayModeResetsAndMarker)
{
    device.setDayMode(true);
    // The block holds the count high byte first, 0x02 at index 29 and 0x03 at index 30; the status
    // reply has the low byte first.
    device.setResets(0x0203);
    const QByteArray block = ask("RP");
    ASSERT_EQ(block.size(), 256);
    EXPECT_EQ(quint8(block[27]), 1);
    EXPECT_EQ(quint8(block[29]), 0x02);
    EXPECT_EQ(quint8(block[30]), 0x03);
    EXPECT_EQ(quint8(block[31]), 85) << "a fresh device holds a valid block";

    device.setDayMode(false);
    EXPECT_EQ(quint8(ask("RP")[27]), 0);
    ASSERT_TRUE(device.setBlock(patternBlock()).ok());
    // The comparison starts behind the day mode, the reset bytes and the marker at index 31, so it
    // covers the bytes from position 33 on.
    EXPECT_EQ(ask("RP").mid(32), patternBlock().mid(32));
    EXPECT_FALSE(device.setBlock(QByteArray(255, 0)).ok());
}

TEST_F(IntercomTest, RecordsRoundTripAsRawBytes)
{
    EXPECT_EQ(ask(QByteArray("RT") + char(7)), QByteArray(24, char(0xFF))) << "an empty record";
    // The ends of the two runs of valid numbers, 1 to 99 and 101 to 199. Those above 127 would
    // fail if the number were taken as a signed byte.
    for (int n : {1, 99, 101, 199}) {
        const QByteArray record = patternRecord(n);
        EXPECT_EQ(ask(writeRecordRequest(n, record)), "Z") << n;
        EXPECT_EQ(ask(QByteArray("RT") + char(n)), record) << n;
        EXPECT_EQ(device.record(n), record) << n;
    }
    EXPECT_EQ(device.counters().recordsWritten, 4);
}

TEST_F(IntercomTest, NumbersThatAreNoRecordAreRefused)
{
    for (int n : {0, 100, 200, 255}) {
        // One single "E" answers the whole 27-byte request, so the record bytes behind a bad
        // number must not set off answers of their own.
        EXPECT_EQ(ask(writeRecordRequest(n, patternRecord(n))), "E") << n;
        EXPECT_EQ(ask(QByteArray("RT") + char(n)), "E") << n;
        EXPECT_TRUE(device.record(n).isEmpty());
        EXPECT_FALSE(device.setRecord(n, patternRecord(n)).ok());
    }
    EXPECT_EQ(device.counters().recordsWritten, 0);
    EXPECT_EQ(ask("V").size(), 20) << "the device is back in step after a refused record";
}

TEST_F(IntercomTest, DayNightToggleAnswersNothing)
{
    device.setDayMode(true);
    EXPECT_TRUE(ask("WG").isEmpty());
    EXPECT_FALSE(device.dayMode());
    EXPECT_EQ(ask("V").back(), 'N');
    // No time needs to pass: the mode has changed once the second letter is received.
    send("WG");
    EXPECT_TRUE(device.dayMode());
    EXPECT_EQ(device.counters().dayNightToggles, 2);
}

TEST_F(IntercomTest, StrayBytesAndAbandonedRequests)
{
    // None of these bytes begins a request; "D" and "Z" have a meaning as answers from the device.
    EXPECT_TRUE(ask(bytes({0, 'q', '~', 'D', 'Z', 0xFF})).isEmpty());

    // A request resumed within the second still completes; after a longer pause it is forgotten.
    send("R");
    scheduler.advance(900);
    EXPECT_EQ(ask("P").size(), 256);
    send("R");
    // Just past the limit, where 900 ms was still inside it. "P" on its own begins nothing, hence
    // the empty answer.
    scheduler.advance(1001);
    EXPECT_TRUE(ask("P").isEmpty());

    // A write of parameters broken off mid-way does not swallow the next request.
    send("WP");
    // Ten of the 255 bytes. Had the write stayed open, the "V" below would be taken as a parameter
    // and answered with "D".
    send(QByteArray(10, 1));
    scheduler.advance(1500);
    EXPECT_EQ(ask("V").size(), 20);
    // An unexpected second byte starts a new request.
    EXPECT_EQ(ask("RV").size(), 20);
}

// "x" hands the intercom to its loader; it speaks the loader's protocol until the loader hands
// back, and its own again after that.
TEST_F(IntercomTest, HandOverReachesTheLoaderOfItsKindAndComesBack)
{
    // The character loader: "w" is answered "Y"; a packet of ten bytes "O" nine times, then "K";
    // the terminating packet ends the upload.
    EXPECT_TRUE(ask("x").isEmpty());
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::Handshake);
    EXPECT_EQ(ask("w"), "Y");
    EXPECT_EQ(ask(bytes({4, 0, 1, 2, 3, 4, 5, 6, 7, 8})), "OOOOOOOOOK");
    EXPECT_EQ(ask(QByteArray("U") + QByteArray(9, char(0xFF))), "OOOOOOOOOK");
    // The packet that begins 4, 0 has its eight data bytes at byte offset 8, twice the number in
    // front.
    EXPECT_EQ(device.handshakeLoader()->programMemory().mid(8, 8), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ask("V").size(), 20) << "the firmware answers again";
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::None);

    // The bootloader: a version request is a zeroed 10-byte header with command 0, answered with
    // 26 bytes that begin with the request; the intercom stays there until a restart.
    device.setChipset(true);
    ask("x");
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::Bootloader);
    const QByteArray version = bytes({0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const QByteArray reply = ask(version);
    EXPECT_EQ(reply.size(), 26);
    EXPECT_EQ(reply.left(10), version);
    EXPECT_TRUE(ask("V").isEmpty()) << "no status from a bootloader";
    // Command 0x09 is answered with its own ten bytes and a 0x01, and it ends the loader, so "V"
    // is understood again.
    const QByteArray restart = bytes({0x55, 0x09, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(ask(restart), restart + bytes({0x01}));
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::None);
    EXPECT_EQ(ask("V").size(), 20);
}

TEST_F(IntercomTest, FaultsParseFromText)
{
    const std::pair<const char *, Fault> good[] = {
        {"silent", {Fault::Kind::Silent, 0}},
        {"garbage", {Fault::Kind::Garbage, 0}},
        {"error-on-record=101", {Fault::Kind::ErrorOnRecord, 101}},
        {"drop-bytes=3", {Fault::Kind::DropBytes, 3}},
        {"cable-pulled-after=0", {Fault::Kind::CablePulledAfter, 0}},
        {"corrupt-byte=42", {Fault::Kind::CorruptByte, 42}},
        {"corrupt-byte=255", {Fault::Kind::CorruptByte, 255}},
    };
    for (const auto &[text, fault] : good) {
        const auto parsed = Fault::parse(QString::fromLatin1(text));
        // ASSERT and not EXPECT, because the lines below dereference the result, which holds a
        // fault only if parsing succeeded.
        ASSERT_TRUE(parsed.ok()) << text;
        EXPECT_EQ(parsed->kind, fault.kind) << text;
        EXPECT_EQ(parsed->value, fault.value) << text;
        EXPECT_EQ(parsed->toString(), QString::fromLatin1(text));
    }
    // Refused are unknown or capitalised names, a value too many or missing, and values out of
    // range. For corrupt-byte these include 28, 30, 31 and 256, positions that a write does not
    // store.
    for (const char *text : {"", "quiet", "silent=1", "drop-bytes", "drop-bytes=0", "drop-bytes=x",
                             "error-on-record=100", "error-on-record=200", "cable-pulled-after=-1", "Silent",
                             "corrupt-byte", "corrupt-byte=0", "corrupt-byte=28", "corrupt-byte=30", "corrupt-byte=31",
                             "corrupt-byte=256"}) {
        const auto parsed = Fault::parse(QString::fromLatin1(text));
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_FALSE(parsed.error().isEmpty()) << text;
    }
}

TEST_F(IntercomTest, SilentDeviceHearsButNeverAnswers)
{
    device.addFault({Fault::Kind::Silent, 0});
    // Gives the toggle below a known start: the change to night is the proof that a silent device
    // still carries out requests.
    device.setDayMode(true);
    EXPECT_TRUE(ask("V").isEmpty());
    EXPECT_TRUE(ask("RP").isEmpty());
    EXPECT_TRUE(ask(writeRecordRequest(3, patternRecord(3))).isEmpty());
    send("WG");
    EXPECT_FALSE(device.dayMode());
    device.clearFaults();
    EXPECT_EQ(ask("V").size(), 20);
}

TEST_F(IntercomTest, ErrorOnRecordRefusesThatRecordOnly)
{
    device.addFault({Fault::Kind::ErrorOnRecord, 5});
    // setRecord() is not held up by the fault, which acts on requests from the line. It puts known
    // bytes in record 5, so a refused write can be seen to have changed nothing.
    ASSERT_TRUE(device.setRecord(5, patternRecord(1)).ok());
    EXPECT_EQ(ask(writeRecordRequest(5, patternRecord(2))), "E");
    EXPECT_EQ(device.record(5), patternRecord(1));
    EXPECT_EQ(ask(QByteArray("RT") + char(5)), "E");
    EXPECT_EQ(ask(writeRecordRequest(6, patternRecord(2))), "Z");
    EXPECT_EQ(ask(QByteArray("RT") + char(6)), patternRecord(2));
}

TEST_F(IntercomTest, GarbageKeepsLengthsAndIsRepeatable)
{
    VirtualScheduler otherScheduler;
    EmulatedIntercom other(otherScheduler);
    QByteArray otherReceived;
    other.transmit = [&](quint8 b) { otherReceived += char(b); };
    device.addFault({Fault::Kind::Garbage, 0});
    other.addFault({Fault::Kind::Garbage, 0});

    const QByteArray truth = device.block();
    const QByteArray status = ask("V");
    const QByteArray block = ask("RP");
    EXPECT_EQ(status.size(), 20);
    EXPECT_EQ(block.size(), 256);
    EXPECT_NE(status[0], 'V');
    EXPECT_NE(block, truth);
    // Sent in one go, while the first device had a second between the two requests: the garbage
    // depends on the run of bytes, not on the time.
    for (char c : QByteArray("VRP"))
        other.receive(quint8(c));
    otherScheduler.advance(1000);
    EXPECT_EQ(otherReceived, status + block) << "the same seed gives the same garbage";
}

TEST_F(IntercomTest, DropBytesLosesEveryKthByteOfTheReplies)
{
    device.addFault({Fault::Kind::DropBytes, 3});
    const QByteArray truth = device.block();
    QByteArray expected;
    for (int i = 0; i < truth.size(); ++i) {
        if ((i + 1) % 3 != 0)
            expected += truth[i];
    }
    EXPECT_EQ(ask("RP"), expected);
    // The counter holds the bytes that really left: 256 / 3 gives 85 lost ones, and 256 - 85 =
    // 171.
    EXPECT_EQ(device.counters().bytesSent, 171);

    // Set again after other replies, the count starts anew: the third byte of the next one is lost.
    device.clearFaults();
    EXPECT_EQ(ask("V").size(), 20);
    EXPECT_EQ(ask("V").size(), 20);
    // By now 256 + 20 + 20 = 296 reply bytes have gone by, two more than a multiple of three. A
    // count carried on would lose the first byte of this reply, a fresh one loses the third.
    device.addFault({Fault::Kind::DropBytes, 3});
    EXPECT_EQ(ask("RP"), expected);
}

TEST_F(IntercomTest, CorruptByteStoresThatPositionWithItsLowestBitFlipped)
{
    device.addFault({Fault::Kind::CorruptByte, 42});
    device.addFault({Fault::Kind::CorruptByte, 255});
    const QByteArray written = patternBlock();
    EXPECT_EQ(writeBlock(written), QByteArray(255, 'D') + 'Z') << "the intercom does not notice";
    const QByteArray stored = device.block();
    for (int position = 1; position <= 255; ++position) {
        if (!EmulatedIntercom::isStoredPosition(position))
            continue;
        // Position 42 is sent as 41 and kept as 40, position 255 is sent as 252 and kept as 253.
        // Elsewhere the XOR with 0 changes nothing.
        const int expected = quint8(written[position - 1]) ^ (position == 42 || position == 255 ? 1 : 0);
        EXPECT_EQ(quint8(stored[position - 1]), expected) << "position " << position;
    }
}

TEST_F(IntercomTest, TransfersAreReportedAndAWriteCountsAsVerifiedOnceReadBack)
{
    QStringList transfers;
    device.setTransferHandler([&](EmulatedIntercom::Transfer t, int record) {
        // Indexed by the number of the enum value, so the order must follow that of Transfer. A
        // record of 0 goes with the parameters, and no number is appended.
        const char *names[] = {"read parameters", "read record", "wrote parameters", "wrote record"};
        transfers << QString::fromLatin1(names[int(t)]) + (record ? QStringLiteral(" %1").arg(record) : QString());
    });
    ask("RP");
    ask(QByteArray("RT") + char(7));
    EXPECT_FALSE(device.writtenAndReadBack()) << "nothing written yet";

    writeBlock(patternBlock());
    ask(writeRecordRequest(7, patternRecord(7)));
    ask(writeRecordRequest(150, patternRecord(150)));
    EXPECT_EQ(device.counters().blocksWritten, 1);
    ask("RP");
    ask(QByteArray("RT") + char(7));
    // The block and record 7 have been read since they were written; one item still unread is
    // enough for false.
    EXPECT_FALSE(device.writtenAndReadBack()) << "record 150 not read back";
    ask(QByteArray("RT") + char(150));
    EXPECT_TRUE(device.writtenAndReadBack());
    // The earlier reading of record 7 covered the older bytes, so this write has to be read back
    // again.
    ask(writeRecordRequest(7, patternRecord(8)));
    EXPECT_FALSE(device.writtenAndReadBack()) << "written again";

    ask(QByteArray("RT") + char(100));
    EXPECT_EQ(transfers, QStringList({"read parameters", "read record 7", "wrote parameters", "wrote record 7",
                                      "wrote record 150", "read parameters", "read record 7", "read record 150",
                                      "wrote record 7"}))
        << "a refused record is no transfer";
}

TEST(IntercomLine, EachUnitLeavesAtTheStatusRequestAfterItsWriteWasReadBack)
{
    VirtualScheduler clock;
    QList<int> prepared;
    // Runs for each unit as it comes on the line, with its number counted from 1. The reset count
    // serves as a name tag: index 15 of the status, its low byte, tells which unit answered.
    IntercomLine line(clock, 2, [&](EmulatedIntercom &unit, int number) {
        prepared << number;
        unit.setResets(number);
    });
    QByteArray got;
    line.transmit = [&](quint8 b) { got += char(b); };
    const auto ask = [&](const QByteArray &request) {
        got.clear();
        for (char c : request)
            line.receive(quint8(c));
        // Long enough for an unpaced answer and shorter than the change-over, so the gap with
        // nothing plugged in can be observed.
        clock.advance(100);
        return got;
    };
    const QByteArray record = QByteArray(24, char(0xFF));

    ASSERT_EQ(line.unit(), 1);
    EXPECT_EQ(quint8(ask("V")[15]), 1) << "unit 1 has been reset once";
    // Write, read back, status request: the exchange of units needs this order. A status request
    // in between is answered as usual, the one that completes the sequence is not.
    EXPECT_EQ(ask(QByteArray("WT") + char(3) + record), "Z");
    EXPECT_EQ(ask("V").size(), 20) << "written, not yet read back";
    EXPECT_EQ(ask(QByteArray("RT") + char(3)), record);
    EXPECT_TRUE(ask("V").isEmpty()) << "unplugged";
    EXPECT_EQ(line.unit(), 0);
    EXPECT_TRUE(ask("RP").isEmpty()) << "nothing on the line";

    clock.advance(IntercomLine::kChangeOverMs);
    ASSERT_EQ(line.unit(), 2);
    const QByteArray status = ask("V");
    ASSERT_EQ(status.size(), 20);
    EXPECT_EQ(quint8(status[15]), 2);
    EXPECT_EQ(line.current()->record(3), record) << "a memory of its own";
    ask(QByteArray("WT") + char(3) + record);
    ask(QByteArray("RT") + char(3));
    EXPECT_TRUE(ask("V").isEmpty());
    // Time enough for further units, but the line was set up with 2; the callback did not run a
    // third time either.
    clock.advance(10 * IntercomLine::kChangeOverMs);
    EXPECT_EQ(line.unit(), 0) << "the line stays dead after the last unit";
    EXPECT_EQ(prepared, QList<int>({1, 2}));
}

TEST_F(IntercomTest, PulledCableEndsBothDirections)
{
    int reports = 0;
    device.setLinePulledHandler([&] { ++reports; });
    // "V" and the "R" of the next request use up the two bytes. "P" and the last "V" no longer
    // arrive, so bytesReceived stays at 2 although four bytes were sent.
    device.addFault({Fault::Kind::CablePulledAfter, 2});
    EXPECT_EQ(ask("V").size(), 20);
    EXPECT_FALSE(device.linePulled());
    EXPECT_TRUE(ask("RP").isEmpty()) << "the answer to the last byte is lost too";
    EXPECT_TRUE(device.linePulled());
    EXPECT_TRUE(ask("V").isEmpty());
    EXPECT_EQ(device.counters().bytesReceived, 2);
    EXPECT_EQ(reports, 1);

    // A reply still on the line when the cable goes is cut off.
    VirtualScheduler s;
    EmulatedIntercom paced(s);
    QByteArray got;
    paced.transmit = [&](quint8 b) { got += char(b); };
    paced.setPaced(true);
    paced.receive('R');
    paced.receive('P');
    s.advance(100);
    // "R" and "P" were received before the fault was added and count towards its two, so it is due
    // without another byte. At about 1.04 ms a byte, some 96 of the 256 have left after 100 ms.
    paced.addFault({Fault::Kind::CablePulledAfter, 2});
    s.advance(1000);
    EXPECT_TRUE(paced.linePulled());
    EXPECT_GT(got.size(), 0);
    EXPECT_LT(got.size(), 256);
}

TEST_F(IntercomTest, APulledCablePluggedInAgainCarriesBytesToTheIntercomAndItsBootloader)
{
    device.setChipset(true);
    device.addFault({Fault::Kind::CablePulledAfter, 1});
    EXPECT_TRUE(ask("x").isEmpty());
    ASSERT_TRUE(device.linePulled());
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::Bootloader) << "the last byte still arrived";
    const QByteArray version = bytes({0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(ask(version).isEmpty());

    // The bootloader keeps running across the plugging in. Were the fault still in force, the ten
    // bytes of the next request would pull the cable again.
    device.plugIn();
    EXPECT_FALSE(device.linePulled());
    EXPECT_EQ(ask(version).size(), 26);
    EXPECT_EQ(ask(version).size(), 26) << "the fault that struck is spent";
}

TEST_F(IntercomTest, APowerCycleLeavesALoaderUnlessTheApplicationIsErased)
{
    // 14 of the 24 record bytes are missing. Exactly 14 more after the power cycle would complete
    // the record and bring a "Z" if the start were remembered. No time passes in between, so the
    // one-second limit plays no part.
    const QByteArray request = QByteArray("WT") + char(3) + QByteArray(10, '\0');
    send(request);
    device.powerCycle();
    EXPECT_TRUE(ask(QByteArray(14, '\0')).isEmpty()) << "the request half received is forgotten";
    EXPECT_EQ(ask("V").size(), 20);

    // The character loader of an older intercom starts anew with the next hand-over.
    ask("xw");
    ASSERT_EQ(device.activeLoader(), EmulatedIntercom::Loader::Handshake);
    device.powerCycle();
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::None);
    EXPECT_EQ(ask("V").size(), 20);

    // A bootloader whose application is intact starts it; one that erased it stays.
    device.setChipset(true);
    ask("x");
    device.powerCycle();
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::None);
    ask("x");
    device.bootloader().setApplicationPresent(false);
    device.powerCycle();
    EXPECT_EQ(device.activeLoader(), EmulatedIntercom::Loader::Bootloader);
    EXPECT_TRUE(ask("V").isEmpty());
}

TEST_F(IntercomTest, PacedRepliesTakeTheLineTime)
{
    device.setPaced(true);
    const qint64 start = scheduler.nowUs();
    EXPECT_EQ(ask("RP").size(), 256);
    // 256 bytes of ten bits at 9600 bit/s: 266.7 ms.
    EXPECT_GE(arrivalUs.back() - start, 266'000);
    EXPECT_LT(arrivalUs.back() - start, 270'000);
    // A frame takes 10 / 9600 s, about 1,042 µs; a byte delivered at the start of its frame would
    // arrive at 0 and fail here.
    EXPECT_GE(arrivalUs.front() - start, 1'000) << "even the first byte needs its frame time";

    device.setPaced(false);
    const qint64 unpacedStart = scheduler.nowUs();
    EXPECT_EQ(ask("RP").size(), 256);
    // Unpaced, even the last of the 256 bytes carries the time of the request.
    EXPECT_EQ(arrivalUs.back(), unpacedStart);
}

TEST_F(IntercomTest, StateFileRoundTrip)
{
    TempFolder folder;
    const QString path = folder.file("intercom.ini");
    ASSERT_TRUE(device.setBlock(patternBlock()).ok());
    ASSERT_TRUE(device.setRecord(1, patternRecord(1)).ok());
    ASSERT_TRUE(device.setRecord(199, patternRecord(199)).ok());
    device.setResets(261);
    device.setDayMode(false);
    device.setFirmwareVersion(123);
    // Far from the host's time, so a loaded clock that merely followed the host would miss the
    // tolerance of five seconds below by 400 days.
    device.setClock(QDateTime::currentDateTime().addDays(-400));
    ASSERT_TRUE(device.saveState(path).ok());

    VirtualScheduler otherScheduler;
    EmulatedIntercom other(otherScheduler);
    const Status loaded = other.loadState(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    EXPECT_EQ(other.block(), device.block());
    // The loop passes over 100 too, which is no record: both devices return an empty array there.
    for (int n = 1; n <= EmulatedIntercom::kLastRecord; ++n)
        EXPECT_EQ(other.record(n), device.record(n)) << n;
    EXPECT_EQ(other.resets(), 261);
    EXPECT_FALSE(other.dayMode());
    EXPECT_EQ(other.firmwareVersion(), 123);
    EXPECT_LT(qAbs(other.clock().secsTo(device.clock())), 5);
}

TEST_F(IntercomTest, CompletedWritesAreSavedAtOnce)
{
    TempFolder folder;
    const QString path = folder.file("intercom.ini");
    device.setStatePath(path);
    // Loads the file into a new device at each call, so it shows what is on disk at that moment
    // and not what the tested device holds in memory.
    const auto reloaded = [&] {
        VirtualScheduler s;
        EmulatedIntercom copy(s);
        EXPECT_TRUE(copy.loadState(path).ok());
        return std::make_pair(copy.record(42), copy.dayMode());
    };
    ASSERT_EQ(ask(writeRecordRequest(42, patternRecord(42))), "Z");
    EXPECT_EQ(reloaded().first, patternRecord(42));
    // Read beforehand, because this test does not set the starting mode; the file must then show
    // the opposite.
    const bool day = device.dayMode();
    send("WG");
    EXPECT_EQ(reloaded().second, !day);
}

TEST_F(IntercomTest, DamagedStateFileChangesNothing)
{
    TempFolder folder;
    const QString path = folder.file("good.ini");
    ASSERT_TRUE(device.saveState(path).ok());
    const QByteArray good = folder.read("good.ini");
    const QByteArray blockRow = "1=00 0B 0C 0C FF FF 04 07 02 09 0B 01 0B 02 00 00";
    ASSERT_TRUE(good.contains(blockRow)) << "the factory block's first row";

    struct Case { const char *what; QByteArray text; };
    // Each case damages a copy of the good file in one way. 70000 exceeds the 65535 that two bytes
    // can hold. The last text gives its length, because it begins with a zero byte, where a plain
    // literal would end.
    const Case cases[] = {
        {"short block row", QByteArray(good).replace(blockRow, "1=00 0B 0C")},
        {"bad hex", QByteArray(good).replace(blockRow, "1=00 0B 0C 0C FF FF 04 07 02 09 0B 01 0B 02 00 GG")},
        {"missing row", QByteArray(good).replace(blockRow, "")},
        {"resets out of range", QByteArray(good).replace("Resets=0", "Resets=70000")},
        {"missing version", QByteArray(good).replace("Version=252", "")},
        {"record 100", good + "[Numbers]\r\n100=" + QByteArray(24, 'x').toHex(' ') + "\r\n"},
        {"short record", good + "[Numbers]\r\n5=01 02 03\r\n"},
        {"not an ini file", QByteArray("\x00\x01\x02garbage", 10)},
    };
    const QByteArray before = device.block();
    // Changed after saving, when the file already says 0: a load that took over values before it
    // met the damage would bring the 0 back.
    device.setResets(7);
    for (const Case &c : cases) {
        folder.write("bad.ini", c.text);
        const Status loaded = device.loadState(folder.file("bad.ini"));
        EXPECT_FALSE(loaded.ok()) << c.what;
        EXPECT_TRUE(loaded.error().contains(QLatin1String("damaged"))) << c.what;
        EXPECT_EQ(device.resets(), 7) << c.what;
        EXPECT_EQ(device.record(5), QByteArray(24, char(0xFF))) << c.what;
    }
    // The first 32 bytes are left out, since they contain the reset count that this test changed
    // itself.
    EXPECT_EQ(device.block().mid(32), before.mid(32));
    EXPECT_FALSE(device.loadState(folder.file("missing.ini")).ok());
}

TEST(PtyServer, AnswersAStatusRequestThroughTheTerminal)
{
    // argc and argv must stay valid for as long as the application object lives, so they are
    // declared before it.
    int argc = 1;
    char name[] = "test_emulator";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    QtScheduler scheduler;
    EmulatedIntercom device(scheduler);
    device.setFirmwareVersion(252);
    PtyServer server(device);
    const Status opened = server.open();
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    ASSERT_TRUE(server.slavePath().startsWith(QLatin1String("/dev/")));

    // The PC opens the port, asks, closes, and later does it again.
    for (int round = 0; round < 2; ++round) {
        // One thread serves both ends, so reads must not block: the answer can come only while
        // processEvents() runs. O_NOCTTY keeps the terminal from becoming the controlling terminal
        // of the test.
        const int fd = ::open(server.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "V", 1), 1);
        QByteArray reply;
        QElapsedTimer waited;
        waited.start();
        // A generous bound that only ends a hung test; nothing here measures time.
        while (reply.size() < 20 && waited.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            char buffer[64];
            // Without data the call returns -1 and the loop goes round again; an answer that comes
            // in pieces is gathered until it has 20 bytes.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                reply.append(buffer, n);
        }
        ::close(fd);
        ASSERT_EQ(reply.size(), 20) << "round " << round;
        EXPECT_EQ(reply[0], 'V');
        EXPECT_EQ(quint8(reply[1]), 252);
        EXPECT_EQ(reply[18], 'G');
    }
    EXPECT_EQ(device.counters().statusRequests, 2);
}

} // namespace
