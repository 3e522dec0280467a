#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of vorixctl with the program folder given, standard input not a terminal.
struct ToolOutcome {
    int exitCode = -1;
    QString out;
    QString err;

    QString lastLine() const
    {
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

inline ToolOutcome runVorixctl(const QString &folder, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProgram(QDir(VORIX_PROGRAM_DIR).filePath("vorixctl"));
    p.setArguments(QStringList{"--folder", folder} + args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    p.waitForFinished(timeoutMs);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}
