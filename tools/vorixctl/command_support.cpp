/*
 * Gives the commands their terminal questions, text formatting, model choice and waiting. Waiting
 * is built on the event loop: quitWhen polls a condition through the scheduler, and signals are
 * passed through a socket pair so that their handler runs as ordinary code in the loop. Both
 * therefore need the loop to be running before they have any effect.
 */
#include "command_support.h"

#include "configurator.h"
#include "scheduler.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How often a wait looks whether it is over.
constexpr qint64 kWatchIntervalMs = 5;

// Signal handlers may only write to a descriptor; the event loop reads the other end.
int gSignalSocket[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalSocket[0], &byte, 1);
}
}

bool isTerminal(FILE *f)
{
    return isatty(fileno(f)) == 1;
}

QString oneLine(QString text)
{
    // The CR LF pair is replaced first, so it becomes one space and not two.
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
}

QString jsonString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

int usageError(Console &io, const QString &message)
{
    io.err << "vorixctl: " << message << Qt::endl;
    return Exit::kUsage;
}

bool askOnTerminal(const Arguments &args, Console &io, const QString &caption, const QString &text)
{
    // Consent by option is checked before the terminal, so --yes also works in scripts. The
    // question goes to stderr to keep stdout for results, and end of input counts as no.
    if (args.has("yes"))
        return true;
    if (!isTerminal(stdin))
        return false;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    io.err << caption << "\n" << shown << "\n[y/N] " << Qt::flush;
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

std::optional<QString> applyModelOption(const Arguments &args, Configurator &program)
{
    if (!args.hasValue("model"))
        return std::nullopt;
    bool ok = false;
    const int model = args.value("model").toInt(&ok);
    // With five models, 0 to 4 are accepted. No result means either success or that the option was
    // absent.
    if (!ok || model < 0 || model >= program.models().size())
        return QStringLiteral("--model takes a model list position from 0 to %1").arg(program.models().size() - 1);
    program.selectModel(model);
    return std::nullopt;
}

void quitWhen(Scheduler &scheduler, std::function<bool()> done, qint64 limitMs)
{
    const qint64 deadline = scheduler.nowMs() + limitMs;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&scheduler, done = std::move(done), deadline, weak = std::weak_ptr(poll)] {
        if (done() || scheduler.nowMs() > deadline) {
            QCoreApplication::quit();
            return;
        }
        if (auto self = weak.lock())
            scheduler.after(kWatchIntervalMs, [self] { (*self)(); });
    };
    scheduler.after(kWatchIntervalMs, [poll] { (*poll)(); });
}

void onInterrupt(std::function<void()> handler)
{
    // If no socket pair can be made, the signals keep their existing action.
    if (gSignalSocket[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalSocket[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        // One byte is read for each signal, so two quick signals call the handler twice.
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(gSignalSocket[1], &byte, 1);
        handler();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that support it resume after the signal instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
