/*
 * Carries values both ways between named controls and the settings object. Signals from the
 * controls write into the settings, and refresh writes the settings back into the controls.
 * m_refreshing keeps the lists and boxes from echoing a value that came from the settings. The
 * leave rules are reached by two paths, a focus loss seen in eventFilter and a command calling
 * finishEditing, and both end in leaveCode or leaveList. The named controls must already exist
 * under the root when the binder is built.
 */
#include "keypad_binder.h"

#include "keypad_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <memory>

namespace {

// Only digits reach a code field, typed, pasted or dropped, and what is typed stops at eight
// characters; a longer text that a file put there stays as it is until shortened.
void acceptDigitsOnly(QLineEdit *edit)
{
    // Both handlers share this copy of the text before the edit. textEdited is emitted before
    // textChanged, so the second handler still finds the old text here.
    auto before = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, before] { *before = edit->text(); });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, before](const QString &edited) {
        // What the edit kept of the text before, at its start and at its end; the rest is new.
        qsizetype head = 0;
        while (head < before->size() && head < edited.size() && before->at(head) == edited[head])
            ++head;
        // The tail may not overlap the head. With "11" becoming "111" the head takes 2, the tail
        // stays 0, and the third "1" counts as new.
        qsizetype tail = 0;
        while (tail < before->size() - head && tail < edited.size() - head &&
               before->at(before->size() - 1 - tail) == edited[edited.size() - 1 - tail])
            ++tail;
        // With "1234567" and "89" pasted at the end, head is 7 and room is 1, so "12345678"
        // results. For a stored text longer than the limit the room is clamped to 0: insertions
        // are dropped, but deletions still pass.
        const qsizetype room = std::max<qsizetype>(0, KeypadSettings::kCodeMaxLength - head - tail);
        QString inserted;
        for (QChar c : edited.mid(head, edited.size() - head - tail)) {
            if (KeypadRules::codeAcceptsCharacter(c) && inserted.size() < room)
                inserted += c;
        }
        const QString kept = edited.left(head) + inserted + edited.right(tail);
        if (kept != edited) {
            edit->setText(kept);
            // setText puts the cursor at the end, so it is moved back behind the inserted
            // characters.
            edit->setCursorPosition(int(head + inserted.size()));
        }
    });
}

// The focus went to another control of the window, not to a menu or another window.
bool leftForAnotherControl(const QEvent *event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

KeypadBinder::KeypadBinder(KeypadSettings &settings, QWidget *root, std::function<void()> tooShort)
    : QObject(root), m_settings(settings), m_root(root), m_tooShort(std::move(tooShort))
{
    for (const KeypadControlDef &d : KeypadSettings::controls()) {
        const QString name = QLatin1String(d.name);
        if (d.kind == KeypadControlKind::List) {
            auto *list = root->findChild<QComboBox *>(name);
            // Filled before the signal is connected: the first item added moves the index from -1
            // to 0, which would otherwise overwrite the setting.
            list->addItems(keypadListItems(d.list));
            list->installEventFilter(this);
            connect(list, &QComboBox::currentIndexChanged, this, [this, name](int index) {
                if (!m_refreshing)
                    m_settings.setListIndex(name, index);
            });
        } else {
            auto *box = root->findChild<QCheckBox *>(name);
            connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
                if (m_refreshing)
                    return;
                m_settings.setFlag(name, on);
                applyEnabled();
            });
        }
    }
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n) {
        auto *edit = root->findChild<QLineEdit *>(KeypadSettings::codeName(n));
        acceptDigitsOnly(edit);
        edit->installEventFilter(this);
        // Any change, typed or not. The field's own text, not the signal's: when the filter mends
        // a typed text, the change announced last still carries the text as typed.
        connect(edit, &QLineEdit::textChanged, this, [this, n, edit] { m_settings.setCode(n, edit->text()); });
    }
    refresh();
}

void KeypadBinder::refresh()
{
    m_refreshing = true;
    for (const KeypadControlDef &d : KeypadSettings::controls()) {
        const QString name = QLatin1String(d.name);
        if (d.kind == KeypadControlKind::List)
            m_root->findChild<QComboBox *>(name)->setCurrentIndex(m_settings.listIndex(name));
        else
            m_root->findChild<QCheckBox *>(name)->setChecked(m_settings.flag(name));
    }
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n) {
        auto *edit = m_root->findChild<QLineEdit *>(KeypadSettings::codeName(n));
        // An equal text is not set again, since setText would move the cursor and clear the undo
        // history.
        if (edit->text() != m_settings.code(n))
            edit->setText(m_settings.code(n));
    }
    m_refreshing = false;
    applyEnabled();
}

void KeypadBinder::applyEnabled()
{
    for (const QString &name : KeypadSettings::ruledControls()) {
        if (QWidget *w = m_root->findChild<QWidget *>(name))
            w->setEnabled(m_settings.isEnabled(name));
    }
}

int KeypadBinder::codeNumber(const QObject *edit)
{
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n) {
        if (edit->objectName() == KeypadSettings::codeName(n))
            return n;
    }
    // Codes are numbered from 1, so 0 can mean that the object is no code field.
    return 0;
}

bool KeypadBinder::leaveCode(QLineEdit *edit)
{
    const int n = codeNumber(edit);
    if (!m_settings.leaveCode(n))
        return true;
    // The settings hold the result of the rule already; the field shows it before the message
    // opens.
    edit->setText(m_settings.code(n));
    if (m_tooShort)
        m_tooShort();
    return false;
}

void KeypadBinder::leaveList(QComboBox *list)
{
    m_settings.leaveList(list->objectName());
    // The index comes from the settings, so its change signal must not write it back.
    m_refreshing = true;
    list->setCurrentIndex(m_settings.listIndex(list->objectName()));
    m_refreshing = false;
}

// A menu pick or a shortcut does not move the focus to another control, so eventFilter has not run
// the leave rule yet; commands that use the settings call this first.
bool KeypadBinder::finishEditing()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !m_root->isAncestorOf(focus))
        return true;
    if (auto *edit = qobject_cast<QLineEdit *>(focus); edit && codeNumber(edit))
        return leaveCode(edit);
    if (auto *list = qobject_cast<QComboBox *>(focus); list && KeypadSettings::find(list->objectName()))
        leaveList(list);
    return true;
}

bool KeypadBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && leftForAnotherControl(event)) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            leaveCode(edit);
        else if (auto *list = qobject_cast<QComboBox *>(watched))
            leaveList(list);
    }
    // A list takes no typed characters: only a pick from the list changes it.
    if (event->type() == QEvent::KeyPress && qobject_cast<QComboBox *>(watched)) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Arrow keys carry no text, and Tab and Enter carry control characters, so they pass.
        // Letters, digits and the space are swallowed, which also stops the list's search by
        // typing.
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    return QObject::eventFilter(watched, event);
}
