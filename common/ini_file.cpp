#include "ini_file.h"

#include "ansi_codec.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// "[name]" with blanks allowed around; returns the name or an empty optional.
std::optional<QByteArray> sectionName(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const int close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1);
}

bool isComment(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    return t.startsWith(';');
}

QByteArray unquote(QByteArray v)
{
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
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
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    data.replace("\r\n", "\n");
    data.replace('\r', '\n');
    ini.m_lines = data.split('\n');
    if (!ini.m_lines.isEmpty() && ini.m_lines.back().isEmpty())
        ini.m_lines.removeLast();
    return ini;
}

IniFile::Location IniFile::locate(const QByteArray &section, const QByteArray &key) const
{
    Location loc;
    bool inside = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QByteArray &line = m_lines[i];
        if (auto name = sectionName(line)) {
            if (inside)
                break;
            if (sameName(*name, section)) {
                inside = true;
                loc.sectionLine = i;
                loc.lastLine = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!line.trimmed().isEmpty())
            loc.lastLine = i;
        if (isComment(line))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (loc.keyLine < 0 && sameName(line.left(eq), key))
            loc.keyLine = i;
    }
    return loc;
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
    const QByteArray &line = m_lines[loc.keyLine];
    return unquote(line.mid(line.indexOf('=') + 1));
}

QString IniFile::text(const QByteArray &section, const QByteArray &key, const QString &fallback) const
{
    if (!contains(section, key))
        return fallback;
    return fromAnsi(value(section, key));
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
    } else if (loc.sectionLine >= 0) {
        m_lines.insert(loc.lastLine + 1, line);
    } else {
        m_lines.append('[' + section + ']');
        m_lines.append(line);
    }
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
