// The engine cvars and the frame limiter against an injected counter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "framelimit.h"
#include "input.h"
#include "osd.h"
#include "timer.h"
#include "video.h"

namespace {

// With a frequency of 1000, one count of the fake counter is one millisecond.
uint64_t counter, frequency = 1000;
// Counts pollEvent calls, i.e. how often the limiter pumped events.
int32_t  polls;
uint64_t fakeCounter(void) { return counter; }
uint64_t fakeFrequency(void) { return frequency; }
int32_t  fakeClock(uint32_t out[2])
{
    out[0] = out[1] = 0;
    return 0;
}
uint64_t fakeStamp(void) { return 0; }
// Always answers "no event", so each pump polls exactly once.
int      countPolls(SDL_Event *)
{
    polls++;
    return 0;
}

class FrameLimitTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OSD_Init();
        // engineRegisterCvars runs once per process, however many times the suite is set up;
        // OSD_Init alone is repeated.
        static bool registered = false;
        if (!registered) engineRegisterCvars();
        registered = true;
    }
    void SetUp() override
    {
        const TimerSources fake = {fakeClock, fakeCounter, fakeFrequency, fakeStamp};
        prevSources = timerSetSources(&fake);
        InputSystem quiet = inputSystem;
        quiet.pollEvent = countPolls;
        prevSystem = inputSetSystem(&quiet);
        counter = 0;
        // Every test starts from a 59 Hz refresh rate and no offset; tests that rely on the
        // refresh rate set their own.
        refreshRate = 59.0;
        r_maxfpsoffset = 0;
        // The limiter keeps its state across calls; a period of one count, used by no test,
        // makes every test's first call start afresh.
        r_maxfps = 1000;
        engineFrameDue();
        // The priming call pumped events too, so the poll count is reset after it.
        polls = 0;
    }
    void TearDown() override
    {
        timerSetSources(&prevSources);
        inputSetSystem(&prevSystem);
        // Leaves the limiter following the refresh rate, value -1, for other suites.
        r_maxfps = -1;
        r_maxfpsoffset = 0;
    }
    // Runs a console line with its stdout captured and discarded, so the handler's messages stay
    // out of the test output.
    static void set(const std::string &line) { captureStdout([&] { OSD_Dispatch(line.c_str()); }); }

    TimerSources prevSources{};
    InputSystem  prevSystem{};
};

struct Step {
    uint64_t counter;
    int32_t  due;
};

void expectSteps(const std::vector<Step> &steps)
{
    for (const Step &s : steps) {
        counter = s.counter;
        EXPECT_EQ(engineFrameDue(), s.due) << "at " << s.counter;
    }
}

TEST_F(FrameLimitTest, OneFramePerPeriodAndOneAfterAStall)
{
    // The limit is r_maxfps plus its offset: 60 - 10 = 50 a second, a period of 20 counts.
    r_maxfps = 60;
    r_maxfpsoffset = -10;   // 50 a second: 20 counts of 1000
    // The first call at 0 starts afresh and sets the next frame time to 20. A frame is due only
    // once the counter passes that time, and the next time is the previous one plus the period:
    // 20, then 40. After the stall at 1010, the next time becomes 1020, not 60.
    expectSteps({
        {0, 0},   {19, 0},   {20, 0},     // at the next frame time itself: not yet
        {21, 1},  {21, 0},   {40, 0},  {41, 1},
        {1010, 1},                        // a stall of many periods gives one frame ...
        {1010, 0}, {1020, 0},             // ... and the next time is within a period of now
        {1021, 1},
    });
    EXPECT_EQ(polls, 11);   // events are pumped on every call
}

TEST_F(FrameLimitTest, RefreshRateWhenMinusOne)
{
    r_maxfps = -1;
    refreshRate = 50.0;
    // -1 takes the period from the refresh rate: 50 Hz gives 20 counts. The first call at 100 sets
    // the next frame time to 120.
    expectSteps({{100, 0}, {120, 0}, {121, 1}, {140, 0}, {141, 1}});
}

TEST_F(FrameLimitTest, ZeroMeansNoLimitAndNoPump)
{
    r_maxfps = 0;
    // With 0, every call is due, even at an unchanged counter, and no events are pumped.
    expectSteps({{0, 1}, {0, 1}, {1, 1}});
    EXPECT_EQ(polls, 0);
}

TEST_F(FrameLimitTest, RatesWithoutMeaningNeitherDivideByZeroNorSpin)
{
    struct Case {
        int32_t maxfps, offset;
        double  refresh;
    };
    // The game's own records allow r_maxfps 1..20 with an offset of -10; a refresh rate of
    // 0 or one so low that the period overflows has no meaning either.
    const Case cases[] = {{10, -10, 59.0}, {5, -10, 59.0}, {-1, 0, 0.0}, {-1, 0, -60.0}, {-1, 0, 1e-30}};
    // Each of these gives a zero, negative or overflowing period; the limiter then treats every
    // call as due, like no limit.
    for (const Case &c : cases) {
        r_maxfps = c.maxfps;
        r_maxfpsoffset = c.offset;
        refreshRate = c.refresh;
        expectSteps({{500, 1}, {500, 1}, {501, 1}});
    }
}

TEST_F(FrameLimitTest, CounterGoingBackStartsAfresh)
{
    r_maxfps = 50;
    // After the jump back from 1000021 to 5, the first call is due at once and sets the next frame
    // time to 25, as a fresh start would.
    expectSteps({{1000000, 0}, {1000021, 1}});
    // e.g. sys_timer switched to a counter that reads lower: one frame, then paced again
    expectSteps({{5, 1}, {5, 0}, {25, 0}, {26, 1}});
}

TEST_F(FrameLimitTest, MaxFpsLimitsThroughTheHandler)
{
    struct Case {
        const char *line;
        int32_t     want;
    };
    // The handler raises values from 1 to 29 to 30, caps high values at 1000, keeps 0 and turns
    // any negative value into -1.
    const Case cases[] = {
        {"r_maxfps 10", 30},   {"r_maxfps 5000", 1000}, {"r_maxfps 0", 0},
        {"r_maxfps -7", -1},   {"r_maxfps 144", 144},   {"r_maxfps 29", 30},
    };
    for (const Case &c : cases) {
        set(c.line);
        EXPECT_EQ(r_maxfps, c.want) << c.line;
    }
    set("r_maxfpsoffset -20");
    // The offset is clamped to its lower bound of -10.
    EXPECT_EQ(r_maxfpsoffset, -10);
}

TEST_F(FrameLimitTest, EngineCvarsClampToTheirRangesAndCarryTheirHelp)
{
    struct Case {
        const char *name, *help, *line;
        double      want;
    };
    const Case cases[] = {
        {"lz4compressionlevel", "adjust LZ4 compression level used for savegames", "lz4compressionlevel 0", 1},
        {"r_borderless", "borderless windowed mode: 0: never  1: always  2: if resolution matches desktop",
         "r_borderless 3", 2},
        {"r_displayindex", "index of output display", "r_displayindex 99", 10},
        {"r_usenewaspect", "enable/disable new screen aspect ratio determination code", "r_usenewaspect 5", 1},
        {"r_screenaspect",
         "if using r_usenewaspect and in fullscreen, screen aspect ratio in the form XXYY, e.g. 1609 for 16:9",
         "r_screenaspect 12345", 9999},
        {"r_fpgrouscan", "use floating-point numbers for slope rendering", "r_fpgrouscan 0", 0},
        {"r_novoxmips", "turn off/on the use of mipmaps when rendering 8-bit voxels", "r_novoxmips 0", 0},
        {"r_voxels", "enable/disable automatic sprite->voxel rendering", "r_voxels 0", 0},
        {"r_maxfps", "limit the frame rate", "r_maxfps -5", -1},
        {"r_maxfpsoffset", "menu-controlled offset for r_maxfps", "r_maxfpsoffset 11", 10},
        {"r_tror_nomaskpass", "enable/disable additional pass in TROR software rendering", "r_tror_nomaskpass 0", 0},
        {"r_windowpositioning", "enable/disable window position memory", "r_windowpositioning 1", 1},
        {"vid_gamma", "adjusts gamma component of gamma ramp", "vid_gamma 11", 10},
        {"vid_contrast", "adjusts contrast component of gamma ramp", "vid_contrast -1", 0},
        {"vid_brightness", "adjusts brightness component of gamma ramp", "vid_brightness -11", -10},
    };
    for (const Case &c : cases) {
        OsdSymbol *sym = OSD_FindSymbol(c.name);
        ASSERT_NE(sym, nullptr) << c.name;
        EXPECT_STREQ(sym->help, c.help);
        set(c.line);
        OsdCvar *cvar = nullptr;
        // Searches the console's cvar table by name for the storage pointer and the type flags;
        // the last match wins.
        for (int32_t i = 0; i < osd->numCvars; i++)
            if (!strcmp(osd->cvars[i].pData->name, c.name)) cvar = osd->cvars[i].pData;
        ASSERT_NE(cvar, nullptr) << c.name;
        // Reads the stored value according to its flags, float, unsigned or signed 32-bit, and
        // compares it as a double.
        double got = (cvar->flags & CVAR_FLOAT) ? double(*static_cast<float *>(cvar->vptr))
                     : (cvar->flags & CVAR_UINT) ? double(*static_cast<uint32_t *>(cvar->vptr))
                                                 : double(*static_cast<int32_t *>(cvar->vptr));
        EXPECT_EQ(got, c.want) << c.line;
    }
    // Puts gamma, contrast and brightness back, since the cases above left them at their clamped
    // limits.
    vid_gamma = vid_contrast = 1.0f;
    vid_brightness = 0.0f;
    // Setting these cvars left the key remap table as it was: every entry still maps to itself.
    for (int32_t i = 0; i < 256; i++) ASSERT_EQ(keyRemap[i], i);
}

}  // namespace
