#pragma once

#include "result.h"

#include <QFile>
#include <QString>

// The communication log, LOG_comm_file.TXT in the program folder. Every part of the program
// appends plain lines to it while it is on; `LogLine` does nothing while it is off.
class CommLog {
public:
    static constexpr const char *kFileName = "LOG_comm_file.TXT";
    // The line that sets a log's start and end apart; the firmware log uses it too.
    static constexpr const char *kRule = "========================";

    CommLog() = default;
    explicit CommLog(const QString &folder) : m_folder(folder) {}
    void setFolder(const QString &folder) { m_folder = folder; }

    bool isOn() const { return m_file.isOpen(); }
    QString path() const;

    // Replaces any earlier log with a new one that starts with a date-time line.
    Status StartLog();
    void LogLine(const QString &text);
    Status StopLog();
    Status EndLog();

    static QString dateTimeLine();

private:
    QString m_folder;
    QFile m_file;
};
