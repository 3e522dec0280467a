/*
 * Builds one scrollable page of controls for each navigation node and answers on which page, and
 * under which captions, a setting is found. Both jobs walk the same tree from pageDescriptions():
 * PageBuilder turns it into widgets, addPlaces() into a lookup table, so the two agree as long as
 * each handles an item alike. What a control is, how wide it gets and what it lists comes from
 * SettingsSchema, so the names in the tree have to exist there. Captions and titles are left
 * empty; each widget carries an object name instead, and SettingsBinder finds its controls by it.
 */
#include "settings_pages.h"

#include "settings_schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kNumberPages = 10;
constexpr int kButtonsPerPage = 10;
// Ten pages of ten would reach 100; this cap ends the last page at 99.
constexpr int kLastButton = 99;
constexpr int kScheduleDays = 7;
// Fixed-pitch characters reserved for "Button" and its number, so rows and headings line up
// whatever the language's word.
constexpr int kButtonLabelChars = 14;
// Width reserved for a list whose schema entry has no items yet when the page is built.
constexpr int kModelListChars = 32;
constexpr int kRowSpacing = 6;
constexpr int kScheduleColumnSpacing = 16;

// A new kind needs a case both in PageBuilder::build(), or it becomes a blank widget, and in
// addPlaces(), or its settings have no place.
enum class ItemKind {
    Row,           // caption label, setting control, the setting's unit if it has one
    Check,         // a check box setting
    Choice,        // group box of option buttons, members from the schema
    Group,         // titled group box around items
    Box,           // untitled container around items
    Columns,       // each child side by side
    Memo,          // read-only explanation text
    Button,
    ModelPicture,
    HiddenLabel,
    ExternalCodes, // three validity groups of one relay
    Schedule,      // the weekly day/night grid
    Numbers,       // one telephone-number page
};

// One node of the page tree. The kind decides which fields count: children are read for Group, Box
// and Columns, the label for Row, the number for ExternalCodes and Numbers.
struct Item {
    ItemKind kind = ItemKind::Row;
    QString name;     // control, group or container
    QString label;    // Row: caption label
    QList<Item> children;
    int number = 0;   // ExternalCodes: relay; Numbers: page 1..10
};

// These helpers fill Item by position, so reordering its fields means changing each of them. The
// caption comes first here although Item stores the control's name first.
Item row(const char *label, const char *control)
{
    return {ItemKind::Row, control, label, {}, 0};
}
Item check(const char *name) { return {ItemKind::Check, name, {}, {}, 0}; }
Item choice(const char *group) { return {ItemKind::Choice, group, {}, {}, 0}; }
Item group(const char *name, QList<Item> children) { return {ItemKind::Group, name, {}, children, 0}; }
Item box(const char *name, QList<Item> children) { return {ItemKind::Box, name, {}, children, 0}; }
Item columns(QList<Item> children) { return {ItemKind::Columns, {}, {}, children, 0}; }
Item memo(const char *name) { return {ItemKind::Memo, name, {}, {}, 0}; }
Item button(const char *name) { return {ItemKind::Button, name, {}, {}, 0}; }
Item special(ItemKind kind, const char *name = "", int number = 0) { return {kind, name, {}, {}, number}; }

// Both relays share one layout and differ in their control names. The box around the settings has
// a name for relay 2 and none for relay 1; SettingsBinder passes over widgets without a name.
Item relayPage(int relay)
{
    const bool one = relay == 1;
    const QList<Item> settings = one
        ? QList<Item>{row("Label6", "Edit7"), row("Label18", "Edit8"), row("Label19", "Edit9"),
                      row("Label20", "Edit10"), row("Label21", "Edit11"), check("CheckBox1")}
        : QList<Item>{row("Label7", "Edit12"), row("Label8", "Edit13"), row("Label12", "Edit14"),
                      row("Label22", "Edit15"), row("Label23", "Edit16"), check("CheckBox2")};
    return box("", {choice(one ? "GroupBox11" : "GroupBox14"),
                    columns({box(one ? "" : "InternalCodes2", settings), choice(one ? "GroupBox13" : "GroupBox15")})});
}

// One validity class of a relay's external codes: its group, the groups of its five one-pulse
// codes and of its two-pulse code, and the field of its first code.
struct Validity {
    const char *group;
    const char *onePulse;
    const char *twoPulses;
    // The six codes are consecutive: with 17 here, Edit17 to Edit21 are the one-pulse codes and
    // Edit22 the two-pulse code, so the next class starts at 23.
    int firstEdit;
};

// Returns a reference to the whole array rather than a pointer, so callers can use a range-for
// over exactly three classes. The order of the entries is their order on the page from top to
// bottom.
const Validity (&validities(int relay))[3]
{
    static const Validity relay1[] = {{"GroupBox18", "GroupBox173", "GroupBox174", 17},
                                      {"GroupBox19", "GroupBox175", "GroupBox176", 23},
                                      {"GroupBox17", "GroupBox171", "GroupBox172", 29}};
    static const Validity relay2[] = {{"GroupBox20", "GroupBox201", "GroupBox202", 35},
                                      {"GroupBox21", "GroupBox204", "GroupBox203", 41},
                                      {"GroupBox22", "GroupBox205", "GroupBox206", 47}};
    // A number other than 1 selects relay 2.
    return relay == 1 ? relay1 : relay2;
}

// The schedule: a row per day (0 Sunday), the day's and the night's beginning in two columns,
// each an hour field and a minute field.
const char *const kScheduleHeadings[2] = {"Label107", "Label106"};
// Sunday is Label99 and Saturday Label105, right before the two heading labels.
QString scheduleDayLabel(int day) { return QStringLiteral("Label%1").arg(99 + day); }
// Each day takes four consecutive fields: hour and minute of the day's beginning, then of the
// night's. Half 0 is the day, half 1 the night. Sunday starts at Edit63; Saturday's night hour is
// 63 + 24 + 2 = 89 and its minute Edit90.
int scheduleHourEdit(int day, int half) { return 63 + 4 * day + 2 * half; }

// The pages in navigation-node order.
QList<Item> pageDescriptions()
{
    // A page's position in this list is its node number, used for its object name and in
    // SettingPlace. Inserting a page in the middle therefore renumbers all pages after it.
    QList<Item> pages = {
        box("", {row("Label124", "ComboBox16"), row("Label123", "Edit91"), special(ItemKind::ModelPicture, "Image3"),
                 special(ItemKind::HiddenLabel, "Label254")}),
        box("", {choice("GroupBox1"), choice("GroupBox2"), choice("GroupBox3"), choice("GroupBox4"),
                 group("GroupBox5", {row("Label10", "Edit1")})}),
        box("", {group("GroupBox6", {row("Label13", "Edit2"), row("Label14", "Edit3")}),
                 group("GroupBox7", {row("Label15", "Edit4"), row("Label16", "Edit5")})}),
        box("", {columns({choice("GroupBox8"), box("", {choice("GroupBox9"), choice("GroupBox10")})})}),
        box("", {memo("Memo1"), row("Label17", "Edit6")}),
        relayPage(1),
        special(ItemKind::ExternalCodes, "", 1),
        box("", {check("CheckBox13"),
                 group("GroupBox31", {row("Label255", "Edit53"), row("Label256", "Edit281")}),
                 group("GroupBox32", {row("Label257", "Edit291"), row("Label258", "Edit292")}),
                 row("Label259", "Edit293")}),
        relayPage(2),
        special(ItemKind::ExternalCodes, "", 2),
        box("", {group("GroupBox23", {row("Label61", "ComboBox17"), row("Label62", "Edit54"),
                                      row("Label63", "Edit55"), row("Label64", "Edit56"),
                                      row("Label65", "Edit57"), row("Label66", "Edit58")}),
                 group("GroupBox24", {row("Label67", "ComboBox1"), row("Label68", "ComboBox2"),
                                      row("Label69", "ComboBox3")})}),
        box("", {group("GroupBox25", {row("Label72", "Edit59"), row("Label73", "Edit60"),
                                      row("Label74", "Edit61"), row("Label75", "Edit62"),
                                      row("Label83", "ComboBox4"), row("Label84", "ComboBox5"),
                                      row("Label85", "ComboBox6")})}),
        box("", {group("GroupBox26", {row("Label86", "ComboBox7"), row("Label87", "ComboBox8"),
                                      row("Label88", "ComboBox9"), row("Label89", "ComboBox10")}),
                 group("GroupBox27", {check("CheckBox3"), check("CheckBox4"), row("Label91", "ComboBox11"),
                                      row("Label92", "ComboBox12"), row("Label93", "ComboBox13"),
                                      row("Label97", "ComboBox14")})}),
        box("", {check("CheckBox5"), button("Button1"), special(ItemKind::Schedule, "GroupBox28")}),
        box("", {group("GroupBox29", {row("Label122", "ComboBox15"), check("CheckBox7"), check("CheckBox8"),
                                      check("CheckBox9")}),
                 group("GroupBox30", {check("CheckBox6"), check("CheckBox10"), check("CheckBox11"),
                                      check("CheckBox12"), check("CheckBox14")})}),
        box("", {memo("Memo2")}),
    };
    // Sixteen pages stand before these, so number page p becomes node 15 + p: page 1 is node 16
    // and page 10 is node 25.
    for (int p = 1; p <= kNumberPages; ++p)
        pages << special(ItemKind::Numbers, "", p);
    return pages;
}

// Returns the pointer with its own type, so a widget can be created, named and passed on in one
// expression.
template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// With a fixed pitch, a width measured in zeros holds for the same number of ordinary Latin
// letters or digits.
QFont fieldFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// A line edit just wide enough for `chars` characters of its font.
void fitToChars(QLineEdit *edit, int chars)
{
    // Measures with the font the edit has now, so the font has to be set before this is called.
    const QFontMetrics fm(edit->font());
    const QMargins m = edit->textMargins();
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    // The style adds the frame from this value when it turns the text size into the size of the
    // whole edit; left at its default, the width would not account for the real frame.
    opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    // The 4 pixels are QLineEdit's own horizontal margins around the text.
    const QSize text(fm.horizontalAdvance(QString(chars, u'0')) + m.left() + m.right() + 4, fm.height());
    // A fixed width sets the minimum and the maximum alike; numbers() reads the maximum back to
    // size its headings.
    edit->setFixedWidth(edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, edit).width());
}

QLineEdit *textField(const SettingDef &def, QWidget *parent)
{
    auto *edit = named(new QLineEdit(parent), def.name);
    // The font goes in before fitToChars() measures it. A setting of at most 2 characters gets
    // room for 3, one of 6 characters room for 7.
    edit->setFont(fieldFont());
    // No QLineEdit::setMaxLength: it would cut a longer value a file or the intercom brings. The
    // binder limits what is typed. One spare character keeps the cursor clear of the frame.
    fitToChars(edit, std::max(def.maxLength, 2) + 1);
    return edit;
}

QComboBox *listField(const SettingDef &def, QWidget *parent)
{
    auto *combo = named(new QComboBox(parent), def.name);
    combo->addItems(def.items);
    // The preferred width follows the items, also when SettingsBinder::refresh() replaces them
    // later.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // With no items to measure, the list would otherwise shrink to little more than its arrow.
    if (def.items.isEmpty())
        combo->setMinimumContentsLength(kModelListChars);
    return combo;
}

// Looks up a name from the page tree. A name the schema lacks stops a debug build here and is
// shown in the message, so a misspelt control is noticed as soon as the pages are built.
const SettingDef &setting(const QString &name)
{
    const SettingDef *def = SettingsSchema::instance().find(name);
    Q_ASSERT_X(def, "buildSettingsPages", qPrintable(name));
    return *def;
}

// A check box whose caption keeps to one line while there is room and wraps when the page is
// too narrow for it, as the caption labels do; long translations need no horizontal scrolling.
class WrappingCheckBox : public QCheckBox {
public:
    explicit WrappingCheckBox(QWidget *parent) : QCheckBox(parent)
    {
        // Not a check box's (Minimum, Fixed): the caption may take less than one line's width and
        // more than one line's height.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::CheckBox);
        // Tells layouts that the height depends on the width, so they ask heightForWidth() instead
        // of relying on the one-line size hint.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The narrowest useful width is that of the longest word, because wrapping breaks between
    // words. The inherited hint would demand the whole caption on one line and bring back
    // horizontal scrolling.
    QSize minimumSizeHint() const override
    {
        int longestWord = 0;
        for (const QString &word : text().split(u' ', Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, fontMetrics().horizontalAdvance(word));
        return {decorationWidth() + longestWord, oneLineHeight()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The wrapped text replaces one line of text inside the stock height, which keeps the
        // style's vertical padding. With a stock height of 20 and a font height of 16, two lines
        // give 32 + 20 - 16 = 36. The maximum keeps the result from falling below the stock
        // height.
        const int textHeight = wrappedText(width - decorationWidth()).height();
        return std::max(oneLineHeight(), textHeight + oneLineHeight() - fontMetrics().height());
    }

protected:
    // Draws the box, the caption and the focus frame one by one, since the stock painting puts the
    // caption on a single line. The base class is not called, so whatever should appear has to be
    // drawn here.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        // Takes over the checked, hovered and disabled state, which the style needs to draw the
        // box correctly.
        initStyleOption(&option);
        // The box stands beside the first line.
        QStyleOptionButton firstLine = option;
        // Styles centre the indicator in the height they are given; with the full height it would
        // sit beside the middle of a wrapped caption.
        firstLine.rect.setHeight(oneLineHeight());
        QStyleOptionButton box = option;
        box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &firstLine, this);
        painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

        QRect textArea = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        // Half of the spare height goes above the text, so the first line is level with the box:
        // with 20 and 16 as above, the text starts 2 pixels down.
        textArea.setTop(textArea.top() + (oneLineHeight() - fontMetrics().height()) / 2);
        painter.drawItemText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                             option.palette, isEnabled(), text(), QPalette::WindowText);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // wrappedText() measures from the origin, so its rectangle is moved to where the
            // caption was drawn. It has to use the same width as the drawing, or the frame would
            // enclose different line breaks. One extra pixel on each side keeps it off the
            // letters.
            focus.rect = wrappedText(textArea.width()).translated(textArea.topLeft()).adjusted(-1, 0, 1, 0);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    // Everything beside the caption: the box, the spacing and the margins.
    int decorationWidth() const
    {
        // The stock size hint is the caption on one line plus everything else, so subtracting the
        // caption leaves the rest: a hint of 150 with a caption of 125 gives 25. The caption is
        // measured with mnemonics hidden, as in the hint; otherwise an ampersand would distort the
        // difference.
        return QCheckBox::sizeHint().width() - fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    }
    int oneLineHeight() const { return QCheckBox::sizeHint().height(); }
    QRect wrappedText(int width) const
    {
        // A width below that of the decoration arrives here as a negative number, so it is raised
        // to 1 to keep the rectangle valid. The huge height leaves the number of lines unlimited.
        return fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), QWIDGETSIZE_MAX),
                                          Qt::TextWordWrap | Qt::TextShowMnemonic, text());
    }
};

// The schema's kind decides which widget is made, not the kind of the page item. A Row or Check
// item that names a setting of another kind gets that kind's control.
QWidget *settingControl(const QString &name, QWidget *parent)
{
    const SettingDef &def = setting(name);
    switch (def.kind) {
    case SettingKind::Text:
        return textField(def, parent);
    case SettingKind::List:
        return listField(def, parent);
    case SettingKind::Flag:
        return named(new WrappingCheckBox(parent), name);
    case SettingKind::Choice:
        // An option group consists of several buttons and is made by choiceGroup(), so arriving
        // here means the page tree uses the wrong item kind.
        break;
    }
    Q_ASSERT_X(false, "buildSettingsPages", "a choice is built as a group");
    return nullptr;
}

// A caption that keeps to one line while there is room and wraps only when the page is too narrow;
// a plain word-wrapping label would ask for a narrow, wrapped shape even on a wide page.
class CaptionLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Prefers the whole text on one line, with a spare pixel, and the height that belongs to that
    // width. The minimum size stays QLabel's own, so a narrow page can still squeeze the label
    // into several lines.
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        const int oneLine = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
        return {std::max(oneLine, QLabel::minimumSizeHint().width()), heightForWidth(oneLine)};
    }
};

QLabel *captionLabel(const QString &name, QWidget *parent)
{
    auto *label = named(new CaptionLabel(parent), name);
    // Without word wrap the label could not grow taller when it is squeezed, and the hint above
    // would lose its purpose.
    label->setWordWrap(true);
    return label;
}

// For text that is already known here, unlike the named captions. The label gets no object name,
// so lookups by name pass it over unless the caller names it.
QLabel *literal(const QString &text, QWidget *parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(align);
    return label;
}

// The buttons share the group box as parent, which makes Qt treat them as mutually exclusive even
// before SettingsBinder puts them into a button group.
QGroupBox *choiceGroup(const QString &groupName, QWidget *parent)
{
    const SettingDef &def = setting(groupName);
    auto *group = named(new QGroupBox(parent), groupName);
    auto *layout = new QVBoxLayout(group);
    for (const QString &member : def.members)
        layout->addWidget(named(new QRadioButton(group), member));
    return group;
}

// Keeps no state of its own. fill() and build() call each other, so groups, boxes and columns can
// be nested to any depth.
class PageBuilder {
public:
    // A container whose items sit in one grid: caption, control with its unit, then free space;
    // other items span the row.
    void fill(QWidget *container, const QList<Item> &items, bool topLevel)
    {
        auto *grid = new QGridLayout(container);
        if (!topLevel)
            grid->setContentsMargins(0, 0, 0, 0);
        // The third column takes the spare width, so captions and fields stay together at the
        // left.
        grid->setColumnStretch(2, 1);
        int r = 0;
        bool rowStretches = false;
        for (const Item &item : items) {
            if (item.kind == ItemKind::Row) {
                auto *label = captionLabel(item.label, container);
                QWidget *field = settingControl(item.name, container);
                // A mnemonic in the caption then moves the focus to the field.
                label->setBuddy(field);
                grid->addWidget(label, r, 0);
                // The unit stays right beside its field.
                auto *cell = new QHBoxLayout;
                cell->addWidget(field);
                // The unit label gets its name from the schema, so SettingsBinder can apply a
                // control state to it as it does to the field.
                if (const SettingDef &def = setting(item.name); !def.unit.isEmpty()) {
                    auto *unit = literal(def.unit, container);
                    unit->setObjectName(def.unitLabel);
                    cell->addWidget(unit);
                }
                // Spare width in the cell goes behind the unit instead of pushing it away from the
                // field.
                cell->addStretch(1);
                grid->addLayout(cell, r, 1);
            } else {
                QWidget *w = build(item, container);
                // A button keeps its natural width at the left; with no alignment set, the other
                // items fill all three columns.
                const Qt::Alignment align = item.kind == ItemKind::Button ? Qt::AlignLeft : Qt::Alignment();
                grid->addWidget(w, r, 0, 1, 3, align);
                // Explanation texts and the picture have no natural height worth keeping, so their
                // row takes what the page has left over.
                if (item.kind == ItemKind::Memo || item.kind == ItemKind::ModelPicture) {
                    grid->setRowStretch(r, 1);
                    rowStretches = true;
                }
            }
            ++r;
        }
        // With no such item, an empty row below the last one takes the spare height and the items
        // stay at the top: items in rows 0 to 2 put the stretch on row 3. Nested containers leave
        // this to the page.
        if (topLevel && !rowStretches)
            grid->setRowStretch(r, 1);
    }

    QWidget *build(const Item &item, QWidget *parent)
    {
        switch (item.kind) {
        // A row needs separate grid cells for caption and field, so fill() places it itself. Put
        // directly into Columns, a Row would end as the blank widget below; wrap it in a Box
        // there.
        case ItemKind::Row:
            break;
        case ItemKind::Check:
            return settingControl(item.name, parent);
        case ItemKind::Choice:
            return choiceGroup(item.name, parent);
        case ItemKind::Group: {
            auto *g = named(new QGroupBox(parent), item.name);
            fillGroup(g, item.children);
            return g;
        }
        case ItemKind::Box: {
            auto *w = named(new QWidget(parent), item.name);
            fill(w, item.children, false);
            return w;
        }
        case ItemKind::Columns: {
            auto *w = new QWidget(parent);
            auto *layout = new QHBoxLayout(w);
            layout->setContentsMargins(0, 0, 0, 0);
            // Each column keeps its own height at the top, so a short one is not stretched or
            // centred beside a tall one.
            for (const Item &child : item.children)
                layout->addWidget(build(child, w), 0, Qt::AlignTop);
            layout->addStretch(1);
            return w;
        }
        case ItemKind::Memo: {
            auto *m = named(new QPlainTextEdit(parent), item.name);
            m->setReadOnly(true);
            return m;
        }
        case ItemKind::Button:
            return named(new QPushButton(parent), item.name);
        case ItemKind::ModelPicture: {
            auto *picture = named(new QLabel(parent), item.name);
            picture->setAlignment(Qt::AlignCenter);
            // The picture's own size must not dictate the page's size; the label takes whatever
            // space the grid gives it.
            picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            return picture;
        }
        case ItemKind::HiddenLabel: {
            auto *label = named(new QLabel(parent), item.name);
            // Keeps SettingsBinder from collecting this label, whose refresh() could otherwise
            // make it visible. The explicit hide() makes it stay hidden when the page is shown.
            label->setProperty(SettingsPages::kFixedStateProperty, true);
            label->hide();
            return label;
        }
        case ItemKind::ExternalCodes:
            return externalCodes(item.number, parent);
        case ItemKind::Schedule:
            return schedule(item.name, parent);
        case ItemKind::Numbers:
            return numbers(item.number, parent);
        }
        return new QWidget(parent);
    }

private:
    void fillGroup(QGroupBox *g, const QList<Item> &items)
    {
        // fill() removes the margins of the container it fills. The items therefore go into an
        // inner widget, and the group's own layout keeps the usual distance to its frame.
        auto *inner = new QWidget(g);
        fill(inner, items, false);
        auto *layout = new QVBoxLayout(g);
        layout->addWidget(inner);
    }

    // Per validity: five one-pulse codes numbered 1-5 and one two-pulse code "*".
    QWidget *externalCodes(int relay, QWidget *parent)
    {
        auto *page = new QWidget(parent);
        auto *layout = new QVBoxLayout(page);
        for (const Validity &v : validities(relay)) {
            auto *g = named(new QGroupBox(page), QString::fromLatin1(v.group));
            auto *row = new QHBoxLayout(g);
            row->addWidget(codeGroup(v.onePulse, v.firstEdit, 5, g));
            // The two-pulse code follows the five one-pulse codes: the class starting at 17 passes
            // 22 here.
            row->addWidget(codeGroup(v.twoPulses, v.firstEdit + 5, 1, g));
            row->addStretch(1);
            layout->addWidget(g);
        }
        layout->addStretch(1);
        return page;
    }

    QGroupBox *codeGroup(const char *name, int firstEdit, int count, QWidget *parent)
    {
        auto *g = named(new QGroupBox(parent), QString::fromLatin1(name));
        auto *grid = new QGridLayout(g);
        for (int i = 0; i < count; ++i) {
            // A group with a single code is the two-pulse one, whose label is number 6; the others
            // count from 1. addPlaces() relies on the same numbering.
            const int code = count == 1 ? 6 : i + 1;
            grid->addWidget(literal(PageLiterals::externalCodeLabel(code), g, Qt::AlignCenter), 0, i);
            grid->addWidget(settingControl(QStringLiteral("Edit%1").arg(firstEdit + i), g), 1, i);
        }
        return g;
    }

    // Day name, then hour ":" minute for the day's beginning and for the night's.
    QWidget *schedule(const QString &name, QWidget *parent)
    {
        auto *g = named(new QGroupBox(parent), name);
        auto *grid = new QGridLayout(g);
        for (int half = 0; half < 2; ++half)
            grid->addWidget(named(new QLabel(g), QString::fromLatin1(kScheduleHeadings[half])), 0, 1 + half, Qt::AlignCenter);
        grid->setHorizontalSpacing(kScheduleColumnSpacing);
        // No widget stands in column 3; it takes the spare width so that the times stay near the
        // day names.
        grid->setColumnStretch(3, 1);
        for (int d = 0; d < kScheduleDays; ++d) {
            // Row 0 holds the headings, so Sunday is in row 1.
            const int r = d + 1;
            grid->addWidget(named(new QLabel(g), scheduleDayLabel(d)), r, 0);
            for (int half = 0; half < 2; ++half) {
                // The minute field is the hour's number plus one: Monday's night is Edit69 and
                // Edit70.
                const int hour = scheduleHourEdit(d, half);
                auto *time = new QHBoxLayout;
                time->addStretch(1);
                time->addWidget(settingControl(QStringLiteral("Edit%1").arg(hour), g));
                time->addWidget(literal(QString::fromLatin1(PageLiterals::kTimeSeparator), g, Qt::AlignCenter));
                time->addWidget(settingControl(QStringLiteral("Edit%1").arg(hour + 1), g));
                time->addStretch(1);
                grid->addLayout(time, r, 1 + half);
            }
        }
        return g;
    }

    // Page p holds buttons 10(p-1)+1 ... 10p, the last page 91-99.
    QWidget *numbers(int page, QWidget *parent)
    {
        auto *w = new QWidget(parent);
        auto *layout = new QVBoxLayout(w);
        // The heading row is placed first to stand on top, but filled last, because its widths are
        // known only after the fields exist.
        auto *headings = named(new QWidget(w), QStringLiteral("Heading.p%1").arg(page));
        auto *headingRow = new QHBoxLayout(headings);
        headingRow->setContentsMargins(0, 0, 0, 0);
        headingRow->setSpacing(kRowSpacing);
        layout->addWidget(headings);

        int fieldWidth = 0;
        int labelWidth = 0;
        // Page 3 runs from 21 to 30; page 10 would run from 91 to 100 and is cut at 99.
        const int first = (page - 1) * kButtonsPerPage + 1;
        const int last = std::min(first + kButtonsPerPage - 1, kLastButton);
        for (int b = first; b <= last; ++b) {
            // Each button has a named widget of its own, so hiding or disabling it takes the label
            // and both fields along.
            auto *rowWidget = named(new QWidget(w), QStringLiteral("ButtonRow%1").arg(b));
            auto *row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(kRowSpacing);
            auto *label = named(new QLabel(rowWidget), QStringLiteral("ButtonLabel%1").arg(b));
            label->setFont(fieldFont());
            labelWidth = QFontMetrics(label->font()).horizontalAdvance(QString(kButtonLabelChars, u'0'));
            label->setFixedWidth(labelWidth);
            row->addWidget(label);
            const auto [day, night] = SettingsSchema::buttonNumbers(b);
            for (const QString &number : {day, night}) {
                QWidget *field = settingControl(number, rowWidget);
                // Nothing has been laid out yet, so the current width would mean little; the
                // maximum is the fixed width from fitToChars(). The last field built sets both
                // heading widths, so the columns line up when the number settings share one
                // maximum length.
                fieldWidth = field->maximumWidth();
                row->addWidget(field);
            }
            row->addStretch(1);
            layout->addWidget(rowWidget);
        }

        // A spacer item gets no layout spacing of its own.
        headingRow->addSpacing(labelWidth + kRowSpacing);
        // Heading 1 stands over the day numbers and heading 2 over the night numbers. addPlaces()
        // puts together the same names, so both places have to change together.
        for (int column = 1; column <= 2; ++column) {
            auto *heading = named(new QLabel(headings), QStringLiteral("Heading%1.%2").arg(column).arg(page));
            heading->setFixedWidth(fieldWidth);
            headingRow->addWidget(heading);
        }
        headingRow->addStretch(1);
        layout->addStretch(1);
        return w;
    }
};

QWidget *page(const Item &description, int node, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("SettingsPage%1").arg(node));
    // SettingsBinder looks for this mark and applies control states to the named widgets inside
    // marked pages; an unmarked page would keep its initial state.
    area->setProperty(SettingsPages::kPageProperty, true);
    area->setFrameShape(QFrame::NoFrame);
    // The contents follow the width of the view, which is what makes long captions wrap instead of
    // scrolling sideways.
    area->setWidgetResizable(true);
    auto *contents = new QWidget(area);
    PageBuilder builder;
    // A Box at the root is unpacked straight into the contents, so it gets the page margins and
    // the stretch at the bottom. Other kinds arrange themselves and are added as one widget.
    if (description.kind == ItemKind::Box) {
        builder.fill(contents, description.children, true);
    } else {
        auto *layout = new QVBoxLayout(contents);
        layout->addWidget(builder.build(description, contents));
    }
    // The contents need their layout before they are handed over; QScrollArea does not show a
    // widget that gets its layout afterwards.
    area->setWidget(contents);
    return area;
}

} // namespace

namespace {

// The hour and minute fields of one time share the same captions, so this extra text is what tells
// their places apart.
const TextKey kHour{"VorixExtra", 30};
const TextKey kMinute{"VorixExtra", 31};

// Records each setting below the item with its page and captions. Field numbers are computed as in
// PageBuilder, so a change to the numbering there has to be repeated here.
void addPlaces(const Item &item, int node, QHash<QString, SettingPlace> &places)
{
    // Inserting replaces an earlier entry, so a control described twice would be found at its last
    // place.
    const auto add = [&](const QString &control, QStringList captions, const QString &literal = {}, TextKey part = {}) {
        places.insert(control, SettingPlace{node, std::move(captions), literal, part});
    };
    switch (item.kind) {
    case ItemKind::Row:
        add(item.name, {item.label});
        break;
    case ItemKind::Check:
    case ItemKind::Choice:
        // Check boxes and option groups bear their own caption. A group is recorded under its own
        // name, so asking for one of its option buttons finds nothing.
        add(item.name, {item.name});
        break;
    case ItemKind::Group:
    case ItemKind::Box:
    case ItemKind::Columns:
        // The title of an enclosing group is not passed down: Edit1 inside GroupBox5 is recorded
        // with Label10 alone.
        for (const Item &child : item.children)
            addPlaces(child, node, places);
        break;
    case ItemKind::ExternalCodes:
        for (const Validity &v : validities(item.number)) {
            for (int code = 1; code <= 6; ++code) {
                const char *group = code == 6 ? v.twoPulses : v.onePulse;
                // For the first class of relay 2, code 6 gives Edit40 with the captions GroupBox20
                // and GroupBox202.
                add(QStringLiteral("Edit%1").arg(v.firstEdit + code - 1),
                    {QString::fromLatin1(v.group), QString::fromLatin1(group)}, PageLiterals::externalCodeLabel(code));
            }
        }
        break;
    case ItemKind::Schedule:
        for (int d = 0; d < kScheduleDays; ++d) {
            for (int half = 0; half < 2; ++half) {
                const QStringList captions = {scheduleDayLabel(d), QString::fromLatin1(kScheduleHeadings[half])};
                const int hour = scheduleHourEdit(d, half);
                add(QStringLiteral("Edit%1").arg(hour), captions, {}, kHour);
                add(QStringLiteral("Edit%1").arg(hour + 1), captions, {}, kMinute);
            }
        }
        break;
    case ItemKind::Numbers: {
        const int first = (item.number - 1) * kButtonsPerPage + 1;
        for (int b = first; b <= std::min(first + kButtonsPerPage - 1, kLastButton); ++b) {
            const auto [day, night] = SettingsSchema::buttonNumbers(b);
            const QString label = QStringLiteral("ButtonLabel%1").arg(b);
            add(day, {label, QStringLiteral("Heading1.%1").arg(item.number)});
            add(night, {label, QStringLiteral("Heading2.%1").arg(item.number)});
        }
        break;
    }
    // These hold no setting, so they have no place to record.
    case ItemKind::Memo:
    case ItemKind::Button:
    case ItemKind::ModelPicture:
    case ItemKind::HiddenLabel:
        break;
    }
}

} // namespace

// The table is built on the first call and kept, so later calls are plain lookups and need no
// widgets. An unknown name gives a default-constructed place.
SettingPlace settingPlace(const QString &control)
{
    static const QHash<QString, SettingPlace> places = [] {
        QHash<QString, SettingPlace> out;
        const QList<Item> pages = pageDescriptions();
        for (int node = 0; node < pages.size(); ++node)
            addPlaces(pages[node], node, out);
        return out;
    }();
    return places.value(control);
}

// The result is in node order, so the index of a page is its node number. The pages belong to
// `parent` and have to exist before a SettingsBinder is made, because it collects its controls
// once, in its constructor.
QList<QWidget *> buildSettingsPages(QWidget *parent)
{
    QList<QWidget *> pages;
    const QList<Item> descriptions = pageDescriptions();
    for (int node = 0; node < descriptions.size(); ++node)
        pages << page(descriptions[node], node, parent);
    return pages;
}
