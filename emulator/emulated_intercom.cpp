/*
 * Emulates an intercom on a serial line, with its parameter block, number records and clock. Each
 * received byte goes to the active loader if there is one, and otherwise through a state machine
 * that follows the request byte by byte. Replies are appended to one output queue, which a
 * scheduled pump sends at once or at line speed. Completed changes are reported to a handler and
 * written to the state file when a path is set. Faults act at different points on this path: on
 * reception, on storing, on replying or on delivery.
 */
#include "emulated_intercom.h"

#include "fault_name.h"
#include "ini_file.h"
#include "state_file.h"

#include <QLoggingCategory>

#include <limits>
#include <optional>

Q_LOGGING_CATEGORY(lcEmulator, "vorix.emulator", QtWarningMsg)

namespace {

// 9600 bit/s with 8N1 framing is ten bits per byte: 1041.7 µs, rounded up so a paced reply is
// never faster than the real line.
constexpr qint64 kByteTimeUs = 1042;
// A PC that stops in the middle of a request for longer than this has given up; the device
// takes the next byte as the start of a new request.
constexpr qint64 kRequestSilenceUs = 1'000'000;
// Fixed seed so that garbage replies are the same in every run.
constexpr quint32 kGarbageSeed = 0x2545F491;
// Tags of the set-clock request after "W" "C", each followed by one value byte, then "~".
constexpr char kClockTags[] = "SNHRMDW";
// The tag string also holds a closing zero, so its size is one more than this.
constexpr int kClockValueCount = 7;
// The block size has to be a multiple of this, since loadState builds the block from whole rows.
constexpr int kBlockRowBytes = 16;

const QByteArray kIntercomSection = "Intercom";
const QByteArray kBlockSection = "Block";
const QByteArray kNumbersSection = "Numbers";

// 47 becomes 0x47. Hundreds are cut off, so callers split larger numbers first.
quint8 toBcd(int value)
{
    return quint8(((value / 10) % 10) << 4 | (value % 10));
}

// -1 when either half is not a decimal digit.
int fromBcd(quint8 byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

// Local date and time are labelled UTC on purpose: arithmetic on them then meets no daylight
// saving jump.
QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime hostWallClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    return wallClock(now.date(), now.time());
}

std::optional<qint64> parseInteger(const IniFile &ini, const QByteArray &key, qint64 low, qint64 high)
{
    bool ok = false;
    // Text that is not a whole number fails just as a value out of range does, so the caller has
    // one case to handle.
    const qint64 v = ini.value(kIntercomSection, key).trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

} // namespace

Result<EmulatedIntercom::Fault> EmulatedIntercom::Fault::parse(const QString &text)
{
    static const FaultName<Kind> kNames[] = {
        {"silent", Kind::Silent},
        {"garbage", Kind::Garbage},
        {"error-on-record", Kind::ErrorOnRecord, true, 1},
        {"drop-bytes", Kind::DropBytes, true, 1},
        {"cable-pulled-after", Kind::CablePulledAfter, true, 0},
        {"corrupt-byte", Kind::CorruptByte, true, 1},
    };
    const auto named = ParseFaultName(text, kNames, QStringLiteral("silent, garbage, error-on-record=N, drop-bytes=K, "
                                                                   "cable-pulled-after=N, corrupt-byte=N"));
    if (!named)
        return Result<Fault>::failure(named.error());
    const auto [kind, value] = *named;
    if (kind == Kind::ErrorOnRecord && !isRecordNumber(value))
        return Result<Fault>::failure(
            QStringLiteral("fault \"error-on-record\": %1 is no record number (1-99, 101-199)").arg(value));
    // WriteParameters skips the positions the device fills in itself, so a fault there would never
    // show.
    if (kind == Kind::CorruptByte && !isStoredPosition(value))
        return Result<Fault>::failure(
            QStringLiteral("fault \"corrupt-byte\": %1 is no stored block position (1-255 but 28, 30 and 31)").arg(value));
    return Fault{kind, value};
}

QString EmulatedIntercom::Fault::toString() const
{
    switch (kind) {
    case Kind::Silent: return QStringLiteral("silent");
    case Kind::Garbage: return QStringLiteral("garbage");
    case Kind::ErrorOnRecord: return QStringLiteral("error-on-record=%1").arg(value);
    case Kind::DropBytes: return QStringLiteral("drop-bytes=%1").arg(value);
    case Kind::CablePulledAfter: return QStringLiteral("cable-pulled-after=%1").arg(value);
    case Kind::CorruptByte: return QStringLiteral("corrupt-byte=%1").arg(value);
    }
    return {};
}

EmulatedIntercom::EmulatedIntercom(Scheduler &scheduler)
    : m_scheduler(scheduler), m_block(factoryBlock()), m_garbageState(kGarbageSeed)
{
    // A record full of 0xFF counts as empty; saveState leaves such records out.
    m_records.fill(QByteArray(kRecordSize, char(0xFF)));
    setClock(hostWallClock());
    // A 128 KB part with an application in it, as an intercom comes from the factory.
    EmulatedBootloader::Processor processor;
    processor.flashSize = 0x20000;
    processor.cpuId = 0x74C0;
    m_bootloader = std::make_unique<EmulatedBootloader>(m_scheduler, processor);
    // The factory's application: its start page is what tells the bootloader there is one.
    m_bootloader->load(EmulatedBootloader::kApplicationStart, QByteArray("\xEF\x04\xF0\x08", 4));
    // powerCycle and the restart handler look at this flag: without an application the device
    // stays in its bootloader.
    m_bootloader->setApplicationPresent(true);
    // The callback is looked up at each byte, so it may be assigned or replaced after
    // construction.
    m_bootloader->transmit = [this](quint8 b) {
        if (transmit)
            transmit(b);
    };
    m_bootloader->setLinePulledHandler([this] { pullLine(); });
    // A restart during normal operation changes nothing, and one without an application leaves the
    // bootloader in charge.
    m_bootloader->setRestartHandler([this] {
        if (m_loader == Loader::Bootloader && m_bootloader->applicationPresent())
            leaveLoader();
    });
}

EmulatedIntercom::~EmulatedIntercom()
{
    if (m_pumpTask)
        m_scheduler.cancel(m_pumpTask);
}

QByteArray EmulatedIntercom::factoryBlock()
{
    QByteArray b(kBlockSize, char(0xFF));
    // Positions count from 1 and the array from 0, so put(7, {4, 7, 2, 9}) fills b[6] to b[9].
    // Positions that are not named, such as 51 to 60, keep 0xFF.
    const auto put = [&b](int position, std::initializer_list<int> bytes) {
        for (int v : bytes)
            b[position++ - 1] = char(v);
    };
    put(1, {0, 11});                         // tone dialling; call extension 11
    put(3, {12, 12, 0xFF, 0xFF});            // hang-up codes "##" and none
    put(7, {4, 7, 2, 9});                    // service password 4729
    put(11, {11, 1, 11, 2});                 // day code "*1", night code "*2"
    put(15, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // 15-27: first choices, flags off
    put(28, {1, 4, 0, 0, kMarker});          // day mode, 4 buttons, no resets, validity marker
    put(33, {2, 3, 30, 4, 6, 2});            // 33-38: timing numbers
    put(39, {15, 3, 50, 10, 10, 1, 6});      // tones; DTMF 100/100 ms, flash 100 ms, pause 1000 ms
    put(46, {0, 0, 0, 1, 1});                // lists first item; both relays in mode 1
    put(61, {6, 6, 0, 0, 0, 2, 2, 0, 0});    // 61-69: 3 s pulses, no delay, 1 s between pulses
    put(70, {0x55, 0x55, 0x55, 0x55, 0x55, 0}); // code-relay commands "0000"; 75 off
    put(209, {0, 0, 0, 0, 0, 0, 0, 0, 3, 0}); // 209-218: lists first item, line loss compensation off
    put(222, {1, 0, 0});
    put(225, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

QByteArray EmulatedIntercom::block() const
{
    // Day mode and reset count live in their own members, and the copies in m_block may be stale,
    // so they are laid over it here. 300 resets give a high byte of 0x01 and a low byte of 0x2C.
    QByteArray b = m_block;
    b[kDayModePosition - 1] = char(m_dayMode ? 1 : 0);
    b[kResetsHighPosition - 1] = char(m_resets >> 8);
    b[kResetsLowPosition - 1] = char(m_resets & 0xFF);
    return b;
}

Status EmulatedIntercom::setBlock(const QByteArray &bytes)
{
    if (bytes.size() != kBlockSize)
        return Status::failure(QStringLiteral("a parameter block has %1 bytes, not %2").arg(kBlockSize).arg(bytes.size()));
    // Day mode and reset count inside these bytes have no effect, since block() overwrites them
    // from the members.
    m_block = bytes;
    return {};
}

QByteArray EmulatedIntercom::record(int n) const
{
    return isRecordNumber(n) ? m_records[n - 1] : QByteArray();
}

Status EmulatedIntercom::setRecord(int n, const QByteArray &bytes)
{
    if (!isRecordNumber(n))
        return Status::failure(QStringLiteral("%1 is no record number").arg(n));
    if (bytes.size() != kRecordSize)
        return Status::failure(QStringLiteral("a number record has %1 bytes, not %2").arg(kRecordSize).arg(bytes.size()));
    // Number 100 has a slot in the array but is no record number, so that slot stays blank.
    m_records[n - 1] = bytes;
    return {};
}

QDateTime EmulatedIntercom::clock() const
{
    // The clock is a base time plus the scheduler time passed since it was set, so it advances
    // with the scheduler and not with the host.
    return m_clockBase.addMSecs(m_scheduler.nowMs() - m_clockBaseMs);
}

void EmulatedIntercom::setClock(const QDateTime &wall)
{
    m_clockBase = wallClock(wall.date(), wall.time());
    m_clockBaseMs = m_scheduler.nowMs();
}

void EmulatedIntercom::addFault(const Fault &fault)
{
    switch (fault.kind) {
    case Fault::Kind::Silent: m_silent = true; break;
    case Fault::Kind::Garbage: m_garbage = true; break;
    case Fault::Kind::ErrorOnRecord: m_errorRecords.insert(fault.value); break;
    case Fault::Kind::DropBytes:
        m_dropEvery = fault.value;
        // Counting restarts with the fault: with a value of 3, the third, sixth and ninth bytes
        // from now on are dropped.
        m_replyBytesCounted = 0;
        break;
    case Fault::Kind::CablePulledAfter:
        m_pullAfter = fault.value;
        // A limit already reached pulls the line at once: with ten bytes received, a value of 8
        // does not wait for another byte. Bytes passed to a loader are not in this count.
        if (m_counters.bytesReceived >= m_pullAfter)
            pullLine();
        break;
    case Fault::Kind::CorruptByte: m_corruptPositions.insert(fault.value); break;
    }
}

void EmulatedIntercom::clearFaults()
{
    m_silent = false;
    m_garbage = false;
    m_errorRecords.clear();
    m_dropEvery = 0;
    // This does not reconnect a line already pulled; plugIn does.
    m_pullAfter = -1;
    m_corruptPositions.clear();
}

void EmulatedIntercom::plugIn()
{
    m_linePulled = false;
    // The received count has already passed the old limit, so leaving it set would pull the line
    // again on the next byte. Each loader keeps its own pulled state and has to be plugged in as
    // well.
    m_pullAfter = -1;
    m_bootloader->plugIn();
    if (m_handshake)
        m_handshake->plugIn();
}

void EmulatedIntercom::powerCycle()
{
    m_state = State::Idle;
    m_outQueue.clear();
    if (m_pumpTask) {
        m_scheduler.cancel(m_pumpTask);
        m_pumpTask = 0;
    }
    // The character loader does not survive a power cycle, while the bootloader is left only when
    // there is an application to start. The loader-done callback is not called on this path.
    if (m_loader == Loader::Handshake || (m_loader == Loader::Bootloader && m_bootloader->applicationPresent()))
        m_loader = Loader::None;
}

void EmulatedIntercom::lineOpened()
{
    // Half a request left from an earlier connection must not swallow the first bytes of this one.
    m_state = State::Idle;
}

void EmulatedIntercom::lineClosed()
{
    // What is still on its way out has nobody to reach.
    m_state = State::Idle;
    // A pump task may still be waiting; it will find the queue empty and end there.
    m_outQueue.clear();
}

void EmulatedIntercom::startLoader()
{
    m_state = State::Idle;
    if (m_chipset) {
        m_loader = Loader::Bootloader;
        // The bootloader object lasts as long as the intercom, so its flash carries over from one
        // visit to the next.
        m_bootloader->setPaced(m_paced);
        return;
    }
    m_loader = Loader::Handshake;
    // Each start gets a new loader with blank memory and fresh counters, and the previous one is
    // destroyed. Results of an earlier upload must be read before this.
    m_handshake = std::make_unique<EmulatedHandshakeLoader>(m_scheduler);
    m_handshake->setPaced(m_paced);
    for (const EmulatedHandshakeLoader::Fault &f : std::as_const(m_handshakeFaults))
        m_handshake->addFault(f);
    m_handshake->transmit = [this](quint8 b) {
        if (transmit)
            transmit(b);
    };
    m_handshake->setLinePulledHandler([this] { pullLine(); });
}

void EmulatedIntercom::leaveLoader()
{
    const Loader done = m_loader;
    // Cleared before the callback, so code called from there already finds the intercom back in
    // normal operation.
    m_loader = Loader::None;
    if (m_loaderDone)
        m_loaderDone(done);
}

void EmulatedIntercom::receive(quint8 byte)
{
    if (m_linePulled)
        return;
    // The task that hands control back may not have run yet when the next byte arrives. That byte
    // belongs to the intercom, so the loader is left first.
    if (m_loader == Loader::Handshake && m_handshake->finished())
        leaveLoader();
    if (m_loader == Loader::Bootloader) {
        m_bootloader->receive(byte);
        return;
    }
    if (m_loader == Loader::Handshake) {
        m_handshake->receive(byte);
        // The character loader hands back once its last answer is on its way.
        if (m_handshake->finished())
            m_scheduler.after(0, [this] {
                // A byte arriving earlier or a power cycle may have left the loader already; the
                // check avoids reporting the end twice.
                if (m_loader == Loader::Handshake)
                    leaveLoader();
            });
        return;
    }
    ++m_counters.bytesReceived;
    const qint64 now = m_scheduler.nowUs();
    if (m_recording)
        m_received.append({now, byte});
    // During a block write any byte is valid data, so without this a status request after a
    // broken-off write would be stored as a parameter.
    if (m_state != State::Idle && now - m_lastByteUs > kRequestSilenceUs)
        m_state = State::Idle;
    m_lastByteUs = now;
    handle(byte);
    // The cable goes at once: even the answer to this last byte is lost.
    if (m_pullAfter >= 0 && m_counters.bytesReceived >= m_pullAfter)
        pullLine();
}

void EmulatedIntercom::handle(quint8 byte)
{
    switch (m_state) {
    case State::Idle:
        handleIdle(byte);
        return;
    case State::AfterR:
        if (byte == 'P') {
            ++m_counters.parameterReads;
            m_state = State::Idle;
            reply(block());
            transferred(Transfer::ParametersRead, 0);
        } else if (byte == 'T') {
            m_state = State::ReadRecordNumber;
        } else {
            // An unexpected byte cancels the request and is then taken as the start of a new one,
            // so "R" followed by "V" still gets a status reply.
            m_state = State::Idle;
            handleIdle(byte);
        }
        return;
    case State::ReadRecordNumber:
        ++m_counters.recordReads;
        m_state = State::Idle;
        // The number is one raw byte, not digits. A refused read is counted but not reported as a
        // transfer.
        if (!isRecordNumber(byte) || m_errorRecords.contains(byte)) {
            reply("E");
        } else {
            reply(m_records[byte - 1]);
            transferred(Transfer::RecordRead, byte);
        }
        return;
    case State::AfterW:
        switch (byte) {
        case 'P':
            ++m_counters.parameterWrites;
            // The 1-based position of the next byte to come.
            m_position = 1;
            m_state = State::WriteParameters;
            reply("D");
            return;
        case 'T':
            m_state = State::WriteRecordNumber;
            return;
        case 'G':
            ++m_counters.dayNightToggles;
            m_state = State::Idle;
            // The request has no reply; the PC sees the new mode in the next status or block it
            // reads.
            m_dayMode = !m_dayMode;
            persist();
            return;
        case 'C':
            ++m_counters.clockSets;
            m_clockValues.clear();
            m_state = State::ClockTag;
            return;
        default:
            m_state = State::Idle;
            handleIdle(byte);
            return;
        }
    // Bytes go straight into the block, not through a buffer, so a write that is broken off leaves
    // the earlier positions changed. A corrupted position has its lowest bit flipped, 4 becoming
    // 5, and is acknowledged as usual, so only reading back reveals it.
    case State::WriteParameters:
        // The device keeps day mode and reset count itself; the PC's copies are not taken.
        if (isStoredPosition(m_position))
            m_block[m_position - 1] = char(m_corruptPositions.contains(m_position) ? byte ^ 0x01 : byte);
        // The PC sends one byte less than the block holds, and the last position is never written.
        // Each byte is answered with "D" except the final one, which gets "Z".
        if (m_position < kBlockSize - 1) {
            ++m_position;
            reply("D");
        } else {
            m_state = State::Idle;
            ++m_counters.blocksWritten;
            reply("Z");
            transferred(Transfer::ParametersWritten, 0);
            persist();
        }
        return;
    case State::WriteRecordNumber:
        ++m_counters.recordWrites;
        // The number is not checked yet. The whole record is taken in first, so that the bytes
        // after a bad number are not read as new requests.
        m_recordNumber = byte;
        m_recordBuffer.clear();
        m_state = State::WriteRecordBytes;
        return;
    case State::WriteRecordBytes:
        m_recordBuffer += char(byte);
        if (m_recordBuffer.size() == kRecordSize)
            finishRecordWrite();
        return;
    case State::ClockTag: {
        const int index = int(m_clockValues.size());
        // The number of values gathered so far tells which tag is due: none means "S", and after
        // all seven the closing "~".
        const char expected = index < kClockValueCount ? kClockTags[index] : '~';
        if (byte != quint8(expected)) {
            m_state = State::Idle;
            handleIdle(byte);
        } else if (index == kClockValueCount) {
            finishClock();
        } else {
            m_state = State::ClockValue;
        }
        return;
    }
    case State::ClockValue:
        // Any byte is accepted here, so a value that happens to equal a tag letter is not mistaken
        // for one. Range checks wait for finishClock.
        m_clockValues += char(byte);
        m_state = State::ClockTag;
        return;
    }
}

void EmulatedIntercom::handleIdle(quint8 byte)
{
    switch (byte) {
    case 'V':
        ++m_counters.statusRequests;
        // With m_leave set and everything written also read back, the request goes to that
        // callback and gets no status reply here.
        if (m_leave && writtenAndReadBack()) {
            m_leave();
            return;
        }
        reply(statusReply(false));
        return;
    case 'v':
        // Intercoms without the chip set do not know this request.
        if (!m_chipset)
            return;
        ++m_counters.chipsetStatusRequests;
        if (m_leave && writtenAndReadBack()) {
            m_leave();
            return;
        }
        reply(statusReply(true));
        return;
    case 'R':
        m_state = State::AfterR;
        return;
    case 'W':
        m_state = State::AfterW;
        return;
    case 'x':
        startLoader();
        return;
    default:
        // "F" before "x" is how the older firmware is asked to hand over; "x" alone does here.
        return;
    }
}

void EmulatedIntercom::finishRecordWrite()
{
    m_state = State::Idle;
    const int n = m_recordNumber;
    // A refused record leaves the stored one, the state file and the transfer handler untouched.
    if (!isRecordNumber(n) || m_errorRecords.contains(n)) {
        reply("E");
        return;
    }
    m_records[n - 1] = m_recordBuffer;
    ++m_counters.recordsWritten;
    reply("Z");
    transferred(Transfer::RecordWritten, n);
    persist();
}

void EmulatedIntercom::transferred(Transfer transfer, int record)
{
    switch (transfer) {
    case Transfer::ParametersWritten:
    case Transfer::RecordWritten:
        m_written = true;
        // The parameter block is entered as 0, which no record uses. Writing an item again puts it
        // back in the set until it is read once more.
        m_notReadBack.insert(record);
        break;
    case Transfer::ParametersRead:
    case Transfer::RecordRead:
        m_notReadBack.remove(record);
        break;
    }
    if (m_transferHandler)
        m_transferHandler(transfer, record);
}

void EmulatedIntercom::finishClock()
{
    m_state = State::Idle;
    int v[kClockValueCount];
    // The values come in tag order: second, minute, hour, year, month, day, weekday. A byte that
    // is not BCD becomes -1.
    for (int i = 0; i < kClockValueCount; ++i)
        v[i] = fromBcd(quint8(m_clockValues[i]));
    // The weekday (v[6]) follows from the date; the device does not keep it.
    const QDate day(2000 + v[3], v[4], v[5]);
    const QTime time(v[2], v[1], v[0]);
    // The year needs its own check, because -1 would make 1999, a valid year. A -1 elsewhere
    // already makes the date or time invalid.
    if (v[3] < 0 || !day.isValid() || !time.isValid()) {
        qCDebug(lcEmulator) << "set-clock request with impossible values ignored" << m_clockValues.toHex(' ');
        return;
    }
    setClock(wallClock(day, time));
    persist();
}

QByteArray EmulatedIntercom::statusReply(bool chipsetForm) const
{
    const QDateTime now = clock();
    const QDate d = now.date();
    const QTime t = now.time();
    QByteArray r;
    // The two forms differ in the version: 123 is sent as 0x01 0x23 after "v", but as the single
    // byte 123 after "V".
    if (chipsetForm)
        r += 'v' + QByteArray(1, char(toBcd(m_version / 100))) + char(toBcd(m_version % 100));
    else
        r += 'V' + QByteArray(1, char(m_version));
    const auto pair = [&r](char tag, int value) {
        r += tag;
        r += char(value);
    };
    pair('S', toBcd(t.second()));
    pair('N', toBcd(t.minute()));
    pair('H', toBcd(t.hour()));
    pair('R', toBcd(d.year() % 100));
    pair('M', toBcd(d.month()));
    pair('D', toBcd(d.day()));
    // The reset count is plain binary, low byte first, unlike the BCD clock values before it.
    pair('I', m_resets & 0xFF);
    pair('J', m_resets >> 8);
    pair('G', m_dayMode ? 'D' : 'N');
    return r;
}

void EmulatedIntercom::reply(const QByteArray &bytes)
{
    if (m_linePulled || m_silent)
        return;
    if (m_garbage) {
        // Noise replaces the reply byte for byte, so its length stays right and only the content
        // is wrong.
        for (int i = 0; i < bytes.size(); ++i)
            m_outQueue += char(nextGarbage());
    } else {
        m_outQueue += bytes;
    }
    // A waiting or running pump will take these bytes along. The second flag covers a reply caused
    // by a byte being delivered, when no task is pending but a new one would lead to two pumps at
    // once.
    if (m_pumpTask || m_pumping)
        return;
    const qint64 now = m_scheduler.nowUs();
    if (m_paced) {
        // After a pause the byte time starts now; otherwise it follows the byte before.
        m_lineFreeUs = qMax(m_lineFreeUs, now);
        m_pumpTask = m_scheduler.afterUs(m_lineFreeUs + kByteTimeUs - now, [this] { pump(); });
    } else {
        m_pumpTask = m_scheduler.afterUs(0, [this] { pump(); });
    }
}

void EmulatedIntercom::pump()
{
    m_pumpTask = 0;
    m_pumping = true;
    const qint64 now = m_scheduler.nowUs();
    // Kept current without pacing too, so that switching pacing on later does not start from an
    // old time.
    if (!m_paced)
        m_lineFreeUs = now;
    // Timers may fire late (Qt's count whole milliseconds): send every byte whose time has come,
    // so the average rate stays the line's.
    while (!m_outQueue.isEmpty() && (!m_paced || m_lineFreeUs + kByteTimeUs <= now)) {
        if (m_paced)
            m_lineFreeUs += kByteTimeUs;
        const quint8 byte = quint8(m_outQueue.front());
        // Taken off the queue before delivery, because the receiver may close or pull the line,
        // which empties the queue.
        m_outQueue.remove(0, 1);
        deliver(byte);
    }
    m_pumping = false;
    if (!m_outQueue.isEmpty())
        m_pumpTask = m_scheduler.afterUs(m_lineFreeUs + kByteTimeUs - now, [this] { pump(); });
}

void EmulatedIntercom::deliver(quint8 byte)
{
    // Dropped bytes are counted as well, or the drop rhythm would stall. They have used their time
    // on the line but are left out of bytesSent.
    ++m_replyBytesCounted;
    if (m_dropEvery > 0 && m_replyBytesCounted % m_dropEvery == 0)
        return;
    ++m_counters.bytesSent;
    if (transmit)
        transmit(byte);
}

void EmulatedIntercom::pullLine()
{
    if (m_linePulled)
        return;
    // Set before the handler runs, so a handler that leads back here returns at once. The loaders'
    // own pulls arrive here too.
    m_linePulled = true;
    m_state = State::Idle;
    m_outQueue.clear();
    if (m_pumpTask) {
        m_scheduler.cancel(m_pumpTask);
        m_pumpTask = 0;
    }
    if (m_pulledHandler)
        m_pulledHandler();
}

void EmulatedIntercom::persist()
{
    if (m_statePath.isEmpty())
        return;
    const Status saved = saveState(m_statePath);
    // A failed save is only logged, as the change is already in effect and its reply, if it has
    // one, is queued.
    if (!saved)
        qCWarning(lcEmulator).noquote() << saved.error();
}

quint8 EmulatedIntercom::nextGarbage()
{
    // xorshift32: cheap and the same on every platform.
    m_garbageState ^= m_garbageState << 13;
    m_garbageState ^= m_garbageState >> 17;
    m_garbageState ^= m_garbageState << 5;
    // All byte values are possible, so noise may match a genuine reply letter now and then.
    return quint8(m_garbageState >> 24);
}

Status EmulatedIntercom::saveState(const QString &path) const
{
    IniFile ini = IniFile::fromBytes("; Emulated intercom: EEPROM block, number records, clock and counters\r\n");
    ini.setValue(kIntercomSection, "Version", QByteArray::number(m_version));
    ini.setValue(kIntercomSection, "Resets", QByteArray::number(m_resets));
    ini.setValue(kIntercomSection, "DayMode", m_dayMode ? "1" : "0");
    // The clock is kept as its distance from the host's, so it seems to run on while the emulator
    // is off: one hour ahead is stored as 3600000 and is still one hour ahead after loading.
    ini.setValue(kIntercomSection, "ClockOffsetMs",
                 QByteArray::number(hostWallClock().msecsTo(clock())));
    const QByteArray b = block();
    // Rows are named by the position of their first byte, counted from 1: 1, 17, 33 and so on.
    // loadState uses the same names.
    for (int start = 0; start < kBlockSize; start += kBlockRowBytes)
        ini.setValue(kBlockSection, QByteArray::number(start + 1), HexRow(b.mid(start, kBlockRowBytes)));
    const QByteArray empty(kRecordSize, char(0xFF));
    for (int n = 1; n <= kLastRecord; ++n) {
        if (isRecordNumber(n) && m_records[n - 1] != empty)
            ini.setValue(kNumbersSection, QByteArray::number(n), HexRow(m_records[n - 1]));
    }
    return ini.save(path);
}

// Everything is read and checked into local values first, so a damaged file leaves the device as
// it was.
Status EmulatedIntercom::loadState(const QString &path)
{
    const Result<IniFile> loaded = LoadStateFile(path);
    if (!loaded)
        return Status::failure(loaded.error());
    const IniFile &ini = *loaded;
    const auto damaged = [&path](const QString &what) { return DamagedStateFile(path, what); };

    const auto version = parseInteger(ini, "Version", 0, 255);
    const auto resets = parseInteger(ini, "Resets", 0, 65535);
    const auto day = parseInteger(ini, "DayMode", 0, 1);
    // Half the number range leaves room for adding the host's time without an overflow.
    const auto offset = parseInteger(ini, "ClockOffsetMs", std::numeric_limits<qint64>::min() / 2,
                                     std::numeric_limits<qint64>::max() / 2);
    if (!version || !resets || !day || !offset)
        return damaged(QStringLiteral("[Intercom] needs Version 0-255, Resets 0-65535, DayMode 0 or 1 "
                                      "and ClockOffsetMs"));

    QByteArray newBlock;
    for (int start = 1; start <= kBlockSize; start += kBlockRowBytes) {
        const auto row = ParseHexRow(ini.value(kBlockSection, QByteArray::number(start)), kBlockRowBytes);
        if (!row)
            return damaged(QStringLiteral("[Block] %1 needs %2 hex bytes").arg(start).arg(kBlockRowBytes));
        newBlock += *row;
    }

    std::array<QByteArray, kLastRecord> newRecords;
    newRecords.fill(QByteArray(kRecordSize, char(0xFF)));
    for (int n = 1; n <= kLastRecord; ++n) {
        const QByteArray key = QByteArray::number(n);
        // A record that is not listed was empty when saved and keeps its 0xFF filling.
        if (!ini.contains(kNumbersSection, key))
            continue;
        const auto bytes = ParseHexRow(ini.value(kNumbersSection, key), kRecordSize);
        // A listed number 100 is treated as damage, not skipped.
        if (!isRecordNumber(n) || !bytes)
            return damaged(QStringLiteral("[Numbers] %1 needs %2 hex bytes of a record 1-99 or 101-199")
                               .arg(n).arg(kRecordSize));
        newRecords[n - 1] = *bytes;
    }

    // Nothing can fail from here on, so the members change together.
    m_version = quint8(*version);
    m_resets = int(*resets);
    m_dayMode = *day == 1;
    setClock(hostWallClock().addMSecs(*offset));
    m_block = newBlock;
    m_records = newRecords;
    return {};
}
