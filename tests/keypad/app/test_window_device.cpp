/*
 * Runs TForm1 against an emulated keypad and checks reading, writing, identification and failures
 * from end to end. A test prepares the keypad's memory or the tabs, lets the start-up
 * identification pass with pastStartUp(), starts a command and then advances a test clock until
 * the conversation is no longer busy. Afterwards it compares the tabs, the keypad's memory and
 * counters, and the messages shown. Commands return before the conversation is over, so nothing
 * may be checked until the clock has run.
 */
#include "tarnel_window.h"

#include "comm_window.h"
#include "intro_window.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

namespace {

// The keypad's memory as rows of hex bytes, as its state file keeps them.
QByteArray memory(const QStringList &rows)
{
    // fromHex() skips the spaces between the bytes. Eight rows of 16 bytes give 128.
    QByteArray bytes;
    for (const QString &row : rows)
        bytes += QByteArray::fromHex(row.toLatin1());
    return bytes;
}

// Door phone on, relay 25 s, hold 10 s; the keypad relay opens with 1234, the door phone's last
// code is 90; every other byte as the original writes it.
const QStringList kSiteMemory = {
    "55 01 00 19 01 05 05 00 05 14 00 02 01 01 FF FF", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "21 43 FF FF FF FF FF FF FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", "FF FF FF FF A9 FF FF FF FF FF FF FF FF FF FF FF",
};

class WindowDeviceTest : public TarnelWindowTest {
protected:
    // Needs a window whose connection has an emulated keypad, as the windows from open() do.
    EmulatedKeypad &keypad(TForm1 &w) { return *w.connection().demoKeypad(); }
    static QAction *item(TForm1 &w, const char *name) { return w.menuBar()->findChild<QAction *>(name); }
    // The messages without the question about opening a file, which start-up asks by itself and
    // which would otherwise appear in each comparison.
    QStringList shown() const
    {
        QStringList out;
        for (const QString &m : dialogs.messages)
            if (!m.startsWith("Otevřít soubor|"))
                out << m;
        return out;
    }
};

} // namespace

TEST_F(WindowDeviceTest, ReadFillsTheTabsFromTheKeypadWithTheCommunicationWindowOpenMeanwhile)
{
    auto w = open();
    // The memory differs from the settings of New, so values that appear in the tabs can only have
    // come from the keypad.
    ASSERT_TRUE(keypad(*w).setMemory(memory(kSiteMemory)).ok());
    pastStartUp(*w);
    EXPECT_EQ(w->statusPanels().value(2), "Firmware: 1.2") << "the silent identification at start-up";

    w->Read1Click();
    // The clock stops twice: here while the communication window is open, to look at the state
    // during the conversation, and below when the conversation has ended.
    ASSERT_TRUE(clock.runUntil([&] { return w->commWindow()->isVisible(); }, kLimitMs));
    EXPECT_EQ(w->commWindow()->windowModality(), Qt::WindowModal) << "shown with open(), not exec()";
    // Both commands are disabled while a conversation runs, so a second one cannot be started from
    // the menu.
    EXPECT_FALSE(item(*w, "Read1")->isEnabled());
    EXPECT_FALSE(item(*w, "Zapsat1")->isEnabled());
    ASSERT_TRUE(clock.runUntil([&] { return !w->conversation().busy(); }, kLimitMs));

    EXPECT_FALSE(w->commWindow()->isVisible());
    EXPECT_TRUE(item(*w, "Read1")->isEnabled());
    // The fourth byte of the memory, hex 19, is 25.
    EXPECT_EQ(list(*w, "ComboBox1"), "25");
    EXPECT_EQ(list(*w, "ComboBox4"), "1 impuls");
    EXPECT_EQ(list(*w, "ComboBox6"), "0.5");
    EXPECT_EQ(list(*w, "ComboBox7"), "10");
    EXPECT_EQ(list(*w, "ComboBox8"), "2");
    EXPECT_TRUE(checked(*w, "CheckBox2"));
    EXPECT_FALSE(checked(*w, "CheckBox5"));
    EXPECT_TRUE(checked(*w, "CheckBox3"));
    // Two digits share a byte with the first in the low half, so 21 43 reads as 1234. A zero is
    // stored as A: A9 is 90. An F marks an unused place, and a code of F only is empty.
    EXPECT_EQ(code(*w, 1), "1234");
    EXPECT_EQ(code(*w, 2), "");
    EXPECT_EQ(code(*w, 20), "90");
    EXPECT_TRUE(control(*w, "Edit20")->isEnabled()) << "the door phone's codes follow the box read";
    EXPECT_EQ(shown(), QStringList());
}

TEST_F(WindowDeviceTest, WriteSendsWhatTheTabsShow)
{
    auto w = open();
    pastStartUp(*w);
    // Comes before the typing, because Edit20 is disabled until the door phone is on.
    control<QCheckBox>(*w, "CheckBox2")->click();
    // List positions, not seconds: 13 is the entry "25", and 15 in ComboBox7 is "10", the same
    // values the read test finds.
    control<QComboBox>(*w, "ComboBox1")->setCurrentIndex(13);
    control<QComboBox>(*w, "ComboBox7")->setCurrentIndex(15);
    QTest::keyClicks(control(*w, "Edit1"), "1234");
    QTest::keyClicks(control(*w, "Edit20"), "90");

    w->Zapsat1Click();
    ASSERT_TRUE(clock.runUntil([&] { return w->commWindow()->isVisible(); }, kLimitMs));
    ASSERT_TRUE(clock.runUntil([&] { return !w->conversation().busy(); }, kLimitMs));

    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(keypad(*w).counters().writesCompleted, 1);
    // The whole memory is compared, unused bytes included. Hex text makes a difference readable in
    // the failure output.
    EXPECT_EQ(keypad(*w).memory().toHex(' ').toUpper(), memory(kSiteMemory).toHex(' ').toUpper());
    EXPECT_FALSE(w->commWindow()->isVisible());
    EXPECT_EQ(list(*w, "ComboBox1"), "25") << "a write changes nothing in the window";
}

TEST_F(WindowDeviceTest, ABlockWithoutItsMarkerIsReadAllTheSameWithAMessage)
{
    auto w = open();
    QByteArray bytes = memory(kSiteMemory);
    // Only the marker in the first byte is spoilt. The window reports it, yet loads the rest.
    bytes[0] = 0x00;
    ASSERT_TRUE(keypad(*w).setMemory(bytes).ok());
    pastStartUp(*w);
    ASSERT_TRUE(run(*w, &TForm1::Read1Click));
    EXPECT_EQ(shown(), QStringList{"Ardo Keyboard|Data z klávesnice nezačínají značkou bloku, přesto byla načtena"});
    EXPECT_EQ(code(*w, 1), "1234");
}

TEST_F(WindowDeviceTest, FailuresShowTheWindowsMessagesAndChangeNothing)
{
    // The communication error message ends with the bytes received, in hex: "55 01" is the start
    // of a block cut short, "44 44" a doubled acknowledgement. With the silent keypad nothing is
    // expected after the two spaces.
    const struct {
        const char *fault;
        void (TForm1::*command)();
        const char *message; // the start of the one message shown
    } cases[] = {
        {"silent", &TForm1::Read1Click, "Ardo Keyboard|Chyba komunikace  "},
        {"not-a-keypad", &TForm1::Read1Click, "Ardo Keyboard|Není připojen ArdoKeyBoard"},
        {"short-block=100", &TForm1::Read1Click, "Ardo Keyboard|Chyba komunikace  55 01"},
        {"not-a-keypad", &TForm1::Zapsat1Click, "Ardo Keyboard|Není připojen ArdoKeyBoard"},
        {"no-ack-after=10", &TForm1::Zapsat1Click, "Ardo Keyboard|Chyba komunikace  "},
        {"double-ack=5", &TForm1::Zapsat1Click, "Ardo Keyboard|Chyba komunikace  44 44"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case gets fresh dialogs and a new window, and Tarnel.ini is removed so that nothing
        // stored by the previous window carries over.
        dialogs = {};
        QFile::remove(folder.file("Tarnel.ini"));
        auto w = open();
        ASSERT_TRUE(keypad(*w).setMemory(memory(kSiteMemory)).ok());
        pastStartUp(*w);
        // Added after start-up, so the identification still meets a working keypad and the one
        // message counted below comes from the command.
        keypad(*w).addFault(EmulatedKeypad::Fault::parse(c.fault).value());
        ASSERT_TRUE(run(*w, c.command));
        ASSERT_EQ(shown().size(), 1) << shown().join(" / ").toStdString();
        EXPECT_TRUE(shown()[0].startsWith(QString::fromUtf8(c.message))) << shown()[0].toStdString();
        EXPECT_EQ(list(*w, "ComboBox1"), "5") << "the window keeps the settings of New";
        EXPECT_EQ(code(*w, 1), "");
        EXPECT_FALSE(w->commWindow()->isVisible());
        // Holds for the write cases too: a write broken off halfway does not count as completed.
        EXPECT_EQ(keypad(*w).counters().writesCompleted, 0);
        w->close();
    }
}

TEST_F(WindowDeviceTest, TheStartUpIdentificationIsSilentAndAStatusBarClickIsNot)
{
    auto w = open();
    // Added before the first identification, unlike in the failure test, because here that
    // identification is the one that must fail without a message.
    keypad(*w).addFault(EmulatedKeypad::Fault::parse("silent").value());
    EXPECT_TRUE(w->introWindow()->isVisible());
    clock.advance(KeypadConversation::kFirstPeriodicMs - 100);
    EXPECT_TRUE(w->introWindow()->isVisible()) << "about four seconds";
    pastStartUp(*w);
    EXPECT_FALSE(w->introWindow()->isVisible());
    // Compares the raw list, not shown(), to prove that the open question came once and no error
    // came with it.
    EXPECT_EQ(dialogs.messages, QStringList{"Otevřít soubor|Chcete načíst soubor s nastavením?"});
    EXPECT_EQ(w->statusPanels().value(2), "Firmware: ");

    dialogs.messages.clear();
    QTest::mouseClick(w->statusBar()->findChild<QLabel *>("StatusPanel3"), Qt::LeftButton);
    // First wait until the click has started an identification, then until its failure is
    // reported; this time the user asked, so the error is shown.
    ASSERT_TRUE(clock.runUntil([&] { return w->conversation().identifyPending(); }, kLimitMs));
    ASSERT_TRUE(clock.runUntil([&] { return !dialogs.messages.isEmpty(); }, kLimitMs));
    EXPECT_EQ(dialogs.messages, QStringList{"Ardo Keyboard|Chyba komunikace  "}) << "no second open question";

    keypad(*w).clearFaults();
    dialogs.messages.clear();
    // A click on the bar itself works like one on its third panel. Success shows in the panel
    // only, with no message.
    QTest::mouseClick(w->statusBar(), Qt::LeftButton);
    ASSERT_TRUE(clock.runUntil([&] { return w->statusPanels().value(2) == "Firmware: 1.2"; }, kLimitMs));
    EXPECT_EQ(dialogs.messages, QStringList());
}
