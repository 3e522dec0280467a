/*
 * Checks the conversion between intercom settings and the 256-position parameter block, in both
 * directions. Building fills integer slots, 255 of which are sent as bytes; decoding takes a
 * received block of 256 bytes and refuses it whole if the length or the marker at position 32 is
 * wrong. Tables fix the byte rule of single settings, round trips then cover the settings the
 * block carries, and further tests cover the log lines of a block. The small converters for bit
 * pairs, nibble codes, packed decimal times and half seconds are tested on their own at the end.
 * Positions count from 1 throughout, array indexes from 0.
 */
#include "comm_log.h"
#include "intercom_settings.h"
#include "parameter_codec.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <ostream>
#include <utility>

// Puts quotes around the text, so that empty values and stray spaces show up in failure messages.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A slot value no build produces: shows which slots a build left as they were.
constexpr int kUntouched = -7;

// Block positions are 1-based.
int &at(ParameterSlots &block, int position) { return block[position - 1]; }

// The marker is put in after filling, since decoding refuses a block without it before looking at
// any setting.
QByteArray blockOf(int fill)
{
    QByteArray block(ParameterBlock::kSize, char(fill));
    block[ParameterBlock::kMarkerPosition - 1] = char(ParameterBlock::kMarker);
    return block;
}

ParameterSlots untouchedSlots()
{
    ParameterSlots block;
    block.fill(kUntouched);
    return block;
}

// Sets a setting from its text form; a choice is named by the member to select.
void put(IntercomSettings &s, const QString &name, const QString &value)
{
    // The name must exist in the schema, as the result is used unchecked. A radio button's name
    // leads to the choice it belongs to.
    const SettingDef &d = *s.schema().find(name);
    switch (d.kind) {
    case SettingKind::Text: s.setText(name, value); break;
    // The value is ignored here: naming the member already says what to select, which is why such
    // rows carry an empty value.
    case SettingKind::Choice: s.select(name); break;
    case SettingKind::List: s.setIndex(name, value.toInt()); break;
    case SettingKind::Flag: s.setFlag(name, value == QLatin1String("1")); break;
    }
}

// The built-in defaults plus what a model template sets before anything is written.
IntercomSettings modelDefaults()
{
    IntercomSettings s;
    s.setText("Edit91", "2");
    // Each command needs four characters to build a byte. Left empty, its position would stay
    // unwritten, and the test that every position is filled would fail.
    for (const char *command : {"Edit53", "Edit281", "Edit291", "Edit292", "Edit293"})
        s.setText(command, "0000");
    return s;
}

bool isCarried(const SettingDef &d)
{
    // Numbers, tagged M and three digits, travel in their own records and not in this block. The
    // pattern is anchored, so tags such as Mode or Mor1 do not match.
    static const QRegularExpression numberTag(QStringLiteral("^M\\d{3}$"));
    return d.name != QLatin1String("ComboBox16") && !numberTag.match(d.tag).hasMatch();
}

// A valid value other than the default for every setting the block carries.
IntercomSettings otherValues()
{
    // Starts from the model defaults and replaces each carried setting, so the settings not
    // carried stay equal on both sides.
    IntercomSettings s = modelDefaults();
    const QList<SettingDef> &defs = s.schema().settings();
    for (int i = 0; i < defs.size(); ++i) {
        const SettingDef &d = defs[i];
        if (!isCarried(d))
            continue;
        switch (d.kind) {
        // The next member, wrapping to 0 after the last. This differs from the default as long as
        // there are at least two members.
        case SettingKind::Choice: s.setIndexAt(i, (d.defaultValue.toInt() + 1) % int(d.members.size())); break;
        case SettingKind::List: s.setIndexAt(i, (d.defaultValue.toInt() + 1) % int(d.items.size())); break;
        case SettingKind::Flag: s.setIndexAt(i, d.defaultValue == QLatin1String("1") ? 0 : 1); break;
        case SettingKind::Text: {
            QString v;
            // A text has to be valid for its rule and survive the trip without rounding. For
            // example 150 is a multiple of ten and is stored as 15, whereas 125 would come back as
            // 120.
            switch (d.rule) {
            case LeaveRule::TwoCharCode: v = "*9"; break;
            case LeaveRule::ExternalCode: v = "907531"; break;
            case LeaveRule::Password: v = "0918"; break;
            case LeaveRule::CodeRelay: v = "1001"; break;
            case LeaveRule::Seconds: v = "17"; break;
            case LeaveRule::ButtonNumber: v = "42"; break;
            case LeaveRule::OneDigit: v = "3"; break;
            case LeaveRule::Rings: v = "35"; break;
            case LeaveRule::Dtmf10: v = "150"; break;
            // The bound is read from the setting, so the value fits that setting's own range.
            case LeaveRule::Round100: v = QString::number(d.highBound); break;
            case LeaveRule::ScheduleHour: v = "19"; break;
            case LeaveRule::ScheduleMinute: v = "47"; break;
            case LeaveRule::MainButtons: v = "3"; break;
            // A rule without a value here fails loudly instead of leaving its settings out of the
            // round trips.
            default: ADD_FAILURE() << "no value for " << d.name.toStdString(); break;
            }
            s.setTextAt(i, v);
            break;
        }
        }
    }
    return s;
}

// What the intercom sends back after storing `block`: the 255 sent bytes and position 256.
QByteArray asReceived(const ParameterSlots &block)
{
    // Without the extra byte the block would have 255 bytes and be refused for its length.
    return blockBytesToSend(block) + char(0);
}

// Numbers travel as values: "01" comes back as "1".
bool sameValue(const QString &a, const QString &b)
{
    bool aIsNumber = false;
    bool bIsNumber = false;
    const int x = a.toInt(&aIsNumber);
    const int y = b.toInt(&bIsNumber);
    // When either text is not a whole number, as with 0.5 or *9, the two must match exactly.
    return a == b || (aIsNumber && bIsNumber && x == y);
}

// The target is a copy holding other values than the source, so a setting that decoding skips
// shows up as a mismatch.
void expectRoundTrip(const IntercomSettings &from, IntercomSettings into)
{
    ParameterSlots block{};
    BuildParameterBlock(from, false, QString(), block);
    // Stops this helper when the block is refused, as comparing the settings would then only
    // repeat the same failure many times.
    ASSERT_EQ(DecodeParameterBlock(asReceived(block), into), BlockError::None);
    const QList<SettingDef> &defs = from.schema().settings();
    for (int i = 0; i < defs.size(); ++i) {
        if (!isCarried(defs[i]))
            continue;
        EXPECT_PRED2(sameValue, into.valueText(i), from.valueText(i)) << defs[i].name.toStdString();
    }
}

} // namespace

TEST(ParameterBlockBuild, WritesSettingsAsTheIntercomExpects)
{
    const int U = kUntouched;
    // A row sets one setting and lists the bytes expected from that position on. In Edit62 the
    // hundreds are rounded, halves going to the even side, and 4 is taken off: 1350 gives 13.5,
    // then 14, then 10, while 850 gives 8.5, then 8, then 4. In Edit17 the first digit of a pair
    // goes into the low nibble and 0 is stored as A, so 909 becomes A9 F9 FF.
    const struct { const char *setting; const char *value; int position; QList<int> bytes; } cases[] = {
        {"RadioButton12", "", 16, {4}},
        {"RadioButton6", "", 2, {12}},
        {"RadioButton37", "", 49, {8}},
        {"RadioButton42", "", 50, {8}},
        {"RadioButton40", "", 68, {2}},
        {"ComboBox17", "0", 34, {0}},
        {"ComboBox17", "2", 34, {3}},
        {"ComboBox17", "9", 34, {17}},
        {"ComboBox17", "10", 34, {29}},
        {"ComboBox17", "11", 34, {49}},
        {"ComboBox1", "2", 39, {17}},
        {"ComboBox2", "4", 40, {6}},
        {"ComboBox3", "2", 41, {75}},
        {"ComboBox14", "0", 217, {3}},
        {"ComboBox14", "1", 217, {0}},
        {"ComboBox14", "2", 217, {2}},
        {"ComboBox10", "12", 218, {12}},
        {"Edit59", "100", 42, {10}},
        {"Edit59", "125", 42, {12}},  // halves go to the even neighbour
        {"Edit60", "135", 43, {14}},
        {"Edit61", "600", 44, {6}},
        {"Edit62", "800", 45, {4}},
        {"Edit62", "850", 45, {4}},
        {"Edit62", "1350", 45, {10}},
        {"Edit10", "0.5", 61, {1}},
        {"Edit10", "3", 61, {6}},
        {"Edit6", "15", 65, {30}},
        {"Edit53", "0101", 70, {102}},
        {"Edit293", "1111", 74, {170}},
        {"Edit17", "", 81, {0xFF, 0xFF, 0xFF}},
        {"Edit17", "909", 81, {0xA9, 0xF9, 0xFF}},
        {"Edit17", "12", 81, {0x21, 0xFF, 0xFF}},
        {"Edit17", "123", 81, {0x21, 0xF3, 0xFF}},
        {"Edit40", "123456", 114, {0x21, 0x43, 0x65}},
        {"Edit23", "10", 117, {0xA1, 0xFF, 0xFF}},
        {"Edit52", "55", 186, {0x55, 0xFF, 0xFF}},
        {"Edit63", "07", 225, {0x07}},
        {"Edit63", "23", 225, {0x23}},
        {"Edit90", "59", 252, {0x59}},
        {"CheckBox14", "1", 222, {0}},
        {"CheckBox14", "0", 222, {1}},
        {"CheckBox13", "1", 75, {1}},
        {"CheckBox5", "1", 253, {1}},
        {"Edit7", "", 51, {255}},
        {"Edit12", "42", 52, {42}},
        {"Edit91", "4", 29, {4}},
        {"Edit58", "04", 38, {4}},
        {"Edit1", "4729", 7, {4, 7, 2, 9}},
        {"Edit2", "*5", 3, {11, 5}},
        {"Edit14", "0", 59, {10, 255}},
        // What the block cannot carry leaves the slot as it was.
        {"Edit53", "010", 70, {U}},
        {"Edit17", "9x12", 81, {U, 0x21, 0xFF}},
        {"Edit2", "x5", 3, {U, 5}},
        {"Edit59", "", 42, {U}},
        {"Edit54", "a", 33, {U}},
        {"Edit10", "2.5", 61, {U}},
        {"Edit63", "7x", 225, {U}},
    };
    for (const auto &c : cases) {
        // Fresh settings for each row keep one row's value from affecting the next.
        IntercomSettings s = modelDefaults();
        put(s, c.setting, c.value);
        // Slots start with the untouched value, so the rows expecting U prove that nothing was
        // written, which a zeroed block could not show.
        ParameterSlots block = untouchedSlots();
        BuildParameterBlock(s, false, QString(), block);
        for (int k = 0; k < c.bytes.size(); ++k)
            EXPECT_EQ(at(block, c.position + k), c.bytes[k]) << c.setting << " = \"" << c.value << "\" at " << c.position + k;
    }
}

TEST(ParameterBlockBuild, FillsEveryPositionFromAValidRecord)
{
    ParameterSlots block = untouchedSlots();
    BuildParameterBlock(modelDefaults(), false, QString(), block);
    // A position missed by the build would go to the intercom as a meaningless byte, so the whole
    // range is walked.
    for (int position = 1; position <= ParameterBlock::kSize; ++position)
        EXPECT_NE(at(block, position), kUntouched) << position;
}

TEST(ParameterBlockBuild, WritesMarkerFillersAndIntercomState)
{
    // The reset count is split into a high and a low byte: 261 is 1 * 256 + 5, and 1000 is 3 * 256
    // + 232. An empty count gives 0 in both.
    const struct { bool dayMode; const char *resetCount; int dayByte, resetHigh, resetLow; } cases[] = {
        {true, "261", 1, 1, 5},
        {false, "", 0, 0, 0},
        {false, "5", 0, 0, 5},
        {true, "1000", 1, 3, 232},
    };
    for (const auto &c : cases) {
        ParameterSlots block = untouchedSlots();
        BuildParameterBlock(modelDefaults(), c.dayMode, c.resetCount, block);
        EXPECT_EQ(at(block, 28), c.dayByte) << c.resetCount;
        EXPECT_EQ(at(block, 30), c.resetHigh) << c.resetCount;
        EXPECT_EQ(at(block, 31), c.resetLow) << c.resetCount;
        EXPECT_EQ(at(block, 32), 85);
        // The last position gets a value too, although it is not among the bytes sent.
        EXPECT_EQ(at(block, 256), 0);
        for (int position : {26, 27})
            EXPECT_EQ(at(block, position), 0) << position;
        // Pairs of first and last position, both included.
        const std::pair<int, int> fillers[] = {{76, 80}, {189, 208}, {219, 221}, {254, 255}};
        for (auto [first, last] : fillers) {
            for (int position = first; position <= last; ++position)
                EXPECT_EQ(at(block, position), 255) << position;
        }
    }
}

TEST(ParameterBlockBuild, SendsLowEightBitsOfPositionsUpTo255)
{
    ParameterSlots block{};
    // 300 is 256 + 44, so 44 is sent, and -1 turns into 255. The 9 at position 256 must not
    // appear, as only 255 bytes go out.
    at(block, 1) = 300;
    at(block, 2) = -1;
    at(block, 255) = 7;
    at(block, 256) = 9;
    const QByteArray bytes = blockBytesToSend(block);
    ASSERT_EQ(bytes.size(), 255);
    EXPECT_EQ(quint8(bytes.at(0)), 44);
    EXPECT_EQ(quint8(bytes.at(1)), 255);
    EXPECT_EQ(quint8(bytes.at(254)), 7);
}

// Shows how each rule treats a byte it cannot place. Some settings keep their value, as ComboBox17
// does on 51; some lists end with no item selected, index -1, as ComboBox1 does on 40, because (40
// - 13) / 2 is 13 and lies past the end. Half seconds drop the odd half: 7 reads as 3. Ranges
// count as well as exact values: in ComboBox17, 18 and 29 both give item 10, and 30 and 50 both
// give item 11.
TEST(ParameterBlockDecode, ReadsEachPositionByItsRule)
{
    // Every other position holds 255, which leaves these settings alone.
    const struct { int position; QList<int> bytes; const char *setting; const char *expected; } cases[] = {
        {16, {3}, "Cmod", "3"},  // RadioButton16, keyboard on position 3
        {2, {12}, "Prol", "1"},
        {15, {0}, "Mode", "0"},
        {15, {2}, "Mode", "1"},  // names no member: unchanged
        {49, {8}, "Mor1", "7"},
        {50, {2}, "Mor2", "1"},
        {50, {0}, "Mor2", "0"},
        {69, {2}, "Exb2", "2"},
        {34, {0}, "ComboBox17", "0"},
        {34, {1}, "ComboBox17", "1"},
        {34, {4}, "ComboBox17", "2"},
        {34, {17}, "ComboBox17", "9"},
        {34, {18}, "ComboBox17", "10"},
        {34, {29}, "ComboBox17", "10"},
        {34, {30}, "ComboBox17", "11"},
        {34, {50}, "ComboBox17", "11"},
        {34, {51}, "ComboBox17", "2"},  // unchanged
        {39, {31}, "ComboBox1", "9"},
        {39, {12}, "ComboBox1", "0"},   // (12 - 13) / 2 truncates to 0
        {39, {40}, "ComboBox1", "-1"},
        {40, {10}, "ComboBox2", "8"},
        {41, {125}, "ComboBox3", "4"},
        {41, {24}, "ComboBox3", "-1"},
        {22, {7}, "ComboBox15", "-1"},
        {46, {12}, "ComboBox4", "12"},
        {217, {3}, "ComboBox14", "0"},
        {217, {2}, "ComboBox14", "2"},
        {217, {5}, "ComboBox14", "1"},  // unchanged
        {42, {16}, "Edit59", "160"},
        {44, {6}, "Edit61", "600"},
        {45, {9}, "Edit62", "1300"},
        {61, {7}, "Edit10", "3"},
        {61, {1}, "Edit10", "0.5"},
        {61, {0}, "Edit10", "5"},       // unchanged
        {65, {30}, "Edit6", "15"},
        {70, {0x70}, "Edit53", "0000"},
        {70, {0x66}, "Edit53", "0101"},
        {74, {0xAA}, "Edit293", "1111"},
        {81, {0xA9, 0xF9, 0xFF}, "Edit17", "909"},
        {81, {0x00, 0xFB, 0xFF}, "Edit17", "00"},
        {186, {0x21, 0xF3, 0xFF}, "Edit52", "123"},
        {225, {0x07}, "Edit63", "07"},
        {252, {0x59}, "Edit90", "59"},
        {51, {255}, "Edit7", "255"},
        {29, {3}, "Edit91", "3"},
        {36, {4}, "Edit57", "4"},
        {3, {11, 5}, "Edit2", "*5"},
        {3, {0, 16}, "Edit2", "D-"},
        {7, {4, 7, 2, 9}, "Edit1", "4729"},
        {53, {15, 255}, "Edit8", ""},
        {20, {1}, "CheckBox7", "1"},
        {20, {2}, "CheckBox7", "0"},    // unchanged
        {21, {0}, "CheckBox9", "0"},
        {21, {2}, "CheckBox9", "1"},    // unchanged
        {63, {2}, "CheckBox1", "0"},
        {63, {1}, "CheckBox1", "1"},
        {75, {1}, "CheckBox13", "1"},
        {222, {0}, "CheckBox14", "1"},
        {222, {1}, "CheckBox14", "0"},
        {253, {1}, "CheckBox5", "1"},
    };
    for (const auto &c : cases) {
        QByteArray block = blockOf(0xFF);
        for (int k = 0; k < c.bytes.size(); ++k)
            block[c.position - 1 + k] = char(c.bytes[k]);
        // The rows marked unchanged expect the defaults set here, such as item 2 in ComboBox17.
        IntercomSettings s = modelDefaults();
        ASSERT_EQ(DecodeParameterBlock(block, s), BlockError::None);
        EXPECT_EQ(s.valueText(c.setting), QString::fromLatin1(c.expected)) << c.setting << " from " << c.position;
    }
}

// Guards the round trips below: where the two values were equal, a decoder that ignored the
// setting would still pass.
TEST(ParameterBlockRoundTrip, ValuesUsedForTheTripDifferFromTheDefaults)
{
    const IntercomSettings defaults = modelDefaults();
    const IntercomSettings other = otherValues();
    const QList<SettingDef> &defs = defaults.schema().settings();
    for (int i = 0; i < defs.size(); ++i) {
        if (!isCarried(defs[i]))
            continue;
        EXPECT_NE(other.valueText(i), defaults.valueText(i)) << defs[i].name.toStdString();
    }
}

TEST(ParameterBlockRoundTrip, DefaultsReplaceOtherValues)
{
    // The target starts away from the defaults, so each default has to be written over another
    // value.
    expectRoundTrip(modelDefaults(), otherValues());
}

TEST(ParameterBlockRoundTrip, OtherValuesReachFreshSettings)
{
    // The target lacks even the texts a model template sets, so nothing but the block can supply
    // them.
    expectRoundTrip(otherValues(), IntercomSettings());
}

TEST(ParameterBlockRoundTrip, EveryItemOfConvertedListsSurvives)
{
    // These lists store a converted byte and not the plain index, so each item is sent through
    // both conversions, not just one neighbour of the default.
    for (const char *list : {"ComboBox17", "ComboBox1", "ComboBox2", "ComboBox3", "ComboBox14"}) {
        IntercomSettings from = modelDefaults();
        const int items = int(from.schema().find(list)->items.size());
        for (int item = 0; item < items; ++item) {
            from.setIndex(list, item);
            IntercomSettings into = modelDefaults();
            // Starting on the next item catches a decode that leaves the list alone. For the last
            // item the modulo wraps to 0.
            into.setIndex(list, (item + 1) % items);
            ParameterSlots block{};
            BuildParameterBlock(from, false, QString(), block);
            ASSERT_EQ(DecodeParameterBlock(asReceived(block), into), BlockError::None);
            EXPECT_EQ(into.index(list), item) << list;
        }
    }
}

// Feeds unusable blocks to the decoder and checks two things: the settings stay as they were, and
// the log says what arrived. The settings are kept in the fixture and start away from the
// defaults, so a default block applied by mistake would show.
class ParameterBlockErrors : public ::testing::Test {
protected:
    // Decodes into the fixture's settings, logs the block and returns the text of the log. The log
    // is stopped before its file is read, so the result holds what was written up to then.
    QString decodeWithLog(const QByteArray &block, BlockError expected)
    {
        CommLog log(m_folder.path());
        EXPECT_TRUE(log.StartLog().ok());
        EXPECT_EQ(DecodeParameterBlock(block, m_settings), expected);
        for (const QString &line : ParameterBlockLogLines(block))
            log.LogLine(line);
        log.StopLog();
        return QString::fromLatin1(m_folder.read(CommLog::kFileName));
    }

    TempFolder m_folder;
    IntercomSettings m_settings = otherValues();
};

TEST_F(ParameterBlockErrors, WrongLengthChangesNothing)
{
    ParameterSlots block{};
    BuildParameterBlock(modelDefaults(), false, QString(), block);
    const QByteArray full = asReceived(block);
    // Too short by everything, too short by one, and too long by one. The 255 bytes that are right
    // for sending are wrong for receiving.
    for (const QByteArray &received : {QByteArray(), full.left(255), full + char(0)}) {
        const QString logged = decodeWithLog(received, BlockError::Length);
        EXPECT_TRUE(m_settings == otherValues()) << received.size();
        EXPECT_TRUE(logged.contains("Error in data: restore defaults\r\n")) << received.size();
        // With a wrong length, one error line takes the place of the list of positions.
        EXPECT_FALSE(logged.contains("Par.")) << received.size();
    }
}

TEST_F(ParameterBlockErrors, MissingMarkerChangesNothing)
{
    ParameterSlots block{};
    BuildParameterBlock(modelDefaults(), false, QString(), block);
    QByteArray received = asReceived(block);
    // Index 31 is position 32, the marker. The rest of the block is valid, so the marker alone
    // must cause the refusal.
    received[31] = char(0xFF);
    const QString logged = decodeWithLog(received, BlockError::Marker);
    EXPECT_TRUE(m_settings == otherValues());
    // The length is right, so every position is still logged, although none of the values was
    // applied.
    EXPECT_EQ(logged.count("Par."), 256);
}

TEST(ParameterBlockErrorMessage, NamesTheLanguageTexts)
{
    // An error names its message by keys into the language texts, two lines for each error and
    // none for success.
    const struct { BlockError error; QList<TextKey> lines; } cases[] = {
        {BlockError::None, {}},
        {BlockError::Length, {{"Message", 51}, {"Message", 52}}},
        {BlockError::Marker, {{"Message", 49}, {"Message", 50}}},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(blockErrorMessage(c.error).lines == c.lines) << int(c.error);
}

TEST(ParameterBlockLog, MasksTheServicePassword)
{
    TempFolder folder;
    CommLog log(folder.path());
    ASSERT_TRUE(log.StartLog().ok());
    IntercomSettings s = modelDefaults();
    // Four different digits, so a password byte that slipped into the log could be told by its
    // value.
    s.setText("Edit1", "4729");
    s.setText("Edit2", "55");
    ParameterSlots block{};
    BuildParameterBlock(s, false, QString(), block);
    IntercomSettings into;
    ASSERT_EQ(DecodeParameterBlock(asReceived(block), into), BlockError::None);
    for (const QString &line : ParameterBlockLogLines(asReceived(block)))
        log.LogLine(line);
    log.StopLog();

    const QByteArray logged = folder.read(CommLog::kFileName);
    // Positions 7 to 10 hold the four digits, one each, and must show a star in place of the byte.
    for (int position = 7; position <= 10; ++position)
        EXPECT_TRUE(logged.contains("\r\nPar." + QByteArray::number(position) + " : *\r\n")) << position;
    // These are raw codes, not printed digits, because the log writes the byte itself. Each digit
    // is tried at each of the four positions, so a shifted or reordered password would be found
    // too.
    for (char digit : {4, 7, 2, 9}) {
        for (int position = 7; position <= 10; ++position)
            EXPECT_FALSE(logged.contains("Par." + QByteArray::number(position) + " : " + digit)) << position;
    }
    // Other positions carry the raw byte.
    EXPECT_TRUE(logged.contains(QByteArray("\r\nPar.3 : \x05\r\nPar.4 : \x05\r\n")));
    // The marker 85 is the letter U when written as a raw byte.
    EXPECT_TRUE(logged.contains(QByteArray("\r\nPar.32 : U\r\n")));
    EXPECT_EQ(logged.count("Par."), 256);
    // Masking concerns the log alone: the decoded settings still receive the full password.
    EXPECT_EQ(into.text("Edit1"), QStringLiteral("4729"));
}

TEST(BitPairCode, ConvertsCodeRelayCommands)
{
    // Each character becomes two bits, 01 for 0 and 10 for anything else, first character highest:
    // 0001 is 01 01 01 10, which is 86. That is why 0x01 builds the same byte as 0101. Characters
    // after the fourth are ignored, and fewer than four build nothing.
    const struct { const char *text; std::optional<int> byte; } writes[] = {
        {"0000", 85}, {"0001", 86}, {"1111", 170}, {"0101", 0x66}, {"0x01", 0x66}, {"10000", 0x95}, {"010", {}}, {"", {}},
    };
    for (const auto &c : writes)
        EXPECT_EQ(bitPairFromText(c.text), c.byte) << c.text;

    // Going back, 0x69 is 01 10 10 01 and reads as 0110. Bytes containing the pairs 00 or 11, such
    // as 0x57 or 0xFF, are not refused but read here as 0000.
    const struct { int byte; const char *text; } reads[] = {
        {85, "0000"}, {86, "0001"}, {170, "1111"}, {0x69, "0110"}, {0x70, "0000"}, {0x00, "0000"}, {0xFF, "0000"}, {0x57, "0000"},
    };
    for (const auto &c : reads)
        EXPECT_EQ(bitPairToText(c.byte), QString::fromLatin1(c.text)) << c.byte;
}

TEST(NibbleCode, ConvertsExternalCodes)
{
    using Bytes = std::array<std::optional<int>, 3>;
    // Each byte takes two digits, and 12*4 shows that a bad character costs only its own pair: the
    // first byte is built, the second has no value and the third is 255 for unused. A seventh
    // digit is dropped.
    const struct { const char *code; Bytes bytes; } writes[] = {
        {"", {0xFF, 0xFF, 0xFF}},
        {"12", {0x21, 0xFF, 0xFF}},
        {"123", {0x21, 0xF3, 0xFF}},
        {"909", {0xA9, 0xF9, 0xFF}},
        {"000000", {0xAA, 0xAA, 0xAA}},
        {"12*4", {0x21, {}, 0xFF}},
        {"1234567", {0x21, 0x43, 0x65}},
    };
    for (const auto &c : writes)
        EXPECT_EQ(nibbleCodeToBytes(c.code), c.bytes) << c.code;

    // The low nibble is read first, so B1 C2 3D gives 1, 2 and 3 while B, C and D are skipped.
    // Writing stores 0 as A, but reading accepts both forms.
    const struct { std::array<int, 3> bytes; const char *code; } reads[] = {
        {{0xFF, 0xFF, 0xFF}, ""},
        {{0xA9, 0xF9, 0xFF}, "909"},
        {{0x21, 0x43, 0x65}, "123456"},
        {{0x00, 0x0A, 0xFF}, "0000"},  // 0 reads as "0" too
        {{0xB1, 0xC2, 0x3D}, "123"},   // 11-15 give nothing
    };
    for (const auto &c : reads)
        EXPECT_EQ(bytesToNibbleCode(c.bytes), QString::fromLatin1(c.code)) << c.code;
}

TEST(PackedBcd, ConvertsScheduleTimes)
{
    // Each decimal digit fills one nibble, so 23 becomes 0x23 and not 23. A single digit goes into
    // the low nibble, and a character that is no digit leaves no value instead of a partial one.
    const struct { const char *text; std::optional<int> byte; } writes[] = {
        {"07", 0x07}, {"23", 0x23}, {"59", 0x59}, {"00", 0x00}, {"7", 0x07}, {"", {}}, {"x7", {}}, {"2x", {}},
    };
    for (const auto &c : writes)
        EXPECT_EQ(packedBcdFromText(c.text), c.byte) << c.text;

    // Nibbles are not checked on the way back. Each is printed as a decimal number, so 0xFF gives
    // 15 twice, which reads 1515.
    const struct { int byte; const char *text; } reads[] = {{0x07, "07"}, {0x23, "23"}, {0x00, "00"}, {0xFF, "1515"}};
    for (const auto &c : reads)
        EXPECT_EQ(packedBcdToText(c.byte), QString::fromLatin1(c.text)) << c.byte;
}

TEST(HalfSeconds, ConvertsRelayTimes)
{
    // Whole seconds are doubled, so 99 gives 198. Of the fractions tried, only 0.5 is accepted;
    // 2.5 and a decimal comma give no value.
    const struct { const char *text; std::optional<int> value; } writes[] = {
        {"0.5", 1}, {"3", 6}, {"99", 198}, {"1", 2}, {"2.5", {}}, {"", {}}, {"0,5", {}},
    };
    for (const auto &c : writes)
        EXPECT_EQ(halfSecondsFromText(c.text), c.value) << c.text;

    // Only 1 gives a fraction. Larger values are halved without remainder, so 7 reads as 3, and 0
    // gives no text, which lets the caller keep the old setting.
    const struct { int value; std::optional<QString> text; } reads[] = {
        {1, "0.5"}, {2, "1"}, {7, "3"}, {198, "99"}, {0, {}},
    };
    for (const auto &c : reads)
        EXPECT_EQ(halfSecondsToText(c.value), c.text) << c.value;
}
