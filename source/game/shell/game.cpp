// game.cpp: the game's entry point. Start-up runs its steps once, in order: log, console,
// command line, search paths, engine, game data, console set-up and scripts, engine start and
// video mode, definitions, sound and the game's services; then the game runs until a quit.
#include "app.h"
#include "bindscript.h"
#include "cmdline.h"
#include "config.h"
#include "def.h"
#include "demofile.h"
#include "descriptors.h"
#include "displaylost.h"
#include "ending.h"
#include "engine.h"
#include "events.h"
#include "filelist.h"
#include "fileopen.h"
#include "framelimit.h"
#include "gameclock.h"
#include "gameconsole.h"
#include "gamecommands.h"
#include "gamecvars.h"
#include "gamedata.h"
#include "gameflow.h"
#include "gamefuncs.h"
#include "gameinput.h"
#include "gamestate.h"
#include "gameview.h"
#include "gametexts.h"
#include "grp.h"
#include "input.h"
#include "introscreens.h"
#include "levelload.h"
#include "log.h"
#include "mapview.h"
#include "mainloop.h"
#include "musictrack.h"
#include "osd.h"
#include "ownfile.h"
#include "palette.h"
#include "render_mode.h"
#include "palfx.h"
#include "player.h"
#include "servicewiring.h"
#include "render_screen.h"
#include "render_text.h"
#include "screentext.h"
#include "sdlayer.h"
#include "searchpaths.h"
#include "sequence.h"
#include "sound.h"
#include "saveregistry.h"
#include "status.h"
#include "startup.h"
#include "talkinghead.h"
#include "sysfolders.h"
#include "timer.h"
#include "userfiles.h"
#include "util.h"
#include "video.h"
#include "viewwindow.h"
#include "vfs.h"

#include <SDL_timer.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static CommandLine cmd;
static std::string startFolder;

// The compiler line: the real word size and compiler of this build.
static void LogCompilerInfo(void)
{
#if defined(__clang__)
    logPrintf("Built %s %s, Clang %d.%d.%d, %d-bit\n", __DATE__, __TIME__, __clang_major__, __clang_minor__,
              __clang_patchlevel__, int32_t(sizeof(void *) * 8));
#else
    logPrintf("Built %s %s, GCC %d.%d.%d, %d-bit\n", __DATE__, __TIME__, __GNUC__, __GNUC_MINOR__,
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

// Where the log goes when it is not in the state folder, and why not: said once its place is
// known. A run that keeps nothing writes nothing, so its log cannot go to the start folder
// (which others may write into) before the search paths have said whether anything is kept.
static std::string logProblem;
static bool        logPlaced;

static void sayLogProblem(void)
{
    if (logProblem.empty()) return;
    logProblem[0] = char(toupper(uint8_t(logProblem[0])));
    logPrintfStderr("%s.\n", logProblem.c_str());
    logProblem.clear();
}

// The log in the start folder, by its full name (the current folder may be the profile's by
// now), with what was printed before it was opened.
static void placeLogInStartFolder(void)
{
    const std::string here = startFolder + "dozaduzor.log";
    if (OSD_SetLogFile(here.c_str()) != 0) {
        const int         error = errno;
        const std::string why   = OSD_LogFileProblem();
        logProblem += logProblem.empty() ? "the log file " + here + " cannot be written (" + why + ")"
                                         : ", nor can the log file " + here + " be written (" + why + ")";
        // What helps, as for stdout.txt: the player's own thing there is moved away; anything
        // else is not the player's to move, and a folder of their own is the way.
        logProblem += ": there is no log file. To have one, " +
                      (fileOwnEntryInTheWay(here.c_str(), error) ? "move or remove " + here
                                                                 : std::string("start the game in a folder of your own"));
        return;
    }
    OSD_LogEarlierMessages();
    logPlaced = true;
    if (!logProblem.empty()) logProblem += ": the log is " + here + " instead";
}

// Log in the state folder (the current folder with -usecwd), the console's callbacks, the
// window title and the version lines. A state folder that cannot be made or written is
// named once, with the log file used instead (placeLogAfterSearchPaths).
static void startLogAndConsole(int32_t argc, char **argv)
{
    cmd.bUseCwd = utilArgListHas(argc - 1, argv + 1, "-usecwd");
    startFolder = currentFolder();
    logProblem.clear();
    logPlaced = false;
    if (!cmd.bUseCwd) {
        int   error = 0;
        char *logs  = sysUserFolder(SYS_FOLDER_LOGS, 1, &error);
        if (logs && !error) {
            const std::string name = std::string(logs) + "/dozaduzor.log";
            logPlaced = OSD_SetLogFile(name.c_str()) == 0;
            if (!logPlaced) logProblem = "The log file " + name + " cannot be written (" + OSD_LogFileProblem() + ")";
        } else if (logs) {
            logProblem = std::string("The log folder ") + logs + " cannot be made (" + strerror(error) + ")";
        }
        free(logs);
    }
    if (cmd.bUseCwd) placeLogInStartFolder();   // the place the user chose
    OSD_SetFunctions(nullptr, nullptr, nullptr, nullptr, nullptr, console_ClearBackground, GetConsoleClock,
                     console_OnShowChange);
    videoSetWindowTitle("DOZaduzor");
    logPrintf("Sarnoth %s\n", gameVersionText);
    LogCompilerInfo();
    if (logPlaced || cmd.bUseCwd) sayLogProblem();
}

// A log that could not go to the state folder goes to the start folder, unless nothing is
// kept this run: then there is no log file, and what it would hold is on standard output and
// in the console as ever.
static void placeLogAfterSearchPaths(void)
{
    if (logPlaced || cmd.bUseCwd) return;
    if (userfileNothingKept()) {
        logProblem += logProblem.empty() ? "nothing can be kept this run, so there is no log file"
                                         : ", and as nothing can be kept this run, there is no log file";
    } else {
        placeLogInStartFolder();
    }
    sayLogProblem();
}

static void readCommandLine(int32_t argc, char **argv)
{
    nNextLevel   = 1;
    nLocalPlayerNum = 0;
    const int32_t useCwd = cmd.bUseCwd;
    ParseCommandLine(argc, argv, startFolder, &cmd);
    cmd.bUseCwd = useCwd;
    for (const std::string &line : cmd.log) logPrintf("%s", line.c_str());
    for (const std::string &line : cmd.told) logPrintfStderr("%s", line.c_str());
    for (int32_t i = 0; i < cmd.showUsage; i++) {
        char title[128];
        snprintf(title, sizeof title, "DOZaduzor %s", gameVersionText);
        sysMessageBox(title, kUsageText);
    }
    if (!cmd.defFile.empty()) {
        // A path that climbs with ".." is the user's own, taken from the folder they started in
        // (the current folder becomes the profile's before the file is read).
        const bool fromStart = vfsIsOutrightPath(cmd.defFile.c_str()) && cmd.defFile[0] != '/';
        defSetFileName((fromStart ? startFolder + cmd.defFile : cmd.defFile).c_str());
    }
    OpenDemoFiles(cmd.wantRecord, cmd.wantPlayback, gameModDir);
    if (bDemoPlayback) cmd.bShowIntro = 0;
    if (cmd.bNetGame && cmd.nStartLevel < 0) cmd.nStartLevel = 1;

    bNoCreatures  = cmd.bNoCreatures;
    bNoSound      = cmd.bNoSound;
    bNetGame      = cmd.bNetGame;
    bSerialLink   = cmd.bSerialLink;
    bModem        = cmd.bModem;
    nPlayerCount  = cmd.nPlayerCount;
    bShowIntro    = cmd.bShowIntro;
    nStartLevel   = cmd.nStartLevel;
    nNextLevel    = cmd.nNextLevel;
    nTimeLimit    = cmd.nTimeLimit;
    bStatusLayout = cmd.bStatusLayout;
}

static void preInitEngine(void)
{
    if (enginePreInit()) {
        endingBegin(EXIT_STATUS_PREINIT);
        const char *why = engineErrorMessage ? engineErrorMessage : "";
        sysMessageBoxf("Zelko Engine Initialization Error", "There was a problem initializing the Zelko engine: %s", why);
        fprintf(stderr, "app_main: There was a problem initializing the Zelko engine: %s\n", why);
        exit(EXIT_STATUS_PREINIT);
    }
    videoSetWindowTitle("DOZaduzor");   // the engine's start named the window after itself
}

static void logConfigFileName(void)
{
    if (strcmp(configFileName, "dozaduzor.cfg") != 0) logPrintf("Using config file \"%s\".\n", configFileName);
}

// Usable data holds at least the tiles and the palette the engine starts with.
static const char *const kNeededFiles[] = {"palette.dat", "tiles000.art"};

static void mountGameData(void)
{
    SelectMainDataFile();
    vfsAddGroupFile("zodorarid.ev3");
    LoadGameGroups(!cmd.bNoAutoload && !gameConfig.NoAutoLoad, startFolder, gameModDir, cmd.groupFiles);
    if (gameDefCacheSize > 0) cmd.nCacheSize = gameDefCacheSize;   // the DEF file's cachesize
    std::string raised;
    cmd.nCacheSize = CacheSizeWithinLimits(cmd.nCacheSize, &raised);
    if (!raised.empty()) logPrintf("%s", raised.c_str());
    // Refused here, before anything is written, so a missing data folder is plain to see.
    std::string missing;
    for (const char *name : kNeededFiles)
        if (!fileTestOpen(name, 0)) missing += std::string(missing.empty() ? "" : " or ") + name;
    if (missing.empty()) return;
    // Groups that were mounted are usable files, but not game data without these.
    std::vector<std::string> problems = gameDataProblems;
    for (int32_t g = 0; g < numGroupFiles; g++)
        if (const char *name = vfsGroupFileName(g)) problems.push_back(std::string(name) + ": holds no " + missing);
    ExitNoGameData(UserDataFolder().c_str(), problems);
}

static void setUpConsole(void)
{
    logPrintf("Initializing OSD...\n");
    char version[64];
    snprintf(version, sizeof version, "Sarnoth %s", gameVersionText);
    OSD_SetVersion(version, 10, 0);
    OSD_SetParameters(0, 0, 0, 0, 0, 0, "^00^S0", "^00", 0);
}

// From the start-up scripts on the normal quit can run (the console's quit runs it there):
// a display that goes away takes it, and so does a quit asked for by a signal, between the
// steps of start-up, so the settings are kept as at any quit.
static void connectQuit(void) { displayLostQuit = ShutdownAndExit; }

static void quitIfAsked(void)
{
    if (quitRequested) ShutdownAndExit();
}

static void runStartupScripts(void)
{
    // From the profile when it could not be written and holds the newer copy. Both are run whole
    // even when a quit is asked meanwhile: the quit writes the settings back from what they set.
    RunBindingsScript();
    OSD_ExecWhole(userfileReadPath("dozaduzor_autoexec.cfg").c_str());
}

// No network layer supplies players, so the local player is the only one: the "network"
// switch starts a game without a network rather than one without players.
static void countNetworkPlayers(void)
{
    if (bNetGame != -1) return;
    const int32_t networkPlayers = 1;
    bNetGame = networkPlayers - 1;
    nPlayerCount = int16_t(nPlayerCount + bNetGame);
}

// Whether the named definitions file went unread because it is another user's, which the
// reader said already, with what to do.
static bool refusedAsAnotherUsers(const char *name)
{
    if (vfsIsOutrightPath(name)) {
        struct stat     st;
        FileReadRefusal refused;
        const int       fd = fileOpenChecked(name, FILE_READ_DATA, &st, &refused);
        if (fd >= 0) close(fd);
        return refused.kind != FILE_REFUSED_NONE;
    }
    char *path = nullptr;
    if (vfsFindFromPath(name, &path) == 0) {
        free(path);
        return false;
    }
    return errno == EACCES;
}

static void loadDefinitions(void)
{
    const char   *name  = GetDefinitionsFileName();
    const uint32_t start = timerGetMilliseconds();
    if (!defLoadDefinitions(name))
        logPrintf("Definitions file \"%s\" loaded in %d ms.\n", name, int32_t(timerGetMilliseconds() - start));
    else if (!cmd.defFile.empty() && !refusedAsAnotherUsers(name)) {
        // The default file may be absent; one the user named may not.
        char why[600];
        vfsDescribeUnopened(name, why, sizeof why);
        logPrintfStderr("Definitions file \"%s\" %s.\n", name, why);
    }
    LoadGameDefs(name, 0);
}

static void postInitEngine(void)
{
    if (!enginePostInit()) return;
    endingBegin(EXIT_STATUS_ENGINE_INIT);   // this ending saves nothing
    // The engine is unusable without its tables: say why and stop, saving nothing. The
    // engine names the missing table; the palette loader knows what was wrong with the file.
    const char *why   = engineErrorMessage ? engineErrorMessage : "";
    const char *cause = paletteLoadProblem();
    const char *gap   = cause[0] ? "\n" : "";
    if (cause[0]) logPrintf("%s\n", cause);
    sysMessageBoxf("Fatal Engine Initialization Error",
                   "There was a problem initializing the engine: %s%s%s\n\nThe application will now close.", why, gap,
                   cause);
    fprintf(stderr, "app_main: There was a problem initializing the engine: %s\n%s%s", why, cause, gap);
    ShutdownEngine();
    exit(EXIT_STATUS_ENGINE_INIT);
}

static void startGameServices(void)
{
    InitSound();
    LoadStaticSounds();
    SetMusicTrackVolume(mus_volume);
    LoadSequences();
    ConnectGameServices();
    status_Init();
    status_ConnectHooks();
    ConnectGameFlowHooks();
    InstallGameTimer();
}

static void resetPlayers(void)
{
    for (int16_t &lives : nPlayerLives) lives = 3;
    nBestLevel = 0;
    RegisterSaveParticipants();
}

static void prepareScreen(void)
{
    ResizeViewWindow();
    renderClearScreenInGameMode(nBackgroundColor);
    ResetGameTimers();
    renderClearScreenInGameMode(nBackgroundColor);
    SetGameVideoMode();
    ResetGamePalette();
}

int32_t app_main(int32_t argc, char **argv)
{
    // Too few open files to play and still write the settings: said before anything is made.
    CheckOpenFilesLeft(FILE_DESCRIPTORS_TO_START);
    startLogAndConsole(argc, argv);
    readCommandLine(argc, argv);
    AddUserSearchPaths(cmd, startFolder);
    placeLogAfterSearchPaths();
    logStdoutToFile(startFolder.c_str());   // as the log, once it is known whether anything is kept
    InitGameFunctionHash();
    SetConfigCommandLine(&cmd);   // the file may raise the cache size; -nosetup skips its mod folder
    ReadConfigFile();
    preInitEngine();
    logConfigFileName();
    mountGameData();
    SetUpGameTexts();
    WriteConfigFile(CONFIG_WRITE_SETUP_ONLY);
    ReadConfigFile();
    setUpConsole();
    console_RegisterCommands();
    InitInput();
    connectQuit();
    runStartupScripts();
    ApplyDefaultKeys(kDefaultKeys, 1);
    videoApplyVsync();
    countNetworkPlayers();
    quitIfAsked();
    G_Startup(startFolder);
    quitIfAsked();
    loadDefinitions();
    postInitEngine();
    keySetCallback(RecordLastKey);
    quitIfAsked();
    startGameServices();
    resetPlayers();
    prepareScreen();
    quitIfAsked();
    // The window's libraries took what they take: what is left must still play and write.
    CheckOpenFilesLeft(FILE_DESCRIPTORS_TO_PLAY);
    RunGameFlow();   // the intro, then the menu or the game the command line asks for
}
