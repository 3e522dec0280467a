#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A scratch program folder for one test, optionally seeded with the shipped data files.
class TempFolder {
public:
    TempFolder() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Copies a shipped data file from the build's program folder.
    void copyData(const QString &name) const { QFile::copy(QDir(VORIX_PROGRAM_DIR).filePath(name), file(name)); }

private:
    QTemporaryDir m_dir;
};
