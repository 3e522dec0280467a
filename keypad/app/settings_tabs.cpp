/*
 * Builds the widget tree of two tab pages: small helpers create named labels, lists, check boxes
 * and groups, and the page functions arrange them in layouts. Nothing is read from the settings or
 * connected here. Other code finds the controls by their object names, so a changed name cuts a
 * control off from its text or setting. Widgets are created with a parent, which then owns them.
 */
#include "settings_tabs.h"

#include "keypad_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kListWidth = 110;
constexpr int kCodeWidth = 120;

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Qt passes a parent's font on to its children, so the bold title would make everything inside
// bold too. That is why labels, lists, check boxes and fields go through plainFont, while nested
// groups stay bold.
QGroupBox *group(QWidget *parent, const char *name)
{
    auto *g = named<QGroupBox>(parent, name);
    QFont f = g->font();
    f.setBold(true);
    g->setFont(f);
    return g;
}

// Captions and fields inside a group keep the regular weight.
void plainFont(QWidget *w)
{
    QFont f = w->font();
    f.setBold(false);
    w->setFont(f);
}

// A label and its list on one row of a grid.
void listRow(QGridLayout *grid, int row, QWidget *parent, const char *label, const char *list)
{
    auto *l = named<QLabel>(parent, label);
    auto *c = named<QComboBox>(parent, list);
    plainFont(l);
    plainFont(c);
    c->setFixedWidth(kListWidth);
    // With a buddy set, an & shortcut in the caption moves the focus to the list.
    l->setBuddy(c);
    grid->addWidget(l, row, 0);
    grid->addWidget(c, row, 1, Qt::AlignRight);
}

QCheckBox *check(QWidget *parent, const char *name)
{
    auto *c = named<QCheckBox>(parent, name);
    plainFont(c);
    return c;
}

QWidget *settingsTab(QWidget *parent)
{
    auto *page = named<QWidget>(parent, "TabSheet1");
    // The page shows the colour chosen in the colour window.
    page->setAutoFillBackground(true);

    QGroupBox *relay = group(page, "LMDGroupBox2");
    auto *relayGrid = new QGridLayout(relay);
    listRow(relayGrid, 0, relay, "Label21", "ComboBox1");
    // Rows follow the order on screen, not the numbers: ComboBox4 comes second here, while
    // ComboBox2 sits in the nested group below.
    listRow(relayGrid, 1, relay, "Label24", "ComboBox4");
    listRow(relayGrid, 2, relay, "Label25", "ComboBox5");
    QGroupBox *fromDoorPhone = group(relay, "LMDGroupBox5");
    auto *fromGrid = new QGridLayout(fromDoorPhone);
    listRow(fromGrid, 0, fromDoorPhone, "Label22", "ComboBox2");
    listRow(fromGrid, 1, fromDoorPhone, "Label26", "ComboBox6");
    relayGrid->addWidget(fromDoorPhone, 3, 0, 1, 2);
    QGroupBox *relayButton = group(relay, "LMDGroupBox6");
    auto *buttonGrid = new QGridLayout(relayButton);
    listRow(buttonGrid, 0, relayButton, "Label23", "ComboBox3");
    relayGrid->addWidget(relayButton, 4, 0, 1, 2);
    // Row 5 is empty and takes the spare height, which keeps rows 0 to 4 together at the top.
    relayGrid->setRowStretch(5, 1);

    QGroupBox *doorPhone = group(page, "LMDGroupBox3");
    auto *doorLayout = new QVBoxLayout(doorPhone);
    doorLayout->addWidget(check(doorPhone, "CheckBox2"));
    QGroupBox *doorButton = group(doorPhone, "LMDGroupBox7");
    auto *doorButtonLayout = new QVBoxLayout(doorButton);
    doorButtonLayout->addWidget(check(doorButton, "CheckBox5"));
    doorLayout->addWidget(doorButton);

    QGroupBox *keypad = group(page, "LMDGroupBox4");
    auto *keypadGrid = new QGridLayout(keypad);
    listRow(keypadGrid, 0, keypad, "Label28", "ComboBox8");
    keypadGrid->addWidget(check(keypad, "CheckBox3"), 1, 0, 1, 2);
    keypadGrid->addWidget(check(keypad, "CheckBox4"), 2, 0, 1, 2);
    QGroupBox *keypadButton = group(keypad, "LMDGroupBox8");
    auto *keypadButtonGrid = new QGridLayout(keypadButton);
    listRow(keypadButtonGrid, 0, keypadButton, "Label27", "ComboBox7");
    keypadButtonGrid->addWidget(check(keypadButton, "CheckBox1"), 1, 0, 1, 2);
    keypadGrid->addWidget(keypadButton, 3, 0, 1, 2);

    auto *right = new QVBoxLayout;
    right->addWidget(doorPhone);
    right->addWidget(keypad);
    right->addStretch(1);
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(relay, 1);
    layout->addLayout(right, 1);
    return page;
}

// Builds one group of codes as numbered rows. The visible numbers restart at 1 in each group, but
// the object names run on: with firstCode 11, the first row shows 1 and holds CodeLabel11 and the
// field named by codeName(11).
QGroupBox *codeGroup(QWidget *parent, const char *name, int firstCode)
{
    QGroupBox *g = group(parent, name);
    auto *grid = new QGridLayout(g);
    for (int i = 0; i < KeypadSettings::kCodesPerRelay; ++i) {
        const int n = firstCode + i;
        auto *label = new QLabel(QString::number(i + 1), g);
        label->setObjectName(QStringLiteral("CodeLabel%1").arg(n));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *edit = new QLineEdit(g);
        edit->setObjectName(KeypadSettings::codeName(n));
        edit->setFixedWidth(kCodeWidth);
        plainFont(label);
        plainFont(edit);
        label->setBuddy(edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
    }
    // The empty third column takes the spare width, so the fields stay beside their numbers.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(KeypadSettings::kCodesPerRelay, 1);
    return g;
}

QWidget *codesTab(QWidget *parent)
{
    auto *page = named<QWidget>(parent, "TabSheet2");
    page->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(codeGroup(page, "Hesla1", 1), 1);
    // The second group starts one past the first group's last code, so no number is used twice or
    // left out.
    layout->addWidget(codeGroup(page, "LMDGroupBox1", KeypadSettings::kCodesPerRelay + 1), 1);
    return page;
}

} // namespace

QTabWidget *buildKeypadTabs(QWidget *parent)
{
    auto *tabs = named<QTabWidget>(parent, "PageControl1");
    // Tab titles start empty; applyKeypadTexts can set them later by finding the page by its name.
    tabs->addTab(settingsTab(tabs), QString());
    tabs->addTab(codesTab(tabs), QString());
    return tabs;
}
