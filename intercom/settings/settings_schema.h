#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

enum class SettingKind { Choice, Flag, List, Text };

// Keys accepted while typing; a key outside the set is dropped.
enum class KeyFilter {
    None,        // list choices: mouse and arrow keys only
    Digits,      // "0"-"9"
    Code,        // "0"-"9", "*"
    Seconds,     // "0"-"9", ",", "."
    OneToNine,
    OneToFive,
    ZeroToFour,
    Bits,        // "0", "1"
    Number,      // telephone numbers, with letter mapping
    Any,         // choices and flags are not typed into
};

// What happens when the input focus leaves the field.
enum class LeaveRule {
    None,
    TwoCharCode,     // C2
    ExternalCode,    // C6
    Password,        // P4
    CodeRelay,       // CR
    Seconds,         // S
    ButtonNumber,    // B
    OneDigit,        // R1
    Rings,           // RN
    Dtmf10,          // D10
    Round100,        // D100
    ScheduleHour,    // T
    ScheduleMinute,  // T
    EmptyList,       // L
    MainButtons,     // M
};

struct SettingDef {
    QString name;          // control name; the group box of a choice
    SettingKind kind = SettingKind::Text;
    QStringList members;   // choice: option buttons in index order
    QStringList items;     // list choice: fixed item texts
    QString tag;           // four letters, the settings file's key
    int record = 0;        // 1-based position in the settings file
    int maxLength = 0;     // text: enforced while typing
    KeyFilter filter = KeyFilter::Any;
    LeaveRule rule = LeaveRule::None;
    int lowBound = 0;      // Round100 bounds
    int highBound = 0;
    QString defaultValue;  // text form: member or item index, "1"/"0", or the text
    bool builtInDefault = true; // false: ApplyBuiltInDefaults leaves it as it is
    int resetIndex = -1;   // EmptyList: the item chosen when nothing is selected
    QString code;          // the intercom's own programming code
    QString caption;       // default English meaning
    QString unit;          // shown after the value ("s", "ms", "dBm"); no language translates it
    QString unitLabel;     // the label that shows the unit (`Label249`)
};

// Fixed texts of the settings pages that no language file translates; the window and the
// printout show the same.
namespace PageLiterals {
// Between hour and minute of a schedule time (`Label108`).
inline constexpr char kTimeSeparator[] = ":";
// The label above external code k of a validity class: "1" to "5", and "*" for the sixth,
// the two-pulse code.
QString externalCodeLabel(int k);
}

class SettingsSchema {
public:
    static const SettingsSchema &instance();

    const QList<SettingDef> &settings() const { return m_settings; }
    // Index of the setting named by control name (any member of a choice), tag (case-insensitive)
    // or group name; -1 when unknown.
    int indexOf(const QString &nameOrTag) const;
    const SettingDef *find(const QString &nameOrTag) const;
    // The setting held in settings-file record `record` (1-based).
    const SettingDef &byRecord(int record) const { return m_settings.at(record - 1); }
    int count() const { return int(m_settings.size()); }

    // Telephone-number controls: `Edit` 91+k for k <= 189, `Edit` 92+k above (`Edit281` is a
    // code-relay command).
    static QString numberControl(int k);
    // The day and the night number of call button 1-99.
    static QPair<QString, QString> buttonNumbers(int button);

private:
    SettingsSchema();
    QList<SettingDef> m_settings;
};
