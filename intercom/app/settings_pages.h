#pragma once

#include <QList>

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
