/*
 * Runs a communication controller through complete exchanges with an emulated intercom and checks
 * the outcome from both ends. A test prepares the device and the settings, gives a command and
 * lets virtual time pass; the controller's callbacks count the sequences that ended and collect
 * its messages and questions, and the test then compares the settings with the device's memory and
 * counters. Since time only moves when the clock is run, nothing happens between a command and the
 * next call that advances it. The hooks in the fixture let a test act or take samples in the
 * middle of a sequence. The closing test needs no device: it feeds the remaining-time estimate
 * with times worked out by hand.
 */
#include "comm_controller.h"

#include "comm_log.h"
#include "emulated_ftdi_bus.h"
#include "emulated_intercom.h"
#include "language.h"
#include "link_manager.h"
#include "remaining_time.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The controller driving the emulated intercom over the emulated QARM cable, in virtual time.
class ControllerTest : public ::testing::Test {
protected:
    // Leaves the link connected and enabled with polling allowed, but does not start the
    // controller, so a test can first change the device. Commands also run without start(), as the
    // cable-kind and PC-clock tests show; the status poll test calls it before waiting for
    // replies.
    ControllerTest()
        : device(clock), bus(&clock, true), link(bus), port(link), log(folder.path())
    {
        device.setPaced(true);
        bus.addCable(EmulatedFtdiBus::kQarmCable, &device);
        settings.setModelNames({"Model"});
        settings.setIndex("ComboBox16", 0);
        // This number comes back in the confirmation question of a write, where WriteAll is
        // expected to show it between the arrows.
        settings.setText("Edit91", "2");
        settings.templateState().buttonsLimit = 4;
        for (const char *command : {"Edit53", "Edit281", "Edit291", "Edit292", "Edit293"})
            settings.setText(command, "0000");

        // The callbacks store into members of the fixture through this, and the optional hooks are
        // tested before use because most tests leave them empty.
        ControllerView view;
        view.showMessage = [this](const QString &m) { messages << m; };
        view.askYesNo = [this](const QString &text, const QString &) { questions << text; return answer; };
        view.sequenceEnded = [this] {
            ++sequencesEnded;
            // The end time is stored before the hook runs; the remaining-time test measures its
            // estimates against it.
            lastEndMs = clock.nowMs();
            if (whenSequenceEnded)
                whenSequenceEnded();
        };
        // The progress bar is hidden between the two pauses of EndSequence.
        view.setProgressVisible = [this](bool on) {
            if (!on && whenProgressHidden)
                whenProgressHidden();
        };
        view.statusReceived = [this](const StatusReply &s) { lastStatus = s; ++statusReplies; };
        view.setProgress = [this](int p) {
            // Keeps the highest value, so a bar that is set back later does not hide how far it
            // got.
            maxProgress = qMax(maxProgress, p);
            if (whenProgress)
                whenProgress();
        };
        const LinkAccess access = link.controllerAccess([this]() -> LinkPort * { return &port; });
        controller = std::make_unique<CommController>(
            clock, settings, log, [this](const TextKey &k) { return texts.resolve(k); }, access, view);
        // Counts the calls as well as loading the defaults, so a test can tell one fallback to the
        // defaults from none or several.
        controller->setDefaultsLoader([this] { ++defaultsLoaded; settings.ApplyBuiltInDefaults(); });

        link.ConnectCable();
        link.setPortMode(1);
        link.setLinkEnabled(true);
        link.setPollAllowed(true);
    }

    // Runs until `count` sequences have ended, within a limit of virtual time.
    bool runSequences(int count, qint64 limitMs = 60000)
    {
        // The count is a total since the fixture was built, not a number of further sequences, so
        // a test with several commands passes the earlier total plus one. Read all and Write all
        // end two sequences each, parameters and then phone numbers. Returns false when the limit
        // passes first.
        return clock.runUntil([&] { return sequencesEnded >= count; }, limitMs);
    }

    // Pads a number to the 24 bytes of a record with 0xFF: the codes 01 02 03 are followed by 21
    // filler bytes. The codes must not be longer than 24 bytes, as nothing is cut off.
    QByteArray numberRecord(const QByteArray &codes)
    {
        return codes + QByteArray(24 - codes.size(), char(0xFF));
    }

    // Members are built in this order and the constructor hands earlier ones to later ones: the
    // clock to the device and the bus, the bus to the link, the link to the port. The controller
    // comes after all it refers to, so it is destroyed before them. Keep the order when adding
    // members.
    VirtualScheduler clock;
    EmulatedIntercom device;
    EmulatedFtdiBus bus;
    LinkManager link;
    FtdiLinkPort port;
    TempFolder folder;
    CommLog log;
    IntercomSettings settings;
    LanguageTexts texts;
    std::unique_ptr<CommController> controller;

    QStringList messages, questions;
    bool answer = true;
    int sequencesEnded = 0;
    qint64 lastEndMs = 0;
    std::function<void()> whenProgressHidden;
    std::function<void()> whenProgress;
    std::function<void()> whenSequenceEnded;
    int statusReplies = 0;
    int defaultsLoaded = 0;
    int maxProgress = 0;
    StatusReply lastStatus;
};

} // namespace

TEST_F(ControllerTest, StatusPollReadsTheIntercomAndReleasesTheCable)
{
    device.setClock(QDateTime(QDate(2024, 3, 31), QTime(17, 5, 9)));
    // 261 is 0x0105 and needs more than one byte; a count taken from the low byte alone would show
    // 5.
    device.setResets(261);
    controller->start();
    ASSERT_TRUE(clock.runUntil([&] { return statusReplies > 0; }, 5000));
    EXPECT_EQ(lastStatus.firmwareVersionText, "2.52");
    // The check stops before the seconds because the device's clock runs on while the poll is
    // awaited. From 17:05:09 a wait of at most five seconds stays within the same minute.
    EXPECT_TRUE(lastStatus.intercomTimeText.startsWith("31.03.2024 / 17:05:")) << lastStatus.intercomTimeText.toStdString();
    EXPECT_EQ(lastStatus.resetCountText, "261");
    EXPECT_EQ(link.adapter(), nullptr) << "the cable is closed between polls";
    EXPECT_TRUE(link.pollAllowed());
    ASSERT_TRUE(clock.runUntil([&] { return statusReplies > 3; }, 5000)) << "polling goes on about once a second";
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ControllerTest, ReadAllFillsParametersAndEveryNumberButRecord100)
{
    QByteArray block = EmulatedIntercom::factoryBlock();
    // Block positions are counted from one here, hence the minus one. The byte holds tens of
    // milliseconds, so 16 is expected as 160 in the field.
    block[42 - 1] = char(16);   // DTMF tone 160 ms
    block[16 - 1] = char(3);    // keyboard on position 3
    ASSERT_TRUE(device.setBlock(block).ok());
    // A digit from 1 to 9 is stored as its own value, while 0, *, # and P are 0x0A to 0x0D. The
    // three records are the first, the one just after the skipped record 100, and the last.
    ASSERT_TRUE(device.setRecord(1, numberRecord(QByteArray("\x01\x02\x03", 3))).ok());
    ASSERT_TRUE(device.setRecord(101, numberRecord(QByteArray("\x0A\x0B\x0C\x0D", 4))).ok());
    ASSERT_TRUE(device.setRecord(199, numberRecord(QByteArray("\x09\x09", 2))).ok());

    controller->start();
    controller->ReadAll();
    ASSERT_TRUE(runSequences(2, 120000)) << messages.join('|').toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(settings.text("Edit59"), "160");
    EXPECT_TRUE(settings.isSelected("RadioButton16"));
    EXPECT_EQ(settings.text("Edit92"), "123");
    EXPECT_EQ(settings.text("Edit102"), "0*#P");
    EXPECT_EQ(settings.text("Edit290"), "99");
    EXPECT_EQ(device.counters().parameterReads, 1);
    // Records 1 to 199 without record 100 make 198 reads, with no record asked for twice.
    EXPECT_EQ(device.counters().recordReads, 198);
    EXPECT_EQ(maxProgress, 255);
}

TEST_F(ControllerTest, WriteAllLeavesTheIntercomHoldingTheSettings)
{
    settings.setText("Edit59", "120");
    settings.setText("Edit1", "1234");
    settings.setText("Edit92", "0*#P");
    // F is stored as code 0x0E, so this text becomes 01 02 0E in record 199.
    settings.setText("Edit290", "12F");
    controller->start();
    ASSERT_TRUE(controller->WriteAll());
    ASSERT_TRUE(runSequences(2, 120000)) << messages.join('|').toStdString() ;
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().endsWith("-->>>  2  <<<--"));

    const QByteArray block = device.block();
    EXPECT_EQ(quint8(block[42 - 1]), 12);
    EXPECT_EQ(block.mid(7 - 1, 4), QByteArray("\x01\x02\x03\x04", 4));
    // Position 32 holds a marker that must be 85 after a write. A block read back with 0xFF there
    // is refused, as the damaged block test shows.
    EXPECT_EQ(quint8(block[32 - 1]), 85);
    EXPECT_EQ(device.record(1), numberRecord(QByteArray("\x0A\x0B\x0C\x0D", 4)));
    EXPECT_EQ(device.record(199), numberRecord(QByteArray("\x01\x02\x0E", 3)));
    // Record 2 was given no number, and an empty number is stored as 24 filler bytes.
    EXPECT_EQ(device.record(2), QByteArray(24, char(0xFF)));
    EXPECT_EQ(device.counters().recordWrites, 198);
}

TEST_F(ControllerTest, DecliningTheConfirmationWritesNothing)
{
    answer = false;
    controller->start();
    EXPECT_FALSE(controller->WriteAll());
    // Ten seconds of virtual time would bring out a write that had been queued in spite of the
    // refusal.
    clock.advance(10000);
    EXPECT_EQ(device.counters().parameterWrites, 0);
    EXPECT_EQ(device.counters().recordWrites, 0);
    EXPECT_EQ(sequencesEnded, 0);

    settings.state("Edit91").visible = false;
    // The answer stays at no, so a question asked here by mistake would stop the write and fail
    // the test.
    answer = false;
    EXPECT_TRUE(controller->WriteParameters()) << "no question while the field is hidden";
    ASSERT_TRUE(runSequences(1));
    EXPECT_EQ(device.counters().parameterWrites, 1);
}

TEST_F(ControllerTest, SilentIntercomTimesOutAndCancelsTheSecondHalf)
{
    device.addFault(EmulatedIntercom::Fault{EmulatedIntercom::Fault::Kind::Silent, 0});
    controller->start();
    const qint64 start = clock.nowMs();
    controller->ReadAll();
    ASSERT_TRUE(runSequences(1));
    EXPECT_EQ(messages, QStringList{"Communication error - intercom is not connected"});
    // The message must not come before the full exchange timeout, measured from the command.
    EXPECT_GE(clock.nowMs() - start, CommController::kExchangeTimeoutMs);
    clock.advance(10000);
    EXPECT_EQ(sequencesEnded, 1) << "Read phone numbers never starts";
    EXPECT_EQ(device.counters().recordReads, 0);
}

TEST_F(ControllerTest, RejectedRecordEndsTheWriteWithTheErrorMessage)
{
    device.addFault(EmulatedIntercom::Fault{EmulatedIntercom::Fault::Kind::ErrorOnRecord, 7});
    controller->start();
    controller->WritePhoneNumbers();
    ASSERT_TRUE(runSequences(1));
    EXPECT_EQ(messages, QStringList{"Communication Error  ...E"});
    // Six records are accepted and the seventh is refused. The refused one is counted too, and a
    // write does not try it again.
    EXPECT_EQ(device.counters().recordWrites, 7);
}

TEST_F(ControllerTest, RejectedRecordReadIsRetriedThenGivenUp)
{
    device.addFault(EmulatedIntercom::Fault{EmulatedIntercom::Fault::Kind::ErrorOnRecord, 3});
    controller->start();
    controller->ReadPhoneNumbers();
    ASSERT_TRUE(runSequences(1, 400000));
    EXPECT_EQ(messages, QStringList{"Communication error - phone numbers"});
    // Records 1 and 2 succeed, then record 3 is asked for once and repeated up to the retry limit.
    // Unlike a write, a read does not give up at the first refusal.
    EXPECT_EQ(device.counters().recordReads, 2 + 1 + CommController::kMaxNumberRetries);
}

TEST_F(ControllerTest, DamagedBlockShowsItsMessageAndLoadsTheModelDefaults)
{
    QByteArray badMarker = EmulatedIntercom::factoryBlock();
    badMarker[32 - 1] = char(0xFF);
    device.setBlock(badMarker);
    controller->start();
    // A value that differs from the default of 100, so finding 100 afterwards proves the defaults
    // replaced it.
    settings.setText("Edit59", "150");
    controller->ReadParameters();
    ASSERT_TRUE(runSequences(1));
    EXPECT_EQ(messages, QStringList{"Error reading data - EEPROM\r\n      - default data -"});
    EXPECT_EQ(defaultsLoaded, 1);
    EXPECT_EQ(settings.text("Edit59"), "100");
}

TEST_F(ControllerTest, ClockAndDayNightReachTheIntercom)
{
    controller->start();
    const bool dayBefore = device.dayMode();
    controller->ToggleDayNight();
    ASSERT_TRUE(runSequences(1));
    EXPECT_NE(device.dayMode(), dayBefore);

    const QDateTime at(QDate(2025, 6, 15), QTime(10, 20, 30));
    controller->SetTimeFromPc(at);
    ASSERT_TRUE(runSequences(2));
    // The date and time are rebuilt as UTC so that the time zone of the machine running the test
    // does not enter the difference. Three seconds cover the pauses and the device's clock running
    // on.
    EXPECT_LE(qAbs(device.clock().toSecsSinceEpoch() - QDateTime(at.date(), at.time(), Qt::UTC).toSecsSinceEpoch()), 3);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ControllerTest, SignallingListFollowsTheFirmware)
{
    struct Case { int version; int items; int before; int after; };
    // Version 252 keeps all four entries, while 251 and 230 lose the last one. A selection on the
    // lost entry moves to the new last one, 3 to 2; a selection of 1 stays.
    for (const Case c : {Case{252, 4, 3, 3}, Case{251, 3, 3, 2}, Case{230, 3, 1, 1}}) {
        device.setFirmwareVersion(c.version);
        settings.setItems("ComboBox15", {"Off", "Type 1", "Type 2", "Silent call"});
        settings.setIndex("ComboBox15", c.before);
        auto &ctl = *controller;
        ctl.start();
        // Waits on the settings rather than on counted replies, because the controllers made later
        // in this loop get an empty view and report nothing to the fixture.
        ASSERT_TRUE(clock.runUntil([&] { return settings.itemCount(settings.schema().indexOf("ComboBox15")) == c.items &&
                                                settings.index("ComboBox15") == c.after; }, 5000))
            << c.version;
        ctl.stop();
        statusReplies = 0;
        // A new controller remembers no version yet.
        const LinkAccess access = link.controllerAccess([this]() -> LinkPort * { return &port; });
        // The new controller is built before the assignment destroys the old one, so for a moment
        // both share the link; the old one has been stopped by then.
        controller = std::make_unique<CommController>(clock, settings, log, [this](const TextKey &k) { return texts.resolve(k); },
                                                      access, ControllerView{});
        link.setPollAllowed(true);
    }
}

TEST_F(ControllerTest, CableKindSwitchReleasesTheHeldCable)
{
    controller->start();
    controller->ReadParameters();
    ASSERT_TRUE(runSequences(1));
    // After a command the cable stays open, unlike between status polls, so there is an adapter
    // for the switch to release.
    ASSERT_NE(link.adapter(), nullptr);
    link.SelectCableKind(true);
    EXPECT_EQ(link.linkText(), "------------");
    clock.advance(3000);
    EXPECT_EQ(link.adapter(), nullptr);
}

TEST_F(ControllerTest, NoCommandStartsBeforeTheSequenceBeforeHasEnded)
{
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"Read parameters", [&] { controller->ReadParameters(); }},
        {"Read phone numbers", [&] { controller->ReadPhoneNumbers(); }},
        {"Read all", [&] { controller->ReadAll(); }},
        {"Write parameters", [&] { controller->WriteParameters(); }},
        {"Write phone numbers", [&] { controller->WritePhoneNumbers(); }},
        {"Write all", [&] { controller->WriteAll(); }},
        {"Set time from PC", [&] { controller->SetTimeFromPc(); }},
        {"Day/night", [&] { controller->ToggleDayNight(); }},
    };
    device.setRecording(true);
    for (const auto &[name, command] : commands) {
        SCOPED_TRACE(name);
        const int before = sequencesEnded;
        // Stays negative unless the delayed click really happens, which the check after the
        // sequence relies on.
        qint64 clickUs = -1;
        // A click while EndSequence still pauses, as from a menu enabled too early.
        whenProgressHidden = [&, run = command] {
            // The command is copied into the delayed call, which therefore does not depend on the
            // hook still being set when it runs.
            clock.after(100, [&, run] {
                clickUs = clock.nowUs();
                run();
            });
        };
        controller->ReadParameters();
        ASSERT_TRUE(runSequences(before + 1));
        whenProgressHidden = nullptr;
        ASSERT_GE(clickUs, 0);
        EXPECT_FALSE(controller->inSequence());
        clock.advance(10000);
        EXPECT_EQ(sequencesEnded, before + 1) << "nothing started in the end's pauses, nor after";
        QByteArray afterClick;
        for (const auto &r : device.receivedBytes()) {
            // The recording is not cleared between rounds, so the time of the click separates this
            // round's bytes from the earlier ones.
            if (r.atUs >= clickUs)
                afterClick += char(r.byte);
        }
        EXPECT_EQ(afterClick.count('V'), afterClick.size()) << "only status polls: " << afterClick.left(12).toHex(' ').toStdString();
        // Write commands must be turned down before they ask for confirmation, not after.
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_FALSE(controller->chainPending());
    }
}

TEST_F(ControllerTest, CableKindChangeDuringASequenceWaitsForItsEnd)
{
    // As the model template applies its cable kind: only when it differs from the one wanted.
    const CableHooks hooks = link.cableHooks();
    // The hooks report the kind that is wanted, while the link reports the kind in use; during a
    // sequence the two can differ. Switching to Ardo and back therefore leaves the wanted kind
    // where it began.
    const auto applyKind = [&](bool ardo) {
        if (hooks.cableKindArdo() != ardo)
            hooks.switchCableKind(ardo);
    };
    struct Case { const char *name; QList<bool> kinds; bool ardoAfter; };
    for (const Case &c : {Case{"to Ardo", {true}, true}, Case{"to Ardo and back", {true, false}, false}}) {
        SCOPED_TRACE(c.name);
        // The first case ends with the Ardo kind selected, so each round goes back to the other
        // kind and opens the cable afresh.
        link.SelectCableKind(false);
        link.ReleaseAdapter();
        link.ConnectCable();
        const int before = sequencesEnded;
        const int readsBefore = device.counters().recordReads;
        controller->ReadPhoneNumbers();
        // Twenty records in, the change falls well inside the sequence, with most records still to
        // come.
        ASSERT_TRUE(clock.runUntil([&] { return device.counters().recordReads >= readsBefore + 20; }, 30000));
        for (bool ardo : c.kinds)
            applyKind(ardo);
        EXPECT_EQ(hooks.cableKindArdo(), c.ardoAfter);
        EXPECT_FALSE(link.cableKindArdo()) << "the cable in use stays until the sequence ends";
        ASSERT_TRUE(runSequences(before + 1));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        // The sequence runs to its full 198 records, none repeated or lost through the change.
        EXPECT_EQ(device.counters().recordReads, readsBefore + 198);
        EXPECT_EQ(link.cableKindArdo(), c.ardoAfter);
        EXPECT_EQ(link.linkText(), c.ardoAfter ? "------------" : "OK-Tavik");
    }
}

TEST_F(ControllerTest, ClockSendsThePcTimeOfTheMomentTheBytesGoOut)
{
    // The PC clock runs with the virtual one; the click comes a second of pauses before sending.
    const QDateTime base(QDate(2025, 6, 15), QTime(10, 20, 29));
    qint64 baseMs = 0;
    controller->setPcClock([&] { return base.addMSecs(clock.nowMs() - baseMs); });
    device.setRecording(true);
    // The expected seconds are in BCD, so 30 is 0x30. The fraction is dropped, not rounded: 30.0
    // plus 0.864 gives 30, and 29.1 plus 0.864 is 29.964 and gives 29.
    struct Case { const char *name; std::optional<QDateTime> at; quint8 seconds; };
    const Case cases[] = {
        // 10:20:29 at the click, 10:20:30.0 when the bytes go out, 0.864 s ahead: 30.
        {"PC time", std::nullopt, 0x30},
        // 0.864 s ahead of a given time, however long the pauses before: still 29.
        {"given time", QDateTime(QDate(2025, 6, 15), QTime(10, 20, 29, 100)), 0x29},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the search for the tag would find the message of the round before.
        device.clearReceivedBytes();
        baseMs = clock.nowMs();
        const int before = sequencesEnded;
        controller->SetTimeFromPc(c.at);
        ASSERT_TRUE(runSequences(before + 1));
        QByteArray sent;
        for (const auto &r : device.receivedBytes())
            sent += char(r.byte);
        const int tag = sent.indexOf("WCS");
        ASSERT_GE(tag, 0) << sent.toHex(' ').toStdString();
        EXPECT_EQ(quint8(sent[tag + 3]), c.seconds);
        // Minutes 20 and hours 10 follow in BCD between their letters. The literal is read up to
        // its first zero byte, so a test time with zero minutes or hours would need an explicit
        // length.
        EXPECT_EQ(sent.mid(tag + 4, 5), QByteArray("N\x20H\x10R"));
    }
}

// The figure beside the progress bar, against how long Read all and Write all took in device
// time on the paced intercom: known line times before any record went, the measured rate after.
TEST_F(ControllerTest, RemainingTimeFollowsReadAllAndWriteAll)
{
    struct Sample {
        qint64 atMs;
        qint64 estimateMs;
        int recordsLeft;
    };
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write all" : "read all");
        RemainingTime estimate;
        QList<Sample> samples;
        const auto sample = [&] {
            const qint64 now = clock.nowMs();
            const int left = controller->recordsLeft();
            // The count is passed on before the estimate is asked for, so each sample reflects the
            // records left at that moment.
            estimate.recordsLeft(left, now);
            if (const std::optional<qint64> ms = estimate.remainingMs(now))
                samples.append({now, *ms, left});
        };
        // Both hooks refer to variables of this round. The next round replaces them before the
        // clock runs again.
        whenProgress = sample;
        whenSequenceEnded = [&] { estimate.sequenceEnded(clock.nowMs()); };
        const int before = sequencesEnded;
        controller->start();
        estimate.start(RemainingTime::all(write), clock.nowMs());
        // Taken before the command, with no record sent yet, so the first sample rests on the
        // known times alone.
        sample();
        if (write)
            ASSERT_TRUE(controller->WriteAll());
        else
            controller->ReadAll();
        ASSERT_TRUE(runSequences(before + 2, 120000)) << messages.join('|').toStdString();
        EXPECT_FALSE(estimate.running()) << "done with the last sequence of the plan";
        EXPECT_EQ(controller->recordsLeft(), 0);

        QList<int> counted;
        for (const Sample &s : samples) {
            // Several progress steps can share one count, so repeats in a row are merged, and
            // zero, which stands outside the phone numbers, is left out.
            if (s.recordsLeft > 0 && (counted.isEmpty() || counted.back() != s.recordsLeft))
                counted.append(s.recordsLeft);
        }
        ASSERT_FALSE(counted.isEmpty());
        // The first record goes out without a progress step.
        EXPECT_EQ(counted.first(), 197);
        EXPECT_EQ(counted.back(), 1);
        EXPECT_EQ(counted.size(), 197) << "one fewer at each record";

        const qint64 endMs = lastEndMs;
        const qint64 whole = endMs - samples.first().atMs;
        EXPECT_NEAR(samples.first().estimateMs, whole, whole / 4) << "known times alone";
        for (const Sample &s : samples) {
            // Checked only once enough records have passed for the measured rate to settle. The
            // margin is a tenth of the time left but at least 200 ms, which takes over below two
            // seconds, where a tenth would be too strict.
            if (s.recordsLeft > 0 && s.recordsLeft <= 198 - 2 * RemainingTime::kMeasuredRecords) {
                const qint64 actual = endMs - s.atMs;
                EXPECT_NEAR(s.estimateMs, actual, std::max<qint64>(actual / 10, 200)) << s.recordsLeft << " left";
            }
        }
    }
}

// A backup, a write and a read-back: the rate measured on the backup's records serves the
// read-back's, while the write's records keep their known time until they are measured.
TEST(RemainingTime, AMeasuredRateServesTheLaterRecordsOfItsDirection)
{
    RemainingTime estimate;
    // Each step of the plan is a direction, true for writing, and a number of records.
    estimate.start({{false, 10}, {true, 10}, {false, 10}}, 0);
    const qint64 begin = RemainingTime::kBeginMs;
    const qint64 end = RemainingTime::kEndMs;
    const qint64 knownWrite = begin + 10 * RemainingTime::kWriteRecordUs / 1000 + end;
    // The count falls from 10 to 6 at steps of 100 ms, so four records took 400 ms and the
    // measured rate is 100 ms a record.
    for (int left = 10; left >= 6; --left)
        estimate.recordsLeft(left, begin + (10 - left) * 100);
    const qint64 at = begin + 400;
    // Six records of the backup at the measured rate and its end, the whole write at known times,
    // then the read-back with its ten records at the measured rate.
    EXPECT_EQ(estimate.remainingMs(at), 6 * 100 + end + knownWrite + begin + 10 * 100 + end);
    estimate.sequenceEnded(at + 1000);
    estimate.sequenceEnded(at + 5000);
    // With two sequences ended, only the read-back is left, still at the 100 ms measured on the
    // backup.
    EXPECT_EQ(estimate.remainingMs(at + 5000), begin + 10 * 100 + end);
    estimate.sequenceEnded(at + 9000);
    EXPECT_FALSE(estimate.running());
    EXPECT_EQ(estimate.remainingMs(at + 9000), std::nullopt);
}
