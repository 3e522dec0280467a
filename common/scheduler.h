#pragma once

#include <QtGlobal>

#include <functional>
#include <map>

// "Run this after N ms". The controller, the upload state machines and the emulators never
// sleep or spin the event loop: every pause of the device protocols is a scheduled step.
// The programs run on precise Qt timers; tests run on a virtual clock that covers a whole
// Read all in milliseconds of real time.
class Scheduler {
public:
    using TaskId = quint64;
    virtual ~Scheduler() = default;

    virtual qint64 nowMs() const = 0;
    // Microseconds, for pacing bytes at the line's rate.
    virtual qint64 nowUs() const = 0;
    virtual TaskId after(qint64 ms, std::function<void()> task) = 0;
    virtual TaskId afterUs(qint64 us, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;
};

// Tasks run on the event loop of the thread that made the scheduler. A thread of its own sleeps
// to each task's deadline and hands the task over, so a pause ends within a few tens of
// microseconds of its time; the event loop's own timers count whole milliseconds and end late.
class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    qint64 nowMs() const override;
    qint64 nowUs() const override;
    TaskId after(qint64 ms, std::function<void()> task) override;
    TaskId afterUs(qint64 us, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    struct Impl;
    Impl *d;
};

// A clock that only moves when a test moves it. Tasks due at the same time run in the order
// they were scheduled.
class VirtualScheduler : public Scheduler {
public:
    qint64 nowMs() const override { return m_nowUs / 1000; }
    qint64 nowUs() const override { return m_nowUs; }
    TaskId after(qint64 ms, std::function<void()> task) override { return afterUs(ms * 1000, std::move(task)); }
    TaskId afterUs(qint64 us, std::function<void()> task) override;
    void cancel(TaskId id) override;

    // Runs every task due within the next `ms` and leaves the clock there.
    void advance(qint64 ms);
    // Runs tasks in time order until `done` holds or `limitMs` has passed; true when `done` held.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs);
    bool idle() const { return m_tasks.empty(); }

private:
    bool runNext(qint64 untilUs);

    qint64 m_nowUs = 0;
    TaskId m_next = 1;
    std::multimap<std::pair<qint64, TaskId>, std::function<void()>> m_tasks;
};
