#pragma once

#include "ansi_codec.h"
#include "ini_file.h"

#include <QList>
#include <QString>

#include <algorithm>

// What the readers of INI files promise, and a plain reading of INI lines to compare them with.

struct KeyLine {
    QByteArray section; // as written between the brackets
    QByteArray key;     // as written before the "="
    QByteArray value;   // as the reader should give it
    qsizetype line = 0;
};

inline QList<QByteArray> linesOf(QByteArray data)
{
    while (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    data.replace("\r\n", "\n");
    data.replace('\r', '\n');
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

inline QList<QByteArray> linesOf(const IniFile &ini)
{
    return linesOf(ini.toBytes());
}

inline bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

inline QByteArray unquoted(const QByteArray &raw)
{
    const QByteArray v = raw.trimmed();
    const bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    return quoted ? v.mid(1, v.size() - 2) : v;
}

inline bool isSectionLine(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    return t.size() >= 2 && t.front() == '[' && t.contains(']');
}

// The keys of the first section of each name, the first line of each key, up to `maxKeys`:
// the ones the reader serves, first match winning.
inline QList<KeyLine> servedKeys(const QList<QByteArray> &lines, qsizetype maxKeys)
{
    QList<KeyLine> keys;
    QList<QByteArray> sectionsSeen;
    QByteArray section;
    bool served = false;
    for (qsizetype i = 0; i < lines.size() && keys.size() < maxKeys; ++i) {
        if (isSectionLine(lines[i])) {
            const QByteArray t = lines[i].trimmed();
            section = t.mid(1, t.indexOf(']') - 1);
            served = std::none_of(sectionsSeen.begin(), sectionsSeen.end(),
                                  [&](const QByteArray &s) { return sameName(s, section); });
            sectionsSeen.append(section);
            continue;
        }
        const qsizetype eq = lines[i].indexOf('=');
        if (!served || lines[i].trimmed().startsWith(';') || eq < 0)
            continue;
        const QByteArray key = lines[i].left(eq);
        const bool first = std::none_of(keys.begin(), keys.end(), [&](const KeyLine &k) {
            return sameName(k.section, section) && sameName(k.key, key);
        });
        if (first)
            keys.append({section, key, unquoted(lines[i].mid(eq + 1)), i});
    }
    return keys;
}

// A text read from an INI value reads back the same once written, unless the INI rules take
// something off it again: the reader trims blanks and one pair of enclosing quotes, and the
// writer adds none (the original programs' files have no quoting).
inline bool survivesRewrite(const QString &text)
{
    const QByteArray bytes = toAnsi(text);
    return unquoted(bytes) == bytes;
}

// Updating keys changes key lines or adds lines; section headers, comments, blank lines and
// anything else that is no key stay, in their order.
inline bool keepsLinesOtherThanKeys(const IniFile &before, const IniFile &after)
{
    const QList<QByteArray> old = linesOf(before);
    const QList<QByteArray> now = linesOf(after);
    qsizetype j = 0;
    for (const QByteArray &line : old) {
        if (!isSectionLine(line) && !line.trimmed().startsWith(';') && line.contains('='))
            continue;
        while (j < now.size() && now[j] != line)
            ++j;
        if (j == now.size())
            return false;
        ++j;
    }
    return now.size() >= old.size();
}
