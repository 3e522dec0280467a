/*
 * Checks a scheduler with virtual time and coroutine steps that wait on it. The clock moves only
 * through advance and runUntil, so the expected times are exact and nothing really sleeps.
 */
#include "scheduler.h"
#include "step_task.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Sleep {
    VirtualScheduler &s;
    qint64 ms;
    bool await_ready() const { return false; }
    // Leaves the coroutine suspended and makes its resumption an ordinary task, so it continues
    // inside advance when its time comes.
    void await_suspend(std::coroutine_handle<> h) { s.after(ms, [h] { h.resume(); }); }
    void await_resume() const {}
};

StepTask inner(VirtualScheduler &s, QStringList &trace)
{
    trace << QStringLiteral("inner start %1").arg(s.nowMs());
    co_await Sleep{s, 5};
    trace << QStringLiteral("inner end %1").arg(s.nowMs());
}

StepTask outer(VirtualScheduler &s, QStringList &trace)
{
    trace << QStringLiteral("outer start %1").arg(s.nowMs());
    co_await inner(s, trace);
    co_await inner(s, trace);
    trace << QStringLiteral("outer end %1").arg(s.nowMs());
}

StepTask immediate(QStringList &trace)
{
    trace << "immediate";
    co_return;
}

} // namespace

TEST(VirtualScheduler, RunsTasksInTimeThenSchedulingOrder)
{
    VirtualScheduler s;
    QStringList trace;
    s.after(10, [&] { trace << "b"; });
    // "c" is scheduled at 5 for time 10, the same time as "b". It runs second because "b" was
    // scheduled earlier.
    s.after(5, [&] { trace << "a"; s.after(5, [&] { trace << "c"; }); });
    const auto cancelled = s.after(7, [&] { trace << "never"; });
    s.cancel(cancelled);
    s.advance(9);
    EXPECT_EQ(trace, QStringList({"a"}));
    EXPECT_EQ(s.nowMs(), 9);
    s.advance(1);
    EXPECT_EQ(trace, QStringList({"a", "b", "c"}));
    EXPECT_TRUE(s.idle());

    bool done = false;
    s.after(100, [&] { done = true; });
    EXPECT_FALSE(s.runUntil([&] { return done; }, 50));
    // The wait gave up after its full 50 ms, at 10 + 50.
    EXPECT_EQ(s.nowMs(), 60);
    EXPECT_TRUE(s.runUntil([&] { return done; }, 1000));
    // The task was due at 10 + 100, and the clock stops there instead of using up the limit.
    EXPECT_EQ(s.nowMs(), 110);
}

TEST(StepTask, AwaitedStepsRunInOrderAndInTime)
{
    VirtualScheduler s;
    QStringList trace;
    const StepTask t = outer(s, trace);
    EXPECT_FALSE(t.done());
    // The step starts running when called and returns here at its first sleep.
    EXPECT_EQ(trace, QStringList({"outer start 0", "inner start 0"}));
    s.advance(20);
    EXPECT_TRUE(t.done());
    EXPECT_EQ(trace, QStringList({"outer start 0", "inner start 0", "inner end 5", "inner start 5", "inner end 10",
                                  "outer end 10"}));
    EXPECT_TRUE(immediate(trace).done()) << "a step without pauses ends at once";
}
