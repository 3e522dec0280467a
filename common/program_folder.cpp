#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// An installed package's program folder belongs to the system: even a user who could write
// there (root) gets the per-user folder, so nothing is written among the package's files.
#ifdef VORIX_INSTALLED_PROGRAM_FOLDER
constexpr bool kInstalledProgramFolder = true;
#else
constexpr bool kInstalledProgramFolder = false;
#endif
} // namespace

QString ProgramFolder::executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString ProgramFolder::resolve(const QString &programName)
{
    const QString exe = executableFolder();
    if (!kInstalledProgramFolder && QFileInfo(exe).isWritable())
        return exe;
    const QString user = userFolder(programName);
    QDir().mkpath(user);
    seed(exe, user);
    return user;
}

QString ProgramFolder::userFolder(const QString &programName)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(programName);
}

void ProgramFolder::seed(const QString &from, const QString &to)
{
    const QStringList patterns = {"*.lng", "*.LNG", "*.ini", "*.INI", "*.jpg", "*.JPG", "*.bmp", "*.BMP", "*.wav", "*.WAV"};
    const QDir source(from);
    for (const QString &name : source.entryList(patterns, QDir::Files)) {
        // The programs' own choices are made per user, not copied.
        if (name.compare(QLatin1String("Config.ini"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("Tarnel.ini"), Qt::CaseInsensitive) == 0)
            continue;
        const QString target = inFolder(to, name);
        if (!QFileInfo::exists(target))
            QFile::copy(source.filePath(name), target);
    }
}

QString inFolder(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}
