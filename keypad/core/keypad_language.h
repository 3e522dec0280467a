#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class IniFile;

// Tarnel's texts: every user-visible text has a section and a numeric key in the language file
// and a built-in Czech default. Language files are shared with VorixSet when both programs stand
// in one folder; the keys both read (Info 1, 4–8, 10, 12–14, 16, 17 and Menu 1–7, 9, 12, 15,
// 20, 22, 23, 28) mean the same thing to both, and Tarnel's own keys (Menu 48–51, TAB2, Message
// 116 and above) are keys VorixSet does not read.

// A language text by section and key.
struct KeypadTextKey {
    const char *section = "";
    int key = 0;
};

// Windows of Tarnel whose controls receive texts.
namespace KeypadWindow {
inline constexpr const char *kMain = "Main";   // TForm1
inline constexpr const char *kAbout = "About"; // TForm2
inline constexpr const char *kComm = "Comm";   // TForm6
inline constexpr const char *kIntro = "Intro"; // TForm8
}

// The texts the core and the windows take by key.
namespace KeypadText {
inline constexpr KeypadTextKey kProgramName{"Info", 17};
inline constexpr KeypadTextKey kMakerEmail{"Info", 10};
inline constexpr KeypadTextKey kMakerWeb{"Info", 14};
inline constexpr KeypadTextKey kLogoFile{"Info", 16};
inline constexpr KeypadTextKey kFileLabel{"Menu", 28};
inline constexpr KeypadTextKey kIntercomProgram{"Menu", 48};
inline constexpr KeypadTextKey kNoFileChosen{"Message", 116};
inline constexpr KeypadTextKey kNotKeypadFile{"Message", 117};
inline constexpr KeypadTextKey kMailSubject{"Message", 119};
inline constexpr KeypadTextKey kFileFilter{"Message", 122};
inline constexpr KeypadTextKey kSaveTitle{"Message", 123};
inline constexpr KeypadTextKey kReplaceQuestion{"Message", 124};
inline constexpr KeypadTextKey kSystemQuestion{"Message", 125};
inline constexpr KeypadTextKey kOpenTitle{"Message", 126};
inline constexpr KeypadTextKey kAllFiles{"Message", 127};
inline constexpr KeypadTextKey kCommunicationError{"Message", 135};
inline constexpr KeypadTextKey kUsbNotRecognised{"Message", 139};
inline constexpr KeypadTextKey kSaveQuestion{"Message", 147};
inline constexpr KeypadTextKey kSaveFile{"Message", 148};
inline constexpr KeypadTextKey kOpenQuestion{"Message", 149};
inline constexpr KeypadTextKey kOpenFile{"Message", 150};
inline constexpr KeypadTextKey kYes{"Message", 153};
inline constexpr KeypadTextKey kNo{"Message", 154};
inline constexpr KeypadTextKey kNotKeypad{"Message", 201};
inline constexpr KeypadTextKey kIntro{"Message", 202};
inline constexpr KeypadTextKey kCommunicating{"Message", 250};
// Keys of our own, which the original program does not read; its texts were built in (or it
// had none): the defaults are the original's texts, so its language files read as before.
inline constexpr KeypadTextKey kNoBlockMarker{"Message", 251};
inline constexpr KeypadTextKey kCodeTooShort{"Message", 252};
inline constexpr KeypadTextKey kNoArgumentFile{"Message", 253};
inline constexpr KeypadTextKey kOtherArgumentFile{"Message", 254};
inline constexpr KeypadTextKey kLogoTooLarge{"Message", 255};
}

// Built in: the one text that cannot come from a language file, because there is none.
inline constexpr const char *kKeypadLanguageFileError = "Language file error / chybí jazykový soubor";

// One use of a key: a control's caption, or a held text the program takes by key. Rows are in
// the order the keys are read; when several rows set one control, the last one wins (the
// original reads "TAB2" 121, 17 and 23 first and then overwrites them with later keys).
struct KeypadCatalogueRow {
    QByteArray section;
    int key = 0;
    QString defaultText;
    QString window;  // empty: a held text
    QString control;
    QString prefix;  // composed text: prefix + text + suffix
    QString suffix;
};
const QList<KeypadCatalogueRow> &KeypadCatalogue();

// A control's caption as the windows show it.
struct KeypadControlText {
    QString window;
    QString control;
    QString text;
};

// The texts of one language load.
class KeypadTexts {
public:
    // The built-in Czech texts.
    KeypadTexts();
    // Each key the file holds in its section gives its text, even an empty one; others their default.
    static KeypadTexts fromFile(const IniFile &file);

    // The text of a key as read, or its built-in default.
    QString text(const KeypadTextKey &key) const;
    QString text(const char *section, int key) const { return text(KeypadTextKey{section, key}); }
    // The final caption of every control that receives one, in catalogue order.
    const QList<KeypadControlText> &controlTexts() const { return m_controls; }
    // Empty when the control receives no text.
    QString controlText(const QString &window, const QString &control) const;

    // "Tarnel V0.01": Info 17, " V" and the first four characters of the version.
    QString title(const QString &versionText) const;

private:
    void compose();

    QHash<QPair<QByteArray, int>, QString> m_read;
    QList<KeypadControlText> m_controls;
};

struct KeypadLanguageEntry {
    QString caption; // the file name without its extension
    QString path;
};

namespace KeypadLanguageFiles {
// The "Jazyk" menu has eleven items.
inline constexpr int kMaxEntries = 11;
inline constexpr const char *kDefault = "English.lng";
// Tried when the configured file is gone.
inline constexpr const char *kFallback = "Cesky.lng";
}

// The *.lng files of the folder (any case of the extension), at most eleven, sorted by name
// ignoring case so that the menu does not depend on the file system's order.
QList<KeypadLanguageEntry> ListKeypadLanguages(const QString &folder);

struct KeypadLanguageLoad {
    KeypadTexts texts;
    QString languagePath;  // the file in use: the one asked for, or Cesky.lng in its place
    bool fellBack = false; // the file asked for is gone and Cesky.lng took its place
    // Neither the file nor Cesky.lng exists: kKeypadLanguageFileError is to be shown and the
    // texts shown so far stay (`texts` are then the built-in ones, not to be applied).
    bool error = false;
};

// Loads a language. A missing file falls back to Cesky.lng in the folder when a configuration
// was there before this start; on a first start it leaves the built-in texts, without a message.
KeypadLanguageLoad LoadKeypadLanguage(const QString &languagePath, const QString &folder, bool configExisted);
