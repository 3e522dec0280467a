#pragma once

#include "device_endpoint.h"
#include "emulated_bootloader.h"
#include "emulated_handshake_loader.h"
#include "result.h"
#include "scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>

// The intercom as the PC sees it at the far end of the serial line. It keeps the raw bytes of
// its EEPROM parameter block and of its telephone-number records and answers requests byte by
// byte as the device does; it never interprets the settings inside them.
//
// Replies always leave through the scheduler, never from inside `receive`, so a transport that
// answers synchronously cannot re-enter the device. Unpaced, a whole reply goes out in one task
// scheduled with no delay; paced, one byte leaves per character time of the line.
class EmulatedIntercom : public DeviceEndpoint {
public:
    static constexpr int kBlockSize = 256;
    static constexpr int kRecordSize = 24;
    static constexpr int kLastRecord = 199;
    // Block positions (1-based) that the device fills from its own state when it sends the block.
    static constexpr int kDayModePosition = 28;
    static constexpr int kResetsHighPosition = 30;
    static constexpr int kResetsLowPosition = 31;
    static constexpr int kMarkerPosition = 32;
    static constexpr quint8 kMarker = 85;
    static constexpr int kFactoryVersion = 252;

    // One named misbehaviour, in the text form the command line takes:
    //   "silent"               hears and acts on requests, answers nothing
    //   "garbage"              each reply replaced by as many pseudo-random bytes (fixed seed)
    //   "error-on-record=N"    "E" to writing or reading record N; N is a record number
    //   "drop-bytes=K"         every K-th byte sent is lost, counted over all replies from when
    //                          the fault is set
    //   "cable-pulled-after=N" after N bytes from the PC nothing more is received or sent,
    //                          not even the answer to byte N
    //   "corrupt-byte=N"       block position N (1-255, not 28, 30 or 31) is stored with its
    //                          lowest bit flipped whenever the parameters are written, as a
    //                          failing EEPROM cell would keep it; the write is still answered "Z"
    struct Fault {
        enum class Kind { Silent, ErrorOnRecord, Garbage, DropBytes, CablePulledAfter, CorruptByte };
        Kind kind = Kind::Silent;
        int value = 0;

        static Result<Fault> parse(const QString &text);
        QString toString() const;
    };

    struct Counters {
        qint64 bytesReceived = 0;
        qint64 bytesSent = 0;
        int statusRequests = 0;       // "V"
        int chipsetStatusRequests = 0; // "v"
        int parameterReads = 0;
        int recordReads = 0;
        int parameterWrites = 0;
        int recordWrites = 0;
        int dayNightToggles = 0;
        int clockSets = 0;
        int recordsWritten = 0;       // records actually stored
        int blocksWritten = 0;        // parameter writes that ended in "Z"
    };

    // One transfer completed: a block or record sent to the PC, or stored. `record` is the
    // record number, 0 for the parameter block.
    enum class Transfer { ParametersRead, RecordRead, ParametersWritten, RecordWritten };
    using TransferHandler = std::function<void(Transfer, int record)>;

    explicit EmulatedIntercom(Scheduler &scheduler);
    ~EmulatedIntercom() override;
    EmulatedIntercom(const EmulatedIntercom &) = delete;
    EmulatedIntercom &operator=(const EmulatedIntercom &) = delete;

    void receive(quint8 byte) override;
    void lineOpened() override;
    void lineClosed() override;

    // The EEPROM block a fresh device holds.
    static QByteArray factoryBlock();
    static bool isRecordNumber(int n) { return (n >= 1 && n <= 99) || (n >= 101 && n <= kLastRecord); }
    // Block positions that a parameter write stores: 1 to 255 but those the device keeps itself.
    static bool isStoredPosition(int position)
    {
        return position >= 1 && position < kBlockSize && position != kDayModePosition &&
               position != kResetsHighPosition && position != kResetsLowPosition;
    }

    // The block as "R" "P" sends it: day mode and reset count filled in from the device state.
    QByteArray block() const;
    // 256 bytes; positions 28, 30 and 31 are not taken (the device keeps those itself).
    Status setBlock(const QByteArray &bytes);
    // 24 bytes of record n, or an empty array for a number that is no record.
    QByteArray record(int n) const;
    Status setRecord(int n, const QByteArray &bytes);

    int resets() const { return m_resets; }
    void setResets(int count) { m_resets = quint16(count); }
    bool dayMode() const { return m_dayMode; }
    void setDayMode(bool day) { m_dayMode = day; }
    // Wall-clock time of the device. It has no time zone; it is carried as UTC so that it never
    // jumps at a daylight-saving change. `setClock` takes the date and time fields as they stand.
    QDateTime clock() const;
    void setClock(const QDateTime &wallClock);
    int firmwareVersion() const { return m_version; }
    void setFirmwareVersion(int number) { m_version = quint8(number); }
    // A chip-set intercom also answers "v" with the 21-byte status; others ignore "v".
    bool chipset() const { return m_chipset; }
    void setChipset(bool on) { m_chipset = on; }
    bool paced() const { return m_paced; }
    void setPaced(bool on) { m_paced = on; }

    void addFault(const Fault &fault);
    void clearFaults();
    // True once "cable-pulled-after" struck: nothing more is received or sent.
    bool linePulled() const { return m_linePulled; }
    // The cable plugged in again: the intercom and its loaders hear and answer from now on, and a
    // "cable-pulled-after" that struck is spent. The transport's side is the transport's.
    void plugIn();
    // Power off and on, as the advice after a failed upgrade asks: a request half received and
    // what was still to be sent are lost; the intercom starts its firmware, or stays in its
    // bootloader while it holds no application. Memory, clock, faults and counters remain.
    void powerCycle();
    void setLinePulledHandler(std::function<void()> handler) { m_pulledHandler = std::move(handler); }

    const Counters &counters() const { return m_counters; }
    void setTransferHandler(TransferHandler handler) { m_transferHandler = std::move(handler); }

    // True once something has been written and everything written since has been read back:
    // the PC has verified its write.
    bool writtenAndReadBack() const { return m_written && m_notReadBack.isEmpty(); }
    // With a handler set, the first status request after `writtenAndReadBack` goes unanswered
    // and the handler is called: the intercom has been unplugged. Used by a line of intercoms
    // programmed one after another.
    void setLeaveWhenReadBack(std::function<void()> handler) { m_leave = std::move(handler); }

    // The hand-over "x" (after "F" for the older firmware that asks for it) starts the
    // intercom's loader: the bootloader on chip-set intercoms, else the older intercoms'
    // character loader. Every byte then goes to the loader until it hands back: the bootloader
    // after a restart with an application present, the character loader once it has finished.
    // The bootloader's flash persists from one upgrade to the next; the character loader is
    // new for each.
    enum class Loader { None, Bootloader, Handshake };
    Loader activeLoader() const { return m_loader; }
    EmulatedBootloader &bootloader() { return *m_bootloader; }
    // Null until the first hand-over of an intercom without the chip set.
    EmulatedHandshakeLoader *handshakeLoader() { return m_handshake.get(); }
    // Faults given to the character loader each time it starts.
    void setHandshakeFaults(QList<EmulatedHandshakeLoader::Fault> faults) { m_handshakeFaults = std::move(faults); }
    // Called when a loader hands back to the intercom, with the loader that ran.
    void setLoaderDoneHandler(std::function<void(Loader)> handler) { m_loaderDone = std::move(handler); }

    // A byte from the PC and the device's time when it arrived.
    struct ReceivedByte {
        qint64 atUs = 0;
        quint8 byte = 0;
    };
    // While on, every byte received is kept, so a test can check what went over the line and
    // how far apart; off by default, for a long-running emulator would keep them all.
    void setRecording(bool on) { m_recording = on; }
    const QList<ReceivedByte> &receivedBytes() const { return m_received; }
    void clearReceivedBytes() { m_received.clear(); }

    // INI text: section [Intercom] with Version, Resets, DayMode, ClockOffsetMs (device clock
    // minus the host's local wall clock) and Block (512 hex digits); section [Numbers] with one
    // key per non-empty record number holding 48 hex digits. Loading checks the whole file first
    // and changes nothing when any part is damaged.
    Status loadState(const QString &path);
    Status saveState(const QString &path) const;
    // When set, the state is saved after every completed write, clock set and day/night toggle.
    void setStatePath(const QString &path) { m_statePath = path; }
    QString statePath() const { return m_statePath; }

private:
    enum class State {
        Idle, AfterR, AfterW, ReadRecordNumber, WriteParameters, WriteRecordNumber, WriteRecordBytes,
        ClockTag, ClockValue,
    };

    void handle(quint8 byte);
    void handleIdle(quint8 byte);
    void finishRecordWrite();
    void finishClock();
    QByteArray statusReply(bool chipsetForm) const;
    void reply(const QByteArray &bytes);
    void pump();
    void deliver(quint8 byte);
    void pullLine();
    void persist();
    void transferred(Transfer transfer, int record);
    quint8 nextGarbage();

    void startLoader();
    void leaveLoader();

    Scheduler &m_scheduler;
    std::unique_ptr<EmulatedBootloader> m_bootloader;
    std::unique_ptr<EmulatedHandshakeLoader> m_handshake;
    QList<EmulatedHandshakeLoader::Fault> m_handshakeFaults;
    Loader m_loader = Loader::None;
    std::function<void(Loader)> m_loaderDone;
    QByteArray m_block;
    std::array<QByteArray, kLastRecord> m_records;
    int m_resets = 0;
    bool m_dayMode = true;
    QDateTime m_clockBase;  // device wall clock at scheduler time m_clockBaseMs
    qint64 m_clockBaseMs = 0;
    quint8 m_version = kFactoryVersion;
    bool m_chipset = false;
    bool m_paced = false;
    QString m_statePath;

    State m_state = State::Idle;
    qint64 m_lastByteUs = 0;
    int m_position = 0;         // next block position, or the count of record bytes so far
    int m_recordNumber = 0;
    QByteArray m_recordBuffer;
    QByteArray m_clockValues;   // S N H R M D W values in arrival order

    QByteArray m_outQueue;
    Scheduler::TaskId m_pumpTask = 0;
    bool m_pumping = false;
    qint64 m_lineFreeUs = 0;    // when the last byte sent has fully left the line

    bool m_silent = false;
    bool m_garbage = false;
    quint32 m_garbageState;
    QSet<int> m_errorRecords;
    int m_dropEvery = 0;
    qint64 m_replyBytesCounted = 0;
    qint64 m_pullAfter = -1;
    QSet<int> m_corruptPositions;
    bool m_linePulled = false;
    std::function<void()> m_pulledHandler;

    Counters m_counters;
    TransferHandler m_transferHandler;
    bool m_written = false;
    QSet<int> m_notReadBack;    // records, and 0 for the block, stored since they were last read
    std::function<void()> m_leave;
    bool m_recording = false;
    QList<ReceivedByte> m_received;
};
