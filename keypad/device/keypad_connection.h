#pragma once

#include "keypad_config.h"
#include "keypad_conversation.h"
#include "keypad_language.h"
#include "keypad_port.h"
#include "keypad_settings.h"
#include "result.h"
#include "scheduler.h"

#include <functional>
#include <memory>

class EmulatedKeypad;
class FtdiBus;
class SerialDevice;

// Everything between Tarnel (or vorixctl) and one keypad: the FTDI bus, real or emulated, the
// serial port, the road in use and the conversation that drives it.
class KeypadConnection {
public:
    enum class Kind {
        Hardware, // the machine's USB cables and serial ports
        Demo,     // the built-in emulated keypad behind an emulated cable
    };
    // The demo keypad's memory, in the folder: read at start, written after every completed write.
    static constexpr const char *kDemoStateFile = "DemoKeypad.ini";

    // `paced`: the demo keypad answers at the line's real rate.
    KeypadConnection(Scheduler &scheduler, KeypadSettings &settings, std::function<QString(const KeypadTextKey &)> texts,
                     KeypadView view, Kind kind, const QString &folder, bool paced = true);
    ~KeypadConnection();
    KeypadConnection(const KeypadConnection &) = delete;
    KeypadConnection &operator=(const KeypadConnection &) = delete;

    // The demo keypad's memory from the folder; a damaged file is reported and changes nothing.
    Status loadDemoState();

    // The road is changed only between commands; while one runs these do nothing.
    // The maker's cable driven directly (the demo's emulated one).
    void useUsb();
    // A serial port by name ("ttyUSB0", "/dev/pts/3"); a pseudo-terminal of vorix-emulator is
    // one too, in demo mode as well.
    void useSerialPort(const QString &name);
    // The road Tarnel.ini names.
    void useConfigured(const KeypadConfig &config);
    // What Tarnel.ini keeps for the road in use.
    QString portSetting() const;

    Kind kind() const { return m_kind; }
    KeypadConversation &conversation() { return *m_conversation; }
    KeypadPort *port() { return m_port; }
    EmulatedKeypad *demoKeypad() { return m_demo.get(); }

private:
    Scheduler &m_scheduler;
    Kind m_kind;
    QString m_folder;
    std::unique_ptr<EmulatedKeypad> m_demo;
    std::unique_ptr<FtdiBus> m_bus;
    std::unique_ptr<SerialDevice> m_serial;
    std::unique_ptr<FtdiKeypadPort> m_ftdiPort;
    std::unique_ptr<SerialKeypadPort> m_serialPort;
    KeypadPort *m_port = nullptr;
    std::unique_ptr<KeypadConversation> m_conversation;
};
