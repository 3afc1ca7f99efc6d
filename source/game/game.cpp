// game.cpp: the game's start-up and main program: log and profile folders, the command line,
// search paths, the engine's preparation and the game data (refused clearly when missing),
// then the window with a title frame and the console until the console's quit.
#include "app.h"
#include "engine.h"
#include "events.h"
#include "framelimit.h"
#include "gameconsole.h"
#include "input.h"
#include "log.h"
#include "osd.h"
#include "palette_output.h"
#include "render_screen.h"
#include "render_text.h"
#include "sdlayer.h"
#include "video.h"
#include "cmdline.h"
#include "config.h"
#include "gamecommands.h"
#include "gamefuncs.h"
#include "gameinput.h"
#include "crc32.h"
#include "def.h"
#include "engine.h"
#include "filelist.h"
#include "gamedata.h"
#include "grp.h"
#include "searchpaths.h"
#include "startup.h"
#include "sysfolders.h"
#include "util.h"
#include "vfs.h"

#include <string>
#include <unistd.h>

#include <SDL_timer.h>
#include <cstdio>
#include <cstdlib>


// The standard 16 text colours, shown until the game's palettes are loaded.
static void setTextPalette(void)
{
    static const uint8_t kTextColours[16][3] = {
        {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
        {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    };
    // The base palette too: the console finds its text colour there.
    for (int32_t i = 0; i < 16; i++) {
        curPalette[i] = {kTextColours[i][0], kTextColours[i][1], kTextColours[i][2], 0};
        curPaletteFaded[i] = curPalette[i];
    }
    videoUpdatePalette();
    lastPaletteHash = 0;   // uploaded here, so the next palette selection is sent again
}

static void drawTitle(void)
{
    renderClearScreen(1);
    renderPrintText(8, 8, 15, -1, "DOZaduzor", 0);
    renderPrintText(88, 8, 14, -1, gameVersionText, 0);
    renderPrintText(8, 24, 7, -1, "Window 640x480, frame 320x240", 0);
    renderPrintText(9, 40, 11, -1, "small font: the quick brown fox", 1);
}

// The compiler line: the real word size and compiler of this build.
static void LogCompilerInfo(void)
{
#if defined(__clang__)
    logPrintf("Built %s %s, Clang %d.%d.%d, %d-bit \n", __DATE__, __TIME__, __clang_major__, __clang_minor__,
              __clang_patchlevel__, int32_t(sizeof(void *) * 8));
#else
    logPrintf("Built %s %s, GCC %d.%d.%d, %d-bit \n", __DATE__, __TIME__, __GNUC__, __GNUC_MINOR__,
              __GNUC_PATCHLEVEL__, int32_t(sizeof(void *) * 8));
#endif
}

static std::string currentFolder(void)
{
    char *cwd = getcwd(nullptr, 0);
    std::string s = cwd ? cwd : "";
    free(cwd);
    return s.empty() || s.back() != '/' ? s + "/" : s;
}

// The demo file named by -record or -playback; the demo player and recorder take them over.
static FILE   *demoRecordFile = nullptr;
static int32_t hDemoFile      = -1;

static void openDemoFiles(CommandLine &cmd)
{
    if (cmd.wantRecord) {
        demoRecordFile = fopen("DATA.VCR", "wb+");
        if (!demoRecordFile) logPrintf("Can't open demo file DATA.VCR for recording\n");
    }
    if (cmd.wantPlayback) {
        hDemoFile = vfsOpenInGameDir("DATA.VCR", 0);
        if (hDemoFile < 0) logPrintf("Can't open demo file DATA.VCR for playback\n");
    }
}

// Usable data holds at least the tiles and the palette the engine starts with.
static int32_t haveGameData(void) { return fileTestOpen("palette.dat", 0) && fileTestOpen("tiles000.art", 0); }

int32_t app_main(int32_t argc, char **argv)
{
    const int32_t     useCwd      = utilArgListHas(argc - 1, argv + 1, "-usecwd");
    const std::string startFolder = currentFolder();
    std::string       logName     = "dozaduzor.log";
    if (!useCwd) {
        if (char *logs = sysGetLogsDir()) {
            logName = std::string(logs) + "/dozaduzor.log";
            free(logs);
        }
    }
    OSD_SetLogFile(logName.c_str());
    OSD_SetFunctions(nullptr, nullptr, nullptr, nullptr, nullptr, console_ClearBackground, GetConsoleClock,
                     console_OnShowChange);
    videoSetWindowTitle("DOZaduzor");
    logPrintf("Sarnoth %s\n", gameVersionText);
    LogCompilerInfo();

    CommandLine cmd;
    ParseCommandLine(argc, argv, startFolder, &cmd);
    cmd.bUseCwd = useCwd;
    for (const std::string &line : cmd.log) logPrintf("%s", line.c_str());
    if (cmd.showUsage) {
        char title[128];
        snprintf(title, sizeof title, "DOZaduzor %s", gameVersionText);
        sysMessageBox(title, kUsageText);
    }
    if (!cmd.defFile.empty()) defSetFileName(cmd.defFile.c_str());
    openDemoFiles(cmd);
    if (cmd.bNetGame && cmd.nStartLevel < 0) cmd.nStartLevel = 1;
    AddUserSearchPaths(cmd, startFolder);
    InitGameFunctionHash();
    SetConfigCommandLine(&cmd);
    ReadConfigFile();

    if (enginePreInit()) {
        sysMessageBoxf("Zelko Engine Initialization Error", "There was a problem initializing the Zelko engine: %s",
                       (engineErrorMessage ? engineErrorMessage : ""));
        fprintf(stderr, "app_main: There was a problem initializing the Zelko engine: %s\n", (engineErrorMessage ? engineErrorMessage : ""));
        exit(EXIT_STATUS_PREINIT);
    }
    videoSetWindowTitle("DOZaduzor");   // the engine's start named the window after itself

    SelectMainDataFile();
    vfsAddGroupFile("zodorarid.ev3");
    LoadGameGroups(!cmd.bNoAutoload && !gameConfig.NoAutoLoad, startFolder, gameModDir, cmd.groupFiles);
    // Refused here, before anything is written, so a missing data folder is plain to see.
    if (!haveGameData()) ExitNoGameData(UserDataFolder().c_str());
    WriteConfigFile(CONFIG_WRITE_SETUP_ONLY);
    ReadConfigFile();


    logPrintf("Initializing OSD...\n");
    char version[64];
    snprintf(version, sizeof version, "Sarnoth %s", gameVersionText);
    OSD_SetVersion(version, 10, 0);
    OSD_SetParameters(0, 0, 0, 0, 0, 0, "^00^S0", "^00", 0);
    console_RegisterCommands();
    InitInput();
    OSD_Exec("dozaduzor_cvars.cfg");
    OSD_Exec("dozaduzor_autoexec.cfg");
    ApplyDefaultKeys(kDefaultKeys, 1);
    videoApplyVsync();

    if (nonInteractive || videoSetGameMode(0, 640, 480, 8, 2)) {
        // Nothing would be shown: say so and stop, rather than run on where nobody sees it.
        logPrintf("Could not open a window: %s.\nSet SDL_VIDEODRIVER to choose a video driver.\n",
                  nonInteractive ? "no display is available" : "no video mode could be set");
        exit(1);
    }
    setTextPalette();

    // Until the game's own loop arrives: the title frame, presented with the console over it
    // (its toggle key opens it), until the console's quit or the window is closed.
    for (;;) {
        handleEvents();
        if (quitRequested) ShutdownAndExit();
        OSD_DispatchQueued();
        if (!engineFrameDue()) {
            SDL_Delay(1);
            continue;
        }
        drawTitle();
        renderPresentFrame();
    }
}
