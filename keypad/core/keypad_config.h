#pragma once

#include "result.h"

#include <QString>

#include <array>

class IniFile;

// Tarnel's choices between runs: its language, its colour and the road to the keypad.
//
// They live in a file of Tarnel's own, Tarnel.ini, and not in Config.ini as in the original.
// The two programs usually share one folder, and there the original's keys fought: Tarnel wrote
// its "Lang" over VorixSet's, and deleted Config.ini when its language file was missing, taking
// VorixSet's link choice with it. With a file of its own nothing Tarnel writes changes what
// VorixSet reads, and Tarnel never deletes a file VorixSet uses. The section and key names stay
// the original's, so the file reads like the Config.ini an installer knows.
struct KeypadConfig {
    static constexpr const char *kFileName = "Tarnel.ini";
    static constexpr const char *kSection = "Setup";
    static constexpr const char *kLangKey = "Lang";
    static constexpr const char *kColorKey = "K-Color";
    // The serial port's name ("ttyUSB0", "/dev/pts/3"), or "USB" for the FTDI cable driven
    // directly.
    static constexpr const char *kPortKey = "Port";
    static constexpr const char *kUsbPort = "USB";
    static constexpr const char *kDefaultLanguage = "English.lng";
    static constexpr const char *kDefaultColor = "1";

    QString lang = QString::fromLatin1(kDefaultLanguage);
    QString color = QString::fromLatin1(kDefaultColor); // "1" … "9"
    QString port = QString::fromLatin1(kUsbPort);

    bool usesUsb() const { return port.isEmpty() || port.compare(QLatin1String(kUsbPort), Qt::CaseInsensitive) == 0; }
};

struct KeypadConfigRead {
    KeypadConfig config;
    // The file did not exist: it has been written with "Lang" = "English.lng" (or could not be).
    bool created = false;
};

// Reads Tarnel.ini from the folder; on a first start writes it with the default language
// (unless `createWhenMissing` is false). Fails only when the file exists and cannot be read, or
// cannot be created.
Result<KeypadConfigRead> ReadKeypadConfig(const QString &folder, bool createWhenMissing = true);
// Updates "Lang", "K-Color" and "Port" in place, keeping every other line of the file.
Status WriteKeypadConfig(const QString &folder, const KeypadConfig &config);
// The choices as Tarnel.ini's text holds them, and their keys updated in that text in place,
// as the two calls above read and write them.
KeypadConfig keypadConfigFrom(const IniFile &ini);
void storeKeypadConfig(IniFile &ini, const KeypadConfig &config);

// The colour window's nine swatches, "1" … "9".
struct KeypadColour {
    int red;
    int green;
    int blue;
};
const std::array<KeypadColour, 9> &keypadColours();
// The swatch a colour number names; swatch 1 for anything but "1" … "9".
int keypadColourIndex(const QString &number);

// The folder Tarnel keeps its data in: the one VorixSet uses, for both programs share their
// language files there (the per-user folder when the programs' own cannot be written).
QString keypadFolder();

// The intercom configurator that Tarnel starts: VorixSet in the programs' folder, whatever
// program file a language file names.
QString intercomConfiguratorPath();
