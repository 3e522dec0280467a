#include "settings_binder.h"

#include "settings_pages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

const QString kModelList = QStringLiteral("ComboBox16");
// Enabled only while a link is up and the template allows it; the window combines the two.
const QStringList kWindowEnabled = {QStringLiteral("Button1"), kModelList};

// Backspace, tab, return, escape, delete: editing keys that every filter lets through.
bool isControlText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            return false;
    }
    return true;
}

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

SettingsBinder::SettingsBinder(IntercomSettings &settings, QWidget *root,
                               std::function<void(const UserMessage &)> showMessage)
    : QObject(root), m_settings(settings), m_root(root), m_showMessage(std::move(showMessage))
{
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !m_controls.contains(name))
            m_controls.insert(name, w);
    }

    for (const SettingDef &def : m_settings.schema().settings()) {
        switch (def.kind) {
        case SettingKind::Text: bindText(def); break;
        case SettingKind::Flag: bindFlag(def); break;
        case SettingKind::List: bindList(def); break;
        case SettingKind::Choice: bindChoice(def); break;
        }
    }
    collectStateControls();
    refresh();
    // The window's native part exists once it is shown; its focus widget is watched from then on.
    m_root->window()->installEventFilter(this);
    watchWindow();
}

QWidget *SettingsBinder::control(const QString &name) const
{
    return m_controls.value(name);
}

void SettingsBinder::bindText(const SettingDef &def)
{
    auto *edit = qobject_cast<QLineEdit *>(control(def.name));
    if (!edit)
        return;
    const int i = m_settings.schema().indexOf(def.name);
    m_fieldNames.insert(edit, def.name);
    m_texts.append({edit, i});
    m_shown.insert(edit, edit->text());
    // The edit's own text, not the signal's: a corrected edit has changed it since.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { m_shown[edit] = edit->text(); });
    connect(edit, &QLineEdit::textEdited, this, [this, edit, i](const QString &text) { typedInto(edit, i, text); });
}

void SettingsBinder::typedInto(QLineEdit *edit, int i, const QString &text)
{
    int cursor = 0;
    const QString kept = m_settings.typedEdit(m_fieldNames.value(edit), m_shown.value(edit), text, &cursor);
    if (kept != text) {
        edit->setText(kept);
        edit->setCursorPosition(cursor);
    }
    if (m_settings.textAt(i) == kept)
        return;
    m_settings.setTextAt(i, kept);
    userChanged();
}

void SettingsBinder::bindFlag(const SettingDef &def)
{
    auto *box = qobject_cast<QCheckBox *>(control(def.name));
    if (!box)
        return;
    const QString name = def.name;
    m_flags.append({box, m_settings.schema().indexOf(name)});
    connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
        if (m_updating)
            return;
        m_settings.setFlag(name, on);
        userChanged();
    });
}

void SettingsBinder::bindList(const SettingDef &def)
{
    auto *combo = qobject_cast<QComboBox *>(control(def.name));
    if (!combo)
        return;
    const int i = m_settings.schema().indexOf(def.name);
    m_lists.append({combo, i});
    combo->installEventFilter(this);
    m_fieldNames.insert(combo, def.name);
    if (def.name == kModelList) {
        // The window owns the model selection and its template.
        connect(combo, &QComboBox::activated, this, &SettingsBinder::modelActivated);
        return;
    }
    connect(combo, &QComboBox::activated, this, [this, i](int index) {
        m_settings.setIndexAt(i, index);
        userChanged();
    });
}

void SettingsBinder::bindChoice(const SettingDef &def)
{
    auto *group = new QButtonGroup(this);
    for (int m = 0; m < def.members.size(); ++m) {
        auto *button = qobject_cast<QRadioButton *>(control(def.members[m]));
        if (!button)
            continue;
        group->addButton(button, m);
        const QString member = def.members[m];
        connect(button, &QAbstractButton::toggled, this, [this, member](bool on) {
            if (!on || m_updating)
                return;
            m_settings.select(member);
            // The relay interlock may have moved this or the other relay's selection.
            refresh();
            userChanged();
        });
    }
    m_choices.append({group, m_settings.schema().indexOf(def.name)});
}

void SettingsBinder::collectStateControls()
{
    QList<QWidget *> pages;
    if (m_root->property(SettingsPages::kPageProperty).toBool())
        pages << m_root;
    for (QWidget *w : m_root->findChildren<QWidget *>()) {
        if (w->property(SettingsPages::kPageProperty).toBool())
            pages << w;
    }
    for (QWidget *page : pages) {
        for (QWidget *w : page->findChildren<QWidget *>()) {
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))
                || w->property(SettingsPages::kFixedStateProperty).toBool())
                continue;
            m_stateControls << w;
        }
    }
}

void SettingsBinder::refresh()
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    for (const auto &[edit, i] : m_texts) {
        const QString text = m_settings.textAt(i);
        if (edit->text() != text)
            edit->setText(text);
    }
    for (const auto &[box, i] : m_flags)
        box->setChecked(m_settings.indexAt(i) != 0);
    for (const auto &[combo, i] : m_lists) {
        const QStringList items = m_settings.items(i);
        if (comboItems(combo) != items) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setCurrentIndex(m_settings.indexAt(i));
    }
    for (const auto &[group, i] : m_choices) {
        if (QAbstractButton *button = group->button(m_settings.indexAt(i)))
            button->setChecked(true);
    }
    for (QWidget *w : m_stateControls) {
        ControlState state = m_settings.stateOf(w->objectName());
        if (kWindowEnabled.contains(w->objectName()))
            state.enabled = w->isEnabled();
        applyState(w, state);
    }
    m_updating = wasUpdating;
}

void SettingsBinder::applyState(QWidget *w, const ControlState &state)
{
    if (w->testAttribute(Qt::WA_Disabled) == state.enabled)
        w->setEnabled(state.enabled);
    if (w->isHidden() == state.visible)
        w->setVisible(state.visible);
    if (w->font().bold() != state.bold) {
        QFont font = w->font();
        font.setBold(state.bold);
        w->setFont(font);
    }
}

void SettingsBinder::userChanged()
{
    if (!m_updating)
        Q_EMIT edited();
}

bool SettingsBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_root->window()) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            watchWindow();
        return false;
    }
    // Keys typed into lists; what reaches a line edit is checked edit by edit (typedInto).
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto it = m_fieldNames.constFind(watched);
    return it != m_fieldNames.constEnd() && filterKey(static_cast<QWidget *>(watched), it.value(), event);
}

void SettingsBinder::watchWindow()
{
    QWindow *window = m_root->window()->windowHandle();
    if (!window || window == m_window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    // Unlike the application's focus signals, this one also follows the focus of a window that
    // is not the active one.
    connect(window, &QWindow::focusObjectChanged, this, &SettingsBinder::focusMoved);
    QWidget *focus = m_root->window()->focusWidget();
    m_current = focus && m_fieldNames.contains(focus) ? focus : nullptr;
}

void SettingsBinder::focusMoved(QObject *now)
{
    auto *widget = qobject_cast<QWidget *>(now);
    // No focus widget at all (the window closing, the field hidden) leaves nothing yet: the
    // field is left when another widget takes the focus. A refused field is taking it back.
    if (!widget || m_refusing || !m_root->window()->isVisible())
        return;
    // The keyboard in the menu bar is on its way into a menu.
    if (qobject_cast<QMenuBar *>(widget))
        return;
    QWidget *left = m_current;
    if (widget == left)
        return;
    m_current = m_fieldNames.contains(widget) ? widget : nullptr;
    if (!left)
        return;
    const LeaveFieldResult result = runLeaveRule(left);
    if (!result.message && !result.refocus)
        return;

    // The message and the refocus wait until the focus change that left the field is complete.
    m_current = left;
    m_refusing = true;
    QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(left), result] {
        if (field)
            refuse(field, result);
        else
            m_current = nullptr;
        m_refusing = false;
    });
}

bool SettingsBinder::finishEditing()
{
    if (m_refusing)
        return false;
    QWidget *field = m_current;
    if (!field)
        return true;
    const LeaveFieldResult result = runLeaveRule(field);
    if (!result.message && !result.refocus)
        return true;
    m_refusing = true;
    refuse(field, result);
    m_refusing = false;
    return false;
}

bool SettingsBinder::filterKey(QWidget *field, const QString &name, QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.isEmpty() || isControlText(text))
        return false;
    QString accepted;
    for (QChar c : text) {
        if (const std::optional<QChar> out = m_settings.FilterKey(name, c))
            accepted += *out;
    }
    if (accepted == text)
        return false;
    if (!accepted.isEmpty()) {
        // The field types the replacement as if that key had been pressed.
        QKeyEvent replacement(QEvent::KeyPress, accepted.at(0).toUpper().unicode(), key->modifiers(), accepted,
                              key->isAutoRepeat(), ushort(key->count()));
        QCoreApplication::sendEvent(field, &replacement);
    }
    return true;
}

LeaveFieldResult SettingsBinder::runLeaveRule(QWidget *field)
{
    const QString name = m_fieldNames.value(field);
    const int i = m_settings.schema().indexOf(name);
    const QString textBefore = m_settings.textAt(i);
    const int indexBefore = m_settings.indexAt(i);
    const LeaveFieldResult result = m_settings.LeaveField(name);
    if (m_settings.textAt(i) == textBefore && m_settings.indexAt(i) == indexBefore)
        return result;
    refresh();
    // An empty model list chose the first model; the window applies it with its template.
    if (name == kModelList)
        Q_EMIT modelActivated(m_settings.indexAt(i));
    else
        userChanged();
    return result;
}

void SettingsBinder::refuse(QWidget *field, const LeaveFieldResult &result)
{
    if (result.message && m_showMessage)
        m_showMessage(*result.message);
    Q_EMIT refocusing(field);
    // A field on a page the user has left stays there; typing into a hidden field helps no one.
    if (field->isEnabled() && field->isVisible()) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
    }
    QWidget *focus = m_root->window()->focusWidget();
    m_current = focus && m_fieldNames.contains(focus) ? focus : nullptr;
}
