/*
 * Runs HandshakeUpload in virtual time against two kinds of loader and checks the bytes on the
 * wire, their timing, the log and what the view was told. ScriptedLoader gives chosen answers to
 * chosen characters, while EmulatedHandshakeLoader keeps a program memory and takes named faults.
 * Rig joins either one to the upload over an FTDI bus or a serial port and records the view's
 * callbacks. The upload sends "w" until a "Y" comes, then ten-character packets one character at a
 * time, each waiting for its answer. Later tests cover the hand-over to the loader and the text
 * forms of faults.
 */
#include "handshake_upload.h"

#include "com_port_link.h"
#include "comm_log.h"
#include "emulated_ftdi_bus.h"
#include "emulated_handshake_loader.h"
#include "emulated_serial_device.h"
#include "firmware_log.h"
#include "language.h"
#include "link_manager.h"
#include "loader_hand_over.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QMap>

#include <memory>

namespace {

using Fault = EmulatedHandshakeLoader::Fault;
using Upload = HandshakeUpload;

const QString kSuccessText = QStringLiteral("Firmware download to intercom was successfully completed");
const QString kTimeOutMessage = QStringLiteral("Timeout Error");
const QString kErrorMessage = QStringLiteral("Error");
const QString kConnectionAdvice = QStringLiteral(
    "Disconnect the intercom from the phone line and power for at least 1 minute,\r\n"
    "then plug it back in and try uploading again.");
// The log's clock is replaced by this fixed line so that whole logs can be compared.
const QString kDateLine = QStringLiteral("31.03.2024-17:05:09");

// `count` data packets at word addresses 4, 8, …; every data byte differs from its neighbours.
HexPacketList dataPackets(int count)
{
    HexPacketList packets;
    for (int i = 0; i < count; ++i) {
        // The address goes low byte first: packet 0 has word 4 and begins 04 00, while packet 63
        // has word 4 + 252 = 256 and begins 00 01.
        const int word = 4 + 4 * i;
        QByteArray p;
        p += char(word & 0xFF);
        p += char(word >> 8);
        // The step of 37 is odd, so the low byte repeats only after 256 data bytes, or 32 packets.
        // The first packet carries 25 4A 6F 94 B9 DE 03 28; a lost, doubled or shifted byte
        // therefore shows in a comparison.
        for (int j = 0; j < 8; ++j)
            p += char((i * 8 + j + 1) * 37 & 0xFF);
        packets << p;
    }
    return packets;
}

// Has the length of a data packet but is not stored: the loader takes it as the end of the image,
// and expectedMemory leaves it out.
QByteArray terminatingPacket()
{
    return QByteArray(1, 'U') + QByteArray(9, char(0xFF));
}

// The program memory the loader should hold after storing `packets`, worked out here from the
// packets' own address bytes.
QByteArray expectedMemory(const HexPacketList &packets)
{
    QByteArray memory(EmulatedHandshakeLoader::kMemorySize, char(0xFF));
    for (const QByteArray &p : packets) {
        if (p == terminatingPacket())
            continue;
        // Packets address 16-bit words, memory is in bytes: 04 00 is word 4 and lands at byte 8.
        // The quint8 casts stop a byte of 0x80 or more from turning negative where char is signed.
        // Eight bytes replace eight, so the memory keeps its size.
        const int address = (quint8(p[1]) << 8 | quint8(p[0])) * 2;
        memory.replace(address, 8, p.mid(2));
    }
    return memory;
}

QByteArray concat(const HexPacketList &packets)
{
    QByteArray all;
    for (const QByteArray &p : packets)
        all += p;
    return all;
}

// A loader whose answers a test scripts: "Y" to "w" before the first packet character, then
// by default "O" to characters 1–9 of a packet and "K" to the tenth. `replies` overrides the
// answer to the n-th packet character received (from 1); an empty answer is silence. Any answer
// but "O" makes the next character the first of a packet, as the PC then begins one.
class ScriptedLoader : public DeviceEndpoint {
public:
    explicit ScriptedLoader(Scheduler &clock) : m_clock(clock) {}

    void receive(quint8 byte) override
    {
        received += char(byte);
        receivedAtUs << m_clock.nowUs();
        QByteArray reply;
        // "w" is a connection request only until the first packet character has come; after that
        // the same value, 0x77, is packet data. The count goes up before the lookup, so requests
        // are numbered from 1.
        if (characters == 0 && byte == 'w') {
            reply = connectReplies.value(++connectRequests, "Y");
        } else {
            ++characters;
            ++m_position;
            // `characters` runs on through repeated packets while m_position counts within the
            // current one. With "P" to character 4, character 5 is again the first of the packet
            // and the default "K" falls on character 14.
            reply = replies.value(characters, m_position == 10 ? "K" : "O");
            if (reply != "O")
                m_position = 0;
        }
        // The answer goes out as an event of its own at the same virtual time, not from inside
        // receive(), so the sender's write has returned before the answer reaches it. The lambda
        // holds a copy of the answer because the local one is gone by then.
        if (!reply.isEmpty())
            m_clock.after(0, [this, reply] {
                for (char c : reply) {
                    sentAtUs << m_clock.nowUs();
                    transmit(quint8(c));
                }
            });
    }

    QMap<int, QByteArray> replies;
    QMap<int, QByteArray> connectReplies; // by "w" number; "Y" when not given
    int connectRequests = 0;
    int characters = 0;
    QByteArray received;
    QList<qint64> receivedAtUs;
    QList<qint64> sentAtUs;

private:
    Scheduler &m_clock;
    int m_position = 0;
};

enum class Path { Ftdi, Com };

// The upload on one path to a device in virtual time, with everything its view was told.
class Rig {
public:
    // The members are built in their declaration order, each from those above it: bus, link, then
    // the FTDI port. The FTDI side exists on the serial path too, but has no cable there.
    Rig(VirtualScheduler &clock, DeviceEndpoint &device, Path path, bool pacedLine = false)
        : clock(clock), bus(&clock, pacedLine), link(bus), ftdi(link), log(folder.path())
    {
        if (path == Path::Ftdi) {
            bus.addCable(EmulatedFtdiBus::kQarmCable, &device);
            link.ConnectCable();
        } else {
            // The serial device gets the clock only for a paced line; with a null pointer its
            // bytes take no time.
            serial = std::make_unique<EmulatedSerialDevice>(device, pacedLine ? &clock : nullptr);
            com = std::make_unique<ComPortLink>(*serial);
            com->setPortName(QStringLiteral("ttyV0"));
            com->pripojCOMport();
            // Stands for the controller's own handler, set before the upload exists. Tests call
            // the event by hand afterwards: a count of exactly 1 shows that the handler is back in
            // place and heard nothing in the meantime.
            com->dataReceived = [this](int) { ++controllerEvents; };
        }
        log.setDateTimeLine([] { return kDateLine; });
        HandshakeView view;
        view.setLabel1 = [this](const QString &t) { labels << t; };
        view.setLabel1Colour = [this](Label1Colour c) { colours << c; };
        view.showWaiting = [this](int p, int c) { waiting << qMakePair(p, c); };
        view.setProgress = [this](const HandshakeProgress &p) { progress << p; };
        view.showMessage = [this](const QString &m) { messages << m; };
        // The state of the log is taken at the moment of the callback, which shows whether the log
        // was closed before the view was told. this->clock is needed because the lambda captures
        // only `this`, while the plain name would mean the constructor's parameter.
        view.ended = [this](HandshakeEnding e) {
            endings << e;
            endedAtUs = this->clock.nowUs();
            logOpenAtEnd = log.isOpen();
            if (dropOnEnd)
                upload.reset();
        };
        // port() chooses by whether `com` exists, so the serial port must have been built before
        // this line. The upload keeps working with the clock, port and log of this Rig, which is
        // why it is declared after them and destroyed before them.
        upload = std::make_unique<Upload>(clock, port(), log, [this](const TextKey &k) { return texts.resolve(k); },
                                          view);
    }

    LinkPort &port() { return com ? static_cast<LinkPort &>(*com) : ftdi; }

    // Begins the log as the window does and runs the upload to its ending.
    std::optional<HandshakeEnding> run(const HexPacketList &packets, qint64 limitMs = 600'000)
    {
        log.begin(texts.resolve({"Message", 36}), texts.resolve({"Message", 37}));
        startedAtUs = clock.nowUs();
        const Status started = upload->start(packets);
        EXPECT_TRUE(started) << started.error().toStdString();
        // The limit is virtual time, ten minutes by default; an upload still running then gives an
        // empty result. The condition reads `upload` after each step, so a test that sets
        // dropOnEnd must drive the clock itself instead of calling run().
        clock.runUntil([this] { return upload->ending().has_value(); }, limitMs);
        return upload->ending();
    }

    VirtualScheduler &clock;
    EmulatedFtdiBus bus;
    LinkManager link;
    FtdiLinkPort ftdi;
    std::unique_ptr<EmulatedSerialDevice> serial;
    std::unique_ptr<ComPortLink> com;
    TempFolder folder;
    FirmwareLog log;
    LanguageTexts texts;
    std::unique_ptr<Upload> upload;

    QStringList labels;
    QList<Label1Colour> colours;
    QList<QPair<int, int>> waiting;
    QList<HandshakeProgress> progress;
    QStringList messages;
    QList<HandshakeEnding> endings;
    qint64 startedAtUs = 0;
    // The starting values of this field and logOpenAtEnd are ones that a proper ending must
    // change, so a callback that never came cannot pass for one.
    qint64 endedAtUs = -1;
    bool logOpenAtEnd = true;
    int controllerEvents = 0;
    // The view lets the upload go as soon as it has ended, as a window may.
    bool dropOnEnd = false;
};

QString pathName(Path p)
{
    return p == Path::Ftdi ? QStringLiteral("FTDI") : QStringLiteral("serial");
}

} // namespace

// Every answer the loader may give, on both paths; "w" is answered "Y" at once.
TEST(HandshakeReplies, EachAnswerLeadsWhereItShould)
{
    const HexPacketList packets = dataPackets(3);
    const QByteArray p1 = packets[0], p2 = packets[1], p3 = packets[2];
    struct Case {
        const char *name;
        // Keyed by the character's number from 1, counted over the whole upload with repeats
        // included but without the "w".
        QMap<int, QByteArray> replies;
        QByteArray expectedWire; // after the "w"
        HandshakeEnding ending;
        QString message;
        // A colour that must have been shown at some moment of the upload; when empty, nothing is
        // checked.
        std::optional<Label1Colour> colourSeen;
    };
    // Character 12 is the second of packet 2, so "Z" there leaves p1 and two characters of p2 on
    // the wire; character 15 is the fifth of p2, and 30 the last of all. A restart goes back to
    // the start of the current packet only: "P" to character 4 gives four characters of p1, then
    // all of p1 again.
    const Case cases[] = {
        {"every character confirmed", {}, p1 + p2 + p3, HandshakeEnding::Finished, kSuccessText, {}},
        {"P begins the packet again", {{4, "P"}}, p1.left(4) + p1 + p2 + p3, HandshakeEnding::Finished, kSuccessText,
         Label1Colour::Blue},
        {"P to a tenth character begins that packet again", {{10, "P"}}, p1 + p1 + p2 + p3,
         HandshakeEnding::Finished, kSuccessText, Label1Colour::Blue},
        {"K before the tenth character begins the packet again", {{4, "K"}}, p1.left(4) + p1 + p2 + p3,
         HandshakeEnding::Finished, kSuccessText, {}},
        {"Z ends at once", {{12, "Z"}}, p1 + p2.left(2), HandshakeEnding::Finished, kSuccessText, {}},
        {"Z is taken by its first letter", {{12, "Zx"}}, p1 + p2.left(2), HandshakeEnding::Finished, kSuccessText, {}},
        {"E gives up", {{15, "E"}}, p1 + p2.left(5), HandshakeEnding::Error, kErrorMessage, {}},
        {"O to a tenth character is an error", {{10, "O"}}, p1, HandshakeEnding::Error, kErrorMessage, {}},
        {"E to the very last character is an error", {{30, "E"}}, p1 + p2 + p3, HandshakeEnding::Error,
         kErrorMessage, {}},
        {"silence begins the packet again", {{4, ""}}, p1.left(4) + p1 + p2 + p3, HandshakeEnding::Finished,
         kSuccessText, Label1Colour::Magenta},
        {"silence after a tenth character begins that packet again", {{10, ""}}, p1 + p1 + p2 + p3,
         HandshakeEnding::Finished, kSuccessText, Label1Colour::Magenta},
        {"an unknown reply is no answer", {{4, "Q"}}, p1.left(4) + p1 + p2 + p3, HandshakeEnding::Finished,
         kSuccessText, Label1Colour::Magenta},
    };
    for (Path path : {Path::Ftdi, Path::Com}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(pathName(path).toStdString() + ": " + c.name);
            VirtualScheduler clock;
            ScriptedLoader loader(clock);
            loader.replies = c.replies;
            Rig rig(clock, loader, path);
            EXPECT_EQ(rig.run(packets), c.ending);
            // The exact comparison also proves that a single "w" was sent and that nothing
            // followed the ending.
            EXPECT_EQ(loader.received, "w" + c.expectedWire);
            EXPECT_EQ(rig.messages, QStringList{c.message});
            const QString label = c.ending == HandshakeEnding::Finished ? "Finish" : "ERROR";
            EXPECT_EQ(rig.labels, (QStringList{"Connect", label}));
            if (c.colourSeen) {
                EXPECT_TRUE(rig.colours.contains(*c.colourSeen));
            }
            // Blue and magenta are passing states, so they are looked for in the recorded list,
            // while the upload itself must be back at Normal.
            EXPECT_EQ(rig.upload->label1Colour(), Label1Colour::Normal);
            EXPECT_EQ(rig.endings.size(), 1);
            EXPECT_FALSE(rig.logOpenAtEnd);
            EXPECT_FALSE(rig.upload->running());
        }
    }
}

TEST(HandshakeReplies, NothingButAnAnswerEndsTheWaitEarly)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    loader.replies = {{4, "Q"}};
    Rig rig(clock, loader, Path::Com);
    rig.run(dataPackets(1));
    // Character 4 went out, a stray byte came back, and only the full silence after the send
    // had the packet begun again.
    ASSERT_EQ(loader.receivedAtUs.size(), 1 + 4 + 10);
    // Index 0 is the "w", 1 to 4 are the first four characters and 5 is the packet begun again.
    // Had the stray "Q" counted as an answer or restarted the wait, this gap would differ from the
    // plain silence.
    EXPECT_EQ(loader.receivedAtUs[5] - loader.receivedAtUs[4], Upload::kReplySilenceUs);
    EXPECT_EQ(rig.waiting.value(3), qMakePair(1, 5));
}

// The 101st "w" goes out at the same tick that gives up, so a "Y" to it comes too late: 100 still
// connects and 101 does not, though both 101 and 0 put 101 requests on the wire.
TEST(HandshakeConnect, AYToAnyOfTheFirstHundredRequestsConnects)
{
    struct Case {
        int firstY; // the "w" the loader first answers "Y"; 0: never
        bool connects;
        int requests;
    };
    const Case cases[] = {{1, true, 1}, {2, true, 2}, {100, true, 100}, {101, false, 101}, {0, false, 101}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstY);
        VirtualScheduler clock;
        ScriptedLoader loader(clock);
        // The loader answers "Y" where nothing is scripted, so silence has to be entered for each
        // request before firstY, and for all 101 when it is 0.
        for (int i = 1; i <= 101; ++i)
            loader.connectReplies[i] = c.firstY != 0 && i >= c.firstY ? "Y" : "";
        Rig rig(clock, loader, Path::Ftdi);
        const auto ending = rig.run(dataPackets(2));
        EXPECT_EQ(loader.connectRequests, c.requests);
        // The first request goes a tick after the start, each further one a tick after its
        // predecessor.
        for (int i = 0; i < c.requests; ++i)
            EXPECT_EQ(loader.receivedAtUs[i], (i + 1) * Upload::kConnectWaitUs) << i;
        if (c.connects) {
            EXPECT_EQ(ending, HandshakeEnding::Finished);
            EXPECT_EQ(loader.received.mid(c.requests), concat(dataPackets(2)));
        } else {
            EXPECT_EQ(ending, HandshakeEnding::ConnectionError);
            // A failed connection shows this label alone; "Connect" would mean that a "Y" had been
            // taken.
            EXPECT_EQ(rig.labels, QStringList{"Error conection"});
            EXPECT_EQ(rig.messages, QStringList{kConnectionAdvice});
            EXPECT_EQ(rig.endedAtUs, 101 * Upload::kConnectWaitUs);
            EXPECT_EQ(rig.upload->connectAttempts(), 0);
        }
    }
}

// An answer other than "Y" neither ends the search nor brings the next request forward: the
// requests stay one kConnectWaitUs apart. The "Y" is acted on when it arrives, without waiting for
// the next tick.
TEST(HandshakeConnect, NoiseDoesNotHurryTheRequestsAndYIsTakenOnArrival)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    loader.connectReplies = {{1, "#"}, {2, "#"}, {3, "Y"}};
    Rig rig(clock, loader, Path::Com);
    ASSERT_EQ(rig.run(dataPackets(1)), HandshakeEnding::Finished);
    EXPECT_EQ(loader.receivedAtUs.mid(0, 3),
              (QList<qint64>{Upload::kConnectWaitUs, 2 * Upload::kConnectWaitUs, 3 * Upload::kConnectWaitUs}));
    // The first character follows the "Y" in the same instant.
    EXPECT_EQ(loader.receivedAtUs[3], 3 * Upload::kConnectWaitUs);
}

TEST(HandshakeConnect, WhatWaitsBeforeTheFirstRequestIsReadAndLoggedAtTheFirstTick)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    Rig rig(clock, loader, Path::Ftdi);
    // Sent before the upload starts, so the byte is already waiting on the line. It gets a log
    // line of its own with nothing in the sent column, and is not mixed into the answer to the
    // first "w", which is logged as 77.
    loader.transmit('?');
    ASSERT_EQ(rig.run(dataPackets(1)), HandshakeEnding::Finished);
    EXPECT_EQ(loader.received.left(1), "w");
    const QStringList lines = rig.log.text().split("\r\n");
    EXPECT_EQ(lines.mid(0, 5), (QStringList{kDateLine, "========================", "Sent<=>Received", "<=>?", "77<=>Y"}));
}

// A loader that answers the connection and then nothing: the original restarted the packet
// for ever, since every restart that could be written cleared its count.
TEST(HandshakeSilence, ASilentLoaderEndsInTimeOutAfterTenRestarts)
{
    for (Path path : {Path::Ftdi, Path::Com}) {
        SCOPED_TRACE(pathName(path).toStdString());
        VirtualScheduler clock;
        ScriptedLoader loader(clock);
        // Twenty silences are more than the eleven sendings the upload makes, so the loader cannot
        // fall back to its default "O" before the upload gives up.
        for (int n = 1; n <= 20; ++n)
            loader.replies[n] = "";
        Rig rig(clock, loader, path);
        ASSERT_EQ(rig.run(dataPackets(3)), HandshakeEnding::TimeOut);
        const QByteArray first(1, dataPackets(3)[0][0]);
        // One first sending and ten restarts make eleven copies of the packet's first character;
        // no second character goes out without an answer. Each is followed by a full silence, and
        // the one after the last copy ends the upload.
        EXPECT_EQ(loader.received, "w" + first.repeated(11));
        for (int i = 1; i < 11; ++i)
            EXPECT_EQ(loader.receivedAtUs[i + 1] - loader.receivedAtUs[i], Upload::kReplySilenceUs) << i;
        EXPECT_EQ(rig.endedAtUs - loader.receivedAtUs.last(), Upload::kReplySilenceUs);
        EXPECT_EQ(rig.labels, (QStringList{"Connect", "ERROR/TIME"}));
        EXPECT_EQ(rig.messages, QStringList{kTimeOutMessage});
        EXPECT_TRUE(rig.colours.contains(Label1Colour::Magenta));
    }
}

// Fifteen restarts are more than the ten that end a silent upload, so this finishes only because
// progress clears the count.
TEST(HandshakeSilence, RestartsWithProgressBetweenThemNeverEndTheUpload)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    const HexPacketList packets = dataPackets(15);
    // One silence in every packet: fifteen restarts in all, each followed by progress.
    for (int p = 0; p < 15; ++p)
        loader.replies[p * 15 + 5] = "";
    // Each packet costs fifteen characters here: five sent, the last of them unanswered, then all
    // ten again. The silences therefore fall on characters 5, 20, 35 and so on.
    Rig rig(clock, loader, Path::Ftdi);
    ASSERT_EQ(rig.run(packets), HandshakeEnding::Finished);
    EXPECT_EQ(rig.upload->restarts(), 0);
}

// With the cable gone, writing itself fails, so no silence after a sent character can be timed. A
// refused character is tried again every kWriteRetryUs, and kSilenceTicks failed tries count as
// one silence, so the upload still ends after ten restarts.
TEST(HandshakeSilence, ALineThatRefusesEveryCharacterEndsInTimeOut)
{
    VirtualScheduler clock;
    EmulatedHandshakeLoader loader(clock);
    Rig rig(clock, loader, Path::Ftdi);
    loader.addFault(Fault{Fault::Kind::CablePulledAfter, 5});
    // The loader only reports that its cable was pulled; removing it from the bus is what makes
    // later writes fail. The handler needs the Rig, so it is set after the Rig is built.
    loader.setLinePulledHandler([&] { rig.bus.removeCable(EmulatedFtdiBus::kQarmCable.serial); });
    ASSERT_EQ(rig.run(dataPackets(3)), HandshakeEnding::TimeOut);
    EXPECT_TRUE(rig.colours.contains(Label1Colour::Blue));
    EXPECT_EQ(rig.messages, QStringList{kTimeOutMessage});
    // The silence after byte 5, then ten more of refused characters.
    EXPECT_EQ(rig.endedAtUs - loader.receivedBytes().last().atUs,
              Upload::kReplySilenceUs + 10 * Upload::kSilenceTicks * Upload::kWriteRetryUs);
}

// The whole upload against the emulated loader: its program memory ends up as the image says.
TEST(HandshakeUploadWhole, TheLoaderHoldsTheImageOnEitherPath)
{
    struct Case {
        Path path;
        bool paced;
    };
    for (const Case c : {Case{Path::Ftdi, false}, Case{Path::Ftdi, true}, Case{Path::Com, false}, Case{Path::Com, true}}) {
        SCOPED_TRACE(pathName(c.path).toStdString() + (c.paced ? ", paced" : ""));
        VirtualScheduler clock;
        EmulatedHandshakeLoader loader(clock);
        // The loader and the line are paced together, so both directions take time.
        loader.setPaced(c.paced);
        Rig rig(clock, loader, c.path, c.paced);
        HexPacketList packets = dataPackets(123);
        packets << terminatingPacket();
        ASSERT_EQ(rig.run(packets), HandshakeEnding::Finished);
        EXPECT_EQ(loader.programMemory(), expectedMemory(packets));
        EXPECT_TRUE(loader.finished());
        // The terminating packet is the 124th sent and is not among the stored ones, yet it sets
        // finished().
        EXPECT_EQ(loader.counters().packetsStored, 123);
        EXPECT_EQ(loader.counters().connectRequests, 1);
        EXPECT_EQ(rig.messages, QStringList{kSuccessText});
        // 124 packets: ProgressBar1 runs to truncate(12.4 - 1), and both bars end past their maxima.
        ASSERT_FALSE(rig.progress.isEmpty());
        EXPECT_EQ(rig.progress.last(), (HandshakeProgress{12, 11, 11, 10}));
        EXPECT_EQ(rig.progress.first().fineMaximum, 11);
        if (c.path == Path::Com) {
            // The data event is the controller's again, and it heard nothing of the upload.
            rig.com->dataReceived(1);
            EXPECT_EQ(rig.controllerEvents, 1);
        }
    }
}

// The original sent the next character at the tick after the reply; here it follows the reply
// as soon as the line delivers it.
TEST(HandshakeUploadWhole, EachCharacterFollowsItsReplyWithoutAnIdleTick)
{
    struct Case {
        Path path;
        bool paced;
        qint64 maxGapUs; // from the loader's answer to the next character's arrival
    };
    // A serial port reports arriving bytes by an event, so the next character can leave in the
    // same instant. The FTDI side is polled, which may add up to one kPollUs.
    const Case cases[] = {
        {Path::Com, false, 0},
        {Path::Ftdi, false, Upload::kPollUs},
        // Paced, the answer and the next character each take a character time on the line.
        {Path::Com, true, 2 * Upload::kCharacterTimeUs},
        {Path::Ftdi, true, Upload::kCharacterTimeUs + Upload::kPollUs + Upload::kCharacterTimeUs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(pathName(c.path).toStdString() + (c.paced ? ", paced" : ""));
        VirtualScheduler clock;
        EmulatedHandshakeLoader loader(clock);
        loader.setPaced(c.paced);
        Rig rig(clock, loader, c.path, c.paced);
        ASSERT_EQ(rig.run(dataPackets(20)), HandshakeEnding::Finished);
        const auto &in = loader.receivedBytes();
        const auto &out = loader.sentBytes();
        // One "w" and 200 packet characters, each with one answer. Only with equal sizes does
        // out[i] answer in[i], so that in[i + 1] - out[i] is the upload's reaction time.
        ASSERT_EQ(in.size(), 201);
        ASSERT_EQ(out.size(), 201);
        qint64 worst = 0;
        for (int i = 0; i + 1 < in.size(); ++i)
            worst = qMax(worst, in[i + 1].atUs - out[i].atUs);
        EXPECT_LE(worst, c.maxGapUs);
        EXPECT_LT(worst, Upload::kOriginalTickUs);
    }
}

// Each named fault of the loader, and how the upload ends with it.
TEST(HandshakeUploadWhole, EachLoaderFaultEndsAsItShould)
{
    // The terminating packet is number 13, which is why an error on packet 13 leaves a complete
    // image although the upload ends in Error.
    HexPacketList packets = dataPackets(12);
    packets << terminatingPacket();
    struct Case {
        const char *fault;
        HandshakeEnding ending;
        QString label;
        bool imageComplete;
    };
    // Finished does not prove that the image is complete: end-on-packet=4 ends the upload well
    // with only part of it stored. A repeated packet, a lost byte or a lost answer costs only
    // another sending of the packet. The cable pulled after 37 bytes breaks off in the fourth
    // packet.
    const Case cases[] = {
        {"silent", HandshakeEnding::ConnectionError, "Error conection", false},
        {"garbage", HandshakeEnding::ConnectionError, "Error conection", false},
        {"cable-pulled-after=0", HandshakeEnding::ConnectionError, "Error conection", false},
        {"cable-pulled-after=37", HandshakeEnding::TimeOut, "ERROR/TIME", false},
        {"error-on-packet=3", HandshakeEnding::Error, "ERROR", false},
        {"error-on-packet=13", HandshakeEnding::Error, "ERROR", true},
        {"end-on-packet=4", HandshakeEnding::Finished, "Finish", false},
        {"repeat-packet=4", HandshakeEnding::Finished, "Finish", true},
        {"lose-byte=7", HandshakeEnding::Finished, "Finish", true},
        {"lose-byte=11", HandshakeEnding::Finished, "Finish", true},
        {"lose-reply=7", HandshakeEnding::Finished, "Finish", true},
        {"lose-reply=11", HandshakeEnding::Finished, "Finish", true},
    };
    for (Path path : {Path::Ftdi, Path::Com}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(pathName(path).toStdString() + ": " + c.fault);
            VirtualScheduler clock;
            EmulatedHandshakeLoader loader(clock);
            // The faults go in by their text form, so this table also exercises the parser.
            const Result<Fault> fault = Fault::parse(QString::fromLatin1(c.fault));
            ASSERT_TRUE(fault) << fault.error().toStdString();
            loader.addFault(*fault);
            Rig rig(clock, loader, path);
            EXPECT_EQ(rig.run(packets), c.ending);
            EXPECT_EQ(rig.labels.last(), c.label);
            EXPECT_EQ(loader.programMemory() == expectedMemory(packets), c.imageComplete);
        }
    }
}

TEST(HandshakeUploadWhole, EndOnPacketKeepsWhatCameBeforeIt)
{
    VirtualScheduler clock;
    EmulatedHandshakeLoader loader(clock);
    loader.addFault({Fault::Kind::EndOnPacket, 4});
    Rig rig(clock, loader, Path::Com);
    const HexPacketList packets = dataPackets(12);
    ASSERT_EQ(rig.run(packets), HandshakeEnding::Finished);
    // The fourth packet is stored before the loader ends the upload, so four packets are expected.
    // The byte count, one "w" and forty characters, shows that nothing of the fifth was sent.
    EXPECT_EQ(loader.programMemory(), expectedMemory(packets.mid(0, 4)));
    EXPECT_EQ(loader.counters().bytesReceived, 1 + 40);
}

TEST(HandshakeLog, TheLogHoldsEveryExchangeBetweenItsHeadingAndItsEnding)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    loader.replies = {{2, "P"}};
    Rig rig(clock, loader, Path::Ftdi);
    HexPacketList packets = dataPackets(1);
    // A first byte with hex letters shows that the sent column is written in capitals.
    packets[0][0] = char(0xAB);
    ASSERT_EQ(rig.run(packets), HandshakeEnding::Finished);
    // The packet breaks off at its second character, so two lines stand before the ten of the full
    // repeat. Sent bytes appear as two hex digits, answers as the characters themselves.
    QStringList expected = {kDateLine, "========================", "Sent<=>Received", "77<=>Y", "AB<=>O",
                            QStringLiteral("%1<=>P").arg(quint8(packets[0][1]), 2, 16, QChar('0')).toUpper()};
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("%1<=>%2").arg(quint8(packets[0][i]), 2, 16, QChar('0')).toUpper().arg(i == 9 ? "K" : "O");
    // The empty last entry comes from the line end that closes the log.
    expected << "========================" << kDateLine << "";
    EXPECT_EQ(rig.log.text().split("\r\n"), expected);
    EXPECT_TRUE(rig.upload->logStatus());
}

TEST(HandshakeLog, BeginReplacesAnEarlierLogAndRepliesKeepTheirBytes)
{
    TempFolder folder;
    // An existing file makes sure that begin() replaces the contents and does not append to them.
    folder.write(FirmwareLog::kFileName, "old upload\r\n");
    FirmwareLog log(folder.path());
    log.setDateTimeLine([] { return QStringLiteral("D"); });
    ASSERT_TRUE(log.begin("Odesláno", "Přijato"));
    // The length is given because the answer contains a zero byte, at which a plain string would
    // end.
    log.exchange("77", QByteArray("\xA9\x00Y", 3));
    ASSERT_TRUE(log.end(FirmwareLog::kBootloaderSuccess));
    EXPECT_FALSE(log.isOpen());
    // The headings are written with one byte per letter, á as E1 and ř as F8, while the answer's
    // bytes go into the file unchanged, the zero included.
    const QByteArray expected = QByteArray("D\r\n========================\r\nOdesl\xE1no<=>P\xF8ijato\r\n77<=>")
                                + QByteArray("\xA9\x00Y", 3)
                                + "\r\n========================\r\nFirmware update succesfully finished.\r\nD\r\n";
    EXPECT_EQ(folder.read(FirmwareLog::kFileName), expected);
}

TEST(HandshakeLog, TheUpgradeLinesOfTheCommunicationLogAreWrittenOnlyWhileItIsOn)
{
    TempFolder folder;
    CommLog comm(folder.path());
    // Called while the log is off, so it must leave nothing behind; otherwise its line would show
    // up in the comparison below, which passes over the three leading lines of the file.
    UpgradeCommLog::entered(comm);
    ASSERT_TRUE(comm.StartLog());
    UpgradeCommLog::entered(comm);
    UpgradeCommLog::source(comm, "/home/me/fw.hex");
    UpgradeCommLog::left(comm);
    UpgradeCommLog::upgradeDone(comm);
    comm.StopLog();
    const QStringList lines = QString::fromLatin1(folder.read(CommLog::kFileName)).split("\r\n");
    EXPECT_EQ(lines.mid(3), (QStringList{"Go to FIRMWARE programing", "Source : /home/me/fw.hex",
                                         "Leave the FIRMWARE programing", "Firmware upgrade", ""}));
}

TEST(HandshakeStart, AListTheUploadCannotSendIsRefusedBeforeAnythingGoesOut)
{
    struct Case {
        const char *name;
        HexPacketList packets;
        const char *error;
    };
    HexPacketList shortPacket = dataPackets(3);
    // One packet of nine bytes is enough to refuse the list. The message numbers packets from 1,
    // so index 1 is reported as packet 2.
    shortPacket[1].chop(1);
    const Case cases[] = {
        {"empty", {}, "The firmware file holds no program data to upload"},
        {"short packet", shortPacket, "Packet 2 of the firmware has 9 bytes instead of 10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        ScriptedLoader loader(clock);
        Rig rig(clock, loader, Path::Com);
        const Status started = rig.upload->start(c.packets);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
        clock.advance(5000);
        EXPECT_TRUE(loader.received.isEmpty());
        EXPECT_FALSE(rig.upload->running());
        // A refused start must leave the controller's handler in place.
        rig.com->dataReceived(1);
        EXPECT_EQ(rig.controllerEvents, 1);
    }
}

TEST(HandshakeStart, StoppingLeavesTheLineAndTheDataEventAlone)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    // The third character gets no answer, so after 100 ms the upload is waiting out a silence,
    // with the "w" and three characters sent. Stopping there shows that the pending restart is
    // cancelled too.
    loader.replies = {{3, ""}};
    Rig rig(clock, loader, Path::Com);
    rig.log.begin("Sent", "Received");
    ASSERT_TRUE(rig.upload->start(dataPackets(2)));
    // A second start is refused while the first upload is running, and does not disturb it.
    EXPECT_FALSE(rig.upload->start(dataPackets(2)));
    clock.advance(100);
    ASSERT_EQ(loader.received.size(), 4);
    rig.upload->stop();
    clock.advance(5000);
    EXPECT_EQ(loader.received.size(), 4);
    // Stopping is not an ending: ending() stays empty and the view's `ended` is not called, so
    // whoever stops the upload has to update the view.
    EXPECT_FALSE(rig.upload->ending());
    EXPECT_TRUE(rig.endings.isEmpty());
    rig.com->dataReceived(1);
    EXPECT_EQ(rig.controllerEvents, 1);
}

TEST(HandshakeStart, TheViewMayLetTheUploadGoWhenItEnds)
{
    struct Case {
        const char *name;
        QMap<int, QByteArray> replies;
        HandshakeEnding ending;
    };
    QMap<int, QByteArray> silent;
    for (int n = 1; n <= 20; ++n)
        silent[n] = "";
    const Case cases[] = {
        {"finish", {}, HandshakeEnding::Finished},
        {"error", {{4, "E"}}, HandshakeEnding::Error},
        {"time-out", silent, HandshakeEnding::TimeOut},
    };
    for (Path path : {Path::Ftdi, Path::Com}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(pathName(path).toStdString() + ": " + c.name);
            VirtualScheduler clock;
            ScriptedLoader loader(clock);
            loader.replies = c.replies;
            Rig rig(clock, loader, path);
            // The view destroys the upload from inside its `ended` callback, so the upload must
            // not touch its own members after that call on any of these endings.
            rig.dropOnEnd = true;
            rig.log.begin("Sent", "Received");
            ASSERT_TRUE(rig.upload->start(dataPackets(2)));
            EXPECT_TRUE(clock.runUntil([&] { return !rig.upload; }, 60000));
            EXPECT_EQ(rig.endings, QList<HandshakeEnding>{c.ending});
            clock.advance(5000);
            // No event may be left on the clock, since one that belonged to the upload would run
            // on a destroyed object.
            EXPECT_TRUE(clock.idle());
        }
    }
}

TEST(HandshakeProgressBars, TheCoarseBarCountsPacketsWithinTheirTen)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    Rig rig(clock, loader, Path::Ftdi);
    ASSERT_EQ(rig.run(dataPackets(5)), HandshakeEnding::Finished);
    QList<QPair<int, int>> bars;
    for (const HandshakeProgress &p : rig.progress) {
        EXPECT_EQ(p.fineMaximum, 0); // truncate(5 / 10 - 1)
        EXPECT_EQ(p.coarseMaximum, 10);
        bars << qMakePair(p.fine, p.coarse);
    }
    // The coarse bar starts at 0, then shows 2 to 6 for the five packets. The last report puts
    // each bar one past its maximum: 1 over 0 and 11 over 10.
    EXPECT_EQ(bars, (QList<QPair<int, int>>{{0, 0}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 11}}));
}

TEST(LoaderHandOverTest, FirmwareThatKnowsItIsToldFirstAndGivenItsPause)
{
    struct Case {
        bool chipSet;
        bool versionFlag;
        QByteArray wire;
        QList<qint64> atMs;
    };
    // Only a false chipSet with a true versionFlag puts "F" on the wire first, and "x" then waits
    // for the pause. In the other three combinations "x" goes out at once.
    const Case cases[] = {
        {false, true, "Fx", {0, LoaderHandOver::kPauseAfterFirmwareCommandMs}},
        {false, false, "x", {0}},
        {true, true, "x", {0}},
        {true, false, "x", {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("ChipSet %1, VersionFlag %2").arg(c.chipSet).arg(c.versionFlag).toStdString());
        VirtualScheduler clock;
        ScriptedLoader loader(clock);
        Rig rig(clock, loader, Path::Ftdi);
        LoaderHandOver handOver(clock, rig.port());
        std::optional<bool> done;
        handOver.start(c.chipSet, c.versionFlag, [&](bool written) { done = written; });
        // The callback does not come from inside start(), even when there is no pause to wait for.
        // The optional keeps "not called yet" apart from a reported false.
        EXPECT_FALSE(done);
        clock.advance(100);
        EXPECT_EQ(done, true);
        EXPECT_EQ(loader.received, c.wire);
        QList<qint64> atMs;
        for (qint64 us : loader.receivedAtUs)
            atMs << us / 1000;
        EXPECT_EQ(atMs, c.atMs);
    }
}

TEST(LoaderHandOverTest, AClosedLineIsReportedAndAHandOverDroppedEarlyCallsNothing)
{
    VirtualScheduler clock;
    ScriptedLoader loader(clock);
    Rig rig(clock, loader, Path::Com);
    // With the port closed nothing can be written, and the hand-over has to report that as false
    // instead of staying silent.
    rig.com->release();
    std::optional<bool> done;
    {
        LoaderHandOver handOver(clock, rig.port());
        handOver.start(false, true, [&](bool written) { done = written; });
        clock.advance(100);
        EXPECT_EQ(done, false);
        // Emptied so that a call from the second hand-over could be noticed. That one is destroyed
        // at the end of the block while still running, and advancing the clock afterwards must not
        // bring its callback; `done` is declared outside the block so that it is still there to
        // check.
        done.reset();
        handOver.start(false, true, [&](bool written) { done = written; });
        EXPECT_TRUE(handOver.running());
    }
    clock.advance(100);
    EXPECT_FALSE(done);
}

TEST(EmulatedHandshakeLoaderFaults, TextFormsParseAndBadOnesSayWhy)
{
    // Each form must survive parsing and toString() unchanged. cable-pulled-after takes 0, for a
    // cable gone before the first byte, whereas error-on-packet and lose-byte are refused below 1.
    for (const char *text : {"silent", "garbage", "error-on-packet=3", "repeat-packet=1", "end-on-packet=9",
                             "lose-byte=4", "lose-reply=2", "cable-pulled-after=0"}) {
        const Result<Fault> f = Fault::parse(QString::fromLatin1(text));
        ASSERT_TRUE(f) << text;
        EXPECT_EQ(f->toString(), QString::fromLatin1(text));
    }
    // Covers a value where none belongs, a number below the minimum, a missing number and an
    // unknown name. The texts are compared whole, so a new kind of fault also changes the list in
    // the last one.
    const QPair<const char *, const char *> bad[] = {
        {"silent=2", "fault \"silent\" takes no value"},
        {"error-on-packet=0", "fault \"error-on-packet\" needs a whole number of at least 1, as in error-on-packet=1"},
        {"lose-byte", "fault \"lose-byte\" needs a whole number of at least 1, as in lose-byte=1"},
        {"noisy", "unknown fault \"noisy\" (silent, garbage, error-on-packet=N, repeat-packet=N, end-on-packet=N, "
                  "lose-byte=N, lose-reply=N, cable-pulled-after=N)"},
    };
    for (const auto &[text, error] : bad) {
        const Result<Fault> f = Fault::parse(QString::fromLatin1(text));
        ASSERT_FALSE(f) << text;
        EXPECT_EQ(f.error(), QString::fromUtf8(error));
    }
}
