// fakeclock.cpp: see fakeclock.h.
#include "fakeclock.h"

uint64_t fakeClockMicroseconds;

namespace {

int32_t readClock(uint32_t out[2])
{
    // Splits the microsecond count into whole seconds and the remainder in nanoseconds. 2500000
    // gives 2 and 500000000.
    out[0] = uint32_t(fakeClockMicroseconds / 1000000);
    out[1] = uint32_t(fakeClockMicroseconds % 1000000 * 1000);
    return 0;
}
uint64_t counter(void) { return 111; }
uint64_t frequency(void) { return 1000000000; }
uint64_t stamp(void) { return 222; }

}  // namespace

TimerSources fakeTimerSources(void) { return {readClock, counter, frequency, stamp}; }
