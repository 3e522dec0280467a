/*
 * Tests the tool's device commands end to end, against either an emulator process reached over a
 * pseudo-terminal or the tool's built-in --demo device. Each command is a process of its own, so
 * what one run writes reaches the next only through the emulator, the demo's stored memory or a
 * file in the scratch folder. Tests that need a fault start the device with it and check the exit
 * code, the single line on stderr and that no output file appears. Exit code 1 marks a failed
 * exchange with the device, 2 a command refused for its usage or for want of confirmation.
 */
#include "emulator_process.h"
#include "temp_folder.h"
#include "vorixctl_process.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Outcome = ToolOutcome;

class DeviceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Seeding leaves out Config.ini, so the one written next is the only source of the model
        // for commands without --model.
        folder.seedProgramFolder();
        // A model with the button question, relay 2 and a clock: everything is written.
        folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n");
    }

    Outcome vorixctl(const QStringList &args) const { return runVorixctl(folder.path(), args); }

    TempFolder folder;
};

} // namespace

TEST_F(DeviceCommandsTest, StatusPrintsFourLines)
{
    EmulatorProcess emulator({});
    const Outcome r = vorixctl({"--port", emulator.pty(), "status"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], "Firmware: 2.52");
    // The time depends on when the test runs, so only its form is checked, with the year held to
    // 20xx.
    EXPECT_TRUE(QRegularExpression("^Intercom time: \\d\\d\\.\\d\\d\\.20\\d\\d / \\d\\d:\\d\\d:\\d\\d$").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "Resets: 0");
    EXPECT_EQ(lines[3], "Mode: Day");
}

TEST_F(DeviceCommandsTest, WriteAllThenReadAllOverThePacedLineGivesTheSameSettings)
{
    const QString state = folder.file("intercom.ini");
    EmulatorProcess emulator({"--paced", "--state", state});
    const QString base = folder.file("base.tvs");
    ASSERT_EQ(vorixctl({"new", "-o", base}).exitCode, 0);
    // Values as the intercom gives them back: numbers without leading zeros.
    const QString written = folder.file("written.tvs");
    const Outcome set = vorixctl({"set", base, "Edit7=1", "Edit12=1", "Edit59=150", "Edit1=1234", "Edit92=0123456789*#",
                                  "Edit290=99P1", "Edit17=123456", "CheckBox14=1", "Edit63=07", "-o", written});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();

    // Without --yes the command would refuse, since standard input is the null device and nobody
    // can confirm.
    const Outcome write = vorixctl({"--port", emulator.pty(), "write-all", written, "--yes"});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();

    const QString read = folder.file("read.tvs");
    const Outcome readAll = vorixctl({"--port", emulator.pty(), "read-all", "-o", read});
    ASSERT_EQ(readAll.exitCode, 0) << readAll.err.toStdString();
    // The comparison covers the whole file, so a setting lost or altered in either direction shows
    // up here.
    const Outcome diff = vorixctl({"diff", written, read});
    EXPECT_EQ(diff.exitCode, 0) << diff.out.toStdString();

    // The emulator's own memory holds the raw bytes: hang-up codes 55 and 66 and password 1234
    // at positions 3-10,
    // DTMF 150 ms as 15 at position 42, the first number in digit codes.
    QFile f(state);
    // The emulator is still running at this point, so the test relies on the state file being up
    // to date before the process ends.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    // Row 1 starts at position 1: after two other bytes, the codes 55 and 66 fill positions 3 to 6
    // and the password 7 to 10, one digit a byte.
    EXPECT_TRUE(text.contains(QRegularExpression("\\n1=00 0B 05 05 06 06 01 02 03 04 "))) << text.left(400).toStdString();
    // Row 33 starts at position 33, so nine bytes of any value are skipped to reach position 42,
    // where 0F is 15, in steps of 10 ms.
    EXPECT_TRUE(text.contains(QRegularExpression("\\n33=\\S\\S \\S\\S \\S\\S \\S\\S \\S\\S \\S\\S \\S\\S \\S\\S \\S\\S 0F ")))
        << text.toStdString();
    // The number 0123456789*# is stored one symbol a byte, with 0 as 0A, * as 0B and # as 0C, and
    // FF follows the last one.
    EXPECT_TRUE(text.contains("\n1=0A 01 02 03 04 05 06 07 08 09 0B 0C FF")) << text.toStdString();
}

TEST_F(DeviceCommandsTest, FaultsEndInTheirMessageWithNothingWritten)
{
    struct Case {
        QStringList emulator;
        QStringList command;
        const char *message;
    };
    const QString out = folder.file("out.tvs");
    const QString in = folder.file("in.tvs");
    ASSERT_EQ(vorixctl({"new", "-o", in}).exitCode, 0);
    const Case cases[] = {
        {{"--fault", "silent"}, {"read-params", "-o", out}, "Communication error - intercom is not connected"},
        {{"--fault", "garbage"}, {"read-params", "-o", out}, "Error reading data - EEPROM"},
        {{"--fault", "drop-bytes=100"}, {"read-all", "-o", out}, "Communication error - intercom is not connected"},
        {{"--fault", "error-on-record=5"}, {"write-numbers", in}, "Communication Error  ...E"},
        {{"--fault", "cable-pulled-after=40"}, {"write-params", in, "--yes"}, "Communication error - intercom is not connected"},
        {{"--fault", "silent"}, {"status"}, "Communication error - intercom is not connected"},
    };
    for (const Case &c : cases) {
        // A fault is set when the emulator starts, so each case needs a new one; the previous is
        // stopped at the end of its loop pass.
        EmulatorProcess emulator(c.emulator);
        // With an empty terminal name the command would fail for another reason than the fault
        // under test.
        ASSERT_FALSE(emulator.pty().isEmpty());
        const Outcome r = vorixctl(QStringList{"--port", emulator.pty()} + c.command);
        EXPECT_EQ(r.exitCode, 1) << c.emulator.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.emulator.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // The same path serves all the cases and is never created beforehand, so a file left by
        // any of them fails the test.
        EXPECT_FALSE(QFile::exists(out)) << c.emulator.join(' ').toStdString();
    }
}

// Clock, day/night and the last number record await no answer: a byte the cable refused is
// all that tells the intercom never got them.
TEST_F(DeviceCommandsTest, ABytePulledFromUnderTheCommandFailsIt)
{
    const QString in = folder.file("in.tvs");
    ASSERT_EQ(vorixctl({"new", "-o", in}).exitCode, 0);
    struct Case {
        QStringList command;
        int pulledAfter; // bytes the emulated intercom still receives
    };
    // A limit of 0 cuts the line before the first byte, 5 partway through the clock command. For
    // the numbers the limit is 5336 bytes: 197 full records take 5319, so 17 of the last record's
    // 27 bytes still arrive.
    const Case cases[] = {
        {{"set-clock"}, 0},
        {{"set-clock", "--at", "2025-06-15 10:20:30"}, 5},
        {{"day-night"}, 0},
        // 198 records of 27 bytes: the cable goes in the middle of the last one.
        {{"write-numbers", in}, 198 * 27 - 10},
    };
    for (const Case &c : cases) {
        const QString what = c.command.join(' ') + QStringLiteral(", pulled after %1").arg(c.pulledAfter);
        // These faults go to the demo device inside the tool, so no emulator process is started.
        const Outcome r = vorixctl(QStringList{"--demo", "--fault", QStringLiteral("cable-pulled-after=%1").arg(c.pulledAfter)}
                                   + c.command);
        EXPECT_EQ(r.exitCode, 1) << what.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("could not be written to the intercom")) << what.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

TEST_F(DeviceCommandsTest, UnconfirmedWriteWritesNothing)
{
    const QString state = folder.file("intercom.ini");
    EmulatorProcess emulator({"--state", state});
    const QString in = folder.file("in.tvs");
    ASSERT_EQ(vorixctl({"new", "-o", in}).exitCode, 0);
    // Taken after the emulator has started, so the comparison at the end covers just what the two
    // refused commands might change.
    const QByteArray before = folder.read("intercom.ini");
    for (const char *command : {"write-params", "write-all"}) {
        const Outcome r = vorixctl({"--port", emulator.pty(), command, in});
        // The refusal counts as 2, unlike the 1 of a failed transfer.
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_TRUE(r.err.contains("nothing was written")) << r.err.toStdString();
    }
    EXPECT_EQ(folder.read("intercom.ini"), before);
}

TEST_F(DeviceCommandsTest, ClockAndDayNight)
{
    EmulatorProcess emulator({});
    ASSERT_EQ(vorixctl({"--port", emulator.pty(), "set-clock", "--at", "2025-06-15 10:20:30"}).exitCode, 0);
    // The command carries no target mode; an emulator just started reports Day, so a single call
    // has to lead to Night.
    ASSERT_EQ(vorixctl({"--port", emulator.pty(), "day-night"}).exitCode, 0);
    const Outcome r = vorixctl({"--port", emulator.pty(), "status"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The last minute digit and the seconds are left open because time passes between commands:
    // anything from 10:20 to 10:29 matches.
    EXPECT_TRUE(r.out.contains("Intercom time: 15.06.2025 / 10:2")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Mode: Night")) << r.out.toStdString();
}

TEST_F(DeviceCommandsTest, DemoIntercomKeepsItsMemoryInTheProgramFolder)
{
    const QString in = folder.file("in.tvs");
    ASSERT_EQ(vorixctl({"new", "-o", in}).exitCode, 0);
    const QString changed = folder.file("changed.tvs");
    ASSERT_EQ(vorixctl({"set", in, "Edit59=60", "-o", changed}).exitCode, 0);
    const Outcome write = vorixctl({"--demo", "write-params", changed, "--yes"});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
    // A second process does the reading, so it can see the new value only if the demo device
    // stored its memory between runs.
    const Outcome read = vorixctl({"read-params", "--demo", "-o", folder.file("read.tvs")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(vorixctl({"show", folder.file("read.tvs")}).out.split('\n').at(74), "75\tDton\t60");
}

TEST_F(DeviceCommandsTest, PathUsageAndOpenFailures)
{
    EXPECT_EQ(vorixctl({"status"}).exitCode, 2);
    // Demo and port exclude each other, and the command must name one of them, as the case before
    // shows.
    EXPECT_EQ(vorixctl({"status", "--demo", "--port", "/dev/null"}).exitCode, 2);
    EXPECT_EQ(vorixctl({"read-params", "--demo"}).exitCode, 2) << "no output file";
    EXPECT_EQ(vorixctl({"status", "--port", "/dev/null", "--fault", "silent"}).exitCode, 2) << "faults are the demo's";
    EXPECT_EQ(vorixctl({"status", "--demo", "--fault", "loose-wire"}).exitCode, 2);
    // The usage is correct here and only opening the port fails, hence 1 instead of 2.
    const Outcome missing = vorixctl({"--port", "/dev/ttyNOPE9", "status"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("USB-ZILv2 or USB-ZILv3 failed")) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains("does not exist")) << missing.err.toStdString();
}
