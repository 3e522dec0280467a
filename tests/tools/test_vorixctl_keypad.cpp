/*
 * Drives vorixctl's keypad commands against an emulated keypad, the built-in demo keypad or no
 * device, and compares output, files and keypad memory with exact expectations. Settings travel
 * from a .kdi file of 33 text records into a 128-byte memory block and back; siteFile and
 * kSiteMemory are the same settings in those two forms. The emulator's state file lets a test look
 * at the memory without going through the tool, with memoryRows picking out the rows. Exit code 1
 * marks a communication failure, 2 a refused command or file.
 */
#include "emulator_process.h"
#include "kdi_records.h"
#include "temp_folder.h"
#include "vorixctl_process.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Outcome = ToolOutcome;

// The keypad's memory as vorix-emulator keeps it in its state file: eight rows of 16 bytes.
QStringList memoryRows(const QByteArray &stateFile)
{
    // Section headings and the version line fail the pattern and drop out, so two states can be
    // compared by memory alone. trimmed() takes off the carriage return, which would otherwise
    // stop the match at the end of the line.
    QStringList rows;
    for (const QByteArray &line : stateFile.split('\n')) {
        const QString l = QString::fromLatin1(line).trimmed();
        if (QRegularExpression("^\\d+=([0-9A-F]{2} ){15}[0-9A-F]{2}$").match(l).hasMatch())
            rows << l;
    }
    return rows;
}

// A state file for the emulator holding `memory` (128 bytes).
QByteArray stateFile(const QByteArray &memory)
{
    QByteArray s = "[Keypad]\r\nVersion=12\r\n[Memory]\r\n";
    // Row keys count bytes from 1, so the rows are named 1, 17, 33 and so on up to 113. Upper case
    // is needed because memoryRows accepts no lower-case digits.
    for (int row = 0; row < 8; ++row)
        s += QByteArray::number(row * 16 + 1) + '=' + memory.mid(row * 16, 16).toHex(' ').toUpper() + "\r\n";
    return s;
}

class KeypadCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { folder.seedProgramFolder(); }
    Outcome vorixctl(const QStringList &args) const { return runVorixctl(folder.path(), args); }

    TempFolder folder;
};

// Door phone on, 25 s, hold 10 s; the keypad relay opens with 1234, the door phone's last
// code is 90.
QByteArray siteFile()
{
    // Record 5 holds a list position and not seconds: "13" goes with memory byte 0x19, which is
    // 25. Record 14 is the first code and record 33 the last; the resize leaves the codes between
    // them empty.
    QList<QByteArray> values = {"0", "1", "1", "1", "13", "0", "5", "5", "0", "5", "15", "1", "0", "1234"};
    values.resize(33);
    values[32] = "90";
    return kdiFile(values);
}

// The same settings as the keypad holds them.
const QStringList kSiteMemory = {
    "1=55 01 00 19 01 05 05 00 05 14 00 02 01 01 FF FF",
    "17=FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "33=21 43 FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "49=FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "65=FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "81=FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "97=FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    "113=FF FF FF FF A9 FF FF FF FF FF FF FF FF FF FF FF",
};

} // namespace

// Codes are packed two digits to a byte, the first digit in the low half, with A for zero and F
// for no digit. In kSiteMemory 1234 therefore appears as 21 43 in row 33, and 90 as A9 in row 113.
TEST_F(KeypadCommandsTest, IdentifiesWritesAndReadsBackOverThePacedLine)
{
    const QString state = folder.file("keypad.ini");
    EmulatorProcess emulator({"--keypad", "--paced", "--state", state});

    // The three commands give --port after "keypad", at the very end and before "keypad", so its
    // position on the command line must not matter.
    const Outcome id = vorixctl({"keypad", "--port", emulator.pty(), "identify"});
    ASSERT_EQ(id.exitCode, 0) << id.err.toStdString();
    EXPECT_EQ(id.out, "Firmware: 1.2\n");

    folder.write("site.kdi", siteFile());
    const Outcome write = vorixctl({"keypad", "write", folder.file("site.kdi"), "--yes", "--port", emulator.pty()});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
    EXPECT_EQ(memoryRows(folder.read("keypad.ini")), kSiteMemory);

    const Outcome read = vorixctl({"--port", emulator.pty(), "keypad", "read", "-o", folder.file("back.kdi")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // The block written starts with 55, the block mark, so reading it back must raise no warning.
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(folder.read("back.kdi"), siteFile()) << "the file read back is the file written, byte for byte";
}

TEST_F(KeypadCommandsTest, AnUnpacedLineServesAsWell)
{
    // No state file is given: the settings have to survive in the running emulator between two
    // separate runs of the tool.
    EmulatorProcess emulator({"--keypad"});
    folder.write("site.kdi", siteFile());
    ASSERT_EQ(vorixctl({"keypad", "--port", emulator.pty(), "write", folder.file("site.kdi"), "--yes"}).exitCode, 0);
    ASSERT_EQ(vorixctl({"keypad", "--port", emulator.pty(), "read", "-o", folder.file("back.kdi")}).exitCode, 0);
    EXPECT_EQ(folder.read("back.kdi"), siteFile());
}

TEST_F(KeypadCommandsTest, FailuresEndWithTheWindowsMessage)
{
    folder.write("site.kdi", siteFile());
    // Where unexpected bytes did arrive, the message lists them in hex after two spaces: a block
    // cut to three bytes shows 55 00 00, and a doubled acknowledgement shows 44 44. With nothing
    // received the message ends at "error".
    const struct {
        const char *fault;
        QStringList command;
        const char *message;
    } cases[] = {
        {"silent", {"identify"}, "vorixctl: Communication error\n"},
        {"not-a-keypad", {"identify"}, "vorixctl: ArdoKeyBoard is not connected\n"},
        {"not-a-keypad", {"write", "site.kdi", "--yes"}, "vorixctl: ArdoKeyBoard is not connected\n"},
        {"short-block=3", {"read", "-o", "out.kdi"}, "vorixctl: Communication error  55 00 00\n"},
        {"double-ack=7", {"write", "site.kdi", "--yes"}, "vorixctl: Communication error  44 44\n"},
        {"no-ack-after=100", {"write", "site.kdi", "--yes"}, "vorixctl: Communication error\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.command.join(' ').toStdString());
        const QString state = folder.file("keypad.ini");
        // Without this the emulator would start from the previous case's memory, and the
        // comparison with the default first row would depend on the order of the cases.
        QFile::remove(state);
        EmulatorProcess emulator({"--keypad", "--state", state, "--fault", c.fault});
        QStringList args = {"keypad", "--port", emulator.pty()};
        // Words ending in .kdi are file names and get the folder's path, because the table is
        // built with bare names. The others pass through unchanged.
        for (const QString &word : c.command)
            args << (word.endsWith(".kdi") ? folder.file(word) : word);
        const Outcome r = vorixctl(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        // first() needs at least one row, so the emulator must have written its state file even
        // when the command was just identify. The row is the default one, which the failed writes
        // must leave alone too.
        EXPECT_EQ(memoryRows(folder.read("keypad.ini")).first(), "1=55 00 00 05 01 05 05 00 05 00 00 02 01 01 FF FF")
            << "the keypad keeps what it had";
        // A failed read must not leave an output file behind that could be taken for the keypad's
        // settings.
        EXPECT_FALSE(QFile::exists(folder.file("out.kdi")));
    }
}

TEST_F(KeypadCommandsTest, ABlockWithoutItsMarkerIsSavedWithAWarning)
{
    QByteArray memory(128, char(0xFF));
    // Byte 0 would normally be the mark 55. Of the others, 01 in byte 1 comes out as CB02 = 1, and
    // 0x14 in byte 3, which is 20, as list position 12 in CoB1.
    memory.replace(0, 4, QByteArray::fromHex("00010014"));
    folder.write("keypad.ini", stateFile(memory));
    EmulatorProcess emulator({"--keypad", "--state", folder.file("keypad.ini")});
    const Outcome r = vorixctl({"keypad", "--port", emulator.pty(), "read", "-o", folder.file("out.kdi")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "vorixctl: warning: The keypad's data do not start with the block mark; they were read all the same\n");
    const Outcome show = vorixctl({"keypad", "show", folder.file("out.kdi")});
    EXPECT_TRUE(show.out.contains("2\tCB02\t1\n")) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains("5\tCoB1\t12\n")) << show.out.toStdString();
}

TEST_F(KeypadCommandsTest, WriteAsksFirstAndWithoutATerminalSendsNothing)
{
    // The state file is the evidence here: its first row must still be the emulator's default once
    // the unconfirmed write has been turned down.
    const QString state = folder.file("keypad.ini");
    EmulatorProcess emulator({"--keypad", "--state", state});
    folder.write("site.kdi", siteFile());
    const Outcome r = vorixctl({"keypad", "--port", emulator.pty(), "write", folder.file("site.kdi")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vorixctl: not confirmed: nothing was sent (answer yes, or give --yes)\n");
    EXPECT_EQ(memoryRows(folder.read("keypad.ini")).first(), "1=55 00 00 05 01 05 05 00 05 00 00 02 01 01 FF FF");
}

TEST_F(KeypadCommandsTest, BadUsageAndDamagedFilesExitWithTwo)
{
    folder.write("cut.kdi", siteFile().left(1000));
    // The last case names a port that cannot be opened and still expects 2. A port that does not
    // open gives 1, so --fault together with --port has to be refused before the port is tried.
    const QList<QStringList> cases = {
        {"keypad"},
        {"keypad", "frobnicate"},
        {"keypad", "--demo", "--usb", "identify"},
        {"keypad", "--demo", "read"},
        {"keypad", "--demo", "write"},
        {"keypad", "--demo", "write", folder.file("cut.kdi"), "--yes"},
        {"keypad", "show", folder.file("cut.kdi")},
        {"keypad", "show", folder.file("missing.kdi")},
        {"keypad", "new"},
        {"keypad", "--port", "/dev/pts/none", "--fault", "silent", "identify"},
    };
    for (const QStringList &args : cases) {
        const Outcome r = vorixctl(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("vorixctl: ") || r.err.startsWith("Usage: ")) << r.err.toStdString();
    }
    // The cut file is shown once more because the loop checks just the prefix of the message, not
    // that it says where the data stop.
    const Outcome cut = vorixctl({"keypad", "show", folder.file("cut.kdi")});
    EXPECT_TRUE(cut.err.contains("the file ends in record 21 of 33")) << cut.err.toStdString();
}

TEST_F(KeypadCommandsTest, APortThatDoesNotOpenSaysWhy)
{
    const Outcome r = vorixctl({"keypad", "--port", "/dev/no-such-port", "identify"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vorixctl: Communication error: Serial port /dev/no-such-port does not exist\n");
}

TEST_F(KeypadCommandsTest, NewAndShow)
{
    const Outcome made = vorixctl({"keypad", "new", "-o", folder.file("new.kdi")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(folder.read("new.kdi"), kdiFile(kdiNewValues()));

    const Outcome show = vorixctl({"keypad", "show", folder.file("new.kdi")});
    ASSERT_EQ(show.exitCode, 0);
    // SkipEmptyParts drops the piece after the final newline. Records with an empty value stay,
    // since their lines still hold a number, a name and two tabs.
    const QStringList lines = show.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 33);
    EXPECT_EQ(lines[0], "1\tCB01\t0");
    EXPECT_EQ(lines[5], "6\tCoB4\t0");
    EXPECT_EQ(lines[11], "12\tCoB8\t1");
    EXPECT_EQ(lines[12], "13\tRB01\t0");
    EXPECT_EQ(show.out.split('\n')[13], "14\tED01\t");

    QList<QByteArray> values = kdiNewValues();
    // The spaces around the digit must come through untouched: show reports what the file holds
    // and does not tidy it.
    values[0] = " 1 ";
    folder.write("odd.kdi", kdiFile(values));
    const Outcome json = vorixctl({"keypad", "show", "--json", folder.file("odd.kdi")});
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.out.startsWith("{\"CB01\": \" 1 \",\n \"CB02\": \"0\",\n")) << json.out.toStdString();
    EXPECT_TRUE(json.out.endsWith("\"ED20\": \"\"}\n")) << json.out.toStdString();
}

TEST_F(KeypadCommandsTest, TheDemoKeypadKeepsItsMemoryInTheFolder)
{
    folder.write("site.kdi", siteFile());
    const Outcome write = vorixctl({"keypad", "--demo", "write", folder.file("site.kdi"), "--yes"});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
    // The demo keypad has no process that stays alive between commands, so this file is what
    // carries the settings from the write to the read below.
    EXPECT_EQ(memoryRows(folder.read("DemoKeypad.ini")), kSiteMemory);
    const Outcome read = vorixctl({"keypad", "--demo", "read", "-o", folder.file("back.kdi")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(folder.read("back.kdi"), siteFile());
    const Outcome fault = vorixctl({"keypad", "--demo", "--fault", "not-a-keypad", "identify"});
    EXPECT_EQ(fault.exitCode, 1);
    EXPECT_EQ(fault.err, "vorixctl: ArdoKeyBoard is not connected\n");
}

TEST_F(KeypadCommandsTest, MessagesFollowTarnelsLanguage)
{
    // This folder is deliberately left unseeded, so the tool finds no language file in it.
    TempFolder bare;
    const Outcome builtIn = runVorixctl(bare.path(), {"keypad", "--demo", "--fault", "silent", "identify"});
    EXPECT_EQ(builtIn.err, "vorixctl: Chyba komunikace\n") << "no language file: the Czech built-in texts";

    folder.write("Tarnel.ini", "[Setup]\r\nLang=Cesky.lng\r\n");
    const Outcome czech = vorixctl({"keypad", "--demo", "--fault", "not-a-keypad", "identify"});
    EXPECT_EQ(czech.err, "vorixctl: Není připojen ArdoKeyBoard\n");
    EXPECT_EQ(folder.read("Tarnel.ini"), "[Setup]\r\nLang=Cesky.lng\r\n") << "vorixctl writes no configuration";
    EXPECT_FALSE(QFile::exists(folder.file("Config.ini")));
}
