#pragma once

#include "comm_controller.h"
#include "protocol.h"

#include <QList>
#include <QtGlobal>

#include <optional>

// The time a run of sequences still needs (Read all, Write all, a write with its backup and its
// read-back), for the figure beside the progress bar. A sequence still to come counts at its
// known time on the line; the records of the one under way count at the rate measured so far,
// and once records of one direction have been measured, the later ones of that direction count
// at the measured rate too.
class RemainingTime {
public:
    struct Sequence {
        bool write = false;
        int records = 0; // 0: the parameter block
    };

    // The pauses of BeginSequence and EndSequence around every sequence.
    static constexpr qint64 kBeginMs = CommController::kBracketFirstMs + CommController::kBracketSecondMs;
    static constexpr qint64 kEndMs =
        CommController::kEndPauseMs + CommController::kBracketFirstMs + CommController::kBracketSecondMs;
    // Known times at 9600 bit/s: every byte sent is followed by the protocol's pause, a reply
    // takes its bytes' time on the wire, and the exchange tick notices it.
    static constexpr qint64 kByteUs = Protocol::kByteTimeUs;
    static constexpr qint64 kSentByteUs = Protocol::kBytePauseMs * 1000;
    static constexpr qint64 kTickUs = CommController::kExchangeIntervalMs * 1000;
    // "R" "P", then 256 bytes.
    static constexpr qint64 kReadBlockMs = (2 * kSentByteUs + Protocol::kBlockLength * kByteUs + kTickUs) / 1000;
    // "W" "P", then each byte answered by "D" before the next goes.
    static constexpr qint64 kWriteBlockMs =
        (2 * kSentByteUs + Protocol::kBlockLength * (kSentByteUs + kByteUs + kTickUs)) / 1000;
    // "R" "T" n, then 24 bytes.
    static constexpr qint64 kReadRecordUs = 3 * kSentByteUs + Protocol::kNumberLength * kByteUs + kTickUs;
    // "W" "T" n and 24 bytes, then "Z".
    static constexpr qint64 kWriteRecordUs = (3 + Protocol::kNumberLength) * kSentByteUs + kByteUs + kTickUs;
    // Records measured before their rate replaces the known one.
    static constexpr int kMeasuredRecords = 3;

    // Read all, Write all: the block, then the 198 records.
    static QList<Sequence> all(bool write);

    void start(QList<Sequence> plan, qint64 nowMs);
    void stop();
    bool running() const { return m_current >= 0; }
    // One sequence ended; the next one of the plan begins. Past the last, the estimate stops.
    void sequenceEnded(qint64 nowMs);
    // The records of the sequence under way still to go, as the controller counts them.
    void recordsLeft(int left, qint64 nowMs);
    // The time still needed; nothing while the estimate does not run.
    std::optional<qint64> remainingMs(qint64 nowMs) const;

private:
    qint64 recordUs(bool write) const;
    qint64 knownMs(const Sequence &s) const;

    QList<Sequence> m_plan;
    int m_current = -1;
    qint64 m_sequenceStartMs = 0;
    // The first count of the records stage under way and when it was seen; -1 before.
    int m_firstLeft = -1;
    qint64 m_firstLeftMs = 0;
    int m_left = -1;
    std::optional<qint64> m_measuredUs[2]; // per record, read and write
};
