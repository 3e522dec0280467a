/*
 * Exercises the settings tabs of TForm1: which controls the check boxes enable, what the code
 * fields accept, and what a list without a selection falls back to. Input arrives as clicks, key
 * events and focus changes, since the checks on a code or a list run when the focus leaves it.
 * Results are read back from the widgets, from w->settings() and from saved files. The fixture's
 * dialogs object supplies the file names a dialog would return and collects messages as
 * "title|text".
 */
#include "tarnel_window.h"

#include "kdi_records.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QTest>

namespace {

class SettingsTabsTest : public TarnelWindowTest {
protected:
    // The focus goes from `from` to `to` as a click on `to` moves it.
    static void moveFocus(QWidget *from, QWidget *to)
    {
        // The first widget has to hold the focus before it can lose it, and settle() after each
        // step lets that change take effect before the next.
        from->setFocus(Qt::MouseFocusReason);
        settle();
        to->setFocus(Qt::MouseFocusReason);
        settle();
    }
    // Qt gives a widget the keyboard focus only in an active window, so tests that rely on leaving
    // a field start from this instead of plain open().
    std::unique_ptr<TForm1> openActive()
    {
        auto w = open();
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        settle();
        return w;
    }
};

// The controls that CheckBox2, the door phone box, switches on and off together. ComboBox3 is left
// out because it belongs to the keypad button, which follows another rule.
const QStringList kDoorPhoneControls = {"CheckBox5", "ComboBox2", "ComboBox6", "Edit11", "Edit15", "Edit20",
                                        "LMDGroupBox5", "LMDGroupBox1"};

} // namespace

TEST_F(SettingsTabsTest, TheDoorPhoneBoxesEnableTheirControlsAndKeepTheirValues)
{
    auto w = open();
    const auto enabled = [&](const QString &name) { return control(*w, name)->isEnabled(); };
    // New: no door phone.
    for (const QString &name : kDoorPhoneControls)
        EXPECT_FALSE(enabled(name)) << name.toStdString();
    EXPECT_TRUE(enabled("ComboBox3"));

    // The keypad button is disabled in one case only: door phone on and CheckBox5 ticked. In the
    // third row CheckBox5 is still ticked, but with the door phone off it has no effect and the
    // keypad button is usable.
    const struct {
        bool doorPhone;
        bool buttonDrivesIt;
        bool doorPhoneControls;
        bool keypadButton;
    } cases[] = {
        {true, false, true, true},
        {true, true, true, false},
        {false, true, false, true},
        {false, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.doorPhone << c.buttonDrivesIt);
        // CheckBox5 can be clicked only with the door phone on.
        if (!checked(*w, "CheckBox2"))
            control<QCheckBox>(*w, "CheckBox2")->click();
        // click() does nothing on a disabled box, so the order is fixed: door phone on, then
        // CheckBox5, and only then the door phone off where the case asks for it.
        if (checked(*w, "CheckBox5") != c.buttonDrivesIt)
            control<QCheckBox>(*w, "CheckBox5")->click();
        if (!c.doorPhone)
            control<QCheckBox>(*w, "CheckBox2")->click();
        for (const QString &name : kDoorPhoneControls)
            EXPECT_EQ(enabled(name), c.doorPhoneControls) << name.toStdString();
        EXPECT_EQ(enabled("ComboBox3"), c.keypadButton);
        EXPECT_EQ(enabled("LMDGroupBox6"), c.keypadButton);
        EXPECT_EQ(enabled("Label23"), c.keypadButton);
    }

    // Values under a disabled box stay, and are saved.
    control<QCheckBox>(*w, "CheckBox2")->click();
    // The last case left the door phone off, so the click above turned it on and Edit11 can take
    // keys.
    QTest::keyClicks(control(*w, "Edit11"), "4455");
    control<QComboBox>(*w, "ComboBox6")->setCurrentIndex(3);
    control<QCheckBox>(*w, "CheckBox2")->click();
    EXPECT_FALSE(enabled("Edit11"));
    EXPECT_EQ(code(*w, 11), "4455");
    dialogs.files = {folder.file("off.kdi")};
    ASSERT_TRUE(w->Ulozitjako1Click());
    // Record values by position, counted from 0: index 8 is the list position of ComboBox6, here
    // 3. The code of field n sits at index 12 + n, so Edit11 is index 23. resize() fills up to the
    // 33 records with empty values.
    QList<QByteArray> values = {"0", "0", "1", "1", "5", "0", "5", "5", "3", "5", "0", "1", "0"};
    values.resize(33);
    values[23] = "4455";
    EXPECT_EQ(folder.read("off.kdi"), kdiFile(values));
}

TEST_F(SettingsTabsTest, CodeFieldsTakeDigitsOnlyUpToEightAndRefuseOneDigitWhenLeft)
{
    auto w = openActive();
    auto *edit = control<QLineEdit>(*w, "Edit1");
    QTest::keyClicks(edit, "1a2*3#");
    EXPECT_EQ(edit->text(), "123");
    // Three digits are there already; of these six only five fit, and the 9 is dropped.
    QTest::keyClicks(edit, "456789");
    EXPECT_EQ(edit->text(), "12345678");
    // The settings follow each change of the text, before the focus leaves the field.
    EXPECT_EQ(w->settings().code(1), "12345678");

    edit->clear();
    QApplication::clipboard()->setText("9 8-7x6");
    edit->paste();
    EXPECT_EQ(edit->text(), "9876") << "pasted text keeps its digits";
    EXPECT_EQ(w->settings().code(1), "9876");

    // Two digits are the minimum, but an empty field is allowed. "07" keeps its leading zero, so a
    // code is text and not a number.
    const struct {
        QString typed;
        QString kept;
        bool message;
    } cases[] = {{"7", "", true}, {"07", "07", false}, {"", "", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialogs.messages.clear();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        moveFocus(edit, control(*w, "Edit2"));
        EXPECT_EQ(edit->text(), c.kept);
        EXPECT_EQ(w->settings().code(1), c.kept);
        EXPECT_EQ(dialogs.messages, c.message ? QStringList{"Ardo Keyboard|Minimální délka je 2 číslice"} : QStringList());
    }
}

TEST_F(SettingsTabsTest, ACommandLeavesTheFieldFirstAndDoesNotRunOnAOneDigitCode)
{
    auto w = openActive();
    auto *edit = control<QLineEdit>(*w, "Edit4");
    edit->setFocus(Qt::MouseFocusReason);
    settle();
    QTest::keyClicks(edit, "3");
    dialogs.files = {folder.file("one.kdi")};
    // Called directly, so no click has taken the focus away and the field still holds "3". The
    // command itself has to make the field run its check, then give up. A file name is ready in
    // dialogs, so a save that went on would create one.kdi.
    w->Ulozit1Click();
    EXPECT_EQ(dialogs.messages, QStringList{"Ardo Keyboard|Minimální délka je 2 číslice"});
    EXPECT_FALSE(QFile::exists(folder.file("one.kdi"))) << "the one-digit code never reaches a file";
    EXPECT_EQ(edit->text(), "");
}

TEST_F(SettingsTabsTest, AListLeftEmptyTakesItsFallbackAndTypingPicksNothing)
{
    // List positions outside their lists leave them empty, as a file may.
    QList<QByteArray> values = {"0", "0", "1", "1", "5", "0", "5", "5", "40", "5", "0", "1", "0"};
    folder.write("odd.kdi", kdiFile(values));
    auto w = open(true, folder.file("odd.kdi"));
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    // The file has the door phone off; ComboBox6 must be enabled before it can take the focus.
    control<QCheckBox>(*w, "CheckBox2")->click();
    auto *delay = control<QComboBox>(*w, "ComboBox6");
    // Position 40 lies beyond the list, so nothing is selected.
    EXPECT_EQ(delay->currentIndex(), -1);
    moveFocus(delay, control(*w, "ComboBox1"));
    EXPECT_EQ(delay->currentText(), "5") << "the delay before switching falls back to 5 s, not the 0.5 s of New";
    // The fallback reaches the settings as well as the display: position 5 is "5", while New uses
    // position 0, "0.5".
    EXPECT_EQ(w->settings().listIndex("ComboBox6"), 5);

    auto *time = control<QComboBox>(*w, "ComboBox1");
    time->setFocus(Qt::MouseFocusReason);
    // A plain QComboBox may jump to an entry that begins with the typed character; here the
    // selection has to stay.
    QTest::keyClicks(time, "9");
    EXPECT_EQ(time->currentText(), "5") << "a typed character picks nothing";

    w->Novy1Click();
    EXPECT_EQ(delay->currentText(), "0.5");
}
