#pragma once

#include <chrono>

// The monotonic clock that the programs' pauses are kept on, and the thread setting that lets a
// sleeping thread wake on time.
namespace PreciseClock {

using Clock = std::chrono::steady_clock;

// Linux lets a sleeper wake up to 50 µs late by default so wake-ups can be merged; a thread that
// keeps the line's pauses asks for 1 µs. Elsewhere this does nothing.
void tightenWakeUps();

} // namespace PreciseClock
