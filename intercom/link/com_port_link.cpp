/*
 * Keeps one serial device open on demand under a chosen name and remembers how the last attempt
 * went. Opening goes through `pripojCOMport`, which the status poll also uses; reads, byte writes
 * and `release` go straight to the device.
 */
#include "com_port_link.h"

#include "serial_ports.h"

ComPortLink::ComPortLink(SerialDevice &device) : m_device(device)
{
    m_device.dataArrived = [this](int count) {
        if (dataReceived)
            dataReceived(count);
    };
}

ComPortLink::~ComPortLink()
{
    // The device is held by reference, so a callback left in it would reach a destroyed object.
    m_device.dataArrived = nullptr;
}

void ComPortLink::setPortName(const QString &name)
{
    if (name == m_portName)
        return;
    m_device.close();
    m_portName = name;
}

Status ComPortLink::pripojCOMport()
{
    // Cleared before the open check, so a call on a port that is already open also wipes an older
    // failure.
    m_OpenFailed = false;
    m_openFailureReason.clear();
    if (m_device.isOpen())
        return {};
    Status opened = m_device.open(m_portName);
    if (!opened) {
        m_OpenFailed = true;
        m_openFailureReason = opened.error();
    }
    return opened;
}

bool ComPortLink::zapisCOMport(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        m_device.write(quint8(c));
    return true;
}

QString ComPortLink::linkText() const
{
    return m_OpenFailed ? QStringLiteral("---") : QStringLiteral("OK");
}

bool ComPortLink::prepareStatusPoll()
{
    return bool(pripojCOMport());
}

bool ComPortLink::isOpen() const
{
    return m_device.isOpen();
}

bool ComPortLink::connected() const
{
    return m_device.isOpen();
}

int ComPortLink::waitingCount()
{
    return m_device.bytesAvailable();
}

QByteArray ComPortLink::drain()
{
    return m_device.readAll();
}

bool ComPortLink::writeByte(quint8 byte)
{
    return m_device.write(byte);
}

void ComPortLink::release()
{
    m_device.close();
}

QString ComPortLink::statusPanelText()
{
    if (m_portName.isEmpty())
        return QStringLiteral("---");
    return portDisplayName(m_portName) + QStringLiteral(": ") + linkText();
}
