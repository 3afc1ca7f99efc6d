// shutdown.cpp: the two ways out of a running game. The normal quit saves the settings and
// closes everything; leaving the game first stops the demo, the music and the sounds.
#include <cstdlib>

#include "config.h"
#include "demofile.h"
#include "ending.h"
#include "engine.h"
#include "fx.h"
#include "gameclock.h"
#include "input.h"
#include "musictrack.h"
#include "quitsignal.h"
#include "sound.h"
#include "startup.h"
#include "grp.h"
#include "vfs.h"

int16_t bSerialLink, bModem;

void ShutdownEngine(void)
{
    engineUnInit();
    vfsCloseGroupFiles();
}

void ShutdownAndExit(void)
{
    endingBegin(EXIT_STATUS_QUIT);   // a display found gone from here on ends the process at once
    quitSignalQuitStarted();
    // The whole configuration, then the bindings script. A quit that could not keep them is
    // not a clean one: what was lost is said, and the status says so too (from here on also
    // for an end forced meanwhile). Each step done gives a quit asked by a signal its grace
    // time again: a slow quit is not a hung one.
    int32_t status = EXIT_STATUS_QUIT;
    if (WriteConfigFile(0) != 0) endingBegin(status = EXIT_STATUS_NOT_SAVED);
    quitSignalQuitStep();
    StopMusicTrack();
    keyHook = nullptr;
    // Sounds play from the tile cache, which the engine's shutdown unmaps: the mixer stops
    // first, so the audio thread never reads a freed sound.
    FX_Shutdown();
    quitSignalQuitStep();
    ShutdownEngine();
    quitSignalQuitStep();
    exit(status);
}

void LeaveGame(void)
{
    CloseDemoRecordFile();
    if (MusicTrackPlaying()) FadeOutMusic();
    StopAllSounds();
    StopLocalSound();
    // Network bookkeeping: nothing happens in a single-player run.
    if (bNetGame) {
        if (bSerialLink || bModem)
            bNetQuit = 1;
        else
            SignalNetQuit();
    }
    ShutdownAndExit();
}
