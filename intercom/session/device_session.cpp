/*
 * Opens the connection to an intercom in one of three ways: a USB cable, a COM port or an emulated
 * device. Each way builds a bus, a link manager on it, an FTDI port on that and then a controller,
 * which reaches the link through callbacks. The port mode set at the end of a successful open
 * decides which port the controller is given.
 */
#include "device_session.h"

#include "emulated_ftdi_bus.h"
#include "emulated_intercom.h"
#include "libftdi_bus.h"
#include "program_folder.h"
#include "qt_serial_device.h"
#include "serial_ports.h"

#include <QFileInfo>

namespace {
constexpr int kUsbPortMode = 1;
constexpr int kComPortMode = 2;
const TextKey kUsbFailed{"Communication", 12};
const TextKey kComFailed{"Communication", 13};
}

DeviceSession::DeviceSession(Configurator &program, Scheduler &scheduler, ControllerView view)
    : m_program(program), m_scheduler(scheduler), m_view(std::move(view))
{
    m_serial = std::make_unique<QtSerialDevice>();
    m_com = std::make_unique<ComPortLink>(*m_serial);
}

DeviceSession::~DeviceSession()
{
    // The controller may hold steps that still reach the ports.
    m_controller.reset();
}

LinkPort *DeviceSession::activePort()
{
    // Before the first open there is no link, so callers must expect a null port.
    if (!m_link)
        return nullptr;
    switch (m_link->portMode()) {
    case kUsbPortMode: return m_ftdiPort.get();
    case kComPortMode: return m_com.get();
    default: return nullptr;
    }
}

void DeviceSession::makeController(ControllerView view)
{
    LinkAccess access;
    // The port is looked up at each call, so the controller can be built before the port mode is
    // set. The other callbacks use the link without a null check, so the link must exist first.
    access.port = [this] { return activePort(); };
    access.linkEnabled = [this] { return m_link->linkEnabled(); };
    access.pollAllowed = [this] { return m_link->pollAllowed(); };
    access.setPollAllowed = [this](bool on) { m_link->setPollAllowed(on); };
    m_controller = std::make_unique<CommController>(
        m_scheduler, m_program.settings(), m_program.log(),
        [this](const TextKey &k) { return m_program.texts().resolve(k); }, access, std::move(view));
    m_controller->setDefaultsLoader([this] { m_program.loadModelDefaults(); });
    // The handler goes through the member, so after another open it reaches the new controller.
    m_com->dataReceived = [this](int count) { m_controller->onDataReceived(count); };
}

Status DeviceSession::openUsb()
{
    m_bus = std::make_unique<LibFtdiBus>();
    m_link = std::make_unique<LinkManager>(*m_bus);
    m_ftdiPort = std::make_unique<FtdiLinkPort>(*m_link);
    makeController(m_view);
    // The model's template chooses the cable kind.
    m_program.cableHooks() = m_link->cableHooks();
    // The hooks must be in place by now, since applying the template may switch the cable kind
    // through them. Connecting comes after, so that it finds the chosen kind.
    m_program.applyTemplate();
    m_link->ConnectCable();
    if (!m_link->connected())
        return Status::failure(m_program.texts().resolve(kUsbFailed));
    m_link->setPortMode(kUsbPortMode);
    m_link->setLinkEnabled(true);
    m_link->setPollAllowed(true);
    return {};
}

Status DeviceSession::openCom(const QString &portName)
{
    // No cable is added to this bus; the link manager is still needed for the port mode and the
    // link and polling flags.
    m_bus = std::make_unique<EmulatedFtdiBus>();
    m_link = std::make_unique<LinkManager>(*m_bus);
    m_ftdiPort = std::make_unique<FtdiLinkPort>(*m_link);
    makeController(m_view);
    m_com->setPortName(portName);
    if (Status s = m_com->pripojCOMport(); !s)
        return Status::failure(m_program.texts().resolve(kComFailed) + QStringLiteral(": ") + s.error());
    m_link->setPortMode(kComPortMode);
    m_link->setLinkEnabled(true);
    m_link->setPollAllowed(true);
    // Stored only once the port has opened, so a failed attempt leaves the configured port as it
    // was.
    m_program.config().com = comNumberForPort(portName);
    m_program.config().comPortName = portName;
    return {};
}

Status DeviceSession::openDemo(bool paced)
{
    m_demo = std::make_unique<EmulatedIntercom>(m_scheduler);
    m_demo->setPaced(paced);
    const QString state = inFolder(m_program.programFolder(), QString::fromLatin1(kDemoStateFile));
    // A missing state file is no error, but one that exists and fails to load stops the open.
    if (QFileInfo::exists(state)) {
        if (Status s = m_demo->loadState(state); !s)
            return s;
    }
    m_demo->setStatePath(state);
    m_demo->setChipset(m_program.settings().templateState().chipSet);

    // Kept under its concrete type until the cable is added, then handed to the member that owns
    // it.
    auto bus = std::make_unique<EmulatedFtdiBus>(&m_scheduler, paced);
    bus->addCable(m_program.settings().templateState().ardoCable ? EmulatedFtdiBus::kArdoCable
                                                                  : EmulatedFtdiBus::kQarmCable,
                  m_demo.get());
    m_bus = std::move(bus);
    m_link = std::make_unique<LinkManager>(*m_bus);
    m_ftdiPort = std::make_unique<FtdiLinkPort>(*m_link);
    makeController(m_view);
    m_program.cableHooks() = m_link->cableHooks();
    m_program.applyTemplate();
    m_link->ConnectCable();
    if (!m_link->connected())
        return Status::failure(m_program.texts().resolve(kUsbFailed));
    m_link->setPortMode(kUsbPortMode);
    m_link->setLinkEnabled(true);
    m_link->setPollAllowed(true);
    return {};
}
