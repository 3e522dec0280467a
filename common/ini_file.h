#pragma once

#include "result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// An INI file with the semantics of the Windows profile calls that the original programs used:
// section and key names compare case-insensitively, the first match wins, values are trimmed
// and lose one pair of enclosing quotes, updates happen in place and keep every other line,
// text stays 8-bit. QSettings is not used because it escapes, reorders and re-encodes.
class IniFile {
public:
    IniFile() = default;

    // An empty document when the file does not exist; fails only when it exists and cannot be read.
    static Result<IniFile> load(const QString &path);
    static IniFile fromBytes(const QByteArray &bytes);

    bool contains(const QByteArray &section, const QByteArray &key) const;
    bool hasSection(const QByteArray &section) const;
    // The raw 8-bit value, or `fallback` when the key is missing.
    QByteArray value(const QByteArray &section, const QByteArray &key, const QByteArray &fallback = {}) const;
    // The value decoded from the ANSI code page.
    QString text(const QByteArray &section, const QByteArray &key, const QString &fallback = {}) const;
    // The integer value; `fallback` when the key is missing or not an integer.
    int integer(const QByteArray &section, const QByteArray &key, int fallback) const;

    void setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    void setText(const QByteArray &section, const QByteArray &key, const QString &value);

    QByteArray toBytes() const;
    // Writes atomically: a temporary file renamed over `path`.
    Status save(const QString &path) const;

private:
    struct Location { int sectionLine = -1; int keyLine = -1; int lastLine = -1; };
    Location locate(const QByteArray &section, const QByteArray &key) const;
    void index();

    QList<QByteArray> m_lines;
    // Where the look-ups land: the first section of each name, with its last line that is not
    // blank and the first line of each key in it. Names are held as nameKey() gives them.
    struct Section {
        int line = -1;
        int lastLine = -1;
        QHash<QByteArray, int> keys;
    };
    QHash<QByteArray, Section> m_sections;
};
