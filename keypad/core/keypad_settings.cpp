/*
 * Keeps the keypad window's values in memory and applies the rules that tie them together. One
 * constant table describes the lists and check boxes, and a control's place among those of its
 * kind is its slot in the value array, so the table order fixes the storage layout. Setters check
 * names and ranges, and a change to either check box that drives the enabling rule recomputes the
 * map of enabled states. The functions in KeypadRules hold no state of their own; the class
 * applies them to the values it stores.
 */
#include "keypad_settings.h"

namespace {

// Indexes into the lists, not seconds. In the Time list index 5 is "5" and index 0 is "0.5";
// kTwoSeconds belongs to the Presses list, where index 1 is "2".
constexpr int kFiveSeconds = 5;
constexpr int kHalfSecond = 0;
constexpr int kTwoSeconds = 1;

// The eight List and five Flag rows must match the sizes of m_lists and m_flags, since slots are
// used unchecked as array indexes. For a Flag row the list column is only a filler.
const QList<KeypadControlDef> kControls = {
    {"ComboBox1", KeypadControlKind::List, KeypadList::Time, kFiveSeconds, kFiveSeconds},
    {"ComboBox4", KeypadControlKind::List, KeypadList::Mode, 0, 0},
    {"ComboBox5", KeypadControlKind::List, KeypadList::Time, kFiveSeconds, kFiveSeconds},
    {"ComboBox2", KeypadControlKind::List, KeypadList::Time, kFiveSeconds, kFiveSeconds},
    // New sets the delay before switching to 0.5 s, while an emptied list falls back to 5 s.
    {"ComboBox6", KeypadControlKind::List, KeypadList::Time, kHalfSecond, kFiveSeconds},
    {"ComboBox3", KeypadControlKind::List, KeypadList::Time, kFiveSeconds, kFiveSeconds},
    {"CheckBox2", KeypadControlKind::Flag, KeypadList::Time, 0, 0},
    {"CheckBox5", KeypadControlKind::Flag, KeypadList::Time, 0, 0},
    {"ComboBox8", KeypadControlKind::List, KeypadList::Presses, kTwoSeconds, kTwoSeconds},
    {"CheckBox3", KeypadControlKind::Flag, KeypadList::Time, 1, 0},
    {"CheckBox4", KeypadControlKind::Flag, KeypadList::Time, 1, 0},
    {"ComboBox7", KeypadControlKind::List, KeypadList::Hold, 0, 0},
    {"CheckBox1", KeypadControlKind::Flag, KeypadList::Time, 0, 0},
};

// Slot of each control in its kind's array: lists and flags are numbered in table order.
int slotOf(const QString &name, KeypadControlKind kind)
{
    int slot = 0;
    for (const KeypadControlDef &d : kControls) {
        if (d.kind != kind)
            continue;
        if (name == QLatin1String(d.name))
            return slot;
        // Rows of the other kind are not counted, so ComboBox6 gets list slot 4 and CheckBox3 gets
        // flag slot 2, although it is the tenth row.
        ++slot;
    }
    // An unknown name and a name of the other kind both end here, and callers must test for it
    // before indexing.
    return -1;
}

// The door phone's controls: the "Odchozí tlačítko" sub-group with CheckBox5, "Ovládání ze
// ArdoDP" with its labels and lists, and the door phone's code group with its ten codes.
QStringList doorPhoneControls()
{
    QStringList names = {"LMDGroupBox7", "CheckBox5", "LMDGroupBox5", "Label22", "Label26", "ComboBox2", "ComboBox6",
                         "LMDGroupBox1"};
    for (int n = KeypadSettings::kCodesPerRelay + 1; n <= KeypadSettings::kCodeCount; ++n)
        names << KeypadSettings::codeName(n);
    return names;
}

// The keypad relay's "Odchozí tlacítko" sub-group with its label and list.
const QStringList kKeypadButtonControls = {"LMDGroupBox6", "Label23", "ComboBox3"};

} // namespace

const QStringList &keypadListItems(KeypadList list)
{
    // The lists are static, so the returned references stay valid. Settings store positions in
    // them, so reordering entries changes what a stored index means.
    static const QStringList kTime = {"0.5", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                      "10", "15", "20", "25", "30", "40", "50", "60", "80", "99"};
    static const QStringList kHold = {"0", "0.5", "1", "1.5", "2", "2.5", "3", "3.5",
                                      "4", "4.5", "5", "6", "7", "8", "9", "10"};
    static const QStringList kMode = {"1 impuls", "2 impulses", "On-Off"};
    static const QStringList kPresses = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    switch (list) {
    case KeypadList::Time: return kTime;
    case KeypadList::Hold: return kHold;
    case KeypadList::Mode: return kMode;
    case KeypadList::Presses: return kPresses;
    }
    return kTime;
}

const QList<KeypadControlDef> &KeypadSettings::controls()
{
    return kControls;
}

// The result points into the constant table: it stays valid and is not to be freed. Null means
// that no control has this name.
const KeypadControlDef *KeypadSettings::find(const QString &name)
{
    for (const KeypadControlDef &d : kControls) {
        if (name == QLatin1String(d.name))
            return &d;
    }
    return nullptr;
}

QString KeypadSettings::codeName(int number)
{
    return QStringLiteral("Edit%1").arg(number);
}

KeypadSettings::KeypadSettings()
{
    loadNewDefaults();
}

void KeypadSettings::loadNewDefaults()
{
    for (const KeypadControlDef &d : kControls) {
        if (d.kind == KeypadControlKind::List)
            m_lists[slotOf(d.name, d.kind)] = d.newValue;
        else
            m_flags[slotOf(d.name, d.kind)] = d.newValue != 0;
    }
    m_codes.fill(QString());
    // Has to come after the flags are set, because the rule reads them. With the New values
    // CheckBox2 is off, so the door phone's controls end up disabled and the keypad's button group
    // enabled.
    applyEnablingRule();
}

int KeypadSettings::listIndex(const QString &name) const
{
    const int slot = slotOf(name, KeypadControlKind::List);
    // -1 stands for an unknown name as well as for an empty selection.
    return slot < 0 ? -1 : m_lists[slot];
}

void KeypadSettings::setListIndex(const QString &name, int index)
{
    const KeypadControlDef *d = find(name);
    if (!d || d->kind != KeypadControlKind::List)
        return;
    // The limit is that of the control's own list: index 15 is kept for a Time or Hold list but
    // becomes -1 for Mode, which has three entries.
    const bool inList = index >= 0 && index < keypadListItems(d->list).size();
    m_lists[slotOf(name, d->kind)] = inList ? index : -1;
}

QString KeypadSettings::listText(const QString &name) const
{
    const KeypadControlDef *d = find(name);
    const int index = listIndex(name);
    // A check box name is found in the table but has no list slot, so its index is -1 and the text
    // is empty.
    if (!d || index < 0)
        return {};
    return keypadListItems(d->list).at(index);
}

bool KeypadSettings::flag(const QString &name) const
{
    const int slot = slotOf(name, KeypadControlKind::Flag);
    return slot >= 0 && m_flags[slot];
}

void KeypadSettings::setFlag(const QString &name, bool on)
{
    const int slot = slotOf(name, KeypadControlKind::Flag);
    if (slot < 0)
        return;
    m_flags[slot] = on;
    // Only these two flags feed the rule; the others leave the enabled states alone.
    if (name == QLatin1String("CheckBox2") || name == QLatin1String("CheckBox5"))
        applyEnablingRule();
}

QString KeypadSettings::code(int number) const
{
    if (number < 1 || number > kCodeCount)
        return {};
    // Codes count from 1 and the array from 0: code 20 is m_codes[19].
    return m_codes[number - 1];
}

void KeypadSettings::setCode(int number, const QString &text)
{
    // The text is stored as given, without a check of digits or length; typedCode does that for
    // typed input.
    if (number >= 1 && number <= kCodeCount)
        m_codes[number - 1] = text;
}

bool KeypadSettings::leaveCode(int number)
{
    // "7" is replaced by an empty text and gives true, while "12" is stored back unchanged and
    // gives false. A number out of range reads as empty, so nothing is stored and the result is
    // false.
    const KeypadRules::CodeLeave left = KeypadRules::leaveCode(code(number));
    setCode(number, left.text);
    return left.tooShort;
}

void KeypadSettings::leaveList(const QString &name)
{
    setListIndex(name, KeypadRules::leaveList(name, listIndex(name)));
}

bool KeypadSettings::isEnabled(const QString &name) const
{
    return m_enabled.value(name, true);
}

void KeypadSettings::applyEnablingRule()
{
    const bool doorPhone = flag(QStringLiteral("CheckBox2"));
    for (const QString &name : doorPhoneControls())
        m_enabled[name] = doorPhone;
    // CheckBox5 counts only while CheckBox2 is on. Its value is kept when it is disabled, so
    // without this test a leftover tick would still disable the keypad's button group.
    const bool buttonDrivesDoorPhone = doorPhone && flag(QStringLiteral("CheckBox5"));
    for (const QString &name : kKeypadButtonControls)
        m_enabled[name] = !buttonDrivesDoorPhone;
}

const QStringList &KeypadSettings::ruledControls()
{
    static const QStringList kNames = doorPhoneControls() + kKeypadButtonControls;
    return kNames;
}

bool KeypadSettings::sameValues(const KeypadSettings &other) const
{
    // The enabled states are left out because they follow from the flags.
    return m_lists == other.m_lists && m_flags == other.m_flags && m_codes == other.m_codes;
}

namespace KeypadRules {

bool codeAcceptsCharacter(QChar c)
{
    // A plain range test, because QChar::isDigit would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

QString typedCode(const QString &current, const QString &typed)
{
    QString text = current;
    for (QChar c : typed) {
        // Each character is judged by itself, so a paste is filtered rather than refused:
        // "1234567" with "a89" typed gives "12345678".
        if (codeAcceptsCharacter(c) && text.size() < KeypadSettings::kCodeMaxLength)
            text += c;
    }
    return text;
}

CodeLeave leaveCode(const QString &text)
{
    // Spaces are ignored only for the count: " 7 " is emptied, while a text of spaces alone has
    // length 0 here and stays as it is.
    if (text.trimmed().size() == 1)
        return {QString(), true};
    return {text, false};
}

int leaveList(const QString &name, int index)
{
    const KeypadControlDef *d = KeypadSettings::find(name);
    if (!d || index >= 0)
        return index;
    return d->emptyValue;
}

} // namespace KeypadRules
