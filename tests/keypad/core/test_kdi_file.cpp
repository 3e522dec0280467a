/*
 * Checks the .kdi settings file through KdiFile: encoding, the record view, reading into a
 * KeypadSettings, and saving. Expected bytes and most input files come from kdiFile, fed with a
 * list of 33 values that a test changes at the position it is about. Reading goes by the position
 * of a record, not by its tag, and a read that fails must leave the settings object as it was.
 * Tests that touch the disk work in a TempFolder of their own.
 */
#include "kdi_file.h"
#include "kdi_records.h"
#include "keypad_settings.h"
#include "temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

TEST(KdiFile, NewIsWrittenByteForByteAsTheOriginal)
{
    const QByteArray bytes = KdiFile::encode(KeypadSettings());
    // 33 records of 50 bytes. Each record has a tag length byte, 16 bytes for the tag, a value
    // length byte at offset 17 and 32 bytes for the value.
    EXPECT_EQ(bytes.size(), 1650);
    EXPECT_EQ(bytes, kdiFile(kdiNewValues()));
    // The first record spelled out: "CB01: " with zeros behind, value "0" with blanks, final zero.
    EXPECT_EQ(bytes.left(50).toHex(' '),
              "06 43 42 30 31 3a 20 00 00 00 00 00 00 00 00 00 00 01 30 20 20 20 20 20 20 20 20 20 20 20 20 20 "
              "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 00");
    // "CoB4:" keeps a blank at offset 6.
    EXPECT_EQ(bytes.mid(250, 8).toHex(' '), "05 43 6f 42 34 3a 20 00");
}

TEST(KdiFile, ShowsTheTagsWithoutColonAndBlanks)
{
    TempFolder dir;
    ASSERT_TRUE(KdiFile::write(dir.file("new.kdi"), KeypadSettings()).ok());
    const auto records = KdiFile::readRecords(dir.file("new.kdi"));
    ASSERT_TRUE(records.ok()) << records.error().toStdString();
    ASSERT_EQ(records->size(), 33);
    EXPECT_EQ(records->at(0).tag(), "CB01");
    EXPECT_EQ(records->at(5).tag(), "CoB4");
    EXPECT_EQ(records->at(12).tag(), "RB01");
    EXPECT_EQ(records->at(32).tag(), "ED20");
    // A list is stored as its position, not its text. Position 5 of the time list happens to read
    // "5" as well, because position 0 is "0.5".
    EXPECT_EQ(records->at(4).value, "5");
}

TEST(KdiFile, ReadsByRecordOrderWhateverTheKeys)
{
    TempFolder dir;
    // The 13 values up to "1" are CheckBox1 to 4, ComboBox1, 4, 5, 2, 6, 3, 7 and 8, then
    // CheckBox5. The 20 codes follow: two given here, 17 empty ones and the last, which makes 33.
    QList<QByteArray> values = {"1", "1", "0", "0", " 19 ", "2", "0", "11", "3", "-1", "15", "9", "1", "1234", " 56 "};
    values += QList<QByteArray>(17, QByteArray());
    values += "12345678";
    QList<QByteArray> keys;
    // Tags that match no control show that the tag plays no part in finding the setting.
    for (int i = 0; i < 33; ++i)
        keys << "Xy" + QByteArray::number(i) + ": ";
    dir.write("other.kdi", kdiFile(values, keys));

    KeypadSettings s;
    ASSERT_TRUE(KdiFile::read(dir.file("other.kdi"), s).ok());
    EXPECT_TRUE(s.flag("CheckBox1"));
    EXPECT_TRUE(s.flag("CheckBox2"));
    EXPECT_FALSE(s.flag("CheckBox3"));
    EXPECT_FALSE(s.flag("CheckBox4"));
    // The blanks around " 19 " are dropped, and position 19 is the last of the 20 time entries,
    // "99". In the same way position 11 gives "15" for ComboBox2 below.
    EXPECT_EQ(s.listText("ComboBox1"), "99");
    EXPECT_EQ(s.listText("ComboBox4"), "On-Off");
    EXPECT_EQ(s.listText("ComboBox5"), "0.5");
    EXPECT_EQ(s.listText("ComboBox2"), "15");
    EXPECT_EQ(s.listText("ComboBox6"), "3");
    EXPECT_EQ(s.listIndex("ComboBox3"), -1);
    EXPECT_EQ(s.listText("ComboBox7"), "10");
    EXPECT_EQ(s.listText("ComboBox8"), "10");
    EXPECT_TRUE(s.flag("CheckBox5"));
    EXPECT_EQ(s.code(1), "1234");
    EXPECT_EQ(s.code(2), "56");
    EXPECT_EQ(s.code(3), "");
    EXPECT_EQ(s.code(20), "12345678");
}

TEST(KdiFile, ValuesOutsideTheirRangeAsTheOriginalTookThem)
{
    TempFolder dir;
    QList<QByteArray> values = kdiNewValues();
    values[0] = "yes";  // only "1" is on
    values[4] = "20";   // past the time list: nothing selected
    values[12] = "2";   // CheckBox5 knows "0" and "1" only
    dir.write("edge.kdi", kdiFile(values));
    KeypadSettings s;
    // Both boxes start as on, so the test can tell a value that switches off from one that is
    // ignored: "yes" clears CheckBox1, while "2" leaves CheckBox5 alone.
    s.setFlag("CheckBox1", true);
    s.setFlag("CheckBox5", true);
    ASSERT_TRUE(KdiFile::read(dir.file("edge.kdi"), s).ok());
    EXPECT_FALSE(s.flag("CheckBox1"));
    EXPECT_EQ(s.listIndex("ComboBox1"), -1);
    EXPECT_TRUE(s.flag("CheckBox5"));
}

TEST(KdiFile, RoundTripsEverySetting)
{
    TempFolder dir;
    KeypadSettings s;
    s.setFlag("CheckBox2", true);
    s.setFlag("CheckBox5", true);
    // 19 and 15 are the last positions of their lists, and -1 must survive as "nothing selected"
    // instead of turning into a default.
    s.setListIndex("ComboBox1", 19);
    s.setListIndex("ComboBox3", -1);
    s.setListIndex("ComboBox7", 15);
    // Every code gets a different text, from "1111" to "22220", so two swapped records would show
    // up.
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
        s.setCode(n, QString::number(n * 1111));
    ASSERT_TRUE(KdiFile::write(dir.file("all.kdi"), s).ok());
    KeypadSettings back;
    ASSERT_TRUE(KdiFile::read(dir.file("all.kdi"), back).ok());
    EXPECT_TRUE(back.sameValues(s));
}

TEST(KdiFile, ADamagedFileChangesNothingAndSaysWhy)
{
    QByteArray badLength = kdiFile(kdiNewValues());
    // Record 18 starts at 17 * 50 = 850, and its value length byte lies 17 bytes further on, at
    // 867.
    badLength[17 * 50 + 17] = char(40);
    QList<QByteArray> notANumber = kdiNewValues();
    notANumber[8] = "x";
    // An empty value is fine for a code but not for a list, which needs a number; "-1" is the way
    // to store no selection.
    QList<QByteArray> emptyList = kdiNewValues();
    emptyList[11] = "";
    const struct { const char *name; QByteArray bytes; const char *reason; } cases[] = {
        {"short", kdiFile(kdiNewValues()).left(1649), "the file ends in record 33 of 33"},
        {"empty", QByteArray(), "the file ends in record 1 of 33"},
        {"length", badLength, "record 18 is damaged (value length 40 is over 32)"},
        {"number", kdiFile(notANumber), "record 9 (CoB6:) holds \"x\", which is no list position"},
        {"blank", kdiFile(emptyList), "record 12 (CoB8:) holds \"\", which is no list position"},
    };
    TempFolder dir;
    for (const auto &c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.name) + ".kdi");
        dir.write(QString::fromLatin1(c.name) + ".kdi", c.bytes);
        KeypadSettings s;
        // Both values differ from what the file holds in its records 1 and 14. An error in record
        // 33 must still leave them, so nothing may be applied until the whole file has been
        // checked.
        s.setCode(1, "4321");
        s.setFlag("CheckBox1", true);
        const KeypadSettings before = s;
        const Status st = KdiFile::read(path, s);
        ASSERT_FALSE(st.ok()) << c.name;
        EXPECT_TRUE(st.error().contains(QString::fromLatin1(c.reason))) << st.error().toStdString();
        EXPECT_TRUE(st.error().contains(path)) << st.error().toStdString();
        EXPECT_TRUE(s.sameValues(before)) << c.name;
    }
    KeypadSettings s;
    EXPECT_FALSE(KdiFile::read(dir.file("missing.kdi"), s).ok());
}

TEST(KdiFile, LongerFilesAreReadUpToRecord33)
{
    TempFolder dir;
    QList<QByteArray> values = kdiNewValues();
    values[0] = "1";
    // A 34th record follows the known ones. It must neither fail the read nor change a setting.
    dir.write("long.kdi", kdiFile(values) + kdiRecord("More: ", "junk"));
    KeypadSettings s;
    ASSERT_TRUE(KdiFile::read(dir.file("long.kdi"), s).ok());
    EXPECT_TRUE(s.flag("CheckBox1"));
}

TEST(KdiFile, FailedSaveKeepsThePreviousFile)
{
    TempFolder dir;
    KeypadSettings s;
    ASSERT_TRUE(KdiFile::write(dir.file("keep.kdi"), s).ok());
    const QByteArray before = dir.read("keep.kdi");

    // A disk that fills up in the middle of the save: writes past 1000 bytes fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards. With SIGXFSZ ignored, a write past the limit returns an error instead of
    // ending the process.
    rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    s.setCode(1, "9999");
    const Status st = KdiFile::write(dir.file("keep.kdi"), s);
    // The limit holds for the whole process, so it is put back before the checks and before any
    // later test writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(st.ok());
    EXPECT_EQ(dir.read("keep.kdi"), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.kdi"}) << "no temporary file is left behind";
}

TEST(KdiFile, AcceptanceRuleOfOpen)
{
    // The two rules are independent: "a.KDI" has the extension but is too short, and "/home/kdi"
    // is long enough but has no dot before "kdi". Case and a blank at the end do not count for the
    // extension.
    const struct { const char *path; bool longEnough; bool kdi; } cases[] = {
        {"/home/site.kdi", true, true},
        {"/home/SITE.KDI ", true, true},
        {"a.KDI", false, true},
        {"/home/site.tvs", true, false},
        {"/home/kdi", true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KdiFile::isLongEnough(QString::fromLatin1(c.path)), c.longEnough) << c.path;
        EXPECT_EQ(KdiFile::hasKdiExtension(QString::fromLatin1(c.path)), c.kdi) << c.path;
    }
}
