/*
 * Shows differences as rows of a tree and, in Compare mode, lets entries be ticked for writing.
 * setDifferences stores the list and fill() builds the items from it through the describe
 * callback; each item keeps its index into m_differences, so ticks and double clicks lead back to
 * the stored entry. The tick marks are the sole record of the choice, and chosen() reads them
 * afresh. The window writes nothing itself: its command buttons emit signals, and updateButtons()
 * follows the ticks, the row count and setCommandsEnabled.
 */
#include "difference_window.h"

#include "language_catalogue.h"
#include "language_widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 420;
enum Column { kCaption, kPage, kOurs, kIntercom };
// The row's position in the differences, kept on the item: sorting the list must not mix them.
constexpr int kIndexRole = Qt::UserRole;

const TextKey kSettingHeading{"VorixExtra", 19};
const TextKey kPageHeading{"VorixExtra", 20};
const TextKey kWindowValue{"VorixExtra", 21};
const TextKey kIntercomValue{"VorixExtra", 22};
const TextKey kSentValue{"VorixExtra", 27};
const TextKey kReadValue{"VorixExtra", 28};

} // namespace

DifferenceWindow::DifferenceWindow(Mode mode, Describe describe, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_describe(std::move(describe))
{
    const bool compare = mode == Mode::Compare;
    setObjectName(compare ? QStringLiteral("CompareWindow") : QStringLiteral("VerifyWindow"));
    setModal(false);
    resize(kDefaultWidth, kDefaultHeight);

    auto *layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("Label1"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("DifferenceList"));
    m_list->setColumnCount(4);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->header()->setSectionResizeMode(kCaption, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    for (int column : {kPage, kOurs, kIntercom})
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);
    // The node is not stored on the item, so the one difference is described again to get it. A
    // bare position has node -1 and opens nothing.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const int row = item->data(kCaption, kIndexRole).toInt();
        const QList<DifferenceRow> rows = m_describe({m_differences.value(row)});
        if (!rows.isEmpty() && rows[0].node >= 0)
            emit settingActivated(rows[0].node, m_differences.value(row).control);
    });
    // Ticks fire this, but so does the item setup in fill(), so updateButtons() must cope with a
    // list that is only partly built.
    connect(m_list, &QTreeWidget::itemChanged, this, [this] { updateButtons(); });

    auto *buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise Enter in the dialog could press one of these.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    if (compare) {
        m_selectAll = button("Button3");
        m_selectNone = button("Button4");
        buttons->addStretch(1);
        m_compareAgain = button("Button2");
        m_writeSelected = button("Button1");
        connect(m_selectAll, &QPushButton::clicked, this, [this] {
            for (int i = 0; i < m_list->topLevelItemCount(); ++i)
                m_list->topLevelItem(i)->setCheckState(kCaption, Qt::Checked);
        });
        connect(m_selectNone, &QPushButton::clicked, this, [this] {
            for (int i = 0; i < m_list->topLevelItemCount(); ++i)
                m_list->topLevelItem(i)->setCheckState(kCaption, Qt::Unchecked);
        });
        connect(m_writeSelected, &QPushButton::clicked, this, &DifferenceWindow::writeSelectedClicked);
        connect(m_compareAgain, &QPushButton::clicked, this, &DifferenceWindow::compareAgainClicked);
    } else {
        buttons->addStretch(1);
    }
    QPushButton *close = button("Button5");
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addLayout(buttons);
    updateButtons();
}

// Headings and rows both depend on the language, so the rows are described again; fill() carries
// the ticks across.
void DifferenceWindow::applyTexts(const LanguageTexts &texts)
{
    const bool compare = m_mode == Mode::Compare;
    applyControlTexts(this, texts, QString::fromLatin1(compare ? LanguageWindow::kCompare : LanguageWindow::kVerify));
    m_list->setHeaderLabels({texts.resolve(kSettingHeading), texts.resolve(kPageHeading),
                             texts.resolve(compare ? kWindowValue : kSentValue),
                             texts.resolve(compare ? kIntercomValue : kReadValue)});
    fill();
}

void DifferenceWindow::setDifferences(const QString &message, const QList<SettingDifference> &differences)
{
    m_message->setText(message);
    m_differences = differences;
    // Emptied before fill() so that it finds no old ticks: with five rows replaced by five others,
    // the equal counts would otherwise carry ticks over to unrelated settings.
    m_list->clear();
    fill();
}

void DifferenceWindow::fill()
{
    // Ticks are gathered as indices before the items are destroyed.
    QSet<int> ticked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->checkState(kCaption) == Qt::Checked)
            ticked.insert(m_list->topLevelItem(i)->data(kCaption, kIndexRole).toInt());
    }
    // A new language names the same entries anew; a new list starts with none chosen.
    const bool keepTicks = m_list->topLevelItemCount() == m_differences.size();
    m_list->clear();
    // The callback must return one row for each difference in the same order, as row i is paired
    // with m_differences[i] below.
    const QList<DifferenceRow> rows = m_describe(m_differences);
    for (int i = 0; i < rows.size(); ++i) {
        auto *item = new QTreeWidgetItem(m_list, {rows[i].caption, rows[i].page, rows[i].ours, rows[i].intercom});
        item->setData(kCaption, kIndexRole, i);
        // The caption may be cut by the column; the tag names the setting in the settings file.
        item->setToolTip(kCaption, QStringLiteral("%1 (%2)").arg(rows[i].caption, m_differences[i].tag));
        // In Verify mode no check state is set here, so the rows get no box and chosen() finds
        // nothing.
        if (m_mode == Mode::Compare)
            item->setCheckState(kCaption, keepTicks && ticked.contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    updateButtons();
}

QList<SettingDifference> DifferenceWindow::chosen() const
{
    QList<SettingDifference> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->checkState(kCaption) == Qt::Checked)
            out << m_differences.value(item->data(kCaption, kIndexRole).toInt());
    }
    return out;
}

// A row outside the list is ignored, since topLevelItem then returns null. The change reaches
// updateButtons() through itemChanged.
void DifferenceWindow::setChosen(int row, bool on)
{
    if (QTreeWidgetItem *item = m_list->topLevelItem(row))
        item->setCheckState(kCaption, on ? Qt::Checked : Qt::Unchecked);
}

void DifferenceWindow::setCommandsEnabled(bool on)
{
    // False until this is first called, so a new Compare window offers neither command.
    m_commandsEnabled = on;
    updateButtons();
}

void DifferenceWindow::updateButtons()
{
    // The buttons below exist in Compare mode alone; in Verify mode their pointers are null.
    if (m_mode != Mode::Compare)
        return;
    // With two rows ticked and commands off, writing is disabled but the ticks stay, so it comes
    // back with the next setCommandsEnabled(true).
    m_writeSelected->setEnabled(m_commandsEnabled && !chosen().isEmpty());
    m_compareAgain->setEnabled(m_commandsEnabled);
    // Ticking needs no intercom, so these two depend on the rows alone.
    const bool any = m_list->topLevelItemCount() > 0;
    m_selectAll->setEnabled(any);
    m_selectNone->setEnabled(any);
}
