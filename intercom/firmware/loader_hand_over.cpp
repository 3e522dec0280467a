/*
 * Sends the loader command from a scheduler task, after the firmware command and a pause when
 * `chipSet` is false and `versionFlag` is true.
 */
#include "loader_hand_over.h"

#include "link_port.h"

#include <utility>

LoaderHandOver::~LoaderHandOver()
{
    if (m_task)
        m_scheduler.cancel(m_task);
}

void LoaderHandOver::start(bool chipSet, bool versionFlag, std::function<void(bool)> done)
{
    if (m_task)
        m_scheduler.cancel(m_task);
    m_done = std::move(done);
    m_allWritten = true;
    if (!chipSet && versionFlag) {
        m_allWritten = m_port.writeByte(kFirmwareCommand);
        m_task = m_scheduler.after(kPauseAfterFirmwareCommandMs, [this] { sendLoaderCommand(); });
    } else {
        m_task = m_scheduler.after(0, [this] { sendLoaderCommand(); });
    }
}

void LoaderHandOver::sendLoaderCommand()
{
    m_task = 0;
    // The write comes first in the expression, so it is tried even when the earlier byte failed.
    m_allWritten = m_port.writeByte(kLoaderCommand) && m_allWritten;
    // The callback is moved out before it runs, so `done` may call `start` again.
    if (auto done = std::exchange(m_done, {}))
        done(m_allWritten);
}
