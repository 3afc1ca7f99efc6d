// The engine clock against a made-up monotonic clock and counters.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "capture.h"
#include "cpu.h"
#include "divide.h"
#include "events.h"
#include "input.h"
#include "osd.h"
#include "tempdir.h"
#include "timer.h"

namespace {

uint64_t fakeMicroseconds;
uint64_t fakePerfCounter = 111, fakePerfFrequency = 1000000000;
uint64_t fakeTimeStamp = 222;
int32_t  callbacks;

uint64_t fakeMicrosecondsPerRead;   // the made-up clock moves on by this at each reading

int32_t fakeClock(uint32_t out[2])
{
    fakeMicroseconds += fakeMicrosecondsPerRead;
    out[0] = uint32_t(fakeMicroseconds / 1000000);
    out[1] = uint32_t(fakeMicroseconds % 1000000 * 1000);
    return 0;
}
uint64_t fakeCounter(void) { return fakePerfCounter; }
uint64_t fakeFrequency(void) { return fakePerfFrequency; }
uint64_t fakeStamp(void) { return fakeTimeStamp; }
void     countTick(void) { callbacks++; }
int      noEvents(SDL_Event *) { return 0; }

class ClockTest : public testing::Test {
protected:
    void SetUp() override
    {
        tableDivideInit();
        const TimerSources fake = {fakeClock, fakeCounter, fakeFrequency, fakeStamp};
        prevSources = timerSetSources(&fake);
        rdtscFrequency = 3000000000u;   // known, so the first start measures nothing
        sysTimer = 0;
        OSD_Init();
        restart();
    }
    static void restart()
    {
        fakeMicroseconds = 5000000000u;
        timerInit(120);
        timerCallback = countTick;
        engineClock = {};
        callbacks = 0;
    }
    void TearDown() override
    {
        fakeMicrosecondsPerRead = 0;
        timerInit(0);
        timerSetSources(&prevSources);
        sysTimer = 0;
    }
    static void advance(uint64_t us)
    {
        fakeMicroseconds += us;
        timerUpdateClock();
    }
    static uint32_t fraction() { return uint32_t(uint64_t(engineClock.timerFixedCount)); }

    TimerSources prevSources{};
};

TEST_F(ClockTest, ElapsedTimeGivesWholeTicksFractionAndOneCallbackPerTick)
{
    struct Case {
        uint64_t elapsedUs;
        int32_t  ticks, callbacks;
        uint32_t fraction;   // in 1/65536 of a tick
    };
    const Case cases[] = {
        {1000, 0, 0, 7864},            // 120000 / 1e6 of a tick
        {25000, 3, 3, 0},              // 3 x 8333 us counted, 1 us left over
        {10000000, 1200, 1200, 0},     // a 10 s stall is counted in full at once
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elapsedUs);
        restart();
        advance(c.elapsedUs);
        EXPECT_EQ(timerTickCount, c.ticks);
        EXPECT_EQ(callbacks, c.callbacks);
        EXPECT_EQ(fraction(), c.fraction << 16);
        EXPECT_EQ(int32_t(engineClock.timerFixedCount >> 32), timerTickCount);
    }
}

TEST_F(ClockTest, TruncatedTickLengthLeavesMicrosecondsForTheNextUpdate)
{
    advance(25000);   // 3 ticks take 24999 us
    advance(0);
    EXPECT_EQ(timerTickCount, 3);
    EXPECT_EQ(fraction(), uint32_t(120 * 65536 / 1000000) << 16);   // the 1 us left over

    engineClock = {};
    advance(10000000 - 25000);   // 10 s in all since start: 1197 more ticks
    advance(0);                  // 1200 x 8333 us counted, 400 us left
    EXPECT_EQ(timerTickCount, 1200 - 3);
    EXPECT_EQ(fraction(), uint32_t(400 * 120 * 65536ull / 1000000) << 16);

    // 8333 us a tick: a second in 1 ms steps makes 120 ticks and leaves 40 us
    timerInit(120);
    engineClock = {};
    for (int i = 0; i < 1000; i++) advance(1000);
    advance(0);
    EXPECT_EQ(timerTickCount, 120);
    EXPECT_EQ(fraction(), uint32_t(40 * 120 * 65536ull / 1000000) << 16);
}

TEST_F(ClockTest, CountingContinuesFromWhatTheRecordHolds)
{
    advance(100000);   // 12 ticks (12 x 8333 = 99996 us)
    EXPECT_EQ(timerTickCount, 12);

    // the game copies a clock of its own into the record: counting goes on from it
    engineClock.timerFixedCount = int64_t(1000) << 32;
    engineClock.timerTickCount = 1000;
    advance(8337);   // 4 us left over + 8337 = 1 tick and 8 us
    EXPECT_EQ(timerTickCount, 1001);

    // zeroed: the next update counts only the ticks elapsed since the reference time
    engineClock = {};
    advance(16666);
    EXPECT_EQ(timerTickCount, 2);

    // timerInit keeps the counts, re-bases the reference and drops the callback
    fakeMicroseconds += 50000;
    timerInit(120);
    callbacks = 0;
    advance(8334);
    EXPECT_EQ(timerTickCount, 3);
    EXPECT_EQ(callbacks, 0);
}

TEST_F(ClockTest, StoppedClockDoesNotAdvance)
{
    timerInit(0);
    advance(1000000);
    EXPECT_EQ(timerTickCount, 0);
    EXPECT_EQ(engineClock.timerFixedCount, 0);
    EXPECT_EQ(timerGetClockRate(), 0);
}

TEST_F(ClockTest, EventPumpAdvancesTheClock)
{
    InputSystem quiet = inputSystem;
    quiet.pollEvent = noEvents;
    InputSystem prev = inputSetSystem(&quiet);
    fakeMicroseconds += 8334 * 5;   // a tick is 8333 1/3 us
    handleEvents();
    inputSetSystem(&prev);
    EXPECT_EQ(timerTickCount, 5);
    EXPECT_EQ(callbacks, 5);
}

TEST_F(ClockTest, MillisecondReadings)
{
    fakeMicroseconds = 5123456789ull;   // 5123 s and 456789 us
    EXPECT_EQ(timerGetMilliseconds(), 5123456u);
    EXPECT_DOUBLE_EQ(timerGetMillisecondsF(), 5123456.789);
    fakeMicroseconds = 4294968ull * 1000000 + 1500;   // seconds x 1000 wraps at 32 bits
    EXPECT_EQ(timerGetMilliseconds(), uint32_t(4294968000ull) + 1);
}

TEST_F(ClockTest, SysTimerChoosesTheCounterAndFallsBackToAuto)
{
    ASSERT_NE(OSD_FindSymbol("sys_timer"), nullptr);
    uint8_t const savedFlags = cpuInfo.flags;
    cpuInfo.flags = 0;   // no invariant time-stamp counter

    struct Case {
        const char *line;
        int32_t     value;
        uint64_t    counter, frequency;
        const char *printed;
    };
    const Case cases[] = {
        {"sys_timer 3", 3, 222, 3000000000u,
         "Using \"RDTSC\" timer with 3000 MHz frequency\nWARNING: invariant TSC support not detected! You may "
         "experience timing issues.\n"},
        {"sys_timer 2", 2, 111, 1000000000u, "Using \"SDL\" timer with 1000 MHz frequency\n"},
        {"sys_timer 4", 0, 111, 1000000000u, "Using \"auto\" timer with 1000 MHz frequency\n"},
        {"sys_timer 1", 0, 111, 1000000000u, "Using \"auto\" timer with 1000 MHz frequency\n"},
    };
    for (const Case &c : cases) {
        std::string out = captureStdout([&] { OSD_Dispatch(c.line); });
        EXPECT_EQ(sysTimer, c.value) << c.line;
        EXPECT_EQ(timerGetCounter(), c.counter) << c.line;
        EXPECT_EQ(timerGetFreq(), c.frequency) << c.line;
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.line << ": " << out;
    }

    cpuInfo.flags = CPU_INVARIANT_TSC;
    std::string out = captureStdout([] { OSD_Dispatch("sys_timer 3"); });
    EXPECT_EQ(out.find("WARNING"), std::string::npos);
    cpuInfo.flags = savedFlags;
}

// The time-stamp frequency is measured between the start and its first reader: the counts
// over the elapsed time, less the cost of one reading. A reader before 100 ms have passed
// waits for the rest; one after takes the time as it is.
TEST_F(ClockTest, TimeStampFrequencyIsMeasuredBetweenStartAndFirstReader)
{
    struct Case {
        uint64_t laterUs;     // time between the start and the reader
        uint64_t perReadUs;   // the clock's own movement at each reading
        uint64_t frequency;
    };
    // Counts: 1,500,000,000 over the measurement, 0 for the one reading at the end.
    const Case cases[] = {{500000, 0, 3000000000u}, {250000, 0, 6000000000u}, {0, 1000, 15000000000u}};
    for (const Case &c : cases) {
        rdtscFrequency = 0;
        fakeTimeStamp = 1000;
        timerInit(120);
        fakeMicroseconds += c.laterUs;
        fakeMicrosecondsPerRead = c.perReadUs;
        fakeTimeStamp += 1500000000u;
        sysTimer = 3;
        uint64_t const start = fakeMicroseconds;
        EXPECT_EQ(timerGetFreq(), c.frequency) << c.laterUs;
        if (c.laterUs < 100000) {
            EXPECT_GE(fakeMicroseconds - start, 100000u);   // waited out the 100 ms
        }
        EXPECT_EQ(rdtscFrequency, c.frequency);
        fakeMicrosecondsPerRead = 0;
        fakeTimeStamp += 77;   // measured once: later readers get the same
        EXPECT_EQ(timerGetFreq(), c.frequency);
        sysTimer = 0;
    }
    rdtscFrequency = 3000000000u;
}

TEST_F(ClockTest, SysTimerSetToAutoByAScriptIsQuiet)
{
    TempDir dir;   // scripts are found through the game filesystem: relative to the working folder
    dir.write("auto.cfg", "sys_timer 0\n");
    dir.write("sdl.cfg", "sys_timer 2\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    sysTimer = 3;
    std::string quiet = captureStdout([] { EXPECT_EQ(OSD_Exec("auto.cfg"), 0); });
    EXPECT_EQ(sysTimer, 0);
    std::string loud = captureStdout([] { EXPECT_EQ(OSD_Exec("sdl.cfg"), 0); });
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(sysTimer, 2);
    EXPECT_EQ(quiet.find("Using"), std::string::npos) << quiet;
    EXPECT_NE(loud.find("Using \"SDL\""), std::string::npos) << loud;
}

TEST_F(ClockTest, SysTimerChangeDropsTimeNotYetCounted)
{
    fakeMicroseconds += 8000;
    captureStdout([] { OSD_Dispatch("sys_timer 0"); });
    advance(1000);
    EXPECT_EQ(timerTickCount, 0);
    EXPECT_EQ(fraction(), 7864u << 16);   // only the 1 ms after the change
}

}  // namespace
