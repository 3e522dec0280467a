/*
 * Turns clicks in the cable window into a port mode and, on closing, into a usable link. The click
 * handlers record a choice or change the mode; opening is left to `onClose`, which settles the
 * mode first and then tries the matching path.
 */
#include "cable_selection.h"

#include "com_port_link.h"

CableSelection::CableSelection(LinkStateAccess link, ComPortLink &port) : m_link(std::move(link)), m_port(port)
{
}

void CableSelection::selectCurrentPort()
{
    m_selectedPort = m_port.portName();
}

void CableSelection::onShow()
{
    const int mode = m_link.portMode();
    // An FTDI mode forces index 0. A serial mode keeps a 1 or 2 already chosen and moves 0 or -1
    // to 1.
    if (mode == kPortModeFtdi)
        m_cableType = kUsbZil;
    else if (mode == kPortModeCom && (m_cableType == kUsbZil || m_cableType == kNoCable))
        m_cableType = kUsbZilV2;
}

void CableSelection::onCableTypeClicked(int index)
{
    m_cableType = index;
    if (index == kUsbZil) {
        m_link.setLinkText(QString());
        m_link.setPortMode(kPortModeFtdi);
    } else if (portListVisible() && m_link.portMode() == kPortModeFtdi) {
        m_link.setPortMode(kPortModeNone);
        m_link.markComPathChosen();
    }
}

void CableSelection::onPortClicked(const QString &name)
{
    m_selectedPort = name;
    m_link.setPortMode(kPortModeCom);
}

CableSelectionOutcome CableSelection::onClose()
{
    if (m_link.portMode() == kPortModeNone) {
        if (m_selectedPort.isEmpty())
            return {kNothingChosen, {}};
        m_link.setPortMode(kPortModeCom);
    }
    if (m_link.portMode() == kPortModeFtdi) {
        if (!m_link.connected())
            m_link.connectCable();
        if (!m_link.connected())
            return {kFtdiFailed, {}};
        m_link.setLinkEnabled(true);
        m_link.setPollAllowed(true);
    }
    if (m_link.portMode() == kPortModeCom) {
        // The name goes first: a changed name closes the old port, so the check below then opens
        // the new one.
        m_port.setPortName(m_selectedPort);
        if (!m_port.isOpen())
            m_port.pripojCOMport();
        if (m_port.OpenFailed())
            return {kPortFailed, m_port.openFailureReason()};
        m_link.setLinkEnabled(true);
        m_link.setPollAllowed(true);
    }
    return {};
}
