// servicetables.cpp: the list of the tables the program calls through. Each table walks its own
// entries (its entry list, or its array's length), so a new entry is checked without a change
// here; a new table is added to the list below.
#include "servicetables.h"

#include <cstdio>

#include "bullet.h"
#include "config.h"
#include "control.h"
#include "displaylost.h"
#include "events.h"
#include "filesave.h"
#include "gamecommands.h"
#include "gamedata.h"
#include "gameflow.h"
#include "gamekeys.h"
#include "gametic.h"
#include "input.h"
#include "jpeg.h"
#include "mainmenu.h"
#include "map.h"
#include "mapview.h"
#include "move.h"
#include "movie.h"
#include "multivoc.h"
#include "musictrack.h"
#include "osd.h"
#include "palette.h"
#include "player.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_tiletext.h"
#include "runlist.h"
#include "safefile.h"
#include "saveslots.h"
#include "screenservices.h"
#include "screentext.h"
#include "sdlaudio.h"
#include "sequence.h"
#include "sound.h"
#include "sprite.h"
#include "startup.h"
#include "storyservices.h"
#include "timer.h"
#include "video.h"
#include "worldhooks.h"

namespace {

// A table held as an array of function pointers: its entries are named by their index.
template <typename Entry, size_t N>
void visitArray(const char *table, Entry (&entries)[N], ServiceEntryVisitor visit, void *user)
{
    static char names[64][8];
    static_assert(N <= 64, "room for the entry names");
    for (size_t i = 0; i < N; i++) {
        snprintf(names[i], sizeof names[i], "%zu", i);
        visit(ServiceEntryState{table, names[i], entries[i] != nullptr, false}, user);
    }
}

// The table a module holds behind its install call, which answers the one in force.
template <typename Table>
Table installed(Table (*install)(const Table *))
{
    const Table table = install(nullptr);
    install(&table);
    return table;
}

}  // namespace

void VisitServiceTables(ServiceEntryVisitor visit, void *user)
{
    // The game's tables of services.
    VisitServiceEntries(playerServices, "playerServices", visit, user);
    VisitServiceEntries(worldHooks, "worldHooks", visit, user);
    VisitServiceEntries(moveHooks, "moveHooks", visit, user);
    VisitServiceEntries(seqServices, "seqServices", visit, user);
    VisitServiceEntries(screenServices, "screenServices", visit, user);
    VisitServiceEntries(soundMixer, "soundMixer", visit, user);
    VisitServiceEntries(soundListener, "soundListener", visit, user);
    VisitServiceEntries(musicOps, "musicOps", visit, user);
    VisitServiceEntries(movieServices, "movieServices", visit, user);
    VisitServiceEntries(storyServices, "storyServices", visit, user);
    VisitServiceEntries(gameFlowServices, "gameFlowServices", visit, user);
    VisitServiceEntries(menuSounds, "menuSounds", visit, user);
    VisitServiceEntries(gameConsoleHooks, "gameConsoleHooks", visit, user);
    visitArray("RunHandlerTable", RunHandlerTable, visit, user);
    visitArray("typedCreatureBuilders", typedCreatureBuilders.build, visit, user);
    // The game's single seams.
    VisitGameTicObserver(visit, user);
    VisitBulletFiredObserver(visit, user);
    VisitConfigDesktopSize(visit, user);
    VisitGameDataMount(visit, user);
    VisitMenuSeedCounter(visit, user);
    VisitSlotQuestion(visit, user);
    VisitGameSetMode(visit, user);
    VisitHudScreenTileDrawer(visit, user);
    VisitMapLineDrawer(visit, user);
    // The sound library's calls back into the game: the voice-finished callback and the printer.
    visit(ServiceEntryState{"mixer", "callback", MV_GetCallback() != nullptr, false}, user);
    visit(ServiceEntryState{"mixer", "MV_Printf", MV_Printf != nullptr, false}, user);
    VisitSDLAudioDiskFile(visit, user);
    // The engine's tables: what it calls in the game and the console, and its own seams.
    VisitTimerCallback(visit, user);
    VisitKeyHook(visit, user);
    VisitDisplayLostQuit(visit, user);
    OSD_VisitCallbacks(visit, user);
    VisitServiceEntries(installed(eventSetConsoleHandlers), "consoleKeyHandlers", visit, user);
    VisitSpriteListHooks(visit, user);
    VisitMapFileHooks(visit, user);
    VisitPaletteLoadHook(visit, user);
    VisitServiceEntries(installed(timerSetSources), "timerSources", visit, user);
    VisitServiceEntries(inputSystem, "inputSystem", visit, user);
    VisitServiceEntries(installed(CONTROL_SetDevices), "controlDevices", visit, user);
    VisitServiceEntries(installed(videoSetSystemApi), "videoSystemApi", visit, user);
    VisitVideoHooks(visit, user);
    VisitOsdClock(visit, user);
    VisitOsdQuit(visit, user);
    VisitRenderShadeHook(visit, user);
    VisitRenderBunchDrawer(visit, user);
    VisitScreenTextTileDrawer(visit, user);
    VisitJpegOutput(visit, user);
    VisitFileSaveWrite(visit, user);
}
