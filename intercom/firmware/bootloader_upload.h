#pragma once

#include "bootloader_frames.h"
#include "firmware_image.h"
#include "link_port.h"
#include "scheduler.h"
#include "step_task.h"
#include "text_key.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class BytePacer;

// What the upload shows; the upgrade window, a terminal or a test fills in what it needs.
struct BootloaderView {
    struct Colour {
        quint8 red = 0, green = 0, blue = 0;
        bool operator==(const Colour &) const = default;
    };

    std::function<void(const QString &)> setStatusText;              // Label1
    std::function<void(int position, int maximum)> setStepProgress;  // ProgressBar1
    std::function<void(int position, int maximum)> setStageProgress; // ProgressBar2
    // ProgressBar1's colour tells the attempt of the exchange under way.
    std::function<void(Colour)> setStepBarColour;
    // One line of the firmware log, LOG_FW_file.TXT.
    std::function<void(const QString &)> logLine;
    // The upload ended with this result code (0, 1–14, or 100 + code).
    std::function<void(int result)> finished;
};

// The whole upload to an intercom's bootloader over the open link: identification, erase, the
// page image, the checksums, restart. It runs in steps of the scheduler and never blocks: each
// exchange sends its request and takes up the reply bytes as they arrive, attempted up to three
// times.
class BootloaderUpload {
public:
    // The firmware hands over to its bootloader after "x"; it needs this long before it listens.
    static constexpr qint64 kStartPauseMs = 3000;
    // The detected version stays readable on the status line before the upload goes on.
    static constexpr qint64 kIdentifiedPauseMs = 1000;
    // Each reply byte may take this long; erasing and writing flash takes the intercom a while.
    static constexpr qint64 kReplyByteTimeoutMs = 10000;
    static constexpr int kAttempts = 3;
    // How often the line is asked for reply bytes: about a byte time at 9600 bit/s, since an FTDI
    // cable announces nothing and a reply is taken up at most this late.
    static constexpr qint64 kPollIntervalUs = 1000;
    // The cable opens with this pause before it is used again.
    static constexpr qint64 kReopenPauseMs = 5;

    // Bar colours of the first, second and third attempt.
    static constexpr BootloaderView::Colour kAttemptColours[kAttempts] = {{0, 255, 0}, {176, 255, 0}, {208, 255, 0}};

    // 0 accepts the image for the memory map the bootloader reported; any other result code
    // refuses it, and the upload ends with that code before anything is erased.
    using ImageValidator = std::function<int(const HexPageList &pages, const MemoryMap &map)>;

    // `texts` resolves a language text in the language currently loaded.
    BootloaderUpload(Scheduler &scheduler, LinkPort &port, std::function<QString(const TextKey &)> texts,
                     BootloaderView view);
    ~BootloaderUpload();
    BootloaderUpload(const BootloaderUpload &) = delete;
    BootloaderUpload &operator=(const BootloaderUpload &) = delete;

    void setImageValidator(ImageValidator validator) { m_validator = std::move(validator); }
    // FTDI path: reopens the cable after a read that failed while bytes were waiting; false when
    // it did not open. Without one such a failure counts as not reopened.
    void setCableReopener(std::function<bool()> reopen) { m_reopen = std::move(reopen); }
    // Without the start pause, for a caller that has waited for the hand-over itself.
    void setStartPause(qint64 ms) { m_startPauseMs = ms; }

    // Starts the upload of `pages`; `finished` reports its end. False, with nothing started, when
    // an upload is already running. While it runs the port's data-received event is the upload's.
    bool start(HexPageList pages);
    bool running() const { return m_running; }
    // The result of the last upload that ended.
    std::optional<int> result() const { return m_result; }
    // What the last version reply said; empty before one was understood.
    const std::optional<BootloaderInfo> &bootloader() const { return m_info; }
    // Request attempts made, retries included, since construction.
    int attempts() const { return m_attemptCount; }

private:
    struct Pause {
        BootloaderUpload *u;
        qint64 ms;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const {}
    };
    // The request's bytes on a real line, written by its pacer's thread; one result per byte.
    struct PacedSend {
        BootloaderUpload *u;
        BytePacer *pacer;
        QByteArray bytes;
        QList<bool> results;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h);
        QList<bool> await_resume() { return std::move(results); }
    };
    // Until the reply is complete, a reply byte is overdue or a read failed for good.
    struct ReplyWait {
        BootloaderUpload *u;
        bool await_ready() const { return u->takeReplyBytes(); }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const {}
    };

    StepTask run();
    StepTask upload();
    // Sets m_exchangeResult.
    StepTask exchange(BootloaderRequest request, Bootloader::ReplyCheck kind, quint16 expectedChecksum = 0);
    StepTask send(QByteArray bytes);

    // Reads what waits into the reply; true when the wait is over (reply complete or code 9).
    bool takeReplyBytes();
    void pollReply();
    void schedulePoll(qint64 delayUs);
    void finish(int result);
    void resume(std::coroutine_handle<> h);

    QString text(int messageKey) const;
    void status(const QString &text);
    void log(const QString &line);
    void setStep(int position, int maximum);
    void setStage(int position, int maximum);
    void advanceStep() { setStep(m_step + 1, m_stepMax); }
    void advanceStage() { setStage(m_stage + 1, m_stageMax); }

    Scheduler &m_scheduler;
    LinkPort &m_port;
    std::function<QString(const TextKey &)> m_texts;
    BootloaderView m_view;
    ImageValidator m_validator;
    std::function<bool()> m_reopen;
    qint64 m_startPauseMs = kStartPauseMs;

    bool m_running = false;
    std::optional<int> m_result;
    std::optional<BootloaderInfo> m_info;
    HexPageList m_pages;
    std::function<void(int)> m_previousDataReceived;
    int m_attemptCount = 0;

    int m_step = 0, m_stepMax = 0, m_stage = 0, m_stageMax = 0;
    QString m_line;
    int m_exchangeResult = 0;

    // The reply under way.
    QByteArray m_reply;
    int m_replyLength = 0;
    int m_readResult = 0;
    qint64 m_byteDeadlineUs = 0;
    bool m_reopened = false;
    std::coroutine_handle<> m_replyWaiter;
    Scheduler::TaskId m_pollTask = 0;

    // Suspended frames and their scheduler task (0: waiting for the pacer or a reply).
    QHash<void *, Scheduler::TaskId> m_suspended;
    // Cleared when the upload goes, so a pacer's late report finds nothing to resume.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Label1 after a failed upload: "Error:" (Message key 65), or "Too many errors:" (key 66) for
// 100 + c, then CR LF and the text of the code (key 66 + c).
QString UpgradeFailureText(int result, const std::function<QString(const TextKey &)> &texts);
