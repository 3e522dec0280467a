#pragma once

#include "result.h"

#include <QFile>
#include <QString>

#include <functional>

class CommLog;

// LOG_FW_file.TXT in the program folder: written anew at every confirmed upload, one item per
// line in the system code page, and shown by the upgrade window when the upload has ended.
// Both upload methods write to it; the window and vorixctl share it.
class FirmwareLog {
public:
    static constexpr const char *kFileName = "LOG_FW_file.TXT";
    // The line a successful bootloader upload adds before the closing date and time.
    static constexpr const char *kBootloaderSuccess = "Firmware update succesfully finished.";
    static constexpr const char *kBetween = "<=>";

    FirmwareLog() = default;
    explicit FirmwareLog(const QString &folder) : m_folder(folder) {}
    void setFolder(const QString &folder) { m_folder = folder; }
    QString path() const;
    // The date and time line; the system short date, "-", the system long time by default.
    void setDateTimeLine(std::function<QString()> line) { m_dateTimeLine = std::move(line); }

    // Deletes any earlier log and starts a new one: the date and time, the rule and
    // `sent` "<=>" `received` (Message keys 36 and 37 in the current language).
    Status begin(const QString &sent, const QString &received);
    bool isOpen() const { return m_file.isOpen(); }
    // Nothing happens while the log is not open.
    void line(const QString &text);
    // One exchange of the character-handshake upload: the character sent as two upper-case hex
    // digits, "<=>", the reply as it came.
    void exchange(const QString &sentHex, const QByteArray &reply);
    // The ending of both uploads: the rule, `resultLine` when not empty, the date and time; the
    // log is closed. A failed write is reported, never hidden.
    Status end(const QString &resultLine = QString());
    // The log as the window shows it; empty when there is none.
    QString text() const;

private:
    QString dateTimeLine() const;

    QString m_folder;
    QFile m_file;
    std::function<QString()> m_dateTimeLine;
};

// The communication-log lines of the upgrade; each is written only while that log is on.
namespace UpgradeCommLog {
// The upgrade window was shown.
void entered(CommLog &log);
// A HEX file was chosen and loaded.
void source(CommLog &log, const QString &path);
// The upgrade window was closed.
void left(CommLog &log);
// The main window's line after the window closed.
void upgradeDone(CommLog &log);
}
