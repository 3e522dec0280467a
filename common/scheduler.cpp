#include "scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

struct QtScheduler::Impl {
    QElapsedTimer clock;
    TaskId next = 1;
    QHash<TaskId, QTimer *> timers;
};

QtScheduler::QtScheduler() : d(new Impl)
{
    d->clock.start();
}

QtScheduler::~QtScheduler()
{
    for (QTimer *t : std::as_const(d->timers))
        delete t;
    delete d;
}

qint64 QtScheduler::nowMs() const
{
    return d->clock.elapsed();
}

qint64 QtScheduler::nowUs() const
{
    return d->clock.nsecsElapsed() / 1000;
}

Scheduler::TaskId QtScheduler::after(qint64 ms, std::function<void()> task)
{
    const TaskId id = d->next++;
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, task = std::move(task)] {
        if (QTimer *t = d->timers.take(id))
            t->deleteLater();
        task();
    });
    d->timers.insert(id, timer);
    timer->start(int(qMax<qint64>(0, ms)));
    return id;
}

Scheduler::TaskId QtScheduler::afterUs(qint64 us, std::function<void()> task)
{
    // Qt timers count whole milliseconds; round so paced output never runs ahead of the line.
    return after((us + 999) / 1000, std::move(task));
}

void QtScheduler::cancel(TaskId id)
{
    if (QTimer *t = d->timers.take(id)) {
        t->stop();
        t->deleteLater();
    }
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
            m_nowUs = until;
            return done();
        }
    }
    return true;
}
