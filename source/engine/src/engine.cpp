// engine.cpp: engine start-up and shutdown and the algorithm compatibility date.
#include "engine.h"

#include <cstdlib>
#include <cstring>

#include "crc32.h"
#include "divide.h"
#include "log.h"
#include "render_state.h"
#include "sdlayer.h"
#include "sky.h"
#include "tiles.h"
#include "voxel.h"
#include "world.h"

int32_t     engineCompatMode = kCompatCurrent;
int32_t     enginePreInitDone;
uint8_t     engineTablesBuilt;
const char *engineErrorMessage;

int32_t enginePreInit(void)
{
    // NOT YET LINKED: engineRegisterCvars() joins here with the engine settings module.
    tableDivideInit();
    if (initsystem()) fatal_exit("Failure in initsystem()!\n", "source/engine/src/engine");
    worldPointArrays();
    // NOT YET LINKED: the display-mode count = 0 and videoGetModes() join here with the video module.
    crc32Init();
    // NOT YET LINKED: clipMapReset() joins here with the clip maps.
    enginePreInitDone = 1;
    return 0;
}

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
        }
    tileVoxels.fill(-1);
    voxelScales.fill(65536);
    memset(voxelFlagBits, 0, sizeof voxelFlagBits);
    // NOT YET LINKED: paletteLoadedFlags = 0 with the palette tables.
    pickRequest = 0;
    pickKind = -1;
    // NOT YET LINKED: timerTickCount and the clock's carry words = 0 with the engine clock.
    sceneVisibility = 512;
    parallaxVisibility = 512;
    maxViewSprites = kMaxViewSprites;
    // NOT YET LINKED: paletteLoadFromDisk() with the palette tables.
    return 0;
}

int32_t engineSetError(const char *text)
{
    engineErrorMessage = text;
    logPrintf("ERROR: %s\n", text);
    return -1;
}

int32_t enginePostInit(void)
{
    // NOT YET LINKED: with the palette tables this checks paletteLoadedFlags in order
    // (1 "No palette found.", 2 "No shade table found.", 4 "No translucency table found.")
    // through engineSetError and then runs palettePostLoad().
    return 0;
}

void engineUnInit(void)
{
    artShutdown();
    renderFreeLookupCache();
    // NOT YET LINKED: the palette step (paletteLoadedFlags = 0, the shade tables, blend tables
    // and base palettes freed), the image decoders' file buffer and the definition parser's
    // list join here with their modules.
    free(parallaxSkies);
    free(parallaxSkyTiles);
    parallaxSkies = nullptr;
    parallaxSkyTiles = nullptr;
    parallaxSkyCount = 0;
    // NOT YET LINKED: the definition parser's main file name is freed here with its module.
}
