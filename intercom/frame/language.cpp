/*
 * Reads a language file into the texts the windows show, together with the model list and the
 * locale. `ApplyLanguage` is the entry point: it settles which file to use, loads it and hands it
 * to `LanguageTexts::fromFile` and `ReadModelList`. `fromFile` walks the catalogue once and
 * collects composed fragments by part number, then joins them into held texts and control texts.
 * The lookups afterwards read just those tables, and `resolve` falls back to the catalogue's
 * default.
 */
#include "language.h"

#include "comm_log.h"
#include "ini_file.h"
#include "language_catalogue.h"
#include "program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

namespace {

// The separator character keeps window and control names apart, so "A" with "BC" and "AB" with "C"
// give different ids. The ending gives a control's hint an entry of its own beside its caption.
QString controlId(const QString &window, const QString &control, bool hint)
{
    return window + u'\x1f' + control + (hint ? QStringLiteral("\x1fhint") : QString());
}

// `QMap` iterates in ascending key order, so fragments join by part number whatever order the rows
// came in. Separators are already inside the fragments.
QString joined(const QMap<int, QString> &parts)
{
    QString text;
    for (const QString &part : parts)
        text += part;
    return text;
}

} // namespace

LanguageTexts::LanguageTexts()
{
    // Composed once; every later default is a copy.
    static const LanguageTexts builtIn = fromFile(IniFile());
    *this = builtIn;
}

LanguageTexts LanguageTexts::fromFile(const IniFile &file)
{
    // Built with the private constructor, because the default one calls this function to fill its
    // static and would re-enter that initialisation.
    LanguageTexts t(Composed{});
    QHash<KeyId, QMap<int, QString>> heldParts;
    QList<QMap<int, QString>> controlParts;

    for (const CatalogueRow &row : LanguageCatalogue()) {
        const KeyId id(row.section, row.key);
        // A missing key leaves each use with its own default; a present one serves them all.
        const QString text = file.text(row.section, QByteArray::number(row.key), row.defaultText);
        // The first row of a key decides what `m_read` keeps, which matters when rows of a missing
        // key have different defaults.
        if (!t.m_read.contains(id))
            t.m_read.insert(id, text);
        const QString fragment = row.compose(text);

        if (row.target == TargetKind::Held) {
            const KeyId heldId(row.section, row.heldKey);
            heldParts[heldId].insert(row.part, fragment);
            // Records that this key's text is already inside another one: Message 62 is noted as
            // joined into 61, and `message` uses that to avoid showing it twice.
            if (row.heldKey != row.key)
                t.m_joinedInto.insert(id, row.heldKey);
            continue;
        }
        const bool hint = row.target == TargetKind::Hint;
        const QString cid = controlId(row.window, row.control, hint);
        auto at = t.m_controlIndex.constFind(cid);
        if (at == t.m_controlIndex.constEnd()) {
            // The index is the size before the append. `m_controls` and `controlParts` grow
            // together, so one index serves both.
            at = t.m_controlIndex.insert(cid, t.m_controls.size());
            t.m_controls.append(ControlText{row.window, row.control, QString(), hint});
            controlParts.append(QMap<int, QString>());
        }
        controlParts[*at].insert(row.part, fragment);
    }

    for (auto it = heldParts.cbegin(); it != heldParts.cend(); ++it)
        t.m_held.insert(it.key(), joined(it.value()));
    for (qsizetype i = 0; i < t.m_controls.size(); ++i)
        t.m_controls[i].text = joined(controlParts.at(i));
    return t;
}

QString LanguageTexts::held(const char *section, int key) const
{
    return m_held.value(KeyId(section, key));
}

// A key that is a later part of another has no held text of its own, so asking for Message 62
// alone returns its text as read, without the separator.
QString LanguageTexts::resolve(const TextKey &k) const
{
    const KeyId id(k.section, k.key);
    if (const auto it = m_held.constFind(id); it != m_held.constEnd())
        return *it;
    if (const auto it = m_read.constFind(id); it != m_read.constEnd())
        return *it;
    return CatalogueDefault(k.section, k.key);
}

QString LanguageTexts::message(const UserMessage &m) const
{
    QStringList lines;
    for (qsizetype i = 0; i < m.lines.size(); ++i) {
        const TextKey &line = m.lines.at(i);
        if (i > 0) {
            const TextKey &before = m.lines.at(i - 1);
            const auto into = m_joinedInto.constFind(KeyId(line.section, line.key));
            // Just the line directly before is compared. Message 61 followed by 62 gives one
            // composed entry, while 62 on its own or after another line is still shown.
            if (into != m_joinedInto.constEnd() && QByteArray(before.section) == line.section && *into == before.key)
                continue;
        }
        lines.append(resolve(line));
    }
    return lines.join(u'\n');
}

QString LanguageTexts::title(const UserMessage &m) const
{
    return resolve(m.title);
}

QString LanguageTexts::controlText(const QString &window, const QString &control) const
{
    const auto it = m_controlIndex.constFind(controlId(window, control, false));
    return it == m_controlIndex.constEnd() ? QString() : m_controls.at(*it).text;
}

QString LanguageTexts::controlHint(const QString &window, const QString &control) const
{
    const auto it = m_controlIndex.constFind(controlId(window, control, true));
    return it == m_controlIndex.constEnd() ? QString() : m_controls.at(*it).text;
}

QList<LanguageEntry> ListLanguageFiles(const QString &programFolder)
{
    const QDir dir(programFolder);
    // Name filters match regardless of case, as the file system of the original did.
    const QStringList names = dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System,
                                            QDir::Name | QDir::IgnoreCase);
    QList<LanguageEntry> entries;
    for (const QString &name : names) {
        // The names are sorted before the cut, so the first ones in name order are kept.
        if (entries.size() == LanguageFiles::kMaxEntries)
            break;
        entries.append({name.left(name.size() - 4), inFolder(programFolder, name)});
    }
    return entries;
}

QList<ModelEntry> ReadModelList(const IniFile &file, const QString &programFolder)
{
    using namespace ModelTable;
    QList<ModelEntry> models;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray key = QByteArray::number(i);
        QString name = file.text(kNameSection, key);
        QString picture = file.text(kPictureSection, key, QString::fromLatin1(kDefaultPicture));
        const QString templateName = file.text(kTemplateSection, key, QString::fromLatin1(kDefaultTemplate));
        // Index 0 gets a fallback name, so the list is not empty even for an empty file. The
        // picture is replaced with it, while the template stays as read.
        if (i == 0 && name.isEmpty()) {
            name = QString::fromLatin1(kFallbackName);
            picture = QString::fromLatin1(kFallbackPicture);
        }
        // Positions in the result can differ from the file's indexes: with names at 0 and 2, the
        // second entry is index 2 with the picture and template of key 2.
        if (name.isEmpty())
            continue;
        models.append({name, inFolder(programFolder, picture), inFolder(programFolder, templateName)});
    }
    return models;
}

LanguageLoad ApplyLanguage(const QString &languagePath, const QString &programFolder, CommLog *log)
{
    LanguageLoad load;
    load.languagePath = languagePath;

    // Config.ini named a language that is gone: start over in English with a fresh configuration.
    const QString config = inFolder(programFolder, QString::fromLatin1(LanguageFiles::kConfigFile));
    // Without Config.ini the given path is kept, and the load below decides whether there is an
    // error.
    if (!QFileInfo(languagePath).isFile() && QFileInfo::exists(config)) {
        load.configDeleted = QFile::remove(config);
        load.languagePath = inFolder(programFolder, QString::fromLatin1(LanguageFiles::kEnglish));
        load.languageFileError = !QFileInfo(load.languagePath).isFile();
    }

    // Logged after the fallback, so the log names the file in use.
    if (log)
        log->LogLine(QStringLiteral("Language file: ") + load.languagePath);

    // A missing file reads as an empty one, which yields the built-in texts.
    const Result<IniFile> file = IniFile::load(load.languagePath);
    if (!file.ok())
        load.languageFileError = true;
    const IniFile ini = file.ok() ? file.value() : IniFile();
    load.texts = LanguageTexts::fromFile(ini);
    load.models = ReadModelList(ini, programFolder);
    const QString locale = ini.text(LanguageFiles::kLocaleSection, LanguageFiles::kLocaleKey).trimmed();
    // A missing or blank locale leaves the default in place.
    if (!locale.isEmpty())
        load.locale = locale;
    return load;
}
