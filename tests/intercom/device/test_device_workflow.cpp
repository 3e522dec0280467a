/*
 * Runs backup, write, verify, compare and provisioning jobs against emulated intercoms and checks
 * what reached the device, what was reported and which files were saved. The fixture joins a
 * Configurator, a demo DeviceConnection and a DeviceWorkflow on one virtual clock. Starting a job
 * merely queues it: the clock has to be run before the finished callback delivers a result.
 * Faults, counters and stored data live in the emulated device and last through a test, so later
 * steps build on earlier ones. The final test leaves the fixture aside and wires the serial path
 * by hand for a line of three units.
 */
#include "com_port_link.h"
#include "configurator.h"
#include "device_connection.h"
#include "device_workflow.h"
#include "emulated_ftdi_bus.h"
#include "emulated_intercom.h"
#include "emulated_serial_device.h"
#include "intercom_line.h"
#include "link_manager.h"
#include "settings_file.h"
#include "temp_folder.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Fault = EmulatedIntercom::Fault;
using Outcome = WorkflowResult::Outcome;

// Keeps the order of the differences, so comparisons with a list of tags check the order as well.
QStringList tags(const QList<SettingDifference> &diffs)
{
    QStringList out;
    for (const SettingDifference &d : diffs)
        out << d.tag;
    return out;
}

// The program with the demo intercom on its emulated cable, in virtual time: the work runs in
// milliseconds. The model asks the question of Write parameters; the answer is `answer`.
class WorkflowTest : public ::testing::Test {
protected:
    // Config.ini has to be in place before startUp() reads it, and the connection must be open
    // before the workflow is built on it. The callbacks write into fixture members, which a test
    // can then inspect.
    void SetUp() override
    {
        folder.seedProgramFolder();
        folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n");
        program = std::make_unique<Configurator>(folder.path());
        ASSERT_TRUE(program->startUp(false).ok());
        ControllerView view;
        // Reads `answer` when the question is asked, so a test can still change it after SetUp().
        view.askYesNo = [this](const QString &, const QString &) {
            ++questions;
            return answer;
        };
        view.showMessage = [this](const QString &m) { messages << m; };
        connection = std::make_unique<DeviceConnection>(*program, clock, view, DeviceConnection::Kind::Demo, false);
        ASSERT_TRUE(connection->openUsb().ok());
        device().setTransferHandler([this](EmulatedIntercom::Transfer t, int record) {
            // Lets through record writes alone, so recordsWritten lists record numbers in the
            // order they were written.
            if (t == EmulatedIntercom::Transfer::RecordWritten)
                recordsWritten << record;
        });
        WorkflowView wview;
        wview.finished = [this](const WorkflowResult &r) { result = r; };
        wview.stepStarted = [this](WorkflowStep s) { steps << s; };
        workflow = std::make_unique<DeviceWorkflow>(*connection, wview);
    }

    // Usable once SetUp() has opened the connection as Kind::Demo.
    EmulatedIntercom &device() { return *connection->demoIntercom(); }
    IntercomSettings &settings() { return program->settings(); }

    // Runs the job started to its end.
    const WorkflowResult &run()
    {
        // Clears the previous outcome first, otherwise the wait would end at once on an old
        // result. The limit of 600000 ms is ten minutes of virtual time. The returned reference
        // points into the fixture, so the next run() changes what it refers to; copy the result to
        // keep it longer.
        result.reset();
        EXPECT_TRUE(clock.runUntil([this] { return result.has_value(); }, 600000));
        EXPECT_FALSE(workflow->running());
        // Gives the function something lasting to refer to when the job timed out and no result
        // exists.
        static const WorkflowResult none;
        return result ? *result : none;
    }

    // Members are destroyed in reverse order, so the workflow goes before the connection it uses,
    // and the connection before the program and the clock. Keep this order when adding members.
    TempFolder folder;
    VirtualScheduler clock;
    std::unique_ptr<Configurator> program;
    std::unique_ptr<DeviceConnection> connection;
    std::unique_ptr<DeviceWorkflow> workflow;
    std::optional<WorkflowResult> result;
    QList<WorkflowStep> steps;
    QList<int> recordsWritten;
    QStringList messages;
    bool answer = true;
    int questions = 0;
};

} // namespace

TEST_F(WorkflowTest, VerifyAfterWriteFindsWhatTheIntercomDidNotKeep)
{
    // `sent` and `read` are the two sides of the expected difference, and stay empty for the case
    // without one.
    struct Case {
        const char *what;
        std::optional<Fault> fault;
        Outcome outcome;
        QStringList differences;
        QString sent;
        QString read;
    };
    // The tone length is stored in tens of milliseconds: 100 is sent as byte 10, and the corrupted
    // byte 11 reads back as 110. The filler goes from 255 to 254 and has no setting name here, so
    // it is reported by its position, Par.77.
    const Case cases[] = {
        {"kept", std::nullopt, Outcome::Done, {}, {}, {}},
        {"DTMF tone byte corrupted", Fault{Fault::Kind::CorruptByte, 42}, Outcome::Differences, {"Dton"}, "100", "110"},
        {"filler corrupted", Fault{Fault::Kind::CorruptByte, 77}, Outcome::Differences, {"Par.77"}, "255", "254"},
    };
    ASSERT_TRUE(program->log().StartLog().ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same device serves all the cases, so a fault left from the previous one would spoil
        // the next.
        device().clearFaults();
        if (c.fault)
            device().addFault(*c.fault);
        WriteOptions options;
        options.verify = true;
        ASSERT_TRUE(workflow->write(WritePart::Parameters, options));
        const WorkflowResult &r = run();
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        // A failed verify still counts as written: the data went out, and the difference was found
        // afterwards.
        EXPECT_TRUE(r.wrote);
        EXPECT_EQ(r.verified, c.differences.isEmpty());
        EXPECT_EQ(tags(r.differences), c.differences);
        if (!c.differences.isEmpty()) {
            EXPECT_EQ(r.differences[0].ourValue, c.sent);
            EXPECT_EQ(r.differences[0].intercomValue, c.read);
            EXPECT_EQ(r.message, "Settings that differ from what was written: 1");
        } else {
            EXPECT_EQ(r.message, "Verified: the intercom holds what was written");
        }
        // `steps` keeps growing over the cases, so just the last two entries belong to the present
        // one.
        EXPECT_EQ(steps.mid(steps.size() - 2), QList<WorkflowStep>({WorkflowStep::WritingParameters, WorkflowStep::Verifying}));
    }
    // One question for each of the three parameter writes.
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(device().counters().recordReads, 0) << "only the part written is read back";
    // The report is closed before its file is read. Verify lines give our value first, then the
    // intercom's.
    program->log().EndLog();
    const QString log = QString::fromLatin1(folder.read("LOG_comm_file.TXT"));
    EXPECT_TRUE(log.contains("Verify: Dton 100 / 110\r\n")) << log.right(600).toStdString();
    EXPECT_TRUE(log.contains("Verify: Par.77 255 / 254\r\n"));
}

TEST_F(WorkflowTest, VerifyOfNumbersReadsBackEveryRecordWritten)
{
    settings().setText("Edit92", "123");
    device().addFault({Fault::Kind::CorruptByte, 42}); // the block is not written here
    WriteOptions options;
    options.verify = true;
    ASSERT_TRUE(workflow->write(WritePart::Numbers, options));
    const WorkflowResult &r = run();
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(device().counters().recordReads, 198);
    EXPECT_EQ(device().counters().parameterReads, 0);
    EXPECT_EQ(questions, 0) << "numbers need no question";
    // A record is 24 bytes with one digit per byte and 0xFF after the last digit: "123" becomes 1,
    // 2, 3 and 21 bytes of filler.
    EXPECT_EQ(device().record(1), QByteArray("\x01\x02\x03") + QByteArray(21, char(0xFF)));
}

// The device is given values unlike the program's settings, so the backup can be told apart from
// what is written after it. The tone is 150 ms against 100, and record 101 holds 98 against an
// empty number.
TEST_F(WorkflowTest, TheBackupHoldsWhatTheIntercomHeldBeforeTheWrite)
{
    QByteArray block = device().block();
    // Positions in the block count from 1, hence the - 1 for the array index. 15 times 10 ms makes
    // 150.
    block[42 - 1] = char(15); // DTMF tone 150 ms
    ASSERT_TRUE(device().setBlock(block).ok());
    ASSERT_TRUE(device().setRecord(101, QByteArray("\x09\x08") + QByteArray(22, char(0xFF))).ok());
    device().setResets(261);
    const QString backups = folder.file("Backups");

    WriteOptions options;
    options.backup = true;
    options.backupFolder = backups;
    ASSERT_TRUE(workflow->write(WritePart::All, options));
    const WorkflowResult &r = run();
    ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    // The backup must be read before the first write step, or it would hold the new settings.
    EXPECT_EQ(steps.mid(0, 4), QList<WorkflowStep>({WorkflowStep::ReadingBackup, WorkflowStep::ReadingStatus,
                                                    WorkflowStep::WritingParameters, WorkflowStep::WritingNumbers}));
    const QStringList files = QDir(backups).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The name carries the time, the firmware and the reset count of 261 set above.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_fw2\\.52_resets261\\.TVS$").match(files[0]).hasMatch())
        << files[0].toStdString();
    EXPECT_EQ(r.backupPath, QDir(backups).filePath(files[0]));

    // The backup is loaded into a separate object, so the program's own settings stay as they were
    // written.
    IntercomSettings held = settings();
    ASSERT_TRUE(ReadSettingsFile(held, r.backupPath, nullptr).ok());
    EXPECT_EQ(held.text("Edit59"), "150");
    EXPECT_EQ(held.text("Edit102"), "98");
    EXPECT_EQ(quint8(device().block()[42 - 1]), 10) << "then the settings were written";
    EXPECT_EQ(device().record(101), QByteArray(24, char(0xFF)));
}

TEST_F(WorkflowTest, AWriteWhoseBackupFailsDoesNotStart)
{
    // `says` is the beginning of the expected message. In the last case it stops before the
    // reason, which comes from the file system.
    struct Case {
        const char *what;
        std::optional<Fault> fault;
        QString path;
        const char *says;
    };
    const Case cases[] = {
        {"silent intercom", Fault{Fault::Kind::Silent, 0}, folder.file("b.tvs"),
         "The backup could not be read from the intercom: Communication error - intercom is not connected"},
        {"no valid block", Fault{Fault::Kind::Garbage, 0}, folder.file("b.tvs"),
         "The backup could not be read from the intercom: Error reading data - EEPROM"},
        {"no folder for the file", std::nullopt, folder.file("missing/b.tvs"), "The backup could not be saved: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        device().clearFaults();
        if (c.fault)
            device().addFault(*c.fault);
        WriteOptions options;
        options.backup = true;
        options.backupPath = c.path;
        options.verify = true;
        ASSERT_TRUE(workflow->write(WritePart::All, options));
        const WorkflowResult &r = run();
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_TRUE(r.message.startsWith(c.says)) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith(" Nothing was written.")) << r.message.toStdString();
        EXPECT_FALSE(r.wrote);
        // The counters run on through the cases, so zero here also covers the cases before.
        EXPECT_EQ(device().counters().parameterWrites + device().counters().recordWrites, 0);
        EXPECT_FALSE(QFile::exists(c.path));
    }
}

TEST_F(WorkflowTest, CompareThenWriteOnlyWhatDiffersAndVerifyIt)
{
    // Brings the intercom level with the program first, so that later comparisons show just the
    // edits made here.
    ASSERT_TRUE(workflow->write(WritePart::All, {}));
    ASSERT_EQ(run().outcome, Outcome::Done);
    ASSERT_TRUE(workflow->compare());
    EXPECT_EQ(run().outcome, Outcome::Done);
    EXPECT_EQ(result->message, "The intercom holds the same settings");

    settings().setText("Edit59", "150");
    settings().setText("Edit92", "5");
    settings().setText("Edit290", "6");
    ASSERT_TRUE(workflow->compare());
    // Copied rather than referenced, because the next run() resets the shared result.
    const WorkflowResult compared = run();
    EXPECT_EQ(compared.outcome, Outcome::Differences);
    // Edit92 is number M001 in record 1, while Edit290 is M198 in record 199. Tag numbers and
    // record numbers are therefore not interchangeable.
    EXPECT_EQ(tags(compared.differences), QStringList({"Dton", "M001", "M198"}));
    EXPECT_EQ(compared.message, "Settings that differ from the intercom: 3");
    EXPECT_TRUE(compared.intercom.blockValid());
    EXPECT_EQ(compared.intercom.records.size(), 198);

    const int blocksBefore = device().counters().blocksWritten;
    recordsWritten.clear();
    const int asked = questions;
    ASSERT_TRUE(workflow->writeChanged(WritePart::All, {}));
    const WorkflowResult &r = run();
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    // Verified although the options did not ask for it: writeChanged() was called with defaults.
    EXPECT_TRUE(r.verified);
    // Counted against the value taken before the job, as the full write at the start already sent
    // a block.
    EXPECT_EQ(device().counters().blocksWritten, blocksBefore + 1);
    EXPECT_EQ(recordsWritten, QList<int>({1, 199}));
    EXPECT_EQ(questions, asked + 1) << "the block is written, so the question is asked";

    // Nothing left to write, nothing written, no question.
    ASSERT_TRUE(workflow->writeChanged(WritePart::All, {}));
    EXPECT_EQ(run().message, "Nothing to write: the intercom holds these settings already");
    EXPECT_EQ(device().counters().blocksWritten, blocksBefore + 1);
    EXPECT_EQ(questions, asked + 1);

    // Only numbers differ: no block and no question.
    settings().setText("Edit93", "7");
    recordsWritten.clear();
    ASSERT_TRUE(workflow->writeChanged(WritePart::All, {}));
    EXPECT_EQ(run().outcome, Outcome::Done);
    EXPECT_EQ(recordsWritten, QList<int>({2}));
    EXPECT_EQ(device().counters().blocksWritten, blocksBefore + 1);
    EXPECT_EQ(questions, asked + 1);
}

// Four settings differ and two are chosen. The intercom contents from the comparison are handed
// over with them, so that the settings left out can keep the device's values.
TEST_F(WorkflowTest, WriteSelectedWritesTheChosenSettingsAlone)
{
    ASSERT_TRUE(workflow->write(WritePart::All, {}));
    ASSERT_EQ(run().outcome, Outcome::Done);
    settings().select("RadioButton2");
    settings().setText("Edit59", "150");
    settings().setText("Edit92", "5");
    settings().setText("Edit290", "6");
    ASSERT_TRUE(workflow->compare());
    const WorkflowResult compared = run();
    ASSERT_EQ(tags(compared.differences), QStringList({"Dial", "Dton", "M001", "M198"}));

    recordsWritten.clear();
    WriteOptions options;
    options.verify = true;
    // Indexes 1 and 3 pick Dton and M198 from the four tags checked above.
    ASSERT_TRUE(workflow->writeSelected({compared.differences[1], compared.differences[3]}, compared.intercom, options));
    const WorkflowResult &r = run();
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(recordsWritten, QList<int>({199}));
    EXPECT_EQ(quint8(device().block()[42 - 1]), 15);
    EXPECT_EQ(quint8(device().block()[1 - 1]), 0) << "the dialling, not chosen, stays the intercom's";

    ASSERT_TRUE(workflow->compare());
    // A fresh comparison still lists the two settings left out, which shows that they were neither
    // written nor changed in the program.
    EXPECT_EQ(tags(run().differences), QStringList({"Dial", "M001"}));
}

TEST_F(WorkflowTest, AnsweringNoWritesNothing)
{
    answer = false;
    WriteOptions options;
    options.backup = true;
    options.backupPath = folder.file("b.tvs");
    ASSERT_TRUE(workflow->write(WritePart::All, options));
    EXPECT_EQ(run().outcome, Outcome::Declined);
    // The sum would catch even a read, so a refusal leaves the parameters untouched in both
    // directions.
    EXPECT_EQ(device().counters().parameterReads + device().counters().parameterWrites, 0) << "asked before the backup";
    EXPECT_FALSE(QFile::exists(folder.file("b.tvs")));
    EXPECT_FALSE(connection->controller().chainPending());
}

TEST_F(WorkflowTest, OneJobAtATimeAndAnUnreadableIntercomIsNoComparison)
{
    device().addFault({Fault::Kind::Silent, 0});
    ASSERT_TRUE(workflow->compare());
    // The clock has not run since the first compare(), so that job is still pending and further
    // starts are refused by returning false.
    EXPECT_FALSE(workflow->compare());
    EXPECT_FALSE(workflow->write(WritePart::All, {}));
    EXPECT_TRUE(connection->controller().chainPending());
    const WorkflowResult &r = run();
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.message, "The intercom could not be read: Communication error - intercom is not connected");
    // The failed job must also leave the chain free.
    EXPECT_FALSE(connection->controller().chainPending());
}

// Names carry the time to the second and virtual time passes quickly, so both backups can fall
// into the same second. Two files must exist all the same, the second not replacing the first.
TEST_F(WorkflowTest, BackupAloneSavesANewFileEachTime)
{
    const QString backups = folder.file("Backups");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(workflow->backup({}, backups));
        const WorkflowResult &r = run();
        ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
        EXPECT_TRUE(r.message.startsWith("Backup saved: ")) << r.message.toStdString();
    }
    EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(device().counters().parameterWrites + device().counters().recordWrites, 0);
}

TEST(BackupNaming, DateTimeFirmwareAndResetsInAFileNameOfItsOwn)
{
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 20, 30));
    EXPECT_EQ(BackupFileName(at, "2.52", "261"), "2025-06-15_10-20-30_fw2.52_resets261.TVS");
    // An empty firmware becomes "unknown", and the slash in "7/8" becomes an underscore because it
    // would split the file name into a path.
    EXPECT_EQ(BackupFileName(at, "", "7/8"), "2025-06-15_10-20-30_fwunknown_resets7_8.TVS");
    EXPECT_TRUE(IsSettingsFileName(BackupFileName(at, "2.52", "0")));
    EXPECT_TRUE(BackupFolder().endsWith("/VorixSet/Backups")) << BackupFolder().toStdString();
}

// A production run over a line of intercoms, in virtual time.
TEST(Provision, EachIntercomOfTheLineIsBackedUpWrittenVerifiedAndReported)
{
    TempFolder folder;
    folder.seedProgramFolder();
    folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n");
    Configurator program(folder.path());
    ASSERT_TRUE(program.startUp(false).ok());
    program.settings().setText("Edit92", "555");

    VirtualScheduler clock;
    // The line calls this with the unit's number, counted from 1. Using it as the reset count lets
    // the reports below be matched to their units.
    IntercomLine line(clock, 3, [](EmulatedIntercom &unit, int number) {
        unit.setResets(number);
        // The second unit keeps one byte wrong: its verify fails, and the run goes on.
        if (number == 2)
            unit.addFault({Fault::Kind::CorruptByte, 42});
    });
    // The serial path, as vorix-emulator's terminal is reached: its port closes after every
    // number sequence, and the work must open it again.
    EmulatedSerialDevice serial(line);
    ComPortLink port(serial);
    port.setPortName("ttyV0");
    ASSERT_TRUE(port.pripojCOMport().ok());
    EmulatedFtdiBus bus(&clock, false);
    LinkManager link(bus);
    link.setPortMode(LinkManager::kComPath);
    link.setLinkEnabled(true);
    link.setPollAllowed(true);
    // The controller gets the port through a callback and the link's access object, so the link
    // must already be set to the COM path and enabled.
    CommController controller(clock, program.settings(), program.log(),
                              [&](const TextKey &k) { return program.texts().resolve(k); },
                              link.controllerAccess([&]() -> LinkPort * { return &port; }), {});
    // Connected after the controller is built, since the callback refers to it. Without this the
    // replies would not reach the controller.
    port.dataReceived = [&](int count) { controller.onDataReceived(count); };

    bool ended = false;
    // The first two callbacks stay empty; the third notes the end of the whole run, not of a
    // single unit.
    DeviceWorkflow workflow(controller, program, clock, {{}, {}, [&](const WorkflowResult &) { ended = true; }});
    QList<ProvisionUnit> units;
    int waits = 0;
    ProvisionOptions options;
    options.verify = true;
    options.setClock = true;
    options.backupFolder = folder.file("Backups");
    // The first callback counts the waits for an intercom, the second collects a report per
    // finished unit.
    ASSERT_TRUE(workflow.provision(options, {[&] { ++waits; }, [&](const ProvisionUnit &u) { units << u; }}));
    // Up to one hour of virtual time for the three units.
    ASSERT_TRUE(clock.runUntil([&] { return units.size() == 3; }, 3600 * 1000));
    // Ten more seconds let the run move on from the third report to its next wait, giving 3 + 1 =
    // 4 waits.
    clock.advance(10000);
    EXPECT_EQ(waits, 4) << "and now it waits for a fourth";
    EXPECT_FALSE(ended);
    // The run does not end by itself when the units run out: it goes on waiting until it is
    // stopped, and the end is reported once the clock moves again.
    workflow.stop();
    ASSERT_TRUE(clock.runUntil([&] { return ended; }, 1000));

    const QList<Outcome> outcomes = {Outcome::Done, Outcome::Differences, Outcome::Done};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(units[i].resets, QString::number(i + 1));
        EXPECT_EQ(units[i].firmware, "2.52");
        EXPECT_EQ(units[i].result.outcome, outcomes[i]) << units[i].result.message.toStdString();
        // Index 1 is the second unit, the one with the corrupted byte.
        EXPECT_EQ(units[i].result.verified, i != 1);
        EXPECT_TRUE(QFile::exists(units[i].result.backupPath));
        EXPECT_GT(units[i].seconds, 0);
    }
    EXPECT_EQ(tags(units[1].result.differences), QStringList({"Dton"}));
    // Three files: the unit that failed its verify has its backup as well.
    EXPECT_EQ(QDir(folder.file("Backups")).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(controller.unwrittenBytes(), 0) << "every sequence found the port open";
}
