#pragma once

#include "device_endpoint.h"
#include "result.h"
#include "scheduler.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The loader of the older intercoms, which takes new firmware one character at a time. It
// answers "w" with "Y" until the first packet starts, then every character of a 10-byte packet
// (word address low, high, four program words) with "O", and the tenth with "K" once the packet
// is stored in its program memory. The terminating packet ("U" and nine 0xFF) is answered with
// "K" and ends the upload; later bytes go unanswered, as the device has left its loader.
//
// Answers always leave through the scheduler, never from inside `receive`; paced, one byte per
// character time of the line. The loader knows nothing of HEX files or of the PC's code: it
// keeps the raw bytes it was sent.
class EmulatedHandshakeLoader : public DeviceEndpoint {
public:
    // 8K program words, two bytes each, as the older intercoms' processor has.
    static constexpr int kMemorySize = 0x4000;
    static constexpr int kPacketSize = 10;
    static constexpr quint8 kTerminatorLow = 'U';
    static constexpr quint8 kTerminatorHigh = 0xFF;
    // The PC begins a packet again after about 780 ms without an answer; a byte that comes after
    // a pause this long starts a packet, so the loader follows the PC's restart.
    static constexpr qint64 kPacketResyncUs = 400'000;

    // One named misbehaviour, in the text form a command line takes:
    //   "silent"               hears and stores, answers nothing
    //   "garbage"              every answer replaced by a noise byte that is none of the
    //                          loader's answers ("Y" "O" "K" "P" "E" "Z"; fixed seed)
    //   "error-on-packet=N"    "E" instead of "K" to the N-th packet completed, which is not stored
    //   "repeat-packet=N"      "P" instead of "K" to the N-th packet completed, which is not stored
    //   "end-on-packet=N"      "Z" instead of "K" to the N-th packet completed, which is stored;
    //                          the loader has finished
    //   "lose-byte=N"          the N-th byte from the PC never arrives
    //   "lose-reply=N"         the answer to the N-th byte from the PC is lost on the line
    //   "cable-pulled-after=N" after N bytes from the PC nothing more is received or sent, not
    //                          even the answer to byte N
    // Packets are counted as completed, restarts included; bytes from the PC from the first on,
    // connection requests included.
    struct Fault {
        enum class Kind { Silent, Garbage, ErrorOnPacket, RepeatPacket, EndOnPacket, LoseByte, LoseReply, CablePulledAfter };
        Kind kind = Kind::Silent;
        int value = 0;

        static Result<Fault> parse(const QString &text);
        QString toString() const;
    };

    struct Counters {
        qint64 bytesReceived = 0;  // bytes that reached the loader
        qint64 bytesSent = 0;      // answers that left the loader
        int connectRequests = 0;   // "w" answered with "Y"
        int packetsCompleted = 0;  // ten bytes gathered, whatever the answer
        int packetsStored = 0;
        int packetsDropped = 0;    // partial packets abandoned after a pause
        int errorsSent = 0;        // "E"
        int repeatsSent = 0;       // "P"
    };

    // A byte from the PC with the loader's time of arrival, or an answer with the time it left.
    struct TimedByte {
        qint64 atUs = 0;
        quint8 byte = 0;
    };

    explicit EmulatedHandshakeLoader(Scheduler &scheduler);
    ~EmulatedHandshakeLoader() override;
    EmulatedHandshakeLoader(const EmulatedHandshakeLoader &) = delete;
    EmulatedHandshakeLoader &operator=(const EmulatedHandshakeLoader &) = delete;

    void receive(quint8 byte) override;

    // The program memory: kMemorySize bytes, 0xFF where no packet wrote.
    const QByteArray &programMemory() const { return m_memory; }
    // The bytes a stored packet with this word address would occupy, as the memory holds them.
    static int byteAddress(quint8 low, quint8 high) { return (high << 8 | low) * 2; }
    // True once the terminating packet was stored or "Z" was sent.
    bool finished() const { return m_finished; }
    bool connected() const { return m_connected; }

    bool paced() const { return m_paced; }
    void setPaced(bool on) { m_paced = on; }

    void addFault(const Fault &fault);
    void clearFaults();
    bool linePulled() const { return m_linePulled; }
    // The cable plugged in again: bytes are heard and answered from now on; a
    // "cable-pulled-after" that struck is spent.
    void plugIn()
    {
        m_linePulled = false;
        m_pullAfter = -1;
    }
    // Called when "cable-pulled-after" strikes, for a test or transport to pull the cable too.
    void setLinePulledHandler(std::function<void()> handler) { m_pulledHandler = std::move(handler); }

    const Counters &counters() const { return m_counters; }
    // Every byte that reached the loader and every answer that left it, with their times.
    const QList<TimedByte> &receivedBytes() const { return m_received; }
    const QList<TimedByte> &sentBytes() const { return m_sent; }

private:
    void packetComplete();
    // The answer to the byte from the PC counted last.
    void answer(char reply);
    void pump();
    void pullLine();
    quint8 nextGarbage();

    Scheduler &m_scheduler;
    QByteArray m_memory;
    bool m_paced = false;

    bool m_connected = false;
    bool m_finished = false;
    QByteArray m_packet;
    qint64 m_lastByteUs = -1;

    QByteArray m_outQueue;
    Scheduler::TaskId m_pumpTask = 0;
    qint64 m_lineFreeUs = 0;

    bool m_silent = false;
    bool m_garbage = false;
    quint32 m_garbageState;
    QList<int> m_errorPackets;
    QList<int> m_repeatPackets;
    QList<int> m_endPackets;
    QList<qint64> m_lostBytes;
    QList<qint64> m_lostReplies;
    qint64 m_pullAfter = -1;
    bool m_linePulled = false;
    std::function<void()> m_pulledHandler;
    qint64 m_bytesFromPc = 0; // all bytes the PC sent, lost ones included

    Counters m_counters;
    QList<TimedByte> m_received;
    QList<TimedByte> m_sent;
};
