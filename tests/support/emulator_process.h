/*
 * Runs the emulator as a child process for the life of one object and takes the terminal to
 * connect to from the first line it prints.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// vorix-emulator serving on a pseudo-terminal, stopped with the test.
class EmulatorProcess {
public:
    explicit EmulatorProcess(const QStringList &options)
    {
        m_process.setProgram(QDir(VORIX_PROGRAM_DIR).filePath("vorix-emulator"));
        m_process.setArguments(QStringList{"--pty"} + options);
        m_process.start();
        m_process.waitForStarted(10000);
        // Output may arrive in pieces, so the wait repeats until a whole line is there; ten
        // seconds of silence end it.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_pty = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~EmulatorProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    const QString &pty() const { return m_pty; }

private:
    QProcess m_process;
    QString m_pty;
};
