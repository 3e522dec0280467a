/*
 * Keeps the text record of one firmware upload on disk and reads it back for display. begin()
 * replaces the file and writes its header, line() and exchange() append to it, and end() adds the
 * footer and closes it. The open state of m_file is what links these calls: outside begin() and
 * end() the writers return without effect. The UpgradeCommLog functions leave this file alone and
 * add entries to the CommLog they are given.
 */
#include "firmware_log.h"

#include "ansi_codec.h"
#include "comm_log.h"
#include "program_folder.h"

// Built anew from m_folder at each call, so setFolder() during an upload changes where text()
// reads while the open file stays where it is.
QString FirmwareLog::path() const
{
    return inFolder(m_folder, QString::fromLatin1(kFileName));
}

QString FirmwareLog::dateTimeLine() const
{
    return m_dateTimeLine ? m_dateTimeLine() : CommLog::dateTimeLine();
}

Status FirmwareLog::begin(const QString &sent, const QString &received)
{
    // A log that never reached end() is still open here, and QFile must not be given a new name
    // while open.
    if (m_file.isOpen())
        m_file.close();
    QFile::remove(path());
    m_file.setFileName(path());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(QStringLiteral("Cannot create %1: %2").arg(path(), m_file.errorString()));
    line(dateTimeLine());
    line(QString::fromLatin1(CommLog::kRule));
    line(sent + QLatin1String(kBetween) + received);
    return {};
}

void FirmwareLog::line(const QString &text)
{
    if (!m_file.isOpen())
        return;
    m_file.write(toAnsi(text) + "\r\n");
    // Line by line, so that a crash in the middle of an upload leaves what happened so far.
    m_file.flush();
}

// With sentHex "77" and the reply "Y" the line reads 77<=>Y.
void FirmwareLog::exchange(const QString &sentHex, const QByteArray &reply)
{
    if (!m_file.isOpen())
        return;
    // The reply's bytes go in as they came, whatever the code page would make of them.
    m_file.write(toAnsi(sentHex + QLatin1String(kBetween)) + reply + "\r\n");
    m_file.flush();
}

Status FirmwareLog::end(const QString &resultLine)
{
    if (!m_file.isOpen())
        return {};
    line(QString::fromLatin1(CommLog::kRule));
    if (!resultLine.isEmpty())
        line(resultLine);
    line(dateTimeLine());
    // Both are read before close(), which resets the file's error state.
    const bool failed = m_file.error() != QFileDevice::NoError;
    const QString error = m_file.errorString();
    m_file.close();
    if (failed)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path(), error));
    return {};
}

QString FirmwareLog::text() const
{
    // A separate QFile leaves m_file and its write position untouched; a file that cannot be
    // opened reads as empty, just like a missing one.
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromAnsi(file.readAll());
}

namespace UpgradeCommLog {

void entered(CommLog &log)
{
    log.LogLine(QStringLiteral("Go to FIRMWARE programing"));
}

void source(CommLog &log, const QString &path)
{
    log.LogLine(QStringLiteral("Source : ") + path);
}

void left(CommLog &log)
{
    log.LogLine(QStringLiteral("Leave the FIRMWARE programing"));
}

void upgradeDone(CommLog &log)
{
    log.LogLine(QStringLiteral("Firmware upgrade"));
}

} // namespace UpgradeCommLog
