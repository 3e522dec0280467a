/*
 * Lowers the calling thread's timer slack to 1 µs; other running threads keep theirs.
 */
#include "precise_clock.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace PreciseClock {

void tightenWakeUps()
{
#ifdef __linux__
    constexpr unsigned long kSlackNs = 1000;
    ::prctl(PR_SET_TIMERSLACK, kSlackNs, 0, 0, 0);
#endif
}

} // namespace PreciseClock
