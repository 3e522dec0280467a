/*
 * Keeps one FTDI cable open for the link and records which path and cable kind are in use.
 * Enumeration only notes which kinds are attached; opening then goes by the serial of the expected
 * kind, and success replaces the held adapter, link text and connected flag together. Status polls
 * come in through the port class at the end, whose connect attempt also brings in a newly chosen
 * kind. A kind change asked for during a sequence is parked and applied when the sequence ends.
 * The access objects built here capture this manager, so it must outlive whoever holds them.
 */
#include "link_manager.h"

LinkManager::LinkManager(FtdiBus &bus) : m_bus(bus) {}

LinkManager::~LinkManager() = default;

void LinkManager::EnumerateCables()
{
    m_ardoCablePresent = false;
    m_qarmCablePresent = false;
    m_deviceList.clear();
    // The statuses are not examined: a failed fetch repeats the previous description.
    m_enumeration.GetFTDeviceCount(m_bus);
    for (quint32 i = 0; i < m_enumeration.deviceCount; ++i) {
        m_enumeration.GetFTDeviceDescription(m_bus, int(i));
        const QString &description = m_enumeration.lastDescription;
        if (description == QLatin1String(kArdoDescription))
            m_ardoCablePresent = true;
        if (description == QLatin1String(kQarmDescription))
            m_qarmCablePresent = true;
        // The separator also follows the last entry: one cable of each kind gives, for example,
        // "RI-Zezidovor---QARM---".
        m_deviceList += description + QLatin1String(kDeviceListSeparator);
    }
}

void LinkManager::ConnectCable()
{
    EnumerateCables();
    m_label254 = m_deviceList;
    // Only the expected kind counts; an attached cable of the other kind is not opened.
    if (m_cableKindArdo ? m_ardoCablePresent : m_qarmCablePresent)
        openExpectedKind();
}

bool LinkManager::openExpectedKind()
{
    // Opened into a local first, so a failure returns with the held adapter, link text and
    // connected flag as they were.
    auto created = TFT232::Create(m_bus, QByteArray(m_cableKindArdo ? kArdoSerial : kQarmSerial));
    if (!created)
        return false;
    std::unique_ptr<TFT232> adapter = std::move(created.value());
    // The line set-up's results are not used: a cable that opened counts as connected.
    adapter->SetBitMode(0, 0);
    adapter->SetDtrLow(false);
    adapter->SetRtsLow(true);
    adapter->SetBaudRate(kBaudRate);
    // Closed before the new one takes its place, so at most one adapter exists at a time.
    m_adapter.reset();
    m_adapter = std::move(adapter);
    m_linkText = QLatin1String(m_cableKindArdo ? kArdoLinkText : kQarmLinkText);
    m_connected = true;
    return true;
}

QByteArray LinkManager::DrainReceived()
{
    if (!m_adapter)
        ConnectCable();
    if (!m_adapter)
        return {};
    QByteArray received;
    // The count is taken once, so bytes arriving during the loop are not in this result. With 5
    // waiting and the third read failing, 2 are returned.
    const int count = m_adapter->RxQueueCount();
    received.reserve(count);
    for (int i = 0; i < count; ++i) {
        quint8 byte = 0;
        if (!m_adapter->ReadByte(byte))
            break;
        received.append(char(byte));
    }
    // Bytes still queued, whether late or left by a failed read, lead to another open attempt;
    // what was read is already copied out and survives a change of adapter.
    if (m_adapter->RxQueueCount() != 0)
        ConnectCable();
    return received;
}

void LinkManager::ReleaseAdapter()
{
    m_adapter.reset();
}

void LinkManager::SelectCableKind(bool ardo)
{
    if (m_sequenceRunning) {
        // The last request wins: with QARM in use, asking for Ardo and then QARM again leaves
        // nothing deferred.
        m_deferredKind = ardo == m_cableKindArdo ? std::nullopt : std::optional<bool>(ardo);
        return;
    }
    m_deferredKind.reset();
    if (ardo == m_cableKindArdo)
        return;
    m_cableKindArdo = ardo;
    m_linkText = QLatin1String(kKindSwitchedText);
    // The adapter itself stays held here; it is replaced once the new kind opens.
    m_connected = false;
}

void LinkManager::setSequenceRunning(bool running)
{
    // The flag must change first, or the call below would just defer the switch again.
    m_sequenceRunning = running;
    if (!running && m_deferredKind)
        SelectCableKind(*m_deferredKind);
}

void LinkManager::MarkComPathChosen()
{
    if (!m_connected)
        return;
    m_linkText = QLatin1String(kComChosenText);
    m_connected = false;
}

bool LinkManager::ReopenCable()
{
    // Released first because an FTDI device accepts one open handle at a time; if the open then
    // fails, no cable is held.
    ReleaseAdapter();
    return openExpectedKind();
}

LinkManager::StartupPath LinkManager::SelectPathAtStartup(int usbFlag, int comNumber,
                                                          const std::function<bool(int)> &openComPort)
{
    StartupPath result;
    if (usbFlag == 1) {
        ConnectCable();
        if (m_connected) {
            m_linkEnabled = true;
            m_pollAllowed = true;
            m_portMode = kFtdiPath;
        }
    } else {
        result.clearCableChoice = true;
    }
    // A serial port that opens wins over a cable opened above.
    if (comNumber != 0 && openComPort && openComPort(comNumber)) {
        m_linkEnabled = true;
        m_pollAllowed = true;
        // With USB 1 and COM 3, both opening, the mode goes from 1 to 2.
        m_portMode = kComPath;
    }
    if (m_portMode == kNoPath) {
        result.clearCableChoice = true;
        result.needsCableWindow = true;
    }
    return result;
}

bool LinkManager::WriteByte(quint8 byte)
{
    m_writeSucceeded = m_adapter && m_adapter->WriteByte(byte);
    return m_writeSucceeded;
}

int LinkManager::RxQueueCount()
{
    return m_adapter ? m_adapter->RxQueueCount() : 0;
}

LinkAccess LinkManager::controllerAccess(std::function<LinkPort *()> port)
{
    LinkAccess access;
    access.port = std::move(port);
    access.linkEnabled = [this] { return linkEnabled(); };
    access.pollAllowed = [this] { return pollAllowed(); };
    access.setPollAllowed = [this](bool on) { setPollAllowed(on); };
    access.setSequenceRunning = [this](bool running) { setSequenceRunning(running); };
    return access;
}

LinkStateAccess LinkManager::stateAccess()
{
    // Filled by position, so the order must match the members of LinkStateAccess.
    return {
        [this] { return portMode(); },
        [this](int mode) { setPortMode(mode); },
        [this] { return connected(); },
        [this] { ConnectCable(); },
        [this] { MarkComPathChosen(); },
        [this](const QString &text) { setLinkText(text); },
        [this](bool on) { setLinkEnabled(on); },
        [this](bool on) { setPollAllowed(on); },
    };
}

CableHooks LinkManager::cableHooks()
{
    CableHooks hooks;
    hooks.presentCableKinds = [this] {
        EnumerateCables();
        QList<bool> kinds;
        if (m_ardoCablePresent)
            kinds.append(true);
        if (m_qarmCablePresent)
            kinds.append(false);
        return kinds;
    };
    // Reports a deferred kind as already chosen, so it can differ from the cable in use until the
    // sequence ends.
    hooks.cableKindArdo = [this] { return wantedCableKindArdo(); };
    hooks.switchCableKind = [this](bool ardo) { SelectCableKind(ardo); };
    return hooks;
}

bool FtdiLinkPort::prepareStatusPoll()
{
    m_link.ConnectCable();
    return true;
}

QString FtdiLinkPort::statusPanelText()
{
    return QStringLiteral("USB: ") + m_link.linkText();
}
