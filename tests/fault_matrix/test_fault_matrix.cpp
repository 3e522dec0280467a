/*
 * Runs rows of fault, sequence and expected result against emulated devices, using a virtual clock
 * in place of real waiting. For each row one fresh rig runs the sequence undisturbed and yields
 * the reference report and state; a second fresh rig takes a snapshot, gets the fault, runs the
 * same sequence and is compared with both. That second rig is then healed and must run the
 * sequence once more with the reference result. The intercom rig drives the status poll, the
 * commands and both uploads through callbacks that record messages, outcomes and end times, and
 * the keypad rig does the same for the keypad's conversation. The order snapshot, inject, run,
 * compare, heal matters, since injecting counts from the bytes received so far and healing changes
 * the state being compared.
 */
#include "configurator.h"
#include "device_connection.h"
#include "emulated_bootloader.h"
#include "emulated_ftdi_bus.h"
#include "emulated_handshake_loader.h"
#include "emulated_intercom.h"
#include "emulated_keypad.h"
#include "firmware_upgrade.h"
#include "hex_loader.h"
#include "keypad_connection.h"

#include "hex_writer.h"
#include "temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <ostream>

// Texts in failure reports as texts, not as arrays of code units.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Every named fault of each emulated device against every sequence that talks to that device,
// in virtual time. A row states what the program shows, how long it may wait beyond the same
// sequence without the fault, and what the fault leaves in the settings, the device and the
// program folder; then the fault is cleared and the same sequence must run as without it.

namespace {

// The part that misbehaves, which need not be the part the sequence aims at: an Intercom fault can
// be paired with an upload. The value picks the rig in makeRig and, inside IntercomRig, the parser
// that reads the fault text.
enum class Device { Intercom, Bootloader, Handshake, Keypad };

// IntercomRig runs the values from Status to HandshakeUpload, KeypadRig the last three. A value
// given to the wrong rig reaches the default branch of its run, which records a failure and
// returns a report that has not ended.
enum class Sequence {
    Status, ReadParameters, ReadNumbers, ReadAll, WriteParameters, WriteNumbers, WriteAll, SetClock, DayNight,
    BootloaderUpload, HandshakeUpload, Identify, KeypadRead, KeypadWrite,
};

// The text becomes the first part of a test name in rowName, which adds it without replacing
// characters. It must therefore hold only letters, digits or underscores and differ between
// sequences.
const char *sequenceName(Sequence s)
{
    switch (s) {
    case Sequence::Status: return "Status";
    case Sequence::ReadParameters: return "ReadParameters";
    case Sequence::ReadNumbers: return "ReadNumbers";
    case Sequence::ReadAll: return "ReadAll";
    case Sequence::WriteParameters: return "WriteParameters";
    case Sequence::WriteNumbers: return "WriteNumbers";
    case Sequence::WriteAll: return "WriteAll";
    case Sequence::SetClock: return "SetClock";
    case Sequence::DayNight: return "DayNight";
    case Sequence::BootloaderUpload: return "BootloaderUpload";
    case Sequence::HandshakeUpload: return "HandshakeUpload";
    case Sequence::Identify: return "Identify";
    case Sequence::KeypadRead: return "KeypadRead";
    case Sequence::KeypadWrite: return "KeypadWrite";
    }
    return "";
}

// Uploads take their own path in three places: IntercomRig::run hands them to upload, heal cuts
// the power after them, and the test compares the status text and allows messages in the
// undisturbed run.
bool isUpload(Sequence s)
{
    return s == Sequence::BootloaderUpload || s == Sequence::HandshakeUpload;
}

// What the fault leaves behind, against the state before the sequence and the state the same
// sequence leaves without the fault. The program folder never changes, but for the firmware log
// that every upload writes anew.
struct Effect {
    // The kind decides which snapshot expectEffect compares with: None uses the one before the
    // sequence, Same the undisturbed one, and Partial and Corrupted mix the two.
    enum Kind {
        None,      // nothing read into the settings, nothing stored in the device
        Same,      // as without the fault
        // Intercom: block positions 1 to `blockBytes` and the first `records` records in the
        // order they travel as without the fault, the rest as before; a read brings the block
        // into the settings only with `blockBytes`. Uploads: every page (bootloader) or packet
        // (character loader) as without the fault or blank.
        Partial,
        Defaults,  // a block that is none: the model's defaults in the settings, nothing stored
        Corrupted, // stored as without the fault, but block position `position` has its lowest bit flipped
    };
    Kind kind = None;
    // Read for Partial on the intercom's commands only. An upload row writes partial(0, 0), and
    // the zeros play no part in its check.
    int blockBytes = 0;
    int records = 0;
    // Counted from 1, so 42 means index 41 of the block. Only Corrupted reads it, and a Corrupted
    // row has to set it, as the default 0 would point before the first byte.
    int position = 0;
};

// For example partial(256, 49) expects the block's first 256 positions and the records at places 0
// to 48 of the travel order as without the fault. The record at place 49, which is number 50, must
// be as before.
Effect partial(int blockBytes, int records)
{
    return {Effect::Partial, blockBytes, records, 0};
}

// One line of the tables. Both time limits are relative to the undisturbed run of the same
// sequence, so a row need not know how long that sequence takes.
struct Row {
    Device device;
    Sequence sequence;
    const char *fault;  // as vorix-emulator takes it; cable-pulled-after counts from the sequence's start
    // This is what the program reports, not what the device ended up with. WriteParameters under
    // corrupt-byte=42 is ok and still expects a Corrupted block.
    bool ok;            // the outcome vorixctl and the chained work go by
    QStringList says;   // the message boxes, in order
    // Compared after the fault only for Status and the uploads, so the other rows leave it empty.
    QString status;     // the firmware panel after a status poll, Label1 after an upload
    qint64 waitMs;      // time-outs the sequence may wait out beyond its time without the fault
    Effect effect;
    // Of those, what it may wait after the device's last word; all of them when negative.
    qint64 lastWaitMs = -1;
};

// Found by googletest through the namespace of Row, so a failing case prints as "ReadNumbers /
// silent" and not as the raw bytes of the structure.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << sequenceName(row.sequence) << " / " << row.fault;
}

// Added to both time limits of a row. Times noted in microseconds are cut down to whole
// milliseconds, which alone can shift a measured wait by almost one.
constexpr qint64 kSlackMs = 20;
// The waits below are built from the program's own constants, so changing a time-out there moves
// the expected limits with it. This one is a single exchange left unanswered.
constexpr qint64 kIntercomTimeout = CommController::kExchangeTimeoutMs;
// The retry constant does not count the first try, hence the 1 added: with 3 retries the wait
// would be 4 time-outs.
constexpr qint64 kNumberRetries = (CommController::kMaxNumberRetries + 1) * CommController::kExchangeTimeoutMs;
// Here the constant counts the first attempt too, so nothing is added. The page constant further
// down subtracts 1 for the same reason: 3 attempts leave 2 repeats of 10 + 256 + 11 = 277
// characters, which makes 554 character times.
constexpr qint64 kBootloaderExchange = BootloaderUpload::kAttempts * BootloaderUpload::kReplyByteTimeoutMs;
// As with the record retries, the first attempt comes on top of the maximum. The product is formed
// in microseconds and divided last, so that no fraction is lost for each attempt.
constexpr qint64 kHandshakeConnect = (HandshakeUpload::kMaxConnectAttempts + 1) * HandshakeUpload::kConnectWaitUs / 1000;
constexpr qint64 kHandshakeRestarts = (HandshakeUpload::kMaxRestarts + 1) * HandshakeUpload::kReplySilenceUs / 1000;
constexpr qint64 kKeypadTimeout = KeypadConversation::kTimeoutMs;
// A page request of 266 bytes and its reply of 11 sent twice more at 9600 bit/s.
constexpr qint64 kPageAgain = (BootloaderUpload::kAttempts - 1) * (10 + HexPage::kSize + 11) * HandshakeUpload::kCharacterTimeUs / 1000;
// The clock bytes after the fifth go on into a pulled cable, each with its pause.
constexpr qint64 kClockAfterPull = (17 - 5) * Protocol::kClockBytePauseMs;
// A packet begun again: ten characters out and ten answers back, each taken up at the next poll.
constexpr qint64 kPacketAgain =
    HexPackets::kPacketSize * (2 * HandshakeUpload::kCharacterTimeUs + HandshakeUpload::kPollUs) / 1000;

// These texts are built at program start in the order they stand here, and the row tables copy
// them. They have to stay above the tables, or the rows would copy strings that are not built yet.
const QString kNotConnected = QStringLiteral("Communication error - intercom is not connected");
const QString kPhoneNumbers = QStringLiteral("Communication error - phone numbers");
const QString kRejected = QStringLiteral("Communication Error  ...E");
const QString kNoBlock = QStringLiteral("Error reading data - EEPROM\r\n      - default data -");
const QString kUploadAdvice = QStringLiteral(
    "Disconnect the intercom from the phone line and power for at least 1 minute,\r\n"
    "then plug it back in and try uploading again.");
const QString kBootloaderDone = QStringLiteral(
    "Firmware download to intercom was successfully completed\r\n"
    "Please disconnect the intercom from PC, wait 5 seconds and reconnect it.");
// Message keys 81 and 82 are held with blanks around them, and Label1 puts one between the parts.
const QString kBootloaderRestarted = QStringLiteral("Detected bootloader ver.  1.4  and CPU  128KB\r\nIntercom restarted");
const QString kHandshakeDone = QStringLiteral("Firmware download to intercom was successfully completed");
const QString kFirmware = QStringLiteral("Firmware: 2.52");
const QString kNoFirmware = QStringLiteral("Firmware: ");
// The two blanks at the end belong to the expected text. The short-block row appends the received
// bytes directly after them.
const QString kKeypadError = QStringLiteral("Chyba komunikace  ");
const QString kNotKeypad = QStringLiteral("Není připojen ArdoKeyBoard");
// What came of the block: the keypad's memory but its last byte.
const QString kShortBlock = QString::fromLatin1(EmulatedKeypad::factoryMemory().left(127).toHex(' ').toUpper());

// The two dates differ, so a clock that was set shows 2025-06-15 and an untouched one 2024-01-01.
// Only the date is compared, which leaves a few seconds more or less in a faulty run without
// influence.
const QDateTime kPcTime(QDate(2025, 6, 15), QTime(10, 20, 30));
const QDateTime kDeviceTime(QDate(2024, 1, 1), QTime(8, 0, 0));

// The order in which the phone records travel: 1 to 99, then 101 to 199, so 198 in all. An index
// into it equals the record number minus 1 up to 99 and minus 2 from 101 on; row counts and
// State::records use these indices.
QList<int> recordOrder()
{
    QList<int> order;
    for (int n = 1; n <= 199; ++n) {
        if (n != 100)
            order << n;
    }
    return order;
}

// Record n holds "*n#" as the intercom keeps it: one digit code a character, 255 after the end.
QByteArray recordHolding(int n)
{
    // Record 50 becomes 11, 5, 10, 12 and then 255 to the end: 11 stands for the star, 10 for the
    // digit 0 and 12 for the hash. As the number itself is stored, no two records are alike, and
    // expectEffect relies on that.
    QByteArray r(EmulatedIntercom::kRecordSize, char(0xFF));
    r[0] = 11;
    const QByteArray digits = QByteArray::number(n);
    for (int i = 0; i < digits.size(); ++i)
        r[1 + i] = char(digits[i] == '0' ? 10 : digits[i] - '0');
    r[1 + digits.size()] = 12;
    return r;
}

// The same content as a setting shows it, for instance "*50#". It must agree with recordHolding,
// since expectEffect finds out by this text which record a setting came from.
QString recordText(int n)
{
    return QStringLiteral("*%1#").arg(n);
}

// Reads the files directly in the folder, not those in subfolders, keyed by name. Comparing two of
// these maps therefore notices added and deleted files as well as changed contents.
QMap<QString, QByteArray> folderFiles(const QString &path)
{
    QMap<QString, QByteArray> files;
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files)) {
        // An upload writes the firmware log anew, so leaving it in would make the unchanged-folder
        // check fail for upload rows.
        if (name == QLatin1String(FirmwareLog::kFileName))
            continue;
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        files.insert(name, f.readAll());
    }
    return files;
}

// What a sequence showed and how it ended.
struct Report {
    bool ended = false;
    bool ok = false;
    QStringList says;
    QString status;
    // Set only for the intercom's commands. A status poll, an upload and the keypad leave it
    // false, and the test looks at it for SetClock and DayNight alone.
    bool dayMode = false; // the mode the intercom's window shows
    qint64 elapsedMs = 0;
    // From the device's last word during the sequence, a byte it heard or sent, to the end.
    qint64 quietMs = 0;
};

// Everything a fault could leave changed.
struct State {
    QStringList settings;
    QByteArray block;
    QList<QByteArray> records; // in the order they travel
    bool dayMode = false;
    QDate clockDate;
    QByteArray flash;          // from the application start
    bool application = false;
    QByteArray loaderMemory;   // the character loader's; blank before the first
    QByteArray keypad;
    QMap<QString, QByteArray> files;
};

// What the test needs of a device with its program attached. A rig keeps its state from one call
// to the next, so inject, run, heal and a second run act on the same device, settings and clock.
class Rig {
public:
    virtual ~Rig() = default;
    virtual void inject(const char *fault) = 0;
    // The fault cleared, the cable in, and after an upload the power cycled as the advice says.
    virtual void heal(Sequence sequence) = 0;
    virtual Report run(Sequence sequence) = 0;
    virtual State state() = 0;
    // The settings as the model's defaults leave them, in the order `state` lists them.
    virtual QStringList defaultSettings() const { return {}; }
};

// Joins the configuration program to an emulated intercom, which also holds the bootloader and the
// character loader. Construction ends with a status poll already answered, known records in the
// device and known settings in the program.
class IntercomRig : public Rig {
public:
    // Positions in the shipped English model list: 1 is an older intercom, 3 has the chip set.
    static constexpr int kOlderModel = 1;
    static constexpr int kChipSetModel = 3;

    IntercomRig(Device device, Sequence sequence) : m_device(device)
    {
        // The model decides in upload which loader is used, so it has to fit the sequence. Every
        // other sequence, the character loader's upload included, runs with the older model.
        const int model = sequence == Sequence::BootloaderUpload ? kChipSetModel : kOlderModel;
        m_folder.seedProgramFolder();
        m_folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=" + QByteArray::number(model) + "\r\n");
        // Random content that must come through untouched. In the two images below, the bytes have
        // to be the same in each rig, because the flash of the faulty rig is compared with that of
        // the undisturbed one; the fixed second arguments serve for that.
        m_folder.write("Installer.TVS", randomBytes(335 * 50, 4));
        // 0x200 bytes from 0x1000 make two pages of 256, the two program pages that the loader
        // rows count on. The 10 bytes at 0x300000 are the configuration.
        m_folder.write("boot.hex", hexFile({{0x1000, randomBytes(0x200, 1)}, {0x300000, randomBytes(10, 2)}}));
        // 0x40 bytes make 8 packets of 8 data bytes, so a fault on packet 3 strikes inside the
        // upload and not at its end.
        m_folder.write("hand.hex", hexFile({{8, randomBytes(0x40, 3)}}));
        m_program = std::make_unique<Configurator>(m_folder.path());
        EXPECT_TRUE(m_program->startUp(false).ok());
        m_program->setMessageSink([this](const QString &text, const QString &, MessageIcon) { m_says << text; });

        ControllerView view;
        view.showMessage = [this](const QString &m) { m_says << m; };
        // Questions are answered with yes at once, so that no sequence stops to wait for a user.
        view.askYesNo = [](const QString &, const QString &) { return true; };
        view.showStatus = [this](const ControllerView::Status &s) { m_statuses << s.firmwarePanel; };
        // A chained command comes here once for each of its sequences. The time is overwritten on
        // each call, so what remains is the end of the last one.
        view.sequenceEnded = [this] {
            ++m_ended;
            m_endMs = m_clock.nowMs();
        };
        m_connection = std::make_unique<DeviceConnection>(*m_program, m_clock, view, DeviceConnection::Kind::Demo, true);
        EXPECT_TRUE(m_connection->openUsb().ok());
        // Comes after the port is opened, because it wraps the transmit function found at that
        // moment.
        noteReplies();
        controller().setPcClock([] { return kPcTime; });
        // An outcome is added for each finished sequence and a count kept of status replies. run
        // and pollStatus compare these with what they held at their start.
        controller().setHooks({[this](const SequenceOutcome &o) { m_outcomes << o; },
                               [this](const StatusReply &) { ++m_statusReplies; }});
        intercom().setClock(kDeviceTime);
        // lastHeardMs reads the recorded bytes and their times, so the quiet time of a report
        // depends on this.
        intercom().setRecording(true);
        for (int n : recordOrder())
            EXPECT_TRUE(intercom().setRecord(n, recordHolding(n)).ok());

        // The program polls the status before anything else, as its window does.
        EXPECT_TRUE(pollStatus());
        // Taken before Edit59 is changed below. The Defaults rows need the two to differ: if the
        // settings were the defaults from the start, falling back to them could not be told from
        // doing nothing, and expectEffect checks for that.
        m_defaults = m_program->settings();
        // Settings the intercom does not hold, and that are not the model's defaults.
        m_program->settings().setText("Edit59", "150");
        // Drops what start-up and the first poll may have shown.
        m_says.clear();
    }

    EmulatedIntercom &intercom() { return *m_connection->demoIntercom(); }
    CommController &controller() { return m_connection->controller(); }

    QStringList defaultSettings() const override { return settingTexts(m_defaults); }

    // Runs the status timer until one more reply has come or three intervals have passed, and
    // returns whether it came. The timer is stopped in both cases, so no poll mixes into the
    // command that follows.
    bool pollStatus()
    {
        const int replies = m_statusReplies;
        controller().start(0);
        const bool answered = m_clock.runUntil([&] { return m_statusReplies > replies; }, 3 * CommController::kStatusIntervalMs);
        controller().stop();
        return answered;
    }

    // Must follow construction and come directly before run, as the cable fault is counted from
    // this moment. A text that the parser refuses fails the test.
    void inject(const char *text) override
    {
        const QString fault = QString::fromLatin1(text);
        switch (m_device) {
        case Device::Intercom: {
            const Result<EmulatedIntercom::Fault> f = EmulatedIntercom::Fault::parse(fault);
            ASSERT_TRUE(f.ok()) << text;
            EmulatedIntercom::Fault counted = *f;
            // Counted from the start of the sequence, not from the intercom's first byte.
            if (counted.kind == EmulatedIntercom::Fault::Kind::CablePulledAfter)
                counted.value += int(intercom().counters().bytesReceived);
            intercom().addFault(counted);
            return;
        }
        case Device::Bootloader: {
            const Result<EmulatedBootloader::Fault> f = EmulatedBootloader::Fault::parse(fault);
            ASSERT_TRUE(f.ok()) << text;
            intercom().bootloader().addFault(*f);
            return;
        }
        case Device::Handshake: {
            const Result<EmulatedHandshakeLoader::Fault> f = EmulatedHandshakeLoader::Fault::parse(fault);
            ASSERT_TRUE(f.ok()) << text;
            // This sets the whole list where the other two add to theirs, which is why heal clears
            // it by passing an empty one.
            intercom().setHandshakeFaults({*f});
            return;
        }
        case Device::Keypad:
            break;
        }
        FAIL() << "no intercom fault";
    }

    void heal(Sequence sequence) override
    {
        // All three places are cleared whatever the row's device was, so heal needs to know only
        // the sequence.
        intercom().clearFaults();
        intercom().bootloader().clearFaults();
        intercom().setHandshakeFaults({});
        if (intercom().linePulled()) {
            intercom().plugIn();
            EmulatedFtdiBus &bus = *m_connection->demoBus();
            // A pulled cable needs both steps: the intercom's side plugged in and both cable names
            // back on the bus. The transmit function is then wrapped again; if it still were the
            // earlier wrapper, the second layer would only note the same time twice.
            bus.addCable(EmulatedFtdiBus::kArdoCable, &intercom());
            bus.addCable(EmulatedFtdiBus::kQarmCable, &intercom());
            noteReplies();
        }
        // The poll's success is not checked after an upload, whereas after any other sequence two
        // polls must be answered.
        if (isUpload(sequence)) {
            intercom().powerCycle();
            // The upgrade window closes and the main window's status timer runs again; an intercom
            // left in its bootloader does not answer it.
            controller().start(0);
            m_clock.advance(2 * CommController::kStatusIntervalMs);
            controller().stop();
            return;
        }
        // The program keeps polling and finds the intercom again before the next command.
        EXPECT_TRUE(pollStatus()) << "the status poll finds the intercom again";
        EXPECT_TRUE(pollStatus());
    }

    // Three paths: a status poll ends when the panel has been shown twice, an upload when its
    // outcome arrives, and a command when its whole chain has finished. Messages and outcomes are
    // cleared first, while the counters run on and are compared with their earlier values.
    Report run(Sequence sequence) override
    {
        m_says.clear();
        m_outcomes.clear();
        const qint64 startMs = m_clock.nowMs();
        Report r;
        if (sequence == Sequence::Status) {
            const int replies = m_statusReplies;
            const qsizetype shown = m_statuses.size();
            controller().start(0);
            // The first tick asks; the next one shows what came.
            r.ended = m_clock.runUntil([&] { return m_statuses.size() >= shown + 2; }, 10 * CommController::kStatusIntervalMs);
            controller().stop();
            // Read from the clock, since m_endMs is set only by the end of a sequence or an
            // upload.
            r.elapsedMs = m_clock.nowMs() - startMs;
            r.quietMs = m_clock.nowMs() - lastHeardMs(startMs);
            // Counts replies without judging them. Under "garbage" a reply is counted, so the row
            // expects ok together with an empty firmware panel.
            r.ok = m_statusReplies > replies;
            r.status = m_statuses.isEmpty() ? QString() : m_statuses.last();
            r.says = m_says;
            return r;
        }
        if (isUpload(sequence)) {
            Report r = upload(sequence, startMs);
            r.quietMs = m_endMs - lastHeardMs(startMs);
            return r;
        }

        // Taken before the command is given, so that an end reported from within the call itself
        // would still be noticed.
        const int ended = m_ended;
        switch (sequence) {
        case Sequence::ReadParameters: controller().ReadParameters(); break;
        case Sequence::ReadNumbers: controller().ReadPhoneNumbers(); break;
        case Sequence::ReadAll: controller().ReadAll(); break;
        case Sequence::WriteParameters: EXPECT_TRUE(controller().WriteParameters()); break;
        case Sequence::WriteNumbers: controller().WritePhoneNumbers(); break;
        case Sequence::WriteAll: EXPECT_TRUE(controller().WriteAll()); break;
        case Sequence::SetClock: controller().SetTimeFromPc(); break;
        case Sequence::DayNight: controller().ToggleDayNight(); break;
        default: ADD_FAILURE() << "no intercom sequence"; return r;
        }
        // One end is not enough for ReadAll and WriteAll: after the first part the chain is still
        // pending, and stopping there would miss the phone numbers. The limit is ten minutes of
        // virtual time, after which `ended` stays false.
        r.ended = m_clock.runUntil(
            [&] { return m_ended > ended && !controller().inSequence() && !controller().chainPending(); }, 600000);
        controller().stop();
        r.elapsedMs = m_endMs - startMs;
        r.quietMs = m_endMs - lastHeardMs(startMs);
        r.says = m_says;
        r.dayMode = controller().dayMode();
        // At least one outcome is required and each one must be ok. In ReadAll under "garbage" a
        // good second part could not hide the failed first one, and no outcome at all counts as a
        // failure.
        r.ok = !m_outcomes.isEmpty();
        for (const SequenceOutcome &o : std::as_const(m_outcomes))
            r.ok = r.ok && o.ok;
        return r;
    }

    // Looks straight into the emulated devices and the program's settings and sends nothing over
    // the cable. It therefore works while the cable is pulled or the intercom is silent.
    State state() override
    {
        State s;
        s.settings = settingTexts(m_program->settings());
        s.block = intercom().block();
        for (int n : recordOrder())
            s.records << intercom().record(n);
        s.dayMode = intercom().dayMode();
        s.clockDate = intercom().clock().date();
        const QByteArray &flash = intercom().bootloader().flash();
        s.flash = flash.mid(int(EmulatedBootloader::kApplicationStart));
        s.application = intercom().bootloader().applicationPresent();
        // There is no loader object until one is needed. The blank memory given in its place
        // equals that of a loader which received nothing, so a None row passes whether or not the
        // fault let a loader come into being.
        s.loaderMemory = intercom().handshakeLoader() ? intercom().handshakeLoader()->programMemory()
                                                      : QByteArray(EmulatedHandshakeLoader::kMemorySize, char(0xFF));
        s.files = folderFiles(m_folder.path());
        return s;
    }

private:
    // The texts follow the order of the schema, so an index means the same setting in each list,
    // the defaults included.
    static QStringList settingTexts(const IntercomSettings &settings)
    {
        QStringList texts;
        for (int i = 0; i < settings.schema().count(); ++i)
            texts << settings.valueText(i);
        return texts;
    }

    // The cable passes on what the intercom and its loaders send; the time of each byte is noted.
    void noteReplies()
    {
        // The old function is copied into the capture before the new one is assigned, so the
        // wrapper passes each byte on to the cable and does not call itself.
        intercom().transmit = [this, cable = intercom().transmit](quint8 byte) {
            m_lastSentUs = m_clock.nowUs();
            cable(byte);
        };
    }

    // The last byte that reached the intercom, its bootloader or its character loader, or that one
    // of them sent; `sinceMs` when none has since then.
    qint64 lastHeardMs(qint64 sinceMs)
    {
        // The recordings also hold bytes from before the sequence. Starting from `sinceMs` keeps
        // those from counting, so a device that stayed silent is measured from the start of the
        // sequence.
        qint64 us = qMax(sinceMs * 1000, m_lastSentUs);
        if (!intercom().receivedBytes().isEmpty())
            us = qMax(us, intercom().receivedBytes().last().atUs);
        if (!intercom().bootloader().requests().isEmpty())
            us = qMax(us, intercom().bootloader().requests().last().atUs);
        if (EmulatedHandshakeLoader *loader = intercom().handshakeLoader(); loader && !loader->receivedBytes().isEmpty())
            us = qMax(us, loader->receivedBytes().last().atUs);
        return us / 1000;
    }

    // Builds a new FirmwareUpgrade on the port of the existing connection and runs it to its end.
    // The end time goes into m_endMs, from which run works out the quiet time afterwards.
    Report upload(Sequence sequence, qint64 startMs)
    {
        const bool boot = sequence == Sequence::BootloaderUpload;
        const std::optional<HexImage> image = LoadHexFile(m_folder.file(boot ? "boot.hex" : "hand.hex"));
        Report r;
        if (!image) {
            ADD_FAILURE() << "the image loads";
            return r;
        }
        std::optional<FirmwareOutcome> outcome;
        QString label1;
        FirmwareView view;
        view.setStatusText = [&label1](const QString &t) { label1 = t; };
        view.showMessage = [this](const QString &m) { m_says << m; };
        // These callbacks refer to local variables. `upgrade` is declared after them and so is
        // destroyed first, and it must not be kept beyond this function.
        view.ended = [&](const FirmwareOutcome &o) {
            outcome = o;
            m_endMs = m_clock.nowMs();
        };
        const auto texts = [this](const TextKey &k) { return m_program->texts().resolve(k); };
        FirmwareUpgrade upgrade(m_clock, *m_connection->activePort(), m_program->programFolder(), texts, view);
        upgrade.setCableReopener([this] { return m_connection->link().ReopenCable(); });
        // The method follows from the model's chip set, while the image was chosen by the
        // sequence. They agree only because the constructor picks the model by the same sequence.
        const bool chipSet = m_program->settings().templateState().chipSet;
        upgrade.start(*image, FirmwareUpgrade::methodFor(chipSet), chipSet, controller().versionFlag());
        r.ended = m_clock.runUntil([&] { return outcome.has_value(); }, 600000);
        r.elapsedMs = m_endMs - startMs;
        r.ok = outcome && outcome->success;
        r.says = m_says;
        r.status = label1;
        return r;
    }

    Device m_device;
    TempFolder m_folder;
    VirtualScheduler m_clock;
    std::unique_ptr<Configurator> m_program;
    // Declared after the folder, clock and program it is built on, so that it is destroyed before
    // them.
    std::unique_ptr<DeviceConnection> m_connection;
    IntercomSettings m_defaults;
    QStringList m_says;
    QStringList m_statuses;
    QList<SequenceOutcome> m_outcomes;
    // Counts ends over the life of the rig and is never set back; run waits for a value higher
    // than the one it started with.
    int m_ended = 0;
    int m_statusReplies = 0;
    qint64 m_endMs = 0;
    // In microseconds, like the recorded bytes it is compared with, whereas m_endMs is in
    // milliseconds.
    qint64 m_lastSentUs = 0;
};

// The keypad's counterpart, with settings of its own and no configuration program. It does not
// override defaultSettings, so a Defaults row would have only an empty list to compare with here.
class KeypadRig : public Rig {
public:
    KeypadRig()
    {
        m_folder.write("Installer.KDI", randomBytes(33 * 50, 5));
        // Settings the keypad does not hold.
        m_settings.setCode(2, QStringLiteral("5678"));
        KeypadView view;
        view.showMessage = [this](const QString &m) { m_says << m; };
        view.commandEnded = [this](const KeypadOutcome &o) {
            m_outcome = o;
            m_endMs = m_clock.nowMs();
        };
        m_connection = std::make_unique<KeypadConnection>(
            m_clock, m_settings, [this](const KeypadTextKey &k) { return m_texts.text(k); }, view,
            KeypadConnection::Kind::Demo, m_folder.path(), true);
        keypad().setRecording(true);
    }

    EmulatedKeypad &keypad() { return *m_connection->demoKeypad(); }

    void inject(const char *text) override
    {
        const Result<EmulatedKeypad::Fault> f = EmulatedKeypad::Fault::parse(QString::fromLatin1(text));
        ASSERT_TRUE(f.ok()) << text;
        keypad().addFault(*f);
    }

    // No keypad row pulls the cable, so there is nothing to plug in or to poll for; clearing the
    // faults is enough.
    void heal(Sequence) override { keypad().clearFaults(); }

    Report run(Sequence sequence) override
    {
        m_says.clear();
        // Without this the outcome of the previous run would end the wait below before the new
        // command had done anything.
        m_outcome.reset();
        const qint64 startMs = m_clock.nowMs();
        KeypadConversation &conversation = m_connection->conversation();
        switch (sequence) {
        case Sequence::Identify: conversation.Identify(); break;
        case Sequence::KeypadRead: conversation.Read(); break;
        case Sequence::KeypadWrite: conversation.Write(); break;
        default: ADD_FAILURE() << "no keypad sequence"; return {};
        }
        Report r;
        r.ended = m_clock.runUntil([this] { return m_outcome.has_value(); }, 600000);
        r.elapsedMs = m_endMs - startMs;
        // The same measure as in IntercomRig: the latest byte the keypad heard or sent, but not
        // earlier than the start of the command.
        qint64 lastUs = startMs * 1000;
        if (!keypad().receivedBytes().isEmpty())
            lastUs = qMax(lastUs, keypad().receivedBytes().last().atUs);
        if (!keypad().sentTimesUs().isEmpty())
            lastUs = qMax(lastUs, keypad().sentTimesUs().last());
        r.quietMs = m_endMs - lastUs / 1000;
        r.ok = m_outcome && m_outcome->ok;
        r.says = m_says;
        return r;
    }

    // The settings are listed as controls first, each as its list index or as 0 or 1, followed by
    // the codes from 1 upwards.
    State state() override
    {
        State s;
        for (const KeypadControlDef &c : KeypadSettings::controls()) {
            const QString name = QString::fromLatin1(c.name);
            s.settings << (c.kind == KeypadControlKind::List ? QString::number(m_settings.listIndex(name))
                                                             : QString::number(m_settings.flag(name)));
        }
        for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
            s.settings << m_settings.code(n);
        s.keypad = keypad().memory();
        s.files = folderFiles(m_folder.path());
        return s;
    }

private:
    TempFolder m_folder;
    VirtualScheduler m_clock;
    KeypadSettings m_settings;
    KeypadTexts m_texts;
    std::unique_ptr<KeypadConnection> m_connection;
    QStringList m_says;
    std::optional<KeypadOutcome> m_outcome;
    qint64 m_endMs = 0;
};

// Each call builds a new device, program and folder, so nothing a fault leaves behind can reach
// the undisturbed run. The three devices other than the keypad share one kind of rig.
std::unique_ptr<Rig> makeRig(const Row &row)
{
    if (row.device == Device::Keypad)
        return std::make_unique<KeypadRig>();
    return std::make_unique<IntercomRig>(row.device, row.sequence);
}

// Each unit of `after` is as in `clean` or blank.
void expectCleanOrBlank(const QByteArray &after, const QByteArray &clean, int unit, const char *what)
{
    ASSERT_EQ(after.size(), clean.size()) << what;
    for (int at = 0; at < after.size(); at += unit) {
        const QByteArray a = after.mid(at, unit);
        // The blank pattern takes the length of the piece at hand, so a shorter piece at the end
        // is compared correctly.
        ASSERT_TRUE(a == clean.mid(at, unit) || a == QByteArray(a.size(), char(0xFF)))
            << what << " at 0x" << QByteArray::number(at, 16).toStdString();
    }
}

// `before` comes from the faulty rig ahead of the fault and `clean` from the other rig after its
// undisturbed run. They can be mixed because both rigs start out the same.
void expectEffect(const Row &row, const State &before, const State &clean, const State &after, const QStringList &defaults)
{
    EXPECT_EQ(after.files, before.files) << "no file in the program folder changed";
    switch (row.effect.kind) {
    case Effect::None:
        EXPECT_EQ(after.settings, before.settings);
        EXPECT_EQ(after.block, before.block);
        EXPECT_EQ(after.records, before.records);
        EXPECT_EQ(after.dayMode, before.dayMode);
        EXPECT_EQ(after.clockDate, before.clockDate);
        EXPECT_EQ(after.flash, before.flash);
        EXPECT_EQ(after.application, before.application);
        EXPECT_EQ(after.loaderMemory, before.loaderMemory);
        EXPECT_EQ(after.keypad, before.keypad);
        return;
    case Effect::Same:
        EXPECT_EQ(after.settings, clean.settings);
        EXPECT_EQ(after.block, clean.block);
        EXPECT_EQ(after.records, clean.records);
        EXPECT_EQ(after.dayMode, clean.dayMode);
        EXPECT_EQ(after.clockDate, clean.clockDate);
        EXPECT_EQ(after.flash, clean.flash);
        EXPECT_EQ(after.application, clean.application);
        EXPECT_EQ(after.loaderMemory, clean.loaderMemory);
        EXPECT_EQ(after.keypad, clean.keypad);
        return;
    case Effect::Partial: {
        if (row.sequence == Sequence::BootloaderUpload) {
            expectCleanOrBlank(after.flash, clean.flash, HexPage::kSize, "flash page");
            // An upload broken off after the erase must not leave an application that counts as
            // present, even if some pages were written.
            EXPECT_FALSE(after.application) << "erased, not restarted";
            return;
        }
        if (row.sequence == Sequence::HandshakeUpload) {
            expectCleanOrBlank(after.loaderMemory, clean.loaderMemory, HexPackets::kPacketSize - 2, "loader packet");
            return;
        }
        const QList<int> order = recordOrder();
        for (int i = 0; i < after.settings.size(); ++i) {
            // Settings that do not come from a phone record follow the block: once any of it was
            // brought in they are as without the fault, otherwise as before.
            QString expected = row.effect.blockBytes > 0 ? clean.settings[i] : before.settings[i];
            for (int j = 0; j < order.size(); ++j) {
                // A setting belongs to a record when the undisturbed run turned it into that
                // record's text. With 49 records, "*49#" has index 48 and must have arrived, while
                // "*50#" has index 49 and must not. A write changes no settings, so the second
                // condition keeps this from applying there.
                if (clean.settings[i] == recordText(order[j]) && before.settings[i] != clean.settings[i])
                    expected = j < row.effect.records ? clean.settings[i] : before.settings[i];
            }
            EXPECT_EQ(after.settings[i], expected) << "setting " << i;
        }
        for (int p = 0; p < after.block.size(); ++p)
            EXPECT_EQ(after.block[p], p < row.effect.blockBytes ? clean.block[p] : before.block[p]) << "block position " << p + 1;
        for (int j = 0; j < after.records.size(); ++j)
            EXPECT_EQ(after.records[j], j < row.effect.records ? clean.records[j] : before.records[j]) << "record " << order[j];
        EXPECT_EQ(after.dayMode, before.dayMode);
        EXPECT_EQ(after.clockDate, before.clockDate);
        return;
    }
    case Effect::Defaults:
        EXPECT_EQ(after.settings, defaults);
        // Guards the check above: if the settings had been the defaults beforehand, it would prove
        // nothing.
        EXPECT_NE(before.settings, defaults);
        EXPECT_EQ(after.block, before.block);
        EXPECT_EQ(after.records, before.records);
        return;
    case Effect::Corrupted: {
        EXPECT_EQ(after.settings, before.settings);
        QByteArray expected = clean.block;
        // Position 42 is index 41, and only its lowest bit changes, so an expected 0x06 becomes
        // 0x07 and a 0x07 becomes 0x06.
        expected[row.effect.position - 1] = char(quint8(expected[row.effect.position - 1]) ^ 0x01);
        EXPECT_EQ(after.block.toHex(' '), expected.toHex(' '));
        EXPECT_EQ(after.records, clean.records);
        return;
    }
    }
}

// The same sequence without the fault: its time and the state it leaves.
struct Clean {
    Report report;
    State state;
};

// Also checks the reference itself, since limits and states taken from a failed run would mean
// nothing. Only uploads may show a message here, because they announce their success.
Clean runClean(const Row &row)
{
    std::unique_ptr<Rig> rig = makeRig(row);
    Clean c;
    c.report = rig->run(row.sequence);
    c.state = rig->state();
    EXPECT_TRUE(c.report.ended && c.report.ok) << "without the fault the sequence succeeds";
    EXPECT_TRUE(c.report.says.isEmpty() || isUpload(row.sequence)) << c.report.says.join('|').toStdString();
    return c;
}

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, EndsWithItsMessageInTimeChangesNothingAndTheNextCommandRuns)
{
    const Row &row = GetParam();
    const Clean clean = runClean(row);

    std::unique_ptr<Rig> rig = makeRig(row);
    // Taken after construction and before the fault, so that it holds the first poll's results but
    // nothing of the sequence.
    const State before = rig->state();
    rig->inject(row.fault);
    const Report r = rig->run(row.sequence);
    ASSERT_TRUE(r.ended) << "the sequence ends";
    EXPECT_EQ(r.says, row.says);
    EXPECT_EQ(r.ok, row.ok);
    if (row.sequence == Sequence::Status || isUpload(row.sequence)) {
        EXPECT_EQ(r.status, row.status);
    }
    EXPECT_LE(r.elapsedMs, clean.report.elapsedMs + row.waitMs + kSlackMs)
        << "without the fault it takes " << clean.report.elapsedMs << " ms";
    // The two limits differ where the device still speaks between waits. ReadNumbers with an error
    // on record 50 may use up all its retries, but only one time-out after the last word. SetClock
    // with a pulled cable takes no longer in all, yet its last 12 bytes go out unheard, so the
    // quiet time grows by 12 pauses.
    const qint64 lastWaitMs = row.lastWaitMs < 0 ? row.waitMs : row.lastWaitMs;
    EXPECT_LE(r.quietMs, clean.report.quietMs + lastWaitMs + kSlackMs)
        << "it gives up within its time-out of the device's last word; without the fault "
        << clean.report.quietMs << " ms";
    if (row.sequence == Sequence::SetClock || row.sequence == Sequence::DayNight) {
        EXPECT_EQ(r.dayMode, clean.report.dayMode) << "the mode shown";
    }
    // Has to come before heal, whose power cycle and polls would change what the fault left
    // behind.
    expectEffect(row, before, clean.state, rig->state(), rig->defaultSettings());

    rig->heal(row.sequence);
    const State beforeNext = rig->state();
    const Report next = rig->run(row.sequence);
    ASSERT_TRUE(next.ended);
    EXPECT_TRUE(next.ok) << "the next command runs as without the fault";
    EXPECT_EQ(next.says, clean.report.says);
    EXPECT_EQ(next.status, clean.report.status);
    const State afterNext = rig->state();
    // A toggle depends on where it starts. If the faulty run already switched the mode, this one
    // switches it back and cannot equal the undisturbed state, so only the change is checked. The
    // other sequences lead to the same end state from either start.
    if (row.sequence == Sequence::DayNight) {
        EXPECT_NE(afterNext.dayMode, beforeNext.dayMode);
    } else {
        EXPECT_EQ(afterNext.settings, clean.state.settings);
        EXPECT_EQ(afterNext.block, clean.state.block);
        EXPECT_EQ(afterNext.records, clean.state.records);
        EXPECT_EQ(afterNext.clockDate, clean.state.clockDate);
        EXPECT_EQ(afterNext.flash, clean.state.flash);
        EXPECT_EQ(afterNext.application, clean.state.application);
        EXPECT_EQ(afterNext.loaderMemory, clean.state.loaderMemory);
        EXPECT_EQ(afterNext.keypad, clean.state.keypad);
    }
    EXPECT_EQ(afterNext.files, before.files);
}

using S = Sequence;
constexpr Device I = Device::Intercom;
// In the intercom table, the counts for ReadAll and WriteAll allow for the block that travels
// first: 245 and 50 dropped bytes become 501 and 306, each 256 more, and the record counts stay 10
// and 50. A write expects what the device stored, so even "silent" gives partial(1, 0) or
// partial(0, 1): the first byte or record goes out before the missing answer ends the sequence.
const Effect kNone{Effect::None};
const Effect kSame{Effect::Same};

// The intercom's six faults against each of its sequences. error-on-record strikes record 50;
// drop-bytes and cable-pulled-after are chosen to strike in the middle of each sequence.
const Row kIntercomRows[] = {
    {I, S::Status, "silent", false, {}, kNoFirmware, 0, kNone},
    {I, S::Status, "garbage", true, {}, kNoFirmware, 0, kNone},
    {I, S::Status, "error-on-record=50", true, {}, kFirmware, 0, kSame},
    {I, S::Status, "drop-bytes=10", false, {}, kNoFirmware, 0, kNone},
    {I, S::Status, "cable-pulled-after=1", false, {}, kNoFirmware, 0, kNone},
    {I, S::Status, "corrupt-byte=42", true, {}, kFirmware, 0, kSame},

    {I, S::ReadParameters, "silent", false, {kNotConnected}, {}, kIntercomTimeout, kNone},
    {I, S::ReadParameters, "garbage", false, {kNoBlock}, {}, 0, {Effect::Defaults}},
    {I, S::ReadParameters, "error-on-record=50", true, {}, {}, 0, kSame},
    {I, S::ReadParameters, "drop-bytes=100", false, {kNotConnected}, {}, kIntercomTimeout, kNone},
    {I, S::ReadParameters, "cable-pulled-after=2", false, {kNotConnected}, {}, kIntercomTimeout, kNone},
    {I, S::ReadParameters, "corrupt-byte=42", true, {}, {}, 0, kSame},

    {I, S::ReadNumbers, "silent", false, {kNotConnected}, {}, kIntercomTimeout, kNone},
    {I, S::ReadNumbers, "garbage", false, {kNotConnected}, {}, kIntercomTimeout, kNone},
    {I, S::ReadNumbers, "error-on-record=50", false, {kPhoneNumbers}, {}, kNumberRetries, partial(0, 49), kIntercomTimeout},
    {I, S::ReadNumbers, "drop-bytes=245", false, {kNotConnected}, {}, kIntercomTimeout, partial(0, 10)},
    {I, S::ReadNumbers, "cable-pulled-after=30", false, {kNotConnected}, {}, kIntercomTimeout, partial(0, 9)},
    {I, S::ReadNumbers, "corrupt-byte=42", true, {}, {}, 0, kSame},

    {I, S::ReadAll, "silent", false, {kNotConnected}, {}, kIntercomTimeout, kNone},
    {I, S::ReadAll, "garbage", false, {kNoBlock, kNotConnected}, {}, kIntercomTimeout, {Effect::Defaults}},
    {I, S::ReadAll, "error-on-record=50", false, {kPhoneNumbers}, {}, kNumberRetries, partial(256, 49), kIntercomTimeout},
    {I, S::ReadAll, "drop-bytes=501", false, {kNotConnected}, {}, kIntercomTimeout, partial(256, 10)},
    {I, S::ReadAll, "cable-pulled-after=32", false, {kNotConnected}, {}, kIntercomTimeout, partial(256, 9)},
    {I, S::ReadAll, "corrupt-byte=42", true, {}, {}, 0, kSame},

    {I, S::WriteParameters, "silent", false, {kNotConnected}, {}, kIntercomTimeout, partial(1, 0)},
    {I, S::WriteParameters, "garbage", false, {kNotConnected}, {}, kIntercomTimeout, partial(1, 0)},
    {I, S::WriteParameters, "error-on-record=50", true, {}, {}, 0, kSame},
    {I, S::WriteParameters, "drop-bytes=100", false, {kNotConnected}, {}, kIntercomTimeout, partial(99, 0)},
    {I, S::WriteParameters, "cable-pulled-after=100", false, {kNotConnected}, {}, kIntercomTimeout, partial(98, 0)},
    {I, S::WriteParameters, "corrupt-byte=42", true, {}, {}, 0, {Effect::Corrupted, 0, 0, 42}},

    {I, S::WriteNumbers, "silent", false, {kNotConnected}, {}, kIntercomTimeout, partial(0, 1)},
    {I, S::WriteNumbers, "garbage", false, {kNotConnected}, {}, kIntercomTimeout, partial(0, 1)},
    {I, S::WriteNumbers, "error-on-record=50", false, {kRejected}, {}, 0, partial(0, 49)},
    {I, S::WriteNumbers, "drop-bytes=50", false, {kNotConnected}, {}, kIntercomTimeout, partial(0, 50)},
    {I, S::WriteNumbers, "cable-pulled-after=270", false, {kNotConnected}, {}, kIntercomTimeout, partial(0, 10)},
    {I, S::WriteNumbers, "corrupt-byte=42", true, {}, {}, 0, kSame},

    {I, S::WriteAll, "silent", false, {kNotConnected}, {}, kIntercomTimeout, partial(1, 0)},
    {I, S::WriteAll, "garbage", false, {kNotConnected}, {}, kIntercomTimeout, partial(1, 0)},
    {I, S::WriteAll, "error-on-record=50", false, {kRejected}, {}, 0, partial(256, 49)},
    {I, S::WriteAll, "drop-bytes=306", false, {kNotConnected}, {}, kIntercomTimeout, partial(256, 50)},
    {I, S::WriteAll, "cable-pulled-after=527", false, {kNotConnected}, {}, kIntercomTimeout, partial(256, 10)},
    {I, S::WriteAll, "corrupt-byte=42", true, {}, {}, 0, {Effect::Corrupted, 0, 0, 42}},

    // No reply is awaited: the program reports what it reports without the fault.
    {I, S::SetClock, "silent", true, {}, {}, 0, kSame},
    {I, S::SetClock, "garbage", true, {}, {}, 0, kSame},
    {I, S::SetClock, "error-on-record=50", true, {}, {}, 0, kSame},
    {I, S::SetClock, "drop-bytes=1", true, {}, {}, 0, kSame},
    {I, S::SetClock, "cable-pulled-after=5", false, {}, {}, 0, kNone, kClockAfterPull},
    {I, S::SetClock, "corrupt-byte=42", true, {}, {}, 0, kSame},

    {I, S::DayNight, "silent", true, {}, {}, 0, kSame},
    {I, S::DayNight, "garbage", true, {}, {}, 0, kSame},
    {I, S::DayNight, "error-on-record=50", true, {}, {}, 0, kSame},
    {I, S::DayNight, "drop-bytes=1", true, {}, {}, 0, kSame},
    {I, S::DayNight, "cable-pulled-after=1", false, {}, {}, 0, kNone},
    {I, S::DayNight, "corrupt-byte=42", true, {}, {}, 0, kSame},

    // The intercom's own faults reach an upload only through the hand-over to its loader.
    {I, S::BootloaderUpload, "silent", true, {kBootloaderDone}, kBootloaderRestarted, 0, kSame},
    {I, S::BootloaderUpload, "garbage", true, {kBootloaderDone}, kBootloaderRestarted, 0, kSame},
    {I, S::BootloaderUpload, "error-on-record=50", true, {kBootloaderDone}, kBootloaderRestarted, 0, kSame},
    {I, S::BootloaderUpload, "drop-bytes=1", true, {kBootloaderDone}, kBootloaderRestarted, 0, kSame},
    {I, S::BootloaderUpload, "cable-pulled-after=1", false, {kUploadAdvice}, "Too many errors:\r\nTimeOut",
     kBootloaderExchange, kNone, BootloaderUpload::kStartPauseMs + kBootloaderExchange},
    {I, S::BootloaderUpload, "corrupt-byte=42", true, {kBootloaderDone}, kBootloaderRestarted, 0, kSame},

    {I, S::HandshakeUpload, "silent", true, {kHandshakeDone}, "Finish", 0, kSame},
    {I, S::HandshakeUpload, "garbage", true, {kHandshakeDone}, "Finish", 0, kSame},
    {I, S::HandshakeUpload, "error-on-record=50", true, {kHandshakeDone}, "Finish", 0, kSame},
    {I, S::HandshakeUpload, "drop-bytes=1", true, {kHandshakeDone}, "Finish", 0, kSame},
    {I, S::HandshakeUpload, "cable-pulled-after=1", false, {kUploadAdvice}, "Error conection", kHandshakeConnect, kNone},
    {I, S::HandshakeUpload, "corrupt-byte=42", true, {kHandshakeDone}, "Finish", 0, kSame},
};

// A number in a bootloader fault is the place of a request: 2 is the erase, 3 and 4 the two pages.
// That is why status=2 leaves the flash as it was, while a fault from 3 on finds it erased and
// expects Partial.
constexpr Device B = Device::Bootloader;
constexpr Device H = Device::Handshake;

// The loaders' faults against their uploads: the bootloader's requests are version, erase, the
// two program pages, configuration, four checksums and restart.
const Row kLoaderRows[] = {
    {B, S::BootloaderUpload, "status=2", false, {kUploadAdvice}, "Too many errors:\r\nWrong address", 0, kNone},
    {B, S::BootloaderUpload, "silent=3", false, {kUploadAdvice}, "Too many errors:\r\nTimeOut", kBootloaderExchange, partial(0, 0),
     BootloaderUpload::kReplyByteTimeoutMs},
    {B, S::BootloaderUpload, "corrupt=4", false, {kUploadAdvice}, "Too many errors:\r\nCommand not confirmed", kPageAgain, partial(0, 0)},
    {B, S::BootloaderUpload, "checksum", false, {kUploadAdvice}, "Too many errors:\r\nDevice checksum", 0, partial(0, 0)},
    {B, S::BootloaderUpload, "cable-pulled-after=3", false, {kUploadAdvice}, "Too many errors:\r\nTimeOut", kBootloaderExchange,
     partial(0, 0)},

    {H, S::HandshakeUpload, "silent", false, {kUploadAdvice}, "Error conection", kHandshakeConnect, kNone},
    {H, S::HandshakeUpload, "garbage", false, {kUploadAdvice}, "Error conection", kHandshakeConnect, kNone},
    {H, S::HandshakeUpload, "error-on-packet=3", false, {"Error"}, "ERROR", 0, partial(0, 0)},
    {H, S::HandshakeUpload, "repeat-packet=3", true, {kHandshakeDone}, "Finish", kPacketAgain, kSame},
    {H, S::HandshakeUpload, "end-on-packet=3", true, {kHandshakeDone}, "Finish", 0, partial(0, 0)},
    {H, S::HandshakeUpload, "lose-byte=20", true, {kHandshakeDone}, "Finish", kHandshakeRestarts, kSame},
    {H, S::HandshakeUpload, "lose-reply=20", true, {kHandshakeDone}, "Finish", kHandshakeRestarts, kSame},
    {H, S::HandshakeUpload, "cable-pulled-after=30", false, {"Timeout Error"}, "ERROR/TIME", kHandshakeRestarts, partial(0, 0)},
};

// A fault that concerns one direction must leave the other alone, so short-block disturbs only the
// read and the two acknowledgement faults only the write. The failing writes expect None: the
// keypad keeps nothing of a write that was broken off, even after 60 bytes.
constexpr Device K = Device::Keypad;

// The keypad's five faults against identify, read and write; a read and a write identify first.
const Row kKeypadRows[] = {
    {K, S::Identify, "silent", false, {kKeypadError}, {}, kKeypadTimeout, kNone},
    {K, S::Identify, "not-a-keypad", false, {kNotKeypad}, {}, 0, kNone},
    {K, S::Identify, "short-block", true, {}, {}, 0, kSame},
    {K, S::Identify, "no-ack-after=60", true, {}, {}, 0, kSame},
    {K, S::Identify, "double-ack=60", true, {}, {}, 0, kSame},

    {K, S::KeypadRead, "silent", false, {kKeypadError}, {}, kKeypadTimeout, kNone},
    {K, S::KeypadRead, "not-a-keypad", false, {kNotKeypad}, {}, 0, kNone},
    {K, S::KeypadRead, "short-block", false, {kKeypadError + kShortBlock}, {}, kKeypadTimeout, kNone},
    {K, S::KeypadRead, "no-ack-after=60", true, {}, {}, 0, kSame},
    {K, S::KeypadRead, "double-ack=60", true, {}, {}, 0, kSame},

    {K, S::KeypadWrite, "silent", false, {kKeypadError}, {}, kKeypadTimeout, kNone},
    {K, S::KeypadWrite, "not-a-keypad", false, {kNotKeypad}, {}, 0, kNone},
    {K, S::KeypadWrite, "short-block", true, {}, {}, 0, kSame},
    {K, S::KeypadWrite, "no-ack-after=60", false, {kKeypadError}, {}, kKeypadTimeout, kNone},
    {K, S::KeypadWrite, "double-ack=60", false, {QStringLiteral("Chyba komunikace  44 44")}, {}, 0, kNone},
};

// Test names may hold only letters, digits and underscores and must be unique within a table, so
// other characters become underscores: "ReadNumbers_cable_pulled_after_30". The loaders' rows also
// name the device, as in "HandshakeUpload_loader_silent", to set them apart from the intercom's
// own fault of that name.
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    std::string name = std::string(sequenceName(info.param.sequence)) + "_";
    if (info.param.device == Device::Bootloader)
        name += "bootloader_";
    if (info.param.device == Device::Handshake)
        name += "loader_";
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    for (const char *c = info.param.fault; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Intercom, FaultMatrix, ::testing::ValuesIn(kIntercomRows), rowName);
INSTANTIATE_TEST_SUITE_P(Loaders, FaultMatrix, ::testing::ValuesIn(kLoaderRows), rowName);
INSTANTIATE_TEST_SUITE_P(Keypad, FaultMatrix, ::testing::ValuesIn(kKeypadRows), rowName);

} // namespace
