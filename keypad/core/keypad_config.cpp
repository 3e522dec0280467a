/*
 * Loads and stores the keypad program's own choices in an ini file, and supplies the colour table
 * and the folder and program paths. Reading and writing both go through keypadConfigFrom and
 * storeKeypadConfig, which work on an IniFile in memory, while the two outer functions handle the
 * file itself.
 */
#include "keypad_config.h"

#include "ini_file.h"
#include "program_folder.h"

#include <QFileInfo>

namespace {

const QByteArray kSection = KeypadConfig::kSection;

QString configPath(const QString &folder)
{
    return inFolder(folder, QString::fromLatin1(KeypadConfig::kFileName));
}

} // namespace

Result<KeypadConfigRead> ReadKeypadConfig(const QString &folder, bool createWhenMissing)
{
    using R = Result<KeypadConfigRead>;
    const QString path = configPath(folder);
    KeypadConfigRead read;
    if (!QFileInfo::exists(path)) {
        // Set before the test below, so the caller learns that the file was missing even when
        // nothing is written.
        read.created = true;
        if (!createWhenMissing)
            return read;
        // Only the language is written here. Colour and port come from the defaults in
        // KeypadConfig until storeKeypadConfig first stores them.
        IniFile ini;
        ini.setText(kSection, KeypadConfig::kLangKey, read.config.lang);
        if (Status s = ini.save(path); !s)
            return R::failure(s.error());
        return read;
    }
    const Result<IniFile> ini = IniFile::load(path);
    if (!ini)
        return R::failure(ini.error());
    read.config = keypadConfigFrom(*ini);
    return read;
}

Status WriteKeypadConfig(const QString &folder, const KeypadConfig &config)
{
    const QString path = configPath(folder);
    // The present file is loaded first so that its other lines survive the save; if loading fails,
    // nothing is written.
    const Result<IniFile> loaded = IniFile::load(path);
    if (!loaded)
        return Status::failure(loaded.error());
    IniFile ini = *loaded;
    storeKeypadConfig(ini, config);
    return ini.save(path);
}

KeypadConfig keypadConfigFrom(const IniFile &ini)
{
    KeypadConfig config;
    // A missing "Lang" names no file; the language load then falls back.
    config.lang = ini.text(kSection, KeypadConfig::kLangKey);
    // The member still holds its default here and serves as the fallback for a missing key.
    config.color = ini.text(kSection, KeypadConfig::kColorKey, config.color);
    config.port = ini.text(kSection, KeypadConfig::kPortKey, config.port);
    return config;
}

void storeKeypadConfig(IniFile &ini, const KeypadConfig &config)
{
    ini.setText(kSection, KeypadConfig::kLangKey, config.lang);
    ini.setText(kSection, KeypadConfig::kColorKey, config.color);
    ini.setText(kSection, KeypadConfig::kPortKey, config.port);
}

const std::array<KeypadColour, 9> &keypadColours()
{
    static const std::array<KeypadColour, 9> kColours = {{
        {221, 221, 221},
        {181, 243, 247},
        {184, 210, 244},
        {183, 184, 241},
        {206, 182, 215},
        {214, 183, 177},
        {224, 218, 186},
        {192, 226, 198},
        {202, 195, 117},
    }};
    return kColours;
}

// The result is 1-based, so subtract 1 to index keypadColours(). " 3 " gives 3; "10" and "x" give
// 1.
int keypadColourIndex(const QString &number)
{
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= int(keypadColours().size()) ? n : 1;
}

QString keypadFolder()
{
    return ProgramFolder::resolve(QStringLiteral("VorixSet"));
}

QString intercomConfiguratorPath()
{
#ifdef Q_OS_WIN
    return inFolder(ProgramFolder::executableFolder(), QStringLiteral("VorixSet.exe"));
#else
    return inFolder(ProgramFolder::executableFolder(), QStringLiteral("VorixSet"));
#endif
}
