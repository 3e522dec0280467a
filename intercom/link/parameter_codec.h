#pragma once

#include "intercom_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>


// The intercom's 256-byte parameter block, positions 1 to 256.
namespace ParameterBlock {
constexpr int kSize = 256;
constexpr int kSentSize = 255;      // position 256 is never sent
constexpr int kMarkerPosition = 32;
constexpr int kMarker = 85;         // the intercom's EEPROM holds valid data
}

// Slot [k-1] holds position k; positions 1 to 255 are sent.
using ParameterSlots = std::array<int, ParameterBlock::kSize>;

enum class BlockError { None, Length, Marker };

// One field of the block: its first position, the positions it takes, and the schema index of the
// setting it carries; -1 for the fields the block fills by itself (fillers, marker, day mode,
// reset counter). Position 256 lies in none.
struct BlockField {
    int position = 0;
    int width = 1;
    int setting = -1;
};
// Every field, in position order.
QList<BlockField> parameterBlockFields();

// Applies the received block to `settings`; on an error nothing changes. Leave-field rules never run.
BlockError DecodeParameterBlock(const QByteArray &receivedText, IntercomSettings &settings);

// What the communication log shows of a received block: one line per position with the raw byte,
// the service password masked; a block of the wrong length gets the one line that says so.
QStringList ParameterBlockLogLines(const QByteArray &receivedText);

// Fills positions 1 to 255 from the settings; position 256 holds 0. A value the block cannot carry
// (a short code-relay command, a non-digit in a code or time, a text holding no number) leaves
// its slot as it was.
void BuildParameterBlock(const IntercomSettings &settings, bool dayMode, const QString &resetCountText,
                         ParameterSlots &out);

// Positions 1 to 255 as the write handshake sends them: the low eight bits of each slot.
QByteArray blockBytesToSend(const ParameterSlots &block);

// The two message lines of a block error; the language layer composes the held form of the second.
UserMessage blockErrorMessage(BlockError error);

// Code-relay command of four "0"/"1" characters in one byte, first character in the two highest bits:
// "1" is 10, "0" is 01, any other character counts as "1". Nothing for a text shorter than four.
std::optional<int> bitPairFromText(const QString &text);
// Bytes that are no bit-pair code read as four zeros.
QString bitPairToText(int byte);

// External code of up to six digits in three bytes, odd digits in the low nibble; "0" is 10 and a
// missing digit 15. A byte that would hold a non-digit is left out.
std::array<std::optional<int>, 3> nibbleCodeToBytes(const QString &code);
QString bytesToNibbleCode(const std::array<int, 3> &bytes);

// Hour or minute "07" as 0x07. Nothing for a blank text or a non-digit.
std::optional<int> packedBcdFromText(const QString &text);
QString packedBcdToText(int byte);

// Relay times in half seconds: "0.5" is 1, a whole number s is 2s; nothing for other texts.
std::optional<int> halfSecondsFromText(const QString &text);
// 0 leaves the field as it is.
std::optional<QString> halfSecondsToText(int value);
