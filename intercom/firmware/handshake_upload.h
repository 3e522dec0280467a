#pragma once

#include "firmware_image.h"
#include "result.h"
#include "scheduler.h"
#include "text_key.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FirmwareLog;
class LinkPort;

// How the character-handshake upload ended; Label1's last text tells the same.
enum class HandshakeEnding {
    Finished,        // "Finish": every character confirmed, or the loader ended it with "Z"
    ConnectionError, // "Error conection": no "Y" to 101 "w"
    TimeOut,         // "ERROR/TIME": more than 10 restarts without progress
    Error,           // "ERROR": the loader gave up ("E") or answered "O" to a packet's last character
};

// Label1's colour: the normal text colour after a character went out, blue after a write the
// link refused or a "P", magenta after a restart for silence.
enum class Label1Colour { Normal, Blue, Magenta };

// ProgressBar1 counts tens of packets, ProgressBar2 the packets within the ten.
struct HandshakeProgress {
    int fine = 0;
    int fineMaximum = 0;
    int coarse = 0;
    int coarseMaximum = 10;
    bool operator==(const HandshakeProgress &) const = default;
};

// What the upload shows; a window, a terminal or a test fills in what it needs.
struct HandshakeView {
    std::function<void(const QString &)> setLabel1;
    std::function<void(Label1Colour)> setLabel1Colour;
    // Label4 and Label5 while a reply is awaited: the packet and character indexes as they
    // stand after the send (the character index is that of the next character to go).
    std::function<void(int packet, int character)> showWaiting;
    std::function<void(const HandshakeProgress &)> setProgress;
    // A message box; the upload goes on with its ending when this returns.
    std::function<void(const QString &)> showMessage;
    // After the ending: the log is closed. The window enables only Button3 (captioned "OK"
    // after `Finished`) and loads the log into Memo2.
    std::function<void(HandshakeEnding)> ended;
};

// The older intercoms' firmware upload: the packet list goes to the loader one character at a
// time, each confirmed by the loader before the next goes out. Connecting sends "w" until the
// loader answers "Y"; then every character is answered "O", the tenth of a packet "K"; "P" asks
// for the packet again, "E" gives up, "Z" ends early. A silent loader has the packet begun again.
//
// It reacts to data as it arrives: the serial path's data-received event (taken over while the
// upload runs), the FTDI path's waiting count polled every millisecond. Each character goes out
// as soon as the reply to the one before has come. The waits keep the real durations of the
// original, which counted ticks of a timer that Windows fires every 15.625 ms.
//
// Where the original went wrong this does not: a restart is counted until a character is
// confirmed, not only until one could be written, so a loader that stays silent ends in
// "ERROR/TIME" instead of being restarted for ever; the upload finishes only once the last
// character is confirmed, so an "E" to the last packet is an error; and since a packet carries
// its own address, a restart ("P", silence) begins again the packet whose characters are not
// all confirmed, even when its tenth character has already gone out. A link that refuses
// characters for as long as a silence counts as a silence.
class HandshakeUpload {
public:
    // The original's 1 ms timer fired at the system tick, 1/64 s.
    static constexpr qint64 kOriginalTickUs = 15'625;
    // One character on the line at 9600 bit/s 8N1, rounded up.
    static constexpr qint64 kCharacterTimeUs = 1042;
    // One "w" per tick while connecting; the 101st ends the upload.
    static constexpr qint64 kConnectWaitUs = kOriginalTickUs;
    static constexpr int kMaxConnectAttempts = 100;
    // 50 ticks without a usable reply, about 780 ms, and the packet is begun again.
    static constexpr int kSilenceTicks = 50;
    static constexpr qint64 kReplySilenceUs = kSilenceTicks * kOriginalTickUs;
    // More restarts than this without a character confirmed in between end the upload.
    static constexpr int kMaxRestarts = 10;
    // A character the link refused is tried again a tick later, as the original did.
    static constexpr qint64 kWriteRetryUs = kOriginalTickUs;
    // The FTDI path has no data event: its waiting count is asked this often.
    static constexpr qint64 kPollUs = 1000;
    static constexpr int kPacketSize = 10;
    // A reply is our character out and one back; every wait must outlast that.
    static_assert(kConnectWaitUs > 2 * kCharacterTimeUs + kPollUs);
    static_assert(kReplySilenceUs > 2 * kCharacterTimeUs + kPollUs);

    static constexpr const char *kConnectText = "Connect";
    static constexpr const char *kConnectionErrorText = "Error conection";
    static constexpr const char *kFinishText = "Finish";
    static constexpr const char *kTimeOutText = "ERROR/TIME";
    static constexpr const char *kErrorText = "ERROR";

    // `texts` resolves a language text in the language currently loaded. The log must have
    // been begun by the caller; the upload writes its exchanges and its ending there.
    HandshakeUpload(Scheduler &scheduler, LinkPort &port, FirmwareLog &log,
                    std::function<QString(const TextKey &)> texts, HandshakeView view);
    // Stops an upload under way without its ending and gives the port's data event back. The
    // view may let the upload go from `ended`.
    ~HandshakeUpload();
    HandshakeUpload(const HandshakeUpload &) = delete;
    HandshakeUpload &operator=(const HandshakeUpload &) = delete;

    // A list the upload can send: at least one packet, each exactly 10 bytes.
    static Status validate(const HexPacketList &packets);
    // Starts connecting one tick from now; refused (nothing sent) for a list `validate` refuses
    // or while an upload runs.
    Status start(const HexPacketList &packets);
    // Ends an upload under way at once, without an ending: the window was closed.
    void stop();

    bool running() const { return m_phase != Phase::Idle && m_phase != Phase::Ended; }
    bool connected() const { return m_phase == Phase::Sending || m_phase == Phase::Waiting; }
    std::optional<HandshakeEnding> ending() const { return m_ending; }

    int lastPacketIndex() const { return int(m_packets.size()); }
    // The packet of the next character to send, from 1; past the last once all have gone.
    int packetIndex() const { return m_packetIndex; }
    // The next character of that packet, 1–10.
    int characterIndex() const { return m_characterIndex; }
    int connectAttempts() const { return m_connectAttempts; }
    // Restarts since the last character confirmed.
    int restarts() const { return m_restarts; }
    const QString &label1() const { return m_label1; }
    Label1Colour label1Colour() const { return m_colour; }
    const HandshakeProgress &progress() const { return m_progress; }
    // Whether the ending could write the log; a failure is reported here, not hidden.
    const Status &logStatus() const { return m_logStatus; }

private:
    enum class Phase { Idle, Connecting, Sending, Waiting, Ended };

    // While the upload is inside one of its steps a data event waits, so that a line that
    // answers inside a write cannot re-enter it.
    struct Step {
        explicit Step(HandshakeUpload *u) : u(u), alive(u->m_alive) { ++u->m_depth; }
        ~Step();
        HandshakeUpload *u;
        std::shared_ptr<bool> alive;
    };

    void onData();
    void handleData();
    QByteArray readReply();
    void connectTick();
    void connectReply(const QByteArray &reply);
    void sendConnectRequest();
    void sendNext();
    void handleReply(const QByteArray &reply);
    void silence();
    bool countRestart();
    void restartPacket();
    void confirmed();
    void finish();
    void end(HandshakeEnding ending, const QString &label1, const QString &message);

    void arm(qint64 us, void (HandshakeUpload::*step)());
    void disarm();
    void poll();
    void ensurePolling();
    void hookPort();
    void unhookPort();
    void setLabel1(const QString &text);
    void setColour(Label1Colour colour);
    void updateProgress();
    void reportProgress(const HandshakeProgress &p);
    QString text(const char *section, int key) const;

    Scheduler &m_scheduler;
    LinkPort &m_port;
    FirmwareLog &m_log;
    std::function<QString(const TextKey &)> m_texts;
    HandshakeView m_view;

    HexPacketList m_packets;
    Phase m_phase = Phase::Idle;
    std::optional<HandshakeEnding> m_ending;
    int m_packetIndex = 1;
    int m_characterIndex = 1;
    // The packet a restart begins again: the one whose characters are not all confirmed.
    int m_restartPacket = 1;
    int m_connectAttempts = 0;
    int m_restarts = 0;
    qint64 m_refusedSinceUs = -1; // the first of the characters the link refused in a row
    QString m_lastSent;
    QString m_label1;
    Label1Colour m_colour = Label1Colour::Normal;
    HandshakeProgress m_progress;
    Status m_logStatus;

    Scheduler::TaskId m_deadline = 0;
    Scheduler::TaskId m_pollTask = 0;
    Scheduler::TaskId m_pendingData = 0;
    int m_depth = 0;
    bool m_dataWaiting = false;
    bool m_hooked = false;
    std::function<void(int)> m_previousDataHandler;
    // Cleared when the upload goes, which its view may do from `ended`.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
