// The event loop's largest delay while Write all and both firmware uploads run against the demo
// intercom in real time: the program's scheduler on Qt's event loop, the emulated line paced at
// 9600 bit/s, as `VorixSet --demo` runs them. Two probes measure the loop: a thread posts an
// event every millisecond and the loop notes how late it is delivered, and a precise 1 ms timer
// notes how late it fires. Goal: no delay over 20 ms.
//
// A delay is either the program's own work or the system giving the CPU to another process. So
// that the two can be told apart, every event the loop delivers is timed, in wall time and in the
// thread's CPU time, and the longest is named with its receiver: that is what blocks. A first
// phase runs the probes on an idle loop: what the machine alone adds.
//
// Usage: bench_event_loop [--pages N] [--packets N] [--idle MS]
//   --pages   program pages of the bootloader image (256 bytes each; default 48)
//   --packets packets of the character-handshake image (8 code bytes each; default 256)
//   --idle    length of the idle phase (default 10000)

#include "configurator.h"
#include "device_connection.h"
#include "firmware_upgrade.h"
#include "hex_loader.h"
#include "scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

constexpr qint64 kGoalUs = 20'000;
constexpr auto kProbeInterval = std::chrono::milliseconds(1);
// Positions in the shipped English model list: 1 is an older intercom, 3 has the chip set.
constexpr int kOlderModel = 1;
constexpr int kChipSetModel = 3;

QElapsedTimer g_clock;

qint64 nowUs()
{
    return g_clock.nsecsElapsed() / 1000;
}

qint64 threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// The longest single event the loop delivered.
struct LongestEvent {
    qint64 wallUs = 0;
    qint64 cpuUs = 0;
    std::string what;
};

// Times every event it delivers; the loop can do nothing else meanwhile.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const std::string what = std::string(receiver->metaObject()->className()) + ", event type "
                                 + std::to_string(int(event->type()));
        const qint64 wall = nowUs();
        const qint64 cpu = threadCpuUs();
        const bool handled = QCoreApplication::notify(receiver, event);
        const qint64 cpuUs = threadCpuUs() - cpu;
        const qint64 wallUs = nowUs() - wall;
        if (cpuUs > longestByCpu.cpuUs)
            longestByCpu = {wallUs, cpuUs, what};
        if (wallUs > longestByWall.wallUs)
            longestByWall = {wallUs, cpuUs, what};
        return handled;
    }

    void reset()
    {
        longestByCpu = {};
        longestByWall = {};
    }

    LongestEvent longestByCpu;
    LongestEvent longestByWall;
};

// An event that carries the time it was posted.
class ProbeEvent : public QEvent {
public:
    static const QEvent::Type kType;
    explicit ProbeEvent(qint64 postedUs) : QEvent(kType), postedUs(postedUs) {}
    qint64 postedUs;
};
const QEvent::Type ProbeEvent::kType = QEvent::Type(QEvent::registerEventType());

// The delays seen during one phase.
struct Delays {
    // A sample a millisecond for ten minutes: the probes never reallocate while they measure.
    Delays() { samples.reserve(600'000); }
    qint64 maxUs = 0;
    qint64 maxAtUs = 0;
    std::vector<qint64> samples;

    void add(qint64 us, qint64 atUs)
    {
        samples.push_back(us);
        if (us > maxUs) {
            maxUs = us;
            maxAtUs = atUs;
        }
    }
    qint64 percentile(double p) const
    {
        if (samples.empty())
            return 0;
        std::vector<qint64> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
    qint64 over(qint64 us) const { return std::count_if(samples.begin(), samples.end(), [us](qint64 s) { return s > us; }); }
};

class Probe : public QObject {
public:
    Probe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kProbeInterval);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = nowUs();
            if (m_lastTickUs >= 0)
                timer.add(qMax<qint64>(0, now - m_lastTickUs - qint64(kProbeInterval.count()) * 1000), now);
            m_lastTickUs = now;
        });
        m_timer.start();
        m_poster = std::thread([this] {
            while (!m_stop) {
                QCoreApplication::postEvent(this, new ProbeEvent(nowUs()));
                std::this_thread::sleep_for(kProbeInterval);
            }
        });
    }
    ~Probe() override
    {
        m_stop = true;
        m_poster.join();
    }

    // The next phase starts counting afresh.
    void reset()
    {
        posted = Delays{};
        timer = Delays{};
        m_lastTickUs = -1;
    }

    Delays posted;
    Delays timer;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != ProbeEvent::kType)
            return QObject::event(e);
        const qint64 now = nowUs();
        posted.add(now - static_cast<ProbeEvent *>(e)->postedUs, now);
        return true;
    }

private:
    QTimer m_timer;
    qint64 m_lastTickUs = -1;
    std::atomic<bool> m_stop = false;
    std::thread m_poster;
};

// How much of the last ten seconds tasks of this machine waited for a CPU, as Linux reports it;
// empty where it does not.
QString cpuPressure()
{
    QFile f(QStringLiteral("/proc/pressure/cpu"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    return fields.size() > 1 ? QString::fromLatin1(fields[1]) : QString();
}

// Runs the event loop until `done` holds, or `limitMs` has passed. `first` runs from the loop, as
// a menu command or a button's click handler does.
bool runUntil(const std::function<bool()> &done, qint64 limitMs, const std::function<void()> &first = {})
{
    QEventLoop loop;
    if (first)
        QTimer::singleShot(0, &loop, first);
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

QByteArray hexRecord(quint16 offset, quint8 type, const QByteArray &data)
{
    QByteArray bytes;
    bytes += char(data.size());
    bytes += char(offset >> 8);
    bytes += char(offset & 0xFF);
    bytes += char(type);
    bytes += data;
    quint8 sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    bytes += char(quint8(-sum));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

// `size` random bytes from `address` on, 16 a record, then the end record; an extended linear
// address record wherever the upper half of the address changes.
QByteArray hexFile(const QList<std::pair<quint32, int>> &ranges, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out;
    int upper = -1;
    for (const auto &[start, size] : ranges) {
        for (int i = 0; i < size; i += 16) {
            const quint32 a = start + quint32(i);
            if (int(a >> 16) != upper) {
                upper = int(a >> 16);
                out += hexRecord(0, 4, QByteArray(1, char(upper >> 8)) + char(upper & 0xFF));
            }
            QByteArray data(qMin(16, size - i), '\0');
            for (char &c : data)
                c = char(random.bounded(256));
            out += hexRecord(quint16(a & 0xFFFF), 0, data);
        }
    }
    return out + ":00000001FF\r\n";
}

// One program on the demo intercom of one model.
class Program {
public:
    Program(const QString &folder, int model, Scheduler &scheduler)
    {
        QFile config(QDir(folder).filePath("Config.ini"));
        config.open(QIODevice::WriteOnly);
        config.write("[Setup]\r\nLang=English.lng\r\nIntercom=" + QByteArray::number(model) + "\r\n");
        config.close();
        m_program = std::make_unique<Configurator>(folder);
        m_program->startUp(false);
        ControllerView view;
        view.showMessage = [this](const QString &m) { messages << m; };
        view.askYesNo = [](const QString &, const QString &) { return true; };
        view.sequenceEnded = [this] { ++sequencesEnded; };
        view.statusReceived = [this](const StatusReply &) { ++statusReplies; };
        connection = std::make_unique<DeviceConnection>(*m_program, scheduler, view, DeviceConnection::Kind::Demo, true);
        connection->openUsb();
        // Some numbers to write.
        for (int n = 1; n <= 99; ++n)
            m_program->settings().setText(QStringLiteral("Edit%1").arg(91 + n), QString::number(n * 1111));
    }

    bool waitForStatus()
    {
        const int before = statusReplies;
        connection->controller().start(0);
        return runUntil([&] { return statusReplies > before; }, 5000);
    }

    Configurator &program() { return *m_program; }

    std::unique_ptr<DeviceConnection> connection;
    QStringList messages;
    int sequencesEnded = 0;
    int statusReplies = 0;

private:
    std::unique_ptr<Configurator> m_program;
};

struct Phase {
    explicit Phase(const char *name) : name(name) {}
    const char *name;
    qint64 durationMs = 0;
    bool ok = false;
    Delays posted;
    Delays timer;
    LongestEvent byCpu;
    LongestEvent byWall;
};

TimedApplication *application()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

void startPhase(Probe &probe)
{
    probe.reset();
    application()->reset();
}

void endPhase(Phase &phase, const Probe &probe)
{
    phase.posted = probe.posted;
    phase.timer = probe.timer;
    phase.byCpu = application()->longestByCpu;
    phase.byWall = application()->longestByWall;
}

void report(const Phase &p)
{
    std::printf("%s: %lld ms, %s\n", p.name, (long long)p.durationMs, p.ok ? "ok" : "FAILED");
    std::printf("  posted event: max %.2f ms (at %.3f s), 99.9%% %.2f ms, over 5 ms %lld, over 20 ms %lld\n",
                p.posted.maxUs / 1000.0, p.posted.maxAtUs / 1e6, p.posted.percentile(0.999) / 1000.0,
                (long long)p.posted.over(5000), (long long)p.posted.over(kGoalUs));
    std::printf("  1 ms timer:   max %.2f ms (at %.3f s), 99.9%% %.2f ms, over 5 ms %lld, over 20 ms %lld\n",
                p.timer.maxUs / 1000.0, p.timer.maxAtUs / 1e6, p.timer.percentile(0.999) / 1000.0,
                (long long)p.timer.over(5000), (long long)p.timer.over(kGoalUs));
    std::printf("  longest event by CPU:  %.2f ms CPU, %.2f ms wall (%s)\n", p.byCpu.cpuUs / 1000.0,
                p.byCpu.wallUs / 1000.0, p.byCpu.what.c_str());
    std::printf("  longest event by wall: %.2f ms wall, %.2f ms CPU (%s)\n", p.byWall.wallUs / 1000.0,
                p.byWall.cpuUs / 1000.0, p.byWall.what.c_str());
}

Phase upload(Program &p, Scheduler &scheduler, const QString &folder, const QString &hex, Probe &probe, const char *name)
{
    Phase phase(name);
    const std::optional<HexImage> image = LoadHexFile(QDir(folder).filePath(hex));
    if (!image)
        return phase;
    std::optional<FirmwareOutcome> outcome;
    FirmwareView view;
    view.ended = [&outcome](const FirmwareOutcome &o) { outcome = o; };
    const auto texts = [&p](const TextKey &k) { return p.program().texts().resolve(k); };
    CommController &controller = p.connection->controller();
    controller.stop();
    FirmwareUpgrade upgrade(scheduler, *p.connection->activePort(), folder, texts, view);
    upgrade.setCableReopener([&p] { return p.connection->link().ReopenCable(); });
    const bool chipSet = p.program().settings().templateState().chipSet;
    const qint64 start = nowUs();
    startPhase(probe);
    runUntil([&] { return outcome.has_value(); }, 600000,
             [&] { upgrade.start(*image, FirmwareUpgrade::methodFor(chipSet), chipSet, controller.versionFlag()); });
    phase.durationMs = (nowUs() - start) / 1000;
    phase.ok = outcome && outcome->success;
    endPhase(phase, probe);
    return phase;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    int pages = 48;
    int packets = 256;
    qint64 idleMs = 10000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pages"))
            pages = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--packets"))
            packets = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--idle"))
            idleMs = qMax(1, args[i + 1].toInt());
    }
    g_clock.start();

    // A program folder as it ships, from the build's program folder.
    QTemporaryDir folder;
    const QDir shipped(QCoreApplication::applicationDirPath());
    for (const QString &name : shipped.entryList({"*.lng", "*.ini", "*.jpg"}, QDir::Files)) {
        if (name != QLatin1String("Config.ini"))
            QFile::copy(shipped.filePath(name), QDir(folder.path()).filePath(name));
    }
    QFile boot(QDir(folder.path()).filePath("boot.hex"));
    boot.open(QIODevice::WriteOnly);
    boot.write(hexFile({{0x1000, pages * 256}, {0x300000, 10}}, 1));
    boot.close();
    QFile hand(QDir(folder.path()).filePath("hand.hex"));
    hand.open(QIODevice::WriteOnly);
    hand.write(hexFile({{8, packets * 8}}, 2));
    hand.close();

    QtScheduler scheduler;
    Probe probe;
    QList<Phase> phases;
    const QString pressureBefore = cpuPressure();
    {
        Phase idle("Idle loop (machine)");
        startPhase(probe);
        runUntil([] { return false; }, idleMs);
        idle.durationMs = idleMs;
        idle.ok = true;
        endPhase(idle, probe);
        phases << idle;
    }
    {
        Program older(folder.path(), kOlderModel, scheduler);
        if (!older.waitForStatus()) {
            std::fprintf(stderr, "the demo intercom did not answer its status request\n");
            return 1;
        }
        Phase write("Write all");
        const qint64 start = nowUs();
        startPhase(probe);
        const int ended = older.sequencesEnded;
        CommController &c = older.connection->controller();
        bool started = false;
        runUntil([&] { return older.sequencesEnded >= ended + 2 && !c.inSequence() && !c.chainPending(); }, 120000,
                 [&] { started = c.WriteAll(); });
        write.durationMs = (nowUs() - start) / 1000;
        write.ok = started && older.messages.isEmpty() && older.sequencesEnded >= ended + 2;
        endPhase(write, probe);
        phases << write;
        phases << upload(older, scheduler, folder.path(), "hand.hex", probe, "Handshake upload");
    }
    {
        Program chipSet(folder.path(), kChipSetModel, scheduler);
        if (!chipSet.waitForStatus()) {
            std::fprintf(stderr, "the demo intercom did not answer its status request\n");
            return 1;
        }
        phases << upload(chipSet, scheduler, folder.path(), "boot.hex", probe, "Bootloader upload");
    }

    std::printf("Event loop delay, paced demo intercom in real time (goal: none over %lld ms)\n", (long long)kGoalUs / 1000);
    if (!pressureBefore.isEmpty())
        std::printf("CPU pressure (share of time tasks waited for a CPU): %s at the start, %s at the end\n",
                    qPrintable(pressureBefore), qPrintable(cpuPressure()));
    qint64 worstUs = 0;
    bool allOk = true;
    for (const Phase &p : phases) {
        report(p);
        if (&p != &phases.first())
            worstUs = qMax(worstUs, qMax(p.posted.maxUs, p.timer.maxUs));
        allOk = allOk && p.ok;
    }
    qint64 longestCpuUs = 0;
    for (const Phase &p : phases.mid(1))
        longestCpuUs = qMax(longestCpuUs, p.byCpu.cpuUs);
    std::printf("largest delay: %.2f ms (%s); longest work of the loop: %.2f ms CPU\n", worstUs / 1000.0,
                worstUs <= kGoalUs ? "within the goal" : "over the goal", longestCpuUs / 1000.0);
    return allOk ? 0 : 1;
}
