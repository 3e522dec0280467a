/*
 * Checks the conversion between KeypadSettings and the byte block exchanged with the keypad, and
 * the decoding of the keypad's identification reply. The single codings come first: times, hold
 * times, list bytes and relay codes. After them whole blocks go through KeypadBlock::encode and
 * decode, where each coding has its fixed position. Reading is more tolerant than writing: a byte
 * that fits no list entry may leave the setting as it was, so several tests give the settings a
 * known value before they decode.
 */
#include "keypad_block.h"
#include "keypad_settings.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Taking int lets a test write 0xFF or 'V' in a braced list without a narrowing error; the cast
// then keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// A block as the keypad would send it, position by position (1-based), the rest 0xFF.
QByteArray block(std::initializer_list<std::pair<int, QByteArray>> runs)
{
    // Each run replaces as many bytes as it has, so the block keeps its size as long as the run
    // fits behind its position. Position 1 is offset 0.
    QByteArray b(KeypadBlock::kSize, char(0xFF));
    for (const auto &[position, run] : runs)
        b.replace(position - 1, run.size(), run);
    return b;
}

} // namespace

TEST(KeypadTimeCode, WritesTheSecondsOfEachListEntry)
{
    // From index 11 on, index and byte part: the byte is the number of seconds, so index 11 gives
    // 15. Half a second has no whole number and is written as 0.
    const struct { int index; int byte; } cases[] = {
        {0, 0},   // 0.5 s
        {1, 1},   {5, 5},   {10, 10}, {11, 15}, {12, 20}, {13, 25}, {14, 30},
        {15, 40}, {16, 50}, {17, 60}, {18, 80}, {19, 99},
        {20, 5},  // past the list
        {-1, 0xFF}, // nothing selected
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeypadBlock::timeCode(c.index), c.byte) << "index " << c.index;
}

TEST(KeypadTimeCode, ReadsABetweenValueAsTheNextLongerEntry)
{
    // A byte without an entry of its own goes up to the next one: 12 lies between 10 and 15 and
    // selects index 11, "15". Above 99 there is no longer entry, so the result is empty and not
    // -1. That also covers the 0xFF written for "nothing selected".
    const struct { int byte; std::optional<int> index; } cases[] = {
        {0, 0}, {10, 10},
        {11, 11}, {12, 11}, {15, 11}, // "15"
        {16, 12}, {20, 12}, {21, 13}, {25, 13}, {26, 14}, {30, 14},
        {31, 15}, {40, 15}, {41, 16}, {50, 16}, {51, 17}, {60, 17},
        {61, 18}, {80, 18}, {81, 19}, {99, 19},
        {100, std::nullopt}, {255, std::nullopt}, // the selection stays
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeypadBlock::timeIndex(quint8(c.byte)), c.index) << "byte " << c.byte;
}

TEST(KeypadHoldCode, WritesHalfSecondsAndReadsThemBack)
{
    // The byte counts half seconds. Up to index 10 the list goes in half-second steps, so index
    // and byte agree; from there it goes in whole seconds, so index 12, "7", becomes 14. An index
    // outside the list gives 0, the same byte as the first entry.
    const struct { int index; int byte; } writes[] = {
        {0, 0}, {1, 1}, {10, 10}, {11, 12}, {12, 14}, {13, 16}, {14, 18}, {15, 20}, {16, 0}, {-1, 0},
    };
    for (const auto &c : writes)
        EXPECT_EQ(KeypadBlock::holdCode(c.index), c.byte) << "index " << c.index;

    // Odd bytes above 10 fall between two whole seconds and go up: 13 is 6.5 seconds and selects
    // "7".
    const struct { int byte; std::optional<int> index; } reads[] = {
        {0, 0}, {10, 10}, {11, 11}, {12, 11}, {13, 12}, // "7"
        {14, 12}, {15, 13}, {16, 13}, {17, 14}, {18, 14}, {19, 15}, {20, 15},
        {21, std::nullopt}, {255, std::nullopt},
    };
    for (const auto &c : reads)
        EXPECT_EQ(KeypadBlock::holdIndex(quint8(c.byte)), c.index) << "byte " << c.byte;
    EXPECT_EQ(keypadListItems(KeypadList::Hold).at(*KeypadBlock::holdIndex(13)), "7");
    EXPECT_EQ(keypadListItems(KeypadList::Time).at(*KeypadBlock::timeIndex(12)), "15");
}

TEST(KeypadListBytes, ModeAndPressesAreTheIndexPlusOne)
{
    // The relay mode has three entries and the presses list ten. An index outside its own list
    // gives byte 1, the first entry, so index 3 is mode 1 but 4 presses.
    const struct { int index; int mode; int presses; } cases[] = {
        {0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 1, 4}, {9, 1, 10}, {10, 1, 1}, {-1, 1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeypadBlock::relayModeByte(c.index), c.mode) << "index " << c.index;
        EXPECT_EQ(KeypadBlock::pressesByte(c.index), c.presses) << "index " << c.index;
    }
    EXPECT_EQ(KeypadBlock::listIndexFromByte(1), 0);
    // Byte 0 lies below the first entry and becomes -1, no selection, where the time and hold
    // codings would select their entry 0.
    EXPECT_EQ(KeypadBlock::listIndexFromByte(0), -1);
}

TEST(KeypadRelayCode, TwoDigitsPerByteTheEarlierLow)
{
    // Each character takes four bits, the first of a pair in the low half, so "12" is 0x21. Digits
    // 1 to 9 stand for themselves, "0" is A, "*", "#", "P" and "R" are B to E, and "D" is 0. F
    // marks the end, which is why "123" gives 0xF3 in its second byte.
    const struct { const char *text; QByteArray bytes; } cases[] = {
        {"1234", bytes({0x21, 0x43, 0xFF, 0xFF})},
        {"", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"10", bytes({0xA1, 0xFF, 0xFF, 0xFF})},
        {"123", bytes({0x21, 0xF3, 0xFF, 0xFF})},
        {"12345678", bytes({0x21, 0x43, 0x65, 0x87})},
        {"*#PR", bytes({0xCB, 0xED, 0xFF, 0xFF})},
        {"D9", bytes({0x90, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeypadBlock::encodeCode(QString::fromLatin1(c.text)), c.bytes) << c.text;
        EXPECT_EQ(KeypadBlock::decodeCode(c.bytes), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(KeypadRelayCode, EncodingTrimsCutsAndRepeatsForUnknownCharacters)
{
    const struct { const char *text; QByteArray bytes; } cases[] = {
        {" 12 ", bytes({0x21, 0xFF, 0xFF, 0xFF})},
        {"123456789", bytes({0x21, 0x43, 0x65, 0x87})}, // eight characters at most
        {"1x3", bytes({0x11, 0xF3, 0xFF, 0xFF})},       // "x" repeats the "1" before it
        {"x2", bytes({0x20, 0xFF, 0xFF, 0xFF})},        // at the first position it is code 0
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeypadBlock::encodeCode(QString::fromLatin1(c.text)), c.bytes) << c.text;
}

TEST(KeypadRelayCode, DecodingStopsAtTheFirstEndMark)
{
    // The end mark counts in either half of a byte: 0xF1 still yields its low "1", while the low F
    // of 0x4F hides the 4 above it. Whatever follows the mark is ignored.
    EXPECT_EQ(KeypadBlock::decodeCode(bytes({0xF1, 0x32, 0x54, 0x76})), "1");
    EXPECT_EQ(KeypadBlock::decodeCode(bytes({0x21, 0xF3, 0x65, 0x87})), "123");
    EXPECT_EQ(KeypadBlock::decodeCode(bytes({0x21, 0x4F, 0x65, 0x87})), "12");
    EXPECT_EQ(KeypadBlock::decodeCode(bytes({0x0A, 0xFF, 0xFF, 0xFF})), "0D");
}

TEST(KeypadBlockCodec, NewDefaultsGiveTheBlockByteForByte)
{
    // The codes chosen are the first and last of both groups of ten. Codes 1 to 10 start at
    // position 33 and codes 11 to 20 at position 81, four bytes each, so code 10 lies at 33 + 9 *
    // 4 = 69. Positions no run covers must come out as 0xFF.
    KeypadSettings s;
    s.setCode(1, "1234");
    s.setCode(10, "55");
    s.setCode(11, "987");
    s.setCode(20, "12345678");
    const QByteArray expected = block({
        {1, bytes({0x55, 0, 0, 5, 1, 5, 5, 0, 5, 0, 0, 2, 1, 1})},
        {33, bytes({0x21, 0x43, 0xFF, 0xFF})},
        {69, bytes({0x55, 0xFF, 0xFF, 0xFF})},
        {81, bytes({0x89, 0xF7, 0xFF, 0xFF})},
        {117, bytes({0x21, 0x43, 0x65, 0x87})},
    });
    EXPECT_EQ(KeypadBlock::encode(s), expected);
}

TEST(KeypadBlockCodec, EveryPositionReachesItsControl)
{
    // Positions 2 to 14 hold, in this order, CheckBox2, CheckBox5, ComboBox1, 4, 5, 2, 6, 3 and 7,
    // CheckBox1, ComboBox8, CheckBox3 and CheckBox4. Most bytes differ from what the defaults
    // would give, so a swapped position shows.
    const QByteArray b = block({
        {1, bytes({0x55, 1, 1, 12, 3, 99, 0, 41, 100, 13, 7, 10, 0, 0})},
        {37, bytes({0xA1, 0xFF, 0xFF, 0xFF})},
        {81, bytes({0x21, 0x43, 0xFF, 0xFF})},
    });
    KeypadSettings s;
    // The block holds 100 for this list, a byte with no entry. Index 2 is not the default, so
    // finding it afterwards proves that decode left the list alone.
    s.setListIndex("ComboBox3", 2);
    const KeypadBlock::Decoded d = KeypadBlock::decode(b, s);
    EXPECT_TRUE(d.markerOk);
    EXPECT_TRUE(s.flag("CheckBox2"));
    EXPECT_TRUE(s.flag("CheckBox5"));
    EXPECT_EQ(s.listText("ComboBox1"), "15");
    EXPECT_EQ(s.listText("ComboBox4"), "On-Off");
    EXPECT_EQ(s.listText("ComboBox5"), "99");
    EXPECT_EQ(s.listText("ComboBox2"), "0.5");
    EXPECT_EQ(s.listText("ComboBox6"), "50");
    EXPECT_EQ(s.listIndex("ComboBox3"), 2) << "100 leaves the list as it was";
    EXPECT_EQ(s.listText("ComboBox7"), "7");
    // The byte is 7: for this box everything but 0 counts as on, unlike CheckBox5.
    EXPECT_TRUE(s.flag("CheckBox1"));
    EXPECT_EQ(s.listText("ComboBox8"), "10");
    EXPECT_FALSE(s.flag("CheckBox3"));
    EXPECT_FALSE(s.flag("CheckBox4"));
    EXPECT_EQ(s.code(1), "");
    EXPECT_EQ(s.code(2), "10");
    EXPECT_EQ(s.code(11), "1234");
    EXPECT_EQ(s.code(20), "");
}

TEST(KeypadBlockCodec, ByteEdgesOfTheCheckBoxesAndLists)
{
    KeypadSettings s;
    // On before decoding, so that the byte 2 can be seen to leave the box as it was.
    s.setFlag("CheckBox5", true);
    // CheckBox5 knows only 0 and 1; a mode and a presses byte of 0 select nothing.
    KeypadBlock::decode(block({{1, bytes({0x55, 2, 2, 5, 0, 5, 5, 5, 5, 0, 255, 0, 1, 1})}}), s);
    EXPECT_TRUE(s.flag("CheckBox2"));
    EXPECT_TRUE(s.flag("CheckBox5"));
    EXPECT_EQ(s.listIndex("ComboBox4"), -1);
    EXPECT_EQ(s.listIndex("ComboBox8"), -1);
    EXPECT_TRUE(s.flag("CheckBox1"));
}

TEST(KeypadBlockCodec, ABlockWithoutItsMarkerIsAppliedAndSaysSo)
{
    KeypadSettings s;
    const KeypadBlock::Decoded d = KeypadBlock::decode(block({{1, bytes({0x00, 1, 0, 20})}}), s);
    // The marker is only reported. decode has already changed the settings by then, so a caller
    // who wants to refuse such a block has to decode into a copy.
    EXPECT_FALSE(d.markerOk);
    EXPECT_TRUE(s.flag("CheckBox2"));
    EXPECT_EQ(s.listText("ComboBox1"), "20");
}

TEST(KeypadIdentificationReply, TagsAndVersionText)
{
    // The version is the byte behind a "V", and an "X" marks a keypad, even as late as the seventh
    // byte. Without a "V" the version stays empty, which is not the same as version 0.
    const struct { QByteArray reply; std::optional<int> version; bool keypad; } cases[] = {
        {bytes({'V', 12, 'X', 0, 0, 0, 0, 0}), 12, true},
        {bytes({'V', 12, 'Y', 0, 0, 0, 0, 0}), 12, false},
        {bytes({'X', 7, 'V', 3, 'V', 105, 0, 0}), 105, true}, // a later "V" replaces an earlier one
        {bytes({0, 0, 0, 0, 0, 0, 'X', 0}), std::nullopt, true},
    };
    for (const auto &c : cases) {
        const KeypadIdentification id = KeypadIdentification::decode(c.reply);
        EXPECT_EQ(id.version, c.version) << c.reply.toHex().constData();
        EXPECT_EQ(id.keypad, c.keypad) << c.reply.toHex().constData();
    }
    // The dot goes behind the first decimal digit of the number, so 105 becomes "1.05" and a
    // single digit ends in a dot.
    const struct { int value; const char *text; } versions[] = {{12, "1.2"}, {105, "1.05"}, {5, "5."}, {0, "0."}, {255, "2.55"}};
    for (const auto &v : versions)
        EXPECT_EQ(keypadFirmwareText(v.value), QString::fromLatin1(v.text));
}
