#include "settings_binder.h"

#include "settings_pages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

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
    if (def.maxLength > 0)
        edit->setMaxLength(def.maxLength);
    edit->installEventFilter(this);
    m_fieldNames.insert(edit, def.name);
    m_texts.append({edit, i});
    connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
        m_settings.setTextAt(i, text);
        userChanged();
    });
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
    const auto it = m_fieldNames.constFind(watched);
    if (it == m_fieldNames.constEnd())
        return false;
    auto *field = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterKey(field, it.value(), event);
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Menus, pop-ups and other windows do not leave the field.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            break;
        // The model list is the window's; leaving it changes nothing here.
        if (m_refocusing || m_pendingLeave.contains(watched) || it.value() == kModelList)
            break;
        leaveField(field, it.value());
        break;
    }
    default:
        break;
    }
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

void SettingsBinder::leaveField(QWidget *field, const QString &name)
{
    const int i = m_settings.schema().indexOf(name);
    const QString textBefore = m_settings.textAt(i);
    const int indexBefore = m_settings.indexAt(i);
    const LeaveFieldResult result = m_settings.LeaveField(name);
    const bool changed = m_settings.textAt(i) != textBefore || m_settings.indexAt(i) != indexBefore;
    if (changed) {
        refresh();
        userChanged();
    }
    if (!result.message && !result.refocus)
        return;

    // The message and the refocus wait until the focus change that left the field is complete.
    m_pendingLeave.insert(field);
    QPointer<QWidget> guard(field);
    QTimer::singleShot(0, this, [this, guard, key = static_cast<QObject *>(field), result] {
        if (result.message && m_showMessage)
            m_showMessage(*result.message);
        if (guard && result.refocus)
            refocus(guard);
        m_pendingLeave.remove(key);
    });
}

void SettingsBinder::refocus(QWidget *field)
{
    Q_EMIT refocusing(field);
    // A field on a page the user has left stays there; typing into a hidden field helps no one.
    if (!field->isEnabled() || !field->isVisible())
        return;
    m_refocusing = true;
    field->setFocus(Qt::OtherFocusReason);
    m_refocusing = false;
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
}
