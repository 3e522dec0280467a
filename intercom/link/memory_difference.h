#pragma once

#include "intercom_settings.h"
#include "number_codec.h"
#include "parameter_codec.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// What an intercom holds, byte for byte, as far as it was read; or what was, or would be,
// written to it.
struct IntercomMemory {
    QByteArray block;              // the parameter block, positions 1 to 256; empty when not read
    QMap<int, QByteArray> records; // number records by record number, 24 bytes each

    bool hasBlock() const { return block.size() == ParameterBlock::kSize; }
    // A block whose marker says the EEPROM holds valid data.
    bool blockValid() const;
};

// The block positions no comparison looks at: 28 (day mode) and 30, 31 (reset counter), which the
// intercom fills from its own state when it sends the block and never takes from a write, and
// 256, which is never written.
const QList<int> &positionsLeftOut();
bool isComparedPosition(int position);

// One setting whose bytes differ between two memories, or one block position that carries no
// setting (a filler, the marker).
struct SettingDifference {
    int setting = -1;      // schema index; -1 for a bare block position
    QString control;       // "Edit59", the group box of a choice; empty for a bare position
    QString tag;           // "Dton"; "Par.76" for a bare position
    QString caption;       // the schema's English caption; empty for a bare position
    int record = 0;        // number record; 0 for the parameter block
    QList<int> positions;  // the differing block positions
    QString ourValue;      // as the settings file stores it: the file's value, or what was sent
    QString intercomValue; // the intercom's, decoded from its bytes; a bare position's byte in decimal
    QByteArray ourBytes;   // every byte of the setting's field or record, on each side
    QByteArray intercomBytes;

    bool isParameter() const { return record == 0; }
};

// What writing `settings` would send, seen against what the intercom holds: the block built over
// the intercom's own block (a value the block cannot carry keeps the intercom's byte), and each
// record the intercom memory holds, built over its bytes.
IntercomMemory memoryToWrite(const IntercomSettings &settings, const IntercomMemory &intercom);

// `ours` against `intercom`, block position by position where both hold a block, and record by
// record where both hold the record; each difference as the setting it encodes, in the settings
// file's order, bare positions last. Our values are those of `ourSettings`; the intercom's are
// decoded from its bytes over a copy of them (a block with a bad marker is decoded all the same).
QList<SettingDifference> compareMemories(const IntercomMemory &ours, const IntercomMemory &intercom,
                                         const IntercomSettings &ourSettings);

// What writing the settings would change in the intercom.
QList<SettingDifference> compareWithIntercom(const IntercomSettings &settings, const IntercomMemory &intercom);

// What to send to write `chosen` alone: the intercom's own block with the chosen settings'
// positions taken from `toWrite` (no block when none of them is a parameter), and the chosen
// records.
IntercomMemory chosenToWrite(const IntercomMemory &toWrite, const IntercomMemory &intercom,
                             const QList<SettingDifference> &chosen);

// Applies the memory to `settings` as reading the intercom does: the block, then each record.
// False, and the block not applied, when the block is there but its marker is not valid.
bool applyMemory(const IntercomMemory &memory, IntercomSettings &settings);

// The block as the builder's slots, and back as bytes (the low eight bits of each slot).
ParameterSlots blockSlots(const QByteArray &block);
QByteArray slotsBlock(const ParameterSlots &values);
