/*
 * Drives KeypadConversation against an emulated keypad in virtual time, first over an emulated USB
 * cable and then over an emulated serial port. A command opens the port and identifies the keypad;
 * Read and Write then open it a second time to move the 128-byte block, with each written byte
 * waiting for its acknowledgement. The fixture's view callbacks record messages, window changes
 * and the time a command ended, while the keypad records what it received and sent. Because the
 * clock is virtual, the tests can hold durations to exact bounds built from byte times, opening
 * pauses, the poll interval and the time-out.
 */
#include "emulated_ftdi_bus.h"
#include "emulated_keypad.h"
#include "emulated_serial_device.h"
#include "keypad_conversation.h"
#include "keypad_language.h"
#include "keypad_port.h"
#include "keypad_settings.h"
#include "scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Fault = EmulatedKeypad::Fault;

// Takes ints so that values above 0x7F can be listed without a cast; each is narrowed to one char.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// Keypad memory: the given runs at their 1-based positions, 0xFF elsewhere.
QByteArray memory(std::initializer_list<std::pair<int, QByteArray>> runs)
{
    QByteArray m(EmulatedKeypad::kMemorySize, char(0xFF));
    // Positions count from 1 and the array from 0, so a four-byte run at position 33 fills indexes
    // 32 to 35. The run replaces as many bytes as it has, which keeps the size at kMemorySize as
    // long as it fits.
    for (const auto &[position, run] : runs)
        m.replace(position - 1, run.size(), run);
    return m;
}

constexpr qint64 kByteUs = KeypadLine::kByteTimeUs;
// Both opens of a command wait 20 ms twice.
constexpr qint64 kOpenMs = 2 * FtdiKeypadPort::kFirstAttemptPauseMs;

// The cable whose writes fail after a number of bytes, as a cable pulled in the middle does
// while the program still holds it.
class RefusingBus : public FtdiBus {
public:
    RefusingBus(EmulatedFtdiBus &inner, int writesAllowed) : m_inner(inner), m_allowed(writesAllowed) {}
    int deviceCount(quint32 &count) override { return m_inner.deviceCount(count); }
    int description(int index, QByteArray &d) override { return m_inner.description(index, d); }
    std::unique_ptr<FtdiDevice> open(const QByteArray &serial, int &status) override
    {
        // A failed open passes on as null with the inner bus's status, so only writes are made to
        // fail here.
        auto device = m_inner.open(serial, status);
        return device ? std::make_unique<Device>(std::move(device), m_allowed) : nullptr;
    }

private:
    class Device : public FtdiDevice {
    public:
        Device(std::unique_ptr<FtdiDevice> inner, int &allowed) : m_inner(std::move(inner)), m_allowed(allowed) {}
        int setBaudRate(int rate) override { return m_inner->setBaudRate(rate); }
        int read(quint8 *buffer, int max) override { return m_inner->read(buffer, max); }
        // The allowance counts calls, not bytes. With 1 left, this write passes and leaves 0; the
        // next finds 0 and returns -1 without reaching the inner device, as does each one after
        // it.
        int write(const quint8 *data, int count) override { return m_allowed-- > 0 ? m_inner->write(data, count) : -1; }
        int queueCount() override { return m_inner->queueCount(); }
        int setDtr(bool high) override { return m_inner->setDtr(high); }
        int setRts(bool high) override { return m_inner->setRts(high); }
        int setBitMode(quint8 mask, quint8 mode) override { return m_inner->setBitMode(mask, mode); }

    private:
        std::unique_ptr<FtdiDevice> m_inner;
        // A reference to the bus's counter, so that successive opens draw on one allowance: Write
        // opens the cable twice, and a copy would start afresh the second time. The device must
        // therefore not outlive its bus.
        int &m_allowed;
    };
    EmulatedFtdiBus &m_inner;
    int m_allowed;
};

// The keypad on its cable, paced as the real line, and a conversation driving it in virtual time.
class KeypadConversationTest : public ::testing::Test {
protected:
    KeypadConversationTest()
    {
        keypad.setPaced(true);
        keypad.setRecording(true);
        bus.addCable(EmulatedFtdiBus::kKeypadCable, &keypad);
    }

    // May be called again within a test: the new conversation replaces the one SetUp made, and
    // both report into the same recording members.
    void startConversation(KeypadPort &port)
    {
        KeypadView view;
        view.setCommandsEnabled = [this](bool on) { commandsEnabled << on; };
        view.setCommWindowVisible = [this](bool on) { windowShown << on; };
        view.showMessage = [this](const QString &m) { messages << m; };
        view.settingsChanged = [this] { ++settingsChanges; };
        view.refreshStatus = [this] { ++statusRefreshes; };
        view.identificationDue = [this] { identificationsDue << scheduler.nowMs(); };
        // The end is timed inside the callback, so elapsedUs() does not depend on when runUntil
        // next looks at the condition.
        view.commandEnded = [this](const KeypadOutcome &o) {
            outcome = o;
            ++outcomes;
            endedAtUs = scheduler.nowUs();
        };
        conversation = std::make_unique<KeypadConversation>(scheduler, settings, [this](const KeypadTextKey &k) { return texts.text(k); },
                                                  view);
        conversation->setPort(&port);
    }

    void SetUp() override { startConversation(ftdi); }

    // Runs the command to its end; false when it did not end within `limitMs`.
    bool run(void (KeypadConversation::*command)(), qint64 limitMs = 10000)
    {
        // Cleared before the command is given, since runUntil would otherwise stop on the previous
        // command's outcome.
        outcome.reset();
        startedAtUs = scheduler.nowUs();
        (conversation.get()->*command)();
        return scheduler.runUntil([this] { return outcome.has_value(); }, limitMs);
    }

    qint64 elapsedUs() const { return endedAtUs - startedAtUs; }

    // The block bytes the keypad received after the write request.
    QList<EmulatedKeypad::ReceivedByte> blockBytes() const
    {
        // The list starts with the identification's request, so the write request's pair 44 4D is
        // searched for and everything after its first occurrence is returned. A second write in
        // the same test would be included too. Without a write request the list is empty.
        const auto &all = keypad.receivedBytes();
        for (int i = 0; i + 1 < all.size(); ++i) {
            if (all[i].byte == 0x44 && all[i + 1].byte == 0x4D)
                return all.mid(i + 2);
        }
        return {};
    }

    // The declaration order matters: the keypad, bus and ports use the scheduler, and the
    // conversation uses a port. Members are destroyed in reverse, so the conversation goes first
    // and the scheduler last.
    VirtualScheduler scheduler;
    EmulatedKeypad keypad{scheduler};
    EmulatedFtdiBus bus{&scheduler, true};
    FtdiKeypadPort ftdi{bus, scheduler};
    // Another road a test sets up; it outlives the conversation that uses it.
    std::unique_ptr<FtdiBus> otherBus;
    std::unique_ptr<KeypadPort> otherPort;
    KeypadSettings settings;
    const KeypadTexts texts;
    std::unique_ptr<KeypadConversation> conversation;

    QList<bool> commandsEnabled;
    QList<bool> windowShown;
    QStringList messages;
    int settingsChanges = 0;
    int statusRefreshes = 0;
    // Virtual times in milliseconds at which the conversation announced an identification.
    QList<qint64> identificationsDue;
    std::optional<KeypadOutcome> outcome;
    int outcomes = 0;
    qint64 startedAtUs = 0;
    qint64 endedAtUs = 0;
};

} // namespace

TEST_F(KeypadConversationTest, IdentifyOpensTheCableAt2400AndReadsTheVersion)
{
    ASSERT_TRUE(run(&KeypadConversation::Identify));
    EXPECT_TRUE(outcome->ok);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(conversation->firmwareVersion(), "1.2");
    EXPECT_FALSE(conversation->notKeypad());

    const EmulatedFtdiBus::Counters c = bus.counters(EmulatedFtdiBus::kKeypadCable.serial);
    EXPECT_EQ(c.baudRate, 2400);
    EXPECT_EQ(c.dtrHigh, true);
    EXPECT_EQ(c.rtsHigh, false);
    EXPECT_EQ(c.bitMask, 0);
    EXPECT_EQ(c.bitMode, 0);
    EXPECT_FALSE(bus.isOpen(EmulatedFtdiBus::kKeypadCable.serial)) << "every conversation releases the cable";
    // Commands are switched off for the length of the conversation and on again at its end.
    EXPECT_EQ(commandsEnabled, (QList<bool>{false, true}));
    EXPECT_EQ(windowShown, (QList<bool>{true, false}));
    // One open's pauses and nine bytes on the line, taken as they come.
    const qint64 floorUs = kOpenMs * 1000 + 9 * kByteUs;
    EXPECT_GE(elapsedUs(), floorUs);
    // The floor is 40 ms of pauses plus nine bytes of about 4.17 ms, some 77.5 ms. The 1 ms of
    // slack is shorter than one byte time, so even a single extra byte on the line would fail
    // here.
    EXPECT_LE(elapsedUs(), floorUs + 1000);
}

TEST_F(KeypadConversationTest, IdentifyFailuresEachSayTheirOwnMessage)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message;
        bool windowShown;
    };
    // The cable's removal stands last because clearFaults() does not plug it back in. The silent
    // case ends in two blanks: the bytes received follow them in the message, and here there were
    // none.
    const Case cases[] = {
        {"silent", [this] { keypad.addFault(Fault{Fault::Kind::Silent, 0}); }, "Chyba komunikace  ", true},
        {"not a keypad", [this] { keypad.addFault(Fault{Fault::Kind::NotAKeypad, 0}); }, "Není připojen ArdoKeyBoard", true},
        {"no cable", [this] { bus.removeCable(EmulatedFtdiBus::kKeypadCable.serial); }, "Chyba komunikace", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keypad.clearFaults();
        messages.clear();
        windowShown.clear();
        c.arrange();
        ASSERT_TRUE(run(&KeypadConversation::Identify));
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(outcome->messages, QStringList{c.message});
        // Without a cable the open fails before the communication window is shown; the other two
        // cases get as far as talking.
        EXPECT_EQ(!windowShown.isEmpty(), c.windowShown);
    }
}

TEST_F(KeypadConversationTest, ASilentKeypadTimesOutInRealMilliseconds)
{
    keypad.addFault(Fault{Fault::Kind::Silent, 0});
    ASSERT_TRUE(run(&KeypadConversation::Identify));
    EXPECT_TRUE(conversation->failed());
    // The time-out starts after the opening pauses, so the two add up; the division drops any part
    // of a millisecond.
    EXPECT_EQ(elapsedUs() / 1000, kOpenMs + KeypadConversation::kTimeoutMs);
}

TEST_F(KeypadConversationTest, ReadTakesTheWholeBlockIntoTheSettings)
{
    // Position 1 is the block marker 0x55 and position 4 the value of ComboBox1. The 12 stored
    // there is read as 15, while a stored 20 is read as 20 in the next test, so a value may end on
    // a different list entry instead of being refused.
    keypad.setMemory(memory({
        {1, bytes({0x55, 1, 0, 12, 2, 99, 0, 41, 20, 13, 1, 3, 0, 1})},
        {33, bytes({0x21, 0x43, 0xFF, 0xFF})},
        {117, bytes({0x21, 0x43, 0x65, 0x87})},
    }));
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_TRUE(outcome->ok);
    EXPECT_FALSE(outcome->markerMissing);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(settingsChanges, 1);
    EXPECT_EQ(keypad.counters().identifications, 1);
    EXPECT_EQ(keypad.counters().reads, 1);

    EXPECT_TRUE(settings.flag("CheckBox2"));
    EXPECT_EQ(settings.listText("ComboBox1"), "15");
    EXPECT_EQ(settings.listText("ComboBox4"), "2 impulses");
    EXPECT_EQ(settings.listText("ComboBox6"), "50");
    EXPECT_EQ(settings.listText("ComboBox7"), "7");
    EXPECT_EQ(settings.listText("ComboBox8"), "3");
    EXPECT_FALSE(settings.flag("CheckBox3"));
    // Codes hold two digits a byte, the first in the low half: 0x21 0x43 reads as 1234. The 0xFF
    // fillers add no digits.
    EXPECT_EQ(settings.code(1), "1234");
    EXPECT_EQ(settings.code(20), "12345678");
    // The 128 bytes take 533 ms on the line; the time-out does not cut them short.
    EXPECT_GE(elapsedUs(), 2 * kOpenMs * 1000 + (9 + 2 + 128) * kByteUs);
    // The window opens and closes twice, once for the identification and once for the block.
    EXPECT_EQ(windowShown, (QList<bool>{true, false, true, false}));
}

TEST_F(KeypadConversationTest, ABlockWithoutItsMarkerIsAppliedWithAWarning)
{
    // Position 1 holds 0x00 where the marker 0x55 belongs; the values after it are still valid and
    // must reach the settings.
    keypad.setMemory(memory({{1, bytes({0x00, 1, 0, 20})}}));
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_TRUE(outcome->ok);
    EXPECT_TRUE(outcome->markerMissing);
    EXPECT_EQ(messages, QStringList{texts.text(KeypadText::kNoBlockMarker)});
    EXPECT_TRUE(settings.flag("CheckBox2"));
    EXPECT_EQ(settings.listText("ComboBox1"), "20");
}

TEST_F(KeypadConversationTest, AShortBlockIsNeverDecoded)
{
    // One byte less than the full 128, the closest a block can come to being complete.
    keypad.addFault(Fault{Fault::Kind::ShortBlock, 127});
    settings.setCode(5, "55");
    const KeypadSettings before = settings;
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_FALSE(outcome->ok);
    ASSERT_EQ(messages.size(), 1);
    // The message shows the received bytes in hex after two blanks, so its beginning also tells
    // that the block did start to arrive.
    EXPECT_TRUE(messages[0].startsWith("Chyba komunikace  55 00 00 05 01")) << messages[0].toStdString();
    // Compared as a whole, so even one value decoded from the 127 bytes would be noticed.
    EXPECT_TRUE(settings.sameValues(before));
    EXPECT_EQ(settingsChanges, 0);
}

TEST_F(KeypadConversationTest, ReadAndWriteStopWhenTheIdentificationNamesNoKeypad)
{
    keypad.addFault(Fault{Fault::Kind::NotAKeypad, 0});
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_FALSE(outcome->ok);
    ASSERT_TRUE(run(&KeypadConversation::Write));
    EXPECT_FALSE(outcome->ok);
    // One message from each of the two commands; the constructor takes a count and a value.
    EXPECT_EQ(messages, QStringList(2, "Není připojen ArdoKeyBoard"));
    EXPECT_EQ(keypad.counters().reads, 0);
    EXPECT_EQ(keypad.counters().writes, 0);
}

TEST_F(KeypadConversationTest, WriteSendsEachByteAsSoonAsTheOneBeforeIsAcknowledged)
{
    settings.setFlag("CheckBox2", true);
    // The byte sent is the entry's value, not its index: index 13 goes out as 25 at position 4,
    // and index 15 of ComboBox7 as 20 at position 10.
    settings.setListIndex("ComboBox1", 13);
    settings.setListIndex("ComboBox7", 15);
    settings.setCode(1, "1234");
    // A zero digit is stored as 0xA, so 90 becomes 0xA9: 9 in the low half, the zero in the high
    // half. 0xFF fills the rest of the code's four bytes.
    settings.setCode(20, "90");
    ASSERT_TRUE(run(&KeypadConversation::Write));
    EXPECT_TRUE(outcome->ok);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(keypad.counters().writesCompleted, 1);
    EXPECT_EQ(keypad.memory(), memory({
                                   {1, bytes({0x55, 1, 0, 25, 1, 5, 5, 0, 5, 20, 0, 2, 1, 1})},
                                   {33, bytes({0x21, 0x43, 0xFF, 0xFF})},
                                   {117, bytes({0xA9, 0xFF, 0xFF, 0xFF})},
                               }));

    const auto block = blockBytes();
    ASSERT_EQ(block.size(), 128);
    // The keypad also sent its identification answer earlier, so only the last 128 times belong to
    // the block.
    const QList<qint64> &acks = keypad.sentTimesUs();
    ASSERT_GE(acks.size(), 128);
    const QList<qint64> writeAcks = acks.mid(acks.size() - 128);
    // Starts at 1 because the first block byte follows the request, not an acknowledgement. Both
    // lists count from 0: block[k] is byte k+1, and writeAcks[k - 1] is the answer to byte k.
    for (int k = 1; k < 128; ++k) {
        // Byte k+1 reaches the keypad one character time after it left the PC, which was the
        // moment the acknowledgement of byte k was seen, never later than the next look.
        const qint64 gap = block[k].atUs - writeAcks[k - 1];
        ASSERT_GE(gap, kByteUs) << "byte " << k + 1 << " left before byte " << k << " was acknowledged";
        ASSERT_LE(gap, kByteUs + KeypadConversation::kPollIntervalUs) << "byte " << k + 1;
    }
    // Two opens, the identification, the request and 128 round trips (the marker's pause passes
    // while the request is on the line).
    const qint64 floorUs = 2 * kOpenMs * 1000 + (9 + 2) * kByteUs + 256 * kByteUs;
    // With 80 ms of pauses and 267 byte times the floor is about 1.19 s. The upper bound grants
    // each of the 128 acknowledgements one poll interval before it is noticed, plus 2 ms.
    EXPECT_GE(elapsedUs(), floorUs);
    EXPECT_LE(elapsedUs(), floorUs + 128 * KeypadConversation::kPollIntervalUs + 2000);
}

TEST_F(KeypadConversationTest, TwoAcknowledgementsAtOnceEndTheWrite)
{
    // The fifth block byte is answered twice, which breaks the rule of one acknowledgement per
    // byte.
    keypad.addFault(Fault{Fault::Kind::DoubleAck, 5});
    const QByteArray before = keypad.memory();
    ASSERT_TRUE(run(&KeypadConversation::Write));
    EXPECT_FALSE(outcome->ok);
    // The message lists what was received, here the acknowledgement byte 0x44 twice.
    EXPECT_EQ(messages, QStringList{"Chyba komunikace  44 44"});
    EXPECT_EQ(blockBytes().size(), 5) << "nothing is sent ahead on the second acknowledgement";
    // The five bytes received did not change the memory: a block that breaks off leaves the old
    // settings in the keypad.
    EXPECT_EQ(keypad.memory(), before);
    EXPECT_LT(elapsedUs() / 1000, KeypadConversation::kTimeoutMs) << "a protocol error, not a time-out";
}

TEST_F(KeypadConversationTest, AMissingAcknowledgementTimesOutAfterTheLastOne)
{
    keypad.addFault(Fault{Fault::Kind::NoAckAfter, 10});
    const QByteArray before = keypad.memory();
    ASSERT_TRUE(run(&KeypadConversation::Write));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(messages, QStringList{"Chyba komunikace  "});
    const auto block = blockBytes();
    // Ten bytes were acknowledged and the eleventh was sent on the tenth acknowledgement; nothing
    // follows it.
    ASSERT_EQ(block.size(), 11);
    EXPECT_EQ(keypad.memory(), before);
    // The time-out counts from the last acknowledgement, as the original reset its ticks.
    const qint64 lastAck = keypad.sentTimesUs().last();
    EXPECT_GE(endedAtUs - lastAck, KeypadConversation::kTimeoutMs * 1000);
    EXPECT_LE(endedAtUs - lastAck, KeypadConversation::kTimeoutMs * 1000 + KeypadConversation::kPollIntervalUs);
}

TEST_F(KeypadConversationTest, AByteTheCableRefusesEndsTheWriteWithTheUsbMessage)
{
    // The identification's request, the write request's two bytes and ten block bytes pass.
    otherBus = std::make_unique<RefusingBus>(bus, 1 + 2 + 10);
    otherPort = std::make_unique<FtdiKeypadPort>(*otherBus, scheduler);
    // Replaces the conversation SetUp started on the ordinary cable with one on the refusing
    // cable.
    startConversation(*otherPort);
    ASSERT_TRUE(run(&KeypadConversation::Write));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(messages, QStringList{"USB nelse rozpoznat"});
    // The eleventh block byte got -1 from the cable, so the keypad saw ten. The failed write
    // itself ends the command, with a message different from the time-out's.
    EXPECT_EQ(blockBytes().size(), 10);
}

TEST_F(KeypadConversationTest, AReadAfterATimeOutStartsAfresh)
{
    keypad.addFault(Fault{Fault::Kind::Silent, 0});
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_FALSE(outcome->ok);
    keypad.clearFaults();
    messages.clear();
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_TRUE(outcome->ok);
    EXPECT_TRUE(messages.isEmpty());
    // Two opens and 139 bytes need about 0.66 s. Anything left over from the failed attempt, such
    // as a running time-out, would spoil either this limit or the empty message list.
    EXPECT_LT(elapsedUs() / 1000, KeypadConversation::kTimeoutMs);
}

TEST_F(KeypadConversationTest, CommandsGivenWhileOneRunsAreIgnored)
{
    conversation->Read();
    // The identification takes about 78 ms, so by now it is over and the block is still being
    // fetched. The extra commands therefore arrive between the two halves of Read, where the port
    // has already been released once.
    scheduler.advance(100);
    conversation->Write();
    conversation->Identify();
    ASSERT_TRUE(scheduler.runUntil([this] { return outcome.has_value(); }, 5000));
    // Gives a command that had been queued instead of ignored the time to run and be counted.
    scheduler.advance(2000);
    EXPECT_EQ(outcomes, 1);
    EXPECT_EQ(outcome->command, KeypadOutcome::Command::Read);
    EXPECT_EQ(keypad.counters().identifications, 1);
    EXPECT_EQ(keypad.counters().writes, 0);
}

TEST_F(KeypadConversationTest, StartUpIdentifiesSilentlyOnTheFirstPeriodicTick)
{
    keypad.addFault(Fault{Fault::Kind::Silent, 0});
    conversation->start();
    conversation->Startup();
    EXPECT_TRUE(conversation->identifyPending());
    EXPECT_TRUE(conversation->silent());
    // One millisecond before the first tick nothing may have happened yet; the next single
    // millisecond brings the tick.
    scheduler.advance(KeypadConversation::kFirstPeriodicMs - 1);
    EXPECT_TRUE(windowShown.isEmpty());
    EXPECT_TRUE(identificationsDue.isEmpty());
    scheduler.advance(1);
    EXPECT_EQ(identificationsDue, QList<qint64>{KeypadConversation::kFirstPeriodicMs});
    EXPECT_EQ(windowShown, QList<bool>{true});
    EXPECT_EQ(statusRefreshes, 1);

    scheduler.advance(KeypadConversation::kTimeoutMs);
    EXPECT_EQ(windowShown, (QList<bool>{true, false}));
    EXPECT_TRUE(messages.isEmpty()) << "the start-up identification reports no time-out";
    EXPECT_TRUE(conversation->failed());
    // Silence covers this one identification only, so later time-outs are reported again.
    EXPECT_FALSE(conversation->silent());
    EXPECT_FALSE(conversation->identifyPending());
    // The commandEnded callback is kept for commands the user gave, so a caller waiting for an
    // outcome must not expect one from start-up.
    EXPECT_EQ(outcomes, 0) << "no command of the user's ended";

    // From now on the periodic timer ticks every 300 ms and identifies nothing unasked.
    const int refreshes = statusRefreshes;
    // Ten periods give ten status refreshes, one a tick, while the count of identifications stays
    // at one.
    scheduler.advance(10 * KeypadConversation::kPeriodicMs);
    EXPECT_EQ(statusRefreshes - refreshes, 10);
    EXPECT_EQ(identificationsDue.size(), 1);
    EXPECT_EQ(keypad.counters().identifications, 1);
}

TEST_F(KeypadConversationTest, AStartUpIdentificationTellsWhenTheDeviceIsNoKeypad)
{
    keypad.addFault(Fault{Fault::Kind::NotAKeypad, 0});
    conversation->start();
    conversation->Startup();
    scheduler.advance(KeypadConversation::kFirstPeriodicMs + 200);
    // Silence at start-up holds back the time-out message only; a device that answers as something
    // else is still reported.
    EXPECT_EQ(messages, QStringList{"Není připojen ArdoKeyBoard"});
}

TEST_F(KeypadConversationTest, StartUpShowsTheFirmwareOfAConnectedKeypad)
{
    conversation->start();
    conversation->Startup();
    scheduler.advance(KeypadConversation::kFirstPeriodicMs + 100);
    EXPECT_EQ(conversation->firmwareVersion(), "1.2");
    // The file panel drops the folder from the path, and the date and time are written without
    // leading zeros: 5 March becomes 5.3. and 07:05:09 becomes 7:5:9.
    EXPECT_EQ(conversation->statusPanels("/home/me/site.kdi", QDateTime(QDate(2024, 3, 5), QTime(7, 5, 9))),
              (QStringList{"USB: RI-Zezidovor", "Soubor: site.kdi", "Firmware: 1.2", "5.3.2024", "7:5:9"}));
}

TEST_F(KeypadConversationTest, AStatusBarClickIdentifiesAtTheNextTickAndReportsATimeOut)
{
    conversation->start();
    conversation->Startup();
    scheduler.advance(KeypadConversation::kFirstPeriodicMs + 200);
    ASSERT_EQ(windowShown, (QList<bool>{true, false}));
    // Set only after the start-up identification has succeeded, so the silence meets the one the
    // click asks for.
    keypad.addFault(Fault{Fault::Kind::Silent, 0});
    conversation->StatusBarClick();
    // This stops 200 + 40 ms after the first tick, short of the next one at 300 ms, so an
    // identification seen here could come only from the click itself.
    scheduler.advance(kOpenMs);
    EXPECT_EQ(windowShown.size(), 2) << "the periodic timer identifies, not the click";
    // A full period is certain to contain a tick, which carries out the pending identification.
    scheduler.advance(KeypadConversation::kPeriodicMs);
    EXPECT_EQ(windowShown.size(), 3);
    scheduler.advance(KeypadConversation::kTimeoutMs);
    EXPECT_EQ(messages, QStringList{"Chyba komunikace  "}) << "not silent";
    EXPECT_EQ(identificationsDue.size(), 2);
}

TEST_F(KeypadConversationTest, TheStatusTextFollowsTheConversation)
{
    EXPECT_EQ(conversation->statusText(), "");
    conversation->Identify();
    scheduler.advance(kOpenMs + 1);
    EXPECT_EQ(conversation->statusText(), "Probíhá komunikace");
    ASSERT_TRUE(scheduler.runUntil([this] { return outcome.has_value(); }, 5000));
    // Success clears the text, whereas a failure below leaves its message standing after the
    // command has ended.
    EXPECT_EQ(conversation->statusText(), "");
    keypad.addFault(Fault{Fault::Kind::Silent, 0});
    ASSERT_TRUE(run(&KeypadConversation::Identify));
    EXPECT_EQ(conversation->statusText(), "Chyba komunikace  ");
}

// The same conversations over a serial port (the cable under the kernel's driver). The keypad
// keeps the line's rate itself; the port hands over what comes together at once, as the USB
// cable behind it does.
class KeypadSerialTest : public KeypadConversationTest {
protected:
    KeypadSerialTest() : line(keypad) {}
    void SetUp() override
    {
        // The base SetUp is not called, so the only conversation of these tests is the one on the
        // serial port.
        port = std::make_unique<SerialKeypadPort>(line, scheduler, "/dev/ttyUSB0");
        startConversation(*port);
    }
    // The conversation goes before the port it drives, and the port before its line.
    void TearDown() override
    {
        // Both must be reset here: port and line belong to the derived class and would otherwise
        // be destroyed before the conversation, which is a member of the base.
        conversation.reset();
        port.reset();
    }

    EmulatedSerialDevice line;
    std::unique_ptr<SerialKeypadPort> port;
};

TEST_F(KeypadSerialTest, IdentifiesReadsAndWrites)
{
    ASSERT_TRUE(run(&KeypadConversation::Identify));
    EXPECT_TRUE(outcome->ok);
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_TRUE(outcome->ok);
    // This code comes from the emulated keypad's own initial memory; the test has set none so far.
    EXPECT_EQ(settings.code(1), "1234");
    settings.setCode(2, "5678");
    ASSERT_TRUE(run(&KeypadConversation::Write));
    EXPECT_TRUE(outcome->ok) << messages.join(" | ").toStdString();
    // Code 2 starts at position 37, index 36. With the first digit of each pair in the low half,
    // 5678 is stored as 0x65 0x87 and two fillers.
    EXPECT_EQ(keypad.memory().mid(36, 4), bytes({0x65, 0x87, 0xFF, 0xFF}));
    EXPECT_FALSE(line.isOpen());
    EXPECT_EQ(conversation->statusPanels({}, QDateTime(QDate(2024, 1, 1), QTime(0, 0))).first(), "ttyUSB0: OK");
}

TEST_F(KeypadSerialTest, TwoAcknowledgementsAtOnceEndTheWriteHereToo)
{
    // The fault falls on the very first block byte, so exactly one byte may reach the keypad.
    keypad.addFault(Fault{Fault::Kind::DoubleAck, 1});
    ASSERT_TRUE(run(&KeypadConversation::Write));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(messages, QStringList{"Chyba komunikace  44 44"});
    EXPECT_EQ(blockBytes().size(), 1);
}

TEST_F(KeypadSerialTest, APortThatCannotBeOpenedSaysWhy)
{
    line.setMissing(true);
    ASSERT_TRUE(run(&KeypadConversation::Read));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(messages, QStringList{"Chyba komunikace: Serial port /dev/ttyUSB0 does not exist"});
    // As with a missing USB cable, a failed open comes before the window is shown. The status
    // panel then carries dashes in place of OK.
    EXPECT_TRUE(windowShown.isEmpty());
    EXPECT_EQ(conversation->statusPanels({}, QDateTime(QDate(2024, 1, 1), QTime(0, 0))).first(), "ttyUSB0: ---");
}
