/*
 * Checks the settings model behind the keypad window, without a window. KeypadSettings holds check
 * boxes, lists and codes under the names of their controls, derives from two check boxes which
 * controls are enabled, and applies the rules for leaving a field. The rules for code text are in
 * KeypadRules and work on plain strings; leaveCode of the settings applies its rule to a stored
 * code.
 */
#include "keypad_settings.h"

#include <gtest/gtest.h>

TEST(KeypadSettingsModel, NewGivesTheListedDefaults)
{
    KeypadSettings s;
    // These three values differ from the defaults, so the checks below prove that loadNewDefaults
    // resets them and does not rely on a fresh object.
    s.setListIndex("ComboBox6", 7);
    s.setFlag("CheckBox3", false);
    s.setCode(4, "1234");
    s.loadNewDefaults();
    const struct { const char *list; const char *text; } lists[] = {
        {"ComboBox1", "5"}, {"ComboBox4", "1 impuls"}, {"ComboBox5", "5"}, {"ComboBox2", "5"},
        {"ComboBox6", "0.5"}, {"ComboBox3", "5"}, {"ComboBox8", "2"}, {"ComboBox7", "0"},
    };
    for (const auto &l : lists)
        EXPECT_EQ(s.listText(l.list), QString::fromLatin1(l.text)) << l.list;
    const struct { const char *box; bool on; } flags[] = {
        {"CheckBox1", false}, {"CheckBox2", false}, {"CheckBox3", true}, {"CheckBox4", true}, {"CheckBox5", false},
    };
    for (const auto &f : flags)
        EXPECT_EQ(s.flag(f.box), f.on) << f.box;
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
        EXPECT_TRUE(s.code(n).isEmpty()) << n;
}

TEST(KeypadSettingsModel, AListIndexOutsideTheListSelectsNothing)
{
    KeypadSettings s;
    // ComboBox4 has three entries, 0 to 2, so 3 is the first index outside. It is stored as -1 and
    // not cut down to the last entry.
    s.setListIndex("ComboBox4", 3);
    EXPECT_EQ(s.listIndex("ComboBox4"), -1);
    EXPECT_EQ(s.listText("ComboBox4"), "");
    s.setListIndex("ComboBox1", 19);
    EXPECT_EQ(s.listText("ComboBox1"), "99");
}

TEST(KeypadEnablingRule, DoorPhoneAndOutgoingButtonDecide)
{
    const QStringList doorPhone = {"CheckBox5", "LMDGroupBox7", "LMDGroupBox5", "Label22", "Label26", "ComboBox2",
                                   "ComboBox6", "LMDGroupBox1", "Edit11", "Edit15", "Edit20"};
    const QStringList keypadButton = {"LMDGroupBox6", "Label23", "ComboBox3"};
    // The first group follows CheckBox2 alone. The second is disabled only when CheckBox2 and
    // CheckBox5 are both on: a CheckBox5 left on has no effect while CheckBox2 is off, as the
    // second case shows.
    const struct { bool doorPhoneOn; bool buttonDrives; bool doorPhoneEnabled; bool keypadButtonEnabled; } cases[] = {
        {false, false, false, true},
        {false, true, false, true},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const auto &c : cases) {
        KeypadSettings s;
        // CheckBox5 is set while CheckBox2 is still off and it is therefore disabled. Setting a
        // value does not ask whether the control is enabled.
        s.setFlag("CheckBox5", c.buttonDrives);
        s.setFlag("CheckBox2", c.doorPhoneOn);
        for (const QString &name : doorPhone)
            EXPECT_EQ(s.isEnabled(name), c.doorPhoneEnabled) << name.toStdString() << " " << c.doorPhoneOn << c.buttonDrives;
        for (const QString &name : keypadButton)
            EXPECT_EQ(s.isEnabled(name), c.keypadButtonEnabled) << name.toStdString() << " " << c.doorPhoneOn << c.buttonDrives;
        for (const char *untouched : {"CheckBox2", "ComboBox1", "Edit1", "Edit10", "ComboBox7"})
            EXPECT_TRUE(s.isEnabled(untouched)) << untouched;
    }
}

TEST(KeypadEnablingRule, DisabledControlsKeepTheirValues)
{
    KeypadSettings s;
    s.setFlag("CheckBox2", true);
    s.setFlag("CheckBox5", true);
    s.setListIndex("ComboBox6", 12);
    s.setCode(13, "4321");
    // Switching off CheckBox2 disables the other controls set above but must not clear them, so
    // their values are back when it is switched on again.
    s.setFlag("CheckBox2", false);
    EXPECT_FALSE(s.isEnabled("CheckBox5"));
    EXPECT_TRUE(s.flag("CheckBox5"));
    EXPECT_EQ(s.listText("ComboBox6"), "20");
    EXPECT_EQ(s.code(13), "4321");
}

TEST(KeypadLeaveRules, ACodeOfOneDigitIsEmptiedWithItsMessage)
{
    // Blanks are trimmed before counting, so " 7 " is one digit and is emptied. An empty code is
    // allowed and gives no message; the limit applies only to a code that has been started.
    const struct { const char *text; const char *left; bool tooShort; } cases[] = {
        {"7", "", true}, {" 7 ", "", true}, {"07", "07", false}, {"", "", false}, {"12345678", "12345678", false},
    };
    for (const auto &c : cases) {
        const KeypadRules::CodeLeave r = KeypadRules::leaveCode(QString::fromLatin1(c.text));
        EXPECT_EQ(r.text, QString::fromLatin1(c.left)) << '"' << c.text << '"';
        EXPECT_EQ(r.tooShort, c.tooShort) << '"' << c.text << '"';
    }
    KeypadSettings s;
    s.setCode(3, "7");
    // True means that the code was too short and has been emptied, so the caller has a message to
    // show.
    EXPECT_TRUE(s.leaveCode(3));
    EXPECT_EQ(s.code(3), "");
    EXPECT_STREQ(KeypadRules::kCodeTooShortText, "Minimální délka je 2 číslice");
}

TEST(KeypadLeaveRules, CodeFieldsTakeDigitsOnlyUpToEight)
{
    // Unwanted characters are skipped and the rest is kept, so pasted text still gives its digits.
    // In the second case only the "8" fits, since seven digits are there already. "*" and "#"
    // cannot be typed, although the block coding knows them.
    EXPECT_EQ(KeypadRules::typedCode("12", "a3*#4"), "1234");
    EXPECT_EQ(KeypadRules::typedCode("1234567", "890"), "12345678");
    EXPECT_EQ(KeypadRules::typedCode("", "x"), "");
    EXPECT_FALSE(KeypadRules::codeAcceptsCharacter(u'a'));
    EXPECT_TRUE(KeypadRules::codeAcceptsCharacter(u'0'));
}

TEST(KeypadLeaveRules, AnEmptiedListFallsBackWhichIsNotAlwaysItsNewValue)
{
    KeypadSettings s;
    // ComboBox6 is the list where the two values differ: a new setting starts at "0.5", but an
    // emptied list goes to "5".
    EXPECT_EQ(s.listText("ComboBox6"), "0.5");
    s.setListIndex("ComboBox6", -1);
    s.leaveList("ComboBox6");
    EXPECT_EQ(s.listText("ComboBox6"), "5");
    const struct { const char *list; const char *text; } fallbacks[] = {
        {"ComboBox1", "5"}, {"ComboBox4", "1 impuls"}, {"ComboBox8", "2"}, {"ComboBox7", "0"},
    };
    for (const auto &f : fallbacks) {
        s.setListIndex(f.list, -1);
        s.leaveList(f.list);
        EXPECT_EQ(s.listText(f.list), QString::fromLatin1(f.text)) << f.list;
    }
    // A list that has a selection is left as it is.
    s.setListIndex("ComboBox1", 3);
    s.leaveList("ComboBox1");
    EXPECT_EQ(s.listText("ComboBox1"), "3");
}
