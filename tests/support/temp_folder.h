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
    // A program folder as it ships: language files, templates and pictures, no Config.ini.
    void seedProgramFolder(bool withLanguages = true) const
    {
        const QDir data(VORIX_PROGRAM_DIR);
        for (const QString &name : data.entryList({"*.lng", "*.ini", "*.jpg"}, QDir::Files)) {
            if (name != QLatin1String("Config.ini") && (withLanguages || !name.endsWith(QLatin1String(".lng"))))
                copyData(name);
        }
    }

private:
    QTemporaryDir m_dir;
};
