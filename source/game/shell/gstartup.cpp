// gstartup.cpp: the engine-facing part of start-up: tiles, the engine, the game's video
// mode with its fall-backs, the lookup files and the 1995 algorithm variants.
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "config.h"
#include "control.h"
#include "ending.h"
#include "engine.h"
#include "fileopen.h"
#include "log.h"
#include "palette_output.h"
#include "render_mode.h"
#include "palfx.h"
#include "sdlayer.h"
#include "startup.h"
#include "tiles.h"
#include "timer.h"
#include "vfs.h"
#include "video.h"
#include "viewwindow.h"

int16_t bStatusLayout;

static int32_t loadTiles(void)
{
    loadpics("tiles%03i.art", ConfiguredCacheSize());
    return artFilesRead > 0 ? 0 : -1;
}

// Tiles from the mod folder first, then from the folder that was current. A relative mod folder
// is below the start folder, where its scripts and groups are read too; the current folder is the
// profile folder by now, so it is the one restored.
static int32_t loadGameTiles(const std::string &startFolder)
{
    std::string mod = gameModDir ? gameModDir : "/";
    if (mod.empty() || mod == "/") return loadTiles();
    // The start folder is the part the player chose; the mod folder below it is judged.
    const size_t chosen = mod[0] == '/' ? mod.size() : startFolder.size();
    if (mod[0] != '/') mod = startFolder + mod;
    // The folder returned to is the one left, not whatever its name names by then.
    const int saved = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0) return loadTiles();
    int32_t result = -1;
    // Entered as the lookups would enter it: another user's folder where everyone may write
    // is not (said once), and the folder judged is the one entered.
    FileFolder      folder;
    FileReadRefusal refused;
    if (fileFolderOpen(mod.c_str(), chosen, FILE_READ_DATA, &folder, &refused) == 0) {
        // What is read there keeps the maker of the link that led there.
        if (fchdir(folder.fd) == 0) {
            vfsSetCurrentFolder(&folder);
            result = loadTiles();
            vfsSetCurrentFolder(nullptr);
        }
        fileFolderClose(&folder);
    } else if (refused.kind != FILE_REFUSED_NONE) {
        fileReadSayRefusal(refused.entry.c_str(), refused, "");
    }
    if (fchdir(saved) != 0) logPrintf("Could not return to the folder the game was in\n");
    else if (result) result = loadTiles();
    close(saved);
    return result;
}

static int32_t setGameMode(int32_t fullscreen, int32_t width, int32_t height, int32_t depth)
{
    return videoSetGameMode(char(fullscreen), width, height, depth, 0);
}
SetModeFunction gameSetMode = setGameMode;

static void setVideoModeWithFallback(void)
{
    // Nothing would be shown: say so and stop, rather than run on where nobody sees it.
    if (nonInteractive && displayOpenFilesRanOut) ExitOpenFilesRanOut();
    if (nonInteractive)
        ExitOnStartupError("Could not open a window: no display is available.\nSet SDL_VIDEODRIVER to choose a video driver.\n");
    const int32_t depth = ConfigDrawDepth();
    VideoSettings cfg   = {gameConfig.ScreenMode, gameConfig.ScreenWidth, gameConfig.ScreenHeight, depth};
    int32_t       desktopWidth = 0, desktopHeight = 0;
    if (videoGetDesktopSize(&desktopWidth, &desktopHeight)) desktopWidth = desktopHeight = 0;
    if (SetModeWithFallback(&cfg, validModes, validModeCount, desktopWidth, desktopHeight, gameSetMode))
        ExitWithError("Fatal error: unable to set any video mode!");
    gameConfig.ScreenMode   = cfg.fullscreen;   // off whenever a fall-back window was taken
    gameConfig.ScreenWidth  = cfg.width;
    gameConfig.ScreenHeight = cfg.height;
    // A configured depth drawn at 8 bits stays configured; only a walk down to another depth
    // changes it.
    if (cfg.bpp != depth) gameConfig.ScreenBPP = cfg.bpp;
}

void G_Startup(const std::string &startFolder)
{
    // The player is told which file stopped the start and why, not only that it stopped.
    if (loadGameTiles(startFolder)) ExitWithError("Failed loading art.\n%s", artLoadProblem());
    bStatusLayout = 1;
    if (engineInit()) {
        endingBegin(EXIT_STATUS_ENGINE_INIT);   // this ending saves nothing
        const char *why = engineErrorMessage ? engineErrorMessage : "";
        sysMessageBoxf("Fatal Engine Initialization Error",
                       "There was a problem initializing the engine: %s\n\nThe application will now close.", why);
        fprintf(stderr, "G_Startup: There was a problem initializing the engine: %s\n", why);
        exit(EXIT_STATUS_ENGINE_INIT);
    }
    setVideoModeWithFallback();
    LoadRemapTables();
    engineCompatMode = kCompatGame;
}

void SetGameVideoMode(void)
{
    setGameMode(gameConfig.ScreenMode, gameConfig.ScreenWidth, gameConfig.ScreenHeight, ConfigDrawDepth());
    ClearView(nBackgroundColor);
    for (int32_t i = 0; i < 256; i++) curPaletteFaded[i] = curPalette[i];
    videoUpdatePalette();
}

// nLastKey belongs to the input-control layer, which the menus read it through.

void RecordLastKey(int32_t code, int32_t pressed)
{
    if (pressed) nLastKey = uint8_t(code);
}

int32_t GetInputClock(void) { return timerTickCount; }
