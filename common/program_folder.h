#pragma once

#include <QString>

// The folder every data file of a program is looked up in. It is the folder of the program
// file; when that folder cannot be written (an installed package), a per-user folder seeded
// with its data files takes its place, so Config.ini, logs and the user's files have a home.
class ProgramFolder {
public:
    // The folder that holds the program's executable, without a trailing separator.
    static QString executableFolder();
    // The working program folder for `programName`: the executable's folder when writable, else
    // the per-user folder (created and seeded on first use).
    static QString resolve(const QString &programName);
    // The per-user folder of `programName`, whether or not it is in use; not created here.
    static QString userFolder(const QString &programName);
    // Copies the data files (*.lng, *.ini but Config.ini and Tarnel.ini, pictures, tones) missing in `to`.
    static void seed(const QString &from, const QString &to);
};

// `folder` joined with `name`.
QString inFolder(const QString &folder, const QString &name);
