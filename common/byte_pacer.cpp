/*
 * One worker thread takes jobs from a queue in order, writes a byte, then sleeps until that byte's
 * deadline. send() only queues, so its caller does not wait for the line. The mutex guards the
 * queue and the stop flag, and one condition variable interrupts both the wait for work and the
 * sleep between bytes.
 */
#include "byte_pacer.h"

#include "precise_clock.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct BytePacer::Impl {
    struct Job {
        QByteArray bytes;
        qint64 pauseUs = 0;
        Done done;
    };

    explicit Impl(Writer w) : writer(std::move(w)) {}
    void run();
    // Sleeps to `deadline`; false when the pacer is stopping.
    bool sleepUntil(PreciseClock::Clock::time_point deadline);

    Writer writer;
    // Lives on the thread that made the pacer; results are delivered through its event queue.
    QObject home;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;
};

bool BytePacer::Impl::sleepUntil(PreciseClock::Clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    return !wake.wait_until(lock, deadline, [this] { return stopping; });
}

void BytePacer::Impl::run()
{
    PreciseClock::tightenWakeUps();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            // Tested before the queue is touched, so jobs still waiting at shutdown are dropped.
            if (stopping)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        QList<bool> results;
        results.reserve(job.bytes.size());
        auto deadline = PreciseClock::Clock::now();
        bool stopped = false;
        for (char c : std::as_const(job.bytes)) {
            if (!sleepUntil(deadline)) {
                stopped = true;
                break;
            }
            results << writer(quint8(c));
            // Taken after the writer returns: if it returns at 300 µs and the pause is 2000 µs,
            // the next byte is due at 2300 µs.
            deadline = PreciseClock::Clock::now() + std::chrono::microseconds(job.pauseUs);
        }
        if (stopped || !sleepUntil(deadline))
            return;
        // With home as the context, a call still queued when the pacer is destroyed is discarded
        // along with it.
        QMetaObject::invokeMethod(
            &home, [done = std::move(job.done), results = std::move(results)]() mutable { done(std::move(results)); },
            Qt::QueuedConnection);
    }
}

BytePacer::BytePacer(Writer writer) : d(std::make_unique<Impl>(std::move(writer)))
{
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

BytePacer::~BytePacer()
{
    {
        // Without the lock the worker could test the flag, miss the notification and go on
        // sleeping.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->thread.join();
}

void BytePacer::send(QByteArray bytes, qint64 pauseUs, Done done)
{
    {
        std::lock_guard lock(d->mutex);
        d->jobs.push_back({std::move(bytes), pauseUs, std::move(done)});
    }
    d->wake.notify_all();
}
