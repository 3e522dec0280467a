#pragma once

#include <QString>

// The version text the programs show: the four numbers of a dotted version as "%d.%02d.%02d.%02d"
// ("4.3.1.17" gives "4.03.01.17"); missing numbers are 0, no version gives an empty text.
QString VersionText(const QString &dottedVersion);

// The version text of this build, from the one version number the build sets.
QString ProgramVersionText();

// The title and About show its first four characters ("0.01").
inline constexpr int kShortVersionLength = 4;
