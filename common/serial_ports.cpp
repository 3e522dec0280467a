/*
 * Lists serial ports and converts between the forms a port's name takes: short name, device path
 * and COM number. The list joins the ports Qt reports with extra paths that exist, marks those
 * held through a lock file as busy, and sorts the result by name. Full locations serve as
 * identity, and short names are for display and lock file names.
 */
#include "serial_ports.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <climits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

const QString kDevPrefix = QStringLiteral("/dev/");

// Splits "ttyUSB12" into "ttyUSB" and 12; -1 when the name ends without digits.
std::pair<QString, qint64> splitTrailingNumber(const QString &name)
{
    qsizetype i = name.size();
    while (i > 0 && name.at(i - 1).isDigit())
        --i;
    bool ok = false;
    const qint64 number = name.mid(i).toLongLong(&ok);
    return {name.left(i), ok ? number : -1};
}

bool lessByName(const SerialPortEntry &a, const SerialPortEntry &b)
{
    // Compares the prefix first, then the number by value, so "ttyUSB2" comes before "ttyUSB10".
    return splitTrailingNumber(a.name) < splitTrailingNumber(b.name);
}

#ifdef Q_OS_UNIX
// Where Qt Serial Port and the uucp-style tools keep their port locks, in Qt's order.
QStringList lockDirectories()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
}

bool processAlive(qint64 pid)
{
    // Signal 0 only tests for the process; EPERM means it exists under another user. Zero and
    // negative ids are ruled out first, because kill takes them as process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
#endif

} // namespace

QString resolvePortName(const QString &name)
{
#ifdef Q_OS_UNIX
    // An empty name stays empty, so a caller can still tell that no port is chosen.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return name;
    return kDevPrefix + name;
#else
    return name;
#endif
}

QString portDisplayName(const QString &name)
{
#ifdef Q_OS_UNIX
    if (name.startsWith(kDevPrefix))
        return name.mid(kDevPrefix.size());
#endif
    return name;
}

// A COM name keeps its number, while other names count from 0 and move up by one: "COM4" and
// "ttyUSB3" both give 4. A name without a usable number gives 1.
int comNumberForPort(const QString &name)
{
    static const QRegularExpression windowsName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QString shortName = portDisplayName(name);
    if (const auto match = windowsName.match(shortName); match.hasMatch()) {
        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        if (ok)
            return number;
    }
    const qint64 number = splitTrailingNumber(shortName).second;
    // INT_MAX is refused too, since adding one would overflow.
    if (number < 0 || number >= INT_MAX)
        return 1;
    return int(number) + 1;
}

QString portNameFromConfig(int comNumber, const QString &comPortName)
{
    // A stored name wins over the number. Otherwise, outside Windows, 1 becomes "ttyS0", the
    // reverse of the step up in comNumberForPort.
    if (!comPortName.isEmpty())
        return comPortName;
    if (comNumber <= 0)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    return QStringLiteral("ttyS%1").arg(comNumber - 1);
#endif
}

bool isPortLocked(const QString &systemLocation)
{
#ifdef Q_OS_UNIX
    QString lockName = portDisplayName(systemLocation);
    // A file name cannot hold a slash: "/dev/pts/5" is looked up as "LCK..pts_5".
    lockName.replace(QLatin1Char('/'), QLatin1Char('_'));
    lockName.prepend(QStringLiteral("LCK.."));
    for (const QString &dir : lockDirectories()) {
        QLockFile lock(QDir(dir).filePath(lockName));
        qint64 pid = 0;
        QString host, app;
        // A lock file left behind by a process that has ended does not make the port busy.
        if (lock.getLockInfo(&pid, &host, &app) && processAlive(pid))
            return true;
    }
#else
    Q_UNUSED(systemLocation);
#endif
    return false;
}

QList<SerialPortEntry> listSerialPorts(const QStringList &extraPaths)
{
    QList<SerialPortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        SerialPortEntry e;
        e.name = info.portName();
        e.systemLocation = info.systemLocation();
        e.description = info.description();
        e.manufacturer = info.manufacturer();
        e.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            e.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            e.productId = info.productIdentifier();
        e.busy = isPortLocked(e.systemLocation);
        ports.append(e);
    }
    for (const QString &path : extraPaths) {
        const QString location = resolvePortName(path);
        // Compared by full location, so on Unix "ttyS0" and "/dev/ttyS0" count as one port; a path
        // repeated in the extra list is also dropped, as earlier ones are already in the list.
        const bool listed = std::any_of(ports.cbegin(), ports.cend(),
                                        [&](const SerialPortEntry &e) { return e.systemLocation == location; });
        if (listed || !QFileInfo::exists(location))
            continue;
        SerialPortEntry e;
        e.name = portDisplayName(location);
        e.systemLocation = location;
        e.busy = isPortLocked(location);
        ports.append(e);
    }
    std::sort(ports.begin(), ports.end(), lessByName);
    return ports;
}
