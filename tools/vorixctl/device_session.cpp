/*
 * Brings one intercom within reach through a single call to open(): it checks the options, opens
 * the program folder, loads the starting settings, starts the log if asked and at last opens the
 * path. The first step that fails prints its message and yields the exit status. Callbacks given
 * to the connection put messages, the user's answer and the status reply into the session, where
 * the commands read them once the event loop has ended. close() then stops the controller and ends
 * the log.
 */
#include "device_session.h"

#include "command_support.h"
#include "emulated_intercom.h"
#include "program_folder.h"
#include "settings_file.h"

#include <QTextStream>

int exchangeFailure(Console &io, const QString &message)
{
    io.err << "vorixctl: " << oneLine(message) << Qt::endl;
    return Exit::kDiffer;
}

DeviceSession::DeviceSession(const Arguments &args, Console &io) : m_args(args), m_io(io)
{
}

DeviceSession::~DeviceSession()
{
    // The controller may still hold steps that reach the view.
    m_connection.reset();
}

std::optional<int> DeviceSession::open(Start start)
{
    const Arguments &args = m_args;
    // Each option present counts as 1: none gives 0, --usb together with --demo gives 2, and both
    // sums are refused.
    const int paths = int(args.hasValue("port")) + int(args.has("usb")) + int(args.has("demo"));
    if (paths != 1)
        return usageError(m_io, QStringLiteral("name the intercom with one of --port DEVICE, --usb or --demo"));
    std::optional<EmulatedIntercom::Fault> fault;
    if (args.hasValue("fault")) {
        if (!args.has("demo"))
            return usageError(m_io, QStringLiteral("--fault works with --demo only"));
        const auto parsed = EmulatedIntercom::Fault::parse(args.value("fault"));
        if (!parsed)
            return usageError(m_io, parsed.error());
        fault = *parsed;
    }

    m_program = std::make_unique<Configurator>(args.hasValue("folder") ? args.value("folder")
                                                                       : ProgramFolder::resolve(QStringLiteral("VorixSet")));
    if (Status s = m_program->open(); !s)
        return usageError(m_io, s.error());
    m_program->setMessageSink([this](const QString &text, const QString &, MessageIcon) { messages << text; });
    if (const std::optional<QString> refused = applyModelOption(args, *m_program))
        return usageError(m_io, *refused);
    // The commands take a non-empty list as a failed exchange, so messages from choosing the model
    // must not stay in it. The list is emptied again below, after the defaults and the template,
    // for the same reason.
    messages.clear();

    if (start == Start::FromFile) {
        if (Status s = ReadSettingsFile(m_program->settings(), args.positionals.first(), nullptr); !s)
            return usageError(m_io, s.error());
    } else if (args.hasValue("base")) {
        if (Status s = ReadSettingsFile(m_program->settings(), args.value("base"), nullptr); !s)
            return usageError(m_io, s.error());
    } else {
        m_program->loadModelDefaults();
        m_program->applyTemplate();
        messages.clear();
    }
    if (args.has("log")) {
        if (Status s = m_program->log().StartLog(); !s)
            return usageError(m_io, s.error());
    }

    ControllerView view;
    view.showMessage = [this](const QString &m) { messages << m; };
    view.askYesNo = [this](const QString &text, const QString &caption) {
        const bool yes = askOnTerminal(m_args, m_io, caption, text);
        // Kept because a write that does not start reports only false; this tells a refused
        // question from other causes.
        declined = !yes;
        return yes;
    };
    view.statusReceived = [this](const StatusReply &s) { status = s; };
    if (isTerminal(stderr)) {
        view.setProgress = [this](int value) {
            // The controller's scale ends at 255, so 128 gives 12800 / 255 = 50 %. Steps that
            // round to the same percentage print nothing.
            const int percent = value * 100 / 255;
            if (percent != m_lastPercent)
                m_io.err << "\r" << percent << " %" << Qt::flush;
            m_lastPercent = percent;
        };
    }
    view.sequenceEnded = [this] {
        // Looked up at the time of the call, which lets a command set its handler after open() has
        // returned.
        if (sequenceEnded)
            sequenceEnded();
    };

    m_connection = std::make_unique<DeviceConnection>(
        *m_program, m_scheduler, view, args.has("demo") ? DeviceConnection::Kind::Demo : DeviceConnection::Kind::Hardware);
    // One Status carries both steps: if loading the state fails, the path is not opened and the
    // loading error is the one reported.
    Status opened = m_connection->loadDemoState();
    if (opened)
        opened = args.hasValue("port") ? m_connection->openCom(args.value("port")) : m_connection->openUsb();
    if (!opened)
        return exchangeFailure(m_io, opened.error());
    // Once the path is open, so that a cable pulled at once is pulled from under the exchange.
    if (fault)
        m_connection->demoIntercom()->addFault(*fault);
    return std::nullopt;
}

void DeviceSession::clearProgress()
{
    // -1 means that no percentage has been printed. Going back to it makes the next progress value
    // print whatever it is.
    if (m_lastPercent >= 0)
        m_io.err << "\r" << Qt::flush;
    m_lastPercent = -1;
}

void DeviceSession::close()
{
    // open() can fail before the connection or the program is created, so both are tested before
    // use.
    if (m_connection)
        controller().stop();
    clearProgress();
    if (m_args.has("log") && m_program)
        m_program->log().EndLog();
}
