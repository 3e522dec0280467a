#include "fuzz_promise.h"
#include "ini_promise.h"
#include "keypad_language.h"

#include <QHash>

// The input is a language file (*.lng) as Tarnel reads it. Every text the file gives for a key
// Tarnel reads reaches Tarnel unchanged, and every control shows the text of its last row.

namespace {

// Enough of a file's keys to meet those Tarnel reads, without making an input slow.
constexpr qsizetype kMaxKeysChecked = 64;

const QList<QByteArray> &sections()
{
    static const QList<QByteArray> names = [] {
        QList<QByteArray> n;
        for (const KeypadCatalogueRow &row : KeypadCatalogue()) {
            if (!n.contains(row.section))
                n.append(row.section);
        }
        return n;
    }();
    return names;
}

bool reads(const QByteArray &section, int key)
{
    const QList<KeypadCatalogueRow> &rows = KeypadCatalogue();
    return std::any_of(rows.begin(), rows.end(), [&](const KeypadCatalogueRow &r) { return r.section == section && r.key == key; });
}

void checkTexts(const IniFile &ini, const KeypadTexts &texts)
{
    for (const KeyLine &k : servedKeys(linesOf(ini), kMaxKeysChecked)) {
        const auto section = std::find_if(sections().begin(), sections().end(),
                                          [&](const QByteArray &s) { return sameName(s, k.section); });
        bool ok = false;
        const int key = k.key.trimmed().toInt(&ok);
        if (section == sections().end() || !ok || QByteArray::number(key) != k.key.trimmed() || !reads(*section, key))
            continue;
        require(texts.text(section->constData(), key) == fromAnsi(k.value));
    }
}

void checkControls(const KeypadTexts &texts)
{
    QHash<QString, QString> last;
    for (const KeypadCatalogueRow &row : KeypadCatalogue()) {
        if (!row.window.isEmpty())
            last.insert(row.window + u'/' + row.control, row.prefix + texts.text(row.section.constData(), row.key) + row.suffix);
    }
    require(texts.controlTexts().size() == last.size());
    for (const KeypadControlText &c : texts.controlTexts())
        require(c.text == last.value(c.window + u'/' + c.control) && texts.controlText(c.window, c.control) == c.text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromBytes(fuzzInput(data, size));
    const KeypadTexts texts = KeypadTexts::fromFile(ini);
    checkTexts(ini, texts);
    checkControls(texts);
    require(texts.title(QStringLiteral("0.015")) == texts.text(KeypadText::kProgramName) + QStringLiteral(" V0.01"));
    return 0;
}
