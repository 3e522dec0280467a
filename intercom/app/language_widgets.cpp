/*
 * Moves the texts of the current language into live widgets. Each text that belongs to the window
 * is tried on an action, then on a menu, then on a widget, and a name that matches none of them is
 * passed over.
 */
#include "language_widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWidget>

QString plainLines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Pairs go before single returns; otherwise "a\r\nb" would turn into two line breaks instead
    // of one.
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void applyControlTexts(QWidget *window, const LanguageTexts &texts, const QString &windowName)
{
    for (const ControlText &t : texts.controlTexts()) {
        if (t.window != windowName)
            continue;
        if (t.control.isEmpty()) {
            if (!t.hint)
                window->setWindowTitle(t.text);
            continue;
        }
        if (QAction *action = window->findChild<QAction *>(t.control)) {
            if (t.hint)
                action->setToolTip(t.text);
            else
                action->setText(t.text);
            continue;
        }
        // A menu is a widget too, but it has a title instead of a text, so it is handled before
        // the general search.
        if (QMenu *menu = window->findChild<QMenu *>(t.control)) {
            if (!t.hint)
                menu->setTitle(t.text);
            continue;
        }
        QWidget *w = window->findChild<QWidget *>(t.control);
        if (!w)
            continue;
        // A widget of a class not named below can still get a hint, but no caption.
        if (t.hint) {
            w->setToolTip(plainLines(t.text));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            button->setText(t.text);
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            label->setText(t.text);
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            group->setTitle(t.text);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
            memo->setPlainText(plainLines(t.text));
        }
    }
}
