/*
 * Walks the language's caption list and puts each text on the matching control, found by object
 * name and then set in the way its type needs. Entries of other windows and names without a
 * control are skipped, so the list may hold more than the window shows.
 */
#include "window_texts.h"

#include "keypad_language.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

namespace {

template <typename T>
T *findUnder(const QList<QObject *> &roots, const QString &name)
{
    for (QObject *root : roots) {
        // findChild searches only below the root, so the root's own name is checked first.
        if (root->objectName() == name)
            if (auto *self = qobject_cast<T *>(root))
                return self;
        if (T *found = root->findChild<T *>(name))
            return found;
    }
    return nullptr;
}

} // namespace

void applyKeypadTexts(const QList<QObject *> &roots, const KeypadTexts &texts, const QString &window)
{
    for (const KeypadControlText &t : texts.controlTexts()) {
        if (t.window != window)
            continue;
        // Actions are not widgets, so the widget search further down would miss them.
        if (QAction *action = findUnder<QAction>(roots, t.control)) {
            action->setText(t.text);
            continue;
        }
        if (QMenu *menu = findUnder<QMenu>(roots, t.control)) {
            menu->setTitle(t.text);
            continue;
        }
        QWidget *w = findUnder<QWidget>(roots, t.control);
        if (!w)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            button->setText(t.text);
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            label->setText(t.text);
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            group->setTitle(t.text);
        } else if (w->parentWidget()) {
            // A page of a tab widget sits in its stack; the caption is the tab's.
            if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget()->parentWidget()))
                tabs->setTabText(tabs->indexOf(w), t.text);
        }
    }
}

QString plainLines(QString text)
{
    // Pairs go first; otherwise each "\r\n" would turn into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}
