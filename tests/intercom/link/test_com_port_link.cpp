/*
 * Checks the two ways of reaching an intercom, an FTDI cable run by LinkManager and a serial port
 * run by ComPortLink, and the window logic that picks one. In CableSelection, onShow takes over
 * the port mode in use, clicks change the choice, and onClose opens the chosen path or returns the
 * key of a message. Most tests use emulated devices, one with a virtual clock to check timing. The
 * last group passes bytes through a pseudo-terminal and has to spin the Qt event loop, since
 * arrivals are reported from there.
 */
#include "cable_selection.h"
#include "com_port_link.h"
#include "emulated_ftdi_bus.h"
#include "emulated_serial_device.h"
#include "link_manager.h"
#include "qt_serial_device.h"
#include "scheduler.h"
#include "serial_ports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// The intercom's end of a line: keeps what the PC sent and answers request bytes from a script.
class ScriptedIntercom : public DeviceEndpoint {
public:
    void receive(quint8 byte) override
    {
        // Recorded before any reply goes out, so received holds the request even for a byte
        // without a script. Such a byte finds an empty value in the hash and gets no answer.
        received.append(char(byte));
        for (char c : replies.value(char(byte)))
            transmit(quint8(c));
    }
    // Sends without being asked, for tests in which bytes arrive while nobody reads or while the
    // port is closed.
    void send(const QByteArray &bytes)
    {
        for (char c : bytes)
            transmit(quint8(c));
    }
    void lineOpened() override { ++opened; }

    QHash<char, QByteArray> replies;
    QByteArray received;
    int opened = 0;
};

// These 21 characters set the counts and the timing expected in the data arrival test.
const QByteArray kStatusReply = QByteArrayLiteral("2.52 12:34:56 D 0017!");

// The selection window's logic between the FTDI link manager, with an emulated cable that can
// be plugged in, and a serial link on an emulated port.
class CableSelectionTest : public ::testing::Test {
protected:
    void attachQarm() { bus.addCable(EmulatedFtdiBus::kQarmCable, &cableIntercom); }
    // Counts openings on the bus itself, so a test can show that the cable wasn't touched at all.
    int cableOpens() const { return bus.counters(EmulatedFtdiBus::kQarmCable.serial).opens; }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The port refers to its intercom, link to the bus, and selection to both links, so
    // each must come after what it uses.
    EmulatedFtdiBus bus;
    ScriptedIntercom cableIntercom;
    ScriptedIntercom portIntercom;
    EmulatedSerialDevice port{portIntercom};
    LinkManager link{bus};
    ComPortLink com{port};
    CableSelection selection{link.stateAccess(), com};
};

} // namespace

TEST_F(CableSelectionTest, ChoosingUsbZilV2AndAPortOpensItAndShowsOk)
{
    selection.clearCableChoice();
    selection.onShow();
    EXPECT_FALSE(selection.portListVisible());

    selection.onCableTypeClicked(CableSelection::kUsbZilV2);
    EXPECT_TRUE(selection.portListVisible());
    // Picking a port sets the port mode at once, but the port isn't opened until onClose. Mode 1
    // stands for the FTDI cable, 2 for a serial port and 0 for neither.
    selection.onPortClicked(QStringLiteral("ttyUSB0"));
    EXPECT_EQ(link.portMode(), 2);

    const CableSelectionOutcome outcome = selection.onClose();
    EXPECT_FALSE(outcome.message);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.openedName(), QStringLiteral("ttyUSB0"));
    // The intercom's side of the line saw exactly one opening.
    EXPECT_EQ(portIntercom.opened, 1);
    EXPECT_TRUE(link.linkEnabled());
    EXPECT_TRUE(link.pollAllowed());
    EXPECT_EQ(com.statusPanelText(), QStringLiteral("ttyUSB0: OK"));
}

TEST_F(CableSelectionTest, ClosingWithNothingChosenLeavesTheLinkAsItWas)
{
    // A recognisable text, so that any write to it while the window is shown and closed would be
    // noticed.
    link.setLinkText(QStringLiteral("------------"));
    selection.clearCableChoice();
    selection.onShow();

    const CableSelectionOutcome outcome = selection.onClose();
    ASSERT_TRUE(outcome.message);
    EXPECT_EQ(*outcome.message, (TextKey{"Communication", 14}));
    EXPECT_EQ(link.portMode(), 0);
    EXPECT_FALSE(link.linkEnabled());
    EXPECT_FALSE(link.pollAllowed());
    EXPECT_EQ(link.linkText(), QStringLiteral("------------"));
    // Neither path may even be tried when nothing was chosen.
    EXPECT_EQ(cableOpens(), 0);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(CableSelectionTest, ClosingOpensTheChosenPathOrSaysWhichFailed)
{
    struct Case {
        const char *what;
        bool cableAttached;
        int cableType;
        const char *portName;
        bool portMissing;
        int messageKey;     // Communication key, 0 for none
        int portMode;
        bool linkEnabled;
        const char *reason;
    };
    // A failed opening keeps the mode, 1 for the cable and 2 for the port, but leaves the link
    // disabled. Choosing a serial cable type without a port never gets as far as mode 2 and gives
    // key 14. A reason in words comes only from the serial port; the missing FTDI cable is
    // reported by key 12 alone.
    const Case cases[] = {
        {"USB-ZIL, cable unplugged", false, CableSelection::kUsbZil, "", false, 12, 1, false, ""},
        {"USB-ZIL, cable attached", true, CableSelection::kUsbZil, "", false, 0, 1, true, ""},
        {"USB-ZILv2, no port picked", false, CableSelection::kUsbZilV2, "", false, 14, 0, false, ""},
        {"USB-ZILv3, port gone", false, CableSelection::kUsbZilV3, "ttyUSB1", true, 13, 2, false,
         "Serial port ttyUSB1 does not exist"},
        {"USB-ZILv3, port there", false, CableSelection::kUsbZilV3, "ttyUSB1", false, 0, 2, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // These locals hide the fixture's members of the same names, so every case starts with
        // devices that were never opened.
        EmulatedFtdiBus bus;
        ScriptedIntercom cableIntercom;
        ScriptedIntercom portIntercom;
        if (c.cableAttached)
            bus.addCable(EmulatedFtdiBus::kQarmCable, &cableIntercom);
        EmulatedSerialDevice port(portIntercom);
        port.setMissing(c.portMissing);
        LinkManager link(bus);
        ComPortLink com(port);
        CableSelection selection(link.stateAccess(), com);

        selection.onShow();
        selection.onCableTypeClicked(c.cableType);
        // An empty name means that no port is clicked, which differs from clicking a port with an
        // empty name.
        if (*c.portName)
            selection.onPortClicked(QString::fromLatin1(c.portName));
        const CableSelectionOutcome outcome = selection.onClose();

        EXPECT_EQ(outcome.message.has_value(), c.messageKey != 0);
        if (outcome.message) {
            EXPECT_EQ(*outcome.message, (TextKey{"Communication", c.messageKey}));
        }
        EXPECT_EQ(outcome.openFailureReason, QString::fromLatin1(c.reason));
        EXPECT_EQ(link.portMode(), c.portMode);
        EXPECT_EQ(link.linkEnabled(), c.linkEnabled);
        EXPECT_EQ(link.pollAllowed(), c.linkEnabled);
        if (c.portMode == 2) {
            EXPECT_EQ(com.statusPanelText(), QStringLiteral("ttyUSB1: ") + (c.portMissing ? "---" : "OK"));
        }
    }
}

TEST_F(CableSelectionTest, SwitchingFromUsbZilToUsbZilV3WhileConnectedDropsTheCable)
{
    attachQarm();
    link.setPortMode(1);
    link.ConnectCable();
    ASSERT_TRUE(link.connected());
    selection.onShow();
    EXPECT_EQ(selection.cableType(), CableSelection::kUsbZil);

    selection.onCableTypeClicked(CableSelection::kUsbZilV3);
    // Leaving the FTDI path disconnects it immediately and sets the mode to 0. Mode 2 has to wait
    // for a port to be picked, so the old path is already closed before the new one is known.
    EXPECT_EQ(link.portMode(), 0);
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.linkText(), QStringLiteral("--"));
    EXPECT_TRUE(selection.portListVisible());

    selection.onPortClicked(QStringLiteral("ttyACM0"));
    EXPECT_FALSE(selection.onClose().message);
    EXPECT_EQ(link.portMode(), 2);
    EXPECT_EQ(com.statusPanelText(), QStringLiteral("ttyACM0: OK"));
}

TEST_F(CableSelectionTest, ChoosingUsbZilEmptiesTheLinkText)
{
    // Stands for a text left over from an earlier connection, which must not be shown for the
    // cable just chosen.
    link.setLinkText(QStringLiteral("OK"));
    selection.onCableTypeClicked(CableSelection::kUsbZil);
    EXPECT_EQ(link.portMode(), 1);
    EXPECT_TRUE(link.linkText().isEmpty());
    EXPECT_FALSE(selection.portListVisible());
}

TEST_F(CableSelectionTest, ShowingSelectsTheCableTypeOfThePathInUse)
{
    struct Case {
        int portMode;
        int before;
        int after;
    };
    // Mode 2 alone can't tell USB-ZILv2 from USB-ZILv3. An earlier choice of v3 is therefore kept,
    // and anything else becomes v2. Mode 0 names no path and leaves the choice alone.
    const Case cases[] = {
        {1, CableSelection::kNoCable, CableSelection::kUsbZil},
        {1, CableSelection::kUsbZilV3, CableSelection::kUsbZil},
        {2, CableSelection::kNoCable, CableSelection::kUsbZilV2},
        {2, CableSelection::kUsbZil, CableSelection::kUsbZilV2},
        {2, CableSelection::kUsbZilV3, CableSelection::kUsbZilV3},
        {0, CableSelection::kUsbZilV3, CableSelection::kUsbZilV3},
        {0, CableSelection::kNoCable, CableSelection::kNoCable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "PortMode " << c.portMode << ", before " << c.before);
        selection.clearCableChoice();
        if (c.before != CableSelection::kNoCable)
            selection.onCableTypeClicked(c.before);
        // Set after the click, because a click can change the mode itself: choosing USB-ZIL sets
        // it to 1.
        link.setPortMode(c.portMode);
        selection.onShow();
        EXPECT_EQ(selection.cableType(), c.after);
    }
}

TEST_F(CableSelectionTest, OpeningFromTheMenuKeepsTheOpenPortAndAnotherPickMovesToIt)
{
    // The port is opened before the window comes into play, as if the connection had been made
    // earlier.
    com.setPortName(QStringLiteral("ttyUSB0"));
    ASSERT_TRUE(com.pripojCOMport());
    link.setPortMode(2);

    selection.selectCurrentPort();
    selection.onShow();
    EXPECT_EQ(selection.cableType(), CableSelection::kUsbZilV2);
    EXPECT_EQ(selection.selectedPort(), QStringLiteral("ttyUSB0"));
    EXPECT_FALSE(selection.onClose().message);
    // Still one opening: closing the window with the port already in use must not reopen it and
    // interrupt the line.
    EXPECT_EQ(port.openCount(), 1);

    selection.onPortClicked(QStringLiteral("ttyUSB1"));
    EXPECT_FALSE(selection.onClose().message);
    EXPECT_EQ(port.openedName(), QStringLiteral("ttyUSB1"));
    // The second opening belongs to ttyUSB1; the first was made by pripojCOMport for ttyUSB0.
    EXPECT_EQ(port.openCount(), 2);
    EXPECT_EQ(com.statusPanelText(), QStringLiteral("ttyUSB1: OK"));
}

TEST(ComPortLink, OpenFailuresSayWhyAndHealAtTheNextPoll)
{
    struct Case {
        const char *what;
        // Switches the fault on or off, so that one entry covers both the failure and the recovery
        // from it.
        std::function<void(EmulatedSerialDevice &, bool)> fault;
        const char *reason;
    };
    const Case cases[] = {
        {"missing", [](EmulatedSerialDevice &d, bool on) { d.setMissing(on); },
         "Serial port ttyUSB0 does not exist"},
        {"busy", [](EmulatedSerialDevice &d, bool on) { d.setBusy(on); },
         "Serial port ttyUSB0 is in use by another program"},
        {"no permission, dialout", [](EmulatedSerialDevice &d, bool on) { d.setPermissionDenied(on); },
         "Serial port ttyUSB0: permission denied: add your user to the group 'dialout' "
         "(sudo usermod -aG dialout $USER) and log in again"},
        {"no permission, uucp", [](EmulatedSerialDevice &d, bool on) { d.setPermissionDenied(on, "uucp"); },
         "Serial port ttyUSB0: permission denied: add your user to the group 'uucp' "
         "(sudo usermod -aG uucp $USER) and log in again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedIntercom intercom;
        EmulatedSerialDevice port(intercom);
        ComPortLink com(port);
        com.setPortName(QStringLiteral("ttyUSB0"));
        c.fault(port, true);

        const Status opened = com.pripojCOMport();
        EXPECT_FALSE(opened);
        EXPECT_EQ(opened.error(), QString::fromLatin1(c.reason));
        EXPECT_TRUE(com.OpenFailed());
        EXPECT_EQ(com.openFailureReason(), QString::fromLatin1(c.reason));
        EXPECT_EQ(com.statusPanelText(), QStringLiteral("ttyUSB0: ---"));
        // A poll tries to open the port again and must report failure for as long as the fault
        // lasts.
        EXPECT_FALSE(com.prepareStatusPoll());

        c.fault(port, false);
        // The poll opens the port by itself, without another call to pripojCOMport, and clears the
        // failure and its reason.
        EXPECT_TRUE(com.prepareStatusPoll());
        EXPECT_FALSE(com.OpenFailed());
        EXPECT_TRUE(com.openFailureReason().isEmpty());
        EXPECT_EQ(com.statusPanelText(), QStringLiteral("ttyUSB0: OK"));
    }
}

TEST(ComPortLink, DataArrivalReportsTheBytesWaitingAtTheLineRate)
{
    VirtualScheduler clock;
    ScriptedIntercom intercom;
    intercom.replies.insert('V', kStatusReply);
    EmulatedSerialDevice port(intercom, &clock);
    ComPortLink com(port);
    com.setPortName(QStringLiteral("ttyUSB0"));
    // Opens the port as a side effect, which the writeByte below relies on.
    ASSERT_TRUE(com.prepareStatusPoll());
    QList<int> counts;
    com.dataReceived = [&](int count) { counts.append(count); };

    ASSERT_TRUE(com.writeByte('V'));
    // With 21 bytes in the reply, the counts run from 1 to 21 because nothing is read in between,
    // and the clock ends at 22 byte times, one of them for the request.
    const int replyLength = int(kStatusReply.size());
    ASSERT_TRUE(clock.runUntil([&] { return counts.size() == replyLength; }, 1000));
    for (int i = 0; i < replyLength; ++i)
        EXPECT_EQ(counts[i], i + 1);
    // The request and every reply byte each take one character time.
    EXPECT_EQ(clock.nowUs(), (replyLength + 1) * EmulatedSerialDevice::kByteTimeUs);
    EXPECT_EQ(com.waitingCount(), replyLength);
    EXPECT_EQ(com.drain(), kStatusReply);
    EXPECT_EQ(com.waitingCount(), 0);

    // The buffer was emptied by drain, so the first arrival of a second reply must report 1 and
    // not 22.
    counts.clear();
    com.writeByte('V');
    ASSERT_TRUE(clock.runUntil([&] { return !counts.isEmpty(); }, 1000));
    EXPECT_EQ(counts.first(), 1) << "the count is of bytes waiting, not of bytes ever received";
}

TEST(ComPortLink, WritesByteByByteAndAReleasedPortReopensAtTheNextPoll)
{
    ScriptedIntercom intercom;
    EmulatedSerialDevice port(intercom);
    ComPortLink com(port);
    com.setPortName(QStringLiteral("ttyUSB0"));
    EXPECT_FALSE(com.writeByte('V')) << "the port is not open yet";
    ASSERT_TRUE(com.pripojCOMport());

    // An empty block is refused, although the port is open.
    EXPECT_FALSE(com.zapisCOMport(QByteArray()));
    EXPECT_TRUE(com.zapisCOMport(QByteArrayLiteral("WP")));
    EXPECT_EQ(intercom.received, QByteArrayLiteral("WP"));

    // This byte is still unread when the port is released, and the next one arrives while it is
    // closed. Neither may turn up after the port is opened again.
    intercom.send("Z");
    com.release();
    EXPECT_FALSE(com.isOpen());
    intercom.send("Z");
    EXPECT_TRUE(com.prepareStatusPoll());
    EXPECT_EQ(port.openCount(), 2);
    EXPECT_EQ(com.waitingCount(), 0) << "nothing is kept for a closed port";
}

TEST(SerialPorts, ConfigNumbersAndNames)
{
    // Device names count from 0 and the saved number from 1, so ttyUSB0 gives 1 and 0 stays free
    // to mean no port. COM names already count from 1 and keep their number, in either case. A
    // name without digits gives 1.
    const std::pair<const char *, int> numbers[] = {
        {"ttyUSB0", 1}, {"/dev/ttyUSB3", 4}, {"ttyACM12", 13}, {"/dev/pts/5", 6},
        {"COM4", 4},    {"com10", 10},       {"rfcomm", 1},
    };
    for (const auto &[name, number] : numbers)
        EXPECT_EQ(comNumberForPort(QString::fromLatin1(name)), number) << name;

    // A saved name takes precedence over the number. With the number alone the result is a ttyS
    // name, so ttyS2 becomes 3 and comes back, but a ttyUSB port can't be recovered that way.
    EXPECT_EQ(portNameFromConfig(4, QStringLiteral("ttyUSB0")), QStringLiteral("ttyUSB0"));
    EXPECT_TRUE(portNameFromConfig(0, QString()).isEmpty());
    for (const char *name : {"ttyS0", "ttyS2"})
        EXPECT_EQ(portNameFromConfig(comNumberForPort(QString::fromLatin1(name)), QString()), QString::fromLatin1(name));

    // A relative name is put under /dev, while an absolute path stays as it is, even outside /dev.
    const std::pair<const char *, const char *> paths[] = {
        {"ttyUSB0", "/dev/ttyUSB0"}, {"pts/5", "/dev/pts/5"}, {"/dev/pts/5", "/dev/pts/5"}, {"/tmp/ttyV0", "/tmp/ttyV0"},
    };
    for (const auto &[name, path] : paths) {
        EXPECT_EQ(resolvePortName(QString::fromLatin1(name)), QString::fromLatin1(path));
        // The short name shown to the user must lead back to the same device.
        EXPECT_EQ(resolvePortName(portDisplayName(QString::fromLatin1(path))), QString::fromLatin1(path));
    }
}

namespace {

// A pseudo-terminal made by the test: the master end plays the intercom, the slave end is the
// serial port. Tests spin the event loop; product code never does.
class PseudoTerminalTest : public ::testing::Test {
protected:
    // Long enough for a loaded machine; reaching it means the bytes never came.
    static constexpr int kGuardMs = 5000;

    void SetUp() override
    {
        // Qt allows one application object per process, so one that already exists is used and
        // left alone.
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
        // O_NONBLOCK lets readMaster return at once when there is nothing to read; otherwise
        // spinUntil would hang inside its condition and never reach its time limit.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(m_master, 0);
        // The slave end can't be opened until grantpt and unlockpt have been called on the master.
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        // Raw mode switches off echo and the translation of line ends, so bytes reach the other
        // side unchanged and the master doesn't read back its own output.
        termios raw {};
        ASSERT_EQ(::tcgetattr(m_master, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(m_master, TCSANOW, &raw), 0);
        // ptsname may return a static buffer that a later call overwrites, so the path is copied
        // straight away.
        m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
    }
    void TearDown() override { closeMaster(); }

    void closeMaster()
    {
        // May be called twice, by a test and again by TearDown. The -1 prevents a second close,
        // which could hit another file that has since been given the same descriptor.
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    static bool spinUntil(const std::function<bool()> &done)
    {
        const QDeadlineTimer guard(kGuardMs);
        // The condition is checked before the time limit, and again after each round of events. It
        // may have side effects, such as collecting bytes, since it runs many times.
        while (!done()) {
            if (guard.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    QByteArray readMaster()
    {
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // An error and an empty line look the same to the caller: both give an empty array, and
        // the caller simply tries again.
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }
    const SerialPortEntry *findPort(const QList<SerialPortEntry> &ports) const
    {
        for (const SerialPortEntry &e : ports) {
            // Returns a pointer into the caller's list, valid only while that list exists and
            // isn't changed or reassigned.
            if (e.systemLocation == m_slavePath)
                return &e;
        }
        return nullptr;
    }

    int m_master = -1;
    QString m_slavePath;

private:
    // QCoreApplication keeps references to argc and argv, so they must outlive it. Being declared
    // before m_app, they are destroyed after it.
    int m_argc = 1;
    char m_name[10] = "test_link";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

} // namespace

TEST_F(PseudoTerminalTest, QtSerialDeviceTalksThroughThePseudoTerminal)
{
    QtSerialDevice device;
    QList<int> counts;
    device.dataArrived = [&](int count) { counts.append(count); };
    const Status opened = device.open(m_slavePath);
    ASSERT_TRUE(opened) << opened.error().toStdString();

    ASSERT_EQ(::write(m_master, kStatusReply.constData(), size_t(kStatusReply.size())), kStatusReply.size());
    ASSERT_TRUE(spinUntil([&] { return device.bytesAvailable() == kStatusReply.size(); }));
    ASSERT_FALSE(counts.isEmpty());
    // The reply may arrive in several pieces, each with its own count of waiting bytes, so only
    // the last count is certain to be the full length.
    EXPECT_EQ(counts.last(), kStatusReply.size());
    EXPECT_EQ(device.readAll(), kStatusReply);
    EXPECT_EQ(device.bytesAvailable(), 0);

    ASSERT_TRUE(device.write('V'));
    QByteArray atIntercom;
    ASSERT_TRUE(spinUntil([&] {
        atIntercom += readMaster();
        return !atIntercom.isEmpty();
    }));
    EXPECT_EQ(atIntercom, QByteArrayLiteral("V"));

    const QString shortName = portDisplayName(m_slavePath);
    // The path of the pseudo-terminal is passed in, so that findPort can look for it among the
    // entries.
    QList<SerialPortEntry> ports = listSerialPorts({m_slavePath});
    const SerialPortEntry *entry = findPort(ports);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, shortName);
    EXPECT_TRUE(entry->busy);

    QtSerialDevice other;
    // Opened by its short name, the port is still reported by its full path.
    EXPECT_EQ(other.open(shortName).error(), QStringLiteral("Serial port %1 is in use by another program").arg(m_slavePath));

    device.close();
    ports = listSerialPorts({m_slavePath});
    // The list has just been replaced, so the earlier pointer no longer refers to a valid entry
    // and has to be looked up again.
    entry = findPort(ports);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->busy);
}

TEST_F(PseudoTerminalTest, AHungUpLineClosesThePortAndTheNextPollTriesAgain)
{
    QtSerialDevice device;
    ComPortLink com(device);
    com.setPortName(m_slavePath);
    ASSERT_TRUE(com.prepareStatusPoll()) << com.openFailureReason().toStdString();

    // Closing the master hangs up the slave, much like pulling out an adapter. Its node under
    // /dev/pts disappears as well, which is why the next attempt says that the port does not
    // exist.
    closeMaster();
    ASSERT_TRUE(spinUntil([&] { return !com.isOpen(); }));
    EXPECT_FALSE(com.prepareStatusPoll());
    EXPECT_EQ(com.openFailureReason(), QStringLiteral("Serial port %1 does not exist").arg(m_slavePath));
    EXPECT_EQ(com.statusPanelText(), portDisplayName(m_slavePath) + QStringLiteral(": ---"));
}

TEST_F(PseudoTerminalTest, MissingPortsAreNamed)
{
    QtSerialDevice device;
    // The second name is relative, and the message shows the path that was actually tried, with
    // /dev in front.
    const std::pair<const char *, const char *> cases[] = {
        {"/dev/vorix-no-such-port", "Serial port /dev/vorix-no-such-port does not exist"},
        {"ttyVorixNoSuchPort", "Serial port /dev/ttyVorixNoSuchPort does not exist"},
    };
    for (const auto &[name, reason] : cases)
        EXPECT_EQ(device.open(QString::fromLatin1(name)).error(), QString::fromLatin1(reason));
    EXPECT_FALSE(device.isOpen());
}

TEST_F(PseudoTerminalTest, PermissionDeniedNamesTheGroupOfTheDeviceNode)
{
    // Root isn't held back by permission bits, so the opening would not be denied and there would
    // be nothing to check.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open every device node";
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("ttyV0"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Only the group gets access. The test owns the file, and Unix applies the owner's bits to the
    // owner without going on to the group's, so opening fails even though the process is in that
    // group.
    ASSERT_EQ(::chmod(QFile::encodeName(node).constData(), S_IRGRP | S_IWGRP), 0);
    // A new file normally takes the effective group of the process that creates it, so this is the
    // group the message should name.
    const group *own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);

    QtSerialDevice device;
    EXPECT_EQ(device.open(node).error(),
              QStringLiteral("Serial port %1: permission denied: add your user to the group '%2' "
                             "(sudo usermod -aG %2 $USER) and log in again")
                  .arg(node, QString::fromLocal8Bit(own->gr_name)));
}
