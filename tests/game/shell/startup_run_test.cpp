// startup_run_test.cpp: the whole start-up of app_main in a child process, on synthetic data
// in a folder of its own, ended by a window-close event once frames are drawn. What the
// start-up left behind is reported by an exit handler and checked on standard error.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app.h"
#include "artfile.h"
#include "engine.h"
#include "gameclock.h"
#include "gamefiles.h"
#include "gamekit.h"
#include "player.h"
#include "config.h"
#include "gamestate.h"
#include "input.h"
#include "palette.h"
#include "render_screen.h"
#include "render_mode.h"
#include "sdlayer.h"
#include "sound.h"
#include "startup.h"
#include "tempdir.h"
#include "tiles.h"
#include "cache1d.h"
#include "vfs.h"
#include "video.h"

namespace {

int32_t framesBeforeQuit = 3;
bool    lookupsChecked, quitSent;

// No events until a few frames were drawn, then the window is closed.
int closeAfterFrames(SDL_Event *ev)
{
    if (renderFrameCount < framesBeforeQuit || quitSent) return 0;
    quitSent = true;
    if (!lookupsChecked) {
        lookupsChecked = true;
        bool same = numShades == 64;
        for (int32_t i = 0; i < 12 && same; i++) {
            const Bytes want = remapFileBytes(i % 7 == i ? i : i - 7);
            same = palookup[i] && paletteGetLookupShades(i) >= 64 && memcmp(palookup[i], want.data(), want.size()) == 0;
        }
        fprintf(stderr, "lookups %s\n", same ? "loaded" : "differ");
    }
    memset(ev, 0, sizeof *ev);
    ev->type = SDL_QUIT;
    return 1;
}

void report(void)
{
    char *cwd = getcwd(nullptr, 0);
    const std::string here = cwd ? cwd : "";
    free(cwd);
    fprintf(stderr, "tile0=%dx%d in %s cache=%lldM\n", tileSizes[0].width, tileSizes[0].height,
            here.substr(here.rfind('/', here.rfind('/') - 1) + 1).c_str(), (long long)((tileCache.size + 65535) >> 20));
    fprintf(stderr, "compat=%d timer=%d sound=%d lives=%d hook=%d s23=%d s65=%d s79=%d mode=%dx%dx%d\n", engineCompatMode,
            bTimerInstalled, bSoundUp, nPlayerLives[kMaxPlayers - 1], keyHook != nullptr,
            StaticSounds[23], StaticSounds[65], StaticSounds[79], gameConfig.ScreenWidth,
            gameConfig.ScreenHeight, gameConfig.ScreenBPP);
    fprintf(stderr, "level=%d next=%d player=%d ticks=%d\n", nCurrentLevel, nNextLevel, PlayerList[0].sprite,
            nGameTicCount > 0);
}

// Tiles of the mod folder (below the start folder, as a relative ModDir names it): one tile
// whose size tells them from the main data's.
void writeModTiles(const TempDir &dir)
{
    ArtFileLayout art;
    art.tiles.push_back(artTile(16, 4, 9));
    dir.write("mod/tiles000.art", writeArtFile(art));
    // The profile's folder of that name is not the mod folder.
    art.tiles[0] = artTile(32, 2, 9);
    dir.write("XDG_CONFIG_HOME/dozaduzor/mod/tiles000.art", writeArtFile(art));
}

[[noreturn]] void runStartup(const GameFilesLayout &layout, std::vector<const char *> args,
                             const char *modFolder = "/", bool modTiles = false, const char *def = nullptr,
                             int32_t level = -1)
{
    dup2(2, 1);   // the log's copy on standard output is checked with the rest, in order
    setvbuf(stdout, nullptr, _IONBF, 0);
    // No window and no sound device: the run is the same by hand as under ctest.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static TempDir dir;
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        setenv(v, (dir.path() + "/" + v).c_str(), 1);
    for (const ContainerMember &f : startupGameFiles(layout)) dir.write(f.name, f.data);
    if (modTiles) writeModTiles(dir);
    if (def) dir.write("sarnoth.def", def);
    if (level >= 0) writeGameLevel(dir, level, gameArenaLevel());
    dir.write("empty/readme.txt", "no tiles here");
    gameModDir = modFolder;
    if (chdir(dir.path().c_str()) != 0) _exit(5);
    InputSystem system = inputSystem;
    system.pollEvent = closeAfterFrames;
    inputSetSystem(&system);
    sdlSetHints();
    sdlInitKeyTable();
    atexit(report);
    static char name[] = "dozaduzor";
    args.insert(args.begin(), name);
    args.push_back(nullptr);
    app_main(int32_t(args.size() - 1), const_cast<char **>(args.data()));
    _exit(4);
}

// A level number on the command line skips the intro and the menu: the level is loaded and
// played (its player placed) until the window closes.
TEST(StartupRunLevel, StartLevelIsPlayedAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    framesBeforeQuit = 20;
    EXPECT_EXIT(runStartup({}, {"-3"}, "/", false, nullptr, 3), testing::ExitedWithCode(0),
                "Jumping to level 3...\n(.|\n)*lookups loaded\n(.|\n)*level=3 next=-1 player=[0-9]+ ticks=[01]\n");
}

// The configured mode fails in full screen only: the walk takes the first listed mode of the
// configured size, windowed.
int32_t noFullScreen(int32_t fullscreen, int32_t width, int32_t height, int32_t depth)
{
    if (fullscreen) return -1;
    return videoSetGameMode(0, width, height, depth, 0);
}

int32_t noMode(int32_t, int32_t, int32_t, int32_t) { return -1; }

}  // namespace

TEST(StartupRun, ReachesTheGameAndQuitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The settings and the binds are written in the profile folder, and named by that path.
    EXPECT_EXIT(runStartup({}, {}), testing::ExitedWithCode(0),
                "lookups loaded\n(.*\n)?Error opening music track 19\n(.*\n)?Wrote /[^\n]*/XDG_CONFIG_HOME/dozaduzor/dozaduzor\\.cfg\nWrote /[^\n]*/XDG_CONFIG_HOME/dozaduzor/dozaduzor_cvars\\.cfg\ntile0=8x8 in XDG_CONFIG_HOME/dozaduzor cache=96M\ncompat=19950829 timer=1 sound=1 lives=3 hook=0 s23=23 s65=23 s79=78 mode=1024x768x8\n");
}

TEST(StartupRun, NoSoundSwitchAndMissingLookupsAreNotFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GameFilesLayout layout;
    layout.withSounds  = false;
    layout.withLookups = false;
    EXPECT_EXIT(runStartup(layout, {"-nosound"}), testing::ExitedWithCode(0),
                "Error reading palette lookup 'normal.rmp'\n(.|\n)*lookups differ\n(.|\n)*compat=19950829 timer=1 sound=0 lives=3 hook=0 s23=0 s65=0 s79=0");
}

TEST(StartupRun, VideoModeFallsBackOrEndsTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((gameSetMode = noFullScreen, runStartup({}, {})), testing::ExitedWithCode(0),
                "Failure setting video mode 1024x768x8 fullscreen! Trying next mode...\n(.|\n)*Setting video mode 1024x768 \\(8-bpp windowed\\)(.|\n)*mode=1024x768x8\n");
    EXPECT_EXIT((gameSetMode = noMode, runStartup({}, {})), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR),
                "windowed! Trying next mode...\n(.|\n)*Fatal error: unable to set any video mode!");
}

// Tiles come from the mod folder below the start folder when it has them (not from a folder of
// that name in the profile), else from the folder that was current; the profile folder is
// current again afterwards.
TEST(StartupRun, ModFolderTilesFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runStartup({}, {}, "mod", true), testing::ExitedWithCode(0),
                "tile0=16x4 in XDG_CONFIG_HOME/dozaduzor cache=96M\n");
    EXPECT_EXIT(runStartup({}, {}, "empty"), testing::ExitedWithCode(0), "tile0=8x8 in XDG_CONFIG_HOME/dozaduzor cache=96M\n");
}

// The tile cache takes the command line's size, replaced by the game's DEF token cachesize;
// either one below the 8 MB floor is raised to it.
TEST(StartupRun, CacheSizeFromCommandLineAndDefinitions)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runStartup({}, {"-cachesize", "16384"}), testing::ExitedWithCode(0), "cache=16M\n");
    EXPECT_EXIT(runStartup({}, {"-cachesize", "16384"}, "/", false, "cachesize 12288\n"), testing::ExitedWithCode(0),
                "Definitions file \"sarnoth.def\" loaded in [0-9]+ ms.\n(.|\n)*cache=12M\n");
    EXPECT_EXIT(runStartup({}, {"-cachesize", "16384"}, "/", false, "cachesize 4096\n"), testing::ExitedWithCode(0),
                "Cache size of 4096kB is too small for the game: using 8192kB\n(.|\n)*cache=8M\n");
    EXPECT_EXIT(runStartup({}, {"-cachesize", "64"}), testing::ExitedWithCode(0),
                "Cache size: 64kB\n(.|\n)*Cache size of 64kB is too small for the game: using 8192kB\n(.|\n)*cache=8M\n");
}
