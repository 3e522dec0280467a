/*
 * Drives a firmware upload as a chain of coroutines on a scheduler. run() awaits upload(), which
 * awaits one exchange() per request; an exchange sends the bytes, waits until pollReply() has
 * gathered the reply and tries again on failure. Results travel through members: m_reply holds the
 * bytes, m_readResult the outcome of reading and m_exchangeResult the code handed to finish(). A
 * coroutine waiting for a timer, the pacer or a reply is listed in m_suspended, so the destructor
 * can end an upload halfway. start() takes over the port's receive callback, and finish() or the
 * destructor gives it back.
 */
#include "bootloader_upload.h"

#include "byte_pacer.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcFirmware, "vorix.firmware", QtWarningMsg)

using Bootloader::ReplyCheck;

namespace {

constexpr const char *kMessages = "Message";
constexpr int kErrorKey = 65;
constexpr int kTooManyErrorsKey = 66;
constexpr int kDetectedKey = 81;
constexpr int kAndCpuKey = 82;
constexpr int kPreparingKey = 83;
constexpr int kUploadingKey = 84;
constexpr int kWritingConfigKey = 85;
constexpr int kCheckingKey = 86;
constexpr int kRestartedKey = 87;
constexpr int kVersionSentKey = 89;

// An exchange takes two steps: exchange() advances the bar on its first attempt, and upload()
// again once the reply is accepted. Identification has a third step for the block size check, and
// the 4 for verification cover the program and configuration checks.
constexpr int kStages = 6;
constexpr int kIdentificationSteps = 3;
constexpr int kImageSteps = 2;
constexpr int kVerificationSteps = 4;
constexpr int kOptionalAreaSteps = 2;
constexpr int kRestartSteps = 2;

// Upper-case hex with at least `width` digits.
QString hex(quint32 value, int width)
{
    // A longer number is not cut: with width 4, 0x10 gives "0010" and 0x1F000 gives "1F000".
    return QString::number(value, 16).toUpper().rightJustified(width, u'0');
}

} // namespace

// The task id is stored with the handle so that the destructor can cancel the timer before it
// destroys the frame; otherwise the timer would resume a dead one.
void BootloaderUpload::Pause::await_suspend(std::coroutine_handle<> h)
{
    BootloaderUpload *upload = u;
    const Scheduler::TaskId id = u->m_scheduler.after(ms, [upload, h] { upload->resume(h); });
    u->m_suspended.insert(h.address(), id);
}

// The id 0 marks a wait without a timer to cancel. The callback therefore checks the shared alive
// flag before anything else: once the upload is destroyed, this awaiter is gone with the coroutine
// frame that held it.
void BootloaderUpload::PacedSend::await_suspend(std::coroutine_handle<> h)
{
    u->m_suspended.insert(h.address(), 0);
    pacer->send(bytes, 0, [this, h, upload = u, alive = u->m_alive](QList<bool> r) {
        if (!*alive)
            return;
        results = std::move(r);
        upload->resume(h);
    });
}

void BootloaderUpload::ReplyWait::await_suspend(std::coroutine_handle<> h)
{
    u->m_suspended.insert(h.address(), 0);
    u->m_replyWaiter = h;
    // The flag can still be set from an earlier attempt that reopened the cable and ran out of
    // time in the same poll; the new wait then starts with the longer pause.
    u->schedulePoll(std::exchange(u->m_reopened, false) ? kReopenPauseMs * 1000 : kPollIntervalUs);
}

BootloaderUpload::BootloaderUpload(Scheduler &scheduler, LinkPort &port, std::function<QString(const TextKey &)> texts,
                                   BootloaderView view)
    : m_scheduler(scheduler), m_port(port), m_texts(std::move(texts)), m_view(std::move(view))
{
}

BootloaderUpload::~BootloaderUpload()
{
    *m_alive = false;
    if (m_pollTask)
        m_scheduler.cancel(m_pollTask);
    if (m_running)
        m_port.dataReceived = std::move(m_previousDataReceived);
    // Destroying the innermost suspended frame also destroys the frames waiting for it.
    const auto suspended = std::exchange(m_suspended, {});
    for (auto it = suspended.begin(); it != suspended.end(); ++it) {
        if (it.value())
            m_scheduler.cancel(it.value());
        std::coroutine_handle<>::from_address(it.key()).destroy();
    }
}

bool BootloaderUpload::start(HexPageList pages)
{
    if (m_running)
        return false;
    m_running = true;
    m_pages = std::move(pages);
    m_info.reset();
    // Bytes that come while the upload runs are its replies: nobody else may take them.
    m_previousDataReceived = std::exchange(m_port.dataReceived, [this](int) {
        // Arriving bytes are not read here, they only bring the next poll forward. While a request
        // is still being sent nobody waits, and they are left for the first poll.
        if (m_replyWaiter)
            schedulePoll(0);
    });
    run();
    return true;
}

// The handle leaves m_suspended before it runs, so a destructor called from inside the coroutine
// does not destroy a running frame. No member may be touched after h.resume(), since the finished
// callback can let the upload go.
void BootloaderUpload::resume(std::coroutine_handle<> h)
{
    m_suspended.remove(h.address());
    h.resume();
}

QString BootloaderUpload::text(int messageKey) const
{
    return m_texts ? m_texts(TextKey{kMessages, messageKey}) : QString();
}

void BootloaderUpload::status(const QString &text)
{
    if (m_view.setStatusText)
        m_view.setStatusText(text);
}

void BootloaderUpload::log(const QString &line)
{
    qCDebug(lcFirmware).noquote() << line;
    if (m_view.logLine)
        m_view.logLine(line);
}

void BootloaderUpload::setStep(int position, int maximum)
{
    m_step = position;
    m_stepMax = maximum;
    if (m_view.setStepProgress)
        m_view.setStepProgress(m_step, m_stepMax);
}

void BootloaderUpload::setStage(int position, int maximum)
{
    m_stage = position;
    m_stageMax = maximum;
    if (m_view.setStageProgress)
        m_view.setStageProgress(m_stage, m_stageMax);
}

// finish() follows every way out of upload(), since a failing step returns early with its code in
// m_exchangeResult.
StepTask BootloaderUpload::run()
{
    Pause startPause{this, m_startPauseMs};
    co_await startPause;
    co_await upload();
    finish(m_exchangeResult);
}

void BootloaderUpload::finish(int result)
{
    // Cleared before the finished callback, so that a destructor run from there leaves the port's
    // callback alone and start() accepts a new image.
    m_running = false;
    m_result = result;
    m_pages.clear();
    m_port.dataReceived = std::move(m_previousDataReceived);
    m_previousDataReceived = nullptr;
    // Last: the caller may let the upload go from here.
    if (m_view.finished)
        m_view.finished(result);
}

StepTask BootloaderUpload::upload()
{
    // Each failing step leaves its code in m_exchangeResult and ends the upload.
    const auto failed = [this](int code) {
        m_exchangeResult = code;
        return code != UpgradeResult::kSuccess;
    };

    setStage(0, kStages);
    setStep(0, kIdentificationSteps);

    status(text(kVersionSentKey));
    // Only the header is judged here; IdentifyBootloader checks length and processor, and must
    // read m_reply before the next exchange clears it.
    co_await exchange(BootloaderRequest::version(), ReplyCheck::HeaderOnly);
    if (m_exchangeResult != UpgradeResult::kSuccess)
        co_return;
    log(QStringLiteral("Version request sent."));
    advanceStep();

    m_info = IdentifyBootloader(m_reply);
    if (!m_info && failed(UpgradeResult::kWrongCpu))
        co_return;
    const BootloaderInfo info = *m_info;
    log(QStringLiteral("Detected version ") + info.version + QStringLiteral(" on CPU ID ") + hex(info.cpuId, 4) +
        QStringLiteral(" with ") + info.memorySizeText);
    if (failed(CheckBootloaderSupported(info)))
        co_return;
    advanceStep();
    advanceStage();
    setStep(0, kImageSteps);

    const QString line = text(kDetectedKey) + u' ' + info.version + u' ' + text(kAndCpuKey) + u' ' + info.memorySizeText;
    status(line);
    m_line = line + QStringLiteral("\r\n");
    Pause identifiedPause{this, kIdentifiedPauseMs};
    co_await identifiedPause;
    status(m_line + text(kPreparingKey));

    // The image is judged against the memory map the bootloader reported, before the erase:
    // an image that cannot be uploaded must not cost the intercom its application.
    if (m_validator && failed(m_validator(m_pages, info.map)))
        co_return;
    const BootloaderPlan plan = PlanBootloaderUpload(m_pages, info);
    if (failed(plan.result))
        co_return;
    advanceStage();

    // Once this is confirmed, a failure leaves the intercom without a complete application until
    // an upload succeeds, as the old code is gone.
    co_await exchange(BootloaderRequest::erase(info.eraseBlockCount), ReplyCheck::Status);
    if (m_exchangeResult != UpgradeResult::kSuccess)
        co_return;
    log(QStringLiteral("Erased 0x") + hex(quint32(info.eraseBlockCount) * info.eraseBlockSize, 4) +
        QStringLiteral(" bytes starting from: 0x") + hex(Bootloader::kApplicationStart, 4));
    advanceStep();
    advanceStage();
    setStep(0, 2 * int(m_pages.size()));
    status(m_line + text(kUploadingKey));

    for (const BootloaderWrite &w : plan.writes) {
        if (w.area == BootloaderWrite::Area::Configuration)
            status(m_line + text(kWritingConfigKey));
        co_await exchange(w.request, ReplyCheck::Status);
        if (m_exchangeResult != UpgradeResult::kSuccess)
            co_return;
        switch (w.area) {
        case BootloaderWrite::Area::StartPage:
            log(QStringLiteral("Written 0x") + hex(info.writeBlockSize, 2) +
                QStringLiteral(" bytes of start page code beginning at 0x") + hex(w.request.address(), 4));
            break;
        case BootloaderWrite::Area::Configuration:
            log(QStringLiteral("Written 0x") + hex(MemoryMap::kConfigurationLength, 2) +
                QStringLiteral(" bytes of configuration beginning at 0x") + hex(w.request.address(), 4));
            break;
        default:
            log(QStringLiteral("Written 0x") + hex(info.writeBlockSize, 4) +
                QStringLiteral(" bytes of code beginning at 0x") + hex(w.request.address(), 4));
            break;
        }
        advanceStep();
    }
    if (!plan.hasConfiguration)
        status(m_line + text(kWritingConfigKey));
    advanceStage();
    setStep(0, kVerificationSteps + (plan.hasUserId ? kOptionalAreaSteps : 0) +
                   (plan.hasDeviceInformation ? kOptionalAreaSteps : 0));
    status(m_line + text(kCheckingKey));

    for (const BootloaderCheck &check : plan.checks) {
        // A wrong checksum counts as a failed attempt like any other, so the request can be
        // repeated before the upload is given up.
        co_await exchange(check.request, ReplyCheck::ChecksumCompare, check.expected);
        if (m_exchangeResult != UpgradeResult::kSuccess)
            co_return;
        switch (check.area) {
        case BootloaderCheck::Area::UserId:
            log(QStringLiteral("UserID Checksum succesfully checked"));
            break;
        case BootloaderCheck::Area::DeviceInformation:
            log(QStringLiteral("Device Info Checksum succesfully checked"));
            break;
        case BootloaderCheck::Area::Program:
            log(QStringLiteral("Program memory Checksum succesfully checked"));
            break;
        case BootloaderCheck::Area::Configuration:
            log(QStringLiteral("Config Area Checksum succesfully checked"));
            break;
        }
        advanceStep();
    }
    advanceStage();

    setStep(0, kRestartSteps);
    co_await exchange(BootloaderRequest::restart(), ReplyCheck::Status);
    if (m_exchangeResult != UpgradeResult::kSuccess)
        co_return;
    status(m_line + text(kRestartedKey));
    log(QStringLiteral("Device reboot requested"));
    advanceStep();
    advanceStage();
    m_exchangeResult = UpgradeResult::kSuccess;
}

// Sends a request and collects its reply, at most kAttempts times. The request is taken by value,
// so the frame owns the bytes it sends again on each attempt.
StepTask BootloaderUpload::exchange(BootloaderRequest request, ReplyCheck kind, quint16 expectedChecksum)
{
    int code = UpgradeResult::kUnknownError;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        ++m_attemptCount;
        if (m_view.setStepBarColour)
            m_view.setStepBarColour(kAttemptColours[attempt - 1]);
        // Whatever a failed attempt left on the line is no part of this reply.
        m_port.drain();
        co_await send(request.bytes);
        if (attempt == 1)
            advanceStep();

        // The deadline is set after the send, so the time-out runs from the end of the request.
        // Bytes that came in meanwhile are not lost, as the line was drained before sending and
        // not here.
        m_reply.clear();
        m_replyLength = request.replyLength;
        m_readResult = UpgradeResult::kSuccess;
        m_byteDeadlineUs = m_scheduler.nowUs() + kReplyByteTimeoutMs * 1000;
        ReplyWait wait{this};
        co_await wait;

        code = m_readResult != UpgradeResult::kSuccess
                   ? m_readResult
                   : CheckBootloaderReply(request.bytes, m_reply, kind, expectedChecksum);
        if (code == UpgradeResult::kSuccess) {
            m_exchangeResult = UpgradeResult::kSuccess;
            co_return;
        }
        qCDebug(lcFirmware) << "attempt" << attempt << "of command" << int(request.command()) << "failed with" << code;
    }
    // The offset keeps two facts in one number: that the attempts ran out and how the last one
    // failed. UpgradeFailureText takes them apart again.
    m_exchangeResult = UpgradeResult::kTooManyErrors + code;
}

StepTask BootloaderUpload::send(QByteArray bytes)
{
    if (BytePacer *pacer = m_port.pacer()) {
        // The bytes follow one another as fast as the line takes them, but on the pacer's thread:
        // a real cable's driver calls would hold up the event loop for the length of a page.
        PacedSend paced{this, pacer, bytes, {}};
        const QList<bool> results = co_await paced;
        if (results.contains(false))
            qCDebug(lcFirmware) << "the line refused" << results.count(false) << "request bytes";
        co_return;
    }
    // The driver's first refusal ends the request; the missing reply then shows the fault.
    for (char c : bytes) {
        if (!m_port.writeByte(quint8(c)))
            break;
    }
}

// Returns true when the wait is over, by a full reply or a read error, and false to poll again.
bool BootloaderUpload::takeReplyBytes()
{
    if (m_readResult != UpgradeResult::kSuccess)
        return true;
    const bool com = m_port.path() == LinkPort::Path::Com;
    // A serial port is opened again when it closed; while that fails nothing can be read.
    if (com && !m_port.isOpen() && !m_port.prepareStatusPoll())
        return false;
    if (m_port.waitingCount() <= 0)
        return false;
    const QByteArray bytes = m_port.drain();
    if (bytes.isEmpty()) {
        if (com)
            return false;
        // The cable reported bytes it could not hand over.
        if (!m_reopen || !m_reopen()) {
            m_readResult = UpgradeResult::kUnableToRead;
            return true;
        }
        m_reopened = true;
        return false;
    }
    // Surplus bytes are dropped: with 8 of 11 held and 5 arriving, 3 are appended. Each arrival
    // renews the deadline, so the time-out limits the gap between bytes and not the whole reply.
    m_reply.append(bytes.left(m_replyLength - m_reply.size()));
    m_byteDeadlineUs = m_scheduler.nowUs() + kReplyByteTimeoutMs * 1000;
    return m_reply.size() >= m_replyLength;
}

// At most one poll is pending, and a new call replaces it. The task clears its own id before it
// polls, as pollReply() may schedule the next one.
void BootloaderUpload::schedulePoll(qint64 delayUs)
{
    if (m_pollTask)
        m_scheduler.cancel(m_pollTask);
    m_pollTask = m_scheduler.afterUs(delayUs, [this] {
        m_pollTask = 0;
        pollReply();
    });
}

void BootloaderUpload::pollReply()
{
    if (!m_replyWaiter)
        return;
    // The port is read before the clock, so bytes already there count even when the poll runs
    // late.
    const bool done = takeReplyBytes();
    const qint64 now = m_scheduler.nowUs();
    if (!done && now >= m_byteDeadlineUs)
        m_readResult = UpgradeResult::kTimeOut;
    if (done || m_readResult != UpgradeResult::kSuccess) {
        // The waiter is cleared before the resume because the coroutine may begin its next wait
        // within this call, and clearing it afterwards would lose that one. Returning at once
        // matters too, as the upload may no longer exist.
        resume(std::exchange(m_replyWaiter, {}));
        return;
    }
    const qint64 interval = std::exchange(m_reopened, false) ? kReopenPauseMs * 1000 : kPollIntervalUs;
    // The time left is positive here, since a passed deadline returned above. Taking the smaller
    // value keeps a long pause from overshooting the time-out.
    schedulePoll(qMin(interval, m_byteDeadlineUs - now));
}

// A result of kTooManyErrors + 7 gives the heading of key 66 and the message at kMessageKeyBase +
// 7; a plain 7 gives the same message under key 65. Without a text source only the line break
// remains.
QString UpgradeFailureText(int result, const std::function<QString(const TextKey &)> &texts)
{
    const auto text = [&texts](int key) { return texts ? texts(TextKey{kMessages, key}) : QString(); };
    int code = result;
    QString heading = text(kErrorKey);
    if (code > UpgradeResult::kTooManyErrors) {
        heading = text(kTooManyErrorsKey);
        code -= UpgradeResult::kTooManyErrors;
    }
    return heading + QStringLiteral("\r\n") + text(UpgradeResult::kMessageKeyBase + code);
}
