/*
 * Runs the tool to its end and hands back its exit code and both output streams; the overload with
 * a folder puts --folder ahead of the arguments.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of vorixctl, standard input not a terminal; the program folder given first, or among
// the arguments.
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

inline ToolOutcome runVorixctl(const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProgram(QDir(VORIX_PROGRAM_DIR).filePath("vorixctl"));
    p.setArguments(args);
    // A question put to the user meets end of input at once instead of holding up the test.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    p.waitForFinished(timeoutMs);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

// An explicit --folder keeps the run on the test's own scratch folder.
inline ToolOutcome runVorixctl(const QString &folder, const QStringList &args, int timeoutMs = 120000)
{
    return runVorixctl(QStringList{"--folder", folder} + args, timeoutMs);
}
