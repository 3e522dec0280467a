#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The lists of the keypad settings, shown as texts.
enum class KeypadList {
    Time,    // switching times, 20 entries "0.5" … "99" seconds
    Hold,    // hold time of the outgoing button, 16 entries "0" … "10" seconds
    Mode,    // relay mode: one pulse, two pulses, on-off
    Presses, // time between key presses, "1" … "10" seconds
};
const QStringList &keypadListItems(KeypadList list);

enum class KeypadControlKind { List, Flag };

// One list or check box of the keypad settings, named by its control.
struct KeypadControlDef {
    const char *name;
    KeypadControlKind kind;
    KeypadList list;
    int newValue;   // New: the list index, or 1/0 for a check box
    int emptyValue; // lists: the index selected when the list is left empty
};

// Everything Tarnel edits: eight lists, five check boxes and twenty relay codes, each with its
// enabled state, addressed by the names of the window's controls so that the window binds to
// it by objectName. Values are kept as the user, a file or the keypad left them: disabled
// controls keep theirs and are still saved, printed and written.
class KeypadSettings {
public:
    // Edit1–Edit10 are the keypad relay's codes, Edit11–Edit20 the door phone relay's.
    static constexpr int kCodeCount = 20;
    static constexpr int kCodesPerRelay = 10;
    static constexpr int kCodeMaxLength = 8;

    // Lists and check boxes in the order of the window's first tab.
    static const QList<KeypadControlDef> &controls();
    static const KeypadControlDef *find(const QString &name);
    // "Edit<n>" for code n (1–20).
    static QString codeName(int number);

    // The defaults of New, with the enabling rule applied.
    KeypadSettings();

    // "Nový": every list and check box to its New value, every code emptied.
    void loadNewDefaults();

    // -1 when nothing is selected.
    int listIndex(const QString &name) const;
    // An index outside the list leaves nothing selected, as a drop-down list does.
    void setListIndex(const QString &name, int index);
    // The selected item's text; empty when nothing is selected.
    QString listText(const QString &name) const;

    bool flag(const QString &name) const;
    // Changing CheckBox2 or CheckBox5 applies the enabling rule, as the window does.
    void setFlag(const QString &name, bool on);

    QString code(int number) const;
    void setCode(int number, const QString &text);

    // The leave rules applied to the value held (see KeypadRules): true when a one-digit code
    // was emptied and its message is due.
    bool leaveCode(int number);
    void leaveList(const QString &name);

    // Every control is enabled unless the enabling rule says otherwise.
    bool isEnabled(const QString &name) const;
    // CheckBox2 (door phone connected) enables the door phone's controls; with it on, CheckBox5
    // (the outgoing button drives the door phone relay) takes the keypad relay's outgoing
    // button away.
    void applyEnablingRule();
    // The groups and controls the rule switches; a disabled group disables what it holds.
    static const QStringList &ruledControls();

    bool sameValues(const KeypadSettings &other) const;

private:
    std::array<int, 8> m_lists{};
    std::array<bool, 5> m_flags{};
    std::array<QString, kCodeCount> m_codes;
    QHash<QString, bool> m_enabled;
};

// What a control does when the user leaves it or types into it.
namespace KeypadRules {

// A code shorter than this, but not empty, is refused on leaving.
constexpr int kCodeMinLength = 2;
// Built into the program, not a language text, in the original.
inline constexpr const char *kCodeTooShortText = "Minimální délka je 2 číslice";

// Code fields take the digits 0–9 only (and backspace).
bool codeAcceptsCharacter(QChar c);
// What a code field holds after `typed` was typed or pasted at its end: digits only, at most
// eight.
QString typedCode(const QString &current, const QString &typed);

struct CodeLeave {
    QString text;
    bool tooShort = false; // emptied: show kCodeTooShortText
};
// A code of exactly one character, without surrounding spaces, is emptied; all else stays.
CodeLeave leaveCode(const QString &text);

// A list left empty selects its fallback; a selection stays.
int leaveList(const QString &name, int index);

} // namespace KeypadRules
