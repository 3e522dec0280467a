#pragma once

class QTabWidget;
class QWidget;

// The two tabs of Tarnel's main window with their groups, labels, lists, check boxes and code
// fields, each named as the original's control (`ComboBox1`, `CheckBox2`, `Edit11`,
// `LMDGroupBox5` …) so that texts and settings find them by name. The code labels are
// `CodeLabel1` … `CodeLabel20`. Captions come later, from the language.
QTabWidget *buildKeypadTabs(QWidget *parent);
