/*
 * Drives vorixctl against a running vorix-emulator and checks the longer procedures: verify,
 * backup, compare, writing only changes, and provisioning several units. Each test starts from two
 * settings files made in SetUp, base.tvs with the defaults and a.tvs with a few changed values.
 * Results are cross-checked from both ends, through the tool's exit status and output and through
 * what the emulator recorded in its state file or its log of transfers.
 */
#include "emulator_process.h"
#include "temp_folder.h"
#include "vorixctl_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using Outcome = ToolOutcome;

// Skipping empty parts drops the piece after the final newline, so the size of the list is the
// number of lines with text.
QStringList lines(const QString &text)
{
    return text.split('\n', Qt::SkipEmptyParts);
}

// Verify, backup, compare and production runs against vorix-emulator on a pseudo-terminal,
// unpaced. The emulator tells what it received in its --received file.
class WorkflowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.seedProgramFolder();
        folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n");
        ASSERT_EQ(vorixctl({"new", "-o", file("base.tvs")}).exitCode, 0);
        // Values as the intercom gives them back, so that what is read equals what was written.
        const Outcome set = vorixctl({"set", file("base.tvs"), "Edit7=1", "Edit12=1", "Edit59=150", "Edit92=0123456789",
                                      "Edit290=99P1", "-o", file("a.tvs")});
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing a.tvs.
        ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    }

    Outcome vorixctl(const QStringList &args) const { return runVorixctl(folder.path(), args); }
    QString file(const QString &name) const { return folder.file(name); }
    QStringList received() const { return lines(QString::fromLatin1(folder.read("received.txt"))); }
    // The report is polled while the run is still going, so a file not yet created counts as one
    // without lines.
    QStringList report() const
    {
        return QFile::exists(file("report.csv")) ? lines(QString::fromUtf8(folder.read("report.csv"))) : QStringList();
    }
    // The emulator holds this file open in append mode, so after the file is emptied its next line
    // lands at the new end and not at the old offset.
    void forgetReceived() const { folder.write("received.txt", {}); }

    TempFolder folder;
};

QStringList matching(const QStringList &lines, const QString &pattern)
{
    return lines.filter(QRegularExpression(pattern));
}

// The raw bytes of an emulator state file: its [Block] and [Numbers] sections.
QString memorySections(const QByteArray &state)
{
    // Whatever the state file holds before [Block] is left out of comparisons. Without such a
    // section the whole text is returned.
    const QString text = QString::fromLatin1(state);
    return text.mid(text.indexOf("[Block]"));
}

} // namespace

TEST_F(WorkflowCommandsTest, VerifyPassesOnACleanWriteAndFailsOnACorruptedByte)
{
    struct Case {
        QStringList emulator;
        const char *command;
        int exitCode;
        QString out;
        QString err;
    };
    // The fault flips the lowest bit of the stored byte: 15 is binary 1111 and becomes 1110, which
    // is 14 and reads back as 140. The output line holds the setting, the value written and the
    // value read.
    const Case cases[] = {
        {{}, "write-all", 0, "", ""},
        // Edit59 150 ms is sent as 15; the intercom keeps 14.
        {{"--fault", "corrupt-byte=42"}, "write-params", 1, "Dton\t150\t140\n",
         "vorixctl: Settings that differ from what was written: 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.emulator.join(' ').toStdString());
        EmulatorProcess emulator(c.emulator);
        // A difference found by --verify gives exit status 1 although the write itself went
        // through.
        const Outcome r = vorixctl({"--port", emulator.pty(), c.command, file("a.tvs"), "--verify", "--yes"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(WorkflowCommandsTest, TheBackupHoldsWhatTheIntercomHeldBeforeTheWrite)
{
    EmulatorProcess emulator({"--state", file("intercom.ini")});
    ASSERT_EQ(vorixctl({"--port", emulator.pty(), "write-all", file("a.tvs"), "--yes"}).exitCode, 0);
    ASSERT_EQ(vorixctl({"--port", emulator.pty(), "read-all", "-o", file("before.tvs")}).exitCode, 0);
    // Taken before the second write, this is the reference for both the change and the restoration
    // checked below.
    const QString held = memorySections(folder.read("intercom.ini"));

    ASSERT_EQ(vorixctl({"--port", emulator.pty(), "write-params", file("base.tvs"), "--yes", "--backup", file("backup.tvs")}).exitCode, 0);
    // Without this check the last comparison would also pass if write-params had done nothing.
    ASSERT_NE(memorySections(folder.read("intercom.ini")), held) << "the write changed the intercom";
    const Outcome same = vorixctl({"diff", file("before.tvs"), file("backup.tvs")});
    EXPECT_EQ(same.exitCode, 0) << same.out.toStdString();

    // Writing the backup's parameters back gives the intercom its bytes again.
    ASSERT_EQ(vorixctl({"--port", emulator.pty(), "write-params", file("backup.tvs"), "--yes"}).exitCode, 0);
    EXPECT_EQ(memorySections(folder.read("intercom.ini")), held);
}

TEST_F(WorkflowCommandsTest, ABackupThatCannotBeMadeStopsTheWrite)
{
    EmulatorProcess emulator({"--fault", "silent", "--state", file("intercom.ini")});
    // The emulator saves its memory before it prints the terminal's path, so there is a state to
    // compare with even though nothing has been written yet.
    const QByteArray before = folder.read("intercom.ini");
    // With the silent fault, requests still take effect although no answer comes. A write sent in
    // spite of the failed backup would therefore show up in the state file.
    const Outcome r = vorixctl({"--port", emulator.pty(), "write-all", file("a.tvs"), "--yes", "--backup", file("b.tvs")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "vorixctl: The backup could not be read from the intercom: Communication error - intercom is not "
              "connected Nothing was written.\n");
    EXPECT_FALSE(QFile::exists(file("b.tvs")));
    EXPECT_EQ(folder.read("intercom.ini"), before);
    // A backup name ending in .txt is refused as bad usage, status 2, where the failed read above
    // gives status 1.
    EXPECT_EQ(vorixctl({"--port", emulator.pty(), "write-all", file("a.tvs"), "--backup", file("b.txt")}).exitCode, 2);
}

TEST_F(WorkflowCommandsTest, AWriteNotConfirmedWritesAndSavesNothing)
{
    EmulatorProcess emulator({"--received", file("received.txt")});
    for (const char *option : {"--verify", "--changed-only"}) {
        // --yes is left out, and neither --verify nor --changed-only may stand in for it. The
        // backup must not be made either, which the missing b.tvs shows at the end.
        const Outcome r = vorixctl({"--port", emulator.pty(), "write-all", file("a.tvs"), option, "--backup", file("b.tvs")});
        EXPECT_EQ(r.exitCode, 2) << option;
        EXPECT_TRUE(r.err.contains("not confirmed: nothing was written")) << r.err.toStdString();
    }
    const Outcome run = vorixctl({"--port", emulator.pty(), "provision", file("a.tvs")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("not confirmed: nothing was written")) << run.err.toStdString();
    // Only writes are ruled out; reads may have taken place before the refusal.
    EXPECT_TRUE(matching(received(), "^wrote").isEmpty());
    EXPECT_FALSE(QFile::exists(file("b.tvs")));
}

TEST_F(WorkflowCommandsTest, CompareAndChangedOnlyWriteExactlyTheBlockAndTheTwoRecords)
{
    EmulatorProcess emulator({"--received", file("received.txt")});
    const Outcome first = vorixctl({"--port", emulator.pty(), "write-all", file("a.tvs"), "--yes"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();

    // One parameter and two numbers.
    ASSERT_EQ(vorixctl({"set", file("a.tvs"), "Edit59=160", "Edit93=5", "Edit290=7", "-o", file("b.tvs")}).exitCode, 0);
    const Outcome differ = vorixctl({"compare", file("b.tvs"), "--port", emulator.pty()});
    EXPECT_EQ(differ.exitCode, 1) << differ.err.toStdString();
    // The columns are the name, the value in the file and the value in the intercom. The empty
    // third column of M002 means the intercom holds no number there.
    EXPECT_EQ(differ.out, "Dton\t160\t150\nM002\t5\t\nM198\t7\t99P1\n");
    EXPECT_EQ(differ.err, "");

    // Clears the 199 lines of the first full write and those of the compare, so that the counts
    // below belong to the next command alone.
    forgetReceived();
    const Outcome r = vorixctl({"--port", emulator.pty(), "write-all", file("b.tvs"), "--changed-only", "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList got = received();
    // Record numbers skip 100, the valid ones being 1-99 and 101-199. M002 is therefore record 2,
    // but M198 is record 199.
    EXPECT_EQ(matching(got, "^wrote"), QStringList({"wrote parameters", "wrote record 2", "wrote record 199"}));
    // The whole intercom read to compare, then what was written read back.
    EXPECT_EQ(matching(got, "^read parameters").size(), 2);
    // The comparison reads all 198 records, and the check after the write reads only the two that
    // were written.
    EXPECT_EQ(matching(got, "^read record").size(), 198 + 2);
    // The order matters as well: the read back has to come after the writes, at the very end of
    // the log.
    EXPECT_EQ(got.mid(got.size() - 3), QStringList({"read parameters", "read record 2", "read record 199"}));

    const Outcome equal = vorixctl({"--port", emulator.pty(), "compare", file("b.tvs")});
    EXPECT_EQ(equal.exitCode, 0) << equal.out.toStdString() << equal.err.toStdString();
    EXPECT_EQ(equal.out, "");
}

TEST_F(WorkflowCommandsTest, CompareKeepsTroubleApartFromDifference)
{
    // Status 1 is kept for a real difference. An intercom that does not answer or a port that
    // cannot be opened gives 3, and a missing file or argument gives 2, so a script can tell them
    // apart.
    EmulatorProcess silent({"--fault", "silent"});
    const Outcome r = vorixctl({"--port", silent.pty(), "compare", file("a.tvs")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "vorixctl: The intercom could not be read: Communication error - intercom is not connected\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(vorixctl({"--port", "/dev/ttyNOPE9", "compare", file("a.tvs")}).exitCode, 3);
    EXPECT_EQ(vorixctl({"--port", silent.pty(), "compare", file("missing.tvs")}).exitCode, 2);
    EXPECT_EQ(vorixctl({"--port", silent.pty(), "compare"}).exitCode, 2);

    const Outcome help = vorixctl({"compare", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *left : {"28 ", "30, 31", "256 "})
        EXPECT_TRUE(help.out.contains(left)) << left;
}

TEST_F(WorkflowCommandsTest, ProvisionWritesAndVerifiesEachOfThreeIntercoms)
{
    EmulatorProcess emulator({"--units", "3", "--received", file("received.txt")});
    // The run keeps waiting for another unit and does not end by itself, so it needs a process
    // that can be watched and then stopped, not a helper that returns an outcome.
    QProcess run;
    run.setProgram(QDir(VORIX_PROGRAM_DIR).filePath("vorixctl"));
    run.setArguments({"--folder", folder.path(), "--port", emulator.pty(), "provision", file("a.tvs"), "--yes", "--verify",
                      "--set-clock", "--report", file("report.csv"), "--backups", file("Backups")});
    // Nobody can answer a prompt here; the confirmation has to come from --yes.
    run.setStandardInputFile(QProcess::nullDevice());
    run.start();
    ASSERT_TRUE(run.waitForStarted(10000));
    // Each intercom takes half a minute of mandated pauses; the run then waits for a fourth.
    const QDeadlineTimer deadline(240000);
    // Ends as soon as the third line is in the report, and gives up early if vorixctl has exited
    // or the four minutes are over.
    while (report().size() < 3 && !deadline.hasExpired() && run.state() == QProcess::Running)
        QThread::msleep(200);
    // On Unix this sends SIGTERM. The run is expected to catch it, print its totals and still exit
    // with 0.
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 0) << err.toStdString();

    const QStringList csv = report();
    // The loop above can also end on the deadline or an early exit, so the size is checked before
    // the lines are indexed.
    ASSERT_EQ(csv.size(), 3) << out.toStdString() << err.toStdString();
    const QStringList printed = lines(out);
    ASSERT_EQ(printed.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const QStringList fields = printed[i].split('\t');
        ASSERT_EQ(fields.size(), 5) << printed[i].toStdString();
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(fields[0]).hasMatch());
        EXPECT_EQ(fields[1], "2.52");
        // The emulator gives unit k a reset count of k, which proves that each line describes a
        // different unit and that they came in order.
        EXPECT_EQ(fields[2], QString::number(i + 1)) << "unit k has been reset k times";
        EXPECT_EQ(fields[3], "verified");
        EXPECT_GT(fields[4].toDouble(), 0);
        // The report holds the same five fields as stdout, separated by commas instead of tabs.
        EXPECT_EQ(csv[i], fields.join(','));
    }
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("3 intercom(s), 3 done, 0 failed")) << err.toStdString();

    const QStringList got = received();
    EXPECT_EQ(matching(got, "^unit"), QStringList({"unit 1", "unit 2", "unit 3"}));
    EXPECT_EQ(matching(got, "^wrote parameters").size(), 3);
    // Three units with 198 records each make 594 writes; a record sent twice or left out would
    // change the sum.
    EXPECT_EQ(matching(got, "^wrote record").size(), 3 * 198);
    // A backup and a verify read per unit.
    EXPECT_EQ(matching(got, "^read parameters").size(), 3 * 2);
    // One file per unit: a backup name used twice would leave fewer than three.
    EXPECT_EQ(QDir(file("Backups")).entryList(QDir::Files).size(), 3);
}
