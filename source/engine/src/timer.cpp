// timer.cpp: the engine clock. For now only the rate is kept: ticks, the tick
// callback and the high-resolution counter come with the clock's own work.
#include "timer.h"

static int32_t timerRate;

int32_t timerInit(int32_t rate)
{
    timerRate = rate;
    return 0;
}
