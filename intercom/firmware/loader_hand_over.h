#pragma once

#include "scheduler.h"

#include <QtGlobal>

#include <functional>

class LinkPort;

// Tells the intercom's firmware to hand over to its loader before an upload of either method:
// an older intercom whose firmware knows the command ("VersionFlag" from its status reply) is
// sent "F" and given 10 ms, then every intercom is sent "x". The window and vorixctl both start
// their upload from `done`.
class LoaderHandOver {
public:
    static constexpr quint8 kFirmwareCommand = 'F';
    static constexpr quint8 kLoaderCommand = 'x';
    // The older firmware needs this long after "F" before it takes the "x".
    static constexpr qint64 kPauseAfterFirmwareCommandMs = 10;

    LoaderHandOver(Scheduler &scheduler, LinkPort &port) : m_scheduler(scheduler), m_port(port) {}
    // A hand-over still under way is dropped: `done` is not called.
    ~LoaderHandOver();
    LoaderHandOver(const LoaderHandOver &) = delete;
    LoaderHandOver &operator=(const LoaderHandOver &) = delete;

    // `chipSet`: the model template's ChipSet is 1 (the bootloader intercoms). `done` gets
    // whether the link took every byte; it runs from the scheduler, never inside `start`.
    void start(bool chipSet, bool versionFlag, std::function<void(bool allWritten)> done);
    bool running() const { return m_task != 0; }

private:
    void sendLoaderCommand();

    Scheduler &m_scheduler;
    LinkPort &m_port;
    Scheduler::TaskId m_task = 0;
    bool m_allWritten = true;
    std::function<void(bool)> m_done;
};
