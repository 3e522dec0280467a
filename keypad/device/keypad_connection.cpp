/*
 * Builds the chain from the cable or serial line up to the conversation, owns all its parts and
 * switches between the two ports. m_port only points at the port in use, which one of the two
 * owning pointers holds. A switch is refused while the conversation is busy; otherwise the old
 * port is released before the conversation gets the new one.
 */
#include "keypad_connection.h"

#include "emulated_ftdi_bus.h"
#include "emulated_keypad.h"
#include "libftdi_bus.h"
#include "program_folder.h"
#include "qt_serial_device.h"

#include <QFileInfo>

KeypadConnection::KeypadConnection(Scheduler &scheduler, KeypadSettings &settings,
                                   std::function<QString(const KeypadTextKey &)> texts, KeypadView view, Kind kind,
                                   const QString &folder, bool paced)
    : m_scheduler(scheduler), m_kind(kind), m_folder(folder)
{
    if (kind == Kind::Demo) {
        m_demo = std::make_unique<EmulatedKeypad>(scheduler);
        m_demo->setPaced(paced);
        auto bus = std::make_unique<EmulatedFtdiBus>(&scheduler, paced);
        bus->addCable(EmulatedFtdiBus::kKeypadCable, m_demo.get());
        m_bus = std::move(bus);
    } else {
        m_bus = std::make_unique<LibFtdiBus>();
    }
    // Creation follows dependency: the FTDI port needs the bus, and useUsb needs both that port
    // and the conversation.
    m_serial = std::make_unique<QtSerialDevice>(KeypadLine::kBaudRate);
    m_ftdiPort = std::make_unique<FtdiKeypadPort>(*m_bus, scheduler);
    m_conversation = std::make_unique<KeypadConversation>(scheduler, settings, std::move(texts), std::move(view));
    useUsb();
}

KeypadConnection::~KeypadConnection()
{
    // The conversation may still reach the ports.
    m_conversation.reset();
    m_serialPort.reset();
    m_ftdiPort.reset();
}

Status KeypadConnection::loadDemoState()
{
    if (!m_demo)
        return {};
    const QString path = inFolder(m_folder, QString::fromLatin1(kDemoStateFile));
    if (QFileInfo::exists(path)) {
        // A failed load returns before the state path is set, so the demo keypad is not given the
        // path of a file it could not read. A file that does not exist is no error.
        if (Status loaded = m_demo->loadState(path); !loaded)
            return loaded;
    }
    m_demo->setStatePath(path);
    return {};
}

void KeypadConnection::useUsb()
{
    if (m_port == m_ftdiPort.get() || m_conversation->busy())
        return;
    if (m_port)
        m_port->release();
    m_port = m_ftdiPort.get();
    m_conversation->setPort(m_port);
}

void KeypadConnection::useSerialPort(const QString &name)
{
    if (m_conversation->busy())
        return;
    if (m_port)
        m_port->release();
    // Detaching first matters because setPort clears the callback on the old port, which the next
    // step destroys.
    m_conversation->setPort(nullptr);
    // The old port lets go of the line before the new one takes it.
    m_serialPort.reset();
    m_serialPort = std::make_unique<SerialKeypadPort>(*m_serial, m_scheduler, name);
    m_port = m_serialPort.get();
    m_conversation->setPort(m_port);
}

void KeypadConnection::useConfigured(const KeypadConfig &config)
{
    if (config.usesUsb())
        useUsb();
    else
        useSerialPort(config.port);
}

QString KeypadConnection::portSetting() const
{
    // The second test keeps two null pointers from being taken for a serial port in use.
    if (m_port == m_serialPort.get() && m_serialPort)
        return m_serialPort->portName();
    return QString::fromLatin1(KeypadConfig::kUsbPort);
}
