#pragma once

#include "device_endpoint.h"
#include "emulated_intercom.h"
#include "scheduler.h"

#include <functional>
#include <memory>

// Intercoms programmed one after another on the same cable, as in a production run: each unit
// answers until the PC has written it and read back what it wrote; at the next status request it
// is unplugged, the line is dead for a moment, and the next unit, with a memory of its own, is
// plugged in. After the last unit the line stays dead.
class IntercomLine : public DeviceEndpoint {
public:
    // Long enough for the PC to miss two status polls of one second each, with time to spare.
    static constexpr qint64 kChangeOverMs = 4000;

    // `prepare` sets up each new unit (numbered from 1) before it first answers.
    IntercomLine(Scheduler &scheduler, int units, std::function<void(EmulatedIntercom &, int unit)> prepare);
    ~IntercomLine() override;
    IntercomLine(const IntercomLine &) = delete;
    IntercomLine &operator=(const IntercomLine &) = delete;

    void receive(quint8 byte) override;
    void lineOpened() override;
    void lineClosed() override;

    // The unit on the cable, numbered from 1; 0 while none is.
    int unit() const { return m_current ? m_unit : 0; }
    EmulatedIntercom *current() { return m_current.get(); }
    int units() const { return m_units; }

private:
    void plugIn();
    void unplug();

    Scheduler &m_scheduler;
    int m_units;
    std::function<void(EmulatedIntercom &, int)> m_prepare;
    std::unique_ptr<EmulatedIntercom> m_current;
    std::unique_ptr<EmulatedIntercom> m_leaving; // freed once its own call has returned
    int m_unit = 0;
    Scheduler::TaskId m_task = 0;
};
