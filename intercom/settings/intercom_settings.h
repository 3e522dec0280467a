#pragma once

#include "settings_schema.h"
#include "text_key.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct LeaveFieldResult {
    std::optional<UserMessage> message;
    bool refocus = false;
    // True when the rule rejected the text as typed and left it for the user to correct.
    bool refused = false;
};

// Enabled and visible state of one control, set by the model templates and mirrored by the window.
struct ControlState {
    bool enabled = true;
    bool visible = true;
    bool bold = false;
};

// What the model template leaves behind for the rest of the program.
struct TemplateState {
    int buttonsLimit = 0;            // BasicNumber: the limit of Edit91
    QString labelCode = QStringLiteral("2");
    bool chipSet = false;
    bool ardoCable = false;
    int buttons = 99;
};

// The navigation tree of the main window: 26 entries, of which templates blank some.
namespace NavNode {
constexpr int kCount = 26;
constexpr int kSelectIntercom = 0, kRelay2 = 8, kExternalCodes2 = 9, kHandsFree = 12, kDayNight = 13,
              kFirstButtons = 16;
}

// The one record of intercom settings, addressed by control name or tag. Values set here never
// run a leave-field rule; `leaveField` runs it as the window does when the focus leaves a field.
class IntercomSettings {
public:
    IntercomSettings();

    const SettingsSchema &schema() const { return SettingsSchema::instance(); }

    // Text form of any setting, as the settings file stores it.
    QString valueText(const QString &nameOrTag) const;
    QString valueText(int index) const;

    QString text(const QString &name) const;
    void setText(const QString &name, const QString &text);
    int index(const QString &name) const;      // choice member or list item; -1 none
    void setIndex(const QString &name, int index);
    bool flag(const QString &name) const;
    void setFlag(const QString &name, bool on);
    // Choice members by option-button name.
    bool isSelected(const QString &member) const;
    void select(const QString &member);

    // Index-based access used by the codecs and the file.
    QString textAt(int i) const { return m_text.at(i); }
    void setTextAt(int i, const QString &text) { m_text[i] = text; }
    int indexAt(int i) const { return m_index.at(i); }
    void setIndexAt(int i, int index);

    // Items of a list choice. The model list changes with the language and ComboBox15 with
    // the intercom's firmware; the others are fixed.
    int itemCount(int i) const { return int(items(i).size()); }
    QStringList items(int i) const;
    void setItems(const QString &name, const QStringList &items);
    void setModelNames(const QStringList &names) { setItems(QStringLiteral("ComboBox16"), names); }
    QStringList modelNames() const { return items(schema().indexOf(QStringLiteral("ComboBox16"))); }

    // The built-in defaults of every setting but the code relay, CheckBox14, the model and Edit91.
    void ApplyBuiltInDefaults();
    // Sets one setting to its schema default (text form).
    void applyDefault(int i);

    // Typing: the key to insert, its replacement, or nothing when the filter drops it.
    std::optional<QChar> FilterKey(const QString &name, QChar key) const;
    // The text as a user would type it: filtered key by key, cut to the field's length.
    QString typed(const QString &name, const QString &keys) const;
    // A user's edit of a text field, by keys, paste or drop: `edited` is `before` with some
    // characters replaced. The inserted characters pass the key filter, and the field's length
    // limits only what is added, so a longer value set by a file, a template or the intercom
    // stays whole. Returns the text to keep; `cursor` gets the end of the insertion.
    QString typedEdit(const QString &name, const QString &before, const QString &edited, int *cursor = nullptr) const;
    // Applies the leave-field rule to the current value of `name`.
    LeaveFieldResult LeaveField(const QString &name);

    ControlState &state(const QString &control) { return m_states[control]; }
    ControlState stateOf(const QString &control) const { return m_states.value(control); }
    bool isNavBlank(int node) const { return m_navBlank.at(node); }
    void setNavBlank(int node, bool blank) { m_navBlank[node] = blank; }

    TemplateState &templateState() { return m_template; }
    const TemplateState &templateState() const { return m_template; }

    bool operator==(const IntercomSettings &o) const { return m_text == o.m_text && m_index == o.m_index; }

private:
    int require(const QString &name) const;
    void applyInterlock(int settingIndex, int memberIndex);

    QList<QString> m_text;  // text settings
    QList<int> m_index;     // choice, list (index) and flag (0/1)
    QHash<int, QStringList> m_items; // lists whose items change at run time
    QHash<QString, ControlState> m_states;
    QList<bool> m_navBlank;
    TemplateState m_template;
};
