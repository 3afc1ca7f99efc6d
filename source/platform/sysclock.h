// sysclock.h: the system's monotonic clock and the processor's time-stamp counter,
// the two time sources of the engine clock.
#pragma once
#include <cstdint>

// Monotonic time: out[0] = seconds, out[1] = nanoseconds (0..999999999); returns 0.
int32_t sysClockGetTime(uint32_t out[2]);

// The time-stamp counter, read between two load fences so that it is neither moved
// before earlier loads nor after later ones.
uint64_t sysReadTimeStamp(void);
