/*
 * Checks how LinkManager chooses, opens, holds and releases one of two kinds of USB cable, with an
 * emulated bus in place of hardware. A test plugs RecordingDevice objects into the bus, drives the
 * manager or an FtdiLinkPort wrapped around it, then reads the outcome from the manager's state,
 * the bus counters of a serial and the bytes the device kept. The adapter held, the connected flag
 * and the status text are separate pieces of state, and releasing or switching changes some of
 * them and not others. Two stand-alone tests build their own bus for the startup choice between
 * cable and COM port and for the cable kind a model template sets.
 */
#include "emulated_ftdi_bus.h"
#include "intercom_settings.h"
#include "link_manager.h"
#include "model_template.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The intercom's end of a cable: keeps what the PC sent and sends what a test asks it to.
class RecordingDevice : public DeviceEndpoint {
public:
    // The byte is recorded whether or not it is echoed. The echo goes out inside this call, so a
    // test finds the answer waiting as soon as its write returns.
    void receive(quint8 byte) override
    {
        received.append(char(byte));
        if (echo)
            transmit(byte);
    }
    void send(const QByteArray &bytes)
    {
        // The cast matters for bytes from 0x80 up: where char is signed, 0x80 is -128 and has to
        // become 128 again.
        for (char c : bytes)
            transmit(quint8(c));
    }

    bool echo = false;
    QByteArray received;
};

// The bus starts empty for each test, and a cable exists only after one of the attach methods.
// Members are destroyed in reverse order, so the link, declared last, goes first while the bus it
// refers to and the devices still exist.
class LinkManagerTest : public ::testing::Test {
protected:
    void attachArdo() { bus.addCable(EmulatedFtdiBus::kArdoCable, &ardo); }
    void attachQarm() { bus.addCable(EmulatedFtdiBus::kQarmCable, &qarm); }
    // Counts add up over the life of the bus, so a cable that was released and opened again shows
    // 2, not 1.
    int opens(const char *serial) const { return bus.counters(serial).opens; }
    int closes(const char *serial) const { return bus.counters(serial).closes; }

    EmulatedFtdiBus bus;
    RecordingDevice ardo;
    RecordingDevice qarm;
    LinkManager link{bus};
};

} // namespace

TEST_F(LinkManagerTest, NothingAttachedOpensNothing)
{
    // A known text is set first, so that a connect that finds nothing can be seen to leave it
    // alone.
    link.setLinkText(QStringLiteral("OK-Tavik"));
    link.ConnectCable();
    EXPECT_EQ(link.adapter(), nullptr);
    EXPECT_FALSE(link.connected());
    EXPECT_TRUE(link.deviceList().isEmpty());
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik")) << "the status bar keeps the previous text";
    // Draining tries to open a cable by itself when none is held, which is why the adapter is
    // checked once more after it.
    EXPECT_TRUE(link.DrainReceived().isEmpty());
    EXPECT_EQ(link.adapter(), nullptr);
}

TEST_F(LinkManagerTest, OpensOnlyTheExpectedKindOfBothAttached)
{
    attachArdo();
    attachQarm();
    // No kind has been selected, so this also fixes the default: the QARM cable is expected,
    // although the other one was attached first.
    link.ConnectCable();

    // Each description is followed by three dashes, and the cable that is not opened is listed
    // too.
    EXPECT_EQ(link.deviceList(), QStringLiteral("RI-Zezidovor---QARM---"));
    EXPECT_EQ(link.label254Text(), link.deviceList());
    EXPECT_TRUE(link.ardoCablePresent());
    EXPECT_TRUE(link.qarmCablePresent());
    EXPECT_EQ(opens("ZARod"), 0);
    EXPECT_EQ(opens("QARM-USB"), 1);
    ASSERT_NE(link.adapter(), nullptr);
    EXPECT_TRUE(link.connected());
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik"));

    // Opening must also set up the line. DTR and RTS are expected at opposite levels, so mixing up
    // the two fails here.
    const EmulatedFtdiBus::Counters line = bus.counters("QARM-USB");
    EXPECT_EQ(line.bitMask, quint8(0));
    EXPECT_EQ(line.bitMode, quint8(0));
    EXPECT_EQ(line.dtrHigh, true);
    EXPECT_EQ(line.rtsHigh, false);
    EXPECT_EQ(line.baudRate, 9600);
}

TEST_F(LinkManagerTest, KindAndDescriptionDecideWhatOpens)
{
    const struct {
        const char *name;
        QList<QByteArray> descriptions; // serials follow the maker's pairing, others get "X<n>"
        bool ardo;
        const char *openedSerial;       // null: nothing opens
        const char *text;
    } cases[] = {
        {"ardo only, QARM expected", {"RI-Zezidovor"}, false, nullptr, ""},
        {"ardo only, ardo expected", {"RI-Zezidovor"}, true, "ZARod", "OK-Tavik-S"},
        {"qarm only, QARM expected", {"QARM"}, false, "QARM-USB", "OK-Tavik"},
        {"both, ardo expected", {"QARM", "RI-Zezidovor"}, true, "ZARod", "OK-Tavik-S"},
        {"descriptions compare case-sensitively", {"qarm"}, false, nullptr, ""},
        {"descriptions compare whole", {"QARM USB", "RI-Zezidovor2"}, false, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedFtdiBus caseBus;
        // The bus is given plain pointers. Holding the devices through shared_ptr keeps their
        // addresses fixed while the list grows.
        QList<std::shared_ptr<RecordingDevice>> devices;
        for (int i = 0; i < c.descriptions.size(); ++i) {
            const QByteArray &d = c.descriptions[i];
            // The list {"QARM", "RI-Zezidovor"} gets the serials QARM-USB and ZARod, while {"QARM
            // USB", "RI-Zezidovor2"} gets X0 and X1, so a near match never carries a known serial.
            const QByteArray serial = d == "QARM" ? "QARM-USB" : d == "RI-Zezidovor" ? "ZARod" : "X" + QByteArray::number(i);
            devices.append(std::make_shared<RecordingDevice>());
            caseBus.addCable(d, serial, devices.back().get());
        }
        LinkManager caseLink(caseBus);
        caseLink.SelectCableKind(c.ardo);
        // With the text cleared beforehand, an empty text in the table means that connecting wrote
        // nothing.
        caseLink.setLinkText(QString());
        caseLink.ConnectCable();
        EXPECT_EQ(caseLink.connected(), c.openedSerial != nullptr);
        EXPECT_EQ(caseLink.adapter() != nullptr, c.openedSerial != nullptr);
        EXPECT_EQ(caseLink.linkText(), QString::fromLatin1(c.text));
        // Both known serials are checked in each case, so opening the wrong cable fails as well as
        // opening none. A null openedSerial ends the condition before it is used as a string.
        for (const char *serial : {"ZARod", "QARM-USB"})
            EXPECT_EQ(caseBus.isOpen(serial), c.openedSerial && QByteArray(serial) == c.openedSerial) << serial;
    }
}

TEST_F(LinkManagerTest, ConnectWhileHeldKeepsTheAdapterAndText)
{
    attachQarm();
    link.ConnectCable();
    TFT232 *held = link.adapter();
    ASSERT_NE(held, nullptr);
    link.setLinkText(QStringLiteral("kept"));

    // The second connect does try the bus again and is refused, since the cable is already open.
    // That refusal must not cost the manager the adapter it holds or rewrite the text.
    link.ConnectCable();
    EXPECT_EQ(link.adapter(), held);
    EXPECT_EQ(link.linkText(), QStringLiteral("kept"));
    EXPECT_EQ(bus.counters("QARM-USB").refusedOpens, 1);
    EXPECT_EQ(closes("QARM-USB"), 0);
    // The echo shows that the kept adapter still works in both directions.
    qarm.echo = true;
    EXPECT_TRUE(link.WriteByte('V'));
    EXPECT_EQ(link.DrainReceived(), QByteArray("V"));
}

TEST_F(LinkManagerTest, KindSwitchDropsTheLinkUntilTheNextPollOpensTheOtherKind)
{
    attachArdo();
    attachQarm();
    FtdiLinkPort port(link);
    ASSERT_TRUE(port.prepareStatusPoll());
    EXPECT_EQ(port.statusPanelText(), QStringLiteral("USB: OK-Tavik"));

    // Selecting the other kind changes only the manager's state: the text turns to dashes and the
    // connected flag falls, while the old adapter stays open.
    link.SelectCableKind(true);
    EXPECT_TRUE(link.cableKindArdo());
    EXPECT_EQ(link.linkText(), QStringLiteral("------------"));
    EXPECT_FALSE(port.connected());
    EXPECT_TRUE(port.isOpen()) << "the exchange tick releases it, not the switch";

    // Naming the kind in use changes nothing.
    link.setLinkText(QStringLiteral("unchanged"));
    link.SelectCableKind(true);
    EXPECT_EQ(link.linkText(), QStringLiteral("unchanged"));

    // This poll does the real work of the switch: it closes the QARM adapter left open above and
    // opens the cable of the new kind, hence one close for QARM-USB.
    ASSERT_TRUE(port.prepareStatusPoll());
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(port.statusPanelText(), QStringLiteral("USB: OK-Tavik-S"));
    EXPECT_TRUE(bus.isOpen("ZARod"));
    EXPECT_FALSE(bus.isOpen("QARM-USB"));
    EXPECT_EQ(closes("QARM-USB"), 1);
}

TEST_F(LinkManagerTest, DrainReadsExactlyTheWaitingBytes)
{
    attachQarm();
    link.ConnectCable();
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string. The letters V and z are not hex digits, so they end the escapes before them.
    const QByteArray waiting("\x00V\x80\xFFz", 5);
    qarm.send(waiting);

    EXPECT_EQ(link.RxQueueCount(), 5);
    EXPECT_EQ(link.DrainReceived(), waiting);
    // Exactly five bytes read means the drain asked for what was waiting and no more.
    EXPECT_EQ(bus.counters("QARM-USB").bytesRead, 5);
    EXPECT_EQ(link.RxQueueCount(), 0);
    EXPECT_TRUE(link.DrainReceived().isEmpty());
}

TEST_F(LinkManagerTest, DrainOpensTheCableWhenNoneIsHeld)
{
    attachArdo();
    link.SelectCableKind(true);
    // Nothing is waiting on a cable opened just now, so the result is empty, and the opening shows
    // only in the manager's state.
    EXPECT_TRUE(link.DrainReceived().isEmpty());
    EXPECT_NE(link.adapter(), nullptr);
    EXPECT_TRUE(link.connected());
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik-S"));
}

TEST_F(LinkManagerTest, ReleaseClosesButKeepsTheConnectionState)
{
    attachQarm();
    link.ConnectCable();
    // Releasing closes the device but leaves the connected flag and the text. Code that needs an
    // open cable must therefore look at adapter(), not connected().
    link.ReleaseAdapter();
    EXPECT_EQ(link.adapter(), nullptr);
    EXPECT_EQ(closes("QARM-USB"), 1);
    EXPECT_TRUE(link.connected());
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik"));
    link.ConnectCable();
    EXPECT_EQ(opens("QARM-USB"), 2);
}

TEST_F(LinkManagerTest, PulledCable)
{
    attachQarm();
    link.ConnectCable();
    qarm.send("Vx");
    // The cable goes while the adapter is held and two bytes wait. Those bytes are lost, and reads
    // and writes on the old adapter must fail quietly instead of crashing.
    bus.removeCable("QARM-USB");

    EXPECT_EQ(link.RxQueueCount(), 0);
    EXPECT_TRUE(link.DrainReceived().isEmpty());
    EXPECT_FALSE(link.WriteByte('R'));
    EXPECT_FALSE(link.writeSucceeded());
    EXPECT_TRUE(qarm.received.isEmpty());

    // The adapter of the pulled cable is given up first, so that the connect after it starts from
    // none. Finding no cable empties the device list but leaves the old text standing.
    link.ReleaseAdapter();
    link.ConnectCable();
    EXPECT_EQ(link.adapter(), nullptr);
    EXPECT_FALSE(link.qarmCablePresent());
    EXPECT_TRUE(link.deviceList().isEmpty());
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik"));

    attachQarm();
    link.ConnectCable();
    EXPECT_NE(link.adapter(), nullptr);
}

// writeSucceeded() reports the latest write: false after the attempt without a cable, true once a
// write gets through.
TEST_F(LinkManagerTest, WritesWithoutACableFail)
{
    EXPECT_FALSE(link.WriteByte('V'));
    EXPECT_FALSE(link.writeSucceeded());
    attachQarm();
    link.ConnectCable();
    EXPECT_TRUE(link.WriteByte('V'));
    EXPECT_TRUE(link.writeSucceeded());
    EXPECT_EQ(qarm.received, QByteArray("V"));
}

TEST_F(LinkManagerTest, ComPathChosenDropsOnlyAConnectedCable)
{
    // The text looks like that of a connected cable, but nothing is connected, so choosing the COM
    // path must not touch it. The decision rests on the flag, not on the text.
    link.setLinkText(QStringLiteral("OK-Tavik"));
    link.MarkComPathChosen();
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik"));

    attachQarm();
    link.ConnectCable();
    link.MarkComPathChosen();
    EXPECT_EQ(link.linkText(), QStringLiteral("--"));
    EXPECT_FALSE(link.connected());
}

TEST_F(LinkManagerTest, ReopenReleasesFirstThenOpensTheExpectedKind)
{
    attachQarm();
    link.ConnectCable();
    // Clearing the text shows that reopening writes it anew, unlike a connect with the adapter
    // still held.
    link.setLinkText(QString());
    EXPECT_TRUE(link.ReopenCable());
    EXPECT_NE(link.adapter(), nullptr);
    EXPECT_EQ(closes("QARM-USB"), 1);
    EXPECT_EQ(opens("QARM-USB"), 2);
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik"));

    // The held adapter is released before the search for a cable, so a failed reopen ends with no
    // adapter at all.
    bus.removeCable("QARM-USB");
    EXPECT_FALSE(link.ReopenCable());
    EXPECT_EQ(link.adapter(), nullptr);
}

TEST_F(LinkManagerTest, PortUsesTheManagersCable)
{
    FtdiLinkPort port(link);
    EXPECT_EQ(port.path(), LinkPort::Path::Ftdi);
    // The return value says that polling may go on, not that a cable is there; isOpen() tells
    // that.
    EXPECT_TRUE(port.prepareStatusPoll()) << "a poll goes on without a cable";
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.waitingCount(), 0);
    EXPECT_FALSE(port.writeByte('V'));
    // The panel text is a fixed prefix followed by the manager's link text, which starts out
    // empty.
    EXPECT_EQ(port.statusPanelText(), QStringLiteral("USB: "));

    attachQarm();
    qarm.echo = true;
    // The same call that found nothing before now opens the newly attached cable, so a cable
    // plugged in later is picked up by polling.
    ASSERT_TRUE(port.prepareStatusPoll());
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(port.writeByte('V'));
    EXPECT_EQ(port.waitingCount(), 1);
    EXPECT_EQ(port.drain(), QByteArray("V"));
    port.release();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.connected());
}

TEST(LinkManagerStartup, PathFromConfiguration)
{
    const struct {
        const char *name;
        int usb;
        int com;
        bool cableAttached;
        bool comOpens;
        // 2 when the COM port opened, 1 when only the cable did, 0 when neither did.
        int portMode;
        bool needsCableWindow;
        // True in the rows where the cable did not open, even if the COM port did, as with USB=0
        // COM=4.
        bool clearCableChoice;
        // Empty means the opener was not called at all, which differs from a call that failed:
        // USB=1, COM=3 fails records 3 and still ends in mode 1.
        std::optional<int> comOpenedWith;
    } cases[] = {
        {"USB=1 and COM=3 both open: the port wins", 1, 3, true, true, 2, false, false, 3},
        {"USB=1 alone", 1, 0, true, false, 1, false, false, std::nullopt},
        {"USB=1, COM=3 fails: the cable stays", 1, 3, true, false, 1, false, false, 3},
        {"USB=1 without the cable", 1, 0, false, false, 0, true, true, std::nullopt},
        {"USB=0 COM=0", 0, 0, true, true, 0, true, true, std::nullopt},
        {"USB=0 COM=4", 0, 4, true, true, 2, false, true, 4},
        {"USB=0, COM=5 fails", 0, 5, false, false, 0, true, true, 5},
        {"USB=2 counts as off", 2, 0, true, true, 0, true, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedFtdiBus bus;
        RecordingDevice qarm;
        if (c.cableAttached)
            bus.addCable(EmulatedFtdiBus::kQarmCable, &qarm);
        LinkManager link(bus);
        std::optional<int> openedWith;
        // The opener stands in for the serial port: it notes the number it was given and answers
        // as the row says.
        const LinkManager::StartupPath path = link.SelectPathAtStartup(c.usb, c.com, [&](int port) {
            openedWith = port;
            return c.comOpens;
        });
        EXPECT_EQ(link.portMode(), c.portMode);
        EXPECT_EQ(link.linkEnabled(), c.portMode != 0);
        EXPECT_EQ(link.pollAllowed(), c.portMode != 0);
        EXPECT_EQ(path.needsCableWindow, c.needsCableWindow);
        EXPECT_EQ(path.clearCableChoice, c.clearCableChoice);
        EXPECT_EQ(openedWith, c.comOpenedWith);
        EXPECT_FALSE(link.cableKindArdo());
    }
}

TEST(LinkManagerTemplates, ModelTemplateSwitchesTheCableKind)
{
    EmulatedFtdiBus bus;
    RecordingDevice ardo, qarm;
    bus.addCable(EmulatedFtdiBus::kArdoCable, &ardo);
    bus.addCable(EmulatedFtdiBus::kQarmCable, &qarm);
    LinkManager link(bus);
    const CableHooks hooks = link.cableHooks();
    // True stands for the ardo cable and false for QARM; both are attached, so both are reported.
    EXPECT_EQ(hooks.presentCableKinds(), (QList<bool>{true, false}));

    TempFolder folder;
    IntercomSettings settings;
    // Each call overwrites the same model file with one ArdoCable value and applies it, so the
    // switch reaches the manager only through the hooks.
    const auto apply = [&](const char *ardoCable) {
        folder.write(QStringLiteral("model.ini"), QByteArray("[Enable]\r\nArdoCable=") + ardoCable + "\r\n");
        ApplyTemplate(folder.file(QStringLiteral("model.ini")), settings, nullptr, hooks, folder.path(),
                      QStringLiteral("Tarnel.exe"));
    };

    link.ConnectCable();
    apply("1");
    EXPECT_TRUE(link.cableKindArdo());
    EXPECT_EQ(link.linkText(), QStringLiteral("------------"));
    EXPECT_FALSE(link.connected());
    // The template switch left the QARM adapter open. Without this release the connect below would
    // keep it instead of opening the other kind.
    link.ReleaseAdapter();
    link.ConnectCable();
    EXPECT_EQ(link.linkText(), QStringLiteral("OK-Tavik-S"));

    apply("1");
    EXPECT_TRUE(link.connected()) << "a model with the same cable kind keeps the link";
    apply("0");
    EXPECT_FALSE(link.cableKindArdo());
    EXPECT_FALSE(link.connected());
}
