#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

class IniFile;

// The choices VorixSet keeps between runs, in Config.ini in the program folder.
struct AppConfig {
    static constexpr const char *kFileName = "Config.ini";
    static constexpr const char *kDefaultLanguage = "English.lng";

    int usb = 0;            // 1: try the USB cable at start-up
    int com = 0;            // non-zero: try the serial port at start-up
    QString comPortName;    // the serial port's device name, beside COM
    QString lang = QString::fromLatin1(kDefaultLanguage);
    int logFile = 0;        // exactly 1 switches the log on
    int intercom = 0;       // remembered model position, -1 none
    QString firmwarePath;   // [PATH] FIRM: the firmware file last chosen; empty until the upgrade window first closes

    // Our own choices, in a section the original program does not read; its paths are UTF-8.
    static constexpr const char *kExtraSection = "VorixSetExtra";
    static constexpr int kRecentFiles = 8;
    bool verifyAfterWrite = true;  // Verify: read back and compare what was written
    bool backupBeforeWrite = true; // Backup: save what the intercom holds before writing to it
    QStringList recentFiles;       // File1 ... File8: the settings files last opened or saved, newest first

    bool logOn() const { return logFile == 1; }
};

// `files` with `path` first, once, and no more than the recent-files list holds.
QStringList WithRecentFile(QStringList files, const QString &path);

struct AppConfigRead {
    AppConfig config;
    bool created = false;   // first start: the file was written with its defaults
};

// Reads Config.ini; on first start creates it with the defaults (unless `createWhenMissing` is false).
Result<AppConfigRead> ReadAppConfig(const QString &programFolder, bool createWhenMissing = true);
// Updates the Info, "-" and Setup keys (and FIRM once there is one) in place, then our own
// section, keeping everything else in the file.
Status WriteAppConfig(const QString &programFolder, const AppConfig &config);
// The choices as Config.ini's text holds them, and their keys updated in that text in place,
// as the two calls above read and write them.
AppConfig appConfigFrom(const IniFile &ini);
void storeAppConfig(IniFile &ini, const AppConfig &config);
// Updates only [PATH] FIRM, as the upgrade window does when it closes.
Status WriteFirmwarePath(const QString &programFolder, const QString &path);
