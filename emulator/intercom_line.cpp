/*
 * Puts one `EmulatedIntercom` at a time on the line and forwards bytes and line events to it.
 * `plugIn` arranges for the unit to call `unplug`, which schedules the next `plugIn`; in between
 * `m_current` is null and incoming bytes are dropped.
 */
#include "intercom_line.h"

IntercomLine::IntercomLine(Scheduler &scheduler, int units, std::function<void(EmulatedIntercom &, int)> prepare)
    : m_scheduler(scheduler), m_units(units), m_prepare(std::move(prepare))
{
    plugIn();
}

IntercomLine::~IntercomLine()
{
    if (m_task)
        m_scheduler.cancel(m_task);
}

void IntercomLine::plugIn()
{
    m_task = 0;
    m_leaving.reset();
    if (m_unit >= m_units)
        return;
    ++m_unit;
    m_current = std::make_unique<EmulatedIntercom>(m_scheduler);
    // The constructor plugs in the first unit before the line's own `transmit` can be set, so it
    // is looked up for each byte.
    m_current->transmit = [this](quint8 byte) {
        if (transmit)
            transmit(byte);
    };
    if (m_prepare)
        m_prepare(*m_current, m_unit);
    m_current->setLeaveWhenReadBack([this] { unplug(); });
}

void IntercomLine::unplug()
{
    // Called from inside the unit: it goes off the line now and is freed a step later.
    m_leaving = std::move(m_current);
    m_leaving->transmit = nullptr;
    m_task = m_scheduler.after(kChangeOverMs, [this] { plugIn(); });
}

void IntercomLine::receive(quint8 byte)
{
    if (m_current)
        m_current->receive(byte);
}

void IntercomLine::lineOpened()
{
    if (m_current)
        m_current->lineOpened();
}

void IntercomLine::lineClosed()
{
    if (m_current)
        m_current->lineClosed();
}
