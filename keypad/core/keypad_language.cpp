/*
 * Holds the catalogue of texts and turns a language file into the captions and messages shown. The
 * catalogue is built once and drives everything else: fromFile looks up just its keys, text falls
 * back to its defaults, and compose walks it in order to work out each control's final caption.
 * LoadKeypadLanguage chooses the file and reports a fallback or an error, and ListKeypadLanguages
 * finds the files to offer.
 */
#include "keypad_language.h"

#include "ini_file.h"
#include "keypad_settings.h"
#include "program_folder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

using namespace KeypadWindow;

// Appends catalogue rows under the section set last, so section() has to come before the rows it
// covers. It holds a reference to the list, which must outlive it.
class Rows {
public:
    explicit Rows(QList<KeypadCatalogueRow> &rows) : m_rows(rows) {}
    void section(const char *name) { m_section = name; }
    void caption(int key, const char *def, const char *window, const char *control, const char *prefix = "",
                 const char *suffix = "")
    {
        m_rows.append({m_section, key, QString::fromUtf8(def), QString::fromLatin1(window),
                       QString::fromLatin1(control), QString::fromUtf8(prefix), QString::fromUtf8(suffix)});
    }
    // The empty window marks a held text, which compose skips.
    void held(int key, const char *def) { m_rows.append({m_section, key, QString::fromUtf8(def), {}, {}, {}, {}}); }

private:
    QList<KeypadCatalogueRow> &m_rows;
    QByteArray m_section;
};

// Row order matters in two ways. When several rows name one control, compose lets the last win;
// when several rows share a key, defaultOf returns the first one's default, so such rows need the
// same default text.
QList<KeypadCatalogueRow> buildCatalogue()
{
    QList<KeypadCatalogueRow> rows;
    Rows r(rows);

    r.section("Info");
    r.held(17, "Tarnel");
    r.caption(1, "TavikSet", kMain, "Ardo1");
    r.caption(4, "Name", kAbout, "Label1");
    r.caption(5, "Street", kAbout, "Label2");
    r.caption(6, "City", kAbout, "Label3");
    r.caption(7, "Code", kAbout, "Label4");
    r.caption(8, "Email", kAbout, "Label5", "Email: ");
    r.held(10, "info@vorix-intercoms.example");
    r.caption(12, "Internet adress", kAbout, "Label6", "Web:  ");
    r.held(14, "https://www.vorix-intercoms.example");
    r.caption(13, "Verze:", kAbout, "Label7");
    r.held(16, "Heldor.BMP");

    r.section("Menu");
    r.caption(1, "Soubor", kMain, "Soubor1");
    r.caption(2, "Nový", kMain, "Novy1");
    r.caption(3, "Otevřít", kMain, "Otevrit1");
    r.caption(4, "Uložit", kMain, "Ulozit1");
    r.caption(5, "Uložit jako", kMain, "Ulozitjako1");
    r.caption(6, "Tisk nastavení", kMain, "isk1");
    r.caption(7, "Konec", kMain, "Konec1");
    r.caption(9, "Načíst", kMain, "Read1");
    r.caption(12, "Zapsat", kMain, "Zapsat1");
    r.caption(15, "Nastavení", kMain, "TabSheet1");
    r.caption(51, "Hesla spínač", kMain, "TabSheet2");
    r.caption(20, "Jazyk", kMain, "Jazyk1");
    r.caption(22, "Pomoc", kMain, "Pomoc1");
    r.caption(23, "O programu", kMain, "Oprogramu2");
    r.caption(49, "Barvy", kMain, "Barvy1");
    r.caption(50, "WEB stránky", kMain, "Oprogramu1");
    r.held(28, "Soubor");
    r.held(48, "TavikSet.exe");

    r.section("TAB2");
    // Read first and overwritten by the later keys below.
    r.caption(121, "Mód spínače", kMain, "Label24");
    // One key may caption several controls. These three captions give way to keys 201, 205 and 208
    // further down.
    r.caption(17, "Doba sepnutí spínače [sec] :", kMain, "Label21");
    r.caption(17, "Doba sepnutí spínače [sec] :", kMain, "Label22");
    r.caption(17, "Doba sepnutí spínače [sec] :", kMain, "Label23");
    r.caption(23, "Doba mezi impulsy [sec] :", kMain, "Label25");
    r.caption(200, "Spínač v klávesnici", kMain, "LMDGroupBox2");
    r.caption(201, "Doba sepnutí:", kMain, "Label21");
    r.caption(202, "Režim spínace:", kMain, "Label24");
    r.caption(203, "Doba mezi impulsy:", kMain, "Label25");
    r.caption(204, "Ovládání ze ArdoDP", kMain, "LMDGroupBox5");
    r.caption(205, "Doba sepnutí:", kMain, "Label22");
    r.caption(206, "Doba pred sepnutím:", kMain, "Label26");
    r.caption(207, "Odchozí tlacítko", kMain, "LMDGroupBox6");
    r.caption(208, "Doba sepnutí:", kMain, "Label23");
    r.caption(209, "ArdoDoorPhone", kMain, "LMDGroupBox3");
    r.caption(210, "Připojení ArdoDoorPhone", kMain, "CheckBox2");
    r.caption(211, "Odchozí tlačítko", kMain, "LMDGroupBox7");
    r.caption(212, "Ovládá spínač v ArdoDoorPhone", kMain, "CheckBox5");
    r.caption(213, "Nastavení klávesnice", kMain, "LMDGroupBox4");
    r.caption(214, "Čas mezi stisky tlačítka:", kMain, "Label28");
    r.caption(215, "Akustická signalizace", kMain, "CheckBox3");
    r.caption(216, "Optická signalizace LED", kMain, "CheckBox4");
    r.caption(217, "Odchozí tlačítko", kMain, "LMDGroupBox8");
    r.caption(218, "Doba držení tlacítka:", kMain, "Label27");
    r.caption(219, "Reaguje na rozpojení", kMain, "CheckBox1");
    // Label28 and CheckBox3 already have rows under keys 214 and 215. These two come later, so
    // keys 1 and 2 decide what is shown, the second with a blank on each side.
    r.caption(1, "Čas mezi stisky tlačítek [sec] :", kMain, "Label28");
    r.caption(2, "Zvuková signalizace", kMain, "CheckBox3", " ", " ");
    r.caption(3, "Hesla spinac v klávesnici", kMain, "Hesla1");
    r.caption(4, "Hesla spinac v ArdoDoorPhone", kMain, "LMDGroupBox1");

    r.section("Message");
    r.held(116, "Nebyl vybrán žádný soubor");
    r.held(117, "Vybraný soubor není soubor pro nastavení ArdoDoorPhone");
    r.held(119, "Dotaz z programu Wexo");
    r.held(122, "Soubory s nastavením");
    r.held(123, "Uložit nastavení vrátného ArdoDoorPhone do souboru");
    r.held(124, "Soubor již existuje, chcete ho přepsat?");
    r.held(125, "Dotaz systému");
    r.held(126, "Otevřít - soubory s nastavením ArdoDoorPhone");
    r.held(127, "Všechny soubory");
    r.held(135, "Chyba komunikace");
    r.held(139, "USB nelse rozpoznat");
    r.held(201, "Není připojen ArdoKeyBoard");
    // Listed both as a caption and as a held text, with the same default in both rows. Key 202
    // below is handled the same way.
    r.caption(250, "Probíhá komunikace", kComm, "Label1");
    r.held(250, "Probíhá komunikace");
    r.held(147, "Chcete uložit data s nastavením?");
    r.held(148, "Uložit soubor");
    r.held(149, "Chcete načíst soubor s nastavením?");
    r.held(150, "Otevřít soubor");
    r.held(153, "Ano");
    r.held(154, "Ne");
    r.caption(202, "Před zápisem dat do Klávesnice nezapomeňte nejprve data načíst !", kIntro, "Label1");
    r.held(202, "Před zápisem dat do Klávesnice nezapomeňte nejprve data načíst !");
    r.held(251, "Data z klávesnice nezačínají značkou bloku, přesto byla načtena");
    r.held(252, KeypadRules::kCodeTooShortText);
    r.held(253, "Není vybrán soubor");
    r.held(254, "Vybrán jiný soubor");
    r.held(255, "Obrázek může mít nejvýše 150 × 70 bodů");
    return rows;
}

// Returns the first matching row's default, or an empty string when the catalogue has no such key.
QString defaultOf(const QByteArray &section, int key)
{
    for (const KeypadCatalogueRow &row : KeypadCatalogue()) {
        if (row.key == key && row.section == section)
            return row.defaultText;
    }
    return {};
}

} // namespace

const QList<KeypadCatalogueRow> &KeypadCatalogue()
{
    // Built on first use and then shared. buildCatalogue must not call KeypadCatalogue() or
    // defaultOf, as entering this initialisation again from within itself is undefined.
    static const QList<KeypadCatalogueRow> kRows = buildCatalogue();
    return kRows;
}

KeypadTexts::KeypadTexts()
{
    // Nothing has been read yet, so every caption is composed from the built-in defaults.
    compose();
}

KeypadTexts KeypadTexts::fromFile(const IniFile &file)
{
    KeypadTexts t;
    for (const KeypadCatalogueRow &row : KeypadCatalogue()) {
        const QByteArray key = QByteArray::number(row.key);
        // Testing for the key, not for an empty value, lets a file blank a text on purpose: an
        // empty entry is stored and hides the default.
        if (file.contains(row.section, key))
            t.m_read.insert({row.section, row.key}, file.text(row.section, key));
    }
    // The constructor composed the defaults already; the captions must be rebuilt now that m_read
    // is filled.
    t.compose();
    return t;
}

// Rebuilds m_controls from nothing, with one entry for each pair of window and control. A later
// row replaces the text in place, so the entry keeps the position of its first row: Label24 stands
// where key 121 put it but shows the text of key 202.
void KeypadTexts::compose()
{
    m_controls.clear();
    for (const KeypadCatalogueRow &row : KeypadCatalogue()) {
        if (row.window.isEmpty())
            continue;
        // The name "text" already means the new variable inside its own initialiser, so the method
        // needs "this->".
        const QString text = row.prefix + this->text(row.section.constData(), row.key) + row.suffix;
        bool replaced = false;
        for (KeypadControlText &c : m_controls) {
            if (c.window == row.window && c.control == row.control) {
                c.text = text;
                replaced = true;
            }
        }
        if (!replaced)
            m_controls.append({row.window, row.control, text});
    }
}

// m_read holds catalogue keys only. A key without a catalogue row therefore gives an empty string,
// even if the language file contains it; a new text needs a row in buildCatalogue first.
QString KeypadTexts::text(const KeypadTextKey &key) const
{
    const auto it = m_read.constFind({QByteArray(key.section), key.key});
    if (it != m_read.constEnd())
        return it.value();
    return defaultOf(key.section, key.key);
}

QString KeypadTexts::controlText(const QString &window, const QString &control) const
{
    for (const KeypadControlText &c : m_controls) {
        if (c.window == window && c.control == control)
            return c.text;
    }
    return {};
}

QString KeypadTexts::title(const QString &versionText) const
{
    return text(KeypadText::kProgramName) + QStringLiteral(" V") + versionText.left(4);
}

QList<KeypadLanguageEntry> ListKeypadLanguages(const QString &folder)
{
    QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &n) { return !n.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive); }),
                names.end());
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Names that differ only in case compare equal here, so the case-sensitive comparison
        // settles their order and the result stays the same on each run.
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QList<KeypadLanguageEntry> entries;
    for (const QString &name : names) {
        // The limit applies after sorting, so the names that come last in the order are the ones
        // left out.
        if (entries.size() == KeypadLanguageFiles::kMaxEntries)
            break;
        // Four is the length of ".lng", which the filter above has made sure of: "English.lng"
        // becomes "English".
        entries.append({name.left(name.size() - 4), inFolder(folder, name)});
    }
    return entries;
}

// Tries the requested file, then the fallback in the folder. On return, check `error` before using
// `texts`: when it is set they are only the built-in ones.
KeypadLanguageLoad LoadKeypadLanguage(const QString &languagePath, const QString &folder, bool configExisted)
{
    KeypadLanguageLoad load;
    load.languagePath = languagePath;
    // isFile() is false for a folder too, so a path that names a directory counts as missing.
    if (!QFileInfo(languagePath).isFile()) {
        // First start: the built-in texts stay, no error is set, and languagePath still names the
        // file asked for.
        if (!configExisted)
            return load;
        // The path is replaced before the fallback is checked, so after an error languagePath
        // names the fallback and fellBack is true.
        load.languagePath = inFolder(folder, QString::fromLatin1(KeypadLanguageFiles::kFallback));
        load.fellBack = true;
        if (!QFileInfo(load.languagePath).isFile()) {
            load.error = true;
            return load;
        }
    }
    const Result<IniFile> file = IniFile::load(load.languagePath);
    // A file that exists but cannot be loaded also ends in an error; the fallback is tried only
    // for a missing file.
    if (!file) {
        load.error = true;
        return load;
    }
    load.texts = KeypadTexts::fromFile(*file);
    return load;
}
