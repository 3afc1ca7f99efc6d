// engine.cpp: engine start-up and shutdown.
#include "engine.h"

#include <cstdlib>
#include <cstring>

#include "clipmap.h"
#include "crc32.h"
#include "def.h"
#include "divide.h"
#include "framelimit.h"
#include "image.h"
#include "log.h"
#include "palette.h"
#include "render_state.h"
#include "render_view.h"
#include "sdlayer.h"
#include "sky.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "voxel.h"
#include "world.h"

// Set by enginePreInit; while it is 0, engineInit runs the pre-init itself first.
int32_t     enginePreInitDone;
// Keeps engineBuildTables to a single run, however often engineInit is called.
uint8_t     engineTablesBuilt;
// The text given to the last engineSetError call; only the pointer is stored, not a copy of the
// text.
const char *engineErrorMessage;

// Brings up the platform and the mode list ahead of engineInit. A failed initsystem goes to
// fatal_exit; otherwise this returns 0.
int32_t enginePreInit(void)
{
    engineRegisterCvars();
    tableDivideInit();
    if (initsystem()) fatal_exit("Failure in initsystem()!\n", "source/engine/render/engine");
    worldPointArrays();
    validModeCount = 0;
    videoGetModes();
    crc32Init();
    clipMapReset();
    enginePreInitDone = 1;
    return 0;
}

// Each call resets the voxel slots, the pick request, the engine clock and the visibility values,
// then loads the palette. enginePostInit later checks the flags that loading sets.
int32_t engineInit(void)
{
    if (!enginePreInitDone) {
        int32_t rv = enginePreInit();
        if (rv) return rv;
    }
    if (!engineTablesBuilt) {
        engineBuildTables();
        engineTablesBuilt = 1;
    }

    viewXYAspect = -1;
    screenTileYOffset = 0;
    screenTileYXAspect = 65536;
    showInvisibleSprites = 0;
    for (int32_t v = 0; v < MAXVOXELS; v++)
        for (int32_t m = 0; m < MAXVOXMIPS; m++) {
            voxelData[v][m] = nullptr;
            voxelLocks[v][m] = 0;
            voxelBytes[v][m] = 0;
            voxelLevelOk[v][m] = 0;
        }
    tileVoxels.fill(-1);
    voxelScales.fill(65536);
    memset(voxelFlagBits, 0, sizeof voxelFlagBits);
    paletteLoadedFlags = 0;
    pickRequest = 0;
    pickKind = -1;
    // Counting goes on from zero at the next timerUpdateClock.
    engineClock.timerTickCount = 0;
    engineClock.timerFixedCount = 0;
    sceneVisibility = 512;
    parallaxVisibility = 512;
    maxViewSprites = kMaxViewSprites;
    paletteLoadFromDisk();
    return 0;
}

int32_t engineSetError(const char *text)
{
    engineErrorMessage = text;
    logPrintf("ERROR: %s\n", text);
    return -1;
}

// The palette, shade and translucency bits (1, 2 and 4) must all be set. The first one missing is
// reported, and the result is -1.
int32_t enginePostInit(void)
{
    if (!(paletteLoadedFlags & 1)) return engineSetError("No palette found.");
    if (!(paletteLoadedFlags & 2)) return engineSetError("No shade table found.");
    if (!(paletteLoadedFlags & 4)) return engineSetError("No translucency table found.");
    palettePostLoad();
    return 0;
}

void engineUnInit(void)
{
    artShutdown();
    renderFreeLookupCache();
    paletteShutdown();
    imageFreeFileBuffer();
    // What the definition loader keeps (map information, tile fonts, modules, the main file
    // name) lives until now.
    defShutdown();
    // The pointers and the count are cleared so that a later start-up begins with no skies.
    free(parallaxSkies);
    free(parallaxSkyTiles);
    parallaxSkies = nullptr;
    parallaxSkyTiles = nullptr;
    parallaxSkyCount = 0;
}
