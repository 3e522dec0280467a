/*
 * Drives a CommController through complete exchanges with a simulated device and checks the bytes
 * on the wire, their times, the messages and the state left behind. A Rig joins clock, bus, link,
 * settings and controller; a test starts a request on the controller, then runs the virtual clock
 * until the callback for an ended sequence has been counted often enough. Requests travel through
 * the FTDI or the serial path to the device, and its replies come back the same way and move the
 * controller on. EmulatedIntercom serves the tests that need a device with a memory, while
 * ScriptedIntercom and ManualPort serve those that choose the answers, their timing or the
 * reported count. Scripts, faults and settings have to be in place before the clock runs, because
 * the replies are produced during that run.
 */
#include "comm_controller.h"

#include "com_port_link.h"
#include "comm_log.h"
#include "emulated_ftdi_bus.h"
#include "emulated_intercom.h"
#include "emulated_serial_device.h"
#include "language.h"
#include "link_manager.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The message expected whenever an exchange ends by its time-out, whatever silence or noise led to
// it.
const QString kNotConnected = QStringLiteral("Communication error - intercom is not connected");

// The intercom's end of the line as a test scripts it: every byte from the PC is kept with the
// device's time of arrival, every byte sent back with the time it left.
class ScriptedIntercom : public DeviceEndpoint {
public:
    explicit ScriptedIntercom(Scheduler &clock) : m_clock(clock) {}

    // Byte and time are both stored before the script runs, so the script may look at either list,
    // answer at once or clear the buffer.
    void receive(quint8 byte) override
    {
        received += char(byte);
        receivedAtUs.append(m_clock.nowUs());
        if (onByte)
            onByte(received);
    }
    // At once, or after `ms` of device time.
    void send(const QByteArray &bytes, qint64 ms = -1)
    {
        // The default of -1 means now; 0 already goes through the scheduler. The delayed call
        // holds its own copy of the bytes and comes back here without a delay, so the bytes are
        // logged with the time they leave, not the time they were ordered.
        if (ms >= 0) {
            m_clock.after(ms, [this, bytes] { send(bytes); });
            return;
        }
        for (char c : bytes) {
            sent.append({m_clock.nowUs(), c});
            transmit(quint8(c));
        }
    }
    // Both limits are inclusive: an answer sent in the same microsecond as the arrival it is
    // compared with still counts.
    int sentBetween(char c, qint64 fromUs, qint64 toUs) const
    {
        int n = 0;
        for (const auto &[at, byte] : sent)
            n += byte == c && at >= fromUs && at <= toUs;
        return n;
    }

    // Optional. It gets the whole buffer so far, not the new byte alone, so a script works out its
    // place in the exchange from the size. The reference is to `received` itself and follows any
    // change to it.
    std::function<void(const QByteArray &received)> onByte;
    QByteArray received;
    // Runs parallel to `received`, one time for each byte; a test that indexes both must clear
    // both together.
    QList<qint64> receivedAtUs;
    QList<std::pair<qint64, char>> sent;

private:
    Scheduler &m_clock;
};

// A serial port whose data-received events the test raises itself, with the count it chooses:
// a driver's count may be older than what waits by the time it is handled.
class ManualPort : public SerialDevice {
public:
    Status open(const QString &) override
    {
        m_open = true;
        return {};
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int bytesAvailable() const override { return int(waiting.size()); }
    // Hands over everything waiting and leaves the buffer empty, so a second read without new data
    // returns nothing.
    QByteArray readAll() override { return std::exchange(waiting, {}); }
    bool write(quint8 byte) override
    {
        // The byte is logged even on a closed port; only the return value tells the two cases
        // apart.
        written += char(byte);
        return m_open;
    }

    QByteArray waiting;
    QByteArray written;

private:
    bool m_open = false;
};

// The controller on one path to a device in virtual time. Lines are unpaced: a byte reaches the
// device the moment it is written, so the device's times are the PC's.
class Rig {
public:
    enum class Path { Ftdi, Com };

    // The serial path is chosen by creating `com`, which init() looks at, so the path has to be
    // set up before init() runs. On the FTDI path the cable is put on the bus before the link is
    // told to connect.
    Rig(VirtualScheduler &clock, DeviceEndpoint &device, Path path) : clock(clock), bus(&clock, false), link(bus), ftdi(link)
    {
        if (path == Path::Ftdi) {
            bus.addCable(EmulatedFtdiBus::kQarmCable, &device);
            link.ConnectCable();
            link.setPortMode(LinkManager::kFtdiPath);
        } else {
            serial = std::make_unique<EmulatedSerialDevice>(device);
            useSerialPort(*serial);
        }
        init();
    }
    // Takes a port the test drives by hand. The port belongs to the test and has to outlive the
    // rig.
    Rig(VirtualScheduler &clock, SerialDevice &port) : clock(clock), bus(&clock, false), link(bus), ftdi(link)
    {
        useSerialPort(port);
        init();
    }

    // `count` is the total since the rig was built, not the number still to come: after
    // runSequences(1), a call with 2 waits for one more. The limit is virtual milliseconds, 120 s
    // by default, and reaching it first gives false.
    bool runSequences(int count, qint64 limitMs = 120000)
    {
        return clock.runUntil([&] { return sequencesEnded >= count; }, limitMs);
    }

    // The order of these members matters. They are built from top to bottom, the link on the bus
    // and the FTDI port on the link, and destroyed from the bottom up, so the controller goes
    // before the log, settings, ports and link it was given, and the log before its folder.
    VirtualScheduler &clock;
    EmulatedFtdiBus bus;
    LinkManager link;
    FtdiLinkPort ftdi;
    std::unique_ptr<EmulatedSerialDevice> serial;
    std::unique_ptr<ComPortLink> com;
    TempFolder folder;
    std::unique_ptr<CommLog> log;
    IntercomSettings settings;
    LanguageTexts texts;
    std::unique_ptr<CommController> controller;

    QStringList messages;
    QList<bool> commandsEnabled;
    int sequencesEnded = 0;
    qint64 lastEndUs = 0;
    int statusReplies = 0;

private:
    // Leaves `com` set, which later makes init() hand out this port and connect its data events.
    void useSerialPort(SerialDevice &port)
    {
        com = std::make_unique<ComPortLink>(port);
        com->setPortName(QStringLiteral("ttyV0"));
        com->pripojCOMport();
        link.setPortMode(LinkManager::kComPath);
    }
    void init()
    {
        log = std::make_unique<CommLog>(folder.path());
        // Common starting values for the tests. Whatever a test needs beyond them it sets through
        // `settings` after the rig is built and before it starts a sequence.
        settings.setModelNames({"Model"});
        settings.setIndex("ComboBox16", 0);
        settings.setText("Edit91", "2");
        settings.state("Edit91").visible = false;
        settings.templateState().buttonsLimit = 4;
        for (const char *command : {"Edit53", "Edit281", "Edit291", "Edit292", "Edit293"})
            settings.setText(command, "0000");

        ControllerView view;
        view.showMessage = [this](const QString &m) { messages << m; };
        view.setCommandsEnabled = [this](bool on) { commandsEnabled << on; };
        // The count is what runSequences() waits on, and the time kept is that of the latest end
        // only.
        view.sequenceEnded = [this] {
            ++sequencesEnded;
            lastEndUs = clock.nowUs();
        };
        view.statusReceived = [this](const StatusReply &) { ++statusReplies; };
        // The port is looked up when the link asks for it, not fixed here: the serial link if one
        // was created, otherwise the FTDI port.
        LinkAccess access = link.controllerAccess([this]() -> LinkPort * {
            if (com)
                return com.get();
            return &ftdi;
        });
        controller = std::make_unique<CommController>(
            clock, settings, *log, [this](const TextKey &k) { return texts.resolve(k); }, access, view);
        // Connected only now because the handler uses `controller`. The count is passed on as the
        // port reported it, even where it differs from what is waiting.
        if (com)
            com->dataReceived = [this](int count) { controller->onDataReceived(count); };
        link.setLinkEnabled(true);
        link.setPollAllowed(true);
    }
};

// The records that exist, in the order a full read or write takes them: 1 to 199 without 100,
// which makes 198.
QList<int> recordNumbers()
{
    QList<int> numbers;
    for (int n = 1; n <= 199; ++n) {
        if (n != 100)
            numbers << n;
    }
    return numbers;
}

// Drops the arrival times, so that a whole exchange can be compared as one byte string.
QByteArray bytesOf(const QList<EmulatedIntercom::ReceivedByte> &received)
{
    QByteArray bytes;
    for (const auto &r : received)
        bytes += char(r.byte);
    return bytes;
}

} // namespace

// Each case gets a new clock, device and rig, runs one exchange against the emulated intercom, and
// is then checked three ways: the exact bytes, the least gap after each byte, and the quiet time
// before the first and after the last one.
TEST(ControllerWire, EveryRequestGoesOutWithItsPausesAndBrackets)
{
    struct Case {
        const char *name;
        // Runs once the rig is complete but before the start time is taken, so it may change both
        // the settings and the device.
        std::function<void(Rig &, EmulatedIntercom &)> prepare;
        std::function<bool(Rig &)> run;              // true when the exchange has finished
        // Called after the run, because the write cases take their expected bytes from the block
        // the controller built or the records the device stored.
        std::function<QByteArray(Rig &, EmulatedIntercom &)> expected;
        std::function<qint64(int index)> pauseAfterMs; // the pause after byte `index`
        bool bracketed;                                 // a sequence, with BeginSequence / EndSequence
    };
    const auto none = [](Rig &, EmulatedIntercom &) {};
    // A poll is not a sequence and raises no sequence end, so it waits for the counted status
    // reply instead. Polling stops at the first reply, which keeps the recording down to the
    // single request expected.
    const auto statusPoll = [](Rig &r) {
        r.controller->start(0);
        const bool answered = r.clock.runUntil([&] { return r.statusReplies > 0; }, 5000);
        r.controller->stop();
        return answered;
    };
    const auto twoMs = [](int) -> qint64 { return 2; };
    const Case cases[] = {
        {"status", none, statusPoll, [](Rig &, EmulatedIntercom &) { return QByteArray("V"); }, twoMs, false},
        {"status, chip set",
         [](Rig &r, EmulatedIntercom &d) {
             // Set on both ends: the settings make the controller ask with "v" instead of "V", and
             // the device is put in the matching state.
             r.settings.templateState().chipSet = true;
             d.setChipset(true);
         },
         statusPoll, [](Rig &, EmulatedIntercom &) { return QByteArray("v"); }, twoMs, false},
        {"read parameters", none,
         [](Rig &r) {
             r.controller->ReadParameters();
             return r.runSequences(1);
         },
         [](Rig &, EmulatedIntercom &) { return QByteArray("RP"); }, twoMs, true},
        {"read numbers", none,
         [](Rig &r) {
             r.controller->ReadPhoneNumbers();
             return r.runSequences(1);
         },
         [](Rig &, EmulatedIntercom &) {
             QByteArray bytes;
             for (int n : recordNumbers())
                 bytes += QByteArray("RT") + char(n);
             return bytes;
         },
         twoMs, true},
        {"write parameters", none,
         [](Rig &r) { return r.controller->WriteParameters() && r.runSequences(1); },
         [](Rig &r, EmulatedIntercom &) {
             // "WP" and the first 255 bytes of the block, so 257 bytes on the wire.
             QByteArray bytes("WP");
             for (int i = 0; i < 255; ++i)
                 bytes += char(r.controller->parameterBlock()[i]);
             return bytes;
         },
         twoMs, true},
        {"write numbers",
         [](Rig &r, EmulatedIntercom &) { r.settings.setText("Edit92", "0*#P"); },
         [](Rig &r) {
             r.controller->WritePhoneNumbers();
             return r.runSequences(1);
         },
         [](Rig &, EmulatedIntercom &d) {
             // A record takes 27 bytes: "WT", its number and 24 codes. With 198 records that is
             // 5346 bytes, and the codes sent must be the ones the device ended up storing.
             QByteArray bytes;
             for (int n : recordNumbers())
                 bytes += QByteArray("WT") + char(n) + d.record(n);
             return bytes;
         },
         twoMs, true},
        {"day/night", none,
         [](Rig &r) {
             r.controller->ToggleDayNight();
             return r.runSequences(1);
         },
         [](Rig &, EmulatedIntercom &) { return QByteArray("WG"); },
         [](int index) -> qint64 { return index == 0 ? 5 : 100; }, true},
        {"set clock, Sunday 15.06.2025 10:20:30", none,
         [](Rig &r) {
             r.controller->SetTimeFromPc(QDateTime(QDate(2025, 6, 15), QTime(10, 20, 30)));
             return r.runSequences(1);
         },
         // 0.864 s ahead, still 10:20:30; packed BCD; Sunday is weekday 0.
         [](Rig &, EmulatedIntercom &) {
             // The literal is split after \x06 because the "D" that follows would otherwise be
             // read as another hex digit. The length of 17 is given because the weekday is a zero
             // byte, where a plain C string would end.
             return QByteArray("WCS\x30N\x20H\x10R\x25M\x06" "D\x15W\x00~", 17);
         },
         [](int) -> qint64 { return 10; }, true},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        clock.advance(1000);
        EmulatedIntercom device(clock);
        device.setRecording(true);
        Rig rig(clock, device, Rig::Path::Ftdi);
        c.prepare(rig, device);
        const qint64 startUs = clock.nowUs();
        ASSERT_TRUE(c.run(rig));
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();

        const QList<EmulatedIntercom::ReceivedByte> &received = device.receivedBytes();
        ASSERT_FALSE(received.isEmpty());
        EXPECT_EQ(bytesOf(received).toHex(' ').toStdString(), c.expected(rig, device).toHex(' ').toStdString());
        // Only a lower limit, since waiting for an answer may lengthen a gap.
        for (int i = 0; i + 1 < received.size(); ++i) {
            const qint64 gapUs = received[i + 1].atUs - received[i].atUs;
            ASSERT_GE(gapUs, c.pauseAfterMs(i) * 1000) << "after byte " << i;
        }
        if (c.bracketed) {
            // Both opening bracket times must pass between the request and the first byte.
            EXPECT_GE(received.first().atUs - startUs, (CommController::kBracketFirstMs + CommController::kBracketSecondMs) * 1000);
            // At the end the last byte's own pause comes first, then both bracket times, before
            // the sequence is reported as ended.
            EXPECT_GE(rig.lastEndUs - received.last().atUs,
                      (c.pauseAfterMs(int(received.size()) - 1) + CommController::kBracketFirstMs + CommController::kBracketSecondMs) * 1000);
        }
    }
}

// "W" "P" and the block, one byte per "D", against a device side that answers as each case says.
TEST(ControllerParameterWrite, EachAcknowledgementReleasesOneByte)
{
    struct Case {
        const char *name;
        // Answers "W" "P" (block byte 0) and block byte k, 1 to 255.
        std::function<void(ScriptedIntercom &, int k)> answer;
        bool completes;
    };
    // The intercom's own rhythm: "D" after bytes 1 to 254, "Z" after 255, each after `ms`.
    const auto acknowledge = [](ScriptedIntercom &d, int k, qint64 ms) {
        // With k = 0 only "WP" has arrived, and this rhythm answers nothing; a case that wants an
        // early "D" sends it itself.
        if (k >= 1)
            d.send(k < 255 ? "D" : "Z", ms);
    };
    const Case cases[] = {
        // Before the first exchange tick: byte 1 goes anyway and that "D" adds nothing to it.
        {"early first D",
         [&](ScriptedIntercom &d, int k) {
             if (k == 0)
                 d.send("D");
             acknowledge(d, k, 10);
         },
         true},
        // After byte 1 has gone the first "D" releases byte 2; the one that comes after byte 255
        // releases nothing.
        {"late first D",
         [&](ScriptedIntercom &d, int k) {
             if (k == 1)
                 d.send("D", 5);
             acknowledge(d, k, 10);
         },
         true},
        {"two D in one batch",
         [&](ScriptedIntercom &d, int k) {
             // This pair releases bytes 2 and 3. Bytes 2 to 254 then add 253 more, so 255 "D"
             // arrive for the 254 bytes that need one, and the surplus must not bring out a byte
             // 256.
             if (k == 1)
                 d.send("DD", 5);
             else
                 acknowledge(d, k, 5);
         },
         true},
        {"D after byte 255",
         [&](ScriptedIntercom &d, int k) {
             if (k == 0)
                 d.send("D");
             if (k == 255) {
                 // Two more "D" come 17 ms before the "Z"; they must neither send another byte nor
                 // stand in for the "Z".
                 d.send("DD", 3);
                 d.send("Z", 20);
             } else {
                 acknowledge(d, k, 3);
             }
         },
         true},
        // Noise every half second, more often than the time-out, never an answer.
        {"garbage",
         [&](ScriptedIntercom &d, int k) {
             if (k != 0)
                 return;
             // One byte each 500 ms up to 30 s, which is longer than the 20 s the run is allowed,
             // so the noise cannot simply run out before the time-out is tested.
             for (int i = 1; i <= 60; ++i)
                 d.send("x", 500 * i);
         },
         false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        ScriptedIntercom device(clock);
        device.onByte = [&](const QByteArray &received) {
            // The script is also called for the "W" alone, which is skipped here. From "WP" on,
            // the size less 2 is the number of block bytes received: 2 gives k = 0, and 257 gives
            // k = 255.
            if (received.startsWith("WP"))
                c.answer(device, int(received.size()) - 2);
        };
        Rig rig(clock, device, Rig::Path::Ftdi);
        ASSERT_TRUE(rig.controller->WriteParameters());
        const qint64 startUs = clock.nowUs();
        ASSERT_TRUE(rig.runSequences(1, 20000)) << "the sequence ends within its time-out";
        const int blockBytes = int(device.received.size()) - 2;

        if (!c.completes) {
            EXPECT_EQ(rig.messages, QStringList{kNotConnected});
            // Just the first block byte, which needs no "D"; the noise released nothing after it.
            EXPECT_EQ(blockBytes, 1);
            EXPECT_LT(rig.lastEndUs - startUs, 10'000'000) << "noise does not hold the time-out off";
            continue;
        }
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
        ASSERT_EQ(blockBytes, 255) << "byte 256 is never sent";
        for (int i = 0; i < 255; ++i)
            ASSERT_EQ(quint8(device.received[2 + i]), quint8(rig.controller->parameterBlock()[i])) << i;
        // Byte 1 is free; each later byte needs one more "D" sent since byte 1 arrived.
        const qint64 byte1Us = device.receivedAtUs[2];
        // Block byte k lies at index 1 + k, after "W" and "P". Byte 2 needs one "D" by its arrival
        // and byte 255 needs 254. A "D" sent before byte 1 arrived falls outside the window and
        // does not count.
        for (int k = 2; k <= 255; ++k)
            ASSERT_GE(device.sentBetween('D', byte1Us, device.receivedAtUs[1 + k]), k - 1) << "block byte " << k;
    }
}

// An answer that comes within a byte's pause releases the next step as soon as the pause is over:
// no idle exchange interval is added to each of the thousands of steps of a write.
TEST(ControllerPacing, AnAnswerWithinThePauseReleasesTheNextStepWhenThePauseEnds)
{
    for (const Rig::Path path : {Rig::Path::Ftdi, Rig::Path::Com}) {
        SCOPED_TRACE(path == Rig::Path::Ftdi ? "FTDI" : "serial");
        VirtualScheduler clock;
        ScriptedIntercom device(clock);
        device.onByte = [&](const QByteArray &received) {
            const int k = int(received.size()) - 2;
            // The answer leaves 1 ms after the byte, while the byte's pause is still running.
            if (received.startsWith("WP") && k >= 1)
                device.send(k < 255 ? "D" : "Z", 1);
        };
        Rig rig(clock, device, path);
        ASSERT_TRUE(rig.controller->WriteParameters());
        ASSERT_TRUE(rig.runSequences(1, 20000));
        ASSERT_EQ(device.received.size(), 2 + 255);
        // Starts with the gap between block bytes 1 and 2, the first one that an answer ends. The
        // check is for equality, so a late step fails as well as an early one.
        for (int i = 3; i < device.receivedAtUs.size(); ++i)
            EXPECT_EQ(device.receivedAtUs[i] - device.receivedAtUs[i - 1], Protocol::kBytePauseMs * 1000) << i;

        // The next script finds the start of a record by a buffer size of 1, so nothing of the
        // parameter write may be left in it.
        device.received.clear();
        device.receivedAtUs.clear();
        QList<qint64> recordStartsUs;
        device.onByte = [&](const QByteArray &received) {
            if (received.size() == 1)
                recordStartsUs << clock.nowUs();
            if (received.size() == 27) {
                // `received` is this same buffer, so the next record's first byte brings its size
                // back to 1. The 27 bytes are "WT", the number and 24 codes.
                device.received.clear();
                device.send("Z", 1);
            }
        };
        rig.controller->WritePhoneNumbers();
        // 2 because the parameter write above was already counted as the first sequence.
        ASSERT_TRUE(rig.runSequences(2, 60000));
        ASSERT_EQ(recordStartsUs.size(), 198);
        // 27 bytes, each followed by its pause, then the next record.
        for (int i = 1; i < recordStartsUs.size(); ++i)
            EXPECT_EQ(recordStartsUs[i] - recordStartsUs[i - 1], 27 * Protocol::kBytePauseMs * 1000) << i;
    }
}

// An "E" at the time-out repeats the record that failed: on the serial path two bytes at once
// are no answer to a record write, so a rejected write is retried there as a read is.
TEST(ControllerRetries, TheRepeatedRecordIsTheOneThatFailed)
{
    struct Case {
        const char *name;
        bool write;
        int failing;
        QList<int> records; // the records asked for; all when empty
    };
    // 99 and 101 lie on either side of the absent 100, where a step back or forward by one would
    // miss the failed record. The lists are given in both orders, since records go out in
    // ascending order however they were asked for.
    const Case cases[] = {
        {"read 99", false, 99, {}},
        {"read 101", false, 101, {}},
        {"write 99", true, 99, {}},
        {"write 101", true, 101, {}},
        {"read of 150 and 5, 5 fails", false, 5, {150, 5}},
        {"read of 5 and 150, 150 fails", false, 150, {5, 150}},
        {"write of 101 and 150, 101 fails", true, 101, {150, 101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        ScriptedIntercom device(clock);
        // Three bytes of command and number, and for a write another 24 of data.
        const int requestSize = c.write ? 3 + 24 : 3;
        bool failed = false;
        device.onByte = [&](const QByteArray &received) {
            // The buffer is never cleared here, so a request is complete at each multiple of its
            // size. For reads the second one ends at size 6, and its number is at index 6 - 3 + 2
            // = 5.
            if (received.size() % requestSize != 0)
                return;
            const int n = quint8(received[received.size() - requestSize + 2]);
            // Fails once only, so the repeated request gets a good answer and the sequence can
            // finish.
            if (n == c.failing && !failed) {
                failed = true;
                device.send("EE");
            } else {
                device.send(c.write ? QByteArray("Z") : QByteArray("\x01\x02\x03") + QByteArray(21, char(0xFF)));
            }
        };
        Rig rig(clock, device, Rig::Path::Com);
        if (c.write && c.records.isEmpty())
            rig.controller->WritePhoneNumbers();
        else if (c.write)
            ASSERT_TRUE(rig.controller->writeNumbers(c.records));
        else if (c.records.isEmpty())
            rig.controller->ReadPhoneNumbers();
        else
            ASSERT_TRUE(rig.controller->readNumbersInto(std::make_shared<IntercomMemory>(), c.records));
        ASSERT_TRUE(rig.runSequences(1));
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();

        QList<int> expected = c.records.isEmpty() ? recordNumbers() : c.records;
        std::sort(expected.begin(), expected.end());
        // Puts the copy right beside the original: {150, 5} with 5 failing is sorted to 5, 150 and
        // becomes 5, 5, 150.
        expected.insert(expected.indexOf(c.failing), c.failing);
        QList<int> sent;
        // The number is the third byte of each request, so index 2 and then steps of one request.
        for (qsizetype i = 2; i < device.received.size(); i += requestSize)
            sent << quint8(device.received[i]);
        EXPECT_EQ(sent, expected);
        EXPECT_FALSE(sent.contains(100));
    }
}

// An "E" read before the request is not the intercom's answer to it: silence times out as such.
TEST(ControllerRetries, AStaleErrorDrainedBeforeTheRequestIsNoReasonToRetry)
{
    for (const Rig::Path path : {Rig::Path::Ftdi, Rig::Path::Com}) {
        SCOPED_TRACE(path == Rig::Path::Ftdi ? "FTDI" : "serial");
        VirtualScheduler clock;
        ScriptedIntercom device(clock);
        Rig rig(clock, device, path);
        // Sent before the read is started, so it is already in the line when the first request
        // goes out.
        device.send("E");
        rig.controller->ReadPhoneNumbers();
        ASSERT_TRUE(rig.runSequences(1, 20000));
        EXPECT_EQ(rig.messages, QStringList{kNotConnected});
        // One request only; a retry would show as a second "RT" for record 1.
        EXPECT_EQ(device.received, QByteArray("RT\x01"));
    }
}

// Anything but 24 digit codes, noise of the right length included, stays unread: the exchange
// times out and nothing reaches the settings.
TEST(ControllerRecords, OnlyAReplyOfExactly24DigitCodesIsARecord)
{
    // Both are 24 bytes long and differ only in the third, where 0x80 is no digit code; the length
    // alone therefore cannot tell them apart.
    const QByteArray record = QByteArray("\x01\x02\x03") + QByteArray(21, char(0xFF));
    const QByteArray noise = QByteArray("\x01\x02\x80") + QByteArray(21, char(0xFF));
    struct Case {
        const char *name;
        Rig::Path path;
        QByteArray reply;
        int reported; // the serial port's data-received count
    };
    const Case cases[] = {
        {"FTDI, 23 bytes waiting", Rig::Path::Ftdi, record.left(23), 0},
        {"FTDI, 25 bytes waiting", Rig::Path::Ftdi, record + '\x04', 0},
        {"serial, 23 bytes reported", Rig::Path::Com, record.left(23), 23},
        {"serial, 24 bytes reported, 25 waiting", Rig::Path::Com, record + '\x04', 24},
        {"FTDI, 24 bytes of noise", Rig::Path::Ftdi, noise, 0},
        {"serial, 24 bytes of noise", Rig::Path::Com, noise, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        ScriptedIntercom device(clock);
        // Declared before the rig, so that it is destroyed after it.
        ManualPort port;
        std::unique_ptr<Rig> rig;
        if (c.path == Rig::Path::Ftdi) {
            device.onByte = [&](const QByteArray &received) {
                if (received == QByteArray("RT\x01"))
                    device.send(c.reply, 5);
            };
            rig = std::make_unique<Rig>(clock, device, Rig::Path::Ftdi);
        } else {
            rig = std::make_unique<Rig>(clock, port);
        }
        rig->controller->ReadPhoneNumbers();
        if (c.path == Rig::Path::Com) {
            // The bytes must arrive as an answer, so the test waits for the complete request, lets
            // 5 ms pass, and fills the buffer before raising the event whose handler may read it.
            ASSERT_TRUE(clock.runUntil([&] { return port.written == QByteArray("RT\x01"); }, 5000));
            clock.advance(5);
            port.waiting = c.reply;
            port.dataArrived(c.reported);
        }
        ASSERT_TRUE(rig->runSequences(1, 20000));
        EXPECT_EQ(rig->settings.text("Edit92"), "") << "nothing decoded";
        // If the reply had been taken for a record, the request for record 2 would follow here.
        EXPECT_EQ(c.path == Rig::Path::Ftdi ? device.received : port.written, QByteArray("RT\x01"))
            << "no answer, so no next record";
        EXPECT_EQ(rig->messages, QStringList{kNotConnected});
    }
}

// What the chained work asks of the controller: reads into a memory of their own, writes of
// chosen records or of a given block, and how each sequence ended.
TEST(ControllerJobs, ReadsIntoAMemoryLeaveTheSettingsAlone)
{
    VirtualScheduler clock;
    EmulatedIntercom device(clock);
    device.setRecording(true);
    QByteArray block = EmulatedIntercom::factoryBlock();
    // Positions count from 1, hence the -1. The test settings give 10 at position 42, so 15 would
    // show up if the read reached the settings.
    block[42 - 1] = char(15);
    ASSERT_TRUE(device.setBlock(block).ok());
    const QByteArray record = QByteArray("\x01\x02") + QByteArray(22, char(0xFF));
    ASSERT_TRUE(device.setRecord(150, record).ok());
    Rig rig(clock, device, Rig::Path::Ftdi);
    QList<SequenceOutcome> outcomes;
    // The first hook collects the outcome of each sequence; the second is left empty.
    rig.controller->setHooks({[&](const SequenceOutcome &o) { outcomes << o; }, {}});
    const IntercomSettings before = rig.settings;

    auto memory = std::make_shared<IntercomMemory>();
    ASSERT_TRUE(rig.controller->readParametersInto(memory));
    // The clock has not moved since the first call, so that read is still in progress and the
    // second is refused.
    EXPECT_FALSE(rig.controller->readParametersInto(memory)) << "one sequence at a time";
    ASSERT_TRUE(rig.runSequences(1));
    ASSERT_TRUE(rig.controller->readNumbersInto(memory, {150, 7}));
    ASSERT_TRUE(rig.runSequences(2));

    EXPECT_EQ(memory->block, device.block());
    EXPECT_EQ(memory->records.keys(), QList<int>({7, 150}));
    EXPECT_EQ(memory->records.value(150), record);
    EXPECT_TRUE(rig.settings == before) << "the settings are not the intercom's";
    // One string for both sequences: "RP", then record 7 before record 150 (0x96), although 150
    // was asked for first.
    EXPECT_EQ(bytesOf(device.receivedBytes()), QByteArray("RPRT\x07RT\x96"));
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_TRUE(outcomes[0].ok && outcomes[1].ok);
    EXPECT_FALSE(rig.controller->readNumbersInto(memory, {100})) << "no record to read";
}

TEST(ControllerJobs, WritesSendTheChosenRecordsAndTheGivenBlockAndKeepWhatWasSent)
{
    VirtualScheduler clock;
    EmulatedIntercom device(clock);
    Rig rig(clock, device, Rig::Path::Ftdi);
    rig.settings.setText("Edit98", "77");   // record 7
    rig.settings.setText("Edit290", "99"); // record 199

    // Given in descending order; the key lists below are in ascending order either way.
    ASSERT_TRUE(rig.controller->writeNumbers({199, 7}));
    ASSERT_TRUE(rig.runSequences(1));
    EXPECT_EQ(device.counters().recordWrites, 2);
    // One code for each digit of "77", then 0xFF up to the 24 codes of a record.
    EXPECT_EQ(device.record(7), QByteArray("\x07\x07") + QByteArray(22, char(0xFF)));
    EXPECT_EQ(device.record(199), QByteArray("\x09\x09") + QByteArray(22, char(0xFF)));
    EXPECT_EQ(rig.controller->lastWritten().records.keys(), QList<int>({7, 199}));
    EXPECT_EQ(rig.controller->lastWritten().records.value(7), device.record(7));

    // One record alone is the last: the sequence ends once it has gone.
    ASSERT_TRUE(rig.controller->writeNumbers({5}));
    ASSERT_TRUE(rig.runSequences(2));
    EXPECT_EQ(device.counters().recordWrites, 3);
    // The kept records are those of the latest number write alone; 7 and 199 are gone, not merged
    // with 5.
    EXPECT_EQ(rig.controller->lastWritten().records.keys(), QList<int>({5}));

    ParameterSlots exact = blockSlots(EmulatedIntercom::factoryBlock());
    // 16 is not what the settings give at this position, so finding it in the device shows that
    // the given block went out and not one built from the settings.
    exact[42 - 1] = 16;
    exact[1 - 1] = 1;
    ASSERT_TRUE(rig.controller->writeParametersConfirmed(exact));
    ASSERT_TRUE(rig.runSequences(3));
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
    EXPECT_EQ(device.counters().blocksWritten, 1);
    // The device does not keep every position, so only the stored ones can be compared with what
    // was sent.
    for (int position = 1; position <= 255; ++position) {
        if (EmulatedIntercom::isStoredPosition(position)) {
            EXPECT_EQ(quint8(device.block()[position - 1]), exact[position - 1]) << "position " << position;
        }
    }
    // The comparison stops at 255, the number of block bytes that are sent.
    EXPECT_EQ(rig.controller->lastWritten().block.left(255), slotsBlock(exact).left(255));

    // Without a block given, the settings are built as Write parameters builds them.
    ASSERT_TRUE(rig.controller->writeParametersConfirmed());
    ASSERT_TRUE(rig.runSequences(4));
    EXPECT_EQ(rig.controller->lastWritten().block, slotsBlock(rig.controller->parameterBlock()));
    // Back from the 16 written above to the value the settings give.
    EXPECT_EQ(quint8(device.block()[42 - 1]), 10) << "Edit59 100 ms";
    EXPECT_TRUE(rig.controller->lastWritten().records.keys() == QList<int>({5})) << "the last number write's";
}

TEST(ControllerJobs, EachSequenceEndsWithItsOutcome)
{
    struct Case {
        const char *name;
        QList<EmulatedIntercom::Fault> faults;
        std::function<bool(CommController &)> start;
        bool ok;
        // Stays empty for a success and also for the pulled cable, which is reported through the
        // unwritten bytes instead.
        QString message;
    };
    using Fault = EmulatedIntercom::Fault;
    const Case cases[] = {
        {"read", {}, [](CommController &c) { return c.readParametersInto(std::make_shared<IntercomMemory>()); }, true, {}},
        {"silent", {{Fault::Kind::Silent, 0}},
         [](CommController &c) { return c.readParametersInto(std::make_shared<IntercomMemory>()); }, false, kNotConnected},
        {"E to a record", {{Fault::Kind::ErrorOnRecord, 9}}, [](CommController &c) { return c.writeNumbers({9, 10}); },
         false, "Communication Error  ...E"},
        {"cable pulled in the last record", {{Fault::Kind::CablePulledAfter, 10}},
         [](CommController &c) { return c.writeNumbers({9}); }, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        EmulatedIntercom device(clock);
        Rig rig(clock, device, Rig::Path::Ftdi);
        // The device only signals that its line is pulled; taking the cable off the bus is left to
        // this handler, which has to be set before the sequence starts.
        device.setLinePulledHandler([&] { rig.bus.removeCable(EmulatedFtdiBus::kQarmCable.serial); });
        for (const Fault &f : c.faults)
            device.addFault(f);
        QList<SequenceOutcome> outcomes;
        rig.controller->setHooks({[&](const SequenceOutcome &o) { outcomes << o; }, {}});
        ASSERT_TRUE(c.start(*rig.controller));
        ASSERT_TRUE(rig.runSequences(1, 20000));
        // Exactly one outcome for a sequence, whether it succeeds or fails.
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_EQ(outcomes[0].ok, c.ok);
        EXPECT_EQ(outcomes[0].message, c.message);
        // Holds in both directions: bytes are left unwritten in the pulled-cable case, and none in
        // the success, the time-out or the answered error.
        EXPECT_EQ(outcomes[0].unwrittenBytes > 0, !c.ok && c.message.isEmpty());
    }
}

TEST(ControllerJobs, ChainedWorkKeepsTheCommandsOffBetweenItsSequences)
{
    VirtualScheduler clock;
    EmulatedIntercom device(clock);
    Rig rig(clock, device, Rig::Path::Com);
    // Set before any sequence runs, and enough by itself to make the chain count as pending.
    rig.controller->setJobRunning(true);
    EXPECT_TRUE(rig.controller->chainPending());
    ASSERT_TRUE(rig.controller->readNumbersInto(std::make_shared<IntercomMemory>(), {3}));
    ASSERT_TRUE(rig.runSequences(1));
    // The sequence must have switched the commands at least once, or last() would have nothing to
    // return.
    ASSERT_FALSE(rig.commandsEnabled.isEmpty());
    EXPECT_FALSE(rig.commandsEnabled.last()) << "the work goes on";

    // The serial port closes at the end of a number sequence; the next one needs it open.
    EXPECT_FALSE(rig.com->isOpen());
    EXPECT_TRUE(rig.controller->openLine());
    EXPECT_TRUE(rig.com->isOpen());

    // Ending the job turns the commands back on by itself, with no further sequence needed.
    rig.controller->setJobRunning(false);
    EXPECT_TRUE(rig.commandsEnabled.last());
    EXPECT_FALSE(rig.controller->chainPending());
}
