#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>

// Sends bytes to a real line on a thread of its own, each byte followed by its pause, and reports
// back on the thread that made the pacer. Every pause is counted from the moment its byte was
// handed to the line and ends at that absolute deadline, so no lateness of the event loop adds up
// over the thousands of bytes of a write; the pause is never shorter than asked.
class BytePacer {
public:
    // Runs on the pacer's thread: writes one byte, false when the line refused it.
    using Writer = std::function<bool(quint8)>;
    // One result per byte, in order; fewer than the bytes given when the pacer was stopped.
    using Done = std::function<void(QList<bool>)>;

    explicit BytePacer(Writer writer);
    // Finishes the byte being written, drops what waits, and never calls a `done` after it.
    ~BytePacer();
    BytePacer(const BytePacer &) = delete;
    BytePacer &operator=(const BytePacer &) = delete;

    // `done` runs on this object's thread once the last byte's pause has passed.
    void send(QByteArray bytes, qint64 pauseUs, Done done);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
