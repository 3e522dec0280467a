#pragma once

#include "device_endpoint.h"
#include "result.h"
#include "scheduler.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

// The intercom's serial bootloader as the PC sees it after the firmware handed over. It
// collects request frames byte by byte, carries them out on its own memory (program flash,
// user ID, device information, configuration) and answers with the request's header and a
// status, a checksum or its version data. It knows the frames from the device's side only.
//
// Replies always leave through the scheduler, never from inside `receive`. Unpaced, a whole
// reply goes out in one task scheduled after the processing time; paced, one byte leaves per
// character time of the line.
class EmulatedBootloader : public DeviceEndpoint {
public:
    static constexpr quint32 kApplicationStart = 0x1000;
    static constexpr quint32 kUserIdStart = 0x200000;
    static constexpr quint32 kUserIdLength = 64;
    static constexpr quint32 kDeviceInfoStart = 0x2C0000;
    static constexpr quint32 kDeviceInfoLength = 256;
    static constexpr quint32 kConfigurationStart = 0x300000;
    static constexpr quint32 kConfigurationLength = 10;

    static constexpr quint8 kVersionCommand = 0x00;
    static constexpr quint8 kWriteCommand = 0x02;
    static constexpr quint8 kEraseCommand = 0x03;
    static constexpr quint8 kConfigurationCommand = 0x07;
    static constexpr quint8 kChecksumCommand = 0x08;
    static constexpr quint8 kRestartCommand = 0x09;

    static constexpr quint8 kDone = 0x01;
    static constexpr quint8 kWrongAddress = 0xFE;
    static constexpr quint8 kUnsupported = 0xFF;

    // What the version reply reports, and the flash the device really has.
    struct Processor {
        quint16 cpuId = 0x7460;
        quint32 flashSize = 0x10000;
        quint8 eraseBlockWords = 32;  // 64-byte erase blocks
        quint8 writeBlockWords = 128; // 256-byte write blocks
        quint8 versionMajor = 1;
        quint8 versionMinor = 4;
    };

    // One named misbehaviour. It strikes the `first`-th request (1-based) carrying `command`, or
    // of any command when none is given, and the `count - 1` such requests after it; a count of
    // 0 strikes every one from then on. WrongChecksum counts checksum requests only.
    struct Fault {
        enum class Kind {
            Status,       // answers the header and status byte `value`, and does nothing
            Silent,       // carries the request out, answers nothing
            CorruptByte,  // flips the top bit of reply byte `value`
            WrongChecksum, // a checksum reply one more than the memory's sum
            CablePulled,  // once the answer has left, nothing more is received or sent
        };
        Kind kind = Kind::Silent;
        std::optional<quint8> command;
        int first = 1;
        int count = 1;
        int value = 0;

        // The text form a command line takes; each strikes from the N-th request on, every
        // attempt included, so the upload ends in its result:
        //   "status=N"             0xFE (wrong address) instead of 0x01
        //   "silent=N"             no answer
        //   "corrupt=N"            reply byte 2 (the command count) changed
        //   "checksum"             every checksum one more than the memory's
        //   "cable-pulled-after=N" nothing more after the N-th request's answer
        static Result<Fault> parse(const QString &text);
    };

    struct Counters {
        qint64 bytesReceived = 0;
        qint64 bytesSent = 0;
        int requests = 0;          // complete frames, of every command
        // Frames received by command, whether carried out or not.
        int versionRequests = 0;
        int erases = 0;
        int writes = 0;
        int configurationWrites = 0;
        int checksumRequests = 0;
        int restarts = 0;
        int unknownCommands = 0;
        int refused = 0;           // answered 0xFE for an address outside the memory
        int discardedBytes = 0;    // bytes that started no frame
        int abandonedFrames = 0;   // frames the PC stopped sending in the middle
    };

    // A frame as it was received, for tests that check what went over the line in what order.
    struct Request {
        quint8 command = 0;
        quint32 count = 0; // the 16-bit count, or the 24-bit length of a checksum request
        quint32 address = 0;
        QByteArray data;
        qint64 atUs = 0;   // when its last byte arrived
    };

    EmulatedBootloader(Scheduler &scheduler, Processor processor);
    explicit EmulatedBootloader(Scheduler &scheduler) : EmulatedBootloader(scheduler, Processor{}) {}
    ~EmulatedBootloader() override;
    EmulatedBootloader(const EmulatedBootloader &) = delete;
    EmulatedBootloader &operator=(const EmulatedBootloader &) = delete;

    void receive(quint8 byte) override;

    const Processor &processor() const { return m_processor; }
    bool paced() const { return m_paced; }
    void setPaced(bool on) { m_paced = on; }
    // How long the device works on each request before its answer starts (flash erase and
    // write times); 0 by default.
    void setProcessingTimeUs(qint64 us) { m_processingUs = us; }
    // Replies carry these in bytes 4 and 5 instead of the request's.
    void setReplyMarker(std::optional<std::pair<quint8, quint8>> marker) { m_replyMarker = marker; }

    void addFault(const Fault &fault);
    void clearFaults();
    bool linePulled() const { return m_linePulled; }
    // The cable plugged in again: requests are heard and answered from now on.
    void plugIn() { m_linePulled = false; }
    void setLinePulledHandler(std::function<void()> handler) { m_pulledHandler = std::move(handler); }
    // Called when a restart has been answered; the application runs from then on if present.
    void setRestartHandler(std::function<void()> handler) { m_restartHandler = std::move(handler); }

    // An application is present until an erase, and again after a restart with a written start
    // page; while it is erased the intercom can only stay in its bootloader.
    bool applicationPresent() const { return m_applicationPresent; }
    void setApplicationPresent(bool present) { m_applicationPresent = present; }

    // Memory as the device holds it: program flash from address 0, user ID, device information
    // and configuration. Bytes of no area read as 0.
    const QByteArray &flash() const { return m_flash; }
    QByteArray userId() const { return m_userId; }
    QByteArray deviceInformation() const { return m_deviceInfo; }
    QByteArray configuration() const { return m_configuration; }
    QByteArray read(quint32 address, quint32 length) const;
    // Loads memory directly, as a programmer would; bytes outside every area are ignored.
    void load(quint32 address, const QByteArray &bytes);

    const Counters &counters() const { return m_counters; }
    const QList<Request> &requests() const { return m_requests; }

private:
    struct ActiveFault {
        Fault fault;
        int seen = 0;
    };
    // The area holding `address`, or null; `offset` is the address's place in it.
    QByteArray *area(quint32 address, quint32 &offset);
    const QByteArray *area(quint32 address, quint32 &offset) const;

    void handleFrame();
    quint8 erase(const Request &r);
    quint8 write(const Request &r);
    quint8 writeConfiguration(const Request &r);
    QByteArray versionData() const;
    quint16 checksum(quint32 address, quint32 length) const;
    // `after` runs once the reply (or, for an empty one, the processing time) has passed.
    void reply(QByteArray bytes, std::function<void()> after);
    void pump();
    // False once an action pulled the line.
    bool runDueActions();
    void pullLine();

    Scheduler &m_scheduler;
    Processor m_processor;
    bool m_paced = false;
    qint64 m_processingUs = 0;
    std::optional<std::pair<quint8, quint8>> m_replyMarker;

    QByteArray m_flash;
    QByteArray m_userId;
    QByteArray m_deviceInfo;
    QByteArray m_configuration;
    bool m_applicationPresent = true;

    QByteArray m_frame;
    qint64 m_lastByteUs = 0;

    QByteArray m_outQueue;
    // Actions due once the count of bytes sent has reached their mark.
    QList<std::pair<qint64, std::function<void()>>> m_afterSent;
    Scheduler::TaskId m_pumpTask = 0;
    qint64 m_lineFreeUs = 0;

    QList<ActiveFault> m_faults;
    bool m_linePulled = false;
    std::function<void()> m_pulledHandler;
    std::function<void()> m_restartHandler;

    Counters m_counters;
    QList<Request> m_requests;
};
