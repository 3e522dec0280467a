/*
 * Writes the communication log as ANSI lines, and the log counts as on while its file is open.
 * `StartLog` opens a new file and writes the heading; `EndLog` adds a closing block, whereas
 * `StopLog` just closes the file.
 */
#include "comm_log.h"

#include "ansi_codec.h"
#include "program_folder.h"

#include <QDateTime>
#include <QLocale>

QString CommLog::path() const
{
    return inFolder(m_folder, QString::fromLatin1(kFileName));
}

QString CommLog::dateTimeLine()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + u'-' + locale.toString(now.time(), QLocale::LongFormat);
}

Status CommLog::StartLog()
{
    // A log still running is closed first, because `setFileName` must not be called on an open
    // file.
    if (m_file.isOpen())
        m_file.close();
    QFile::remove(path());
    m_file.setFileName(path());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(QStringLiteral("Cannot create %1: %2").arg(path(), m_file.errorString()));
    LogLine(dateTimeLine());
    LogLine(QString::fromLatin1(kRule));
    LogLine(QStringLiteral("Start"));
    return {};
}

void CommLog::LogLine(const QString &text)
{
    if (!m_file.isOpen())
        return;
    // The file is not opened in text mode, so the line ending is written out here.
    m_file.write(toAnsi(text) + "\r\n");
    // Flushed line by line so a crash loses nothing that was logged.
    m_file.flush();
}

Status CommLog::StopLog()
{
    m_file.close();
    return {};
}

Status CommLog::EndLog()
{
    if (!m_file.isOpen())
        return {};
    LogLine(QStringLiteral("Program close"));
    LogLine(dateTimeLine());
    LogLine(QString::fromLatin1(kRule));
    LogLine(QStringLiteral(">>> Report ended <<<"));
    // The error is read before `close`, which can reset it.
    const bool failed = m_file.error() != QFileDevice::NoError;
    const QString error = m_file.errorString();
    m_file.close();
    if (failed)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path(), error));
    return {};
}
