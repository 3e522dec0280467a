#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One serial port the installer can pick.
struct SerialPortEntry {
    QString name;               // "ttyUSB0", "ttyACM0", "pts/5"; "COM4" on Windows
    QString systemLocation;     // "/dev/ttyUSB0"
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    // Locked by a running program (this one included). Programs that do not take the
    // customary lock file are only noticed when the port fails to open.
    bool busy = false;
};

// The ports the system knows, sorted by name, plus `extraPaths` that exist and are not listed
// yet: pseudo-terminals such as "/dev/pts/5" serve as ports too.
QList<SerialPortEntry> listSerialPorts(const QStringList &extraPaths = {});

// "ttyUSB0" → "/dev/ttyUSB0"; absolute paths pass through; Windows names stay as they are.
QString resolvePortName(const QString &name);
// The short name shown to the installer: "/dev/ttyUSB0" → "ttyUSB0", "/dev/pts/5" → "pts/5".
QString portDisplayName(const QString &name);

// Config.ini keeps `COM` non-zero for a serial link and the port's name beside it. The number
// is the name's trailing number + 1, so that ttyUSB0 is not 0, or 1 when the name has none;
// "COMn" keeps n, which matches the files of the Windows program. COM n without a name maps
// back to "COMn" on Windows and to "ttyS<n−1>" elsewhere, as Wine maps COM1 to /dev/ttyS0.
int comNumberForPort(const QString &name);
QString portNameFromConfig(int comNumber, const QString &comPortName);

// The customary "LCK.." lock file of the port is held by a live process.
bool isPortLocked(const QString &systemLocation);
