/*
 * Puts bytes into rows of hex pairs and back, and words the failures a damaged or absent state
 * file gives.
 */
#include "state_file.h"

#include <QFileInfo>
#include <QList>

Result<IniFile> LoadStateFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return Result<IniFile>::failure(QStringLiteral("State file %1 does not exist").arg(path));
    return IniFile::load(path);
}

Status DamagedStateFile(const QString &path, const QString &what)
{
    return Status::failure(QStringLiteral("State file %1 is damaged: %2").arg(path, what));
}

QByteArray HexRow(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper();
}

std::optional<QByteArray> ParseHexRow(const QByteArray &text, int count)
{
    // simplified() folds runs of blanks, and an empty text still splits into one empty part, which
    // the length check below refuses.
    const QList<QByteArray> parts = text.simplified().split(' ');
    if (parts.size() != count)
        return std::nullopt;
    QByteArray out;
    for (const QByteArray &part : parts) {
        bool ok = false;
        const int v = part.toInt(&ok, 16);
        // toInt alone would take "A" or "00A".
        if (part.size() != 2 || !ok)
            return std::nullopt;
        out += char(v);
    }
    return out;
}
