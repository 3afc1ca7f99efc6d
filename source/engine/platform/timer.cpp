// timer.cpp: the engine clock. It has no thread: the event pump polls it, and each poll
// turns the microseconds since the reference time into whole ticks and a fraction.
#include "timer.h"

#include <SDL.h>

#include "cpu.h"
#include "divide.h"
#include "osd.h"
#include "sysclock.h"

EngineClock   engineClock;
int32_t      &timerTickCount = engineClock.timerTickCount;
TimerCallback timerCallback;
uint64_t      rdtscFrequency;
int32_t       sysTimer;

static uint64_t timerRefTime;   // microseconds up to which ticks have been counted
static int32_t  timerRate;      // ticks per second, 0 = stopped
static uint8_t  timerStarted;

static uint64_t sdlPerformanceCounter(void) { return SDL_GetPerformanceCounter(); }
static uint64_t sdlPerformanceFrequency(void) { return SDL_GetPerformanceFrequency(); }

static const TimerSources systemSources = {sysClockGetTime, sdlPerformanceCounter, sdlPerformanceFrequency,
                                           sysReadTimeStamp};
static TimerSources sources = systemSources;

TimerSources timerSetSources(const TimerSources *next)
{
    TimerSources prev = sources;
    sources = next ? *next : systemSources;
    return prev;
}

static const char *const timerBackendNames[] = {"auto", "QPC", "SDL", "RDTSC"};

static OsdCvar sysTimerCvar = {
    "sys_timer",
    "engine timing backend:\n   0: auto\n   2: SDL_GetPerformanceCounter\n   3: CPU RDTSC instruction\n",
    &sysTimer, CVAR_INT | CVAR_FUNCPTR, 0, 4};

int32_t timerClockGetTime(void *, uint32_t out[2]) { return sources.clockGetTime(out); }

static uint64_t timerGetMicroseconds(void)
{
    uint32_t t[2];
    timerClockGetTime(nullptr, t);
    return uint64_t(t[0]) * 1000000u + uint64_t(t[1]) * 1000000u / 1000000000u;
}

uint32_t timerGetMilliseconds(void)
{
    uint32_t t[2];
    timerClockGetTime(nullptr, t);
    return t[0] * 1000u + uint32_t(uint64_t(t[1]) * 1000u / 1000000000u);
}

double timerGetMillisecondsF(void)
{
    uint32_t t[2];
    timerClockGetTime(nullptr, t);
    return double(t[1]) * 1000.0 / 1e9 + double(t[0]) * 1000.0;
}

uint64_t timerGetCounter(void) { return sysTimer == 3 ? sources.timeStamp() : sources.performanceCounter(); }

// Time-stamp calibration runs alongside start-up instead of stalling it: the first start
// notes the counter and the clock, and the first reader of the frequency takes the
// second reading. Only a reader within 100 ms of the start waits for the rest.
static uint64_t calibrationStamp;
static double   calibrationStartMs;
static uint8_t  calibrationPending;

static void timerStartCalibration(void)
{
    calibrationStartMs = timerGetMillisecondsF();
    calibrationStamp = sources.timeStamp();
    calibrationPending = 1;
}

// The counts over at least 100 ms of the monotonic clock, less the cost of one fenced
// reading, scaled to a second.
static void timerFinishCalibration(void)
{
    calibrationPending = 0;
    double now;
    while ((now = timerGetMillisecondsF()) < calibrationStartMs + 100.0) {
    }
    uint64_t const t1 = sources.timeStamp();
    uint64_t const t2 = sources.timeStamp();
    uint64_t const counts = (t1 - calibrationStamp) - (t2 - t1);
    rdtscFrequency = uint64_t(double(counts) * 1000.0 / (now - calibrationStartMs));
}

uint64_t timerGetFreq(void)
{
    if (sysTimer != 3) return sources.performanceFrequency();
    if (calibrationPending) {
        if (!rdtscFrequency) timerFinishCalibration();
        calibrationPending = 0;
    }
    return rdtscFrequency;
}

int32_t timerInit(int32_t rate)
{
    if (!timerStarted) {
        timerStarted = 1;
        OSD_RegisterCvar(&sysTimerCvar, timerSysTimerCallback);
        SDL_InitSubSystem(SDL_INIT_TIMER);
    }
    // Normally only the first start finds the frequency unknown (a frequency set from
    // outside stands).
    if (!rdtscFrequency) timerStartCalibration();
    timerRate = rate;
    timerRefTime = timerGetMicroseconds();
    timerCallback = nullptr;
    return 0;
}

void timerUpdateClock(void)
{
    if (!timerRate) return;

    uint64_t const elapsed = timerGetMicroseconds() - timerRefTime;
    uint64_t const product = elapsed * uint64_t(uint32_t(timerRate));
    uint64_t const ticks = product / 1000000u;
    uint64_t const fraction = product % 1000000u * 65536u / 1000000u;

    uint64_t fixed = uint64_t(engineClock.timerFixedCount);
    fixed = (fixed & 0xFFFFFFFF00000000u) | (fraction << 16);
    if (!ticks) {
        engineClock.timerFixedCount = int64_t(fixed);
        return;
    }

    fixed += ticks << 32;
    engineClock.timerFixedCount = int64_t(fixed);
    engineClock.timerTickCount = int32_t(fixed >> 32);

    // Whole microseconds per tick (8333 at 120 a second); what is left over stays in the
    // next elapsed time.
    timerRefTime += ticks * uint64_t(tableDivide64(1000000, timerRate));

    if (timerCallback)
        for (uint64_t i = 0; i < ticks; i++) timerCallback();
}

TimerCallback timerSetCallback(TimerCallback callback)
{
    TimerCallback prev = timerCallback;
    timerCallback = callback;
    return prev;
}

int32_t timerGetClockRate(void) { return timerRate; }

int32_t timerSysTimerCallback(const OsdFuncParm *parm)
{
    int32_t const result = OSD_CvarCommand(parm);

    // There is no "QPC" here, and 4 is past the table: both mean auto.
    if (sysTimer != 2 && sysTimer != 3) sysTimer = 0;

    if (sysTimer != 0 || OSD_GetExecDepth() == 0) {
        OSD_Printf("Using \"%s\" timer with %g MHz frequency\n", timerBackendNames[sysTimer],
                   double(timerGetFreq()) / 1000000.0);
        if (sysTimer == 3 && !(cpuInfo.flags & CPU_INVARIANT_TSC))
            OSD_Printf("WARNING: invariant TSC support not detected! You may experience timing issues.\n");
    }

    timerRefTime = timerGetMicroseconds();
    return result;
}

// The console's slide runs on this clock; the console sits below the timer, which hands it
// over as this object starts.
[[maybe_unused]] static const bool osdClockInstalled = (osdGetMilliseconds = timerGetMilliseconds, true);
