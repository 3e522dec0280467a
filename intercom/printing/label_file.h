#pragma once

#include "ini_file.h"
#include "result.h"

#include <QString>
#include <QStringList>

#include <functional>

// What both kinds of label file (*.TVL, *.IDL) share: INI text whose section "N" holds the
// label texts under keys "1" to "24", exactly as typed.
namespace LabelFile {
constexpr int kTexts = 24;
inline constexpr const char *kTextSection = "N";
// A label file is a few hundred bytes; anything this large is not one.
constexpr qint64 kMaxBytes = 1024 * 1024;
// The title of every label print job.
inline constexpr const char *kJobTitle = "Label Vorix or Tavik";
}

// The extension as the label windows compare it: the part after the last ".", trimmed of
// spaces and upper-cased; the whole name when there is no ".".
QString labelFileExtension(const QString &path);

// The file as INI text. Fails, saying why, when it cannot be read, is too large, is not text,
// or has no section "N" (every label file written has one).
Result<IniFile> readLabelIni(const QString &path);
// The same for the bytes of a file; `path` names it in the messages.
Result<IniFile> labelIniFromBytes(const QByteArray &bytes, const QString &path);

// The 24 texts of a label file, missing keys empty.
QStringList labelTexts(const IniFile &file);
void setLabelTexts(IniFile &file, const QStringList &texts);

// Changes the file through `update` and writes it atomically, keeping every section and key it
// does not touch. A file that is not label text is replaced whole: the installer chose to
// overwrite it.
Status updateLabelFile(const QString &path, const std::function<void(IniFile &)> &update);

// *.TVL: the 24 texts of the button label sheet.
Result<QStringList> readLabelFile(const QString &path);
Status writeLabelFile(const QString &path, const QStringList &texts);
