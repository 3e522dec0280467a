/*
 * Checks how the settings file and the communication log are written to a folder and read back
 * from it. The file tests each declare a TempFolder of their own and compare raw bytes as well as
 * parsed values, because section order, key order and CR LF line ends are part of the format being
 * held. A typical path writes or creates Config.ini, changes an AppConfig, writes it back and
 * reads it again. The last test needs no folder, as the recent files rule works on plain lists.
 */
#include "app_config.h"
#include "comm_log.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

TEST(AppConfig, FirstStartCreatesTheFileWithItsDefaults)
{
    TempFolder dir;
    auto read = ReadAppConfig(dir.path());
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->created);
    EXPECT_EQ(read->config.lang, "English.lng");
    EXPECT_EQ(dir.read("Config.ini"),
              "[Info]\r\nVorixSet Configuration File=OK\r\n"
              "ClosePort=1 - If you have any problem with the serial port, write to \"Setup\" record : ClosePort=1 , "
              "port will be close and open for every action\r\n"
              "[-]\r\n-=-\r\n"
              "[Setup]\r\nUSB=0\r\nCOM=0\r\nLang=English.lng\r\nLOGFILE=0\r\nIntercom=0\r\n");
    // The second read finds the file that the first one wrote, so created is true only for the
    // call that made it.
    EXPECT_FALSE(ReadAppConfig(dir.path())->created);
}

TEST(AppConfig, ValuesThatAreNotIntegersTakeTheirDefaults)
{
    TempFolder dir;
    // The section is in lower case, yet COM must come back as 3, so section names match without
    // regard to case. Lang is left out on purpose.
    dir.write("Config.ini", "[setup]\nusb=x\nCOM=3\nLOGFILE=2\nIntercom=5\n");
    auto read = ReadAppConfig(dir.path());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->config.usb, 0);
    EXPECT_EQ(read->config.com, 3);
    EXPECT_EQ(read->config.intercom, 5);
    EXPECT_FALSE(read->config.logOn()) << "only 1 switches the log on";
    EXPECT_EQ(read->config.lang, "") << "a missing Lang names no file";
}

TEST(AppConfig, WriteUpdatesInPlaceAndKeepsOtherSections)
{
    TempFolder dir;
    dir.write("Config.ini", "[PATH]\r\nFIRM=/fw/a.hex\r\n[Setup]\r\nUSB=1\r\nK-Color=3\r\n");
    // c.usb keeps its default of 0, which replaces USB=1 on the line where it stood. K-Color isn't
    // an AppConfig value and keeps its place; COM has no line yet, so it goes after the keys
    // already there.
    AppConfig c;
    c.com = 3;
    c.comPortName = "ttyUSB0";
    c.lang = "Deutsch.lng";
    c.intercom = -1;
    ASSERT_TRUE(WriteAppConfig(dir.path(), c).ok());
    const QByteArray text = dir.read("Config.ini");
    EXPECT_TRUE(text.startsWith("[PATH]\r\nFIRM=/fw/a.hex\r\n[Setup]\r\nUSB=0\r\nK-Color=3\r\nCOM=3\r\n")) << text.toStdString();
    auto read = ReadAppConfig(dir.path());
    EXPECT_EQ(read->config.com, 3);
    EXPECT_EQ(read->config.comPortName, "ttyUSB0");
    EXPECT_EQ(read->config.lang, "Deutsch.lng");
    EXPECT_EQ(read->config.intercom, -1);
    // c.firmwarePath was empty when c was written, so an empty path must leave FIRM alone. A path
    // that isn't empty does replace it, as the next test shows.
    EXPECT_EQ(read->config.firmwarePath, "/fw/a.hex") << "the firmware file stays as the upgrade window left it";
}

TEST(AppConfig, FirmwarePathIsAddedOnceAndThenUpdatedInPlace)
{
    TempFolder dir;
    dir.write("Config.ini", "[Setup]\r\nUSB=1\r\n");
    ASSERT_TRUE(WriteFirmwarePath(dir.path(), "/fw/a.hex").ok());
    EXPECT_EQ(dir.read("Config.ini"), "[Setup]\r\nUSB=1\r\n[PATH]\r\nFIRM=/fw/a.hex\r\n");
    AppConfig c = ReadAppConfig(dir.path())->config;
    c.firmwarePath = "/fw/b.hex";
    ASSERT_TRUE(WriteAppConfig(dir.path(), c).ok());
    EXPECT_TRUE(dir.read("Config.ini").contains("[PATH]\r\nFIRM=/fw/b.hex\r\n"));
    EXPECT_EQ(ReadAppConfig(dir.path())->config.firmwarePath, "/fw/b.hex");
}

TEST(CommLog, StartStopAndEndLines)
{
    TempFolder dir;
    CommLog log(dir.path());
    log.LogLine("dropped while off");
    ASSERT_TRUE(log.StartLog().ok());
    log.LogLine("first run");
    log.StopLog();
    ASSERT_TRUE(log.StartLog().ok());
    log.LogLine("Read file: x");
    ASSERT_TRUE(log.EndLog().ok());
    EXPECT_FALSE(log.isOn());

    // Splitting on LF leaves the CR at the end of each piece, and an empty ninth piece follows the
    // last line end.
    const QList<QByteArray> lines = dir.read(CommLog::kFileName).split('\n');
    ASSERT_EQ(lines.size(), 9) << "eight CR LF lines";
    EXPECT_EQ(lines[1], "========================\r");
    EXPECT_EQ(lines[2], "Start\r");
    EXPECT_EQ(lines[3], "Read file: x\r");
    EXPECT_EQ(lines[4], "Program close\r");
    EXPECT_TRUE(lines[5].contains('-'));
    EXPECT_EQ(lines[6], "========================\r");
    EXPECT_EQ(lines[7], ">>> Report ended <<<\r");
    EXPECT_FALSE(dir.read(CommLog::kFileName).contains("first run")) << "a new log replaces the old one";
}

TEST(AppConfig, OurChoicesLiveInASectionOfTheirOwnAfterTheOriginalKeys)
{
    TempFolder dir;
    AppConfig c = ReadAppConfig(dir.path())->config;
    // Taken before the extra section exists. WriteAppConfig must add that section behind these
    // bytes, so they can be compared as an exact prefix later.
    const QByteArray original = dir.read("Config.ini");
    EXPECT_TRUE(c.verifyAfterWrite) << "on until switched off";
    EXPECT_TRUE(c.backupBeforeWrite);
    EXPECT_TRUE(c.recentFiles.isEmpty());

    c.verifyAfterWrite = false;
    c.recentFiles = {QString::fromUtf8("/home/jan/Dvořák/dům.TVS"), "/sites/b.TVS"};
    ASSERT_TRUE(WriteAppConfig(dir.path(), c).ok());
    const QByteArray text = dir.read("Config.ini");
    const qsizetype ours = text.indexOf("[VorixSetExtra]\r\n");
    ASSERT_GT(ours, 0);
    EXPECT_EQ(text.left(ours), original) << "the original's keys as they were";
    // Paths are stored as UTF-8, and all eight slots are written even when only two are used. The
    // blank slots are what clears a longer list saved earlier.
    EXPECT_EQ(text.mid(ours), "[VorixSetExtra]\r\nVerify=0\r\nBackup=1\r\nFile1=/home/jan/Dvo\xC5\x99\xC3\xA1k/d\xC5\xAFm.TVS\r\n"
                              "File2=/sites/b.TVS\r\nFile3=\r\nFile4=\r\nFile5=\r\nFile6=\r\nFile7=\r\nFile8=\r\n");

    const AppConfig back = ReadAppConfig(dir.path())->config;
    EXPECT_FALSE(back.verifyAfterWrite);
    EXPECT_TRUE(back.backupBeforeWrite);
    EXPECT_EQ(back.recentFiles, c.recentFiles);

    c.recentFiles = {"/sites/c.TVS"};
    ASSERT_TRUE(WriteAppConfig(dir.path(), c).ok());
    EXPECT_EQ(ReadAppConfig(dir.path())->config.recentFiles, QStringList{"/sites/c.TVS"}) << "no older entry outlives its place";
    EXPECT_EQ(dir.read("Config.ini").count("[VorixSetExtra]"), 1);
}

TEST(AppConfig, RecentFilesKeepTheNewestEightOnceEach)
{
    // Adding "9" to a full list pushes out the eighth entry, while adding "8" again only moves it
    // to the front and loses nothing.
    struct Case { QStringList before; QString added; QStringList after; };
    const QStringList eight = {"1", "2", "3", "4", "5", "6", "7", "8"};
    const Case cases[] = {
        {{}, "a", {"a"}},
        {{"a", "b", "c"}, "c", {"c", "a", "b"}},
        {{"a", "b"}, "a", {"a", "b"}},
        {eight, "9", {"9", "1", "2", "3", "4", "5", "6", "7"}},
        {eight, "8", {"8", "1", "2", "3", "4", "5", "6", "7"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WithRecentFile(c.before, c.added), c.after) << c.added.toStdString();
}
