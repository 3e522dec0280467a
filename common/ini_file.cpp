#include "ini_file.h"

#include "ansi_codec.h"

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>

#include <array>
#include <optional>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The same blanks as QByteArray::trimmed().
QByteArrayView trimmedView(QByteArrayView v)
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// A name trimmed and with every byte replaced by the first byte that compares equal to it
// ignoring case, as QByteArray compares: two names compare equal when their keys are equal.
QByteArray nameKey(QByteArrayView name)
{
    static const std::array<char, 256> kFirstEqual = [] {
        std::array<char, 256> table{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            for (int c = 0; c <= b; ++c) {
                const char other = char(c);
                if (qstrnicmp(&byte, 1, &other, 1) == 0) {
                    table[b] = other;
                    break;
                }
            }
        }
        return table;
    }();
    const QByteArrayView t = trimmedView(name);
    QByteArray key(t.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < t.size(); ++i)
        key[i] = kFirstEqual[quint8(t[i])];
    return key;
}

// "[name]" with blanks allowed around; returns the name or an empty optional.
std::optional<QByteArrayView> sectionName(QByteArrayView line)
{
    const QByteArrayView t = trimmedView(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return t.sliced(1, close - 1);
}

bool isComment(QByteArrayView line)
{
    return trimmedView(line).startsWith(';');
}

// The text after the "=" of a key line, trimmed and without one pair of enclosing quotes.
QByteArray valueOf(const QByteArray &line)
{
    const QByteArrayView v = trimmedView(QByteArrayView(line).sliced(line.indexOf('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.sliced(1, v.size() - 2).toByteArray();
    return v.toByteArray();
}

} // namespace

Result<IniFile> IniFile::load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return IniFile();
    if (!file.open(QIODevice::ReadOnly))
        return Result<IniFile>::failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return fromBytes(file.readAll());
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    QByteArray data = bytes;
    // Every mark goes: one left on the first line would make it a different line once saved.
    while (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    data.replace("\r\n", "\n");
    data.replace('\r', '\n');
    ini.m_lines = data.split('\n');
    if (!ini.m_lines.isEmpty() && ini.m_lines.back().isEmpty())
        ini.m_lines.removeLast();
    ini.index();
    return ini;
}

// Each look-up of a language load or a template would otherwise walk the whole file.
void IniFile::index()
{
    m_sections.clear();
    QByteArray name;
    Section section;
    bool first = false;
    const auto close = [&] {
        if (first)
            m_sections.insert(name, section);
    };
    for (int i = 0; i < m_lines.size(); ++i) {
        const QByteArrayView line = m_lines[i];
        if (const auto header = sectionName(line)) {
            close();
            name = nameKey(*header);
            first = !m_sections.contains(name);
            section = Section{i, i, {}};
            continue;
        }
        if (!first)
            continue;
        if (!trimmedView(line).isEmpty())
            section.lastLine = i;
        if (isComment(line))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = nameKey(line.first(eq));
        if (!section.keys.contains(key))
            section.keys.insert(key, i);
    }
    close();
}

IniFile::Location IniFile::locate(const QByteArray &section, const QByteArray &key) const
{
    const auto found = m_sections.constFind(nameKey(section));
    if (found == m_sections.constEnd())
        return {};
    return {found->line, found->keys.value(nameKey(key), -1), found->lastLine};
}

bool IniFile::contains(const QByteArray &section, const QByteArray &key) const
{
    return locate(section, key).keyLine >= 0;
}

bool IniFile::hasSection(const QByteArray &section) const
{
    return locate(section, QByteArray()).sectionLine >= 0;
}

QByteArray IniFile::value(const QByteArray &section, const QByteArray &key, const QByteArray &fallback) const
{
    const Location loc = locate(section, key);
    if (loc.keyLine < 0)
        return fallback;
    return valueOf(m_lines[loc.keyLine]);
}

QString IniFile::text(const QByteArray &section, const QByteArray &key, const QString &fallback) const
{
    const Location loc = locate(section, key);
    if (loc.keyLine < 0)
        return fallback;
    return fromAnsi(valueOf(m_lines[loc.keyLine]));
}

int IniFile::integer(const QByteArray &section, const QByteArray &key, int fallback) const
{
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

void IniFile::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const QByteArray line = key + '=' + value;
    const Location loc = locate(section, key);
    if (loc.keyLine >= 0) {
        m_lines[loc.keyLine] = line;
        // The same key on the same line leaves the index as it is, unless the new line no
        // longer reads as that key.
        if (!key.contains('=') && !sectionName(line) && !isComment(line))
            return;
    } else if (loc.sectionLine >= 0) {
        m_lines.insert(loc.lastLine + 1, line);
    } else {
        m_lines.append('[' + section + ']');
        m_lines.append(line);
    }
    index();
}

void IniFile::setText(const QByteArray &section, const QByteArray &key, const QString &value)
{
    setValue(section, key, toAnsi(value));
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const QByteArray &line : m_lines)
        out += line + "\r\n";
    return out;
}

Status IniFile::save(const QString &path) const
{
    QSaveFile file(path);
    // Unbuffered, so that a write the disk refuses fails at once: commit() does not see an
    // error in the flush of a buffered write and would rename a cut file over the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (!file.commit())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return {};
}
