#include "fuzz_promise.h"
#include "ini_promise.h"
#include "language.h"
#include "language_catalogue.h"

#include <QSet>

// The input is a language file (*.lng) as VorixSet reads it. Every text the file gives for a key
// the program reads reaches the program unchanged, and the model list always has its first entry.

namespace {

// Enough of a file's keys to meet those the program reads, without making an input slow.
constexpr qsizetype kMaxKeysChecked = 64;

using KeyId = QPair<QByteArray, int>;

struct Catalogue {
    QList<QByteArray> sections;
    // Keys that name a text composed of several keys: they resolve to the composition.
    QSet<KeyId> held;
};

const Catalogue &catalogue()
{
    static const Catalogue c = [] {
        Catalogue c;
        for (const CatalogueRow &row : LanguageCatalogue()) {
            if (!c.sections.contains(row.section))
                c.sections.append(row.section);
            if (row.target == TargetKind::Held)
                c.held.insert(KeyId(row.section, row.heldKey));
        }
        return c;
    }();
    return c;
}

void checkTexts(const IniFile &ini, const LanguageTexts &texts)
{
    for (const KeyLine &k : servedKeys(linesOf(ini), kMaxKeysChecked)) {
        const auto section = std::find_if(catalogue().sections.begin(), catalogue().sections.end(),
                                          [&](const QByteArray &s) { return sameName(s, k.section); });
        bool ok = false;
        const int key = k.key.trimmed().toInt(&ok);
        if (section == catalogue().sections.end() || !ok || QByteArray::number(key) != k.key.trimmed())
            continue;
        if (!CatalogueReads(*section, key) || catalogue().held.contains(KeyId(*section, key)))
            continue;
        require(texts.resolve(TextKey{section->constData(), key}) == fromAnsi(k.value));
    }
}

void checkModels(const IniFile &ini, const QList<ModelEntry> &models)
{
    require(!models.isEmpty() && models.size() <= ModelTable::kCount);
    for (const ModelEntry &m : models)
        require(!m.name.isEmpty());
    const QString first = ini.text(ModelTable::kNameSection, "0");
    require(models.front().name == (first.isEmpty() ? QString::fromLatin1(ModelTable::kFallbackName) : first));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromBytes(fuzzInput(data, size));
    const LanguageTexts texts = LanguageTexts::fromFile(ini);
    checkTexts(ini, texts);
    checkModels(ini, ReadModelList(ini, QStringLiteral("/program")));
    return 0;
}
