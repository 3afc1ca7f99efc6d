// mainloop.cpp: the per-level loop and its pacing. Tics and frames alternate: a batch of
// tics runs only after a frame was drawn, every tic of a batch takes the same packed input,
// and nothing is drawn inside a tic (bInGameTic keeps the clock pump and the console out).
#include "mainloop.h"

#include "control.h"
#include "demofile.h"
#include "drawframe.h"
#include "events.h"
#include "framelimit.h"
#include "gameclock.h"
#include "gamehooks.h"
#include "gameglobals.h"
#include "gamekeys.h"
#include "gameflow.h"
#include "gametic.h"
#include "input.h"
#include "inputrecord.h"
#include "levelstate.h"
#include "localinput.h"
#include "mapview.h"
#include "musictrack.h"
#include "osd.h"
#include "screenshot.h"
#include "sound.h"
#include "startup.h"

EngineClock lastTicClock;
EngineClock demoClock;
uint8_t     bFrameSinceTics;
int16_t     bPaused;
int32_t     bMusicPending;

namespace {

constexpr int32_t kTicTicks   = 4;
constexpr int64_t kTickFixed  = int64_t(1) << 32;
constexpr int32_t kScreenshotKey = 88;   // F12

void addTicks(EngineClock *clock, int32_t ticks)
{
    clock->timerTickCount += ticks;
    clock->timerFixedCount += ticks * kTickFixed;
}

int32_t ticsFallenDue(void) { return timerTickCount >= lastTicClock.timerTickCount + kTicTicks; }

}  // namespace

int32_t LevelMusicTrack(int32_t level) { return (level - (level > 0 ? 1 : 0)) % 8 + 11; }

void StartPendingMusic(void)
{
    if (!bMusicPending || MusicTrackPlaying()) return;
    if (nHeadSceneState || bNetGame) return;
    // A track that cannot be opened is not tried again this level.
    bMusicPending = PlayMusicTrack(LevelMusicTrack(nCurrentLevel), 1);
}

EngineClock CopyGameClock(const EngineClock &clock)
{
    EngineClock c = clock;
    c.timerFixedCount &= ~int64_t(0xFFFF);
    return c;
}

void RewindToLastTic(void)
{
    engineClock = lastTicClock;
    inputClock  = lastTicClock;
}

void StartLevelClocks(void)
{
    nPendingMoves = 0;
    bInGameTic    = 0;
    ResetGameTimers();
    ResetLevelTimer();
    lastTicClock = demoClock = CopyGameClock(engineClock);
    ClearLocalInput();
    nGameTicCount        = 0;
    bFrameSinceTics      = 1;
    bMusicPending        = 1;
    CONTROL_BindsEnabled = 1;
}

void RunNormalTics(void)
{
    bInGameTic = 1;
    if (!bPaused && ticsFallenDue() && bFrameSinceTics) {
        bFrameSinceTics = 0;
        PackLocalInput();
        int32_t batch = 0;
        do {
            addTicks(&lastTicClock, kTicTicks);
            RunGameTic();
            batch++;
        } while (nNextLevel < 0 && ticsFallenDue() && batch < kMaxTicBatch);
        // Still behind after a full batch (kMaxTicBatch, 10 seconds): the machine was stopped,
        // not slow. Take up from now rather than replaying the rest of the gap with one
        // frozen input.
        if (batch == kMaxTicBatch && ticsFallenDue()) lastTicClock = CopyGameClock(engineClock);
    }
    bInGameTic = 0;
    PollGameClock();
}

void RunDemoTics(void)
{
    bInGameTic = 1;
    int32_t n = (timerTickCount - demoClock.timerTickCount) / kTicTicks;
    if (n > 4) n = 4;
    nPendingMoves = n;
    if (n > 0) demoClock = CopyGameClock(engineClock);
    // The record replaces the pending count; a key or the end request ends the demo.
    if (bDemoPlayback && !PlayDemoPass()) {
        bInGameTic = 0;
        return;
    }

    if (bNetGame && nPendingMoves <= 0) {
        lastTicClock = CopyGameClock(engineClock);
    } else {
        if (bNetGame) {
            CountNetFrame();
        } else if (bPaused) {
            // No key is waited for here, so a pause in this path lasts one pass.
            ClearKeyState();
            bPaused = 0;
        }
        addTicks(&lastTicClock, kTicTicks * nPendingMoves);
        // One record per pass that runs tics, holding its tic count: playback reads one per
        // pass and runs that many.
        if (bDemoRecording && !bMenuDemo && nPendingMoves > 0 && nNextLevel < 0) RecordDemoPass();
        while (nPendingMoves > 0 && nNextLevel < 0) RunGameTic();
    }
    bInGameTic = 0;
    if (bDemoPlayback) {
        // Playback is held to real time.
        while (timerTickCount < lastTicClock.timerTickCount && !quitRequested) handleEvents();
        lastTicClock = CopyGameClock(engineClock);
    }
    if (engineFrameDue()) DrawGameFrame();
}

void RunLevelLoopPass(void)
{
    handleEvents();
    if (quitRequested) ShutdownAndExit();
    OSD_DispatchQueued();
    StartPendingMusic();
    HandleGameKeys();
    UpdateSounds();

    if (!bDemoRecording && !bDemoPlayback) {
        RunNormalTics();
        if (engineFrameDue()) {
            DrawGameFrame();
            bFrameSinceTics = 1;
        }
    } else {
        RunDemoTics();
    }

    if (!bMenuDemo) {
        if (HandleEscapeKey()) return;   // the level is being left for the menu's choice
        if (keyStatus[kScreenshotKey] && !keyBinds[kScreenshotKey].cmd) {
            keyStatus[kScreenshotKey] = 0;
            screenshotSavePng("captxxxx.png");
        } else {
            HandleMapToggleKeys();
        }
        HandleMapZoomKeys();
        HandleInventoryKeys();
    }
    // An input recording played to its end finishes the level.
    if (nInputRecordState == kInputRecordEnded) nNextLevel = 0;
}

void RunLevelLoop(void)
{
    while (nNextLevel < 0 && nFlowRequest == kFlowNone && !bDemoQuitToMenu) RunLevelLoopPass();
    CONTROL_BindsEnabled = 0;
}
