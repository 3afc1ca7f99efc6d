// mainloop.h: the per-level loop: events and console, game keys, the tics that have fallen
// due (4 engine ticks each, 30 a second) and a frame when the frame limiter allows one.
#pragma once
#include <cstdint>

#include "timer.h"

extern EngineClock lastTicClock;     // time of the last simulated tic
extern EngineClock demoClock;        // time of the last batch in the demo and network paths
extern uint8_t     bFrameSinceTics;  // a frame was drawn since the last batch of tics
extern int16_t     bPaused;
extern int32_t     bMusicPending;    // the level's music is still to be started

// A batch of tics never runs more than this many: 10 seconds of them (30 a second). A stall
// of a few seconds (a slow disk, a window being dragged) is caught up tic by tic; after a
// longer one (a suspended machine, a debugger) the tic clock is rebased once the batch has
// run, so the game does not play minutes unseen on one frozen input.
constexpr int32_t kMaxTicBatch = 10 * 30;

// Whole ticks and fixed-point ticks of a clock, the lower 16 bits of the fraction cleared
// as every game copy of a clock keeps it.
EngineClock CopyGameClock(const EngineClock &clock);

// Level start: the clocks from about 0, nothing pending, binds on, music to be started.
void StartLevelClocks(void);
// The tic section of one pass: the normal path, or the demo path while a demo is recorded or
// played back.
void RunNormalTics(void);
void RunDemoTics(void);
// The level's music: levels 0 and 1 play track 11, then one track a level, eight in turn.
// The loop keeps trying to start it while it is pending and nothing else plays.
int32_t LevelMusicTrack(int32_t level);
void    StartPendingMusic(void);
// One pass of the level loop, and the loop itself (until nNextLevel is 0 or more).
void RunLevelLoopPass(void);
void RunLevelLoop(void);
// Sets the engine clock and inputClock back to lastTicClock: the time since the last tic
// (paused, in a menu) is not simulated.
void RewindToLastTic(void);
