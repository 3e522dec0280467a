/*
 * Plays the device's side of a firmware upload in which each byte is acknowledged before the next.
 * Incoming bytes are counted, gathered into packets and, when a packet is full, checked and
 * written to the memory image. Answers go into a queue that a scheduled task empties. Faults are
 * looked up by running byte and packet numbers, so those counters must advance before the lookups
 * that use them.
 */
#include "emulated_handshake_loader.h"

#include "fault_name.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// 9600 bit/s with 8N1 framing is ten bits per byte: 1041.7 µs, rounded up so a paced answer is
// never faster than the real line.
constexpr qint64 kByteTimeUs = 1042;
// Fixed seed so that garbage answers are the same in every run.
constexpr quint32 kGarbageSeed = 0x1D872B41;

constexpr char kConnectRequest = 'w';
constexpr char kConnected = 'Y';
constexpr char kCharacterTaken = 'O';
constexpr char kPacketStored = 'K';
constexpr char kRepeatPacket = 'P';
constexpr char kGiveUp = 'E';
constexpr char kEndNow = 'Z';
// A new answer letter has to be added here too, or nextGarbage could produce it by chance.
constexpr char kAnswers[] = {kConnected, kCharacterTaken, kPacketStored, kRepeatPacket, kGiveUp, kEndNow};

} // namespace

Result<EmulatedHandshakeLoader::Fault> EmulatedHandshakeLoader::Fault::parse(const QString &text)
{
    static const FaultName<Kind> kNames[] = {
        {"silent", Kind::Silent},
        {"garbage", Kind::Garbage},
        {"error-on-packet", Kind::ErrorOnPacket, true, 1},
        {"repeat-packet", Kind::RepeatPacket, true, 1},
        {"end-on-packet", Kind::EndOnPacket, true, 1},
        {"lose-byte", Kind::LoseByte, true, 1},
        {"lose-reply", Kind::LoseReply, true, 1},
        {"cable-pulled-after", Kind::CablePulledAfter, true, 0},
    };
    const auto named = ParseFaultName(text, kNames, QStringLiteral("silent, garbage, error-on-packet=N, repeat-packet=N, "
                                                                   "end-on-packet=N, lose-byte=N, lose-reply=N, "
                                                                   "cable-pulled-after=N"));
    if (!named)
        return Result<Fault>::failure(named.error());
    return Fault{named->kind, named->value};
}

QString EmulatedHandshakeLoader::Fault::toString() const
{
    switch (kind) {
    case Kind::Silent: return QStringLiteral("silent");
    case Kind::Garbage: return QStringLiteral("garbage");
    case Kind::ErrorOnPacket: return QStringLiteral("error-on-packet=%1").arg(value);
    case Kind::RepeatPacket: return QStringLiteral("repeat-packet=%1").arg(value);
    case Kind::EndOnPacket: return QStringLiteral("end-on-packet=%1").arg(value);
    case Kind::LoseByte: return QStringLiteral("lose-byte=%1").arg(value);
    case Kind::LoseReply: return QStringLiteral("lose-reply=%1").arg(value);
    case Kind::CablePulledAfter: return QStringLiteral("cable-pulled-after=%1").arg(value);
    }
    return {};
}

EmulatedHandshakeLoader::EmulatedHandshakeLoader(Scheduler &scheduler)
    : m_scheduler(scheduler), m_memory(kMemorySize, char(0xFF)), m_garbageState(kGarbageSeed)
{
}

EmulatedHandshakeLoader::~EmulatedHandshakeLoader()
{
    // The waiting task captured this object and must not run after it is gone.
    if (m_pumpTask)
        m_scheduler.cancel(m_pumpTask);
}

void EmulatedHandshakeLoader::addFault(const Fault &fault)
{
    switch (fault.kind) {
    case Fault::Kind::Silent: m_silent = true; break;
    case Fault::Kind::Garbage: m_garbage = true; break;
    case Fault::Kind::ErrorOnPacket: m_errorPackets.append(fault.value); break;
    case Fault::Kind::RepeatPacket: m_repeatPackets.append(fault.value); break;
    case Fault::Kind::EndOnPacket: m_endPackets.append(fault.value); break;
    case Fault::Kind::LoseByte: m_lostBytes.append(fault.value); break;
    case Fault::Kind::LoseReply: m_lostReplies.append(fault.value); break;
    case Fault::Kind::CablePulledAfter: m_pullAfter = fault.value; break;
    }
    // A limit of 0 has no byte to trigger it, so it strikes here. A limit already passed strikes
    // with the next byte: set to 3 after five bytes, it pulls the line on the sixth.
    if (m_pullAfter == 0)
        pullLine();
}

void EmulatedHandshakeLoader::clearFaults()
{
    // Only the faults go. A pulled line stays pulled until plugIn, and the byte and packet counts
    // run on.
    m_silent = m_garbage = false;
    m_errorPackets.clear();
    m_repeatPackets.clear();
    m_endPackets.clear();
    m_lostBytes.clear();
    m_lostReplies.clear();
    m_pullAfter = -1;
}

void EmulatedHandshakeLoader::receive(quint8 byte)
{
    if (m_linePulled)
        return;
    // Counted even when the byte is then lost, so fault numbers follow what the PC sent. A lost
    // byte does not update the arrival time.
    ++m_bytesFromPc;
    if (m_lostBytes.contains(m_bytesFromPc))
        return;
    const qint64 now = m_scheduler.nowUs();
    ++m_counters.bytesReceived;
    m_received.append({now, byte});
    // Acted on at the end, so the last byte can still complete and store a packet, while its
    // queued answer is thrown away.
    const bool pullNow = m_pullAfter >= 0 && m_bytesFromPc >= m_pullAfter;
    const qint64 gapUs = m_lastByteUs < 0 ? 0 : now - m_lastByteUs;
    m_lastByteUs = now;

    if (!m_finished) {
        // After four bytes and a pause of 500 ms, the four are dropped and the new byte becomes
        // the first of a fresh packet.
        if (!m_packet.isEmpty() && gapUs > kPacketResyncUs) {
            m_packet.clear();
            ++m_counters.packetsDropped;
        }
        // The connect letter is also a possible data byte, so it has its special meaning only
        // before a packet has begun. If the first packet is dropped after a pause, it asks for a
        // connection again.
        const bool packetStarted = m_counters.packetsCompleted > 0 || !m_packet.isEmpty();
        if (!packetStarted && byte == quint8(kConnectRequest)) {
            m_connected = true;
            ++m_counters.connectRequests;
            answer(kConnected);
        } else if (m_connected) {
            m_packet.append(char(byte));
            if (m_packet.size() < kPacketSize)
                answer(kCharacterTaken);
            else
                packetComplete();
        }
    }
    if (pullNow)
        pullLine();
}

void EmulatedHandshakeLoader::packetComplete()
{
    // Emptied first, so whichever way this method returns, the next byte begins a new packet.
    const QByteArray packet = std::exchange(m_packet, QByteArray());
    const int number = ++m_counters.packetsCompleted;
    if (m_errorPackets.contains(number)) {
        ++m_counters.errorsSent;
        answer(kGiveUp);
        return;
    }
    // The packet sent again gets a new number: with repeat-packet=3 the repetition is packet 4 and
    // passes.
    if (m_repeatPackets.contains(number)) {
        ++m_counters.repeatsSent;
        answer(kRepeatPacket);
        return;
    }
    const quint8 low = quint8(packet[0]);
    const quint8 high = quint8(packet[1]);
    // Two bytes are enough to tell the end: read as an address they give word 0xFF55, far beyond
    // the memory, so no storable packet is mistaken for it.
    if (low == kTerminatorLow && high == kTerminatorHigh) {
        m_finished = true;
        answer(kPacketStored);
        return;
    }
    const int address = byteAddress(low, high);
    // The last address that fits is word 0x1FFC, bytes 0x3FF8 to 0x3FFF. Without the check,
    // replace would lengthen the memory image.
    if (address + kPacketSize - 2 > kMemorySize) {
        ++m_counters.errorsSent;
        answer(kGiveUp);
        return;
    }
    m_memory.replace(address, kPacketSize - 2, packet.mid(2));
    ++m_counters.packetsStored;
    if (m_endPackets.contains(number)) {
        m_finished = true;
        answer(kEndNow);
        return;
    }
    answer(kPacketStored);
}

void EmulatedHandshakeLoader::answer(char reply)
{
    // Works because answer runs while the byte it belongs to is still the last one counted.
    if (m_silent || m_lostReplies.contains(m_bytesFromPc))
        return;
    m_outQueue += m_garbage ? char(nextGarbage()) : reply;
    if (m_pumpTask)
        return;
    const qint64 now = m_scheduler.nowUs();
    if (m_paced) {
        // An idle line starts its byte time now; a busy one continues from the end of the previous
        // byte.
        m_lineFreeUs = qMax(m_lineFreeUs, now);
        m_pumpTask = m_scheduler.afterUs(m_lineFreeUs + kByteTimeUs - now, [this] { pump(); });
    } else {
        m_pumpTask = m_scheduler.afterUs(0, [this] { pump(); });
    }
}

void EmulatedHandshakeLoader::pump()
{
    m_pumpTask = 0;
    const qint64 now = m_scheduler.nowUs();
    if (!m_paced)
        m_lineFreeUs = now;
    // Timers may fire late: send every byte whose time has come, so the rate stays the line's.
    while (!m_outQueue.isEmpty() && !m_linePulled && (!m_paced || m_lineFreeUs + kByteTimeUs <= now)) {
        // Advanced by one byte time instead of set to now, so lateness does not add up. With the
        // line free at 1000 and now at 4200, three bytes leave and the line is free at 4126.
        if (m_paced)
            m_lineFreeUs += kByteTimeUs;
        const quint8 byte = quint8(m_outQueue.front());
        m_outQueue.remove(0, 1);
        ++m_counters.bytesSent;
        m_sent.append({now, byte});
        if (transmit)
            transmit(byte);
    }
    if (!m_outQueue.isEmpty() && !m_linePulled)
        m_pumpTask = m_scheduler.afterUs(m_lineFreeUs + kByteTimeUs - now, [this] { pump(); });
}

void EmulatedHandshakeLoader::pullLine()
{
    if (m_linePulled)
        return;
    m_linePulled = true;
    m_outQueue.clear();
    if (m_pumpTask) {
        m_scheduler.cancel(m_pumpTask);
        m_pumpTask = 0;
    }
    // Called last, when the queue and task are already gone, and once per pull because of the
    // check at the top.
    if (m_pulledHandler)
        m_pulledHandler();
}

quint8 EmulatedHandshakeLoader::nextGarbage()
{
    for (;;) {
        // xorshift32: cheap and the same on every platform.
        m_garbageState ^= m_garbageState << 13;
        m_garbageState ^= m_garbageState >> 17;
        m_garbageState ^= m_garbageState << 5;
        const char c = char(m_garbageState >> 24);
        // Draws again until the byte is no real answer.
        if (std::find(std::begin(kAnswers), std::end(kAnswers), c) == std::end(kAnswers))
            return quint8(c);
    }
}
