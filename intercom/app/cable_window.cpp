/*
 * Lets the user pick a cable type and a serial port. The choice itself lives in the CableSelection
 * passed in: clicks are handed to it, and syncCableType() and refreshPorts() draw its state back
 * into the widgets. Each opening calls onShow() before the widgets are filled, and each closing
 * goes through done(), which calls onClose() and shows the message it may return. The ComPortLink
 * is asked only which port it has and whether that is open.
 */
#include "cable_window.h"

#include "com_port_link.h"
#include "language.h"
#include "language_catalogue.h"
#include "language_widgets.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kCableTypeCount = 3;
// Each list item carries the port's name and its location, so that a pick need not be read back
// from the caption.
constexpr int kNameRole = Qt::UserRole;
constexpr int kLocationRole = Qt::UserRole + 1;

QString locationOf(const SerialPortEntry &e)
{
    return e.systemLocation.isEmpty() ? resolvePortName(e.name) : e.systemLocation;
}

QString portCaption(const SerialPortEntry &e)
{
    const QString name = portDisplayName(e.name);
    return e.description.isEmpty() ? name : name + QStringLiteral("  ") + e.description;
}

QString portDetails(const SerialPortEntry &e)
{
    // The location comes first; maker and serial number follow on their own lines when known.
    QStringList lines = {locationOf(e)};
    for (const QString &s : {e.manufacturer, e.serialNumber})
        if (!s.isEmpty())
            lines.append(s);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TForm22::TForm22(CableSelection &selection, ComPortLink &port, Texts texts, QWidget *parent)
    : QDialog(parent), m_selection(selection), m_port(port), m_texts(std::move(texts))
{
    setObjectName(QStringLiteral("TForm22"));
    // Without a text source from the caller, messages use the built-in texts, created once at the
    // first lookup.
    if (!m_texts) {
        m_texts = [](const TextKey &key) {
            static const LanguageTexts builtIn;
            return builtIn.resolve(key);
        };
    }
    // Message box and port listing are replaceable functions; this window calls them only through
    // these members.
    showMessage = [this](const QString &title, const QString &text) { QMessageBox::warning(this, title, text); };
    listPorts = [](const QStringList &extraPaths) { return listSerialPorts(extraPaths); };

    m_Label1 = new QLabel(this);
    m_Label1->setObjectName(QStringLiteral("Label1"));

    m_RadioGroup1 = new QGroupBox(this);
    m_RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *typeLayout = new QVBoxLayout(m_RadioGroup1);
    m_cableTypes = new QButtonGroup(this);
    for (int i = 0; i < kCableTypeCount; ++i) {
        auto *button = new QRadioButton(m_RadioGroup1);
        button->setObjectName(QStringLiteral("RadioGroup1.item%1").arg(i));
        typeLayout->addWidget(button);
        // The button's id, 0 to 2, is the cable type number exchanged with m_selection.
        m_cableTypes->addButton(button, i);
    }
    // idClicked comes from clicks only, so the setChecked() calls in syncCableType() do not come
    // back here.
    connect(m_cableTypes, &QButtonGroup::idClicked, this, [this](int id) { onCableTypeClicked(id); });

    m_AfPortRadioGroup1 = new QGroupBox(this);
    m_AfPortRadioGroup1->setObjectName(QStringLiteral("AfPortRadioGroup1"));
    auto *portLayout = new QVBoxLayout(m_AfPortRadioGroup1);
    m_portList = new QListWidget(m_AfPortRadioGroup1);
    m_portList->setObjectName(QStringLiteral("PortList"));
    m_portList->setSelectionMode(QAbstractItemView::SingleSelection);
    portLayout->addWidget(m_portList);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), m_AfPortRadioGroup1);
    m_refresh->setObjectName(QStringLiteral("RefreshPorts"));
    // Keeps Enter on the OK button even when Refresh has the focus.
    m_refresh->setAutoDefault(false);
    auto *refreshRow = new QHBoxLayout;
    refreshRow->addStretch();
    refreshRow->addWidget(m_refresh);
    portLayout->addLayout(refreshRow);
    // Selection, not the current item: focusing the list moves the current item by itself.
    connect(m_portList, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> picked = m_portList->selectedItems();
        onPortPicked(picked.isEmpty() ? nullptr : picked.first());
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshPorts(); });

    m_ButtonClose = new QPushButton(QStringLiteral("OK"), this);
    m_ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    m_ButtonClose->setDefault(true);
    connect(m_ButtonClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_Label1);
    layout->addWidget(m_RadioGroup1);
    layout->addWidget(m_AfPortRadioGroup1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ButtonClose);
    layout->addLayout(buttons);

    // The ports are not listed yet; that waits for showEvent().
    applyControlTexts(this, LanguageTexts(), QLatin1String(LanguageWindow::kCable));
    syncCableType();
}

void TForm22::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QLatin1String(LanguageWindow::kCable));
    m_selection.clearCableChoice();
    // The radio buttons only mirror m_selection, so they are read again after its cable choice was
    // cleared.
    syncCableType();
}

void TForm22::showForPortMode()
{
    // Has to come before exec(), which shows the window and so runs showEvent(), where the
    // selection is read.
    m_selection.selectCurrentPort();
    exec();
}

void TForm22::showEvent(QShowEvent *event)
{
    // Restoring a minimised window is not an opening.
    if (!event->spontaneous()) {
        // First, because the two calls below display what m_selection holds after it.
        m_selection.onShow();
        syncCableType();
        refreshPorts();
    }
    QDialog::showEvent(event);
}

void TForm22::done(int result)
{
    // Both accept() and reject() end in done(), so Escape and the window's close button run
    // onClose() just as OK does. A message does not keep the window open: it is shown first, then
    // the dialog closes with the result it was given.
    const CableSelectionOutcome outcome = m_selection.onClose();
    if (outcome.message) {
        QString text = m_texts(*outcome.message);
        if (!outcome.openFailureReason.isEmpty())
            text += QLatin1Char('\n') + outcome.openFailureReason;
        showMessage(windowTitle(), text);
    }
    QDialog::done(result);
}

void TForm22::refreshPorts()
{
    // Rebuilding the list changes its selection, which would reach onPortPicked() as if the user
    // had picked a port; the flag holds that off until the list is complete.
    m_filling = true;
    const QString selected = m_selection.selectedPort();
    const QString selectedLocation = resolvePortName(selected);
    m_portList->clear();
    QListWidgetItem *current = nullptr;
    // The chosen port goes along as an extra path, or an empty list when none is chosen.
    const QList<SerialPortEntry> ports = listPorts(selected.isEmpty() ? QStringList() : QStringList{selected});
    for (const SerialPortEntry &e : ports) {
        auto *item = new QListWidgetItem(portCaption(e), m_portList);
        const QString location = locationOf(e);
        item->setData(kNameRole, e.name);
        item->setData(kLocationRole, location);
        item->setToolTip(portDetails(e));
        // Tested before busy, so that the port this program itself holds open stays selectable
        // even if it is listed as busy.
        if (isCurrentLinkPort(location)) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        } else if (e.busy) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
        // Locations are compared, not names, since one port can be spelled in more than one way.
        if (!selected.isEmpty() && location == selectedLocation)
            current = item;
    }
    // A chosen port that has gone stays shown, so closing tries it and says why it failed.
    if (!current && !selected.isEmpty()) {
        current = new QListWidgetItem(portDisplayName(selected), m_portList);
        current->setData(kNameRole, selected);
        current->setData(kLocationRole, selectedLocation);
    }
    // With no port chosen this is null and leaves the list without a current item.
    m_portList->setCurrentItem(current);
    m_filling = false;
}

void TForm22::onCableTypeClicked(int index)
{
    // The type shown afterwards is the one m_selection reports, which need not be the one clicked;
    // the port list may appear or vanish with it.
    m_selection.onCableTypeClicked(index);
    syncCableType();
}

void TForm22::onPortPicked(QListWidgetItem *item)
{
    // Not a pick by the user but refreshPorts() at work.
    if (m_filling)
        return;
    if (!item) {
        // The list keeps showing the chosen port; it cannot be unchosen.
        refreshPorts();
        return;
    }
    const QString location = item->data(kLocationRole).toString();
    // The link's own spelling of its port keeps an open port from being closed and reopened.
    const QString name = resolvePortName(m_port.portName()) == location ? m_port.portName()
                                                                        : item->data(kNameRole).toString();
    m_selection.onPortClicked(name);
}

void TForm22::syncCableType()
{
    const int type = m_selection.cableType();
    if (QAbstractButton *button = m_cableTypes->button(type)) {
        button->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be unchecked. For a type without a
        // button, any number outside 0 to 2, exclusivity is lifted while all are cleared and then
        // restored.
        m_cableTypes->setExclusive(false);
        for (QAbstractButton *b : m_cableTypes->buttons())
            b->setChecked(false);
        m_cableTypes->setExclusive(true);
    }
    m_AfPortRadioGroup1->setVisible(m_selection.portListVisible());
}

bool TForm22::isCurrentLinkPort(const QString &systemLocation) const
{
    // A closed link has no current port, even if it still has a port name.
    return m_port.isOpen() && resolvePortName(m_port.portName()) == systemLocation;
}
