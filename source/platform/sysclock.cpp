// sysclock.cpp: clock_gettime(CLOCK_MONOTONIC) and a fenced RDTSC.
#include "sysclock.h"

#include <ctime>
#include <x86intrin.h>

int32_t sysClockGetTime(uint32_t out[2])
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Only the low 32 bits of the seconds are kept, while the nanoseconds always fit in 32 bits.
    out[0] = uint32_t(ts.tv_sec);
    out[1] = uint32_t(ts.tv_nsec);
    return 0;
}

uint64_t sysReadTimeStamp(void)
{
    _mm_lfence();
    // The value is in counter ticks, not nanoseconds, so turning it into time needs a rate
    // measured against sysClockGetTime.
    uint64_t const t = __rdtsc();
    _mm_lfence();
    return t;
}
