/*
 * Runs a scheduler and a byte pacer against the real clock and a live Qt event loop. Callbacks
 * meant for the test's thread can only run while spinUntil pumps events, so each test waits there
 * for its condition. The pacer calls its write function on another thread, which is why everything
 * recorded there is guarded by a mutex. Times are checked as lower bounds, so a slow machine
 * cannot fail a test by running late.
 */
#include "byte_pacer.h"
#include "scheduler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace {

QCoreApplication &app()
{
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so all
    // three are static like the instance itself.
    static int argc = 1;
    static char name[] = "test_common";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Runs the event loop until `done` holds; the bound only ends a hung test.
bool spinUntil(const std::function<bool()> &done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // Asks once more, so a condition met in the very last round still counts.
    return done();
}

struct Written {
    quint8 byte;
    std::chrono::steady_clock::time_point at;
    Qt::HANDLE thread;
};

} // namespace

TEST(QtScheduler, RunsDueTasksOnItsOwnThreadInTimeThenSchedulingOrderAndNeverEarly)
{
    app();
    QtScheduler s;
    QStringList trace;
    QList<qint64> lateness;
    auto track = [&](const QString &name, qint64 dueUs) {
        return [&, name, dueUs] {
            EXPECT_EQ(QThread::currentThread(), app().thread());
            trace << name;
            // t0 is read before anything is scheduled, so the real due time is at or after dueUs
            // and a negative value means the task ran early.
            lateness << s.nowUs() - dueUs;
        };
    };
    const qint64 t0 = s.nowUs();
    // Scheduled out of time order on purpose: "c" comes first here but is due last, while "a" and
    // "b" share a due time and must keep their calling order.
    s.afterUs(3000, track("c", t0 + 3000));
    s.afterUs(1000, track("a", t0 + 1000));
    s.afterUs(1000, track("b", t0 + 1000));
    s.cancel(s.afterUs(2000, track("never", t0)));
    s.afterUs(2000, [&] { trace << "d"; s.afterUs(0, track("e", s.nowUs())); });
    ASSERT_TRUE(spinUntil([&] { return trace.size() == 5; }));
    EXPECT_GT(trace.indexOf("e"), trace.indexOf("d"));
    // A task that a task schedules runs after it; whether before "c" depends on how late "d" ran.
    trace.removeOne("e");
    EXPECT_EQ(trace, QStringList({"a", "b", "d", "c"}));
    for (qint64 late : lateness)
        EXPECT_GE(late, 0) << "a task ran before its time";
}

TEST(BytePacer, WritesOnItsThreadKeepsEveryPauseAndReportsEachByteOnTheOwnersThread)
{
    app();
    std::mutex mutex;
    std::vector<Written> written;
    // Declared after the mutex and the vector that its write function uses, so it is destroyed
    // before them.
    BytePacer pacer([&](quint8 b) {
        std::lock_guard lock(mutex);
        written.push_back({b, std::chrono::steady_clock::now(), QThread::currentThreadId()});
        // Refusing 'X' must show up as one false in the middle of "AXB" without stopping the 'B'
        // behind it.
        return b != 'X';
    });

    const struct { QByteArray bytes; qint64 pauseUs; QList<bool> results; } cases[] = {
        {"WT\x05", 2000, {true, true, true}},
        {"AXB", 500, {true, false, true}},
        {"~", 10000, {true}},
    };
    for (const auto &c : cases) {
        {
            std::lock_guard lock(mutex);
            written.clear();
        }
        QList<bool> results;
        bool done = false;
        std::chrono::steady_clock::time_point doneAt;
        pacer.send(c.bytes, c.pauseUs, [&](QList<bool> r) {
            EXPECT_EQ(QThread::currentThread(), app().thread());
            results = r;
            doneAt = std::chrono::steady_clock::now();
            done = true;
        });
        ASSERT_TRUE(spinUntil([&] { return done; })) << c.bytes.constData();
        EXPECT_EQ(results, c.results) << c.bytes.constData();
        std::lock_guard lock(mutex);
        ASSERT_EQ(written.size(), size_t(c.bytes.size()));
        const auto pause = std::chrono::microseconds(c.pauseUs);
        for (size_t k = 0; k < written.size(); ++k) {
            EXPECT_EQ(written[k].byte, quint8(c.bytes.at(qsizetype(k))));
            EXPECT_NE(written[k].thread, QThread::currentThreadId()) << "bytes go out on the pacer's thread";
            if (k > 0) {
                EXPECT_GE(written[k].at - written[k - 1].at, pause) << "pause after byte " << k;
            }
        }
        // For the one-byte case this is the only pause check, since the loop compares pairs of
        // bytes.
        EXPECT_GE(doneAt - written.back().at, pause) << "the last byte's pause is kept too";
    }
}

TEST(BytePacer, StoppingDropsWhatWaitsAndNeverReports)
{
    app();
    int writes = 0;
    bool reported = false;
    {
        std::mutex mutex;
        BytePacer pacer([&](quint8) {
            std::lock_guard lock(mutex);
            ++writes;
            return true;
        });
        // With a one-second pause the pacer is destroyed long before a second 'P' is due, and "Q"
        // is still waiting behind the first batch.
        pacer.send(QByteArray(50, 'P'), 1'000'000, [&](QList<bool>) { reported = true; });
        pacer.send("Q", 0, [&](QList<bool>) { reported = true; });
        ASSERT_TRUE(spinUntil([&] {
            std::lock_guard lock(mutex);
            return writes > 0;
        }));
    }
    // A report already queued for this thread would be delivered here, so the check below would
    // catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(reported);
}
