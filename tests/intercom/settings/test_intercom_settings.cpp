/*
 * Exercises the settings schema and the rules that IntercomSettings applies to its fields. The
 * tests put a raw value into a settings object with setText, setIndex or select, run one rule and
 * compare what is left. LeaveField judges the value already stored, so storing has to come first;
 * FilterKey, typed and typedEdit judge characters as they arrive. Tables carry the variants, and
 * the field and input are streamed into failures to identify the broken row.
 */
#include "intercom_settings.h"

#include <gtest/gtest.h>

#include <set>

TEST(SettingsSchema, EveryRecordHasOneSettingWithAUniqueTagAndControl)
{
    const SettingsSchema &schema = SettingsSchema::instance();
    // Asserted rather than expected, because the loop takes its bound from count(): a schema that
    // lost records would otherwise pass on the ones that remain.
    ASSERT_EQ(schema.count(), 335);
    std::set<QString> tags, names;
    for (int r = 1; r <= schema.count(); ++r) {
        const SettingDef &d = schema.byRecord(r);
        EXPECT_EQ(d.record, r);
        EXPECT_EQ(d.tag.size(), 4) << d.tag.toStdString();
        // Lower-casing makes two tags that differ only in case count as duplicates. The second
        // part of insert's result is false when the entry was already there.
        EXPECT_TRUE(tags.insert(d.tag.toLower()).second) << d.tag.toStdString();
        EXPECT_TRUE(names.insert(d.name).second) << d.name.toStdString();
    }
    // Spot checks from the file layout, including the numbering gaps.
    const std::pair<int, const char *> cases[] = {
        {1, "GroupBox1"}, {10, "GroupBox8"}, {24, "Edit19"}, {59, "Edit46"}, {93, "Edit63"}, {120, "Edit90"},
        {131, "Edit92"}, {141, "Edit102"}, {151, "Edit112"}, {319, "Edit280"}, {320, "Edit282"}, {328, "Edit290"},
        {331, "Edit281"}, {335, "CheckBox14"},
    };
    // Names can't be computed from record numbers: records 319 and 320 jump from Edit280 to
    // Edit282, and Edit281 only turns up at record 331.
    for (auto [record, name] : cases)
        EXPECT_EQ(schema.byRecord(record).name, QString::fromLatin1(name)) << record;
    EXPECT_EQ(schema.find("Ko31")->name, "Edit19");
    EXPECT_EQ(schema.find("Kd62")->name, "Edit46");
    // A choice is one setting with several members, and find reaches it through any member checked
    // here, whatever the case. Index 3 makes RadioButton16 the fourth member.
    EXPECT_EQ(schema.find("RadioButton16")->tag, "Cmod");
    EXPECT_EQ(schema.find("radiobutton16")->members.indexOf("RadioButton16"), 3);
}

TEST(IntercomSettings, BuiltInDefaultsLeaveCodeRelayModelAndMainButtonsAlone)
{
    IntercomSettings s;
    s.setText("Edit53", "0101");
    s.setFlag("CheckBox13", true);
    s.setFlag("CheckBox14", true);
    s.setText("Edit91", "3");
    s.setText("Edit59", "150");
    s.setText("Edit92", "123");
    s.select("RadioButton2");
    // The values above all differ from the built-in ones, so a reset shows (Edit59 goes from 150
    // to 100) and so does a value left alone (Edit53 stays 0101).
    s.ApplyBuiltInDefaults();

    EXPECT_EQ(s.text("Edit53"), "0101");
    EXPECT_TRUE(s.flag("CheckBox13"));
    EXPECT_TRUE(s.flag("CheckBox14"));
    EXPECT_EQ(s.text("Edit91"), "3");
    EXPECT_EQ(s.text("Edit59"), "100");
    EXPECT_EQ(s.text("Edit92"), "");
    EXPECT_TRUE(s.isSelected("RadioButton1"));
    EXPECT_EQ(s.index("Mode"), 1);
    // The built-in index 4 is not the index an emptied ComboBox2 falls back to on leaving, which
    // is 3 in EmptyListsTakeTheirResetIndex.
    EXPECT_EQ(s.index("ComboBox2"), 4);
    EXPECT_EQ(s.text("Edit1"), "4729");
    EXPECT_EQ(s.text("Edit63"), "00");
}

// One field with the text it holds on leaving and the text expected afterwards. A refused text
// stays as typed; a repaired one changes and does not count as refused.
struct LeaveCase {
    const char *field;
    const char *typed;
    const char *after;
    bool refused;
};

TEST(IntercomSettings, LeaveFieldRules)
{
    // Edit59 goes to the nearest ten with halves upwards, then into its range: 154 gives 150, 155
    // gives 160, and 165 also gives 160 because that is the upper limit. Edit62 does the same in
    // hundreds, so 1250 gives 1300 but 1450 stops at 1400. In Edit2 a star moves to the front, and
    // stars alone leave the field empty.
    const LeaveCase cases[] = {
        {"Edit2", "5", "5", true},       {"Edit2", "7*", "*7", false},    {"Edit2", "**", "", false},
        {"Edit2", "", "", false},        {"Edit8", "42", "42", false},    {"Edit17", "1", "1", true},
        {"Edit17", "", "", false},       {"Edit17", "12", "12", false},   {"Edit1", "472", "472", true},
        {"Edit1", "1234", "1234", false}, {"Edit53", "101", "0000", false}, {"Edit53", "0110", "0110", false},
        {"Edit10", "100", "0.5", false}, {"Edit10", "2.5", "0.5", false}, {"Edit10", "12", "12", false},
        {"Edit10", "0", "0.5", false},   {"Edit10", "", "0.5", false},    {"Edit6", "1,5", "0.5", false},
        {"Edit7", "", "", false},        {"Edit7", "0", "1", false},      {"Edit7", "00", "1", false},
        {"Edit12", "42", "42", false},   {"Edit54", "", "1", false},      {"Edit57", "3", "3", false},
        {"Edit58", "3", "04", false},    {"Edit58", "9", "09", false},    {"Edit58", "", "04", false},
        {"Edit58", "12", "12", false},   {"Edit59", "35", "40", false},   {"Edit59", "165", "160", false},
        {"Edit59", "155", "160", false}, {"Edit59", "154", "150", false}, {"Edit59", "125", "130", false},
        {"Edit60", "", "40", false},     {"Edit61", "250", "300", false}, {"Edit61", "", "100", false},
        {"Edit62", "1450", "1400", false}, {"Edit62", "550", "600", false}, {"Edit62", "1250", "1300", false},
        {"Edit63", "7", "07", false},    {"Edit63", "30", "23", false},   {"Edit64", "75", "59", false},
        {"Edit64", "", "00", false},     {"Edit90", "59", "59", false},   {"Edit92", "1", "1", false},
    };
    for (const LeaveCase &c : cases) {
        IntercomSettings s;
        s.setText(c.field, c.typed);
        const LeaveFieldResult r = s.LeaveField(c.field);
        EXPECT_EQ(s.text(c.field), QString::fromLatin1(c.after)) << c.field << " " << c.typed;
        EXPECT_EQ(r.refused, c.refused) << c.field << " " << c.typed;
        // Only this direction holds. A refocus without a refusal is possible too, since a silent
        // repair may also send the user back to the field.
        if (c.refused) {
            EXPECT_TRUE(r.refocus && r.message.has_value()) << c.field;
        }
    }
}

TEST(IntercomSettings, LeaveFieldMessages)
{
    IntercomSettings s;
    s.setText("Edit2", "5");
    auto r = s.LeaveField("Edit2");
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->lines, (QList<TextKey>{{"Message", 16}}));
    EXPECT_EQ(r.message->title, (TextKey{"Message", 17}));
    EXPECT_EQ(r.message->icon, MessageIcon::Information);

    s.setText("Edit1", "12");
    r = s.LeaveField("Edit1");
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->title, (TextKey{"Message", 19}));
    EXPECT_EQ(r.message->icon, MessageIcon::Warning);

    s.setText("Edit53", "1");
    r = s.LeaveField("Edit53");
    EXPECT_TRUE(r.refocus);
    EXPECT_FALSE(r.message) << "the code relay rule repairs silently";
}

TEST(IntercomSettings, MainModuleButtonsFollowTheModelLimitAndLabelCode)
{
    // A messageKey of 0 means that no message is expected; otherwise it is the key of the
    // message's first line.
    struct Case { const char *labels; int limit; const char *typed; const char *after; int messageKey; };
    // The same 3 becomes 4 with label code 4 but stays with label code 2. A number above the limit
    // drops to the limit with message 55, while an empty field takes the limit silently.
    const Case cases[] = {
        {"4", 4, "3", "4", 61}, {"2", 4, "3", "3", 0}, {"2", 2, "4", "2", 55},
        {"2", 2, "", "2", 0},   {"4", 4, "2", "2", 0},
    };
    for (const Case &c : cases) {
        IntercomSettings s;
        s.templateState().labelCode = QString::fromLatin1(c.labels);
        s.templateState().buttonsLimit = c.limit;
        s.setText("Edit91", c.typed);
        const auto r = s.LeaveField("Edit91");
        EXPECT_EQ(s.text("Edit91"), QString::fromLatin1(c.after)) << c.typed;
        EXPECT_EQ(r.message ? r.message->lines.first().key : 0, c.messageKey) << c.typed;
        if (c.messageKey == 61) {
            EXPECT_EQ(r.message->lines, (QList<TextKey>{{"Message", 61}, {"Message", 62}}));
        }
    }
}

TEST(IntercomSettings, EmptyListsTakeTheirResetIndex)
{
    const std::tuple<const char *, int, bool> cases[] = {
        {"ComboBox17", 2, true}, {"ComboBox2", 3, true}, {"ComboBox11", 2, true}, {"ComboBox14", 0, true},
        {"ComboBox15", 1, true}, {"ComboBox7", 7, true},
    };
    for (auto [list, reset, refocus] : cases) {
        IntercomSettings s;
        // Index -1 means that nothing is selected, the state LeaveField has to repair.
        s.setIndex(list, -1);
        const auto r = s.LeaveField(list);
        EXPECT_EQ(s.index(list), reset) << list;
        EXPECT_EQ(r.refocus, refocus) << list;
    }
    IntercomSettings s;
    // With two names the valid indexes are 0 and 1, so 7 is out of range. Unlike the lists above,
    // ComboBox16 is repaired without a refocus.
    s.setModelNames({"A", "B"});
    s.setIndex("ComboBox16", 7);
    EXPECT_EQ(s.index("ComboBox16"), -1) << "an index outside the list selects nothing";
    EXPECT_FALSE(s.LeaveField("ComboBox16").refocus);
    EXPECT_EQ(s.index("ComboBox16"), 0);
}

TEST(IntercomSettings, KeyFilters)
{
    IntercomSettings s;
    // Each row holds the field, the key pressed and the character that comes out. Backspace passes
    // through Edit1, but ComboBox4 drops even that.
    const std::tuple<const char *, QChar, QChar> accepted[] = {
        {"Edit92", u'h', u'*'}, {"Edit92", u'H', u'*'}, {"Edit92", u'k', u'#'}, {"Edit92", u'K', u'#'},
        {"Edit92", u'p', u'P'}, {"Edit92", u'f', u'F'}, {"Edit92", u'r', u'R'}, {"Edit92", u'#', u'#'},
        {"Edit2", u'*', u'*'},  {"Edit6", u',', u','},  {"Edit54", u'9', u'9'}, {"Edit56", u'5', u'5'},
        {"Edit91", u'0', u'0'}, {"Edit53", u'1', u'1'}, {"ComboBox3", u'3', u'3'}, {"Edit1", QChar(8), QChar(8)},
    };
    for (auto [field, key, out] : accepted) {
        const auto got = s.FilterKey(field, key);
        ASSERT_TRUE(got.has_value()) << field << " " << key.toLatin1();
        EXPECT_EQ(*got, out) << field;
    }
    const std::pair<const char *, QChar> dropped[] = {
        {"Edit92", u'x'}, {"Edit1", u'*'}, {"Edit2", u'#'}, {"Edit54", u'0'}, {"Edit56", u'6'},
        {"Edit91", u'5'}, {"Edit53", u'2'}, {"Edit6", u'a'}, {"ComboBox4", u'1'}, {"ComboBox4", QChar(8)},
    };
    for (auto [field, key] : dropped)
        EXPECT_FALSE(s.FilterKey(field, key).has_value()) << field << " " << key.toLatin1();

    EXPECT_EQ(s.typed("Edit92", "h12kx"), "*12#");
    EXPECT_EQ(s.typed("Edit59", "1250"), "125") << "typing stops at the field's length";
}

// typedEdit receives the whole text before and after an edit, and returns what may stay together
// with the cursor position. Edit7 takes two characters, so "a1b2c3" is filtered and cut to "12",
// yet a stored "255" is not shortened by a rejected fourth digit.
TEST(IntercomSettings, TypedEditsPassTheFilterAndTheLimitBoundsOnlyWhatIsAdded)
{
    struct Case {
        const char *field;
        const char *before;
        const char *edited;
        const char *kept;
        int cursor;
    };
    const Case cases[] = {
        {"Edit7", "255", "2557", "255", 3},       // a file's longer value stays whole, nothing added
        {"Edit7", "255", "25", "25", 2},          // deleting is always possible
        {"Edit7", "255", "3", "3", 1},            // typing over the selected whole
        {"Edit7", "", "a1b2c3", "12", 2},         // a paste, filtered and cut to the length
        {"Edit7", "4", "x4", "4", 0},
        {"Edit92", "12", "1h2", "1*2", 2},        // mapped keys in the middle
        {"Edit92", "", "p0k f", "P0#F", 4},
        {"Edit2", "5", "5*", "5*", 2},
        {"Edit59", "100", "100", "100", 3},
        {"Edit91", "10", "104", "10", 2},
    };
    IntercomSettings s;
    for (const Case &c : cases) {
        // Starts at -1, which no row expects, so a cursor that is never written fails the check.
        int cursor = -1;
        EXPECT_EQ(s.typedEdit(c.field, c.before, c.edited, &cursor), c.kept) << c.field << " " << c.edited;
        EXPECT_EQ(cursor, c.cursor) << c.field << " " << c.edited;
    }
}

TEST(IntercomSettings, RelayInterlockKeepsRelay1InMode1DuringGradualSwitching)
{
    IntercomSettings s;
    s.select("RadioButton32");
    // Choosing RadioButton28 moves relay 1 from RadioButton32 to RadioButton30 at once, and as
    // long as it stays chosen, selecting RadioButton31 has no effect.
    s.select("RadioButton28");
    EXPECT_TRUE(s.isSelected("RadioButton30"));
    s.select("RadioButton31");
    EXPECT_TRUE(s.isSelected("RadioButton30"));

    s.select("RadioButton19");
    s.select("RadioButton31");
    EXPECT_TRUE(s.isSelected("RadioButton31")) << "free again once relay 2 leaves mode 5";
    EXPECT_FALSE(s.stateOf("RadioButton34").enabled);

    // A choice keeps its member when the index is out of range, whereas the list ComboBox16 loses
    // its selection.
    s.setIndex("Mor1", 9);
    EXPECT_TRUE(s.isSelected("RadioButton31")) << "a value naming no member changes nothing";
}
