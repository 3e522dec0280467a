#pragma once

#include "result.h"

#include <QString>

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

    bool logOn() const { return logFile == 1; }
};

struct AppConfigRead {
    AppConfig config;
    bool created = false;   // first start: the file was written with its defaults
};

// Reads Config.ini; on first start creates it with the defaults (unless `createWhenMissing` is false).
Result<AppConfigRead> ReadAppConfig(const QString &programFolder, bool createWhenMissing = true);
// Updates the Info, "-" and Setup keys (and FIRM once there is one) in place, keeping everything
// else in the file.
Status WriteAppConfig(const QString &programFolder, const AppConfig &config);
// The choices as Config.ini's text holds them, and their keys updated in that text in place,
// as the two calls above read and write them.
AppConfig appConfigFrom(const IniFile &ini);
void storeAppConfig(IniFile &ini, const AppConfig &config);
// Updates only [PATH] FIRM, as the upgrade window does when it closes.
Status WriteFirmwarePath(const QString &programFolder, const QString &path);
