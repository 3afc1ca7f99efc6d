// fakeclock.h: a made-up monotonic clock for the engine's timer: the time moves only when a
// test sets fakeClockMicroseconds; the counters it also offers stand still.
#pragma once
#include <cstdint>

#include "timer.h"

extern uint64_t fakeClockMicroseconds;
TimerSources    fakeTimerSources(void);
