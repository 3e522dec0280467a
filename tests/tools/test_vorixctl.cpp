/*
 * Exercises the command line tool from outside, as a separate process, on settings files that need
 * no device. Each test gets a fresh scratch folder seeded with the program's data files, runs
 * commands through vorixctl() or ctl(), and judges them by exit code, output and the bytes left on
 * disk. Exit code 0 stands for success, 1 for a diff that found differences, and 2 for refused
 * input or wrong usage. Several tests feed the output of one command to the next, so new has to
 * work before set, show or diff can be judged.
 */
#include "program_version.h"
#include "record_file.h"
#include "temp_folder.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct CtlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A program folder seeded with the shipped language files and templates.
class VorixctlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.seedProgramFolder();
    }

    // Passes the arguments unchanged, so commands run this way name no program folder unless the
    // test adds one; ctl() puts the scratch folder in front.
    CtlRun vorixctl(QStringList args) const
    {
        QProcess p;
        p.setProgram(QDir(VORIX_PROGRAM_DIR).filePath("vorixctl"));
        p.setArguments(args);
        p.start();
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
    }
    CtlRun ctl(QStringList args) const { return vorixctl(QStringList{"--folder", folder.path()} + args); }

    // Runs show and picks the line whose second tab-separated field is the tag. The exit code is
    // not looked at: a failed show has no matching line and comes back as "<missing>", which then
    // fails the caller's comparison.
    QString valueOf(const QString &file, const QString &tag) const
    {
        const CtlRun r = vorixctl({"show", file});
        for (const QString &line : r.out.split('\n')) {
            const QStringList f = line.split('\t');
            if (f.size() == 3 && f[1] == tag)
                return f[2];
        }
        return "<missing>";
    }

    TempFolder folder;
};

} // namespace

TEST_F(VorixctlTest, NewWritesTheModelDefaultsAndShowListsThem)
{
    const QString file = folder.file("new.tvs");
    const CtlRun r = ctl({"new", "-o", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 335 records of 50 bytes each, the same 335 that show lists below, one to a line.
    EXPECT_EQ(folder.read("new.tvs").size(), 16750);
    EXPECT_FALSE(QFile::exists(folder.file("Config.ini"))) << "the command line does not create Config.ini";

    const CtlRun show = vorixctl({"show", file});
    ASSERT_EQ(show.exitCode, 0);
    const QStringList lines = show.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 335);
    EXPECT_EQ(lines[0].left(7), "1\tDial\t");
    EXPECT_EQ(lines[74], "75\tDton\t100");
    EXPECT_EQ(lines[128], "129\tModl\t0");
    EXPECT_EQ(lines[334].left(9), "335\tMutA\t");

    const CtlRun json = vorixctl({"show", "--json", file});
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.out.startsWith("{\"Dial\": \"")) << json.out.left(40).toStdString();
    EXPECT_TRUE(json.out.contains("\"Dton\": \"100\""));
}

TEST_F(VorixctlTest, OptionsMayStandBeforeOrAfterTheCommand)
{
    ASSERT_EQ(vorixctl({"--folder", folder.path(), "--model", "2", "new", "-o", folder.file("a.tvs")}).exitCode, 0);
    ASSERT_EQ(vorixctl({"new", "-o", folder.file("b.tvs"), "--model", "2", "--folder", folder.path()}).exitCode, 0);
    EXPECT_EQ(folder.read("a.tvs"), folder.read("b.tvs"));
    EXPECT_EQ(valueOf(folder.file("a.tvs"), "Modl"), "2");

    // With Intercom=2 remembered and no --model given, the result must equal the file made with
    // --model 2 above.
    folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=2\r\n");
    ASSERT_EQ(ctl({"new", "-o", folder.file("c.tvs")}).exitCode, 0);
    EXPECT_EQ(folder.read("a.tvs"), folder.read("c.tvs")) << "the remembered model is the default";

    EXPECT_EQ(ctl({"new", "-o", folder.file("d.tvs"), "--model", "31"}).exitCode, 2);
    EXPECT_FALSE(QFile::exists(folder.file("d.tvs")));
}

TEST_F(VorixctlTest, SetTakesValuesAsTheyWouldBeTyped)
{
    const QString base = folder.file("base.tvs");
    ASSERT_EQ(ctl({"--model", "1", "new", "-o", base}).exitCode, 0);
    const QString out = folder.file("out.tvs");
    // Settings can be named by control, such as Edit59, or by tag, such as Dmez. Values are
    // normalised on the way in: 125 is stored as 130, 35 as 40, 7* as *7, h12k-x as *12# and 7 as
    // 07.
    const CtlRun r = ctl({"set", base, "Edit59=125", "Dmez=35", "Edit2=7*", "Mode=0", "RadioButton31=1",
                       "ComboBox4=3", "CheckBox3=0", "Edit92=h12k-x", "Edit63=7", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::pair<const char *, const char *> expected[] = {
        {"Dton", "130"}, {"Dmez", "40"}, {"Khg1", "*7"}, {"Mode", "0"}, {"Mor1", "1"},
        {"Ldtt", "3"},   {"Scli", "0"},  {"M001", "*12#"}, {"Ti01", "07"},
    };
    for (auto [tag, value] : expected)
        EXPECT_EQ(valueOf(out, tag), QString::fromLatin1(value)) << tag;

    const CtlRun diff = vorixctl({"diff", base, out});
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_TRUE(diff.out.contains("Dton\t100\t130\n")) << diff.out.toStdString();
    // Nine assignments, nine lines: each one changed its setting, and no other setting moved along
    // with them.
    EXPECT_EQ(diff.out.count('\n'), 9);
}

TEST_F(VorixctlTest, RefusedValuesWriteNothing)
{
    const QString base = folder.file("base.tvs");
    ASSERT_EQ(ctl({"new", "-o", base}).exitCode, 0);
    const QString out = folder.file("out.tvs");
    struct Case { const char *assignment; const char *message; };
    const Case cases[] = {
        {"Edit2=5", "Code must be 2 digits or blank"},
        {"Edit17=3", "Code must be 2 to 6 digits or blank"},
        {"Pass=12", "Password must have 4 digits"},
        {"Nothing=1", "unknown setting"},
        {"Mode=2", "takes a member index"},
        {"RadioButton34=1", "not available"},
        {"RadioButton30=0", "value 1"},
        {"ComboBox4=13", "item index"},
        {"CheckBox3=yes", "0 or 1"},
        {"Edit59", "SETTING=VALUE"},
    };
    for (const Case &c : cases) {
        // The valid Dton=120 stands before the bad assignment, so a tool that saved what it had
        // accepted so far would leave an output file and fail the test.
        const CtlRun r = ctl({"set", base, "Dton=120", c.assignment, "-o", out});
        EXPECT_EQ(r.exitCode, 2) << c.assignment;
        EXPECT_TRUE(r.err.contains(c.message)) << c.assignment << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << "one line on stderr";
        EXPECT_FALSE(QFile::exists(out)) << c.assignment;
    }
}

TEST_F(VorixctlTest, FilesRoundTripByteForByteAndDiffAgrees)
{
    const QString a = folder.file("a.tvs");
    ASSERT_EQ(ctl({"--model", "3", "new", "-o", a}).exitCode, 0);
    const QString b = folder.file("b.tvs");
    // The assignment leaves the stored value as it was, so equal files show that loading and
    // saving reproduce all the bytes, not just the settings.
    ASSERT_EQ(ctl({"set", a, "Dial=0", "-o", b}).exitCode, 0);
    EXPECT_EQ(folder.read("a.tvs"), folder.read("b.tvs"));
    const CtlRun diff = vorixctl({"diff", a, b});
    EXPECT_EQ(diff.exitCode, 0);
    EXPECT_TRUE(diff.out.isEmpty());
}

TEST_F(VorixctlTest, DamagedFilesAreRefusedByEveryCommand)
{
    const QString good = folder.file("good.tvs");
    ASSERT_EQ(ctl({"new", "-o", good}).exitCode, 0);
    const QByteArray bytes = folder.read("good.tvs");

    QByteArray badList = bytes;
    // Overwrites the 72nd record, at byte 3550, with one of the same length. The file size stays
    // right, so only the content can get it refused.
    badList.replace(71 * 50, 50, encodeFixedRecord({"Foft", "two"}));
    QList<QByteArray> damaged = {badList};
    // 16399 and 16401 lie either side of 328 whole records, 16699 and 16701 either side of 334,
    // and 16749 is one byte short of a full file. Exactly 50 bytes make one whole record, which is
    // not enough either.
    for (int size : {0, 1, 49, 50, 16399, 16401, 16699, 16701, 16749})
        damaged << bytes.left(size);

    const QString out = folder.file("out.tvs");
    // The output file already exists, so a set that opened it for writing before checking its
    // input would destroy this text and be noticed at the end.
    folder.write("out.tvs", "previous");
    for (const QByteArray &content : damaged) {
        folder.write("bad.tvs", content);
        const QString bad = folder.file("bad.tvs");
        for (const QStringList &args : {QStringList{"show", bad}, QStringList{"diff", good, bad},
                                        QStringList{"set", bad, "Dton=120", "-o", out}}) {
            const CtlRun r = ctl(args);
            EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << " size " << content.size();
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        }
    }
    EXPECT_EQ(folder.read("out.tvs"), "previous");
    // A file that does not exist ends with the same exit code as a damaged one.
    EXPECT_EQ(ctl({"show", folder.file("none.tvs")}).exitCode, 2);
}

TEST_F(VorixctlTest, HelpAndUsage)
{
    EXPECT_EQ(vorixctl({"--help"}).exitCode, 0);
    for (const char *command : {"new", "show", "set", "diff"}) {
        const CtlRun r = vorixctl({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(r.out.startsWith("Usage: vorixctl")) << command;
    }
    // Wrong usage ends in 2: no command, an unknown command, an unknown option, a missing output
    // file, and -o without its value.
    EXPECT_EQ(vorixctl({}).exitCode, 2);
    EXPECT_EQ(vorixctl({"frobnicate"}).exitCode, 2);
    EXPECT_EQ(vorixctl({"show", "--bogus", "x.tvs"}).exitCode, 2);
    EXPECT_EQ(vorixctl({"new"}).exitCode, 2);
    EXPECT_EQ(vorixctl({"new", "-o"}).exitCode, 2);
}

TEST_F(VorixctlTest, BothProgramsPrintTheOneVersionText)
{
    const CtlRun ctl = vorixctl({"--version"});
    EXPECT_EQ(ctl.exitCode, 0);
    // The whole output is compared, line end included, so any extra text fails the test.
    EXPECT_EQ(ctl.out, "vorixctl " + ProgramVersionText() + "\n");

    QProcess p;
    p.setProgram(QDir(VORIX_PROGRAM_DIR).filePath("VorixSet"));
    p.setArguments({"--version"});
    p.start();
    // A program that ignored the option and kept running would fail here after 60 seconds, before
    // its exit code is read.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()), "VorixSet " + ProgramVersionText() + "\n");
}
