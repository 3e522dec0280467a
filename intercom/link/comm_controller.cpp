/*
 * Runs the exchanges with the intercom as coroutines: a status poll on one timer, and reads,
 * writes and clock commands as bracketed sequences. A sequence starts in `beginSequence`, sends
 * its request and leaves `m_PendingCommand`, `m_Busy` and the step flags to say what is awaited.
 * Replies arrive through `onDataReceived` on the serial path and through the exchange tick on the
 * cable; they raise a step flag, and a tick sends the next piece. `Blocking` guards hold ticks and
 * data back while a step is suspended. `endSequence` gives the line back to the status timer and
 * reports the outcome.
 */
#include "comm_controller.h"

#include "comm_log.h"

#include <QLoggingCategory>

#include <cmath>

// The threshold is warning, so the debug lines written here stay silent until the logging rules
// enable this category.
Q_LOGGING_CATEGORY(lcLink, "vorix.link", QtWarningMsg)

namespace {

const TextKey kPhoneNumbersError{"Message", 8};
const TextKey kNotConnected{"Message", 9};
const TextKey kCommunicationError{"Message", 53};
const TextKey kButtonsQuestion{"Message", 59};
const TextKey kAttention{"Message", 60};
const TextKey kFilePanel{"Menu", 28};
const TextKey kResetPanel{"Menu", 29};
const TextKey kLocalPanel{"Menu", 30};

constexpr int kProgressMax = 255;
// `nextRecord` returns one more than this, 200, when no record is left, so the end of a number
// sequence is tested as an index above this value.
constexpr int kLastRecord = 199;

// The original's rounding: halves go to the even neighbour.
int roundHalfEven(double v)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4, where `qRound` would give 3 and 4.
    return int(std::nearbyint(v));
}

QString pcTimeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy / HH:mm:ss"));
}

} // namespace

QString FirmwarePanelText(const QString &version)
{
    return QStringLiteral("Firmware: ") + version;
}

QString ResetPanelText(const QString &resetWord, const QString &resets)
{
    return resetWord + QStringLiteral(": ") + resets;
}

CommController::Blocking::Blocking(CommController *controller) : c(controller)
{
    // A count, not a flag, because a guarded step awaits others with guards of their own: an
    // exchange tick inside `sendBytes` makes 2, and the line is free again only when both have
    // gone.
    ++c->m_blocking;
}

CommController::Blocking::~Blocking()
{
    // The outermost guard lets the held work run. During destruction it must not, since that would
    // schedule callbacks on a controller that is going away.
    if (--c->m_blocking == 0 && !c->m_destroying)
        c->unblocked();
}

void CommController::Pause::await_suspend(std::coroutine_handle<> h)
{
    CommController *controller = c;
    const Scheduler::TaskId id = c->m_scheduler.after(ms, [controller, h] {
        // The entry goes before the resume, because the coroutine may suspend again at the same
        // address or finish and free its frame.
        controller->m_suspended.remove(h.address());
        h.resume();
    });
    c->m_suspended.insert(h.address(), id);
}

void CommController::PacedSend::await_suspend(std::coroutine_handle<> h)
{
    // The id 0 marks a frame that waits for the pacer: there is no scheduler task to cancel for
    // it, and the destructor just destroys the frame.
    c->m_suspended.insert(h.address(), 0);
    pacer->send(bytes, pauseMs * 1000, [this, h, controller = c, alive = c->m_alive](QList<bool> r) {
        // The pacer can answer after the controller has gone. By then the frame that holds this
        // awaiter is destroyed too, so the captured flag is the one thing that may be touched
        // before this check.
        if (!*alive)
            return;
        controller->m_suspended.remove(h.address());
        results = std::move(r);
        h.resume();
    });
}

CommController::CommController(Scheduler &scheduler, IntercomSettings &settings, CommLog &log,
                               std::function<QString(const TextKey &)> texts, LinkAccess link, ControllerView view)
    : m_scheduler(scheduler), m_settings(settings), m_log(log), m_texts(std::move(texts)), m_link(std::move(link)),
      m_view(std::move(view))
{
    m_timer1.intervalMs = kExchangeIntervalMs;
    m_timer2.intervalMs = kFirstStatusIntervalMs;
}

CommController::~CommController()
{
    // Set before the frames are destroyed, because destroying one runs the `Blocking` destructors
    // inside it.
    m_destroying = true;
    *m_alive = false;
    setTimer(m_timer1, false);
    setTimer(m_timer2, false);
    for (auto it = m_suspended.begin(); it != m_suspended.end(); ++it) {
        if (it.value())
            m_scheduler.cancel(it.value());
        std::coroutine_handle<>::from_address(it.key()).destroy();
    }
}

void CommController::start(qint64 firstTickMs)
{
    // A running sequence turns the status timer on itself when it ends.
    if (m_inSequence)
        return;
    // Switching off first makes the new interval count: `setTimer` leaves a tick that is already
    // scheduled at its old time.
    setTimer(m_timer2, false);
    m_timer2.intervalMs = firstTickMs;
    setTimer(m_timer2, true);
}

void CommController::stop()
{
    // This stops the timers, not a sequence suspended in a pause; such a sequence resumes and
    // turns the status timer on again at its end.
    setTimer(m_timer1, false);
    setTimer(m_timer2, false);
}

void CommController::setTimer(Timer &t, bool on)
{
    if (!on) {
        t.enabled = false;
        // A tick held back by a blocked step is dropped as well, otherwise `unblocked` could bring
        // back a timer that was switched off meanwhile.
        t.missed = false;
        if (t.id) {
            m_scheduler.cancel(t.id);
            t.id = 0;
        }
        return;
    }
    t.enabled = true;
    if (t.id)
        return;
    const bool exchange = &t == &m_timer1;
    // With an interval of 10 ms and a previous exchange tick started at 100 ms, a call at 104 ms
    // waits 6 ms, and a call at 115 ms waits 0 instead of -5.
    qint64 delayUs = t.intervalMs * 1000;
    // The exchange tick keeps its interval from the start of the previous tick: a tick that spent
    // its time sending bytes and waiting out their pauses is followed at once, so the replies
    // that came in meanwhile are taken up without adding an idle interval to every step.
    if (exchange && t.lastStartUs >= 0)
        delayUs = qBound<qint64>(0, t.lastStartUs + delayUs - m_scheduler.nowUs(), delayUs);
    t.id = m_scheduler.afterUs(delayUs, [this, exchange] {
        if (exchange)
            fire(m_timer1, &CommController::timer1Tick);
        else
            fire(m_timer2, &CommController::timer2Tick);
    });
}

void CommController::fire(Timer &t, void (CommController::*tick)())
{
    // The id is cleared first, so that `setTimer` called from inside the tick sees no scheduled
    // task and can schedule the next one.
    t.id = 0;
    if (!t.enabled)
        return;
    if (m_blocking > 0) {
        // The tick is remembered and not scheduled again, so a long block leaves one tick to make
        // up, however many intervals it lasted.
        t.missed = true;
        return;
    }
    // Stamped before the tick, so the time the tick takes counts towards the next interval. The
    // tick is a coroutine and comes back here at its first suspension; the exchange tick has
    // switched its timer off by then, which keeps the lines below from scheduling a second one.
    t.lastStartUs = m_scheduler.nowUs();
    (this->*tick)();
    // A periodic timer fires again while it stays enabled.
    if (t.enabled && !t.id && !t.missed)
        setTimer(t, true);
}

void CommController::unblocked()
{
    // Whatever waited for the blocked step runs now, as the original's message queue did.
    if (m_dataPending) {
        m_dataPending = false;
        // The step that was blocking may have drained the bytes itself, so the port is asked again
        // instead of trusting the earlier signal. The cable needs no such call, as the exchange
        // tick looks for its replies.
        if (LinkPort *p = port(); p && p->path() == LinkPort::Path::Com && p->waitingCount() > 0) {
            const int count = p->waitingCount();
            // Scheduled, not called, because this runs inside the destructor of a guard, while the
            // coroutine that owned it is still finishing.
            m_scheduler.after(0, [this, count] { onDataReceived(count); });
        }
    }
    for (Timer *t : {&m_timer1, &m_timer2}) {
        if (t->missed && t->enabled) {
            t->missed = false;
            // A task scheduled in the meantime is replaced, so the made-up tick and the regular
            // one do not both run.
            if (t->id)
                m_scheduler.cancel(t->id);
            t->id = 0;
            const bool exchange = t == &m_timer1;
            t->id = m_scheduler.after(0, [this, exchange] {
                if (exchange)
                    fire(m_timer1, &CommController::timer1Tick);
                else
                    fire(m_timer2, &CommController::timer2Tick);
            });
        }
    }
}

QString CommController::text(const char *section, int key) const
{
    return m_texts ? m_texts(TextKey{section, key}) : QString();
}

bool CommController::logOn() const
{
    return m_log.isOn();
}

void CommController::log(const QString &line)
{
    m_log.LogLine(line);
}

void CommController::setProgress(int value)
{
    m_progress = qBound(0, value, kProgressMax);
    if (m_view.setProgress)
        m_view.setProgress(m_progress);
}

void CommController::message(const QString &text)
{
    qCDebug(lcLink) << "message" << text;
    // Inside a sequence a message means failure: it marks the outcome that `endSequence` hands to
    // the hook. A message outside a sequence leaves the outcome alone.
    if (m_inSequence) {
        m_outcome.ok = false;
        m_outcome.message = text;
    }
    if (m_view.showMessage)
        m_view.showMessage(text);
}

void CommController::resetTicks()
{
    m_ticksStartMs = m_scheduler.nowMs();
}

bool CommController::timedOut() const
{
    // Measured from the last `resetTicks`. An answer at exactly the limit is still in time.
    return m_scheduler.nowMs() - m_ticksStartMs > kExchangeTimeoutMs;
}

bool CommController::idle() const
{
    return !m_inSequence && linkEnabled();
}

int CommController::recordsLeft() const
{
    const bool numbers = m_PendingCommand == QLatin1String("TC") || m_PendingCommand == QLatin1String("TZ");
    if (!m_inSequence || !m_Busy || !numbers)
        return 0;
    // With records 5, 6 and 9 and the index at 6, two are left. In a read the index is the record
    // being waited for, so it counts; in a write it has already moved to the next one to send.
    int left = 0;
    for (int r : m_records) {
        if (r >= m_NumberIndex)
            ++left;
    }
    return left;
}

void CommController::commandsEnabled(bool on)
{
    if (m_view.setCommandsEnabled)
        m_view.setCommandsEnabled(on);
}

void CommController::clearSteps()
{
    m_ReadNumberStep = m_WriteNumberStep = m_WriteParamStep = false;
}

void CommController::stepBackNumber()
{
    // 100 is no record, so the step back skips it as the step forward does: a read repeats
    // 101 by stepping back to 99 and forward again, a write repeats 99 from 101.
    m_NumberIndex = previousRecord(m_NumberIndex);
}

int CommController::nextRecord(int n) const
{
    // The first larger entry is taken, so `m_records` has to be in ascending order: with 5, 6 and
    // 9, record 6 leads to 9 and record 9 leads to 200.
    for (int r : m_records) {
        if (r > n)
            return r;
    }
    return kLastRecord + 1;
}

int CommController::previousRecord(int n) const
{
    // The start value 0 stands before the first record: stepping back from the first one gives 0,
    // and `nextRecord` then finds that first record again.
    int previous = 0;
    for (int r : m_records) {
        if (r >= n)
            break;
        previous = r;
    }
    return previous;
}

void CommController::releaseComPort()
{
    if (comPath())
        port()->release();
}

StepTask CommController::sendBytes(QByteArray bytes, qint64 pauseMs, QString *written)
{
    // Held across the pauses, so no tick and no reply handling can slip in between two bytes of
    // one command.
    Blocking b(this);
    // A port with a pacer gets the whole text at once, and the coroutine waits for the result.
    // Otherwise the loop below sends byte by byte and sleeps on the scheduler in between.
    if (LinkPort *p = port(); p && p->pacer() && !bytes.isEmpty()) {
        const bool ftdi = p->path() == LinkPort::Path::Ftdi;
        // A named awaiter: this compiler destroys an aggregate temporary of a co_await twice.
        PacedSend send{this, p->pacer(), bytes, pauseMs, {}};
        const QList<bool> results = co_await send;
        if (ftdi && !results.isEmpty())
            m_WriteSucceeded = results.last();
        // Bytes without a result count as unwritten too: three bytes with the results true and
        // false give 3 - 1 = 2.
        m_unwrittenBytes += int(bytes.size() - results.count(true));
        // The pointer is used after a suspension, so it must point to something that outlives the
        // coroutine; `sendRecord` passes a member. Bytes are shown unsigned, for example "-5-200".
        if (written) {
            for (char c : bytes)
                *written += u'-' + QString::number(quint8(c));
        }
        co_return;
    }
    for (char c : bytes) {
        const quint8 byte = quint8(c);
        // The port is fetched anew for each byte, because the link may change during a pause.
        // Without a port the byte counts as unwritten and the loop goes on.
        LinkPort *p = port();
        const bool ok = p && p->writeByte(byte);
        if (!p || p->path() == LinkPort::Path::Ftdi)
            m_WriteSucceeded = ok;
        if (!ok)
            ++m_unwrittenBytes;
        if (written)
            *written += u'-' + QString::number(byte);
        co_await pause(pauseMs);
    }
}

StepTask CommController::beginSequence()
{
    Blocking b(this);
    m_link.setPollAllowed(false);
    setTimer(m_timer1, false);
    setTimer(m_timer2, false);
    // Set before the first pause, so a second command given during the bracket is refused by the
    // checks on this flag.
    m_inSequence = true;
    m_outcome = {};
    // `m_unwrittenBytes` keeps growing over the sequences, so its value is noted here: 7 now and 9
    // at the end means this sequence lost 2.
    m_unwrittenAtBegin = m_unwrittenBytes;
    if (m_link.setSequenceRunning)
        m_link.setSequenceRunning(true);
    commandsEnabled(false);
    co_await pause(kBracketFirstMs);
    if (m_view.setProgressVisible)
        m_view.setProgressVisible(true);
    co_await pause(kBracketSecondMs);
    // The timer may run from here on, but the calling sequence holds its own guard, so a tick
    // takes effect only after the request has gone out.
    setTimer(m_timer1, true);
}

StepTask CommController::endSequence(std::function<void()> last)
{
    Blocking b(this);
    m_link.setPollAllowed(true);
    co_await pause(kBracketFirstMs);
    if (m_view.setProgressVisible)
        m_view.setProgressVisible(false);
    setProgress(1);
    co_await pause(kBracketSecondMs);
    // The timer may still be on, for example when a reply on the serial path ended the exchange.
    // Switching it off also discards a tick that was held back during the two pauses.
    setTimer(m_timer1, false);
    // The second half of Read all / Write all starts at the next status tick; there is no
    // reason to let the line idle for the rest of its interval.
    if (m_ReadAllPending || m_WriteAllPending)
        m_timer2.intervalMs = 0;
    setTimer(m_timer2, true);
    // Runs while the sequence still counts as running, so a serial port is released before a new
    // command can use it.
    if (last)
        last();
    // Only now is the line quiet: a command that started during the pauses would have had its
    // exchange disturbed by the end of this one, so the commands come back here, not earlier.
    m_inSequence = false;
    m_capture.reset();
    if (m_link.setSequenceRunning)
        m_link.setSequenceRunning(false);
    commandsEnabled(linkEnabled() && !m_jobRunning);
    if (m_view.sequenceEnded)
        m_view.sequenceEnded();
    if (m_hooks.sequenceEnded) {
        // A copy, because a hook that starts the next sequence would reset `m_outcome`. Success
        // needs both no message and no unwritten byte.
        SequenceOutcome outcome = m_outcome;
        outcome.unwrittenBytes = m_unwrittenBytes - m_unwrittenAtBegin;
        outcome.ok = outcome.ok && outcome.unwrittenBytes == 0;
        m_hooks.sequenceEnded(outcome);
    }
}

void CommController::timer2Tick()
{
    statusTick();
}

void CommController::timer1Tick()
{
    exchangeTick();
}

StepTask CommController::statusTick()
{
    Blocking b(this);
    // Puts back the regular interval after a start with its own first delay or after the zero
    // delay used between the two halves of Read all and Write all.
    m_timer2.intervalMs = kStatusIntervalMs;
    // The second half waits for the first to end. The flag is lowered once the numbers are under
    // way, because `endSequence` looks at it and a flag still up would start them over again.
    if (idle() && m_ReadAllPending) {
        ReadPhoneNumbers();
        m_ReadAllPending = false;
        co_return;
    }
    if (idle() && m_WriteAllPending) {
        WritePhoneNumbers();
        m_WriteAllPending = false;
        co_return;
    }
    commandsEnabled(linkEnabled() && !m_jobRunning);

    LinkPort *p = port();
    if (p && m_link.pollAllowed() && linkEnabled()) {
        if (!p->prepareStatusPoll() && p->path() == LinkPort::Path::Com)
            co_return;
        if (p->isOpen()) {
            m_Busy = true;
            const bool chipSet = m_settings.templateState().chipSet;
            // The request and the expected length both follow the chip set setting;
            // `replyHandling` takes a status reply of exactly this length, so the two have to be
            // changed together.
            m_ExpectedLength = chipSet ? Protocol::kChipSetStatusLength : Protocol::kStatusLength;
            m_PendingCommand = QStringLiteral("VER");
            setTimer(m_timer1, true);
            // Old bytes go before the request, as they would add to the length of the reply.
            m_ReceivedText = QString::fromLatin1(p->drain());
            const bool ok = p->writeByte(quint8(Protocol::statusRequest(chipSet).at(0)));
            if (p->path() == LinkPort::Path::Ftdi)
                m_WriteSucceeded = ok;
        }
        resetTicks();
        // The texts still come from the reply to an earlier poll. A version that appears, is
        // followed by silence and appears again is logged twice, because the empty text in between
        // is remembered too.
        if (m_FirmwareVersionText != m_RememberedVersion) {
            if (!m_FirmwareVersionText.isEmpty()) {
                log(QStringLiteral("Connect to communicator"));
                log(QStringLiteral("Version: ") + m_FirmwareVersionText);
                log(QStringLiteral("No. of resets: ") + m_ResetCountText);
                log(QStringLiteral("Time in communicator: ") + m_IntercomTimeText);
                log(QStringLiteral("Mode : ") + (m_DayMode ? QStringLiteral("Day") : QStringLiteral("Night")));
                // The signalling list follows the firmware whether or not the log is on.
                rebuildComboBox15();
            }
            m_RememberedVersion = m_FirmwareVersionText;
        }
    }

    if (m_view.showStatus) {
        ControllerView::Status s;
        s.linkPanel = p ? p->statusPanelText() : QStringLiteral("USB: ");
        s.firmwarePanel = FirmwarePanelText(m_FirmwareVersionText);
        s.filePanel = text("Menu", kFilePanel.key) + QStringLiteral(": ") + m_currentFile;
        s.resetPanel = ResetPanelText(text("Menu", kResetPanel.key), m_ResetCountText);
        s.localPanel = text("Menu", kLocalPanel.key);
        s.intercomTime = m_IntercomTimeText;
        s.pcTime = pcTimeText(pcNow());
        s.dayMode = m_DayMode;
        m_view.showStatus(s);
    }
    // Cleared once shown; the next reply fills them again. A poll that gets no answer therefore
    // leaves these panels empty at the following tick.
    m_FirmwareVersionText.clear();
    m_IntercomTimeText.clear();
    m_ResetCountText.clear();
}

void CommController::rebuildComboBox15()
{
    const QString name = QStringLiteral("ComboBox15");
    // Read before the items are replaced, so the choice can be put back whatever the replacement
    // does to it.
    const int remembered = m_settings.index(name);
    // From "2.52" the part after the second character is 52, which passes; "2.51" does not. A part
    // that is not a number counts as 0.
    const bool silentCall = m_FirmwareVersionText.startsWith(u'2') && m_FirmwareVersionText.mid(2).toInt() > 51;
    QStringList items = {QStringLiteral("Off"), QStringLiteral("Type 1"), QStringLiteral("Type 2")};
    if (silentCall)
        items << QStringLiteral("Silent call");
    m_settings.setItems(name, items);
    // Without the fourth entry a remembered index of 3 becomes 2, the last one left; 0 to 2 stay
    // as they are.
    m_settings.setIndex(name, !silentCall && remembered > 2 ? remembered - 1 : remembered);
    if (m_view.settingsChanged)
        m_view.settingsChanged();
}

StepTask CommController::exchangeTick()
{
    Blocking b(this);
    // Off for the length of the tick. The paths that go on with the exchange switch it on again,
    // so a new early return must decide whether the ticks are to continue.
    setTimer(m_timer1, false);
    LinkPort *p = port();
    const bool com = p && p->path() == LinkPort::Path::Com;

    if (!com) {
        if (!p || !p->isOpen()) {
            // With a request outstanding, a closed or missing cable does not end the tick: it goes
            // on to the time-out below, which tells the user and closes the sequence.
            if (!m_Busy)
                co_return;
        } else {
            m_timer1.intervalMs = kExchangeIntervalMs;
            if (!p->connected()) {
                p->release();
                co_return;
            }
            // Awaited before the steps below, because the reply raises the flags they test; the
            // next piece can then go out in this same tick.
            if (const int count = p->waitingCount(); count > 0)
                co_await replyHandling(count);
        }
    }

    if (!m_Busy) {
        setTimer(m_timer1, true);
        co_return;
    }

    if (m_ReadNumberStep) {
        m_NumberIndex = nextRecord(m_NumberIndex);
        if (m_NumberIndex > kLastRecord) {
            m_Busy = m_ReadNumberStep = false;
            co_await pause(kEndPauseMs);
            if (comPath())
                port()->release();
            co_await endSequence();
            co_return;
        }
        // Scales the record number to the bar: record 99 gives 132, and record 199 gives 265,
        // which `setProgress` cuts to 255.
        setProgress(roundHalfEven(m_NumberIndex * 4.0 / 3.0));
        // The reply is accepted at an exact length, so leftovers have to go before the request is
        // sent.
        m_ReceivedText = p ? QString::fromLatin1(p->drain()) : QString();
        co_await sendBytes(Protocol::readNumber(m_NumberIndex), Protocol::kBytePauseMs);
        m_ReadNumberStep = false;
        log(QStringLiteral("R+T+") + QString::number(m_NumberIndex));
    }

    if (m_WriteNumberStep) {
        m_WriteNumberStep = false;
        setProgress(roundHalfEven(m_NumberIndex * 4.0 / 3.0));
        m_ReceivedText = p ? QString::fromLatin1(p->drain()) : QString();
        co_await sendRecord();
        // `sendRecord` has already moved the index on, so a value above the last record means that
        // record has just been sent. Its acknowledgement is not awaited.
        if (m_NumberIndex > kLastRecord) {
            m_Busy = m_WriteNumberStep = false;
            co_await pause(kEndPauseMs);
            co_await endSequence([this] { releaseComPort(); });
            co_return;
        }
    }

    if (timedOut()) {
        // What waits now is the intercom's last word, on both paths: an "E" still in the cable
        // makes a record worth repeating, while one drained before the request says nothing.
        LinkPort *q = port();
        m_ReceivedText = q && q->waitingCount() > 0 ? QString::fromLatin1(q->drain()) : QString();
        const bool numberExchange = m_PendingCommand == QLatin1String("TC") || m_PendingCommand == QLatin1String("TZ");
        if (m_ReceivedText.startsWith(u'E') && numberExchange) {
            if (++m_Retries > kMaxNumberRetries) {
                m_Busy = m_WriteParamStep = m_WriteNumberStep = false;
                message(text("Message", kPhoneNumbersError.key));
                co_await pause(kEndPauseMs);
                co_await endSequence([this] { releaseComPort(); });
            } else {
                stepBackNumber();
                m_Busy = true;
                if (m_PendingCommand == QLatin1String("TC"))
                    m_ReadNumberStep = true;
                else
                    m_WriteNumberStep = true;
                resetTicks();
                setTimer(m_timer1, true);
            }
        } else {
            // No usable answer came within the limit. An unanswered status request ends here as
            // well, not just a read or a write.
            m_Busy = false;
            clearSteps();
            // Drops the second half of Read all or Write all, which would otherwise start at the
            // next status tick on a link that has just failed.
            m_ReadAllPending = m_WriteAllPending = false;
            message(text("Message", kNotConnected.key));
            co_await pause(kEndPauseMs);
            co_await endSequence();
        }
        co_return;
    }

    if (m_WriteParamStep) {
        if (m_ParamIndex == 0) {
            setTimer(m_timer1, false);
            // The block is made at the first tick, from the settings as they are then, unless
            // exact slots were given. Those are taken out as they are used, so the next write
            // builds its block afresh.
            if (m_slotsToSend)
                m_block = *std::exchange(m_slotsToSend, std::nullopt);
            else
                BuildParameterBlock(m_settings, m_DayMode, m_ResetCountText, m_block);
            // Keeps what is about to be sent, so that it can be compared later even if the
            // settings change.
            m_written.block = slotsBlock(m_block);
            // From here the index counts bytes from 1, while the array counts from 0: index 2
            // sends `m_block[1]`.
            m_ParamIndex = 1;
            co_await sendBytes(QByteArray(1, char(m_block[0])), Protocol::kBytePauseMs);
        } else if (m_ParamIndex >= 2 && m_ParamIndex <= ParameterBlock::kSentSize) {
            co_await sendBytes(QByteArray(1, char(m_block[m_ParamIndex - 1])), Protocol::kBytePauseMs);
        }
        // Logging is bounded by `kSize` and sending by `kSentSize`. Acknowledgements that come
        // after the last byte still advance the index but send nothing.
        if (m_ParamIndex <= ParameterBlock::kSize)
            m_WrittenText += u'-' + QString::number(m_block[m_ParamIndex - 1]);
        ++m_ParamIndex;
        // One release is used up per tick. Two waiting acknowledgements keep the flag up for a
        // second tick, which sends the second byte.
        m_WriteParamStep = --m_paramReleases > 0;
    }
    setTimer(m_timer1, true);
}

StepTask CommController::sendRecord()
{
    Blocking b(this);
    const int n = m_NumberIndex;
    co_await sendBytes(Protocol::writeNumber(n), Protocol::kBytePauseMs);
    log(QStringLiteral("W+T+") + QString::number(n));
    BuildNumberRecord(m_settings, n, m_record);
    m_WrittenText.clear();
    QByteArray record;
    for (int v : m_record)
        record += char(v);
    // Stored before the bytes go out, so the entry shows what was attempted; whether it was
    // written is told by the count of unwritten bytes.
    m_written.records.insert(n, record);
    co_await sendBytes(record, Protocol::kBytePauseMs, &m_WrittenText);
    // The index moves on before the acknowledgement arrives. That is why a repeat has to step
    // back, and why a "Z" needs to do no more than raise the step flag.
    m_NumberIndex = nextRecord(n);
    log(m_WrittenText);
}

StepTask CommController::replyHandling(int count)
{
    Blocking b(this);
    LinkPort *p = port();
    if (!p)
        co_return;
    const bool com = p->path() == LinkPort::Path::Com;
    const QString &pending = m_PendingCommand;

    if (pending == QLatin1String("VER")) {
        // The bytes stay in the port, so a status reply that is still coming in can be taken by a
        // later call with the full length.
        if (count != m_ExpectedLength) {
            if (m_view.setModelSelectorEnabled)
                m_view.setModelSelectorEnabled(true);
            co_return;
        }
        const QByteArray reply = p->drain();
        m_ReceivedText = QString::fromLatin1(reply);
        m_Busy = false;
        const StatusReply s = DecodeStatusReply(reply, m_VersionFlag);
        m_FirmwareVersionText = s.firmwareVersionText;
        m_IntercomTimeText = s.intercomTimeText;
        m_ResetCountText = s.resetCountText;
        // A reply that does not carry the mode leaves the last known one in place.
        if (s.dayModeSeen)
            m_DayMode = s.dayMode;
        if (m_view.statusReceived)
            m_view.statusReceived(s);
        if (m_hooks.statusReceived)
            m_hooks.statusReceived(s);
        if (!com) {
            p->release();
            m_link.setPollAllowed(true);
        }
    } else if (pending == QLatin1String("PC")) {
        // A block still arriving is left in the port and just moves the bar; it is drained in one
        // piece when its length is complete.
        if (count != Protocol::kBlockLength) {
            addProgress(50);
            co_return;
        }
        const QByteArray block = p->drain();
        m_ReceivedText = QString::fromLatin1(block);
        m_Busy = false;
        setTimer(m_timer1, false);
        setProgress(250);
        // Read into a memory of its own, the block stays raw: whoever asked judges it.
        BlockError error = BlockError::None;
        if (m_capture)
            m_capture->block = block;
        else
            error = DecodeParameterBlock(block, m_settings);
        if (logOn()) {
            for (const QString &line : ParameterBlockLogLines(block))
                log(line);
        }
        // A captured block keeps the error at `None`, so neither the message nor the defaults can
        // touch the settings in that case. The message comes before `endSequence`, which reports
        // the failure.
        if (error != BlockError::None) {
            const UserMessage m = blockErrorMessage(error);
            QStringList lines;
            for (const TextKey &k : m.lines)
                lines << m_texts(k);
            message(lines.join(QStringLiteral("\r\n")));
            if (m_loadDefaults)
                m_loadDefaults();
        }
        if (m_view.settingsChanged && !m_capture)
            m_view.settingsChanged();
        setProgress(kProgressMax);
        co_await pause(kEndPauseMs);
        co_await endSequence();
    } else if (pending == QLatin1String("TC")) {
        // The count a serial port reported may be stale by now: only a record of exactly 24
        // bytes is one; anything else stays waiting and the exchange runs into its time-out.
        if (count != Protocol::kNumberLength || p->waitingCount() != Protocol::kNumberLength)
            co_return;
        const QByteArray record = p->drain();
        // Noise of the right length is no record either: it would put nonsense in the settings
        // and count as read. The exchange runs into its time-out as for a reply that never came.
        if (!IsNumberRecord(record)) {
            m_ReceivedText = QString::fromLatin1(record);
            log(m_ReceivedText);
            co_return;
        }
        // The limit starts again with each accepted record, so it applies to one record and not to
        // the whole read.
        resetTicks();
        if (m_capture)
            m_capture->records.insert(m_NumberIndex, record);
        else
            DecodeNumberRecord(record, m_NumberIndex, m_settings);
        m_ReceivedText = DecodeNumberRecord(record);
        // The next request is left to the exchange tick, which sees this flag, moves the index and
        // sends.
        m_ReadNumberStep = true;
        log(m_ReceivedText);
        if (m_view.settingsChanged && !m_capture)
            m_view.settingsChanged();
    } else if (pending == QLatin1String("PZ")) {
        // At a 1 ms tick two acknowledgements can wait together; each one releases a byte,
        // where the original, ticking every 15.6 ms, only ever saw them one at a time.
        if (count < 1)
            co_return;
        const QByteArray replies = p->drain();
        for (char reply : replies) {
            m_ReceivedText = QString(QChar::fromLatin1(reply));
            // Only the intercom's answers show it is still there; noise lets the time-out run.
            if (reply == Protocol::kAck || reply == Protocol::kError || reply == Protocol::kDone)
                resetTicks();
            if (reply == Protocol::kAck) {
                addProgress(1);
                // Byte 1 goes without waiting: an acknowledgement of "W" "P" that comes before
                // it has gone releases nothing more.
                if (m_ParamIndex > 0)
                    ++m_paramReleases;
                m_WriteParamStep = true;
            } else if (reply == Protocol::kError) {
                // Whatever follows the "E" is thrown away, and returning from here skips the
                // replies already drained but not yet looked at.
                m_ReceivedText = QString::fromLatin1(p->drain());
                m_Busy = m_WriteParamStep = false;
                m_paramReleases = 0;
                message(text("Message", kCommunicationError.key) + QStringLiteral("  ...E"));
                co_await pause(kEndPauseMs);
                co_await endSequence();
                co_return;
            } else if (reply == Protocol::kDone) {
                setProgress(kProgressMax);
                log(m_ReceivedText);
                log(m_WrittenText);
                m_ReceivedText = QString::fromLatin1(p->drain());
                m_Busy = m_WriteParamStep = false;
                m_paramReleases = 0;
                co_await pause(kEndPauseMs);
                co_await endSequence();
                co_return;
            } else {
                log(m_ReceivedText);
            }
        }
    } else if (pending == QLatin1String("TZ")) {
        // The serial path takes a single waiting byte, while the cable may deliver more at once;
        // in both cases the first byte decides.
        if (com ? count != 1 : count < 1)
            co_return;
        resetTicks();
        m_ReceivedText = QString::fromLatin1(p->drain());
        if (m_ReceivedText.startsWith(u'Z')) {
            m_WriteNumberStep = true;
        } else if (m_ReceivedText.startsWith(u'E')) {
            m_ReceivedText = QString::fromLatin1(p->drain());
            m_Busy = m_WriteNumberStep = false;
            message(text("Message", kCommunicationError.key) + QStringLiteral("  ...E"));
            co_await pause(kEndPauseMs);
            co_await endSequence([this] { releaseComPort(); });
        } else {
            log(m_ReceivedText);
        }
    }
}

void CommController::onDataReceived(int count)
{
    if (m_blocking > 0) {
        // The count is not kept, because it may be wrong by the time the block ends; `unblocked`
        // reads a fresh one.
        m_dataPending = true;
        return;
    }
    // If the handling suspends, it comes back here with its guard still held, and
    // `exchangeStepReady` then does nothing.
    replyHandling(count);
    if (m_ReadNumberStep || m_WriteNumberStep || m_WriteParamStep)
        exchangeStepReady();
}

void CommController::exchangeStepReady()
{
    if (!m_timer1.enabled || !m_timer1.id || m_blocking > 0)
        return;
    // Brings the waiting tick forward, so a serial reply is followed by the next piece without
    // idling out the interval. With no task scheduled there is nothing to bring forward: a tick is
    // under way or has been held back.
    m_scheduler.cancel(m_timer1.id);
    m_timer1.id = m_scheduler.after(0, [this] { fire(m_timer1, &CommController::timer1Tick); });
}

void CommController::ReadParameters()
{
    if (!linkEnabled() || m_inSequence)
        return;
    // Without a memory to capture into, the block is decoded into the settings.
    readParametersSequence(nullptr);
}

bool CommController::readParametersInto(std::shared_ptr<IntercomMemory> into)
{
    if (!linkEnabled() || m_inSequence || !into)
        return false;
    readParametersSequence(std::move(into));
    return true;
}

StepTask CommController::readParametersSequence(std::shared_ptr<IntercomMemory> capture)
{
    Blocking b(this);
    log(QStringLiteral(">>> Read parameters <<<"));
    log(QStringLiteral("R+P"));
    setProgress(1);
    co_await beginSequence();
    // Shared ownership keeps the memory alive until `endSequence` lets go of it, even if the
    // caller drops its own pointer.
    m_capture = std::move(capture);
    clearSteps();
    m_ExpectedLength = Protocol::kBlockLength;
    m_PendingCommand = QStringLiteral("PC");
    resetTicks();
    m_Busy = true;
    // Throws away what is left of an earlier exchange, which would spoil the length check. On the
    // cable path this first drain also opens the line, so it has to come before the request.
    m_ReceivedText = port() ? QString::fromLatin1(port()->drain()) : QString();
    co_await sendBytes(Protocol::readParameters(), Protocol::kBytePauseMs);
}

void CommController::ReadPhoneNumbers()
{
    if (!linkEnabled() || m_inSequence)
        return;
    readNumbersSequence(nullptr, numberRecordOrder());
}

bool CommController::readNumbersInto(std::shared_ptr<IntercomMemory> into, const QList<int> &records)
{
    // Rebuilding the list from `numberRecordOrder` puts the request in that order and drops
    // duplicates and numbers that are no records. If nothing remains the call is refused, because
    // the sequence takes the first entry without a check.
    QList<int> order;
    for (int n : numberRecordOrder()) {
        if (records.contains(n))
            order.append(n);
    }
    if (!linkEnabled() || m_inSequence || !into || order.isEmpty())
        return false;
    readNumbersSequence(std::move(into), order);
    return true;
}

StepTask CommController::readNumbersSequence(std::shared_ptr<IntercomMemory> capture, QList<int> records)
{
    Blocking b(this);
    log(QStringLiteral(">>> Read buttons memory <<<"));
    setProgress(1);
    co_await beginSequence();
    m_capture = std::move(capture);
    m_records = std::move(records);
    clearSteps();
    m_ExpectedLength = Protocol::kNumberLength;
    m_NumberIndex = m_records.first();
    m_PendingCommand = QStringLiteral("TC");
    resetTicks();
    m_Busy = true;
    m_ReceivedText = port() ? QString::fromLatin1(port()->drain()) : QString();
    co_await sendBytes(Protocol::readNumber(m_NumberIndex), Protocol::kBytePauseMs);
    log(QStringLiteral("R+T+") + QString::number(m_NumberIndex));
}

void CommController::ReadAll()
{
    if (!linkEnabled() || m_inSequence)
        return;
    ReadParameters();
    // `ReadParameters` has returned at its first pause, so the flag is up well before that
    // sequence ends and looks at it.
    m_ReadAllPending = true;
}

bool CommController::WriteParameters()
{
    if (m_inSequence)
        return false;
    if (!linkEnabled()) {
        setTimer(m_timer2, true);
        return false;
    }
    if (!confirmParameterWrite())
        return false;
    setTimer(m_timer2, true);
    writeParametersSequence(std::nullopt);
    return true;
}

bool CommController::writeParametersConfirmed(std::optional<ParameterSlots> exact)
{
    if (!linkEnabled() || m_inSequence)
        return false;
    writeParametersSequence(std::move(exact));
    return true;
}

bool CommController::confirmParameterWrite()
{
    if (m_settings.stateOf(QStringLiteral("Edit91")).visible) {
        const QString question = text("Message", kButtonsQuestion.key);
        // Centres the second line roughly under the question: 21 characters give 10.5, rounded to
        // 10, plus 7 makes 17 spaces; 23 characters give 12 + 7 = 19.
        const int indent = roundHalfEven(question.size() / 2.0) + 7;
        const QString body = question + QStringLiteral("\r\r") + QString(indent, u' ') + QStringLiteral("-->>>  ") +
                             m_settings.text(QStringLiteral("Edit91")) + QStringLiteral("  <<<--");
        // With no way to ask, the answer counts as no and nothing is written.
        const bool yes = m_view.askYesNo && m_view.askYesNo(body, text("Message", kAttention.key));
        if (!yes) {
            m_WriteAllPending = false;
            setTimer(m_timer2, true);
            if (m_view.writeDeclined)
                m_view.writeDeclined();
            return false;
        }
    }
    return true;
}

StepTask CommController::writeParametersSequence(std::optional<ParameterSlots> exact)
{
    Blocking b(this);
    setProgress(1);
    co_await beginSequence();
    m_slotsToSend = std::move(exact);
    m_written.block.clear();
    m_WrittenText.clear();
    clearSteps();
    // Index 0 tells the first exchange tick that the block has still to be made.
    m_ParamIndex = 0;
    // Byte 1 goes out at the first tick without waiting for an acknowledgement.
    m_paramReleases = 1;
    m_WriteParamStep = true;
    m_ExpectedLength = ParameterBlock::kSentSize;
    m_PendingCommand = QStringLiteral("PZ");
    resetTicks();
    m_Busy = true;
    log(QStringLiteral(">>> Write parameters <<<"));
    log(QStringLiteral("W+P"));
    m_ReceivedText = port() ? QString::fromLatin1(port()->drain()) : QString();
    co_await sendBytes(Protocol::writeParameters(), Protocol::kBytePauseMs);
    m_Retries = 0;
    setProgress(1);
}

void CommController::WritePhoneNumbers()
{
    if (!linkEnabled() || m_inSequence)
        return;
    writeNumbersSequence(numberRecordOrder());
}

bool CommController::writeNumbers(const QList<int> &records)
{
    QList<int> order;
    for (int n : numberRecordOrder()) {
        if (records.contains(n))
            order.append(n);
    }
    if (!linkEnabled() || m_inSequence || order.isEmpty())
        return false;
    writeNumbersSequence(order);
    return true;
}

StepTask CommController::writeNumbersSequence(QList<int> records)
{
    Blocking b(this);
    log(QStringLiteral(">>> Write buttons memory <<<"));
    setProgress(1);
    co_await beginSequence();
    m_records = std::move(records);
    // Emptied at the start, so the kept records belong to this write alone.
    m_written.records.clear();
    clearSteps();
    m_ExpectedLength = 1;
    m_NumberIndex = m_records.first();
    m_PendingCommand = QStringLiteral("TZ");
    resetTicks();
    m_Busy = true;
    m_ReceivedText = port() ? QString::fromLatin1(port()->drain()) : QString();
    // The first record goes out here; the later ones are sent by the exchange tick after an
    // acknowledgement.
    co_await sendRecord();
    // A single record is the last one: its acknowledgement is not awaited either.
    if (m_NumberIndex > kLastRecord) {
        m_Busy = false;
        co_await pause(kEndPauseMs);
        co_await endSequence([this] { releaseComPort(); });
    }
}

bool CommController::openLine()
{
    LinkPort *p = port();
    if (!p)
        return false;
    // The cable opens itself with the first drain of a sequence.
    return p->path() == LinkPort::Path::Ftdi || p->prepareStatusPoll();
}

void CommController::setJobRunning(bool on)
{
    m_jobRunning = on;
    // During a sequence the commands are off already, and `endSequence` takes the job into account
    // when it brings them back.
    if (!m_inSequence)
        commandsEnabled(linkEnabled() && !on);
}

bool CommController::WriteAll()
{
    // A refused or declined parameter write stops here, so the numbers are not queued behind it.
    if (!WriteParameters())
        return false;
    setTimer(m_timer2, false);
    m_WriteAllPending = true;
    return true;
}

void CommController::SetTimeFromPc(std::optional<QDateTime> at)
{
    if (!linkEnabled() || m_inSequence)
        return;
    clockSequence(std::move(at));
}

StepTask CommController::clockSequence(std::optional<QDateTime> at)
{
    Blocking b(this);
    setProgress(250);
    co_await beginSequence();
    m_Busy = true;
    // `replyHandling` has no branch for this name, so bytes that arrive during the clock command
    // are not taken for a reply.
    m_PendingCommand = QStringLiteral("CAS");
    m_ReceivedText = port() ? QString::fromLatin1(port()->drain()) : QString();
    // The PC's time as the bytes leave, not as it was a second of pauses ago at the click.
    const QDateTime pcTime = at ? *at : pcNow();
    co_await sendBytes(Protocol::clockCommand(pcTime), Protocol::kClockBytePauseMs);
    co_await endSequence([this, pcTime] {
        // The log shows the time as the protocol sends it, which is why it is derived again
        // instead of printing `pcTime`.
        const QDateTime t = Protocol::clockTimeSent(pcTime);
        log(QStringLiteral(">>> Time <<<"));
        log(QStringLiteral("%1-%2-%3 - %4-%5-%6")
                .arg(t.date().day()).arg(t.date().month()).arg(t.date().year())
                .arg(t.time().hour()).arg(t.time().minute()).arg(t.time().second()));
    });
}

void CommController::ToggleDayNight()
{
    if (!linkEnabled() || m_inSequence)
        return;
    dayNightSequence();
}

StepTask CommController::dayNightSequence()
{
    Blocking b(this);
    // Flipped before the intercom has been told; a later status reply that carries the mode
    // replaces this value with the real one.
    m_DayMode = !m_DayMode;
    if (m_view.hideDayNightImages)
        m_view.hideDayNightImages();
    setProgress(250);
    co_await beginSequence();
    m_ReceivedText = port() ? QString::fromLatin1(port()->drain()) : QString();
    const QByteArray toggle = Protocol::dayNightToggle();
    // Sent in two calls because the pause after the first byte differs from the pause used for the
    // rest.
    co_await sendBytes(toggle.left(1), Protocol::kDayNightFirstPauseMs);
    co_await sendBytes(toggle.mid(1), Protocol::kDayNightSecondPauseMs);
    co_await endSequence([this] {
        log(QStringLiteral(">>> Day-Night <<<"));
        log(m_DayMode ? QStringLiteral("Day") : QStringLiteral("Night"));
    });
}
