#pragma once

#include "cable_selection.h"
#include "comm_controller.h"
#include "ftdi_bus.h"
#include "link_port.h"
#include "model_template.h"
#include "tft232.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The link state of VorixSet and the FTDI cable path: which road to the intercom is in use,
// which cable kind is expected, the open cable and the link text of the status bar.
class LinkManager {
public:
    static constexpr char kArdoDescription[] = "RI-Zezidovor";
    static constexpr char kArdoSerial[] = "ZARod";
    static constexpr char kArdoLinkText[] = "OK-Tavik-S";
    static constexpr char kQarmDescription[] = "QARM";
    static constexpr char kQarmSerial[] = "QARM-USB";
    static constexpr char kQarmLinkText[] = "OK-Tavik";
    // Every description in the device list is followed by this.
    static constexpr char kDeviceListSeparator[] = "---";
    // After a cable kind switch, until the other kind is opened.
    static constexpr char kKindSwitchedText[] = "------------";
    // After the serial path was chosen while a cable was connected.
    static constexpr char kComChosenText[] = "--";
    // The intercom protocol's line rate.
    static constexpr int kBaudRate = 9600;

    enum PortModeValue : int { kNoPath = 0, kFtdiPath = 1, kComPath = 2 };

    // What start-up leaves to the windows.
    struct StartupPath {
        // The cable type picked in the selection window is to be cleared.
        bool clearCableChoice = false;
        // No path came up: the selection window opens once start-up has finished.
        bool needsCableWindow = false;
    };

    explicit LinkManager(FtdiBus &bus);
    ~LinkManager();
    LinkManager(const LinkManager &) = delete;
    LinkManager &operator=(const LinkManager &) = delete;

    int portMode() const { return m_portMode; }
    void setPortMode(int mode) { m_portMode = mode; }
    // Set by the first path that opens; never cleared while the program runs.
    bool linkEnabled() const { return m_linkEnabled; }
    void setLinkEnabled(bool enabled) { m_linkEnabled = enabled; }
    bool pollAllowed() const { return m_pollAllowed; }
    void setPollAllowed(bool allowed) { m_pollAllowed = allowed; }
    bool cableKindArdo() const { return m_cableKindArdo; }
    // The kind the model wants: a switch asked for during a sequence waits for its end.
    bool wantedCableKindArdo() const { return m_deferredKind.value_or(m_cableKindArdo); }
    bool ardoCablePresent() const { return m_ardoCablePresent; }
    bool qarmCablePresent() const { return m_qarmCablePresent; }
    const QString &deviceList() const { return m_deviceList; }
    // The hidden label on the "Select intercom" page: the device list of the last `ConnectCable`.
    const QString &label254Text() const { return m_label254; }
    TFT232 *adapter() const { return m_adapter.get(); }
    bool connected() const { return m_connected; }
    const QString &linkText() const { return m_linkText; }
    // The serial path and the selection window write their own texts here.
    void setLinkText(const QString &text) { m_linkText = text; }
    // The result of the last `WriteByte`.
    bool writeSucceeded() const { return m_writeSucceeded; }
    FtdiEnumeration &enumeration() { return m_enumeration; }

    // Lists the attached FTDI devices and notes which cable kinds are among them.
    void EnumerateCables();
    // Opens the expected cable kind when it is attached; an open that fails changes nothing, so a
    // cable this program still holds stays held.
    void ConnectCable();
    // Everything waiting on the cable, opening it first when none is held.
    QByteArray DrainReceived();
    void ReleaseAdapter();
    // The model template's cable kind; a change drops the connection so the next poll reopens.
    // While a sequence runs the switch waits for its end: dropping the cable mid-exchange
    // would cut the transfer short.
    void SelectCableKind(bool ardo);
    // Told by the controller from the start of BeginSequence to the very end of EndSequence.
    void setSequenceRunning(bool running);
    bool sequenceRunning() const { return m_sequenceRunning; }
    void MarkComPathChosen();
    // Opens the expected kind without enumerating, after releasing the held cable: the firmware
    // upgrade's reopen. False when the cable did not open.
    bool ReopenCable();
    // The path from Config.ini's `USB` and `COM`. `openComPort` is called with `comNumber` when
    // it is not 0 and reports whether the port opened; setting the port number is the caller's.
    StartupPath SelectPathAtStartup(int usbFlag, int comNumber, const std::function<bool(int)> &openComPort);

    // One byte on the held cable; false, recorded in `writeSucceeded`, when none is held.
    bool WriteByte(quint8 byte);
    // Received bytes waiting on the held cable, 0 without one.
    int RxQueueCount();

    // The model template's view of the cable kinds.
    CableHooks cableHooks();
    // The controller's view of this link state, reaching the intercom through `port`.
    LinkAccess controllerAccess(std::function<LinkPort *()> port);
    // The cable window's view of this link state.
    LinkStateAccess stateAccess();

private:
    bool openExpectedKind();

    FtdiBus &m_bus;
    FtdiEnumeration m_enumeration;
    int m_portMode = kNoPath;
    bool m_linkEnabled = false;
    bool m_pollAllowed = false;
    bool m_cableKindArdo = false;
    bool m_sequenceRunning = false;
    std::optional<bool> m_deferredKind;
    bool m_ardoCablePresent = false;
    bool m_qarmCablePresent = false;
    QString m_deviceList;
    QString m_label254;
    std::unique_ptr<TFT232> m_adapter;
    bool m_connected = false;
    QString m_linkText;
    bool m_writeSucceeded = false;
};

// The FTDI cable as the communication controller drives it.
class FtdiLinkPort : public LinkPort {
public:
    explicit FtdiLinkPort(LinkManager &link) : m_link(link) {}

    Path path() const override { return Path::Ftdi; }
    // The open attempt of every poll; with the cable held it fails quietly and the poll goes on.
    bool prepareStatusPoll() override;
    bool isOpen() const override { return m_link.adapter() != nullptr; }
    bool connected() const override { return m_link.connected(); }
    int waitingCount() override { return m_link.RxQueueCount(); }
    QByteArray drain() override { return m_link.DrainReceived(); }
    bool writeByte(quint8 byte) override { return m_link.WriteByte(byte); }
    void release() override { m_link.ReleaseAdapter(); }
    QString statusPanelText() override;

private:
    LinkManager &m_link;
};
