// timer.h: the engine clock, counting ticks at a fixed rate from the monotonic clock.
#pragma once
#include <cstdint>

// Starts or restarts the clock at rate ticks per second; returns 0.
int32_t timerInit(int32_t rate);
