#pragma once

#include "comm_controller.h"
#include "com_port_link.h"
#include "configurator.h"
#include "link_manager.h"
#include "result.h"

#include <memory>

class BytePacer;
class EmulatedFtdiBus;
class EmulatedIntercom;
class SerialDevice;

// Everything between the program and one intercom: the FTDI bus (real or emulated), the link
// manager, the serial path and the communication controller. The window and vorixctl open
// paths through it and drive the same controller.
class DeviceConnection {
public:
    enum class Kind {
        Hardware, // the machine's USB cables and serial ports
        Demo,     // the built-in emulated intercom behind emulated cables of both kinds
    };
    static constexpr const char *kDemoStateFile = "DemoIntercom.ini";

    // `paced`: the demo intercom answers at the line's real byte rate.
    DeviceConnection(Configurator &program, Scheduler &scheduler, ControllerView view, Kind kind, bool paced = true);
    ~DeviceConnection();

    // The demo intercom's memory from the program folder; a damaged file is reported.
    Status loadDemoState();
    // The maker's USB cable of the selected model's kind, driven directly.
    Status openUsb();
    // A serial port by name ("ttyUSB0", "/dev/pts/3", "COM4").
    Status openCom(const QString &portName);
    // The path Config.ini remembers; true when one came up.
    bool openFromConfig();
    // Puts the path in use into the configuration for the next start.
    void rememberLink();

    Kind kind() const { return m_kind; }
    Configurator &program() { return m_program; }
    Scheduler &scheduler() { return m_scheduler; }
    CommController &controller() { return *m_controller; }
    LinkManager &link() { return *m_link; }
    ComPortLink &comLink() { return *m_com; }
    EmulatedIntercom *demoIntercom() { return m_demo.get(); }
    // The demo's emulated cables, both leading to the demo intercom; null for hardware.
    EmulatedFtdiBus *demoBus() { return m_demoBus; }
    LinkPort *activePort();

private:
    void linkUp(int portMode);

    Configurator &m_program;
    Scheduler &m_scheduler;
    Kind m_kind;
    std::unique_ptr<EmulatedIntercom> m_demo;
    std::unique_ptr<FtdiBus> m_bus;
    EmulatedFtdiBus *m_demoBus = nullptr;
    std::unique_ptr<LinkManager> m_link;
    std::unique_ptr<FtdiLinkPort> m_ftdiPort;
    std::unique_ptr<SerialDevice> m_serial;
    std::unique_ptr<ComPortLink> m_com;
    std::unique_ptr<CommController> m_controller;
    // Real lines only; destroyed before the ports they write to.
    std::unique_ptr<BytePacer> m_ftdiPacer;
    std::unique_ptr<BytePacer> m_comPacer;
};
