/*
 * Estimates how long a plan of sequences still takes, from times the caller passes in. start sets
 * the plan, recordsLeft refines the rate while records run, and sequenceEnded moves to the next
 * entry; remainingMs adds up what is left. Measured rates outlast a sequence but are cleared by
 * the next start.
 */
#include "remaining_time.h"

#include "number_codec.h"

#include <algorithm>

QList<RemainingTime::Sequence> RemainingTime::all(bool write)
{
    return {{write, 0}, {write, int(numberRecordOrder().size())}};
}

void RemainingTime::start(QList<Sequence> plan, qint64 nowMs)
{
    m_plan = std::move(plan);
    m_current = m_plan.isEmpty() ? -1 : 0;
    m_sequenceStartMs = nowMs;
    m_firstLeft = m_left = -1;
    m_measuredUs[0].reset();
    m_measuredUs[1].reset();
}

void RemainingTime::stop()
{
    m_current = -1;
    m_plan.clear();
}

void RemainingTime::sequenceEnded(qint64 nowMs)
{
    if (!running())
        return;
    if (++m_current >= m_plan.size()) {
        stop();
        return;
    }
    m_sequenceStartMs = nowMs;
    m_firstLeft = m_left = -1;
}

void RemainingTime::recordsLeft(int left, qint64 nowMs)
{
    if (!running() || m_plan.at(m_current).records == 0 || left <= 0)
        return;
    // The first count is only the baseline, so the opening pauses stay out of the rate.
    if (m_firstLeft < 0) {
        m_firstLeft = left;
        m_firstLeftMs = nowMs;
    }
    m_left = left;
    // From 198 left to 188 in 1000 ms is 10 records, or 100000 µs each.
    const int done = m_firstLeft - left;
    if (done >= kMeasuredRecords)
        m_measuredUs[m_plan.at(m_current).write] = (nowMs - m_firstLeftMs) * 1000 / done;
}

qint64 RemainingTime::recordUs(bool write) const
{
    return m_measuredUs[write].value_or(write ? kWriteRecordUs : kReadRecordUs);
}

qint64 RemainingTime::knownMs(const Sequence &s) const
{
    const qint64 work = s.records > 0 ? s.records * recordUs(s.write) / 1000 : (s.write ? kWriteBlockMs : kReadBlockMs);
    return kBeginMs + work + kEndMs;
}

std::optional<qint64> RemainingTime::remainingMs(qint64 nowMs) const
{
    if (!running())
        return std::nullopt;
    const Sequence &s = m_plan.at(m_current);
    qint64 left = 0;
    // Until a first count arrives, the else branch counts down the known time; it never drops
    // below the closing pauses, even when the sequence overruns.
    if (s.records > 0 && m_left > 0)
        left = m_left * recordUs(s.write) / 1000 + kEndMs;
    else
        left = std::max<qint64>(knownMs(s) - (nowMs - m_sequenceStartMs), kEndMs);
    for (int i = m_current + 1; i < m_plan.size(); ++i)
        left += knownMs(m_plan.at(i));
    return left;
}
