/*
 * Checks the conversion between a dialled number as text and its 24-byte record in the intercom,
 * and the mapping from record numbers to the controls that hold the numbers. Building writes one
 * code per character into slots filled beforehand with a value no build produces, so slots left
 * alone can be told from written ones. Decoding is checked both as a plain conversion and as a way
 * into the settings, where a wrong length or an unknown record must change nothing.
 */
#include "intercom_settings.h"
#include "number_codec.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <ostream>

static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Lies outside the byte range, so it cannot be mistaken for a digit code or for the 255 of an
// empty position.
constexpr int kUntouched = -7;
constexpr int kEmpty = 255;

// `codes` followed by empty positions up to a whole record.
QList<int> record(QList<int> codes)
{
    // Only fills up: a list that is already 24 long or longer comes back unchanged.
    while (codes.size() < kNumberRecordSize)
        codes.append(kEmpty);
    return codes;
}

QByteArray bytesOf(const QList<int> &codes)
{
    QByteArray bytes;
    // Works on values from 0 to 255, where 255 becomes the byte 0xFF.
    for (int c : codes)
        bytes.append(char(c));
    return bytes;
}

QList<int> built(const QString &number)
{
    NumberSlots out;
    out.fill(kUntouched);
    BuildNumberRecord(number, out);
    return QList<int>(out.begin(), out.end());
}

} // namespace

TEST(NumberRecordBuild, WritesOneDigitCodePerCharacter)
{
    // The digit 0 is stored as 10 because code 0 means D; *, # and P follow as 11, 12 and 13, and
    // F and R are both 14. The last row has 25 characters, and the one that does not fit in 24
    // slots is dropped.
    const struct { const char *number; QList<int> codes; } cases[] = {
        {"", record({})},
        {"0*#P", record({10, 11, 12, 13})},
        {"12F", record({1, 2, 14})},
        {"D9R", record({0, 9, 14})},
        {"1x3", record({1, kUntouched, 3})},  // outside the table: the slot stays
        {"1234567890123456789012345", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(built(c.number), c.codes) << c.number;
}

TEST(NumberRecordDecode, JoinsTheDialCharacters)
{
    // Codes without a character are skipped instead of ending the number: 1, 2, 15, 3 reads as
    // 123, and 200, 17, 9 reads as 9.
    const struct { QList<int> codes; const char *number; } cases[] = {
        {record({}), ""},
        {record({1, 2, 15, 3}), "123"},  // the end mark in the middle gives nothing
        {record({0, 16, 11, 12, 13, 10, 14}), "D-*#P0R"},
        {record({200, 17, 9}), "9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeNumberRecord(bytesOf(c.codes)), QString::fromLatin1(c.number)) << c.number;
}

// Bytes no intercom stores in a number tell noise on the line from a record.
TEST(NumberRecordDecode, OnlyDigitCodesAndPaddingMakeARecord)
{
    // Stricter than decoding: one code such as 17 or 254 rejects the record, as does any length
    // but 24, tried here with 23 and 25.
    const struct { QList<int> codes; bool record; } cases[] = {
        {record({}), true},
        {record({0, 16, 11, 12, 13, 10, 14, 15}), true},
        {record({1, 17, 2}), false},
        {record({254}), false},
        {record({1, 2, 3}).mid(0, 23), false},
        {record({1, 2, 3}) + QList<int>{255}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsNumberRecord(bytesOf(c.codes)), c.record) << bytesOf(c.codes).toHex(' ').toStdString();
}

TEST(NumberRecordDecode, FlashReadsBackAsR)
{
    // F is stored as 14, the code of R, so the letter typed cannot be recovered.
    NumberSlots out{};
    BuildNumberRecord(QStringLiteral("5F1"), out);
    EXPECT_EQ(DecodeNumberRecord(bytesOf(QList<int>(out.begin(), out.end()))), QStringLiteral("5R1"));
}

TEST(NumberRecordMap, NamesTheControlOfEachRecord)
{
    // Controls run in groups of twenty: ten first numbers, then the ten second numbers of the same
    // buttons. Records 1 to 10 take Edit92 to Edit101 and 101 to 110 take Edit102 to Edit111, so
    // record 11 continues at Edit112.
    const struct { int n; const char *control; } cases[] = {
        {1, "Edit92"}, {10, "Edit101"}, {11, "Edit112"}, {20, "Edit121"}, {90, "Edit261"}, {91, "Edit272"},
        {99, "Edit280"}, {101, "Edit102"}, {110, "Edit111"}, {111, "Edit122"}, {190, "Edit271"}, {191, "Edit282"},
        {199, "Edit290"}, {0, ""}, {100, ""}, {200, ""}, {-1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberControlForRecord(c.n), QString::fromLatin1(c.control)) << c.n;
}

TEST(NumberRecordMap, WalksEveryNumberOnceFirstNumbersFirst)
{
    const QList<int> order = numberRecordOrder();
    ASSERT_EQ(order.size(), 198);
    EXPECT_EQ(order.first(), 1);
    EXPECT_EQ(order.at(98), 99);
    EXPECT_EQ(order.at(99), 101);
    EXPECT_EQ(order.last(), 199);

    // Comparing the two sets catches a record mapped to a wrong control as well as a number
    // setting that no record reaches.
    QSet<QString> controls;
    for (int n : order)
        controls.insert(numberControlForRecord(n));
    QSet<QString> numberSettings;
    static const QRegularExpression numberTag(QStringLiteral("^M\\d{3}$"));
    for (const SettingDef &d : SettingsSchema::instance().settings()) {
        if (numberTag.match(d.tag).hasMatch())
            numberSettings.insert(d.name);
    }
    EXPECT_EQ(controls, numberSettings);
}

TEST(NumberRecordSettings, DecodesIntoTheControlOfTheRecord)
{
    const struct { int n; const char *control; } cases[] = {{101, "Edit102"}, {199, "Edit290"}, {1, "Edit92"}};
    for (const auto &c : cases) {
        IntercomSettings s;
        EXPECT_TRUE(DecodeNumberRecord(bytesOf(record({6, 0, 2})), c.n, s)) << c.n;
        EXPECT_EQ(s.text(c.control), QStringLiteral("6D2")) << c.n;
    }
}

TEST(NumberRecordSettings, RefusesPartRecordsAndUnknownRecords)
{
    IntercomSettings s;
    // The copy shows that a refused record leaves the settings exactly as they were.
    const IntercomSettings before = s;
    EXPECT_FALSE(DecodeNumberRecord(bytesOf(record({1})).left(23), 1, s));
    EXPECT_FALSE(DecodeNumberRecord(bytesOf(record({1})) + char(kEmpty), 1, s));
    EXPECT_FALSE(DecodeNumberRecord(bytesOf(record({1})), 100, s));
    EXPECT_TRUE(s == before);
}

TEST(NumberRecordSettings, BuildsFromTheControlOfTheRecord)
{
    IntercomSettings s;
    s.setText("Edit290", "#12");
    NumberSlots out;
    out.fill(kUntouched);
    BuildNumberRecord(s, 199, out);
    EXPECT_EQ(QList<int>(out.begin(), out.end()), record({12, 1, 2}));

    // Record 100 has no control, so not one slot may be written, not even with the 255 of an empty
    // number.
    out.fill(kUntouched);
    BuildNumberRecord(s, 100, out);
    EXPECT_EQ(QList<int>(out.begin(), out.end()), QList<int>(kNumberRecordSize, kUntouched));
}
