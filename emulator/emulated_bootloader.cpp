/*
 * Plays the device side of a bootloader session on memory held in byte arrays. receive gathers a
 * frame, handleFrame applies the active faults, runs the command and builds the answer, and reply
 * queues it for pump, which transmits on scheduler time. Follow-up actions such as a restart or a
 * pulled cable are tied to a count of sent bytes, so they run after the answer has left. Once the
 * line is pulled, input is ignored and replies are dropped until it is plugged in again.
 */
#include "emulated_bootloader.h"

#include <cstring>

namespace {

// 9600 bit/s with 8N1 framing is ten bits per byte: 1041.7 µs, rounded up so a paced reply is
// never faster than the real line.
constexpr qint64 kByteTimeUs = 1042;
// A PC that stops in the middle of a frame for longer than this has given up; the device
// waits for the start of a new frame.
constexpr qint64 kFrameSilenceUs = 1'000'000;
constexpr quint8 kSync = 0x55;
constexpr int kHeaderSize = 10;
constexpr int kVersionDataSize = 16;
// A corrupted reply byte has its top bit flipped, as one bit lost on the line would.
constexpr quint8 kCorruptionMask = 0x80;

// The lowest byte comes first: 00 10 00 00 gives 0x1000. The cast to quint8 keeps bytes from 0x80
// up from being sign-extended. `size` may be at most 4, and the caller makes sure the bytes exist.
quint32 littleEndian(const QByteArray &bytes, int at, int size)
{
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v |= quint32(quint8(bytes.at(at + i))) << (8 * i);
    return v;
}

bool blank(const QByteArray &bytes)
{
    return bytes.count(char(0xFF)) == bytes.size();
}

} // namespace

EmulatedBootloader::EmulatedBootloader(Scheduler &scheduler, Processor processor)
    : m_scheduler(scheduler), m_processor(processor), m_flash(int(processor.flashSize), char(0xFF)),
      m_userId(int(kUserIdLength), char(0xFF)), m_deviceInfo(int(kDeviceInfoLength), char(0xFF)),
      m_configuration(int(kConfigurationLength), char(0xFF))
{
}

EmulatedBootloader::~EmulatedBootloader()
{
    // The scheduled pump captures `this`, so it must not outlive the object.
    if (m_pumpTask)
        m_scheduler.cancel(m_pumpTask);
}

void EmulatedBootloader::addFault(const Fault &fault)
{
    m_faults.append({fault, 0});
}

void EmulatedBootloader::clearFaults()
{
    m_faults.clear();
}

QByteArray *EmulatedBootloader::area(quint32 address, quint32 &offset)
{
    return const_cast<QByteArray *>(std::as_const(*this).area(address, offset));
}

const QByteArray *EmulatedBootloader::area(quint32 address, quint32 &offset) const
{
    const struct {
        quint32 start;
        const QByteArray *bytes;
    } areas[] = {{0, &m_flash}, {kUserIdStart, &m_userId}, {kDeviceInfoStart, &m_deviceInfo},
                 {kConfigurationStart, &m_configuration}};
    for (const auto &a : areas) {
        // Testing the start first keeps the unsigned subtraction from wrapping, and comparing the
        // offset instead of an end address cannot overflow near the top of the range.
        if (address >= a.start && address - a.start < quint32(a.bytes->size())) {
            offset = address - a.start;
            return a.bytes;
        }
    }
    return nullptr;
}

QByteArray EmulatedBootloader::read(quint32 address, quint32 length) const
{
    // Whole runs at a time: the demo runs the bootloader on the program's own event loop, and a
    // checksum of the application area is 124 KB.
    QByteArray out(int(length), '\0');
    // Addresses in no area are stepped over one by one and keep the 0 the buffer was filled with.
    // With 64 KB of flash, 0x20 bytes from 0xFFF0 are one copied run of 16 bytes and then 16
    // zeros.
    for (quint32 i = 0; i < length;) {
        quint32 offset = 0;
        const QByteArray *a = area(address + i, offset);
        if (!a) {
            ++i;
            continue;
        }
        const quint32 run = qMin(length - i, quint32(a->size()) - offset);
        std::memcpy(out.data() + i, a->constData() + offset, run);
        i += run;
    }
    return out;
}

void EmulatedBootloader::load(quint32 address, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        quint32 offset = 0;
        if (QByteArray *a = area(address + quint32(i), offset))
            (*a)[int(offset)] = bytes.at(i);
    }
}

void EmulatedBootloader::receive(quint8 byte)
{
    if (m_linePulled)
        return;
    ++m_counters.bytesReceived;
    const qint64 now = m_scheduler.nowUs();
    // No timer watches a half-received frame; the silence is noticed when the next byte arrives,
    // and that byte is then judged as a possible frame start.
    if (!m_frame.isEmpty() && now - m_lastByteUs > kFrameSilenceUs) {
        ++m_counters.abandonedFrames;
        m_frame.clear();
    }
    m_lastByteUs = now;
    if (m_frame.isEmpty() && byte != kSync) {
        ++m_counters.discardedBytes;
        return;
    }
    m_frame += char(byte);
    if (m_frame.size() < kHeaderSize)
        return;
    const quint8 command = quint8(m_frame.at(1));
    // Just these two commands have data after the header, with its length in bytes 2 and 3: a
    // write of 256 bytes is complete at 266, while the other commands are complete at 10. For an
    // erase the same field counts blocks, so it must not lengthen the frame.
    const bool carriesData = command == kWriteCommand || command == kConfigurationCommand;
    const int length = kHeaderSize + (carriesData ? int(littleEndian(m_frame, 2, 2)) : 0);
    if (m_frame.size() < length)
        return;
    handleFrame();
    m_frame.clear();
}

void EmulatedBootloader::handleFrame()
{
    Request r;
    r.command = quint8(m_frame.at(1));
    // A checksum length takes three bytes, 2 to 4: 00 F0 01 means 0x1F000.
    r.count = littleEndian(m_frame, 2, r.command == kChecksumCommand ? 3 : 2);
    r.address = littleEndian(m_frame, 6, 4);
    r.data = m_frame.mid(kHeaderSize);
    r.atUs = m_scheduler.nowUs();
    ++m_counters.requests;
    m_requests.append(r);

    std::optional<quint8> statusFault;
    bool silent = false;
    bool wrongChecksum = false;
    bool pull = false;
    QList<int> corrupt;
    for (ActiveFault &f : m_faults) {
        const Fault &fault = f.fault;
        // WrongChecksum ignores the fault's own `command` field and matches checksum requests
        // alone.
        const bool matches = fault.kind == Fault::Kind::WrongChecksum ? r.command == kChecksumCommand
                                                                      : !fault.command || *fault.command == r.command;
        if (!matches)
            continue;
        // Matching requests are counted even while the fault is not yet due. With `first` 3 and
        // `count` 2, requests 3 and 4 are struck; with `count` 0, request 3 and those after it.
        ++f.seen;
        if (f.seen < fault.first || (fault.count > 0 && f.seen >= fault.first + fault.count))
            continue;
        switch (fault.kind) {
        case Fault::Kind::Status:
            statusFault = quint8(fault.value);
            break;
        case Fault::Kind::Silent:
            silent = true;
            break;
        case Fault::Kind::CorruptByte:
            corrupt.append(fault.value);
            break;
        case Fault::Kind::WrongChecksum:
            wrongChecksum = true;
            break;
        case Fault::Kind::CablePulled:
            pull = true;
            break;
        }
    }

    QByteArray answer = m_frame.left(kHeaderSize);
    if (m_replyMarker) {
        answer[4] = char(m_replyMarker->first);
        answer[5] = char(m_replyMarker->second);
    }
    bool restart = false;
    // Counting is kept apart from carrying out, so a request answered by a status fault is still
    // counted under its command.
    switch (r.command) {
    case kVersionCommand:
        ++m_counters.versionRequests;
        break;
    case kEraseCommand:
        ++m_counters.erases;
        break;
    case kWriteCommand:
        ++m_counters.writes;
        break;
    case kConfigurationCommand:
        ++m_counters.configurationWrites;
        break;
    case kChecksumCommand:
        ++m_counters.checksumRequests;
        break;
    case kRestartCommand:
        ++m_counters.restarts;
        break;
    default:
        ++m_counters.unknownCommands;
        break;
    }

    // A status fault skips the command and leaves memory untouched, whereas a silent fault lets it
    // run and drops just the answer.
    if (statusFault) {
        answer += char(*statusFault);
    } else {
        switch (r.command) {
        case kVersionCommand:
            answer += versionData();
            break;
        case kEraseCommand:
            answer += char(erase(r));
            break;
        case kWriteCommand:
            answer += char(write(r));
            break;
        case kConfigurationCommand:
            answer += char(writeConfiguration(r));
            break;
        case kChecksumCommand: {
            // The sum is cut to 16 bits and sent low byte first, so a wrong checksum for 0xFFFF
            // wraps to 0x0000.
            const quint16 sum = quint16(checksum(r.address, r.count) + (wrongChecksum ? 1 : 0));
            answer += char(sum & 0xFF);
            answer += char(sum >> 8);
            break;
        }
        case kRestartCommand:
            answer += char(kDone);
            restart = true;
            break;
        default:
            answer += char(kUnsupported);
            break;
        }
    }
    // The faults touch the finished answer, so an index may fall in the header or the payload; one
    // beyond the end is ignored. Two faults on the same byte cancel out, because the bit is
    // flipped twice.
    for (int i : corrupt) {
        if (i >= 0 && i < answer.size())
            answer[i] = char(quint8(answer.at(i)) ^ kCorruptionMask);
    }

    // One written byte in the first write block is enough to count as an application. With the
    // default processor that is the 256 bytes from 0x1000.
    if (restart)
        m_applicationPresent = !blank(m_flash.mid(int(kApplicationStart), int(m_processor.writeBlockWords) * 2));
    std::function<void()> after;
    if (restart || pull) {
        // When both apply, the line is pulled before the restart handler runs, so that handler
        // already sees linePulled() as true.
        after = [this, restart, pull] {
            if (pull)
                pullLine();
            if (restart && m_restartHandler)
                m_restartHandler();
        };
    }
    // A silent request still goes through reply with no bytes, so a restart or pulled cable takes
    // effect after the processing time.
    reply(silent ? QByteArray() : answer, std::move(after));
}

quint8 EmulatedBootloader::erase(const Request &r)
{
    const quint32 block = quint32(m_processor.eraseBlockWords) * 2;
    // The end is computed in 64 bits so that a large count cannot wrap past the flash size check.
    // Two default blocks of 64 bytes from 0x1000 end at 0x1080.
    const quint64 end = quint64(r.address) + quint64(r.count) * block;
    if (block == 0 || r.address < kApplicationStart || r.address % block != 0 || end > m_processor.flashSize) {
        ++m_counters.refused;
        return kWrongAddress;
    }
    m_flash.replace(int(r.address), int(end - r.address), QByteArray(int(end - r.address), char(0xFF)));
    m_applicationPresent = false;
    return kDone;
}

quint8 EmulatedBootloader::write(const Request &r)
{
    const quint32 length = quint32(r.data.size());
    if (r.address < m_processor.flashSize) {
        // Flash bits only go from 1 to 0: a write over bytes that were not erased mixes with them.
        const quint32 block = quint32(m_processor.writeBlockWords) * 2;
        if (block == 0 || r.address < kApplicationStart || r.address % block != 0 || length > block ||
            quint64(r.address) + length > m_processor.flashSize) {
            ++m_counters.refused;
            return kWrongAddress;
        }
        // Writing 0xF0 over 0x3C leaves 0x30, while over an erased 0xFF the value is stored as
        // sent.
        for (quint32 i = 0; i < length; ++i)
            m_flash[int(r.address + i)] = char(quint8(m_flash.at(int(r.address + i))) & quint8(r.data.at(int(i))));
        return kDone;
    }
    quint32 offset = 0;
    QByteArray *a = area(r.address, offset);
    // User ID and device information are overwritten in place with no erase and no alignment rule.
    // Configuration is refused here because it has a command of its own.
    if (!a || (a != &m_userId && a != &m_deviceInfo) || offset + length > quint32(a->size())) {
        ++m_counters.refused;
        return kWrongAddress;
    }
    a->replace(int(offset), int(length), r.data);
    return kDone;
}

quint8 EmulatedBootloader::writeConfiguration(const Request &r)
{
    const quint32 length = quint32(r.data.size());
    // The first test keeps the subtraction in the second from wrapping below the start of the
    // area.
    if (r.address < kConfigurationStart || r.address - kConfigurationStart + length > kConfigurationLength) {
        ++m_counters.refused;
        return kWrongAddress;
    }
    m_configuration.replace(int(r.address - kConfigurationStart), int(length), r.data);
    return kDone;
}

// Positions not set here stay 0. The CPU id goes low byte first, so 0x7460 is sent as 60 74.
QByteArray EmulatedBootloader::versionData() const
{
    QByteArray d(kVersionDataSize, '\0');
    d[0] = char(m_processor.versionMinor);
    d[1] = char(m_processor.versionMajor);
    d[6] = char(m_processor.cpuId & 0xFF);
    d[7] = char(m_processor.cpuId >> 8);
    d[10] = char(m_processor.eraseBlockWords);
    d[11] = char(m_processor.writeBlockWords);
    return d;
}

// Adds the range up as little-endian 16-bit words and keeps the low 16 bits. Low and high follow
// the position within the range, not the address, and an odd last byte counts as a low byte: 01 02
// 03 gives 0x0201 + 0x0003 = 0x0204.
quint16 EmulatedBootloader::checksum(quint32 address, quint32 length) const
{
    const QByteArray bytes = read(address, length);
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
    quint32 sum = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        sum += i % 2 == 0 ? b[i] : quint32(b[i]) << 8;
    return quint16(sum);
}

void EmulatedBootloader::reply(QByteArray bytes, std::function<void()> after)
{
    if (m_linePulled)
        return;
    m_outQueue += bytes;
    // The mark is an absolute count of sent bytes: with 100 sent and 11 queued, the action waits
    // for 111. Replies queued later do not move it.
    if (after)
        m_afterSent.append({m_counters.bytesSent + m_outQueue.size(), std::move(after)});
    // A pump that is already scheduled will send these bytes too; a second one would break the
    // pacing.
    if (m_pumpTask)
        return;
    const qint64 now = m_scheduler.nowUs();
    m_lineFreeUs = qMax(m_lineFreeUs, now + m_processingUs);
    // A paced byte is handed over when its character time ends, so the first one leaves 1042 µs
    // after the line is free. An empty reply waits for the processing time alone.
    const qint64 firstUs = m_paced && !m_outQueue.isEmpty() ? m_lineFreeUs + kByteTimeUs : m_lineFreeUs;
    m_pumpTask = m_scheduler.afterUs(firstUs - now, [this] { pump(); });
}

bool EmulatedBootloader::runDueActions()
{
    while (!m_afterSent.isEmpty() && m_afterSent.front().first <= m_counters.bytesSent) {
        // The action is taken off the list before it runs, because pulling the line clears that
        // list.
        const std::function<void()> action = m_afterSent.takeFirst().second;
        action();
    }
    return !m_linePulled;
}

void EmulatedBootloader::pump()
{
    // This task has fired, so its id is dropped before a handler can try to cancel it or take it
    // for a pending one.
    m_pumpTask = 0;
    const qint64 now = m_scheduler.nowUs();
    if (!m_paced)
        m_lineFreeUs = now;
    // A reply without bytes has its mark reached already, so its action runs here and not in the
    // loop.
    if (!runDueActions())
        return;
    // Timers may fire late: send every byte whose time has come, so the average rate stays the line's.
    while (!m_outQueue.isEmpty() && (!m_paced || m_lineFreeUs + kByteTimeUs <= now)) {
        // The line's clock moves by one character time per byte and not to the current time. If
        // the pump fires 3000 µs after the line became free, two bytes go out and the third is due
        // at 3126 µs.
        if (m_paced)
            m_lineFreeUs += kByteTimeUs;
        const quint8 byte = quint8(m_outQueue.front());
        m_outQueue.remove(0, 1);
        ++m_counters.bytesSent;
        if (transmit)
            transmit(byte);
        if (!runDueActions())
            return;
    }
    if (!m_outQueue.isEmpty())
        m_pumpTask = m_scheduler.afterUs(m_lineFreeUs + kByteTimeUs - now, [this] { pump(); });
}

void EmulatedBootloader::pullLine()
{
    if (m_linePulled)
        return;
    // The flag is set and the queues are emptied before the handler is called, so the handler
    // finds the line dead and may plug it in again. Clearing the queue also stops the sending loop
    // in pump.
    m_linePulled = true;
    m_frame.clear();
    m_outQueue.clear();
    m_afterSent.clear();
    if (m_pumpTask) {
        m_scheduler.cancel(m_pumpTask);
        m_pumpTask = 0;
    }
    if (m_pulledHandler)
        m_pulledHandler();
}

Result<EmulatedBootloader::Fault> EmulatedBootloader::Fault::parse(const QString &text)
{
    const int eq = text.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? text : text.left(eq);
    // `ok` holds whether a number was read, but it is checked after the name is recognised, so an
    // unknown name is reported as such even without a number. "silent=3" gives the name "silent"
    // and n = 3.
    bool ok = eq >= 0;
    const int n = ok ? text.mid(eq + 1).toInt(&ok) : 0;
    const auto needsNumber = [&name] {
        return Result<Fault>::failure(QStringLiteral("fault \"%1\" needs a request number of at least 1, as in %1=3").arg(name));
    };
    // The default count of 0 makes the fault strike from request n onwards; a pulled cable passes
    // 1 because it happens once.
    const auto from = [&](Kind kind, int value, int count = 0) -> Result<Fault> {
        if (!ok || n < 1)
            return needsNumber();
        Fault f;
        f.kind = kind;
        f.first = n;
        f.count = count;
        f.value = value;
        return f;
    };
    if (name == QLatin1String("status"))
        return from(Kind::Status, kWrongAddress);
    if (name == QLatin1String("silent"))
        return from(Kind::Silent, 0);
    if (name == QLatin1String("corrupt"))
        return from(Kind::CorruptByte, 2);
    if (name == QLatin1String("cable-pulled-after"))
        return from(Kind::CablePulled, 0, 1);
    if (name == QLatin1String("checksum")) {
        if (eq >= 0)
            return Result<Fault>::failure(QStringLiteral("fault \"checksum\" takes no value"));
        // Without a number, the fault starts at the first checksum request and does not end.
        Fault f;
        f.kind = Kind::WrongChecksum;
        f.first = 1;
        f.count = 0;
        return f;
    }
    return Result<Fault>::failure(
        QStringLiteral("unknown bootloader fault \"%1\" (status=N, silent=N, corrupt=N, checksum, cable-pulled-after=N)").arg(name));
}
