#pragma once

#include "device_endpoint.h"
#include "result.h"
#include "scheduler.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The code keypad as the PC sees it at the far end of its 2400 bit/s line. It keeps the raw
// 128 bytes of its settings memory and answers the three requests byte by byte as the device
// does: identify (0x42) with four tag/value pairs, read (0x53 0x4D) with the whole memory, and
// write (0x44 0x4D), after which it takes the 128 bytes one at a time, answering each with "D"
// and the last with "Z". It acknowledges the bytes of the block, not the request itself, and
// keeps a write only once all 128 bytes have come. It never interprets the settings.
//
// Replies always leave through the scheduler, never from inside `receive`; paced, one byte
// leaves per character time of the line.
class EmulatedKeypad : public DeviceEndpoint {
public:
    static constexpr int kMemorySize = 128;
    // 8N1 at 2400 bit/s: ten bits per byte, 4166.7 µs, rounded up so the line never runs fast.
    static constexpr qint64 kByteTimeUs = 4167;
    // Shown by the programs as "1.2".
    static constexpr int kFactoryVersion = 12;
    static constexpr quint8 kIdentify = 0x42;
    static constexpr quint8 kRead = 0x53;
    static constexpr quint8 kWrite = 0x44;
    static constexpr quint8 kMemoryTag = 0x4D;
    static constexpr quint8 kNext = 'D';
    static constexpr quint8 kFinished = 'Z';

    // One named misbehaviour, in the text form the command line takes:
    //   "silent"          hears and acts on requests, answers nothing
    //   "not-a-keypad"    the identification reply carries no "X" pair
    //   "short-block[=K]" a read sends only the first K bytes of the memory (default 127)
    //   "no-ack-after=N"  during a write, bytes after the N-th get no acknowledgement
    //   "double-ack=N"    during a write, byte N is acknowledged twice at once: both bytes
    //                     reach the PC together, as a USB cable hands them over in one packet
    struct Fault {
        enum class Kind { Silent, NotAKeypad, ShortBlock, NoAckAfter, DoubleAck };
        Kind kind = Kind::Silent;
        int value = 0;

        static Result<Fault> parse(const QString &text);
        QString toString() const;
    };

    struct Counters {
        qint64 bytesReceived = 0;
        qint64 bytesSent = 0;
        int identifications = 0;
        int reads = 0;
        int writes = 0;          // write requests
        int writesCompleted = 0; // all 128 bytes received and kept
    };

    // A byte from the PC and the device's time when it arrived.
    struct ReceivedByte {
        qint64 atUs = 0;
        quint8 byte = 0;
    };

    explicit EmulatedKeypad(Scheduler &scheduler);
    ~EmulatedKeypad() override;
    EmulatedKeypad(const EmulatedKeypad &) = delete;
    EmulatedKeypad &operator=(const EmulatedKeypad &) = delete;

    void receive(quint8 byte) override;
    void lineOpened() override;
    void lineClosed() override;

    // The memory a keypad comes with from the factory.
    static QByteArray factoryMemory();
    const QByteArray &memory() const { return m_memory; }
    Status setMemory(const QByteArray &bytes);

    int firmwareVersion() const { return m_version; }
    void setFirmwareVersion(int value) { m_version = quint8(value); }
    bool paced() const { return m_paced; }
    void setPaced(bool on) { m_paced = on; }

    void addFault(const Fault &fault);
    void clearFaults();

    const Counters &counters() const { return m_counters; }
    // While on, every byte received is kept with its time, so a test can check how the PC
    // spaced its bytes; off by default.
    void setRecording(bool on) { m_recording = on; }
    const QList<ReceivedByte> &receivedBytes() const { return m_received; }
    // When each reply byte left the device, in the device's time (recorded with the above).
    const QList<qint64> &sentTimesUs() const { return m_sentTimes; }

    // INI text: [Keypad] Version (0-255) and [Memory] with keys 1, 17, … 113, each holding 16
    // bytes as hex digits. Loading checks the whole file first and changes nothing when any
    // part is damaged.
    Status loadState(const QString &path);
    Status saveState(const QString &path) const;
    // When set, the state is saved after every completed write.
    void setStatePath(const QString &path) { m_statePath = path; }

private:
    enum class State { Idle, AfterRead, AfterWrite, Writing };

    void handleIdle(quint8 byte);
    void takeWriteByte(quint8 byte);
    QByteArray identificationReply() const;
    // Bytes leave one per character time; `together` sends them as one burst at the time of the last.
    void reply(const QByteArray &bytes, bool together = false);
    void pump();
    void persist();

    Scheduler &m_scheduler;
    QByteArray m_memory;
    quint8 m_version = kFactoryVersion;
    bool m_paced = false;
    QString m_statePath;

    State m_state = State::Idle;
    qint64 m_lastByteUs = 0;
    QByteArray m_incoming; // the block of a write so far

    QList<QByteArray> m_outQueue; // bursts, each leaving at once
    Scheduler::TaskId m_pumpTask = 0;
    qint64 m_lineFreeUs = 0;

    bool m_silent = false;
    bool m_notAKeypad = false;
    int m_shortBlock = -1;
    int m_noAckAfter = -1;
    int m_doubleAck = -1;

    Counters m_counters;
    bool m_recording = false;
    QList<ReceivedByte> m_received;
    QList<qint64> m_sentTimes;
};
