// timer.h: the engine clock: ticks at a fixed rate (120 a second) counted from the
// monotonic clock whenever the event pump polls it, the game's tick callback,
// millisecond readings and a high-resolution counter whose back end sys_timer picks.
#pragma once
#include <cstdint>

#include "servicetable.h"

struct OsdFuncParm;

// The clock the whole program reads. Only timerUpdateClock advances it; the game may
// zero the record or copy a clock of its own into it, and counting goes on from there.
struct EngineClock {
    int32_t timerTickCount;    // whole ticks
    int64_t timerFixedCount;   // whole ticks in the upper 32 bits, the running tick's
                               // fraction (1/65536 of a tick, shifted left by 16) below
};
extern EngineClock engineClock;
extern int32_t    &timerTickCount;   // engineClock.timerTickCount

// Called once per elapsed tick, after the count has taken all of them. The game
// stores its callback here itself after timerInit.
typedef void (*TimerCallback)(void);
#define TIMER_CALLBACK_ENTRIES(X) X(void, timerCallback, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(TimerCallback, TIMER_CALLBACK_ENTRIES)

// Time-stamp counts per second: measured between the first timerInit and the first
// timerGetFreq that needs it (0 until then).
extern uint64_t rdtscFrequency;
extern int32_t  sysTimer;         // the sys_timer value: 0 auto, 2 SDL, 3 RDTSC

// Starts or restarts the clock at rate ticks per second (0 stops it); the counts are
// kept, the reference time re-based and the callback removed. The first call also
// registers sys_timer, starts SDL's timer and measures rdtscFrequency when unknown.
int32_t timerInit(int32_t rate);
// Counts the ticks elapsed since the reference time and runs the callback once for each.
void    timerUpdateClock(void);

TimerCallback timerSetCallback(TimerCallback callback);   // returns the previous one
int32_t       timerGetClockRate(void);

// Readings of the monotonic clock.
int32_t  timerClockGetTime(void *unused, uint32_t out[2]);   // seconds, nanoseconds; 0
uint32_t timerGetMilliseconds(void);                         // wraps at 32 bits
double   timerGetMillisecondsF(void);

// The high-resolution counter of the sys_timer back end and its counts per second.
uint64_t timerGetCounter(void);
uint64_t timerGetFreq(void);

// Handler of the sys_timer cvar.
int32_t timerSysTimerCallback(const OsdFuncParm *parm);

// Where the clock's readings come from: the monotonic clock, SDL's performance counter
// and its frequency, and the fenced time-stamp counter. Tests put in their own time.
#define TIMER_SOURCE_ENTRIES(X)                                           \
    X(int32_t, clockGetTime, (uint32_t out[2]), kServiceFilled)           \
    X(uint64_t, performanceCounter, (void), kServiceFilled)               \
    X(uint64_t, performanceFrequency, (void), kServiceFilled)             \
    X(uint64_t, timeStamp, (void), kServiceFilled)
DZ_SERVICE_TABLE(TimerSources, TIMER_SOURCE_ENTRIES)
// Installs sources (none: the system's); returns the previous ones.
TimerSources timerSetSources(const TimerSources *sources);
