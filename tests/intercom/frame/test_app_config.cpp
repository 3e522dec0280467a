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
    EXPECT_FALSE(ReadAppConfig(dir.path())->created);
}

TEST(AppConfig, ValuesThatAreNotIntegersTakeTheirDefaults)
{
    TempFolder dir;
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
