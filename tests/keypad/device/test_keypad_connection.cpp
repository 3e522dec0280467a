/*
 * Runs whole keypad commands through a KeypadConnection in real time, against an emulated keypad
 * behind a pseudo-terminal and against the demo keypad kept in a folder. The fixture's view
 * callbacks store the outcome and collect the messages, and run() pumps the event loop until an
 * outcome arrives. Connections made within one test share the fixture's settings and folder, so a
 * later demo connection can find what an earlier one left.
 */
#include "emulated_keypad.h"
#include "keypad_connection.h"
#include "pty_server.h"
#include "scheduler.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Real time on the event loop: the connection's serial port is a real one, on a
// pseudo-terminal served by an emulated keypad in this process.
class KeypadConnectionTest : public ::testing::Test {
protected:
    // Long enough for a loaded machine; reaching it means the command never ended.
    static constexpr int kGuardMs = 10000;

    void SetUp() override
    {
        // Qt allows one application object per process, so one is made only when none exists yet.
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }

    std::unique_ptr<KeypadConnection> connect(KeypadConnection::Kind kind)
    {
        KeypadView view;
        view.commandEnded = [this](const KeypadOutcome &o) { outcome = o; };
        view.showMessage = [this](const QString &m) { messages << m; };
        return std::make_unique<KeypadConnection>(scheduler, settings, [this](const KeypadTextKey &k) { return texts.text(k); },
                                                  view, kind, folder.path());
    }

    bool run(KeypadConnection &c, void (KeypadConversation::*command)())
    {
        // A previous command's outcome would end the loop at once and be taken for this one's.
        outcome.reset();
        (c.conversation().*command)();
        const QDeadlineTimer guard(kGuardMs);
        while (!outcome && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return outcome.has_value();
    }

    QtScheduler scheduler;
    TempFolder folder;
    KeypadSettings settings;
    const KeypadTexts texts;
    std::optional<KeypadOutcome> outcome;
    QStringList messages;

private:
    // QCoreApplication keeps references to these, so they are declared before m_app and destroyed
    // after it.
    int m_argc = 1;
    char m_name[16] = "test_keypad";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

} // namespace

TEST_F(KeypadConnectionTest, ASerialPortChosenAgainStillHearsTheKeypad)
{
    EmulatedKeypad keypad(scheduler);
    PtyServer pty(keypad);
    ASSERT_TRUE(pty.open().ok());
    auto connection = connect(KeypadConnection::Kind::Hardware);

    connection->useSerialPort("/dev/no-such-port");
    ASSERT_TRUE(run(*connection, &KeypadConversation::Identify));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(connection->portSetting(), "/dev/no-such-port");

    // The same connection object is used again, so the failed open above must leave nothing behind
    // that blocks this one.
    connection->useSerialPort(pty.slavePath());
    ASSERT_TRUE(run(*connection, &KeypadConversation::Read)) << messages.join(" | ").toStdString();
    EXPECT_TRUE(outcome->ok) << messages.join(" | ").toStdString();
    EXPECT_EQ(settings.code(1), "1234");
    EXPECT_EQ(connection->portSetting(), pty.slavePath());

    connection->useConfigured(KeypadConfig{});
    EXPECT_EQ(connection->portSetting(), "USB");
    EXPECT_EQ(connection->port()->path(), KeypadPort::Path::Ftdi);
}

TEST_F(KeypadConnectionTest, TheDemoKeypadKeepsWhatWasWrittenInTheFolder)
{
    {
        auto demo = connect(KeypadConnection::Kind::Demo);
        ASSERT_TRUE(demo->loadDemoState().ok());
        settings.setCode(2, "4455");
        ASSERT_TRUE(run(*demo, &KeypadConversation::Write));
        EXPECT_TRUE(outcome->ok) << messages.join(" | ").toStdString();
    }
    EXPECT_TRUE(folder.read("DemoKeypad.ini").contains("33=FF FF FF FF 44 55 FF FF"));

    // The settings still hold 4455 from the write; without a reset the last check would pass even
    // if Read brought nothing back.
    settings.loadNewDefaults();
    auto again = connect(KeypadConnection::Kind::Demo);
    ASSERT_TRUE(again->loadDemoState().ok());
    ASSERT_TRUE(run(*again, &KeypadConversation::Read));
    EXPECT_EQ(settings.code(2), "4455");

    folder.write("DemoKeypad.ini", "[Keypad]\r\nVersion=x\r\n");
    auto damaged = connect(KeypadConnection::Kind::Demo);
    const Status loaded = damaged->loadDemoState();
    EXPECT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().contains("DemoKeypad.ini is damaged")) << loaded.error().toStdString();
}
