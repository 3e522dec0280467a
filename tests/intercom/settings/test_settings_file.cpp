/*
 * Takes IntercomSettings through WriteSettingsFile and ReadSettingsFile in a scratch folder and
 * pins down the file layout of 335 records with 50 bytes each. Input files are built record by
 * record from the schema's tags, so a test can replace single values or stop early. Reading has to
 * apply each value by its kind, accept certain shorter files and leave the settings alone when it
 * fails. Writing has to keep the previous file when the save does not complete.
 */
#include "settings_file.h"

#include "comm_log.h"
#include "temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray record(const QByteArray &tag, const QByteArray &value)
{
    return encodeFixedRecord({tag, value});
}

// A file as another program might have written it: every record given, tags as in the layout.
QByteArray fileWith(int records, const std::map<int, QByteArray> &values = {})
{
    // Default settings supply the tags, and the values of the records that are not overridden.
    IntercomSettings s;
    QByteArray bytes;
    for (int r = 1; r <= records; ++r) {
        const SettingDef &d = s.schema().byRecord(r);
        const auto it = values.find(r);
        // byRecord counts from 1 and valueText from 0, hence r - 1.
        bytes += record(d.tag.toLatin1(), it != values.end() ? it->second : s.valueText(r - 1).toLatin1());
    }
    return bytes;
}

} // namespace

TEST(SettingsFile, WrittenFileFollowsTheRecordLayout)
{
    TempFolder dir;
    IntercomSettings s;
    s.setModelNames({"A", "B", "C"});
    s.setIndex("ComboBox16", 2);
    s.setText("Edit92", "0*#P");
    s.setIndex("ComboBox4", -1);
    ASSERT_TRUE(WriteSettingsFile(s, dir.file("a.tvs"), nullptr).ok());

    const QByteArray bytes = dir.read("a.tvs");
    // 335 records * 50 bytes = 16750.
    ASSERT_EQ(bytes.size(), 16750);
    for (int r = 0; r < 335; ++r) {
        const QByteArray rec = bytes.mid(r * 50, 50);
        // Byte 0 holds 6, the tag fills bytes 1 to 4, then come a colon, a blank and ten NULs up
        // to byte 16, and the last byte is 0.
        EXPECT_EQ(rec[0], 6) << r;
        EXPECT_EQ(rec[49], 0) << r;
        EXPECT_EQ(rec.mid(1, 4), s.schema().byRecord(r + 1).tag.toLatin1());
        EXPECT_EQ(rec.mid(5, 12), QByteArray(": ") + QByteArray(10, '\0'));
    }
    EXPECT_EQ(bytes.left(50), record("Dial", "0"));
    // Offsets count from 0, so 128 * 50 is where record 129 starts.
    EXPECT_EQ(bytes.mid(128 * 50, 50), record("Modl", "2"));
    EXPECT_EQ(bytes.mid(130 * 50, 50), record("M001", "0*#P"));
    // An index of -1 is stored as text like any other number.
    EXPECT_EQ(bytes.mid(78 * 50, 50), record("Ldtt", "-1"));

    IntercomSettings back;
    // The reading side gets the same model names before the comparison; the Modl record holds the
    // index 2, not a name.
    back.setModelNames({"A", "B", "C"});
    ASSERT_TRUE(ReadSettingsFile(back, dir.file("a.tvs"), nullptr).ok());
    EXPECT_EQ(back, s);
    // Writing what was read must give the same bytes again, so neither direction loses or reshapes
    // a value.
    ASSERT_TRUE(WriteSettingsFile(back, dir.file("b.tvs"), nullptr).ok());
    EXPECT_EQ(dir.read("b.tvs"), bytes);
}

TEST(SettingsFile, ShortFilesKeepWhatTheyDoNotCarry)
{
    TempFolder dir;
    struct Case { int records; bool codeRelayRead; bool muteRead; };
    // 328 records end just before the code relay switch in record 329, and 334 just before the
    // mute switch in record 335.
    for (const Case c : {Case{328, false, false}, Case{334, true, false}, Case{335, true, true}}) {
        // Overrides beyond c.records have no effect, because fileWith stops at that record.
        dir.write("short.tvs", fileWith(c.records, {{5, "1111"}, {329, "1"}, {330, "1010"}, {335, "1"}}));
        IntercomSettings s;
        // Differs from the 1010 in the file, so a kept text can be told from a read one.
        s.setText("Edit53", "0101");
        ASSERT_TRUE(ReadSettingsFile(s, dir.file("short.tvs"), nullptr).ok()) << c.records;
        EXPECT_EQ(s.text("Edit1"), "1111");
        EXPECT_EQ(s.flag("CheckBox13"), c.codeRelayRead) << c.records;
        EXPECT_EQ(s.text("Edit53"), c.codeRelayRead ? "1010" : "0101") << c.records;
        EXPECT_EQ(s.flag("CheckBox14"), c.muteRead) << c.records;
    }
}

TEST(SettingsFile, ValuesApplyByKind)
{
    TempFolder dir;
    dir.write("v.tvs", fileWith(335, {{14, "7"}, {40, "9"}, {131, " 123 "}, {329, "x"}, {335, "x"}, {2, "0"},
                                      {66, "-1"}, {20, "yes"}, {72, "99"}}));
    IntercomSettings s;
    // Both switches start on and both records hold x. Starting from off could not show that one
    // keeps its state and the other is switched off.
    s.setFlag("CheckBox13", true);
    s.setFlag("CheckBox14", true);
    // Chosen beforehand so that a 9, which matches no button of the group, can be seen to leave
    // the choice alone.
    s.select("RadioButton19");
    ASSERT_TRUE(ReadSettingsFile(s, dir.file("v.tvs"), nullptr).ok());
    EXPECT_TRUE(s.isSelected("RadioButton37")) << "7 selects relay 1 mode 8";
    EXPECT_TRUE(s.isSelected("RadioButton19")) << "9 names no member";
    EXPECT_EQ(s.text("Edit92"), "123");
    EXPECT_TRUE(s.flag("CheckBox13")) << "x leaves the code relay switch alone";
    EXPECT_FALSE(s.flag("CheckBox14")) << "x switches mute off";
    EXPECT_EQ(s.index("Mode"), 0);
    EXPECT_EQ(s.index("ComboBox17"), -1);
    EXPECT_FALSE(s.flag("CheckBox1"));
    EXPECT_EQ(s.index("ComboBox1"), -1);
}

// Values lose the bytes up to and including the blank at their ends, nothing else.
TEST(SettingsFile, ValuesAreTrimmedOfControlCharactersAndBlanksOnly)
{
    struct Case {
        const char *name;
        QByteArray stored;
        QString text; // Edit92, record 131
    };
    // Values with NULs inside need an explicit length, as a plain literal would end at the first
    // one. The literals are split after an escape because the digits that follow would otherwise
    // be read as part of it.
    const Case cases[] = {
        {"blanks", " 123 ", "123"},
        {"NUL padding", QByteArray("\0" "123\0\0", 6), "123"},
        {"tab and line end", "\t123\r\n", "123"},
        {"other control characters", "\x01\x1F" "12 ", "12"},
        {"blanks inside stay", " 1 2 ", "1 2"},
        {"no-break spaces stay", "\xA0" "12\xA0", QString::fromLatin1("\xA0" "12\xA0")},
        {"DEL stays", "12\x7F", QString::fromLatin1("12\x7F")},
        {"nothing but blanks", QByteArray(" \0\t ", 4), ""},
    };
    TempFolder dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("t.tvs", fileWith(335, {{131, c.stored}, {73, QByteArray("\0" "1\0", 3)}}));
        IntercomSettings s;
        // Shows that a value of nothing but blanks really replaces the text with an empty one.
        s.setText("Edit92", "old");
        ASSERT_TRUE(ReadSettingsFile(s, dir.file("t.tvs"), nullptr).ok());
        EXPECT_EQ(s.text("Edit92"), c.text);
        EXPECT_EQ(s.index("ComboBox2"), 1) << "a list value padded with NUL is a number";
    }

    // The byte A0 is not trimmed, so it reaches the number conversion, which fails; the error
    // names the record by its tag.
    dir.write("t.tvs", fileWith(335, {{73, "\xA0" "1"}}));
    IntercomSettings s;
    const Status st = ReadSettingsFile(s, dir.file("t.tvs"), nullptr);
    EXPECT_FALSE(st.ok()) << "a no-break space makes no number";
    EXPECT_TRUE(st.error().contains("Nobt")) << st.error().toStdString();
}

TEST(SettingsFile, DamagedFilesChangeNothing)
{
    TempFolder dir;
    const QByteArray good = fileWith(335, {{5, "1111"}});
    IntercomSettings reference;
    // Unlike the 1111 in the file, so even a partly applied read would show.
    reference.setText("Edit1", "2222");
    CommLog log(dir.path());
    ASSERT_TRUE(log.StartLog().ok());

    for (int size = 0; size < good.size(); ++size) {
        // 328 * 50 = 16400 and 334 * 50 = 16700 are the two shorter sizes that are accepted. Every
        // other cut fails, also one that falls between two records.
        if (size == 16400 || size == 16700)
            continue;
        dir.write("cut.tvs", good.left(size));
        IntercomSettings s = reference;
        const Status st = ReadSettingsFile(s, dir.file("cut.tvs"), &log);
        ASSERT_FALSE(st.ok()) << size;
        ASSERT_EQ(s, reference) << size;
    }

    IntercomSettings s = reference;
    // Record 5 is valid and comes long before the bad number in record 90, yet Edit1 must keep
    // 2222: nothing may be applied until the whole file has proved readable.
    dir.write("bad.tvs", fileWith(335, {{5, "1111"}, {90, "one"}}));
    const Status st = ReadSettingsFile(s, dir.file("bad.tvs"), &log);
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains("Dcma")) << st.error().toStdString();
    EXPECT_EQ(s, reference);

    dir.write("missing.tvs", {});
    QFile::remove(dir.file("missing.tvs"));
    EXPECT_FALSE(ReadSettingsFile(s, dir.file("missing.tvs"), &log).ok());
}

TEST(SettingsFile, FailedSaveKeepsThePreviousFile)
{
    TempFolder dir;
    IntercomSettings s;
    ASSERT_TRUE(WriteSettingsFile(s, dir.file("keep.tvs"), nullptr).ok());
    const QByteArray before = dir.read("keep.tvs");

    // A disk that fills up in the middle of the save: writes past 4 KiB fail.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process, so the old one is kept for restoring. The signal is
    // ignored because its default action would end the test program instead of letting the write
    // fail.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers just the soft limit, since an unprivileged process could not raise the hard one
    // again. A full file of 16750 bytes does not fit into 4096.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    s.setText("Edit1", "9999");
    const Status st = WriteSettingsFile(s, dir.file("keep.tvs"), nullptr);
    // Restored before the checks, so that nothing after the save runs under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(st.ok());
    EXPECT_EQ(dir.read("keep.tvs"), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.tvs"}) << "no temporary file is left behind";
}

TEST(SettingsFile, LogsReadAndWrite)
{
    TempFolder dir;
    CommLog log(dir.path());
    ASSERT_TRUE(log.StartLog().ok());
    IntercomSettings s;
    // The results are not looked at here; the test is about the line that each call adds to the
    // log.
    WriteSettingsFile(s, dir.file("x.tvs"), &log);
    ReadSettingsFile(s, dir.file("x.tvs"), &log);
    log.StopLog();
    const QByteArray text = dir.read(CommLog::kFileName);
    EXPECT_TRUE(text.contains("Write file: " + dir.file("x.tvs").toLatin1() + "\r\n"));
    EXPECT_TRUE(text.contains("Read file: " + dir.file("x.tvs").toLatin1() + "\r\n"));
}

TEST(SettingsFile, FileNameRule)
{
    // The letter case of the extension does not matter and a blank after it is accepted, but a.TVS
    // is refused in spite of its extension. In y.tvs.bak the last extension decides.
    const std::pair<const char *, bool> cases[] = {
        {"/home/u/settings.tvs", true}, {"/x/SETTINGS.TvS", true}, {"a.TVS", false}, {"abcd.TVS ", true},
        {"/x/settings.txt", false},     {"/x/noextension", false}, {"/x/y.tvs.bak", false},
    };
    for (auto [path, ok] : cases)
        EXPECT_EQ(IsSettingsFileName(QString::fromLatin1(path)), ok) << path;
}
