/*
 * Plays a code keypad at the far end of a serial line. `receive` runs a small state machine over
 * the incoming bytes, and `takeWriteByte` gathers a new memory block. Answers pass through `reply`
 * into a queue of bursts, which `pump` empties through `transmit` in a scheduler task.
 * `m_pumpTask` is nonzero while such a task is pending, so `reply` starts one only when needed.
 * Faults are plain settings looked at along this path, and the memory and version can be saved to
 * and loaded from an INI file.
 */
#include "emulated_keypad.h"

#include "fault_name.h"
#include "ini_file.h"
#include "state_file.h"

#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcKeypadEmulator, "vorix.emulator.keypad", QtWarningMsg)

namespace {

// A PC that stops in the middle of a request or a write for longer than this has given up;
// the device takes the next byte as the start of a new request.
constexpr qint64 kRequestSilenceUs = 1'000'000;
constexpr int kRowBytes = 16;
// The identification reply: four pairs of a tag and a value.
constexpr quint8 kVersionTag = 'V';
constexpr quint8 kKeypadTag = 'X';
constexpr int kIdentificationSize = 8;

const QByteArray kKeypadSection = "Keypad";
const QByteArray kMemorySection = "Memory";

} // namespace

Result<EmulatedKeypad::Fault> EmulatedKeypad::Fault::parse(const QString &text)
{
    // After the kind come: takes a value, minimum, maximum, value optional, fallback. A short
    // block ends at 127 because 128 would be the whole memory, and nothing follows byte 128 that
    // could go unacknowledged. Bytes of a write count from 1, so a double acknowledgement starts
    // there.
    static const FaultName<Kind> kNames[] = {
        {"silent", Kind::Silent},
        {"not-a-keypad", Kind::NotAKeypad},
        {"short-block", Kind::ShortBlock, true, 0, kMemorySize - 1, true, kMemorySize - 1},
        {"no-ack-after", Kind::NoAckAfter, true, 0, kMemorySize - 1},
        {"double-ack", Kind::DoubleAck, true, 1, kMemorySize},
    };
    const auto named = ParseFaultName(text, kNames, QStringLiteral("silent, not-a-keypad, short-block[=K], "
                                                                   "no-ack-after=N, double-ack=N"));
    if (!named)
        return Result<Fault>::failure(named.error());
    return Fault{named->kind, named->value};
}

// The result can be parsed again. The value is written out even where it was left off, so
// "short-block" comes back as "short-block=127".
QString EmulatedKeypad::Fault::toString() const
{
    switch (kind) {
    case Kind::Silent: return QStringLiteral("silent");
    case Kind::NotAKeypad: return QStringLiteral("not-a-keypad");
    case Kind::ShortBlock: return QStringLiteral("short-block=%1").arg(value);
    case Kind::NoAckAfter: return QStringLiteral("no-ack-after=%1").arg(value);
    case Kind::DoubleAck: return QStringLiteral("double-ack=%1").arg(value);
    }
    return {};
}

EmulatedKeypad::EmulatedKeypad(Scheduler &scheduler) : m_scheduler(scheduler), m_memory(factoryMemory()) {}

EmulatedKeypad::~EmulatedKeypad()
{
    // The pending task holds `this` and must not run once the object is gone.
    if (m_pumpTask)
        m_scheduler.cancel(m_pumpTask);
}

QByteArray EmulatedKeypad::factoryMemory()
{
    QByteArray m(kMemorySize, char(0xFF));
    // Positions count from 1, so `put(33, ...)` fills indexes 32 and 33. Positions not named keep
    // 0xFF.
    const auto put = [&m](int position, std::initializer_list<int> bytes) {
        for (int v : bytes)
            m[position++ - 1] = char(v);
    };
    // Marker; no door phone; relay 5 s, one pulse, 5 s between pulses; door phone relay 5 s after
    // 0 s; outgoing button 5 s, held 0 s, not on opening; 2 s between presses; beep and LED on.
    put(1, {0x55, 0, 0, 5, 1, 5, 5, 0, 5, 0, 0, 2, 1, 1});
    // The keypad relay opens with 1234 out of the box.
    put(33, {0x21, 0x43});
    return m;
}

Status EmulatedKeypad::setMemory(const QByteArray &bytes)
{
    // Reads and saves rely on the memory having exactly this size. A refused block leaves the old
    // memory in place, and an accepted one is not written to the state file here.
    if (bytes.size() != kMemorySize)
        return Status::failure(QStringLiteral("the keypad memory has %1 bytes, not %2").arg(kMemorySize).arg(bytes.size()));
    m_memory = bytes;
    return {};
}

void EmulatedKeypad::addFault(const Fault &fault)
{
    // Faults of different kinds add up; a second one of the same kind replaces the earlier value.
    switch (fault.kind) {
    case Fault::Kind::Silent: m_silent = true; break;
    case Fault::Kind::NotAKeypad: m_notAKeypad = true; break;
    case Fault::Kind::ShortBlock: m_shortBlock = fault.value; break;
    case Fault::Kind::NoAckAfter: m_noAckAfter = fault.value; break;
    case Fault::Kind::DoubleAck: m_doubleAck = fault.value; break;
    }
}

void EmulatedKeypad::clearFaults()
{
    m_silent = false;
    m_notAKeypad = false;
    // Off is -1 because 0 is a real value for the first two, and no byte count of a write equals
    // -1.
    m_shortBlock = -1;
    m_noAckAfter = -1;
    m_doubleAck = -1;
}

void EmulatedKeypad::lineOpened()
{
    m_state = State::Idle;
}

void EmulatedKeypad::lineClosed()
{
    // A write cut off by the PC is not kept; what is still on its way out reaches nobody.
    m_state = State::Idle;
    // A pump task still pending finds nothing to send if the queue is still empty when it runs.
    m_outQueue.clear();
}

void EmulatedKeypad::receive(quint8 byte)
{
    ++m_counters.bytesReceived;
    const qint64 now = m_scheduler.nowUs();
    if (m_recording)
        m_received.append({now, byte});
    // The gap must exceed the limit: after exactly 1,000,000 µs the request goes on, one
    // microsecond later it is dropped. The state is reset before the switch, so this same byte can
    // open a new request.
    if (m_state != State::Idle && now - m_lastByteUs > kRequestSilenceUs)
        m_state = State::Idle;
    m_lastByteUs = now;

    switch (m_state) {
    case State::Idle:
        handleIdle(byte);
        return;
    case State::AfterRead:
        // Back to idle first, so a byte other than the tag is judged as a possible request itself.
        // In 0x53 0x53 0x4D the second 0x53 starts the read again and 0x4D completes it.
        m_state = State::Idle;
        if (byte != kMemoryTag) {
            handleIdle(byte);
            return;
        }
        ++m_counters.reads;
        // The bytes are copied into the queue now, so a later change of the memory does not alter
        // a reply under way. With a short block of 0 nothing is sent, though the read is counted.
        reply(m_shortBlock >= 0 ? m_memory.left(m_shortBlock) : m_memory);
        return;
    case State::AfterWrite:
        m_state = State::Idle;
        if (byte != kMemoryTag) {
            handleIdle(byte);
            return;
        }
        ++m_counters.writes;
        // Drops what a write cut off by silence or a closed line left behind.
        m_incoming.clear();
        m_state = State::Writing;
        return;
    case State::Writing:
        // Inside the block every byte is data: 0x42 or 0x53 here starts no request.
        takeWriteByte(byte);
        return;
    }
}

void EmulatedKeypad::handleIdle(quint8 byte)
{
    switch (byte) {
    case kIdentify:
        ++m_counters.identifications;
        reply(identificationReply());
        return;
    case kRead:
        m_state = State::AfterRead;
        return;
    case kWrite:
        m_state = State::AfterWrite;
        return;
    default:
        return;
    }
}

void EmulatedKeypad::takeWriteByte(quint8 byte)
{
    m_incoming += char(byte);
    const int count = int(m_incoming.size());
    const bool last = count == kMemorySize;
    if (last) {
        // The new memory is in place and its save has been tried before the final acknowledgement
        // is queued, so a PC that sees "Z" can read the block back.
        m_state = State::Idle;
        m_memory = m_incoming;
        ++m_counters.writesCompleted;
        persist();
    }
    // With N = 3, bytes 1 to 3 are answered and byte 4 onwards is not; with N = 0 none is. The
    // block is still kept when byte 128 comes. This check comes first, so it also silences a
    // double acknowledgement beyond N.
    if (m_noAckAfter >= 0 && count > m_noAckAfter)
        return;
    const char ack = char(last ? kFinished : kNext);
    // On byte 128 the doubled answer is "ZZ", on an earlier one "DD".
    if (count == m_doubleAck)
        reply(QByteArray(2, ack), true);
    else
        reply(QByteArray(1, ack));
}

QByteArray EmulatedKeypad::identificationReply() const
{
    // Factory version 12 gives 0x56 0x0C 0x58 0x00 and then four zeros, as pairs not filled in
    // stay zero.
    QByteArray r(kIdentificationSize, '\0');
    r[0] = char(kVersionTag);
    r[1] = char(m_version);
    // Another device answering the same byte has no keypad pair in its reply.
    r[2] = char(m_notAKeypad ? 0 : kKeypadTag);
    return r;
}

void EmulatedKeypad::reply(const QByteArray &bytes, bool together)
{
    // The silent fault acts only here, at the very end, so counters, memory and the state file
    // change as they would without it.
    if (m_silent || bytes.isEmpty())
        return;
    if (together) {
        m_outQueue.append(bytes);
    } else {
        for (char b : bytes)
            m_outQueue.append(QByteArray(1, b));
    }
    // The pending pump also takes what was just queued, behind the bytes already waiting.
    if (m_pumpTask)
        return;
    const qint64 now = m_scheduler.nowUs();
    if (m_paced) {
        // After a pause the line counts as free from now, so idle time is not saved up for sending
        // faster. With `now` at 10,000 on an idle line, a single byte is due at 14,167 and a burst
        // of two at 18,334.
        m_lineFreeUs = qMax(m_lineFreeUs, now);
        const qint64 due = m_lineFreeUs + kByteTimeUs * m_outQueue.front().size();
        m_pumpTask = m_scheduler.afterUs(due - now, [this] { pump(); });
    } else {
        m_pumpTask = m_scheduler.afterUs(0, [this] { pump(); });
    }
}

void EmulatedKeypad::pump()
{
    m_pumpTask = 0;
    const qint64 now = m_scheduler.nowUs();
    // Keeps the line's clock current, so pacing switched on later does not count from a long past
    // time.
    if (!m_paced)
        m_lineFreeUs = now;
    // Timers may fire late: every burst whose time has come goes, so the average rate stays the line's.
    while (!m_outQueue.isEmpty()) {
        const qint64 lineTime = kByteTimeUs * m_outQueue.front().size();
        // If the line was free at 0 and this runs at 13,000, the bytes due at 4,167, 8,334 and
        // 12,501 go now. The fourth, due at 16,668, waits another 3,668 µs.
        if (m_paced && m_lineFreeUs + lineTime > now)
            break;
        if (m_paced)
            m_lineFreeUs += lineTime;
        const QByteArray burst = m_outQueue.takeFirst();
        for (char b : burst) {
            ++m_counters.bytesSent;
            // Paced, the time kept is when the byte was due on the line, not when a late timer got
            // round to it.
            if (m_recording)
                m_sentTimes.append(m_paced ? m_lineFreeUs : now);
            if (transmit)
                transmit(quint8(b));
        }
    }
    if (!m_outQueue.isEmpty())
        m_pumpTask = m_scheduler.afterUs(m_lineFreeUs + kByteTimeUs * m_outQueue.front().size() - now, [this] { pump(); });
}

void EmulatedKeypad::persist()
{
    if (m_statePath.isEmpty())
        return;
    // A failed save is only logged; the write still counts as completed and is acknowledged.
    const Status saved = saveState(m_statePath);
    if (!saved)
        qCWarning(lcKeypadEmulator).noquote() << saved.error();
}

Status EmulatedKeypad::saveState(const QString &path) const
{
    IniFile ini = IniFile::fromBytes("; Emulated keypad: firmware version and the 128 bytes of its memory\r\n");
    ini.setValue(kKeypadSection, "Version", QByteArray::number(m_version));
    // Keys count from 1 like the positions in `factoryMemory`: the row at offset 16 gets key 17.
    for (int start = 0; start < kMemorySize; start += kRowBytes)
        ini.setValue(kMemorySection, QByteArray::number(start + 1), HexRow(m_memory.mid(start, kRowBytes)));
    return ini.save(path);
}

Status EmulatedKeypad::loadState(const QString &path)
{
    const Result<IniFile> loaded = LoadStateFile(path);
    if (!loaded)
        return Status::failure(loaded.error());
    const IniFile &ini = *loaded;
    const auto damaged = [&path](const QString &what) { return DamagedStateFile(path, what); };
    bool ok = false;
    const int version = ini.value(kKeypadSection, "Version").trimmed().toInt(&ok);
    // `toInt` clears `ok` for empty or non-numeric text, and the range makes the cast to one byte
    // below lossless.
    if (!ok || version < 0 || version > 255)
        return damaged(QStringLiteral("[Keypad] needs Version 0-255"));
    QByteArray memory;
    for (int start = 1; start <= kMemorySize; start += kRowBytes) {
        const auto row = ParseHexRow(ini.value(kMemorySection, QByteArray::number(start)), kRowBytes);
        if (!row)
            return damaged(QStringLiteral("[Memory] %1 needs %2 hex bytes").arg(start).arg(kRowBytes));
        memory += *row;
    }
    m_version = quint8(version);
    m_memory = memory;
    return {};
}
