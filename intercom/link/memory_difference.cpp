/*
 * Works out which settings differ between this program's data and what an intercom holds, and
 * builds the bytes that would change the intercom. memoryToWrite encodes the settings over the
 * intercom's own bytes, compareMemories turns differing bytes into per-setting entries, and
 * chosenToWrite reduces the write to the entries picked from that list. applyMemory goes the other
 * way, from bytes to settings, and the comparison uses it to show the intercom's values as text.
 * Block positions count from 1 throughout, while the byte arrays behind them count from 0. The
 * memories are passed in and returned by value or const reference, so the only state kept between
 * calls is two constant tables.
 */
#include "memory_difference.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kDayModePosition = 28;
constexpr int kResetHighPosition = 30;
constexpr int kResetLowPosition = 31;

// The field that holds each block position, by index into parameterBlockFields(); -1 for 256.
const std::array<int, ParameterBlock::kSize + 1> &fieldAt()
{
    // Built once, on first use. It has one element more than the block has bytes so that a 1-based
    // position indexes it directly; element 0 is never filled and stays -1.
    static const std::array<int, ParameterBlock::kSize + 1> table = [] {
        std::array<int, ParameterBlock::kSize + 1> t;
        t.fill(-1);
        const QList<BlockField> fields = parameterBlockFields();
        for (int f = 0; f < fields.size(); ++f) {
            // A field covers as many positions as its width, so a four-byte field at 7 puts its
            // index at 7, 8, 9 and 10. That is how several differing bytes later lead back to one
            // setting.
            for (int k = 0; k < fields[f].width; ++k)
                t[fields[f].position + k] = f;
        }
        return t;
    }();
    return table;
}

int byteAt(const QByteArray &block, int position)
{
    // The cast keeps bytes above 127 from turning negative where char is signed. The position must
    // lie inside the block, so callers check hasBlock first.
    return quint8(block.at(position - 1));
}

SettingDifference settingDifference(int setting, const IntercomSettings &ours, const IntercomSettings &theirs)
{
    // Both values are read by the same schema index, so the two settings objects must share a
    // schema. Positions, raw bytes and the record number are left for the caller to fill in.
    const SettingDef &d = ours.schema().settings().at(setting);
    SettingDifference diff;
    diff.setting = setting;
    diff.control = d.name;
    diff.tag = d.tag;
    diff.caption = d.caption;
    diff.ourValue = ours.valueText(setting);
    diff.intercomValue = theirs.valueText(setting);
    return diff;
}

} // namespace

bool IntercomMemory::blockValid() const
{
    // hasBlock comes first because byteAt would read past the end of an empty or short block.
    return hasBlock() && byteAt(block, ParameterBlock::kMarkerPosition) == ParameterBlock::kMarker;
}

const QList<int> &positionsLeftOut()
{
    static const QList<int> positions = {kDayModePosition, kResetHighPosition, kResetLowPosition, ParameterBlock::kSize};
    return positions;
}

bool isComparedPosition(int position)
{
    // The range test also turns away 0 and negative positions, which name no byte.
    return position >= 1 && position <= ParameterBlock::kSize && !positionsLeftOut().contains(position);
}

ParameterSlots blockSlots(const QByteArray &block)
{
    ParameterSlots cells{};
    // A short block leaves its remaining slots at 0, and bytes beyond the block size are ignored.
    for (int k = 0; k < ParameterBlock::kSize && k < block.size(); ++k)
        cells[k] = quint8(block.at(k));
    return cells;
}

QByteArray slotsBlock(const ParameterSlots &values)
{
    QByteArray block(ParameterBlock::kSize, '\0');
    // Slots are ints and may lie outside a byte; a slot of -1 becomes 255.
    for (int k = 0; k < ParameterBlock::kSize; ++k)
        block[k] = char(values[k] & 0xFF);
    return block;
}

IntercomMemory memoryToWrite(const IntercomSettings &settings, const IntercomMemory &intercom)
{
    IntercomMemory out;
    if (intercom.hasBlock()) {
        // Starting from the intercom's bytes matters: the builder skips a setting whose text it
        // cannot encode, and the old byte then stays and shows no difference.
        ParameterSlots cells = blockSlots(intercom.block);
        // Day mode and reset count are the intercom's own, and left out of every comparison.
        BuildParameterBlock(settings, false, QString(), cells);
        out.block = slotsBlock(cells);
    }
    for (auto it = intercom.records.cbegin(); it != intercom.records.cend(); ++it) {
        // The same idea for records: the slots start as the intercom's bytes, so a record number
        // without a setting comes out with the bytes it came in with.
        NumberSlots cells{};
        for (int k = 0; k < kNumberRecordSize && k < it.value().size(); ++k)
            cells[k] = quint8(it.value().at(k));
        BuildNumberRecord(settings, it.key(), cells);
        QByteArray record(kNumberRecordSize, '\0');
        for (int k = 0; k < kNumberRecordSize; ++k)
            record[k] = char(cells[k] & 0xFF);
        out.records.insert(it.key(), record);
    }
    return out;
}

QList<SettingDifference> compareMemories(const IntercomMemory &ours, const IntercomMemory &intercom,
                                         const IntercomSettings &ourSettings)
{
    // The intercom's values as reading it would show them, marker or not: the bytes are what counts.
    IntercomSettings theirs = ourSettings;
    // The marker is mended only in this copy, so that decoding is not refused. The byte comparison
    // below uses the untouched block, where a bad marker still shows up as a bare position.
    IntercomMemory readable = intercom;
    if (readable.hasBlock())
        readable.block[ParameterBlock::kMarkerPosition - 1] = char(ParameterBlock::kMarker);
    applyMemory(readable, theirs);

    QList<SettingDifference> settings;
    QList<SettingDifference> bare;
    if (ours.hasBlock() && intercom.hasBlock()) {
        const QList<BlockField> fields = parameterBlockFields();
        // Keyed by field index, so one setting gives one entry however many of its bytes differ.
        // If positions 8 and 10 of the field at 7 differ, the entry lists both and carries all
        // four bytes of each side.
        QMap<int, SettingDifference> byField;
        for (int position = 1; position <= ParameterBlock::kSize; ++position) {
            if (!isComparedPosition(position) || byteAt(ours.block, position) == byteAt(intercom.block, position))
                continue;
            const int f = fieldAt()[position];
            // Fillers and the marker belong to a field without a setting, so they are reported by
            // position with their raw byte values.
            if (f < 0 || fields[f].setting < 0) {
                SettingDifference diff;
                diff.tag = QStringLiteral("Par.%1").arg(position);
                diff.positions = {position};
                diff.ourValue = QString::number(byteAt(ours.block, position));
                diff.intercomValue = QString::number(byteAt(intercom.block, position));
                diff.ourBytes = ours.block.mid(position - 1, 1);
                diff.intercomBytes = intercom.block.mid(position - 1, 1);
                bare.append(diff);
                continue;
            }
            auto it = byField.find(f);
            if (it == byField.end()) {
                SettingDifference diff = settingDifference(fields[f].setting, ourSettings, theirs);
                diff.ourBytes = ours.block.mid(fields[f].position - 1, fields[f].width);
                diff.intercomBytes = intercom.block.mid(fields[f].position - 1, fields[f].width);
                it = byField.insert(f, diff);
            }
            it->positions.append(position);
        }
        settings = byField.values();
    }
    for (auto it = ours.records.cbegin(); it != ours.records.cend(); ++it) {
        // A record missing on the intercom's side was not read, so nothing can be said about it
        // and it gives no difference.
        const auto theirsRecord = intercom.records.constFind(it.key());
        if (theirsRecord == intercom.records.cend() || *theirsRecord == it.value())
            continue;
        const int setting = ourSettings.schema().indexOf(numberControlForRecord(it.key()));
        if (setting < 0)
            continue;
        SettingDifference diff = settingDifference(setting, ourSettings, theirs);
        diff.record = it.key();
        diff.ourBytes = it.value();
        diff.intercomBytes = *theirsRecord;
        settings.append(diff);
    }
    // Parameters and numbers were gathered separately, so sorting by schema index mixes them into
    // file order. The bare entries stay out of the sort because their index of -1 would put them
    // first.
    std::stable_sort(settings.begin(), settings.end(),
                     [](const SettingDifference &a, const SettingDifference &b) { return a.setting < b.setting; });
    return settings + bare;
}

QList<SettingDifference> compareWithIntercom(const IntercomSettings &settings, const IntercomMemory &intercom)
{
    return compareMemories(memoryToWrite(settings, intercom), intercom, settings);
}

IntercomMemory chosenToWrite(const IntercomMemory &toWrite, const IntercomMemory &intercom,
                             const QList<SettingDifference> &chosen)
{
    IntercomMemory out;
    for (const SettingDifference &diff : chosen) {
        if (diff.isParameter()) {
            if (!toWrite.hasBlock() || !intercom.hasBlock())
                continue;
            // The block is copied only when the first parameter turns up, so a choice of numbers
            // alone leaves it empty and no block is sent.
            if (out.block.isEmpty())
                out.block = intercom.block;
            // Only the listed positions are taken over. Every other byte stays as the intercom has
            // it, including differences that were not chosen.
            for (int position : diff.positions)
                out.block[position - 1] = toWrite.block.at(position - 1);
        } else if (toWrite.records.contains(diff.record)) {
            out.records.insert(diff.record, toWrite.records.value(diff.record));
        }
    }
    return out;
}

bool applyMemory(const IntercomMemory &memory, IntercomSettings &settings)
{
    // A memory without a complete block counts as valid. The records are applied even when the
    // block is refused, and their own results do not affect the return value.
    bool valid = true;
    if (memory.hasBlock())
        valid = DecodeParameterBlock(memory.block, settings) == BlockError::None;
    for (auto it = memory.records.cbegin(); it != memory.records.cend(); ++it)
        DecodeNumberRecord(it.value(), it.key(), settings);
    return valid;
}
