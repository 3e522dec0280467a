/*
 * Turns a dotted version string, or the build's own number, into the zero-padded text the programs
 * show.
 */
#include "program_version.h"

#include "version.h"

#include <QStringList>

namespace {
constexpr int kVersionParts = 4;
}

QString VersionText(const QString &dottedVersion)
{
    const QString version = dottedVersion.trimmed();
    if (version.isEmpty())
        return {};
    const QStringList parts = version.split(QLatin1Char('.'));
    int n[kVersionParts] = {};
    // Parts past the fourth are ignored, and a part that is not a number counts as 0.
    for (int i = 0; i < kVersionParts && i < parts.size(); ++i)
        n[i] = parts.at(i).toInt();
    return QString::asprintf("%d.%02d.%02d.%02d", n[0], n[1], n[2], n[3]);
}

QString ProgramVersionText()
{
    return VersionText(QString::fromLatin1(kVorixVersion));
}
