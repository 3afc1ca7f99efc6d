// Engine start-up and shutdown: pre-initialisation on demand, the renderer state that
// start-up resets, the error report and the freeing of the renderer's cached tables.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture.h"
#include "def.h"
#include "engine.h"
#include "log_capture.h"
#include "palette.h"
#include "palette_files.h"
#include "render_state.h"
#include "render_view.h"
#include "sdlayer.h"
#include "sky.h"
#include "tempdir.h"
#include "timer.h"
#include "video.h"
#include "voxel.h"
#include "world.h"

namespace {

// Runs engineInit in a folder that holds the given "palette.dat" (none when empty).
void engineInitWithPalette(const std::vector<uint8_t> &paletteDat)
{
    // The working directory is switched only around engineInit and restored before dir goes out of
    // scope at the end of the function, so later tests run from the folder they started in.
    TempDir dir;
    // An empty vector writes no file at all, which gives the "no file" case of the post-init test.
    if (!paletteDat.empty()) dir.write("palette.dat", paletteDat);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(engineInit(), 0);
    ASSERT_EQ(chdir(here), 0);
}

}  // namespace

TEST(EngineStartup, InitPreInitialisesFirstAndResetsTheRendererState)
{
    // Overwriting the variable forces SDL's dummy driver, so a mode list exists without a real
    // display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);   // the mode list below is the dummy driver's
    EXPECT_EQ(engineCompatMode, kCompatCurrent);
    // Each of these fields is first set to something other than its start-up value, so the checks
    // after engineInit show that start-up reset them; viewXYAspect goes from 5 to -1, for example.
    viewXYAspect = 5;
    pickKind = 3;
    sceneVisibility = 0;
    maxViewSprites = 0;
    screenTileYXAspect = 0;
    showInvisibleSprites = 1;
    tileVoxels[12] = 3;
    voxelScales[3] = 5;
    voxelLocks[3][1] = 200;
    voxelFlagBits[0] = 8;
    // Both clock fields start non-zero (99, and 99 shifted into the upper 32 bits) so their reset
    // to 0 is visible.
    engineClock = {99, int64_t(99) << 32};
    engineInitWithPalette(writePaletteDat(makePaletteDatContents(32, 5)).bytes);
    EXPECT_EQ(timerTickCount, 0);
    EXPECT_EQ(engineClock.timerFixedCount, 0);
    EXPECT_EQ(paletteLoadedFlags, 7);
    EXPECT_EQ(tileVoxels[12], -1);
    EXPECT_EQ(voxelScales[3], 65536);
    EXPECT_EQ(voxelLocks[3][1], 0);
    EXPECT_EQ(voxelFlagBits[0], 0);
    // Nothing here calls enginePreInit, so enginePreInitDone and the built mode list show that
    // engineInit ran pre-initialisation itself.
    EXPECT_EQ(enginePreInitDone, 1);
    EXPECT_EQ(modeListBuilt, 1);        // the dummy video driver lists its modes
    EXPECT_GT(validModeCount, 0);
    EXPECT_EQ(engineTablesBuilt, 1);
    EXPECT_NE(sectors, nullptr);
    EXPECT_NE(walls, nullptr);
    EXPECT_NE(sprites, nullptr);
    EXPECT_NE(viewSprites, nullptr);
    EXPECT_NE(spriteExt, nullptr);
    EXPECT_NE(spriteSmooth, nullptr);
    EXPECT_NE(wallBlends, nullptr);
    EXPECT_EQ(sineTable[512], 16384);
    EXPECT_EQ(viewXYAspect, -1);
    EXPECT_EQ(pickRequest, 0);
    EXPECT_EQ(pickKind, -1);
    EXPECT_EQ(screenTileYXAspect, 65536);
    EXPECT_EQ(screenTileYOffset, 0);
    EXPECT_EQ(showInvisibleSprites, 0);
    EXPECT_EQ(sceneVisibility, 512);
    EXPECT_EQ(parallaxVisibility, 512);
    EXPECT_EQ(maxViewSprites, 2560);
}

TEST(EngineStartup, PostInitNamesTheFirstMissingPalettePart)
{
    const PaletteDatFile file = writePaletteDat(makePaletteDatContents(32, 9));
    std::vector<uint8_t> oneShade = file.bytes;
    // Bytes 768 and 769 follow the 768-byte palette and hold the shade count in little-endian
    // order: 1 + 0 * 256 gives the count 1 that the loader rejects.
    oneShade[768] = 1, oneShade[769] = 0;
    // The engine names the missing table; the loader says what was wrong with the file.
    struct Case { const char *name; std::vector<uint8_t> bytes; const char *error, *problem; };
    // The cut sizes follow the file layout: 768 palette bytes, 2 count bytes, then 32 shade rows
    // of 256 bytes, so cutting 1000 bytes into the shades leaves 770 + 1000 = 1770 bytes, and the
    // translucency table starts at 770 + 8192 = 8962.
    const Case cases[] = {
        {"no file", {}, "No palette found.", "No \"palette.dat\" was found."},
        {"palette cut", file.cutAt("palette", 700), "No palette found.",
         "\"palette.dat\" is cut short: its 700 bytes end inside its palette."},
        {"palette only", file.cutAt("shadeCount"), "No shade table found.",
         "\"palette.dat\" is cut short: its 768 bytes end inside its shade count."},
        {"one shade", oneShade, "No shade table found.", "\"palette.dat\" is damaged: its shade count is 1, less than 2."},
        {"shades cut", file.cutAt("shades", 1000), "No shade table found.",
         "\"palette.dat\" is cut short: its 1770 bytes end inside its shade tables."},
        {"no translucency", file.cutAt("blend"), "No translucency table found.",
         "\"palette.dat\" is cut short: its 8962 bytes end inside its translucency table."},
        {"complete", file.bytes, nullptr, ""},
    };
    // Each case runs engineInit again, and paletteShutdown at the end of the loop clears what the
    // case loaded before the next one.
    for (const Case &c : cases) {
        engineInitWithPalette(c.bytes);
        EXPECT_STREQ(paletteLoadProblem(), c.problem) << c.name;
        LogCapture log;
        // drawPalNum starts at 5 so that a failed post-init can be told apart from a successful
        // one, which sets it to 0.
        drawPalNum = 5;
        int32_t rv = enginePostInit();
        if (c.error) {
            EXPECT_EQ(rv, -1) << c.name;
            EXPECT_STREQ(engineErrorMessage, c.error) << c.name;
            EXPECT_EQ(log.text(), "ERROR: " + std::string(c.error) + "\n") << c.name;
            EXPECT_EQ(drawPalNum, 5) << c.name << ": the palette is not set up";
        } else {
            EXPECT_EQ(rv, 0) << c.name;
            EXPECT_EQ(drawPalNum, 0) << c.name;
            EXPECT_EQ(drawShadeTable[0], palookup[0]) << c.name;
        }
        paletteShutdown();
    }
}

TEST(EngineStartup, ErrorsAreKeptAndLogged)
{
    LogCapture log;
    int32_t rv = engineSetError("No palette found.");
    EXPECT_EQ(log.text(), "ERROR: No palette found.\n");
    EXPECT_EQ(rv, -1);
    EXPECT_STREQ(engineErrorMessage, "No palette found.");
}

TEST(EngineStartup, ShutdownFreesTheRenderersCachedTablesAndTheSkies)
{
    // The cache is emptied first so that the three buffers malloc'd below do not overwrite slots
    // still holding earlier allocations.
    renderFreeLookupCache();   // what earlier tests in this process left
    // Keys and last-use times are non-zero (1..3 and 100..102) so that their reset to 0 by
    // engineUnInit can be seen.
    for (int32_t i = 0; i < 3; i++) lookupCacheSlots[i] = {malloc(64), i + 1, 100 + i};
    skyGetParallax(5);
    skyGetParallax(-1);
    paletteLoadedFlags = 7;
    // What the definition loader keeps until shutdown.
    TempDir defs;
    defs.write("d.def", std::string("mapinfo { mapmd4 \"0011\" maptitle \"T\" mhkfile \"m.mhk\" }\n"
                                    "tilefont 7 { char A 8 }\n"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(defs.path().c_str()), 0);
    // The log output of loading, including the report for the absent file, is captured instead of
    // printed.
    captureLogText([&] {
        defSetFileName("d.def");
        defAddModule("d.def");
        defLoadDefinitions("absent.def");
    });
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(mapInfoCount, 1);
    ASSERT_EQ(tileFontCount(), 1);
    engineUnInit();
    EXPECT_EQ(mapInfoCount, 0);
    EXPECT_EQ(mapInfoRecords, nullptr);
    EXPECT_EQ(tileFontCount(), 0);
    EXPECT_EQ(defModuleCount(), 0);
    EXPECT_EQ(defGetFileName(), nullptr);
    EXPECT_EQ(paletteLoadedFlags, 0);
    EXPECT_EQ(parallaxSkies, nullptr);
    EXPECT_EQ(parallaxSkyTiles, nullptr);
    EXPECT_EQ(parallaxSkyCount, 0);
    for (const LookupCacheSlot &slot : lookupCacheSlots) {
        EXPECT_EQ(slot.buffer, nullptr);
        EXPECT_EQ(slot.key, 0);
        EXPECT_EQ(slot.lastUse, 0);
    }
}

TEST(EngineStartupDeathTest, APlatformThatCannotStartIsFatal)
{
    // The threadsafe style runs the death test in a fresh run of the test binary, so the child
    // starts from a clean state; the style goes back to fast afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child logs to stderr so the fatal message can be matched; the version query reports SDL
    // 2.0.4, which the expected message shows enginePreInit handles as a failure of initsystem and
    // leaves with exit code 1.
    EXPECT_EXIT(
        {
            logSetOutput(logToStderr);
            sdlSetVersionQuery([](SDL_version *v) { *v = {2, 0, 4}; });
            enginePreInit();
        },
        ::testing::ExitedWithCode(1),
        "fatal_exit\\(Failure in initsystem\\(\\)!\n\\) at source/engine/render/engine:[0-9]+ in enginePreInit\\(\\)");
    GTEST_FLAG_SET(death_test_style, "fast");
}
