#pragma once

#include "ini_file.h"
#include "result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// An emulated device keeps its memory between runs in an INI file of its own, the bytes written
// as rows of hex pairs.

// The state file at `path`; a missing or unreadable file is a failure that names it.
Result<IniFile> LoadStateFile(const QString &path);
// "State file PATH is damaged: WHAT".
Status DamagedStateFile(const QString &path, const QString &what);

// "0A FF 12 ...": two upper-case hex digits a byte, separated by blanks.
QByteArray HexRow(const QByteArray &bytes);
// Exactly `count` bytes written as HexRow writes them (blanks may vary); nothing otherwise.
std::optional<QByteArray> ParseHexRow(const QByteArray &text, int count);
