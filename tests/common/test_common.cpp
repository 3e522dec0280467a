/*
 * Checks the helpers that turn codes, records, settings and ANSI text into bytes and back, mostly
 * against exact expected output. Tests that need files work in a TempFolder of their own. The save
 * test also lowers a limit of the whole process for a moment and must put it back before it checks
 * anything.
 */
#include "ansi_codec.h"
#include "digit_code.h"
#include "ini_file.h"
#include "record_file.h"
#include "temp_folder.h"

#include <QDir>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <sys/resource.h>

TEST(DigitCode, CharactersOfEveryCode)
{
    // Code 0 is "D", so the digit zero sits at 10. Codes with no character, such as 15, 255 or -1,
    // give an empty text.
    const std::pair<int, const char *> cases[] = {
        {0, "D"}, {1, "1"}, {9, "9"}, {10, "0"}, {11, "*"}, {12, "#"}, {13, "P"}, {14, "R"},
        {15, ""}, {16, "-"}, {17, ""}, {255, ""}, {-1, ""},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(DigitCodeToChar(code), QString::fromLatin1(text)) << code;
}

TEST(DigitCode, FixedLengthCodesPadWithEmptyAndKeepUnknownSlots)
{
    // The 7s mark slots that were not written. Here none survive: "0*" fills two slots and the
    // padding sets the other two to 255.
    std::array<int, 4> out{7, 7, 7, 7};
    CharsToDigitCodes(QStringLiteral("0*"), 4, out);
    EXPECT_EQ(out, (std::array<int, 4>{10, 11, 255, 255}));

    out = {7, 7, 7, 7};
    // The '-' leaves its slot at 7 although code 16 reads as "-", so the two directions are not
    // exact mirrors.
    CharsToDigitCodes(QStringLiteral("1x3-"), 4, out);
    EXPECT_EQ(out, (std::array<int, 4>{1, 7, 3, 7})) << "characters outside the table leave their slot";

    out = {0, 0, 0, 0};
    CharsToDigitCodes(QStringLiteral("F"), 1, out, 0, true);
    EXPECT_EQ(out[0], 14);
    EXPECT_EQ(ByteToDecimalText(0), "0");
    EXPECT_EQ(ByteToDecimalText(255), "255");
}

TEST(FixedRecord, LayoutOfTheWorkedExample)
{
    // The first record of a file with tone dialling.
    QByteArray expected = QByteArray::fromHex("06446961 6C3A20");
    // The length byte 6 counts "Dial: " with its colon and space, which decoding drops again. Ten
    // zeros fill the tag area up to offset 17, where the value's length byte stands.
    expected += QByteArray(10, '\0');
    expected += QByteArray::fromHex("0130");
    // The value area is 32 bytes, from offset 18 to 49: here "0", 30 spaces and a final zero,
    // making 50 bytes in all.
    expected += QByteArray(30, ' ');
    expected += '\0';
    EXPECT_EQ(encodeFixedRecord({"Dial", "0"}), expected);

    auto decoded = decodeFixedRecord(expected);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->tag, "Dial");
    EXPECT_EQ(decoded->value, "0");
}

TEST(FixedRecord, LongValuesAreCutAndBadLengthsRejected)
{
    const QByteArray bytes = encodeFixedRecord({"M001", QByteArray(40, '9')});
    EXPECT_EQ(bytes.size(), 50);
    // 40 nines are cut to the 32 that fit, and the record keeps its size of 50 bytes.
    EXPECT_EQ(decodeFixedRecord(bytes)->value, QByteArray(32, '9'));

    QByteArray bad = bytes;
    // Offset 17 holds the value's length, and 33 is one more than the value area can hold.
    bad[17] = char(33);
    EXPECT_FALSE(decodeFixedRecord(bad).ok());
    EXPECT_FALSE(decodeFixedRecord(bytes.left(49)).ok());
}

TEST(FixedRecordFile, AtomicWriteKeepsTheOldFileWhenTheFolderIsGone)
{
    TempFolder dir;
    ASSERT_TRUE(writeFixedRecordFile(dir.file("a.kdi"), {{"Abc", "1"}, {"Def", "22"}}).ok());
    auto records = readFixedRecordFile(dir.file("a.kdi"), 10);
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records->size(), 2);
    EXPECT_EQ(records->at(1).value, "22");

    EXPECT_FALSE(writeFixedRecordFile(dir.file("missing/b.kdi"), {{"Abc", "1"}}).ok());

    // Two records take 100 bytes, so 75 leaves one whole record and half of another. The read must
    // fail rather than return just the first.
    dir.write("cut.kdi", dir.read("a.kdi").left(75));
    EXPECT_FALSE(readFixedRecordFile(dir.file("cut.kdi"), 10).ok());
    EXPECT_FALSE(readFixedRecordFile(dir.file("none.kdi"), 10).ok());
}

// A disk that fills up during a small save: the write fails and the old file stays whole. A
// buffered save would report success and rename the cut file over the old one.
TEST(AtomicSave, ASmallFileThatCannotBeWrittenWholeLeavesTheOldOne)
{
    TempFolder dir;
    IniFile ini = IniFile::fromBytes("[Setup]\r\nLang=English.lng\r\n");
    ASSERT_TRUE(ini.save(dir.file("Config.ini")).ok());
    ASSERT_TRUE(writeFixedRecordFile(dir.file("a.kdi"), {{"Abc", "1"}}).ok());
    const QByteArray iniBefore = dir.read("Config.ini");
    const QByteArray recordsBefore = dir.read("a.kdi");

    // By default this signal ends the process when a write passes the size limit. Ignored, the
    // write returns an error instead, which is what the save has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Both new files are larger than this: the INI text is 27 bytes and one record is 50. Only the
    // soft limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 20;
    setrlimit(RLIMIT_FSIZE, &small);
    ini.setValue("Setup", "Lang", "Deutsch.lng");
    const Status iniSaved = ini.save(dir.file("Config.ini"));
    const Status recordsSaved = writeFixedRecordFile(dir.file("a.kdi"), {{"Abc", "2"}});
    // Restored before the checks, because the limit would also apply to any other file the process
    // writes.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(iniSaved.ok());
    EXPECT_FALSE(recordsSaved.ok());
    EXPECT_EQ(dir.read("Config.ini"), iniBefore);
    EXPECT_EQ(dir.read("a.kdi"), recordsBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left behind";
}

TEST(AnsiCodec, EveryByteIsItsCodePageCharacterAndBack)
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    QStringDecoder decoder("windows-1250");
    ASSERT_TRUE(decoder.isValid());
    const QString expected = decoder.decode(bytes);
    EXPECT_EQ(fromAnsi(bytes), expected);
    // A spot check with fixed characters, which does not depend on Qt's decoder.
    EXPECT_EQ(fromAnsi("\x8A\xE8"), QStringLiteral("Šč"));
    // All 256 bytes must survive the round trip, so no two of them may become the same character.
    EXPECT_EQ(toAnsi(fromAnsi(bytes)), bytes);
}

TEST(IniFile, WindowsProfileSemantics)
{
    const IniFile ini = IniFile::fromBytes("; comment\r\n[Setup]\r\n USB = 1 \r\nusb=2\r\nLang=\"Deutsch.lng\"\r\nEmpty=\r\n"
                                           "[setup]\r\nCOM=9\r\n[Other]\r\nCOM=3\r\n");
    EXPECT_EQ(ini.value("SETUP", "Usb"), "1") << "case-insensitive, first match wins, trimmed";
    EXPECT_EQ(ini.value("Setup", "Lang"), "Deutsch.lng");
    EXPECT_TRUE(ini.contains("Setup", "Empty"));
    // A key that is present but empty gives an empty text; the default is only for a missing key.
    EXPECT_EQ(ini.value("Setup", "Empty", "x"), "");
    EXPECT_EQ(ini.value("Setup", "COM", "none"), "none") << "only the first section of a name is read";
    EXPECT_EQ(ini.integer("Other", "COM", 0), 3);
    // Text that is no number gives the default.
    EXPECT_EQ(ini.integer("Setup", "Lang", 7), 7);
}

TEST(IniFile, ByteOrderMarksAreNoPartOfTheFirstLine)
{
    // A second mark used to stay on the first line, which then read differently once saved.
    for (const QByteArray marks : {QByteArray("\xEF\xBB\xBF"), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF")}) {
        const IniFile ini = IniFile::fromBytes(marks + "[Setup]\r\nLang=English.lng\r\n");
        EXPECT_EQ(ini.value("Setup", "Lang"), "English.lng");
        // The marks are dropped for good: saving does not write them back.
        EXPECT_EQ(ini.toBytes(), "[Setup]\r\nLang=English.lng\r\n");
    }
}

TEST(IniFile, UpdatesInPlaceAndAppendsWhatIsMissing)
{
    IniFile ini = IniFile::fromBytes("[A]\r\nx=1\r\n; keep me\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    // The lookup ignores case, but the line is rewritten with the caller's spelling, so "y=2"
    // becomes "Y=20" in its old place.
    ini.setValue("a", "Y", "20");
    // A new key goes after the section's last filled line, so the blank line before [B] stays
    // where it was.
    ini.setValue("A", "w", "4");
    ini.setValue("C", "v", "5");
    EXPECT_EQ(ini.toBytes(), QByteArray("[A]\r\nx=1\r\n; keep me\r\nY=20\r\nw=4\r\n\r\n[B]\r\nz=3\r\n[C]\r\nv=5\r\n"));
}
