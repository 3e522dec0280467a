#pragma once

#include "intercom_settings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class QWindow;

// Ties the settings pages to IntercomSettings by control name. The model is the truth: refresh()
// shows it, user input goes into it at once, and the leave-field rules run when the focus leaves a
// field. The model selection (`ComboBox16`) is only reported, never written.
//
// A field is left when its window's focus widget becomes another widget of that window, however
// that happens (keys, mouse, a command, a message box closing), and also while the window is not
// the active one: keys may still reach it then. Menus, pop-ups and other windows leave nothing.
class SettingsBinder : public QObject {
    Q_OBJECT

public:
    // Finds the controls under `root` by name; the binder is a child of `root`.
    SettingsBinder(IntercomSettings &settings, QWidget *root, std::function<void(const UserMessage &)> showMessage);

    // Model to widgets: values, list items, selections and the control states of the pages'
    // controls. Runs no leave-field rule. Whether `Button1` and `ComboBox16` are enabled is the
    // window's to decide (they also depend on the link), so only their visibility is set here.
    void refresh();

    // The widget named `name` under the root, or nullptr.
    QWidget *control(const QString &name) const;

    // Ends editing of the field the user is in as leaving it would: its rule runs, its message is
    // shown and the focus goes back when the rule says so. False when the field takes the focus
    // back (or is about to); a command that asked then does not start.
    bool finishEditing();

Q_SIGNALS:
    // After any change the user made to a setting.
    void edited();
    // The user chose model `index` in `ComboBox16`, or leaving the empty list chose it; the
    // window applies it.
    void modelActivated(int index);
    // Just before the focus returns to a refused field, so the window can bring its page forward;
    // a field that is still hidden afterwards does not take the focus.
    void refocusing(QWidget *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bindText(const SettingDef &def);
    void bindFlag(const SettingDef &def);
    void bindList(const SettingDef &def);
    void bindChoice(const SettingDef &def);
    void collectStateControls();

    void watchWindow();
    void focusMoved(QObject *now);
    bool filterKey(QWidget *field, const QString &name, QEvent *event);
    void typedInto(QLineEdit *edit, int i, const QString &text);
    LeaveFieldResult runLeaveRule(QWidget *field);
    // Shows a refused field's message and gives it the focus back; focus changes meanwhile (the
    // message box, the page coming back) leave nothing.
    void refuse(QWidget *field, const LeaveFieldResult &result);
    static void applyState(QWidget *w, const ControlState &state);
    void userChanged();

    IntercomSettings &m_settings;
    QWidget *m_root;
    std::function<void(const UserMessage &)> m_showMessage;

    QHash<QString, QWidget *> m_controls;
    QHash<QObject *, QString> m_fieldNames; // line edits and lists with their setting names
    QHash<QLineEdit *, QString> m_shown;    // each line edit's text before the user's edit
    QList<QPair<QLineEdit *, int>> m_texts;
    QList<QPair<QCheckBox *, int>> m_flags;
    QList<QPair<QComboBox *, int>> m_lists;
    QList<QPair<QButtonGroup *, int>> m_choices;
    QList<QWidget *> m_stateControls;

    bool m_updating = false;        // widgets are being set from the model
    QPointer<QWindow> m_window;     // the window whose focus widget is watched
    QPointer<QWidget> m_current;    // the field the user is in
    bool m_refusing = false;        // a refused field's message and refocus are pending or under way
};
