#pragma once

#include <QObject>
#include <QString>

#include <functional>

class KeypadSettings;
class QComboBox;
class QLineEdit;
class QWidget;

// Binds the controls of Tarnel's tabs to the settings by their names. What the user changes goes
// into the settings at once; New, Open and Read change the settings and `refresh` shows them.
// The enabling rule follows the two door phone boxes; the leave rules run when a field or list
// loses the focus to another control of the window, or when a command finishes the editing.
class KeypadBinder : public QObject {
    Q_OBJECT
public:
    // `tooShort` shows the message of a one-digit code that was emptied.
    KeypadBinder(KeypadSettings &settings, QWidget *root, std::function<void()> tooShort);

    // The settings into the controls, and the enabled state of the rule.
    void refresh();
    // The leave rule of the field or list holding the focus, as if the user left it: false when
    // a one-digit code was emptied (its message shown), so the command asked for should not run.
    bool finishEditing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyEnabled();
    bool leaveCode(QLineEdit *edit);
    void leaveList(QComboBox *list);
    static int codeNumber(const QObject *edit);

    KeypadSettings &m_settings;
    QWidget *m_root;
    std::function<void()> m_tooShort;
    bool m_refreshing = false;
};
