#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Every text of VorixSet that a language file can translate: one row per use of a key, in the
// order the keys are read. A key used for several controls has several rows; its single value in
// the file serves them all.

// Windows whose controls receive texts.
namespace LanguageWindow {
inline constexpr const char *kMain = "Main";                   // TForm1
inline constexpr const char *kAbout = "About";                 // TForm2
inline constexpr const char *kHelp = "Help";                   // TForm3
inline constexpr const char *kUpgrade = "Upgrade";             // TForm4
inline constexpr const char *kPictureLabels = "PictureLabels"; // TForm5
inline constexpr const char *kTones = "Tones";                 // TForm6
inline constexpr const char *kButtonsCount = "ButtonsCount";   // TForm7
inline constexpr const char *kLabelSheet = "LabelSheet";       // TForm14
inline constexpr const char *kCable = "Cable";                 // TForm22
inline constexpr const char *kCompare = "Compare";             // the intercom against the window
inline constexpr const char *kVerify = "Verify";               // what was written against what was read back
}

// The section of the texts that are ours alone; the original program does not read it, so a
// language file can carry them for both.
inline constexpr const char *kExtraSection = "VorixExtra";

// Control names that have no counterpart among the original window's controls:
//   ""                     the window's own caption
//   "TreeView1.node<n>"    node n of the navigation tree, 0 at the top
//   "Heading1.<p>"         "Day / Group1" column heading of telephone-number page p (1-10)
//   "Heading2.<p>"         "Night / Group2" column heading of telephone-number page p
//   "ButtonLabel<b>"       the label of call button b (1-99) on the telephone-number pages
//   "RadioGroup1.item<i>"  item i (0-2) of the cable window's cable kind group

enum class TargetKind {
    Caption, // the control's caption or text
    Hint,    // the control's hint
    Held,    // kept by the main window for later use
};

enum class Composition {
    Text,          // as read
    CodeText,      // code + text; the code is a parameter code or another leading literal
    TextColon,     // text + ":"
    CodeTextColon, // code + text + ":"
    TextSuffix,    // code + text + suffix
    Spaced,        // " " + text + " "
    Part,          // code + text as fragment `part` of a text built from several keys
};

struct CatalogueRow {
    QByteArray section;
    int key = 0;
    QString defaultText;
    TargetKind target = TargetKind::Caption;
    QString window;  // Caption and Hint
    QString control; // Caption and Hint
    int heldKey = 0; // Held: the key, in `section`, that names the held text
    Composition composition = Composition::Text;
    QString code;   // literal before the text; for a part, the separator before it
    QString suffix; // literal after the text
    int part = 0;   // position of a fragment within its composed text

    QString compose(const QString &text) const;
};

const QList<CatalogueRow> &LanguageCatalogue();

// The built-in text of a key (its first row's default); an empty text for a key the catalogue
// does not read.
QString CatalogueDefault(const QByteArray &section, int key);
bool CatalogueReads(const QByteArray &section, int key);
