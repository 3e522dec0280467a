/*
 * Takes one firmware image through checking, hand-over to the loader, upload and final report.
 * start() converts and validates the image, opens the log and starts the hand-over, whose callback
 * creates the upload object for the chosen method. That object's closing callback turns its ending
 * into a FirmwareOutcome for finish(), which clears m_running and informs the view. The work goes
 * on in callbacks after start() has returned, so those that end a stage hold a copy of m_alive and
 * do nothing once the upgrade is destroyed.
 */
#include "firmware_upgrade.h"

#include "link_port.h"

namespace {

// The base key itself holds the prefix for codes from 100 up; the texts of the single codes follow
// it at 66 + c.
const TextKey kTooManyErrors{"Message", UpgradeResult::kMessageKeyBase};

// Uses the same constants that HandshakeUpload puts on Label1, so the outcome's final text matches
// what the status line shows.
QString handshakeText(HandshakeEnding ending)
{
    switch (ending) {
    case HandshakeEnding::Finished: return QString::fromLatin1(HandshakeUpload::kFinishText);
    case HandshakeEnding::ConnectionError: return QString::fromLatin1(HandshakeUpload::kConnectionErrorText);
    case HandshakeEnding::TimeOut: return QString::fromLatin1(HandshakeUpload::kTimeOutText);
    case HandshakeEnding::Error: return QString::fromLatin1(HandshakeUpload::kErrorText);
    }
    return {};
}

} // namespace

FirmwareUpgrade::FirmwareUpgrade(Scheduler &scheduler, LinkPort &port, const QString &programFolder,
                                 std::function<QString(const TextKey &)> texts, FirmwareView view)
    : m_scheduler(scheduler), m_port(port), m_texts(std::move(texts)), m_view(std::move(view)), m_log(programFolder)
{
}

// The callbacks share this flag through their own shared_ptr copies, so they can still read it
// after the members are gone.
FirmwareUpgrade::~FirmwareUpgrade()
{
    *m_alive = false;
}

// The counts are filled in even when the image is refused. Validation runs only after a successful
// conversion, so the code of a conversion failure is not overwritten.
FirmwareUpgrade::Check FirmwareUpgrade::check(const HexImage &image, FirmwareMethod method, const MemoryMap &map)
{
    Check c;
    if (method == FirmwareMethod::Bootloader) {
        const HexPageBuild build = ParseHexPages(image, map);
        c.code = build.code;
        c.pages = build.pageCount();
        if (c.code == UpgradeResult::kSuccess)
            c.code = ValidateForBootloader(build.pages, map);
        return c;
    }
    const HexPacketBuild build = BuildHexPackets(image);
    c.code = build.code;
    c.packets = build.lastPacketIndex();
    if (c.code == UpgradeResult::kSuccess)
        c.code = ValidateForHandshake(build.packets);
    return c;
}

FirmwareUpgrade::Question FirmwareUpgrade::confirmation(bool chipSet, const std::function<QString(const TextKey &)> &texts)
{
    const auto t = [&texts](int key) { return texts(TextKey{"Message", key}); };
    constexpr int kVorixDuration = 63, kTavikDuration = 32, kDoNotInterrupt = 33, kKeepPower = 34, kAreYouSure = 35;
    constexpr int kVorixCaption = 64, kTavikCaption = 31;
    // With chipSet set, the caption is key 64 and the text is keys 63, 33 and 34 on a line each, a
    // blank line, then key 35; otherwise keys 31 and 32 replace 64 and 63.
    return {t(chipSet ? kVorixCaption : kTavikCaption),
            t(chipSet ? kVorixDuration : kTavikDuration) + u'\n' + t(kDoNotInterrupt) + u'\n' + t(kKeepPower)
                + QStringLiteral("\n\n") + t(kAreYouSure)};
}

// Code 108 gives the text of key 66, a space and the text of code 8; code 8 alone gives just its
// own text.
QString FirmwareUpgrade::resultText(int code, const std::function<QString(const TextKey &)> &texts)
{
    if (code >= UpgradeResult::kTooManyErrors)
        return texts(kTooManyErrors) + u' ' + texts(UpgradeResultText(code - UpgradeResult::kTooManyErrors));
    return texts(UpgradeResultText(code));
}

// Runs before m_log.begin(), so a refused image leaves the log of the previous upload on disk. The
// status line gets the failure text with its heading, the outcome the one-line form.
void FirmwareUpgrade::refuse(int code)
{
    FirmwareOutcome outcome;
    outcome.refusedBeforeSending = true;
    outcome.code = code;
    outcome.finalText = resultText(code, m_texts);
    if (m_view.setStatusText)
        m_view.setStatusText(UpgradeFailureText(code, m_texts));
    finish(outcome);
}

// m_running is cleared first, so that running() already answers false inside `ended`.
void FirmwareUpgrade::finish(const FirmwareOutcome &outcome)
{
    m_running = false;
    if (m_view.ended)
        m_view.ended(outcome);
}

void FirmwareUpgrade::start(const HexImage &image, FirmwareMethod method, bool chipSet, bool versionFlag)
{
    // A second call during an upgrade is dropped without a callback; the caller has to ask
    // running() beforehand.
    if (m_running)
        return;
    m_running = true;
    // Everything that can refuse the image is decided before the intercom leaves its firmware.
    HexPageList pages;
    HexPacketList packets;
    if (method == FirmwareMethod::Bootloader) {
        // The default map assumes 0x20000 bytes of program memory, so address 0x18000 is accepted
        // here although a 0x10000 device lacks it. The validator set in startBootloader() decides
        // that case once the real map is known.
        HexPageBuild build = ParseHexPages(image, MemoryMap{});
        int code = build.code;
        if (code == UpgradeResult::kSuccess)
            code = ValidateForBootloader(build.pages, MemoryMap{});
        if (code != UpgradeResult::kSuccess) {
            refuse(code);
            return;
        }
        pages = std::move(build.pages);
    } else {
        HexPacketBuild build = BuildHexPackets(image);
        int code = build.code;
        if (code == UpgradeResult::kSuccess)
            code = ValidateForHandshake(build.packets);
        if (code != UpgradeResult::kSuccess) {
            refuse(code);
            return;
        }
        packets = std::move(build.packets);
    }

    // An upgrade that cannot be logged is not begun. No result code describes this, so the outcome
    // keeps -1 and carries the file error as its text.
    if (Status s = m_log.begin(m_texts(kSentCaption), m_texts(kReceivedCaption)); !s) {
        FirmwareOutcome outcome;
        outcome.refusedBeforeSending = true;
        outcome.finalText = s.error();
        if (m_view.setStatusText)
            m_view.setStatusText(s.error());
        finish(outcome);
        return;
    }
    // Holds the USB cable (closed between status polls) and clears what the intercom sent.
    m_port.drain();
    // Held in a member because the hand-over has to outlive this call.
    m_handOver = std::make_unique<LoaderHandOver>(m_scheduler, m_port);
    // The lists are captured by value since the locals are gone when the callback runs; just the
    // list of the chosen method is filled.
    m_handOver->start(chipSet, versionFlag, [this, alive = m_alive, method, pages, packets](bool) {
        if (!*alive)
            return;
        if (method == FirmwareMethod::Bootloader)
            startBootloader(pages);
        else
            startHandshake(packets);
    });
}

void FirmwareUpgrade::startBootloader(const HexPageList &pages)
{
    BootloaderView v;
    v.setStatusText = m_view.setStatusText;
    v.setStepProgress = m_view.setFineProgress;
    v.setStageProgress = m_view.setCoarseProgress;
    v.setStepBarColour = m_view.setStepBarColour;
    v.logLine = [this](const QString &line) { m_log.line(line); };
    // Unlike the handshake upload, the bootloader upload reports a bare code, so the message box,
    // the failure status and the closing of the log are all handled here.
    v.finished = [this, alive = m_alive](int code) {
        if (!*alive)
            return;
        FirmwareOutcome outcome;
        outcome.code = code;
        outcome.success = code == UpgradeResult::kSuccess;
        if (outcome.success) {
            outcome.finalText = m_texts(kSuccessText);
            if (m_view.showMessage)
                m_view.showMessage(m_texts(kSuccessText) + QStringLiteral("\r\n") + m_texts(kSuccessAdvice));
            // Comes after the message box, so the closing time in the log is when the box
            // returned, and before finish(), because `ended` may load the finished log.
            m_log.end(QString::fromLatin1(FirmwareLog::kBootloaderSuccess));
        } else {
            outcome.finalText = resultText(code, m_texts);
            if (m_view.setStatusText)
                m_view.setStatusText(UpgradeFailureText(code, m_texts));
            if (m_view.showMessage)
                m_view.showMessage(m_texts(kFailureAdvice1) + QStringLiteral("\r\n") + m_texts(kFailureAdvice2));
            m_log.end();
        }
        finish(outcome);
    };
    m_boot = std::make_unique<BootloaderUpload>(m_scheduler, m_port, m_texts, v);
    m_boot->setImageValidator(&ValidateForBootloader);
    // Reopening concerns the USB cable alone; on another path the reopener stays unset even if the
    // caller supplied one.
    if (m_reopen && m_port.path() == LinkPort::Path::Ftdi)
        m_boot->setCableReopener(m_reopen);
    // Without an override the upload keeps its own kStartPauseMs of 3000.
    if (m_bootStartPauseMs)
        m_boot->setStartPause(*m_bootStartPauseMs);
    m_boot->start(pages);
}

void FirmwareUpgrade::startHandshake(const HexPacketList &packets)
{
    HandshakeView v;
    v.setLabel1 = m_view.setStatusText;
    v.setLabel1Colour = m_view.setStatusColour;
    v.showWaiting = m_view.showWaiting;
    // The handshake upload reports both bars in one structure, while the view takes them
    // separately and may have set only one.
    v.setProgress = [this](const HandshakeProgress &p) {
        if (m_view.setFineProgress)
            m_view.setFineProgress(p.fine, p.fineMaximum);
        if (m_view.setCoarseProgress)
            m_view.setCoarseProgress(p.coarse, p.coarseMaximum);
    };
    v.showMessage = m_view.showMessage;
    // HandshakeUpload has already set Label1, shown its message and closed the log by now, so only
    // the outcome is left to build. There is no numeric result, and code stays -1.
    v.ended = [this, alive = m_alive](HandshakeEnding ending) {
        if (!*alive)
            return;
        FirmwareOutcome outcome;
        outcome.success = ending == HandshakeEnding::Finished;
        outcome.finalText = handshakeText(ending);
        finish(outcome);
    };
    m_hand = std::make_unique<HandshakeUpload>(m_scheduler, m_port, m_log, m_texts, v);
    // A start that fails returns its error without calling `ended`, so the log is closed and the
    // upgrade finished here; otherwise m_running would stay true. refusedBeforeSending stays false
    // because the hand-over has already taken place.
    if (Status s = m_hand->start(packets); !s) {
        m_log.end();
        FirmwareOutcome outcome;
        outcome.finalText = s.error();
        finish(outcome);
    }
}
