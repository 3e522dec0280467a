#include "ansi_codec.h"
#include "fuzz_promise.h"
#include "ini_file.h"
#include "ini_promise.h"

#include <QList>

#include <functional>

// The input is an INI file. What the reader gives for the file's own sections and keys is
// compared with a plain reading of its lines, and updates must change the one line they name
// (or add one) and keep every other line.

namespace {

// Enough of a file's keys to cover its shapes without making an input slow.
constexpr qsizetype kMaxKeysChecked = 16;

void checkReads(const IniFile &ini, const QList<KeyLine> &keys)
{
    for (const KeyLine &k : keys) {
        require(ini.hasSection(k.section));
        require(ini.contains(k.section, k.key));
        require(ini.value(k.section, k.key, "fallback") == k.value);
        require(ini.text(k.section, k.key, QStringLiteral("fallback")) == fromAnsi(k.value));
        bool ok = false;
        const int number = k.value.trimmed().toInt(&ok);
        require(ini.integer(k.section, k.key, -7) == (ok ? number : -7));
    }
}

// `after` is `before` with the line at `at` replaced, or with one line inserted there.
bool keepsOtherLines(const QList<QByteArray> &before, const QList<QByteArray> &after, qsizetype at, bool inserted)
{
    if (after.size() != before.size() + (inserted ? 1 : 0))
        return false;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const qsizetype j = inserted && i >= at ? i + 1 : i;
        if (!inserted && i == at)
            continue;
        if (before[i] != after[j])
            return false;
    }
    return true;
}

QByteArray absentName(const QByteArray &stem, const std::function<bool(const QByteArray &)> &present)
{
    QByteArray name = stem;
    for (int n = 0; present(name); ++n)
        name = stem + QByteArray::number(n);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    const IniFile ini = IniFile::fromBytes(bytes);
    const QList<QByteArray> lines = linesOf(ini);
    require(lines == linesOf(bytes));
    // What is saved reads back as the same lines.
    require(IniFile::fromBytes(ini.toBytes()).toBytes() == ini.toBytes());

    const QList<KeyLine> keys = servedKeys(lines, kMaxKeysChecked);
    checkReads(ini, keys);

    const QByteArray value = "updated value";
    if (!keys.isEmpty()) {
        const KeyLine &k = keys.front();
        IniFile updated = ini;
        updated.setValue(k.section, k.key, value);
        require(keepsOtherLines(lines, linesOf(updated), k.line, false));
        require(updated.value(k.section, k.key) == value);
        require(IniFile::fromBytes(updated.toBytes()).value(k.section, k.key) == value);
        checkReads(updated, keys.mid(1));

        const QByteArray key = absentName("Added", [&](const QByteArray &n) { return ini.contains(k.section, n); });
        IniFile added = ini;
        added.setValue(k.section, key, value);
        const QList<QByteArray> addedLines = linesOf(added);
        require(addedLines.size() == lines.size() + 1);
        qsizetype at = 0;
        while (at < lines.size() && lines[at] == addedLines[at])
            ++at;
        require(at > 0 && addedLines[at] == key + '=' + value && keepsOtherLines(lines, addedLines, at, true));
        require(added.value(k.section, key) == value);
        checkReads(added, keys);
    }

    const QByteArray section = absentName("Added", [&](const QByteArray &n) { return ini.hasSection(n); });
    IniFile extended = ini;
    extended.setValue(section, "Key", value);
    require(linesOf(extended) == lines + QList<QByteArray>{'[' + section + ']', "Key=" + value});
    require(extended.value(section, "Key") == value);
    checkReads(extended, keys);
    return 0;
}
