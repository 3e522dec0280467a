#pragma once

#include "text_key.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class CommLog;
class IniFile;

// A caption or hint of one control; an empty control name stands for the window's own caption
// (see language_catalogue.h for the names).
struct ControlText {
    QString window;
    QString control;
    QString text;
    bool hint = false;
};

struct ModelEntry {
    QString name;
    QString picturePath;
    QString templatePath;
};

struct LanguageEntry {
    QString caption;
    QString path;
};

// The texts of one language load, composed as the windows show them.
class LanguageTexts {
public:
    // The built-in English texts, as if no language file existed.
    LanguageTexts();
    static LanguageTexts fromFile(const IniFile &file);

    // A held text, composed; empty when the key is not held.
    QString held(const char *section, int key) const;
    // The held text, else the key's text as read, else its built-in default.
    QString resolve(const TextKey &k) const;
    // The lines joined with "\n"; a line already joined into the one before it is not repeated.
    QString message(const UserMessage &m) const;
    QString title(const UserMessage &m) const;

    const QList<ControlText> &controlTexts() const { return m_controls; }
    // The caption of a control; empty when the catalogue gives it none.
    QString controlText(const QString &window, const QString &control) const;
    QString controlHint(const QString &window, const QString &control) const;

private:
    using KeyId = QPair<QByteArray, int>;
    struct Composed {};
    explicit LanguageTexts(Composed) {}

    QHash<KeyId, QString> m_held;
    QHash<KeyId, QString> m_read;
    // Keys whose text is a later part of another key's held text.
    QHash<KeyId, int> m_joinedInto;
    QList<ControlText> m_controls;
    QHash<QString, qsizetype> m_controlIndex;
};

namespace LanguageFiles {
inline constexpr int kMaxEntries = 20;
inline constexpr const char *kEnglish = "English.lng";
inline constexpr const char *kConfigFile = "Config.ini";
inline constexpr const char *kErrorText = "Language file error";
// Our own key, which the original program does not read: the locale of the file's language
// ("de", "cs", "pt_BR"), for the texts that come with the toolkit (standard buttons, file
// dialogs). A file without it is taken as English.
inline constexpr const char *kLocaleSection = "Info";
inline constexpr const char *kLocaleKey = "Locale";
inline constexpr const char *kDefaultLocale = "en";
}

namespace ModelTable {
inline constexpr int kCount = 31;
inline constexpr const char *kNameSection = "Device Model";
inline constexpr const char *kPictureSection = "Picture";
inline constexpr const char *kTemplateSection = "Template";
inline constexpr const char *kDefaultPicture = "blank.jpg";
inline constexpr const char *kDefaultTemplate = "ardointercom124.jpg";
inline constexpr const char *kFallbackName = "Tavik Ardo Door Phone";
inline constexpr const char *kFallbackPicture = "ardointercom124.jpg";
}

// The *.lng files of the program folder (any case of the extension), at most 20, sorted by name
// ignoring case so the menu does not depend on the file system's order.
QList<LanguageEntry> ListLanguageFiles(const QString &programFolder);

// The models a language file names: only those with a name, in index order, each with the
// picture and template of its own index.
QList<ModelEntry> ReadModelList(const IniFile &file, const QString &programFolder);

struct LanguageLoad {
    LanguageTexts texts;
    QList<ModelEntry> models;
    QString languagePath;           // the path in use after a missing file fell back to English.lng
    QString locale = QString::fromLatin1(LanguageFiles::kDefaultLocale);
    bool configDeleted = false;     // Config.ini was removed because the language file was missing
    bool languageFileError = false; // "Language file error" is to be shown
};

// Reads the language file and composes every text; the caller then applies the model template.
LanguageLoad ApplyLanguage(const QString &languagePath, const QString &programFolder, CommLog *log);
