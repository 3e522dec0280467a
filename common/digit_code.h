#pragma once

#include <QString>

#include <array>
#include <cstdint>

// One code per dialled character, shared by the intercom and the keypad codecs.
namespace DigitCode {
constexpr int kEnd = 15;
constexpr int kEmpty = 255;
}

// The byte value in decimal without leading zeros ("0" to "255").
QString ByteToDecimalText(int value);

// The dial character of a digit code, or an empty text for every value outside the table.
QString DigitCodeToChar(int code);

// The digit code of one dial character; -1 for a character outside the table.
// "F" is accepted only where `allowFlash` says so (telephone numbers), and means the same as "R".
int CharToDigitCode(QChar c, bool allowFlash = false);

// Writes the codes of the first `length` characters of `text` into out[first..first+length), 255 past
// its end. A character outside the table leaves its slot as it was.
template <typename Slots>
void CharsToDigitCodes(const QString &text, int length, Slots &out, int first = 0, bool allowFlash = false)
{
    for (int i = 0; i < length; ++i) {
        if (i >= text.size()) {
            out[first + i] = DigitCode::kEmpty;
            continue;
        }
        const int code = CharToDigitCode(text.at(i), allowFlash);
        if (code >= 0)
            out[first + i] = code;
    }
}
