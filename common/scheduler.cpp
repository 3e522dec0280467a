/*
 * Runs delayed tasks against a real clock or a virtual one. In the real one, a timer thread sleeps
 * until the earliest deadline and posts that task's id to the owning thread, which looks up the
 * function and runs it. Only ids and deadlines cross the mutex; the functions stay in a table
 * without a lock, so scheduling and cancelling belong on the owning thread.
 */
#include "scheduler.h"

#include "precise_clock.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

struct QtScheduler::Impl {
    void run();
    void fire(TaskId id);
    qint64 nowNs() const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(PreciseClock::Clock::now() - start).count();
    }

    const PreciseClock::Clock::time_point start = PreciseClock::Clock::now();
    // Lives on the owning thread; due tasks are delivered through its event queue.
    QObject home;
    // Owning thread only.
    TaskId next = 1;
    QHash<TaskId, std::function<void()>> tasks;
    // Shared with the timer thread.
    std::mutex mutex;
    std::condition_variable wake;
    // Ordered by deadline, then id: the first entry is the next due, and equal deadlines keep
    // scheduling order.
    std::set<std::pair<qint64, TaskId>> due; // nanoseconds since `start`
    bool stopping = false;
    std::thread thread;
};

void QtScheduler::Impl::run()
{
    PreciseClock::tightenWakeUps();
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (due.empty()) {
            wake.wait(lock);
            continue;
        }
        // A copy, because the set may change while the wait releases the mutex, and the erase
        // below destroys the entry.
        const auto [atNs, id] = *due.begin();
        if (nowNs() < atNs) {
            // An earlier task or the end wakes the thread before the deadline.
            wake.wait_until(lock, start + std::chrono::nanoseconds(atNs));
            continue;
        }
        due.erase(due.begin());
        QMetaObject::invokeMethod(&home, [this, id = id] { fire(id); }, Qt::QueuedConnection);
    }
}

void QtScheduler::Impl::fire(TaskId id)
{
    auto it = tasks.find(id);
    if (it == tasks.end())
        return;
    // Moved out and erased before the call, since the task may schedule or cancel others and so
    // change the table.
    std::function<void()> task = std::move(it.value());
    tasks.erase(it);
    task();
}

QtScheduler::QtScheduler() : d(new Impl)
{
    d->thread = std::thread([impl = d] { impl->run(); });
}

QtScheduler::~QtScheduler()
{
    {
        std::lock_guard lock(d->mutex);
        // Set under the mutex, so the thread cannot miss the wake-up between testing the flag and
        // starting to wait.
        d->stopping = true;
    }
    d->wake.notify_all();
    d->thread.join();
    delete d;
}

qint64 QtScheduler::nowMs() const
{
    return d->nowNs() / 1000000;
}

qint64 QtScheduler::nowUs() const
{
    return d->nowNs() / 1000;
}

Scheduler::TaskId QtScheduler::after(qint64 ms, std::function<void()> task)
{
    return afterUs(ms * 1000, std::move(task));
}

Scheduler::TaskId QtScheduler::afterUs(qint64 us, std::function<void()> task)
{
    const TaskId id = d->next++;
    d->tasks.insert(id, std::move(task));
    {
        std::lock_guard lock(d->mutex);
        d->due.emplace(d->nowNs() + qMax<qint64>(0, us) * 1000, id);
    }
    d->wake.notify_all();
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    // A deadline already passed to the event queue finds no task and does nothing.
    d->tasks.remove(id);
}

Scheduler::TaskId VirtualScheduler::afterUs(qint64 us, std::function<void()> task)
{
    const TaskId id = m_next++;
    m_tasks.emplace(std::make_pair(m_nowUs + qMax<qint64>(0, us), id), std::move(task));
    return id;
}

void VirtualScheduler::cancel(TaskId id)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->first.second == id) {
            m_tasks.erase(it);
            return;
        }
    }
}

bool VirtualScheduler::runNext(qint64 untilUs)
{
    if (m_tasks.empty() || m_tasks.begin()->first.first > untilUs)
        return false;
    auto node = m_tasks.extract(m_tasks.begin());
    // The clock stands at the task's own deadline while it runs: a task due at 5000 us that asks
    // for 2000 more gets 7000, still inside an advance of 10 ms.
    m_nowUs = node.key().first;
    node.mapped()();
    return true;
}

void VirtualScheduler::advance(qint64 ms)
{
    const qint64 until = m_nowUs + ms * 1000;
    while (runNext(until)) {
    }
    m_nowUs = until;
}

bool VirtualScheduler::runUntil(const std::function<bool()> &done, qint64 limitMs)
{
    const qint64 until = m_nowUs + limitMs * 1000;
    while (!done()) {
        if (!runNext(until)) {
            // No task is left within the limit; the clock moves there first, as the condition may
            // depend on the time.
            m_nowUs = until;
            return done();
        }
    }
    return true;
}
