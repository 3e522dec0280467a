#pragma once

#include "intercom_settings.h"

#include <QString>

#include <functional>
#include <optional>

class ComPortLink;

// The link state of the link manager that the cable selection reads and changes.
struct LinkStateAccess {
    std::function<int()> portMode;
    std::function<void(int)> setPortMode;
    std::function<bool()> connected;
    std::function<void()> connectCable;
    std::function<void()> markComPathChosen;
    std::function<void(const QString &)> setLinkText;
    std::function<void(bool)> setLinkEnabled;
    std::function<void(bool)> setPollAllowed;
};

// What closing the selection leaves for the window to show.
struct CableSelectionOutcome {
    std::optional<TextKey> message;
    // Why the port did not open, to show beside Communication key 13.
    QString openFailureReason;
};

// The decisions of the cable selection window (`TForm22`) without the window: the cable type
// (`RadioGroup1`), the port picked from the list and what closing the window does to the link.
// Its state persists between openings, as the window lives for the whole run.
class CableSelection {
public:
    static constexpr int kPortModeNone = 0, kPortModeFtdi = 1, kPortModeCom = 2;
    // `RadioGroup1` indexes: "USB-ZIL" is the FTDI cable, the other two are serial cables.
    static constexpr int kNoCable = -1, kUsbZil = 0, kUsbZilV2 = 1, kUsbZilV3 = 2;

    static constexpr TextKey kFtdiFailed{"Communication", 12};
    static constexpr TextKey kPortFailed{"Communication", 13};
    static constexpr TextKey kNothingChosen{"Communication", 14};

    CableSelection(LinkStateAccess link, ComPortLink &port);

    int cableType() const { return m_cableType; }
    const QString &selectedPort() const { return m_selectedPort; }
    // The port list is shown for the serial cables only.
    bool portListVisible() const { return m_cableType == kUsbZilV2 || m_cableType == kUsbZilV3; }

    // Start-up found no path, or did not ask for the FTDI cable.
    void clearCableChoice() { m_cableType = kNoCable; }
    // Opening from the menu: the list selects the serial link's current port.
    void selectCurrentPort();

    void onShow();
    void onCableTypeClicked(int index);
    void onPortClicked(const QString &name);
    // The window closes whatever the outcome.
    CableSelectionOutcome onClose();

private:
    LinkStateAccess m_link;
    ComPortLink &m_port;
    int m_cableType = kNoCable;
    QString m_selectedPort;
};
