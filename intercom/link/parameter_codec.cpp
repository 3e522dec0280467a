/*
 * Translates the intercom's parameter block to and from the settings, driven by one table that
 * gives each field its position, width and conversion rule. Decoding and building walk the same
 * table, applyField and buildField being two halves of each rule, so a change to one half usually
 * needs the matching change in the other. Building writes into slots the caller has filled
 * beforehand and leaves a slot alone when a text cannot be encoded. Decoding checks the whole
 * block before it changes the first setting. The text conversions at the end serve both
 * directions.
 */
#include "parameter_codec.h"

#include "ansi_codec.h"
#include "digit_code.h"

#include <QList>

#include <iterator>

namespace {

// How one field of the block is written and read.
enum class Rule {
    // The reading side of each rule is more forgiving than the writing side, or stricter, as noted
    // here; writing produces just one byte value for each state of a choice or flag.
    Choice,          // member index + offset; a value naming no member changes nothing
    Flag,            // 0 off, 1 on, other values leave it
    FlagStrict,      // 1 on, anything else off
    FlagInverted,    // 0 on, 1 off, other values leave it
    List,            // item index
    DigitCodes,      // one digit code per character
    Number,          // the text's value
    ButtonNumber,    // as Number, 255 when blank
    MaxCallDuration, // ComboBox17's minutes
    ToneFrequency,   // 2 × index + 13
    BusyTones,       // index + 2
    PermanentTone,   // 25 × index + 25
    Tens,            // ms in tens
    Hundreds,        // ms in hundreds
    Pause,           // ms above 400 in hundreds
    HalfSeconds,
    BitPair,
    NibbleCode,
    PackedBcd,
    LineLoss,        // ComboBox14
    DayMode,
    ResetHigh,
    ResetLow,
    Fixed,           // the same byte in every position, ignored when read
};

// One row of the block table. The row is the same for reading and writing, and the rule decides
// which of the other members count.
struct Field {
    int position = 0;   // first position, 1-based
    Rule rule = Rule::Fixed;
    QString name;       // the setting's control, or a member of a choice
    int width = 1;      // positions taken
    int value = 0;      // choice offset or fixed byte
    int setting = -1;   // resolved from `name`
};

constexpr int kPositionsPerExternalCode = 3;
constexpr int kExternalCodesPerClass = 6;
constexpr int kFiller = 255;
constexpr int kBlankButton = 255;

QString edit(int n) { return QStringLiteral("Edit%1").arg(n); }

// Lists the fields in block order, each starting where the one before ends, through position 255.
// Position 256 has no field. A new field must take its positions from a filler, or two rules would
// write the same byte.
QList<Field> makeFields()
{
    QList<Field> f;
    const auto add = [&f](int position, Rule rule, const QString &name = {}, int width = 1, int value = 0) {
        f.append(Field{position, rule, name, width, value});
    };
    add(1, Rule::Choice, "RadioButton1");
    // With the offset of 11, member 0 of this choice is stored as 11 and member 2 as 13.
    add(2, Rule::Choice, "RadioButton5", 1, 11);
    add(3, Rule::DigitCodes, "Edit2", 2);
    add(5, Rule::DigitCodes, "Edit3", 2);
    add(7, Rule::DigitCodes, "Edit1", 4);
    add(11, Rule::DigitCodes, "Edit4", 2);
    add(13, Rule::DigitCodes, "Edit5", 2);
    add(15, Rule::Choice, "RadioButton3");
    add(16, Rule::Choice, "RadioButton9");
    add(17, Rule::Choice, "RadioButton20");
    add(18, Rule::Choice, "RadioButton22");
    add(19, Rule::Choice, "RadioButton7");
    add(20, Rule::Flag, "CheckBox7");
    add(21, Rule::Flag, "CheckBox9");
    add(22, Rule::List, "ComboBox15");
    add(23, Rule::Flag, "CheckBox8");
    add(24, Rule::Flag, "CheckBox6");
    add(25, Rule::Flag, "CheckBox12");
    add(26, Rule::Fixed, {}, 2, 0);
    add(28, Rule::DayMode);
    add(29, Rule::Number, "Edit91");
    add(30, Rule::ResetHigh);
    add(31, Rule::ResetLow);
    add(ParameterBlock::kMarkerPosition, Rule::Fixed, {}, 1, ParameterBlock::kMarker);
    add(33, Rule::Number, "Edit54");
    add(34, Rule::MaxCallDuration, "ComboBox17");
    add(35, Rule::Number, "Edit55");
    add(36, Rule::Number, "Edit57");
    add(37, Rule::Number, "Edit56");
    add(38, Rule::Number, "Edit58");
    add(39, Rule::ToneFrequency, "ComboBox1");
    add(40, Rule::BusyTones, "ComboBox2");
    add(41, Rule::PermanentTone, "ComboBox3");
    add(42, Rule::Tens, "Edit59");
    add(43, Rule::Tens, "Edit60");
    add(44, Rule::Hundreds, "Edit61");
    add(45, Rule::Pause, "Edit62");
    add(46, Rule::List, "ComboBox4");
    add(47, Rule::List, "ComboBox5");
    add(48, Rule::List, "ComboBox6");
    // Relay modes count from 1.
    add(49, Rule::Choice, "RadioButton30", 1, 1);
    add(50, Rule::Choice, "RadioButton18", 1, 1);
    add(51, Rule::ButtonNumber, "Edit7");
    add(52, Rule::ButtonNumber, "Edit12");
    add(53, Rule::DigitCodes, "Edit8", 2);
    add(55, Rule::DigitCodes, "Edit13", 2);
    add(57, Rule::DigitCodes, "Edit9", 2);
    add(59, Rule::DigitCodes, "Edit14", 2);
    add(61, Rule::HalfSeconds, "Edit10");
    add(62, Rule::HalfSeconds, "Edit15");
    add(63, Rule::FlagStrict, "CheckBox1");
    add(64, Rule::FlagStrict, "CheckBox2");
    add(65, Rule::HalfSeconds, "Edit6");
    add(66, Rule::HalfSeconds, "Edit11");
    add(67, Rule::HalfSeconds, "Edit16");
    add(68, Rule::Choice, "RadioButton38");
    add(69, Rule::Choice, "RadioButton43");
    add(70, Rule::BitPair, "Edit53");
    add(71, Rule::BitPair, "Edit281");
    add(72, Rule::BitPair, "Edit291");
    add(73, Rule::BitPair, "Edit292");
    add(74, Rule::BitPair, "Edit293");
    add(75, Rule::FlagStrict, "CheckBox13");
    add(76, Rule::Fixed, {}, 5, kFiller);
    // Relay 1 and relay 2 alternate per validity class: 24 hours, day only, night only.
    int position = 81;
    // Each number is the first of six consecutive edits, and each edit takes three positions.
    // Edit17 lands at 81 to 83 and Edit35 at 99 to 101; the last, Edit52, ends at 188, just before
    // the next filler.
    for (int firstEdit : {17, 35, 23, 41, 29, 47}) {
        for (int k = 0; k < kExternalCodesPerClass; ++k) {
            add(position, Rule::NibbleCode, edit(firstEdit + k), kPositionsPerExternalCode);
            position += kPositionsPerExternalCode;
        }
    }
    add(189, Rule::Fixed, {}, 20, kFiller);
    add(209, Rule::List, "ComboBox7");
    add(210, Rule::List, "ComboBox8");
    add(211, Rule::List, "ComboBox9");
    add(212, Rule::Flag, "CheckBox3");
    add(213, Rule::Flag, "CheckBox4");
    add(214, Rule::List, "ComboBox11");
    add(215, Rule::List, "ComboBox12");
    add(216, Rule::List, "ComboBox13");
    add(217, Rule::LineLoss, "ComboBox14");
    add(218, Rule::List, "ComboBox10");
    add(219, Rule::Fixed, {}, 3, kFiller);
    add(222, Rule::FlagInverted, "CheckBox14");
    add(223, Rule::Flag, "CheckBox10");
    add(224, Rule::Flag, "CheckBox11");
    // Twenty-eight one-byte fields, from Edit63 at position 225 to Edit90 at 252.
    for (int k = 0; k < 28; ++k)
        add(225 + k, Rule::PackedBcd, edit(63 + k));
    add(253, Rule::Flag, "CheckBox5");
    add(254, Rule::Fixed, {}, 2, kFiller);

    const SettingsSchema &schema = SettingsSchema::instance();
    // Names are looked up once here so that later passes work with indexes. Fields without a name
    // keep -1, which tells the comparison that no setting stands behind the byte; a misspelt name
    // stops a debug build.
    for (Field &field : f) {
        if (!field.name.isEmpty())
            field.setting = schema.indexOf(field.name);
        Q_ASSERT(field.name.isEmpty() || field.setting >= 0);
    }
    return f;
}

const QList<Field> &fields()
{
    // Built on first use and never changed afterwards, so an index into this list means the same
    // field for the whole run.
    static const QList<Field> table = makeFields();
    return table;
}

std::optional<int> numberOf(const QString &text)
{
    // Zero is a valid value, so success has to come from the flag; text that is no integer gives
    // no value at all.
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Division rounded to the nearest integer, halves to the even neighbour, as the intercom's
// original builder rounded.
int roundHalfEven(int numerator, int denominator)
{
    // C++ division truncates towards zero, so a negative remainder is lifted into range and the
    // quotient lowered to match. 25 / 10 gives 2, 35 / 10 gives 4, and -5 / 10 gives 0. The
    // denominator must be positive.
    int quotient = numerator / denominator;
    int remainder = numerator % denominator;
    if (remainder < 0) {
        remainder += denominator;
        --quotient;
    }
    const int twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0))
        ++quotient;
    return quotient;
}

int maxCallDurationByte(int index)
{
    // Indexes 1 to 9 become the odd numbers 1 to 17, so index 3 is stored as 5. The last two items
    // do not follow that line and have bytes of their own.
    if (index <= 0)
        return 0;
    if (index <= 9)
        return 2 * index - 1;
    return index == 10 ? 29 : 49;
}

std::optional<int> maxCallDurationIndex(int value)
{
    // The inverse of maxCallDurationByte, which also accepts the bytes in between: 4 and 17 give
    // indexes 2 and 9, 18 to 29 give 10, and 30 to 50 give 11. Above 50 there is no item.
    if (value <= 1)
        return value;
    if (value <= 17)
        return (value + 1) / 2;
    if (value <= 29)
        return 10;
    if (value <= 50)
        return 11;
    return std::nullopt;
}

// ComboBox14 items "off", "20-50", "45-75".
constexpr int kLineLossBytes[] = {3, 0, 2};

int nibbleOf(const QString &code, int i)
{
    // A code shorter than six digits is filled up with 15. The digit 0 is stored as 10, and -1
    // marks a character that cannot be stored.
    if (i >= code.size())
        return 15;
    const char16_t c = code.at(i).unicode();
    if (c == u'0')
        return 10;
    if (c >= u'1' && c <= u'9')
        return c - u'0';
    return -1;
}

QString nibbleText(int nibble)
{
    // Both 0 and 10 read as the digit 0, though only 10 is written. The values 11 to 15 give no
    // text, which is how the padding disappears again.
    if (nibble == 0 || nibble == 10)
        return QStringLiteral("0");
    if (nibble >= 1 && nibble <= 9)
        return QString(QChar(u'0' + nibble));
    return QString();
}

int digitOf(QChar c)
{
    // Accepts ASCII digits only, so digits of other scripts are refused and do not yield wrong
    // values.
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') ? int(u - u'0') : -1;
}

// The log shows each byte as the character the log file writes back as that byte.
const QString &byteAsLogText(int byte)
{
    // All 256 texts are converted once, since a logged block needs one for nearly every line. The
    // argument must be within 0 to 255.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int b = 0; b < 256; ++b)
            t[b] = fromAnsi(QByteArray(1, char(b)));
        return t;
    }();
    return texts[byte];
}

bool isServicePassword(int position)
{
    // These are the four positions of the field for Edit1 in the table; if that field moves, this
    // range has to move with it.
    constexpr int kFirst = 7;
    constexpr int kLast = 10;
    return position >= kFirst && position <= kLast;
}

// The reading half of the rules. Wherever a byte has no meaning under its rule and the case skips
// the assignment, the setting keeps its earlier value.
void applyField(const Field &f, const QByteArray &block, IntercomSettings &s)
{
    // Offsets count from the field's first byte, and the cast keeps values within 0 to 255.
    const auto at = [&](int offset) { return int(quint8(block.at(f.position - 1 + offset))); };
    const int v = at(0);
    const int i = f.setting;
    switch (f.rule) {
    case Rule::Choice:
        s.setIndexAt(i, v - f.value);
        break;
    case Rule::Flag:
        if (v == 0 || v == 1)
            s.setIndexAt(i, v);
        break;
    case Rule::FlagStrict:
        s.setIndexAt(i, v == 1 ? 1 : 0);
        break;
    case Rule::FlagInverted:
        if (v == 0 || v == 1)
            s.setIndexAt(i, v == 0 ? 1 : 0);
        break;
    case Rule::List:
        s.setIndexAt(i, v);
        break;
    case Rule::DigitCodes: {
        QString text;
        // A code that stands for no dial character adds nothing, so the text can be shorter than
        // the field.
        for (int k = 0; k < f.width; ++k)
            text += DigitCodeToChar(at(k));
        s.setTextAt(i, text);
        break;
    }
    case Rule::Number:
    case Rule::ButtonNumber:
        s.setTextAt(i, ByteToDecimalText(v));
        break;
    case Rule::MaxCallDuration:
        if (const auto index = maxCallDurationIndex(v))
            s.setIndexAt(i, *index);
        break;
    case Rule::ToneFrequency:
        // Integer division puts neighbouring bytes on one item: 15 and 16 both give index 1.
        s.setIndexAt(i, (v - 13) / 2);
        break;
    case Rule::BusyTones:
        s.setIndexAt(i, v - 2);
        break;
    case Rule::PermanentTone:
        // Byte 50 gives index 1, and so does everything up to 74. A byte below 25 gives -1.
        s.setIndexAt(i, v / 25 - 1);
        break;
    case Rule::Tens:
        s.setTextAt(i, QString::number(v * 10));
        break;
    case Rule::Hundreds:
        s.setTextAt(i, QString::number(v * 100));
        break;
    case Rule::Pause:
        // Byte 2 reads as 600, and the building side turns 600 back into (600 - 400) / 100 = 2.
        s.setTextAt(i, QString::number(v * 100 + 400));
        break;
    case Rule::HalfSeconds:
        if (const auto text = halfSecondsToText(v))
            s.setTextAt(i, *text);
        break;
    case Rule::BitPair:
        s.setTextAt(i, bitPairToText(v));
        break;
    case Rule::NibbleCode:
        s.setTextAt(i, bytesToNibbleCode({at(0), at(1), at(2)}));
        break;
    case Rule::PackedBcd:
        s.setTextAt(i, packedBcdToText(v));
        break;
    case Rule::LineLoss:
        // Searches for the item that stores this byte. A byte in none of the entries, such as 1,
        // leaves the setting as it is.
        for (int item = 0; item < int(std::size(kLineLossBytes)); ++item) {
            if (kLineLossBytes[item] == v)
                s.setIndexAt(i, item);
        }
        break;
    // These bytes are not settings, so reading a block ignores them.
    case Rule::DayMode:
    case Rule::ResetHigh:
    case Rule::ResetLow:
    case Rule::Fixed:
        break;
    }
}

// The writing half of the rules. The slots must already hold sensible bytes, because a text that
// does not convert leaves its slot untouched; memoryToWrite depends on this to keep the intercom's
// value.
void buildField(const Field &f, const IntercomSettings &s, bool dayMode, const QString &resetCountText,
                ParameterSlots &out)
{
    const int i = f.setting;
    int &slot = out[f.position - 1];
    // Every text conversion that can fail passes through here, so that failure means no change and
    // not a zero.
    const auto setIf = [&slot](std::optional<int> v) {
        if (v)
            slot = *v;
    };
    const auto number = [&] { return numberOf(s.textAt(i)); };
    // The offset is taken off before the division. In tens, 125 becomes 12 and 135 becomes 14, so
    // a value between steps reads back rounded, as 120 or 140.
    const auto scaled = [&](int offset, int step) -> std::optional<int> {
        const auto n = number();
        return n ? std::optional<int>(roundHalfEven(*n - offset, step)) : std::nullopt;
    };
    switch (f.rule) {
    case Rule::Choice:
        slot = s.indexAt(i) + f.value;
        break;
    case Rule::Flag:
    case Rule::FlagStrict:
        slot = s.indexAt(i) != 0 ? 1 : 0;
        break;
    case Rule::FlagInverted:
        slot = s.indexAt(i) != 0 ? 0 : 1;
        break;
    case Rule::List:
        slot = s.indexAt(i);
        break;
    case Rule::DigitCodes:
        CharsToDigitCodes(s.textAt(i), f.width, out, f.position - 1);
        break;
    case Rule::Number:
        setIf(number());
        break;
    case Rule::ButtonNumber:
        // Blank is a value of its own here and is written as 255, while text that is no number
        // still leaves the slot alone.
        if (s.textAt(i).trimmed().isEmpty())
            slot = kBlankButton;
        else
            setIf(number());
        break;
    case Rule::MaxCallDuration:
        slot = maxCallDurationByte(s.indexAt(i));
        break;
    case Rule::ToneFrequency:
        slot = 2 * s.indexAt(i) + 13;
        break;
    case Rule::BusyTones:
        slot = s.indexAt(i) + 2;
        break;
    case Rule::PermanentTone:
        slot = 25 * s.indexAt(i) + 25;
        break;
    case Rule::Tens:
        setIf(scaled(0, 10));
        break;
    case Rule::Hundreds:
        setIf(scaled(0, 100));
        break;
    case Rule::Pause:
        setIf(scaled(400, 100));
        break;
    case Rule::HalfSeconds:
        setIf(halfSecondsFromText(s.textAt(i)));
        break;
    case Rule::BitPair:
        setIf(bitPairFromText(s.textAt(i)));
        break;
    case Rule::NibbleCode: {
        const auto bytes = nibbleCodeToBytes(s.textAt(i));
        // The three bytes are handled separately, so a character that cannot be stored spoils only
        // the pair it belongs to and the other pairs are still written.
        for (int k = 0; k < kPositionsPerExternalCode; ++k) {
            if (bytes[k])
                out[f.position - 1 + k] = *bytes[k];
        }
        break;
    }
    case Rule::PackedBcd:
        setIf(packedBcdFromText(s.textAt(i)));
        break;
    case Rule::LineLoss: {
        const int index = s.indexAt(i);
        // The index is checked because a list may have no item selected, and that must not read
        // outside the table.
        if (index >= 0 && index < int(std::size(kLineLossBytes)))
            slot = kLineLossBytes[index];
        break;
    }
    case Rule::DayMode:
        slot = dayMode ? 1 : 0;
        break;
    case Rule::ResetHigh:
        // The count is split over two bytes: 300 gives 1 here and 44 in the low byte. A single
        // digit cannot reach 256, so its high byte is 0 without conversion.
        if (resetCountText.size() < 2)
            slot = 0;
        else if (const auto n = numberOf(resetCountText))
            slot = *n / 256;
        break;
    case Rule::ResetLow:
        if (resetCountText.isEmpty())
            slot = 0;
        else if (const auto n = numberOf(resetCountText))
            slot = *n % 256;
        break;
    case Rule::Fixed:
        // Fixed bytes are written every time, so fillers and the marker come out right whatever
        // the slots held before.
        for (int k = 0; k < f.width; ++k)
            out[f.position - 1 + k] = f.value;
        break;
    }
}

} // namespace

QList<BlockField> parameterBlockFields()
{
    QList<BlockField> out;
    // The order is that of the internal table, which lets callers use a list index as the identity
    // of a field. Fixed bytes, day mode and the reset counter carry a setting of -1.
    for (const Field &f : fields())
        out.append({f.position, f.width, f.setting});
    return out;
}

BlockError DecodeParameterBlock(const QByteArray &receivedText, IntercomSettings &settings)
{
    // The length is tested first because the marker test reads a byte by position. Both tests
    // precede the loop, so a refused block changes no setting.
    if (receivedText.size() != ParameterBlock::kSize)
        return BlockError::Length;
    if (quint8(receivedText.at(ParameterBlock::kMarkerPosition - 1)) != ParameterBlock::kMarker)
        return BlockError::Marker;
    for (const Field &f : fields())
        applyField(f, receivedText, settings);
    return BlockError::None;
}

QStringList ParameterBlockLogLines(const QByteArray &receivedText)
{
    // Only the length matters here; a block with a bad marker is still listed byte by byte, while
    // one of the wrong size gives a single error line.
    if (receivedText.size() != ParameterBlock::kSize)
        return {QStringLiteral("Error in data: restore defaults")};
    QStringList lines;
    lines.reserve(receivedText.size());
    for (int position = 1; position <= receivedText.size(); ++position) {
        // The service password must never reach the log in clear.
        const QString value = isServicePassword(position) ? QStringLiteral("*")
                                                          : byteAsLogText(quint8(receivedText.at(position - 1)));
        lines << QStringLiteral("Par.") + QString::number(position) + QStringLiteral(" : ") + value;
    }
    return lines;
}

void BuildParameterBlock(const IntercomSettings &settings, bool dayMode, const QString &resetCountText,
                         ParameterSlots &out)
{
    for (const Field &f : fields())
        buildField(f, settings, dayMode, resetCountText, out);
    // No field covers the last position, so it is cleared here to keep whatever the caller had in
    // that slot from remaining.
    out[ParameterBlock::kSize - 1] = 0;
}

QByteArray blockBytesToSend(const ParameterSlots &block)
{
    // Takes the leading part of the block only; the positions after kSentSize are not sent.
    QByteArray bytes(ParameterBlock::kSentSize, '\0');
    for (int k = 0; k < ParameterBlock::kSentSize; ++k)
        bytes[k] = char(block[k] & 0xFF);
    return bytes;
}

UserMessage blockErrorMessage(BlockError error)
{
    UserMessage message;
    message.icon = MessageIcon::Warning;
    switch (error) {
    case BlockError::None:
        // Without an error the result is an empty message, not the one prepared above with its
        // warning icon.
        return {};
    case BlockError::Length:
        message.lines = {TextKey{"Message", 51}, TextKey{"Message", 52}};
        break;
    case BlockError::Marker:
        message.lines = {TextKey{"Message", 49}, TextKey{"Message", 50}};
        break;
    }
    return message;
}

std::optional<int> bitPairFromText(const QString &text)
{
    // Fewer than four characters give no value; characters after the fourth are ignored.
    if (text.size() < 4)
        return std::nullopt;
    int value = 0;
    // Each character adds two bits, the first ending up at the top: 01 for 0 and 10 for anything
    // else. The text 0110 becomes 01 10 10 01, which is 105.
    for (int k = 0; k < 4; ++k)
        value = (value << 2) | (text.at(k) == u'0' ? 0b01 : 0b10);
    return value;
}

QString bitPairToText(int byte)
{
    QString text;
    for (int shift = 6; shift >= 0; shift -= 2) {
        const int pair = (byte >> shift) & 0b11;
        // The pairs 00 and 11 are never written, so one of them makes the whole byte unreadable
        // and the result falls back to four zeros, not to a partly decoded text.
        if (pair != 0b01 && pair != 0b10)
            return QStringLiteral("0000");
        text += pair == 0b10 ? u'1' : u'0';
    }
    return text;
}

std::array<std::optional<int>, 3> nibbleCodeToBytes(const QString &code)
{
    std::array<std::optional<int>, 3> bytes;
    for (int b = 0; b < 3; ++b) {
        // The earlier digit of a pair goes into the low half. The code 1203 gives 2 * 16 + 1 = 33,
        // then 3 * 16 + 10 = 58, then 255 for the unused pair.
        const int low = nibbleOf(code, 2 * b);
        const int high = nibbleOf(code, 2 * b + 1);
        if (low >= 0 && high >= 0)
            bytes[b] = high * 16 + low;
    }
    return bytes;
}

QString bytesToNibbleCode(const std::array<int, 3> &bytes)
{
    QString code;
    // The low half comes first, matching the order used for writing, so 33, 58 and 255 read back
    // as 1203.
    for (int byte : bytes)
        code += nibbleText(byte & 0x0F) + nibbleText((byte >> 4) & 0x0F);
    return code;
}

std::optional<int> packedBcdFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The tens come from the first character and the units from the last, so 45 is stored as 4 *
    // 16 + 5 = 69.
    const int first = digitOf(text.front());
    const int last = digitOf(text.back());
    if (first < 0 || last < 0)
        return std::nullopt;
    // One digit is the units, as leaving the field would have made it "0" + digit.
    if (text.size() == 1)
        return last;
    return first * 16 + last;
}

QString packedBcdToText(int byte)
{
    // Both halves are printed even when zero, so byte 7 reads as 07.
    return QString::number((byte >> 4) & 0x0F) + QString::number(byte & 0x0F);
}

std::optional<int> halfSecondsFromText(const QString &text)
{
    const QString t = text.trimmed();
    // The only fraction accepted. Whole seconds are doubled, so 3 is stored as 6, and a text such
    // as 1.5 is no integer and gives no value.
    if (t == QLatin1String("0.5"))
        return 1;
    const auto n = numberOf(t);
    return n ? std::optional<int>(2 * *n) : std::nullopt;
}

std::optional<QString> halfSecondsToText(int value)
{
    // Zero gives no text, so reading it keeps the setting's earlier value.
    if (value == 0)
        return std::nullopt;
    if (value == 1)
        return QStringLiteral("0.5");
    // An odd count above 1 loses its half second: 7 reads as 3.
    return QString::number(value / 2);
}
