#pragma once

#include "keypad_settings.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The keypad's 128-byte settings block and the byte codes inside it. Positions are 1-based, in
// the order the bytes travel in both directions. No I/O here.
namespace KeypadBlock {

constexpr int kSize = 128;
constexpr quint8 kMarker = 0x55;
constexpr quint8 kUnused = 0xFF;
constexpr int kCodeBytes = 4;
// Start positions of the first code of each relay; the others follow every four bytes.
constexpr int kKeypadCodesStart = 33;
constexpr int kDoorPhoneCodesStart = 81;

// Switching times (the time list) in whole seconds, 0 standing for 0.5 s. Writing: no selection
// gives 0xFF and an index past the list gives 5. Reading: a byte between two entries selects
// the longer one; 100 and above leave the selection (nullopt).
quint8 timeCode(int listIndex);
std::optional<int> timeIndex(quint8 code);

// Hold times (the hold list) in half-seconds. Writing: an index outside the list gives 0.
// Reading: 21 and above leave the selection.
quint8 holdCode(int listIndex);
std::optional<int> holdIndex(quint8 code);

// Relay mode (1 one pulse, 2 two pulses, 3 on-off) and time between presses (1–10 s):
// the list index + 1; an index outside the list gives 1.
quint8 relayModeByte(int listIndex);
quint8 pressesByte(int listIndex);
// Both read back as byte − 1; 0 selects nothing, and so does a byte past the list.
int listIndexFromByte(quint8 byte);

// A relay code of up to eight characters, two 4-bit digit codes per byte, the earlier in the
// low half; 15 ends the code. Encoding trims the text; a character outside the digit-code
// table repeats the code before it (0 at the first position).
QByteArray encodeCode(const QString &text);
// Stops at the first end mark or after eight characters.
QString decodeCode(const QByteArray &fourBytes);

// The block to write: the marker, the settings and 0xFF in the reserved positions.
QByteArray encode(const KeypadSettings &settings);

// Applies a read block to the settings. A block that does not start with the marker is
// decoded all the same; `markerOk` says whether it did.
struct Decoded {
    bool markerOk = true;
};
Decoded decode(const QByteArray &block, KeypadSettings &settings);

} // namespace KeypadBlock

// The eight-byte reply to the identification request: four pairs of a tag and a value.
struct KeypadIdentification {
    static constexpr int kSize = 8;
    std::optional<int> version; // the value of the last "V" pair
    bool keypad = false;        // an "X" pair came

    static KeypadIdentification decode(const QByteArray &reply);
};

// The firmware version as the status bar shows it: the decimal value with a point after its
// first digit ("1.2" for 12, "1.05" for 105, "5." for 5).
QString keypadFirmwareText(int value);
