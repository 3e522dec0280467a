/*
 * Converts between the keypad settings and the 128-byte block, and interprets the identification
 * reply. The table kFields ties positions 2 to 14 to a control and a kind of value; encode and
 * decode both walk it, so the two directions stay in step. The kind picks the conversion functions
 * for the byte, while relay codes go through codeStart, encodeCode and decodeCode. No state is
 * kept between calls.
 */
#include "keypad_block.h"

#include "digit_code.h"

#include <array>

namespace KeypadBlock {

namespace {

// Seconds of the time list's entries past 10 s.
constexpr std::array<int, 9> kLongTimes = {15, 20, 25, 30, 40, 50, 60, 80, 99};
// Eleven direct entries plus the nine of kLongTimes. timeCode indexes kLongTimes up to this limit,
// so the two must change together.
constexpr int kTimeListSize = 20;
constexpr int kDirectEntries = 11; // indices 0–10 are their own code in both lists
constexpr quint8 kPastTimeList = 5;
constexpr int kHoldListSize = 16;
constexpr int kCodeCharacters = 8;

enum class Kind { TimeList, HoldList, ModeList, PressesList, Flag, SwitchFlag };
struct Field {
    int position;
    const char *control;
    Kind kind;
};
// Position 1 belongs to the marker. The array size must equal the number of rows: one row short
// would leave a zeroed entry at position 0, outside the block.
const std::array<Field, 13> kFields = {{
    {2, "CheckBox2", Kind::Flag},
    // Only 0 and 1 mean anything here; other bytes leave the box as it is.
    {3, "CheckBox5", Kind::SwitchFlag},
    {4, "ComboBox1", Kind::TimeList},
    {5, "ComboBox4", Kind::ModeList},
    {6, "ComboBox5", Kind::TimeList},
    {7, "ComboBox2", Kind::TimeList},
    {8, "ComboBox6", Kind::TimeList},
    {9, "ComboBox3", Kind::TimeList},
    {10, "ComboBox7", Kind::HoldList},
    {11, "CheckBox1", Kind::Flag},
    {12, "ComboBox8", Kind::PressesList},
    {13, "CheckBox3", Kind::Flag},
    {14, "CheckBox4", Kind::Flag},
}};

// Codes up to kCodesPerRelay count from 33; the next one wraps to index 0 and starts at 81. The
// result is 1-based, so callers subtract 1.
int codeStart(int number)
{
    const bool keypadRelay = number <= KeypadSettings::kCodesPerRelay;
    const int base = keypadRelay ? kKeypadCodesStart : kDoorPhoneCodesStart;
    const int index = (number - 1) % KeypadSettings::kCodesPerRelay;
    return base + index * kCodeBytes;
}

} // namespace

quint8 timeCode(int listIndex)
{
    if (listIndex < 0)
        return kUnused;
    if (listIndex < kDirectEntries)
        return quint8(listIndex);
    if (listIndex < kTimeListSize)
        return quint8(kLongTimes[listIndex - kDirectEntries]);
    return kPastTimeList;
}

// Takes the first long time not below the code, so kLongTimes must stay ascending: 16 to 20 give
// index 12. The 0xFF written for no selection gives nullopt and changes nothing when read back.
std::optional<int> timeIndex(quint8 code)
{
    if (code < kDirectEntries)
        return code;
    for (int i = 0; i < int(kLongTimes.size()); ++i) {
        if (code <= kLongTimes[i])
            return kDirectEntries + i;
    }
    return std::nullopt;
}

quint8 holdCode(int listIndex)
{
    if (listIndex < 0 || listIndex >= kHoldListSize)
        return 0;
    if (listIndex < kDirectEntries)
        return quint8(listIndex);
    // From 6 s on the list goes in whole seconds: 6 s is 12 half-seconds.
    return quint8(2 * (listIndex - kDirectEntries) + 12);
}

std::optional<int> holdIndex(quint8 code)
{
    if (code < kDirectEntries)
        return code;
    // Codes 11 and 12 give index 11 (6 s), 13 and 14 index 12 (7 s), so an odd code takes the
    // longer time.
    if (code <= 20)
        return kDirectEntries + (code - kDirectEntries) / 2;
    return std::nullopt;
}

quint8 relayModeByte(int listIndex)
{
    return listIndex >= 0 && listIndex < 3 ? quint8(listIndex + 1) : 1;
}

quint8 pressesByte(int listIndex)
{
    return listIndex >= 0 && listIndex < 10 ? quint8(listIndex + 1) : 1;
}

int listIndexFromByte(quint8 byte)
{
    return int(byte) - 1;
}

QByteArray encodeCode(const QString &text)
{
    const QString code = text.trimmed();
    std::array<int, kCodeCharacters> digits{};
    for (int i = 0; i < kCodeCharacters; ++i) {
        if (i >= code.size()) {
            digits[i] = DigitCode::kEnd;
            continue;
        }
        const int known = CharToDigitCode(code.at(i));
        digits[i] = known >= 0 ? known : (i == 0 ? 0 : digits[i - 1]);
    }
    // Digit codes 1 and 2 followed by end marks pack to 0x21 0xFF 0xFF 0xFF; an empty text gives
    // four 0xFF bytes.
    QByteArray bytes(kCodeBytes, '\0');
    for (int b = 0; b < kCodeBytes; ++b)
        bytes[b] = char(digits[2 * b] | (digits[2 * b + 1] << 4));
    return bytes;
}

QString decodeCode(const QByteArray &fourBytes)
{
    QString text;
    for (int b = 0; b < kCodeBytes && b < fourBytes.size(); ++b) {
        const quint8 byte = quint8(fourBytes[b]);
        // Low half first, as encodeCode packs them: 0x21 gives digit 1, then 2.
        for (const int digit : {byte & 0x0F, byte >> 4}) {
            if (digit == DigitCode::kEnd)
                return text;
            text += DigitCodeToChar(digit);
        }
    }
    return text;
}

QByteArray encode(const KeypadSettings &settings)
{
    QByteArray block(kSize, char(kUnused));
    block[0] = char(kMarker);
    for (const Field &f : kFields) {
        const QString name = QLatin1String(f.control);
        quint8 byte = 0;
        switch (f.kind) {
        case Kind::TimeList: byte = timeCode(settings.listIndex(name)); break;
        case Kind::HoldList: byte = holdCode(settings.listIndex(name)); break;
        case Kind::ModeList: byte = relayModeByte(settings.listIndex(name)); break;
        case Kind::PressesList: byte = pressesByte(settings.listIndex(name)); break;
        case Kind::Flag:
        case Kind::SwitchFlag: byte = settings.flag(name) ? 1 : 0; break;
        }
        block[f.position - 1] = char(byte);
    }
    // encodeCode returns exactly kCodeBytes bytes, so the replacement does not shift the positions
    // after it.
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
        block.replace(codeStart(n) - 1, kCodeBytes, encodeCode(settings.code(n)));
    return block;
}

Decoded decode(const QByteArray &block, KeypadSettings &settings)
{
    Decoded result;
    // Positions past the end of a short block read as 0xFF, so time and hold lists keep their
    // selection there.
    const auto at = [&block](int position) { return position <= block.size() ? quint8(block[position - 1]) : kUnused; };
    result.markerOk = at(1) == kMarker;
    for (const Field &f : kFields) {
        const QString name = QLatin1String(f.control);
        const quint8 byte = at(f.position);
        switch (f.kind) {
        case Kind::TimeList:
            if (const auto index = timeIndex(byte))
                settings.setListIndex(name, *index);
            break;
        case Kind::HoldList:
            if (const auto index = holdIndex(byte))
                settings.setListIndex(name, *index);
            break;
        case Kind::ModeList:
        case Kind::PressesList: settings.setListIndex(name, listIndexFromByte(byte)); break;
        case Kind::Flag: settings.setFlag(name, byte != 0); break;
        case Kind::SwitchFlag:
            if (byte <= 1)
                settings.setFlag(name, byte == 1);
            break;
        }
    }
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
        settings.setCode(n, decodeCode(block.mid(codeStart(n) - 1, kCodeBytes)));
    return result;
}

} // namespace KeypadBlock

KeypadIdentification KeypadIdentification::decode(const QByteArray &reply)
{
    KeypadIdentification id;
    // The bounds drop an unpaired last byte and whatever follows the eighth. The bytes 'V', 12,
    // 'X', 0 give version 12 and keypad true; the value beside 'X' is not looked at.
    for (int i = 0; i + 1 < reply.size() && i + 1 < kSize; i += 2) {
        const char tag = reply[i];
        if (tag == 'V')
            id.version = quint8(reply[i + 1]);
        else if (tag == 'X')
            id.keypad = true;
    }
    return id;
}

QString keypadFirmwareText(int value)
{
    const QString digits = ByteToDecimalText(value);
    return digits.left(1) + u'.' + digits.mid(1);
}
