#include "kdi_file.h"
#include "keypad_settings.h"
#include "temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// A 50-byte record as the original wrote it: key length and key, fill, value length, the value
// and blanks up to offset 48, a zero at 49.
QByteArray record(const QByteArray &key, const QByteArray &value, bool blankAfterShortKey = true)
{
    QByteArray r(50, '\0');
    r[0] = char(key.size());
    r.replace(1, key.size(), key);
    if (key.size() == 5 && blankAfterShortKey)
        r[6] = ' ';
    r[17] = char(value.size());
    for (int i = 18; i < 49; ++i)
        r[i] = ' ';
    r.replace(18, value.size(), value);
    return r;
}

// A file of the 33 records with these values and keys of one's own choosing.
QByteArray file(const QList<QByteArray> &values, const QList<QByteArray> &keys = {})
{
    static const QList<QByteArray> kKeys = {
        "CB01: ", "CB02: ", "CB03: ", "CB04: ", "CoB1: ", "CoB4:", "CoB5:", "CoB2:", "CoB6:", "CoB3:", "CoB7:",
        "CoB8:", "RB01: ", "ED01:", "ED02:", "ED03:", "ED04:", "ED05:", "ED06:", "ED07:", "ED08:", "ED09:",
        "ED10:", "ED11:", "ED12:", "ED13:", "ED14:", "ED15:", "ED16:", "ED17:", "ED18:", "ED19:", "ED20:"};
    QByteArray bytes;
    for (int i = 0; i < 33; ++i)
        bytes += record(keys.isEmpty() ? kKeys[i] : keys[i], values.value(i));
    return bytes;
}

const QList<QByteArray> kNewValues = {"0", "0", "1", "1", "5", "0", "5", "5", "0", "5", "0", "1", "0"};

} // namespace

TEST(KdiFile, NewIsWrittenByteForByteAsTheOriginal)
{
    const QByteArray bytes = KdiFile::encode(KeypadSettings());
    EXPECT_EQ(bytes.size(), 1650);
    EXPECT_EQ(bytes, file(kNewValues));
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
    EXPECT_EQ(records->at(4).value, "5");
}

TEST(KdiFile, ReadsByRecordOrderWhateverTheKeys)
{
    TempFolder dir;
    QList<QByteArray> values = {"1", "1", "0", "0", " 19 ", "2", "0", "11", "3", "-1", "15", "9", "1", "1234", " 56 "};
    values += QList<QByteArray>(17, QByteArray());
    values += "12345678";
    QList<QByteArray> keys;
    for (int i = 0; i < 33; ++i)
        keys << "Xy" + QByteArray::number(i) + ": ";
    dir.write("other.kdi", file(values, keys));

    KeypadSettings s;
    ASSERT_TRUE(KdiFile::read(dir.file("other.kdi"), s).ok());
    EXPECT_TRUE(s.flag("CheckBox1"));
    EXPECT_TRUE(s.flag("CheckBox2"));
    EXPECT_FALSE(s.flag("CheckBox3"));
    EXPECT_FALSE(s.flag("CheckBox4"));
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
    QList<QByteArray> values = kNewValues;
    values[0] = "yes";  // only "1" is on
    values[4] = "20";   // past the time list: nothing selected
    values[12] = "2";   // CheckBox5 knows "0" and "1" only
    dir.write("edge.kdi", file(values));
    KeypadSettings s;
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
    s.setListIndex("ComboBox1", 19);
    s.setListIndex("ComboBox3", -1);
    s.setListIndex("ComboBox7", 15);
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
        s.setCode(n, QString::number(n * 1111));
    ASSERT_TRUE(KdiFile::write(dir.file("all.kdi"), s).ok());
    KeypadSettings back;
    ASSERT_TRUE(KdiFile::read(dir.file("all.kdi"), back).ok());
    EXPECT_TRUE(back.sameValues(s));
}

TEST(KdiFile, ADamagedFileChangesNothingAndSaysWhy)
{
    QByteArray badLength = file(kNewValues);
    badLength[17 * 50 + 17] = char(40);
    QList<QByteArray> notANumber = kNewValues;
    notANumber[8] = "x";
    QList<QByteArray> emptyList = kNewValues;
    emptyList[11] = "";
    const struct { const char *name; QByteArray bytes; const char *reason; } cases[] = {
        {"short", file(kNewValues).left(1649), "the file ends in record 33 of 33"},
        {"empty", QByteArray(), "the file ends in record 1 of 33"},
        {"length", badLength, "record 18 is damaged (value length 40 is over 32)"},
        {"number", file(notANumber), "record 9 (CoB6:) holds \"x\", which is no list position"},
        {"blank", file(emptyList), "record 12 (CoB8:) holds \"\", which is no list position"},
    };
    TempFolder dir;
    for (const auto &c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.name) + ".kdi");
        dir.write(QString::fromLatin1(c.name) + ".kdi", c.bytes);
        KeypadSettings s;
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
    QList<QByteArray> values = kNewValues;
    values[0] = "1";
    dir.write("long.kdi", file(values) + record("More: ", "junk"));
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
    rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    s.setCode(1, "9999");
    const Status st = KdiFile::write(dir.file("keep.kdi"), s);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(st.ok());
    EXPECT_EQ(dir.read("keep.kdi"), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.kdi"}) << "no temporary file is left behind";
}

TEST(KdiFile, AcceptanceRuleOfOpen)
{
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
