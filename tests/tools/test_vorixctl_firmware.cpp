/*
 * Runs vorixctl's firmware command against an emulated intercom and judges it by exit code, last
 * output line, flash dump and log. The fixture builds two valid images in a temporary program
 * folder, one for the bootloader method and one for the handshake method. In each test that needs
 * a device, an EmulatorProcess supplies the port that is handed to the tool, and it must outlive
 * the tool runs that use it. Exit code 1 stands for a transfer that failed on the line, 2 for a
 * command refused before anything was sent. A later status call shows whether the intercom still
 * runs its firmware.
 */
#include "emulator_process.h"
#include "hex_writer.h"
#include "temp_folder.h"
#include "vorixctl_process.h"


#include <gtest/gtest.h>

namespace {

using Outcome = ToolOutcome;

// Models of the shipped language file: 1 is an older intercom, 3 has the chip set.
constexpr const char *kHandshakeModel = "1";
constexpr const char *kBootloaderModel = "3";

class FirmwareCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.seedProgramFolder();
        folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n");
        // 0x1800 bytes from 0x1000 fill 0x1000 to 0x27FF, which is 24 pages of 256 bytes. The ten
        // configuration bytes at 0x300000 make the 25th page that the check test expects.
        bootCode = randomBytes(0x1800, 1);
        bootConfig = randomBytes(10, 2);
        folder.write("boot.hex", hexFile({{0x1000, bootCode}, {0x300000, bootConfig}}));
        // 0x300 bytes from byte 8 end at 0x307. The 0xFF record at 0x3C00 lies at the address
        // where the handshake reading stops, so it must add nothing to the packet count.
        handCode = randomBytes(0x300, 3);
        folder.write("hand.hex", hexFile({{8, handCode}, {0x3C00, QByteArray(16, char(0xFF))}}));
    }

    Outcome vorixctl(const QStringList &args) const { return runVorixctl(folder.path(), args, 180000); }

    TempFolder folder;
    QByteArray bootCode, bootConfig, handCode;
};

} // namespace

TEST_F(FirmwareCommandTest, BothMethodsLeaveTheImageInTheIntercomsMemory)
{
    const struct {
        const char *name;
        QStringList emulator;
        const char *model;
        const char *file;
        const char *lastLine;
    } cases[] = {
        {"bootloader", {"--chipset", "--paced"}, kBootloaderModel, "boot.hex",
         "Firmware download to intercom was successfully completed"},
        {"handshake", {"--paced"}, kHandshakeModel, "hand.hex", "Finish"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The dump is named after the case, so the second case cannot pass on the memory left by
        // the first.
        const QString dump = folder.file(QString("%1.bin").arg(c.name));
        EmulatorProcess emulator(c.emulator + QStringList{"--flash-dump", dump});
        const Outcome r = vorixctl({"--port", emulator.pty(), "--model", c.model, "firmware", folder.file(c.file), "--yes"});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.lastLine(), c.lastLine);
        // The emulator is still running here, so the dump has to be complete by the time vorixctl
        // exits.
        const QByteArray memory = folder.read(QString("%1.bin").arg(c.name));
        if (QString(c.name) == "bootloader") {
            ASSERT_EQ(memory.size(), 0x20000);
            EXPECT_EQ(memory.mid(0x1000, bootCode.size()), bootCode);
            // The code ends at 0x1000 + 0x1800 = 0x2800, so the remaining 0x1D800 bytes up to
            // 0x20000 must read 0xFF. Bytes below 0x1000 are not compared.
            EXPECT_EQ(memory.mid(0x1000 + bootCode.size()), QByteArray(0x20000 - 0x1000 - bootCode.size(), char(0xFF)))
                << "the rest of the application area is erased";
        } else {
            ASSERT_EQ(memory.size(), 0x4000);
            EXPECT_EQ(memory.mid(8, handCode.size()), handCode);
        }
        const QByteArray log = folder.read("LOG_FW_file.TXT");
        EXPECT_TRUE(log.contains("\r\n========================\r\nSent<=>Received\r\n")) << log.left(200).toStdString();
        // The intercom runs its firmware again and answers its status.
        EXPECT_EQ(vorixctl({"--port", emulator.pty(), "status"}).exitCode, 0);
    }
}

TEST_F(FirmwareCommandTest, EveryLoaderFaultEndsInItsResultText)
{
    // The images are the valid ones from SetUp, so the fault alone decides the result. The two
    // methods have separate result texts: a pulled cable ends in "TimeOut" with the bootloader and
    // in "ERROR/TIME" with the handshake.
    const struct {
        QStringList emulator;
        const char *model;
        const char *file;
        const char *lastLine;
    } cases[] = {
        {{"--chipset", "--loader-fault", "status=3"}, kBootloaderModel, "boot.hex", "Too many errors: Wrong address"},
        {{"--chipset", "--loader-fault", "corrupt=3"}, kBootloaderModel, "boot.hex", "Too many errors: Command not confirmed"},
        {{"--chipset", "--loader-fault", "checksum"}, kBootloaderModel, "boot.hex", "Too many errors: Device checksum"},
        {{"--chipset", "--loader-fault", "silent=2"}, kBootloaderModel, "boot.hex", "Too many errors: TimeOut"},
        {{"--chipset", "--loader-fault", "cable-pulled-after=4"}, kBootloaderModel, "boot.hex", "Too many errors: TimeOut"},
        {{"--loader-fault", "silent"}, kHandshakeModel, "hand.hex", "Error conection"},
        {{"--loader-fault", "error-on-packet=2"}, kHandshakeModel, "hand.hex", "ERROR"},
        {{"--loader-fault", "cable-pulled-after=30"}, kHandshakeModel, "hand.hex", "ERROR/TIME"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.emulator.join(' ').toStdString());
        EmulatorProcess emulator(c.emulator);
        const Outcome r = vorixctl({"--port", emulator.pty(), "--model", c.model, "firmware", folder.file(c.file), "--yes"});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.lastLine(), c.lastLine);
    }
}

TEST_F(FirmwareCommandTest, RefusedImagesSendNothing)
{
    // No start page; no configuration page; code in the bootloader's own area after the start
    // page; a record whose checksum is wrong; a file that is no HEX file.
    QByteArray badChecksum = hexFile({{0x1000, bootCode.left(16)}});
    // The second line is the 16-byte data record. Its colon, 2 length, 4 address, 2 type and 32
    // data digits take 41 characters, so index 41 is the first checksum digit. Swapping to 'B'
    // when it is already 'A' guarantees a change.
    badChecksum[badChecksum.indexOf("\r\n") + 2 + 41] = badChecksum[badChecksum.indexOf("\r\n") + 2 + 41] == 'A' ? 'B' : 'A';
    folder.write("nostart.hex", hexFile({{0x2000, bootCode}, {0x300000, bootConfig}}));
    folder.write("noconfig.hex", hexFile({{0x1000, bootCode}}));
    folder.write("lowcode.hex", hexFile({{0x1000, bootCode}, {0x0800, bootCode.left(16)}, {0x300000, bootConfig}}));
    folder.write("checksum.hex", badChecksum);
    folder.write("text.txt", "not firmware\r\n");
    // A null lastLine means the wording is not pinned; the transfer must then merely end in the
    // same line as --check.
    const struct {
        const char *file;
        const char *lastLine;
    } cases[] = {
        {"nostart.hex", "Missing first page of code from Hex file"},
        {"noconfig.hex", nullptr},
        {"lowcode.hex", nullptr},
        {"checksum.hex", "Bad checksum in Hex file"},
        {"text.txt", "File Error"},
    };
    // One emulator serves the whole loop, so an image that did reach the device would also show in
    // the status calls of the cases after it.
    EmulatorProcess emulator({"--chipset"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The --check run is given no port, so the refusal must come from reading the file. Its
        // last line is then the yardstick for the real command.
        const Outcome check = vorixctl({"--model", kBootloaderModel, "firmware", folder.file(c.file), "--check"});
        EXPECT_EQ(check.exitCode, 2) << check.out.toStdString();
        const Outcome r = vorixctl({"--port", emulator.pty(), "--model", kBootloaderModel, "firmware", folder.file(c.file), "--yes"});
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.lastLine(), check.lastLine());
        if (c.lastLine) {
            EXPECT_EQ(r.lastLine(), c.lastLine);
        }
        // Still in its firmware: nothing was handed over, nothing erased.
        EXPECT_EQ(vorixctl({"--port", emulator.pty(), "status"}).exitCode, 0);
    }
}

TEST_F(FirmwareCommandTest, CheckCountsPagesAndPacketsAndAsksForNothing)
{
    const Outcome boot = vorixctl({"--model", kBootloaderModel, "firmware", folder.file("boot.hex"), "--check"});
    EXPECT_EQ(boot.exitCode, 0) << boot.out.toStdString();
    // 24 code pages and the configuration page; the handshake reading of the same file would
    // end at the first record at or above byte 0x3C00.
    EXPECT_TRUE(boot.out.startsWith("pages 25 packets ")) << boot.out.toStdString();
    const Outcome hand = vorixctl({"--model", kHandshakeModel, "firmware", folder.file("hand.hex"), "--check"});
    EXPECT_EQ(hand.exitCode, 0) << hand.out.toStdString();
    // 0x300 bytes from byte 8: 96 packets of 4 words, then the terminating packet.
    EXPECT_TRUE(hand.out.endsWith(" packets 97\n")) << hand.out.toStdString();

    // Without --yes and without a terminal nothing is sent.
    EmulatorProcess emulator({"--chipset"});
    const Outcome unasked = vorixctl({"--port", emulator.pty(), "--model", kBootloaderModel, "firmware", folder.file("boot.hex")});
    EXPECT_EQ(unasked.exitCode, 2);
    EXPECT_EQ(vorixctl({"--port", emulator.pty(), "status"}).exitCode, 0);
}
