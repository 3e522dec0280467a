/*
 * Turns the text of Config.ini into an `AppConfig` and back. `appConfigFrom` and `storeAppConfig`
 * work on an `IniFile` in memory, while the Read and Write functions add the path, the loading and
 * the saving. Both writers load the file first and change keys in that copy, so entries they do
 * not set survive. A failed load or save is passed back to the caller as a failure.
 */
#include "app_config.h"

#include "ini_file.h"
#include "program_folder.h"

#include <QFileInfo>

namespace {

const QByteArray kClosePortNote =
    "1 - If you have any problem with the serial port, write to \"Setup\" record : ClosePort=1 , port will be close and open for every action";

// `storeAppConfig` does not call this, so a file created on first start has no extra section until
// `WriteAppConfig` runs.
void writeExtras(IniFile &ini, const AppConfig &c)
{
    ini.setValue(AppConfig::kExtraSection, "Verify", c.verifyAfterWrite ? "1" : "0");
    ini.setValue(AppConfig::kExtraSection, "Backup", c.backupBeforeWrite ? "1" : "0");
    // Every key is written, empty when the list is shorter, so no older entry outlives its place.
    for (int i = 0; i < AppConfig::kRecentFiles; ++i)
        ini.setValue(AppConfig::kExtraSection, "File" + QByteArray::number(i + 1), c.recentFiles.value(i).toUtf8());
}

} // namespace

void storeAppConfig(IniFile &ini, const AppConfig &c)
{
    ini.setValue("Info", "VorixSet Configuration File", "OK");
    ini.setValue("Info", "ClosePort", kClosePortNote);
    ini.setValue("-", "-", "-");
    ini.setValue("Setup", "USB", QByteArray::number(c.usb));
    ini.setValue("Setup", "COM", QByteArray::number(c.com));
    // An empty name is stored just when the key already exists: a cleared port then replaces the
    // old name, and a file without the key stays without it.
    if (!c.comPortName.isEmpty() || ini.contains("Setup", "COMName"))
        ini.setText("Setup", "COMName", c.comPortName);
    ini.setText("Setup", "Lang", c.lang);
    ini.setValue("Setup", "LOGFILE", QByteArray::number(c.logFile));
    ini.setValue("Setup", "Intercom", QByteArray::number(c.intercom));
    // An empty path leaves the stored one alone; `WriteFirmwarePath` has no such check.
    if (!c.firmwarePath.isEmpty())
        ini.setText("PATH", "FIRM", c.firmwarePath);
}

QStringList WithRecentFile(QStringList files, const QString &path)
{
    // Removed before it is prepended, so opening b with a, b, c in the list gives b, a, c.
    files.removeAll(path);
    files.prepend(path);
    return files.mid(0, AppConfig::kRecentFiles);
}

AppConfig appConfigFrom(const IniFile &ini)
{
    AppConfig c;
    c.usb = ini.integer("Setup", "USB", 0);
    c.com = ini.integer("Setup", "COM", 0);
    c.comPortName = ini.text("Setup", "COMName");
    // A missing key names no file, so the language check starts afresh in English.
    c.lang = ini.text("Setup", "Lang");
    c.logFile = ini.integer("Setup", "LOGFILE", 0);
    c.intercom = ini.integer("Setup", "Intercom", 0);
    c.firmwarePath = ini.text("PATH", "FIRM");
    // A missing key counts as 1 and so as on; a stored number other than 1 means off.
    c.verifyAfterWrite = ini.integer(AppConfig::kExtraSection, "Verify", 1) == 1;
    c.backupBeforeWrite = ini.integer(AppConfig::kExtraSection, "Backup", 1) == 1;
    for (int i = 0; i < AppConfig::kRecentFiles; ++i) {
        const QString file = QString::fromUtf8(ini.value(AppConfig::kExtraSection, "File" + QByteArray::number(i + 1)));
        // Blank and repeated entries are skipped, so File1=a, File2 empty and File3=a give a list
        // of one.
        if (!file.isEmpty() && !c.recentFiles.contains(file))
            c.recentFiles.append(file);
    }
    return c;
}

Result<AppConfigRead> ReadAppConfig(const QString &programFolder, bool createWhenMissing)
{
    const QString path = inFolder(programFolder, QString::fromLatin1(AppConfig::kFileName));
    AppConfigRead read;
    // Without a file the result holds the defaults of `AppConfig`, whether or not they are saved.
    if (!QFileInfo::exists(path)) {
        if (createWhenMissing) {
            IniFile ini;
            storeAppConfig(ini, read.config);
            if (Status s = ini.save(path); !s)
                return Result<AppConfigRead>::failure(s.error());
            read.created = true;
        }
        return read;
    }
    auto ini = IniFile::load(path);
    if (!ini)
        return Result<AppConfigRead>::failure(ini.error());
    read.config = appConfigFrom(*ini);
    return read;
}

Status WriteAppConfig(const QString &programFolder, const AppConfig &config)
{
    const QString path = inFolder(programFolder, QString::fromLatin1(AppConfig::kFileName));
    auto ini = IniFile::load(path);
    if (!ini)
        return Status::failure(ini.error());
    storeAppConfig(ini.value(), config);
    writeExtras(ini.value(), config);
    return ini->save(path);
}

Status WriteFirmwarePath(const QString &programFolder, const QString &path)
{
    const QString file = inFolder(programFolder, QString::fromLatin1(AppConfig::kFileName));
    auto ini = IniFile::load(file);
    if (!ini)
        return Status::failure(ini.error());
    ini.value().setText("PATH", "FIRM", path);
    return ini->save(file);
}
