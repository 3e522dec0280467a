#pragma once

#include "text_key.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The settings pages of the main window, one per navigation node (26, in node order), each a
// scroll area whose contents carry the controls under their system names (`Edit59`,
// `RadioButton30`, `GroupBox28`, "ButtonRow<b>", "Heading.p<k>", ...). Captions come later from
// the language texts; only literal units and separators are set here.
QList<QWidget *> buildSettingsPages(QWidget *parent);

namespace SettingsPages {
// Dynamic property on each page; the binder mirrors control states only inside such pages.
inline constexpr char kPageProperty[] = "vorixSettingsPage";
// Dynamic property of a control whose visibility the page fixes once (`Label254`).
inline constexpr char kFixedStateProperty[] = "vorixFixedState";
}

// Where the pages show a setting, by its control name (the group box of a choice): the navigation
// node of its page and what names it there, so that a list of settings can say it in the
// current language.
struct SettingPlace {
    int node = -1;        // -1: no page shows it
    QStringList captions; // controls whose captions name it, outermost first
    QString literal;      // shown after them: an external code's number
    TextKey part;         // a schedule time's hour or minute; key 0 when none
};
SettingPlace settingPlace(const QString &control);
