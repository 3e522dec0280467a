/*
 * Tests the cable, about and help windows without real hardware, browser or mail program. CableRig
 * joins the cable window to a link manager and a serial link on emulated devices, while AboutRig
 * records the URLs the about window would open. The tests act through named child widgets, by
 * clicks, list selection or a sent mouse release, and then read widget state and what the rigs
 * recorded. Table-driven tests that need a window build a new rig for each row, so no choice or
 * message carries over. Translations are fed in as small INI texts.
 */
#include "about_window.h"
#include "cable_window.h"
#include "com_port_link.h"
#include "emulated_ftdi_bus.h"
#include "emulated_serial_device.h"
#include "help_window.h"
#include "ini_file.h"
#include "language.h"
#include "link_manager.h"
#include "qt_app.h"
#include "temp_folder.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Drops each byte it receives, so the emulated port has a device on it that gives no reply.
class SilentIntercom : public DeviceEndpoint {
public:
    void receive(quint8) override {}
};

// Builds the entry from the short name, so "ttyEMU0" gets the location "/dev/ttyEMU0". The window
// lists the short name, while the serial link can hold the full path.
SerialPortEntry portEntry(const char *name, const char *description, bool busy = false)
{
    SerialPortEntry e;
    e.name = QString::fromLatin1(name);
    e.systemLocation = QStringLiteral("/dev/") + e.name;
    e.description = QString::fromLatin1(description);
    e.busy = busy;
    return e;
}

// The cable window between a link manager with no FTDI cable attached and a serial link on an
// emulated port; the machine's ports are replaced by a fixed list and messages are recorded.
struct CableRig {
    CableRig()
    {
        window.showMessage = [this](const QString &title, const QString &text) { messages.append({title, text}); };
        // Ignores its argument and returns the same three ports on each call; the second is busy,
        // to show how the window treats a port in use.
        window.listPorts = [](const QStringList &) {
            return QList<SerialPortEntry>{portEntry("ttyEMU0", "FT232R USB UART"),
                                          portEntry("ttyEMU1", "Other program's port", true),
                                          portEntry("ttyEMU2", "USB-ZILv3")};
        };
    }

    template <typename T>
    T *child(const char *name) { return window.findChild<T *>(QLatin1String(name)); }
    QListWidget *portList() { return child<QListWidget>("PortList"); }
    // isVisible() also depends on the parent, so this is false until the window itself is shown.
    bool portListShown() { return child<QGroupBox>("AfPortRadioGroup1")->isVisible(); }
    // The button name is built from the index, for example "RadioGroup1.item2". The temporary byte
    // array lives until the end of the full expression, so the pointer passed to child() stays
    // valid during the lookup.
    void clickCableType(int index)
    {
        child<QRadioButton>(QStringLiteral("RadioGroup1.item%1").arg(index).toLatin1().constData())->click();
    }
    // Matches by prefix because an item's text is the name followed by the description. If nothing
    // matches, the current row stays as it was.
    void pickPort(const QString &name)
    {
        for (int i = 0; i < portList()->count(); ++i)
            if (portList()->item(i)->text().startsWith(name))
                portList()->setCurrentRow(i);
    }

    // Before any widget member.
    QApplication &app = testApp();
    // The order matters from here to the window: members are constructed top down, and the later
    // ones take references to or are built from the earlier ones.
    EmulatedFtdiBus bus;
    LinkManager link{bus};
    SilentIntercom intercom;
    EmulatedSerialDevice port{intercom};
    ComPortLink com{port};
    CableSelection selection{link.stateAccess(), com};
    TForm22 window{selection, com, {}};
    QList<QPair<QString, QString>> messages;
};

// Sends only the release, without a press, which is enough for the handlers under test. sendEvent
// delivers it before returning, so callers can check the result at once. The button list is empty
// because the left button is already up at a release.
void releaseMouse(QWidget *target, Qt::KeyboardModifiers modifiers)
{
    const QPointF pos(1, 1);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QApplication::sendEvent(target, &release);
}

LanguageTexts textsFrom(const QByteArray &ini)
{
    return LanguageTexts::fromFile(IniFile::fromBytes(ini));
}

} // namespace

TEST(CableWindow, ShowsTheTextsAndTheMachinesPortsOnlyForSerialCables)
{
    CableRig rig;
    rig.window.show();
    EXPECT_EQ(rig.window.windowTitle(), "USB Cable selection");
    EXPECT_EQ(rig.child<QLabel>("Label1")->text(), "Select USB Cable type");
    EXPECT_EQ(rig.child<QRadioButton>("RadioGroup1.item2")->text(), "USB-ZILv3");
    EXPECT_TRUE(rig.child<QGroupBox>("RadioGroup1")
                    ->toolTip()
                    .startsWith("USB-ZIL\n  No Label, Unsigned USB driver\n  Fixed connection to USB-A connector\n\n"
                                "USB-ZILv2\n"));
    EXPECT_EQ(rig.child<QGroupBox>("AfPortRadioGroup1")->toolTip(), "Select COM port");
    EXPECT_FALSE(rig.portListShown());

    rig.clickCableType(CableSelection::kUsbZilV2);
    EXPECT_TRUE(rig.portListShown());
    ASSERT_EQ(rig.portList()->count(), 3);
    EXPECT_EQ(rig.portList()->item(0)->text(), "ttyEMU0  FT232R USB UART");
    // The busy port is listed but cannot be chosen.
    EXPECT_FALSE(rig.portList()->item(1)->flags() & Qt::ItemIsEnabled);
    // A serial cable type alone does not set a path; the mode changes only when a port is picked
    // below. USB-ZIL needs no port, so clicking it switches the mode straight away.
    EXPECT_EQ(rig.link.portMode(), CableSelection::kPortModeNone);

    rig.pickPort("ttyEMU2");
    EXPECT_EQ(rig.link.portMode(), CableSelection::kPortModeCom);
    rig.clickCableType(CableSelection::kUsbZil);
    EXPECT_FALSE(rig.portListShown());
    EXPECT_EQ(rig.link.portMode(), CableSelection::kPortModeFtdi);
}

// Runs each way of leaving the window, by button or close box, and checks the message, the port
// mode and whether the link was enabled. In the table, mode 0 is no path, 1 the FTDI cable and 2 a
// serial port; an empty message means none may appear. A failed opening keeps the chosen mode:
// with ttyEMU2 gone the mode is still 2, but the link stays disabled.
TEST(CableWindow, ClosingOpensTheChosenPathOrSaysWhyNot)
{
    struct Case {
        const char *what;
        int cableType; // -1: none chosen
        const char *port;
        bool portMissing;
        bool closeBox;
        const char *message;
        int portMode;
        bool linkEnabled;
    };
    const Case cases[] = {
        {"nothing chosen", -1, "", false, true, "Select either USB-ZIL or USB-ZILv2 or USB-ZILv3", 0, false},
        {"USB-ZIL, cable absent", CableSelection::kUsbZil, "", false, false, "USB-ZIL failed", 1, false},
        {"USB-ZILv2, serial cable without a port", CableSelection::kUsbZilV2, "", false, false,
         "Select either USB-ZIL or USB-ZILv2 or USB-ZILv3", 0, false},
        {"USB-ZILv2, port opens", CableSelection::kUsbZilV2, "ttyEMU0", false, false, "", 2, true},
        {"USB-ZILv3, port opens, close box", CableSelection::kUsbZilV3, "ttyEMU2", false, true, "", 2, true},
        {"USB-ZILv3, port gone", CableSelection::kUsbZilV3, "ttyEMU2", true, false,
         "USB-ZILv2 or USB-ZILv3 failed\nSerial port ttyEMU2 does not exist", 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CableRig rig;
        // The port list is fixed, so a missing port can still be picked; the failure shows up only
        // when it is opened.
        rig.port.setMissing(c.portMissing);
        rig.window.show();
        if (c.cableType >= 0)
            rig.clickCableType(c.cableType);
        if (*c.port)
            rig.pickPort(QString::fromLatin1(c.port));
        if (c.closeBox)
            rig.window.close();
        else
            rig.child<QPushButton>("ButtonClose")->click();

        // The window closes even when the path could not be opened; the message is the only hint
        // the user gets.
        EXPECT_FALSE(rig.window.isVisible());
        if (*c.message) {
            ASSERT_EQ(rig.messages.size(), 1);
            EXPECT_EQ(rig.messages[0].second, QString::fromLatin1(c.message));
        } else {
            EXPECT_TRUE(rig.messages.isEmpty());
        }
        EXPECT_EQ(rig.link.portMode(), c.portMode);
        EXPECT_EQ(rig.link.linkEnabled(), c.linkEnabled);
        EXPECT_EQ(rig.link.pollAllowed(), c.linkEnabled);
        // The port may be open only if the link is enabled over the serial path. The opened name
        // is the short one from the list, such as "ttyEMU0", without "/dev/".
        EXPECT_EQ(rig.port.isOpen(), c.linkEnabled && c.portMode == 2);
        EXPECT_EQ(rig.port.openedName(), c.linkEnabled ? QString::fromLatin1(c.port) : QString());
    }
}

// Opens the port before the window appears, then checks that viewing and closing the window leaves
// it alone. An open count of 1 shows that it was not closed and opened again.
TEST(CableWindow, PortCommandShowsTheLinksPortAndKeepsItOpen)
{
    CableRig rig;
    rig.com.setPortName(QStringLiteral("/dev/ttyEMU2"));
    ASSERT_TRUE(rig.com.pripojCOMport());
    rig.link.setPortMode(CableSelection::kPortModeCom);

    QString shownPort;
    bool listShown = false;
    bool bold = false;
    // Queued before the call because the window is inspected and closed while showForPortMode is
    // still running. The results go into locals, which the checks read after it returns.
    QTimer::singleShot(0, &rig.window, [&] {
        listShown = rig.portListShown();
        if (QListWidgetItem *item = rig.portList()->currentItem()) {
            shownPort = item->text();
            bold = item->font().bold();
        }
        rig.child<QPushButton>("ButtonClose")->click();
    });
    rig.window.showForPortMode();

    EXPECT_TRUE(listShown);
    // The second button is checked although the port describes itself as USB-ZILv3, so the
    // description does not decide the cable type here.
    EXPECT_TRUE(rig.child<QRadioButton>("RadioGroup1.item1")->isChecked());
    EXPECT_EQ(shownPort, "ttyEMU2  USB-ZILv3");
    EXPECT_TRUE(bold);
    EXPECT_TRUE(rig.messages.isEmpty());
    EXPECT_EQ(rig.port.openCount(), 1);
    EXPECT_EQ(rig.com.portName(), "/dev/ttyEMU2");
}

// Key 3 of [Communication] names the first cable, and the same text also heads the tooltip.
// Changing the texts drops the selection as well, so no button stays checked and the port list is
// hidden again.
TEST(CableWindow, ANewLanguageRenamesTheCablesAndClearsTheChoice)
{
    CableRig rig;
    rig.window.show();
    rig.clickCableType(CableSelection::kUsbZilV3);
    rig.window.applyTexts(textsFrom("[Communication]\n3=Kabel A\n"));
    EXPECT_EQ(rig.child<QRadioButton>("RadioGroup1.item0")->text(), "Kabel A");
    EXPECT_TRUE(rig.child<QGroupBox>("RadioGroup1")->toolTip().startsWith("Kabel A\n  No Label"));
    EXPECT_EQ(rig.selection.cableType(), CableSelection::kNoCable);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(rig.child<QRadioButton>(QStringLiteral("RadioGroup1.item%1").arg(i).toLatin1().constData())
                         ->isChecked());
    EXPECT_FALSE(rig.portListShown());
}

namespace {

struct AboutRig {
    explicit AboutRig(const QString &programFolder = QString()) : window(programFolder)
    {
        // Records the URL and reports success, so nothing is launched outside the test.
        window.openUrl = [this](const QUrl &url) {
            opened.push_back(url);
            return true;
        };
    }
    QLabel *label(const char *name) { return window.findChild<QLabel *>(QLatin1String(name)); }

    QApplication &app = testApp();
    TForm2 window;
    std::vector<QUrl> opened;
};

} // namespace

TEST(AboutWindow, VersionTextHasTwoDigitPartsAndTheShortFormIsItsFirstFourCharacters)
{
    const std::pair<const char *, const char *> cases[] = {
        {"4.3.1.17", "4.03.01.17"}, {"0.1.0", "0.01.00.00"}, {"12", "12.00.00.00"}, {"", ""},
    };
    for (auto [version, text] : cases)
        EXPECT_EQ(TForm2::versionText(version), text) << version;

    AboutRig rig;
    rig.window.setVersion("4.3.1.17");
    rig.window.show();
    EXPECT_EQ(rig.label("Label11")->text(), "4.03");
    EXPECT_EQ(rig.label("Label7")->text(), "(V  4.03.01.17)");
    EXPECT_EQ(rig.label("Label10")->text(), "Version:");
    EXPECT_EQ(rig.window.windowTitle(), "About...");
}

TEST(AboutWindow, LinkLabelsOpenTheMakersMailAndWebSite)
{
    AboutRig rig;
    rig.window.show();
    EXPECT_EQ(rig.label("Label9")->text(), "Email: info@vorix-intercoms.example");
    EXPECT_EQ(rig.label("Label9")->toolTip(), "Send e-mail");
    EXPECT_EQ(rig.label("Label8")->text(), "WEB : www.vorix-intercoms.example");

    releaseMouse(rig.label("Label9"), Qt::NoModifier);
    releaseMouse(rig.label("Label8"), Qt::NoModifier);
    ASSERT_EQ(rig.opened.size(), 2u);
    // Compared in encoded form, so that the %20 in the subject is checked as it is sent.
    EXPECT_EQ(rig.opened[0].toEncoded(), "mailto:info@vorix-intercoms.example?SUBJECT=Inquiry%20from%20VorixSet");
    EXPECT_EQ(rig.opened[1].toString(), "https://www.vorix-intercoms.example");
}

TEST(AboutWindow, WebTargetsOtherThanWebSitesAreRefused)
{
    const std::pair<const char *, const char *> cases[] = {
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"smb://host/share", ""},
        {"", ""},
        {"HTTP://www.example.org/x", "http://www.example.org/x"},
        {"www.example.org", "http://www.example.org"},
    };
    for (auto [target, opened] : cases) {
        AboutRig rig;
        rig.window.applyTexts(textsFrom(QByteArray("[Info]\n14=") + target + "\n"));
        rig.window.show();
        releaseMouse(rig.label("Label8"), Qt::NoModifier);
        if (*opened) {
            ASSERT_EQ(rig.opened.size(), 1u) << target;
            EXPECT_EQ(rig.opened[0].toString(), opened);
        } else {
            EXPECT_TRUE(rig.opened.empty()) << target;
        }
    }
}

// The credit appears only with both modifiers, and on the window or a plain label. A link label
// such as Label9 does not trigger it even with both keys held. While the credit is visible, the
// two links are hidden and Timer1 runs.
TEST(AboutWindow, CtrlShiftClickShowsTheCreditInPlaceOfTheLinksUntilTimer1)
{
    struct Case {
        const char *target;
        Qt::KeyboardModifiers modifiers;
        bool credit;
    };
    const Case cases[] = {
        {"", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Label1", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Label5", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Label11", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Label1", Qt::ControlModifier, false},
        {"Label1", Qt::NoModifier, false},
        {"Label9", Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        AboutRig rig;
        rig.window.show();
        // An empty name stands for the window itself. The cast gives both branches of the
        // conditional the common type QWidget*.
        QWidget *target = *c.target ? static_cast<QWidget *>(rig.label(c.target)) : &rig.window;
        releaseMouse(target, c.modifiers);

        auto *panel2 = rig.window.findChild<QWidget *>("Panel2");
        auto *timer1 = rig.window.findChild<QTimer *>("Timer1");
        EXPECT_EQ(panel2->isVisible(), c.credit);
        EXPECT_EQ(rig.label("Label8")->isVisible(), !c.credit);
        EXPECT_EQ(rig.label("Label9")->isVisible(), !c.credit);
        EXPECT_EQ(timer1->isActive(), c.credit);
        if (!c.credit)
            continue;
        EXPECT_EQ(timer1->interval(), 3000);
        EXPECT_TRUE(panel2->findChild<QLabel *>()->text() == "Heldor Intercom Configurator");
        // Calls the timeout handler directly instead of waiting three seconds. It has to stop the
        // timer as well as bring the links back.
        rig.window.timer1Timeout();
        EXPECT_FALSE(panel2->isVisible());
        EXPECT_TRUE(rig.label("Label8")->isVisible());
        EXPECT_TRUE(rig.label("Label9")->isVisible());
        EXPECT_FALSE(timer1->isActive());
    }
}

// The file name matches regardless of case, so "heldor.bmp" is found even where the file system
// tells the cases apart, while "Other.BMP" is ignored.
TEST(AboutWindow, LogoIsLoadedWhenTheNamedFileIsInTheProgramFolder)
{
    const std::pair<const char *, bool> cases[] = {{"Heldor.BMP", true}, {"heldor.bmp", true}, {"Other.BMP", false}};
    for (auto [file, shown] : cases) {
        TempFolder folder;
        QImage logo(8, 4, QImage::Format_RGB32);
        logo.fill(Qt::red);
        // Saved before the window is constructed with this folder. The format is given explicitly,
        // so it does not depend on the file's suffix.
        ASSERT_TRUE(logo.save(folder.file(file), "BMP"));
        AboutRig rig(folder.path());
        rig.window.show();
        QLabel *image = rig.label("Image1");
        EXPECT_EQ(image->isVisible(), shown) << file;
        // The 8 by 4 size shows that the saved picture was loaded unscaled; without a logo the
        // label's pixmap is null and has size 0 by 0.
        EXPECT_EQ(image->pixmap().size(), shown ? QSize(8, 4) : QSize(0, 0)) << file;
    }
}

TEST(HelpWindow, ShowsTheComposedHelpTextReadOnly)
{
    // No rig is used here, so the application object has to be created before the window.
    testApp();
    TForm3 help;
    auto *memo = help.findChild<QPlainTextEdit *>("Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(help.windowTitle(), "Help");
    EXPECT_EQ(memo->toPlainText(),
              "Right-click to context menu. In a fields such as date and time, treeview settings and automatic "
              "day/night switching, a menu with additonal function will apear after using the right button.");

    help.applyTexts(textsFrom("[Help]\n1=Eins\n2=Zwei\n3=Drei\n4=Vier\n"));
    // The first three texts are joined by spaces, but the fourth follows the third directly, so
    // any gap between them must come from the texts themselves.
    EXPECT_EQ(memo->toPlainText(), "Eins Zwei DreiVier");
}
