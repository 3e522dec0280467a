#pragma once

#include "arguments.h"
#include "configurator.h"
#include "device_connection.h"
#include "file_commands.h"
#include "scheduler.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One intercom as the device commands reach it: the program folder and its model, the settings
// the exchange starts from, the path named by --port, --usb or --demo (with its --fault), and the
// communication log when --log asks for it.
class DeviceSession {
public:
    enum class Start {
        FromFile, // the settings file named first on the command line
        FromBase, // --base, else the model's defaults
    };

    DeviceSession(const Arguments &args, Console &io);
    ~DeviceSession();
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    // Everything up to an open path. Nothing when all is ready, else the exit status, its
    // message printed.
    std::optional<int> open(Start start);
    // Ends the log; what the commands do last.
    void close();

    Configurator &program() { return *m_program; }
    DeviceConnection &connection() { return *m_connection; }
    CommController &controller() { return m_connection->controller(); }
    Scheduler &scheduler() { return m_scheduler; }

    // The messages the controller and the program showed; the question's answer; the last status.
    QStringList messages;
    bool declined = false;
    std::optional<StatusReply> status;
    // Called at the very end of every sequence.
    std::function<void()> sequenceEnded;
    // The progress shown on a terminal is cleared from its line.
    void clearProgress();

private:
    const Arguments &m_args;
    Console &m_io;
    QtScheduler m_scheduler;
    std::unique_ptr<Configurator> m_program;
    std::unique_ptr<DeviceConnection> m_connection;
    int m_lastPercent = -1;
};

// "vorixctl: MESSAGE" on stderr, in one line; returns the exit status of a failed exchange.
int exchangeFailure(Console &io, const QString &message);
