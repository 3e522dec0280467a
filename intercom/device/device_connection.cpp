#include "device_connection.h"

#include "byte_pacer.h"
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

DeviceConnection::DeviceConnection(Configurator &program, Scheduler &scheduler, ControllerView view, Kind kind, bool paced)
    : m_program(program), m_scheduler(scheduler), m_kind(kind)
{
    if (kind == Kind::Demo) {
        m_demo = std::make_unique<EmulatedIntercom>(scheduler);
        m_demo->setPaced(paced);
        auto bus = std::make_unique<EmulatedFtdiBus>(&scheduler, paced);
        // Both kinds of cable lead to it, so every model finds the cable it expects.
        bus->addCable(EmulatedFtdiBus::kArdoCable, m_demo.get());
        bus->addCable(EmulatedFtdiBus::kQarmCable, m_demo.get());
        // A pulled cable leaves the bus, so what the PC still writes fails as on a real one.
        m_demo->setLinePulledHandler([cables = bus.get()] {
            cables->removeCable(EmulatedFtdiBus::kArdoCable.serial);
            cables->removeCable(EmulatedFtdiBus::kQarmCable.serial);
        });
        m_demoBus = bus.get();
        m_bus = std::move(bus);
    } else {
        m_bus = std::make_unique<LibFtdiBus>();
    }
    m_link = std::make_unique<LinkManager>(*m_bus);
    m_ftdiPort = std::make_unique<FtdiLinkPort>(*m_link);
    auto serial = std::make_unique<QtSerialDevice>();
    QtSerialDevice *realPort = serial.get();
    m_serial = std::move(serial);
    m_com = std::make_unique<ComPortLink>(*m_serial);
    if (kind == Kind::Hardware) {
        // While a sequence sends, the controller holds the cable and the port still: nothing
        // releases or closes them before the pacer has reported back.
        m_ftdiPacer = std::make_unique<BytePacer>([link = m_link.get()](quint8 b) { return link->WriteByte(b); });
        m_ftdiPort->setPacer(m_ftdiPacer.get());
    }
    // A pseudo-terminal of vorix-emulator is a real port too, in demo mode as well.
    if (QtSerialDevice::canWriteFromAnyThread()) {
        m_comPacer = std::make_unique<BytePacer>([realPort](quint8 b) { return realPort->writeFromAnyThread(b); });
        m_com->setPacer(m_comPacer.get());
    }

    LinkAccess access = m_link->controllerAccess([this] { return activePort(); });
    m_controller = std::make_unique<CommController>(
        m_scheduler, m_program.settings(), m_program.log(),
        [this](const TextKey &k) { return m_program.texts().resolve(k); }, access, std::move(view));
    m_controller->setDefaultsLoader([this] { m_program.loadModelDefaults(); });
    m_com->dataReceived = [this](int count) { m_controller->onDataReceived(count); };

    // The model's template chooses the cable kind from now on.
    m_program.cableHooks() = m_link->cableHooks();
}

DeviceConnection::~DeviceConnection()
{
    // The controller may hold steps that still reach the ports.
    m_controller.reset();
    m_ftdiPacer.reset();
    m_comPacer.reset();
    m_program.cableHooks() = {};
}

Status DeviceConnection::loadDemoState()
{
    if (!m_demo)
        return {};
    const QString state = inFolder(m_program.programFolder(), QString::fromLatin1(kDemoStateFile));
    if (QFileInfo::exists(state)) {
        if (Status s = m_demo->loadState(state); !s)
            return s;
    }
    m_demo->setStatePath(state);
    return {};
}

LinkPort *DeviceConnection::activePort()
{
    switch (m_link->portMode()) {
    case kUsbPortMode: return m_ftdiPort.get();
    case kComPortMode: return m_com.get();
    default: return nullptr;
    }
}

void DeviceConnection::linkUp(int portMode)
{
    m_link->setPortMode(portMode);
    m_link->setLinkEnabled(true);
    m_link->setPollAllowed(true);
}

Status DeviceConnection::openUsb()
{
    // The demo intercom is of the selected model's kind, chip set included.
    if (m_demo)
        m_demo->setChipset(m_program.settings().templateState().chipSet);
    m_link->SelectCableKind(m_program.settings().templateState().ardoCable);
    m_link->ConnectCable();
    if (!m_link->connected())
        return Status::failure(m_program.texts().resolve(kUsbFailed));
    linkUp(kUsbPortMode);
    return {};
}

Status DeviceConnection::openCom(const QString &portName)
{
    m_com->setPortName(portName);
    if (Status s = m_com->pripojCOMport(); !s)
        return Status::failure(m_program.texts().resolve(kComFailed) + QStringLiteral(": ") + s.error());
    linkUp(kComPortMode);
    m_program.config().com = comNumberForPort(portName);
    m_program.config().comPortName = portName;
    return {};
}

bool DeviceConnection::openFromConfig()
{
    const AppConfig &config = m_program.config();
    m_com->setPortName(portNameFromConfig(config.com, config.comPortName));
    m_link->SelectPathAtStartup(config.usb, config.com, [this](int) { return bool(m_com->pripojCOMport()); });
    return m_link->portMode() != 0;
}

void DeviceConnection::rememberLink()
{
    // The emulated intercom is no link worth remembering for the next start.
    if (m_kind == Kind::Demo)
        return;
    AppConfig &config = m_program.config();
    const bool com = m_link->portMode() == kComPortMode;
    config.usb = m_link->portMode() == kUsbPortMode ? 1 : 0;
    config.com = com ? comNumberForPort(m_com->portName()) : 0;
    config.comPortName = com ? m_com->portName() : QString();
}
