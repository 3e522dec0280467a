#pragma once

#include "intercom_settings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

// Ties the settings pages to IntercomSettings by control name. The model is the truth: refresh()
// shows it, user input goes into it at once, and the leave-field rules run when the focus leaves a
// field. The model selection (`ComboBox16`) is only reported, never written.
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

Q_SIGNALS:
    // After any change the user made to a setting.
    void edited();
    // The user chose model `index` in `ComboBox16`; the window applies it.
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

    bool filterKey(QWidget *field, const QString &name, QEvent *event);
    void leaveField(QWidget *field, const QString &name);
    void refocus(QWidget *field);
    static void applyState(QWidget *w, const ControlState &state);
    void userChanged();

    IntercomSettings &m_settings;
    QWidget *m_root;
    std::function<void(const UserMessage &)> m_showMessage;

    QHash<QString, QWidget *> m_controls;
    QHash<QObject *, QString> m_fieldNames; // line edits and lists with their setting names
    QList<QPair<QLineEdit *, int>> m_texts;
    QList<QPair<QCheckBox *, int>> m_flags;
    QList<QPair<QComboBox *, int>> m_lists;
    QList<QPair<QButtonGroup *, int>> m_choices;
    QList<QWidget *> m_stateControls;

    bool m_updating = false;        // widgets are being set from the model
    bool m_refocusing = false;      // the binder itself is moving the focus
    QSet<QObject *> m_pendingLeave; // fields whose leave-field outcome is not yet shown
};
