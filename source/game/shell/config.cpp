// config.cpp: the configuration file's defaults, its reading and its writing. Start-up reads
// it, writes the setup and screen keys back at once and reads it again; the quit writes it
// whole, with the bindings script beside it.
#include "config.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bindscript.h"
#include "cmdline.h"
#include "control.h"
#include "descriptors.h"
#include "fileopen.h"
#include "filesave.h"
#include "framelimit.h"
#include "gamefuncs.h"
#include "gamehooks.h"
#include "gamecvars.h"
#include "levelstate.h"
#include "ini.h"
#include "log.h"
#include "osd.h"
#include "quitsignal.h"
#include "sdlayer.h"
#include "startup.h"
#include "userfiles.h"
#include "vfs.h"
#include "video.h"

GameConfig gameConfig;
const char configFileName[] = "dozaduzor.cfg";
int32_t    configDoc = -1;
int32_t    bConfigRead;

int32_t (*configDesktopSize)(int32_t *width, int32_t *height) = videoGetDesktopSize;

static CommandLine *configCommandLine;
static char         configModDir[4096];

void SetConfigCommandLine(CommandLine *cmd) { configCommandLine = cmd; }

int32_t ConfiguredCacheSize(void)
{
    return configCommandLine ? configCommandLine->nCacheSize : CommandLine().nCacheSize;
}

// The desktop size needs SDL's video. A driver that draws nowhere (no display, none asked
// for) is shut again, so the platform's start-up still sees that nothing can be shown.
static void startVideoForDesktop(void)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 &&
        !sdlVideoDriverShows(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER)))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SetConfigDefaults(void)
{
    // A document still loaded would otherwise keep its store slot for the rest of the run.
    if (configDoc >= 0) iniFree(configDoc);
    configDoc = -1;

    startVideoForDesktop();
    int32_t width = 1024, height = 768;
    if (!configDesktopSize || configDesktopSize(&width, &height) != 0 || width <= 0 || height <= 0) {
        width = 1024;
        height = 768;
    }

    gameConfig.in_joystick  = 1;
    gameConfig.in_mouse     = 1;
    gameConfig.ScreenMode   = 1;
    gameConfig.ScreenWidth  = width;
    gameConfig.ScreenHeight = height;
    gameConfig.ScreenBPP    = 8;
    gameConfig.ForceSetup   = 1;
    gameConfig.NoAutoLoad   = 1;
    nScreenSize             = 0;
    nGammaLevel             = 2;

    snd_enabled     = 1;
    snd_mixrate     = 44100;
    snd_fxvolume    = 125;
    mus_enabled     = 1;
    mus_volume      = 125;
    snd_numchannels = 2;
    snd_numvoices   = 32;

    in_aimmode   = 0;
    in_mousemode = 1;
    in_mouseflip = 1;
    cl_runmode   = 0;
    cl_autorun   = 1;
    fov          = 90;
    crosshair    = 0;
    CONTROL_MouseSensitivity = 4.0f;

    ApplyDefaultKeys(kDefaultKeys, 0);
    SetControlDefaults();
}

static void readNumber(int32_t doc, const char *section, const char *key, int32_t *out)
{
    int32_t value;
    if (iniGetNumber(doc, section, key, &value) == 0) *out = value;
}

static bool isFolder(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static void readModDir(int32_t doc)
{
    if (strcmp(gameModDir, "/") != 0) return;
    if (iniGetString(doc, "Setup", "ModDir", configModDir, sizeof configModDir) != 0) return;
    // A relative mod folder is read below the folder the game starts in, not the current one
    // (the profile folder by now): looked for where it is used.
    const std::string start = configCommandLine && configModDir[0] != '/' ? configCommandLine->startFolder : "";
    if (!isFolder((start + configModDir).c_str())) {
        logPrintf("Invalid mod dir in cfg!\n");
        gameModDir = "/";
        return;
    }
    gameModDir = configModDir;
}

static void readScreenSetup(int32_t doc)
{
    static const char kSection[] = "Screen Setup";
    windowPosX = windowPosY = -1;
    readNumber(doc, kSection, "ScreenBPP", &gameConfig.ScreenBPP);
    readNumber(doc, kSection, "ScreenHeight", &gameConfig.ScreenHeight);
    readNumber(doc, kSection, "ScreenMode", &gameConfig.ScreenMode);
    readNumber(doc, kSection, "ScreenWidth", &gameConfig.ScreenWidth);
    readNumber(doc, kSection, "MaxRefreshFreq", &maxRefreshFreq);
    readNumber(doc, kSection, "WindowPosX", &windowPosX);
    readNumber(doc, kSection, "WindowPosY", &windowPosY);
    readNumber(doc, kSection, "WindowPositioning", &r_windowpositioning);
    readNumber(doc, kSection, "FullScreen", &bFullScreenView);
    readNumber(doc, kSection, "ScreenSize", &nScreenSize);
    readNumber(doc, kSection, "Gamma", &nGammaLevel);

    // Values from a hand-edited file are brought into the ranges their readers expect.
    if (nScreenSize > CONFIG_MAX_SCREENSIZE || nScreenSize < 0) nScreenSize = 0;
    nGammaLevel = std::clamp(nGammaLevel, 0, int32_t(CONFIG_MAX_GAMMA));
    if (maxRefreshFreq < 0) maxRefreshFreq = 0;
    if (gameConfig.ScreenBPP < 8) gameConfig.ScreenBPP = 32;
}

// The renderer draws at 8 bits only: a configured 32 is kept for the file and drawn at 8.
int32_t ConfigDrawDepth(void) { return videoDepthUsable(gameConfig.ScreenBPP) ? gameConfig.ScreenBPP : 8; }

// A file with lines the store could not read is kept as it was, beside the new one; when no
// copy can be kept the file itself is not written over while it is loaded. Start-up reads the
// file twice: the same damaged file is copied and reported once.
static bool configKeptAsItIs;
// The file at the name written is another user's (or their link) that is not read as the
// player's: it is not written over either, and the settings are not kept.
static bool configTheirs;

struct FileIdentity {
    dev_t    dev;
    ino_t    ino;
    off_t    size;
    timespec mtime;
};
static FileIdentity lastDamaged;
static bool         lastDamagedKept;

static bool sameFile(const FileIdentity &a, const struct stat &st)
{
    return a.dev == st.st_dev && a.ino == st.st_ino && a.size == st.st_size && a.mtime.tv_sec == st.st_mtim.tv_sec &&
           a.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// `from` is the file read: the one here, or the profile's own while that cannot be written;
// the copy is kept here either way. It is made of the bytes read (text) from the file that was
// checked (st), never from a second look at the name, and is open to no one the file was not.
static void keepDamagedConfig(const char *from, const std::string &text, const struct stat &st)
{
    if (sameFile(lastDamaged, st)) {
        configKeptAsItIs = !lastDamagedKept;
        return;
    }
    lastDamaged = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    const std::string copyName = std::string(configFileName) + ".bad";
    const uint32_t    mode     = uint32_t(st.st_mode) & 0777;
    FileSave          save;
    if (fileSaveBegin(&save, copyName.c_str(), mode) == 0) {
        save.mode &= mode;   // an older copy's wider mode is not kept either
        fileSaveWrite(&save, text.data(), text.size());
        fileSaveCommit(&save);
    }
    const int error = save.error;
    lastDamagedKept = error == 0;
    configKeptAsItIs = !lastDamagedKept;
    const std::string shown = filePathShown(from), copyShown = filePathShown(copyName.c_str());
    if (error) {
        logPrintf("%s could not be read whole and no copy could be kept (%s: %s); defaults are used for what "
                  "it could not give, and the file is left as it is.\n",
                  shown.c_str(), copyShown.c_str(), strerror(error));
        return;
    }
    logPrintf("%s could not be read whole; defaults are used for what it could not give. The file as it was "
              "is kept as %s.\n",
              shown.c_str(), copyShown.c_str());
}

int32_t ReadConfigFile(void)
{
    CONTROL_ClearAssignments();
    SetConfigDefaults();
    bConfigRead = 1;

    // The file name is fixed, so there is no file of another name to offer an import from.
    int32_t parsed = 0;
    configKeptAsItIs = false;
    configTheirs     = false;
    const std::string from  = userfileReadPath(configFileName);
    const std::string shown = filePathShown(from.c_str());
    // Opened once, judged by what was opened and read through it: not through a link another
    // user may have planted in a shared folder (the writer will not write through it either),
    // nor another user's file where others could have put it. What such a file holds is not
    // the player's settings, and a damaged one would be copied beside it, where anyone may read
    // the copy.
    std::string     text;
    struct stat     st {};
    FileReadRefusal refused;
    const int       error = fileReadChecked(from.c_str(), FILE_READ_OWN, &text, &st, &refused);
    if (error == EACCES && refused.kind != FILE_REFUSED_NONE) {
        if (from != configFileName) {
            fileReadSayRefusal(shown.c_str(), refused, "The defaults are used.");   // once, though start-up reads twice
            return -1;
        }
        // The file the settings are written to: the writer would refuse it for the same reason,
        // so it is one line for both, and no write is tried.
        configTheirs = true;
        static std::string saidLine;
        const std::string  line = userfileNeitherReadNorWritten(from.c_str(), refused, "the defaults", "settings");
        if (saidLine != line) logPrintfStderr("%s", line.c_str());   // once, though start-up reads twice
        saidLine = line;
        return -1;
    }
    if (fileDescriptorsRanOut(error)) {
        // Played on the defaults, the quit could not keep the player's settings either.
        fileDescriptorsSayRanOut(shown.c_str(), "the game does not start");
        ExitOpenFilesRanOut();
    }
    if (error == 0) {
        configDoc = iniLoadText(from.c_str(), text.data(), text.size(), &parsed);
        if (configDoc >= 0 && parsed != 0) keepDamagedConfig(from.c_str(), text, st);
    } else if (error != ENOENT && error != ENOTDIR && error != EISDIR && error != EINVAL && error != ENXIO &&
               error != ELOOP) {
        // A file that is there but cannot be read is left as it is: the defaults are used and
        // the quit does not write over it. Said once. What is no file at all (a folder, a pipe,
        // a socket: ENXIO) counts as none, and the write says what stands there.
        static std::string saidFor;
        if (saidFor != from + strerror(error))
            logPrintf("%s could not be read (%s); the defaults are used and the file is left as it is.\n",
                      shown.c_str(), strerror(error));
        saidFor          = from + strerror(error);
        configKeptAsItIs = true;
        configDoc        = iniCreate(from.c_str());
    }
    if (configDoc < 0) return -1;

    readNumber(configDoc, "Setup", "ForceSetup", &gameConfig.ForceSetup);
    readNumber(configDoc, "Setup", "NoAutoLoad", &gameConfig.NoAutoLoad);
    int32_t cacheSize;
    if (iniGetNumber(configDoc, "Setup", "CacheSize", &cacheSize) == 0 && configCommandLine) {
        cacheSize = std::min(cacheSize, kMaxConfigCacheSize);
        if (cacheSize > configCommandLine->nCacheSize) configCommandLine->nCacheSize = cacheSize;
    }
    if (!configCommandLine || !configCommandLine->bNoSetup) readModDir(configDoc);

    readScreenSetup(configDoc);
    bConfigRead = 1;
    return 0;
}

// Whether a file that was not written is one the user left as it is on purpose: their own
// file, made read-only by them, reached by the way the writer takes. A name that another
// user's link or file holds kept the settings out: that is a failure, not a choice.
static bool leftAsItIs(const char *name)
{
    std::string     target;
    FileLinkRefusal refused;
    struct stat     st;
    return fileResolveLinksForWriting(name, &target, &refused) == 0 && lstat(target.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & S_IWUSR);
}

int32_t WriteConfigFile(int32_t flags)
{
    if (!bConfigRead) return 0;
    // A run that keeps nothing (said at start-up) has nothing to write.
    if (userfileNothingKept()) return 0;
    if (configDoc < 0) configDoc = iniCreate(configFileName);
    if (configDoc < 0) return -1;   // every document slot is taken
    const int32_t doc = configDoc;

    iniPutNumber(doc, "Setup", "CacheSize", ConfiguredCacheSize(), 0);
    iniPutNumber(doc, "Setup", "ForceSetup", gameConfig.ForceSetup, 0);
    iniPutNumber(doc, "Setup", "NoAutoLoad", gameConfig.NoAutoLoad, 0);
    iniPutNumber(doc, "Screen Setup", "ScreenBPP", gameConfig.ScreenBPP, 0);
    iniPutNumber(doc, "Screen Setup", "ScreenHeight", gameConfig.ScreenHeight, 0);
    iniPutNumber(doc, "Screen Setup", "ScreenMode", gameConfig.ScreenMode, 0);
    iniPutNumber(doc, "Screen Setup", "ScreenWidth", gameConfig.ScreenWidth, 0);

    if (flags & CONFIG_WRITE_SETUP_ONLY) {
        const int32_t saved = configTheirs ? -1 : configKeptAsItIs ? 0 : iniSave(doc, configFileName);
        iniFree(doc);
        configDoc = -1;
        return saved == 0 || leftAsItIs(configFileName) ? 0 : -1;
    }

    iniPutNumber(doc, "Screen Setup", "MaxRefreshFreq", maxRefreshFreq, 0);
    iniPutNumber(doc, "Screen Setup", "WindowPosX", windowPosX, 0);
    iniPutNumber(doc, "Screen Setup", "WindowPosY", windowPosY, 0);
    // What another user's script set holds for the run only: the file keeps the player's own.
    iniPutNumber(doc, "Screen Setup", "WindowPositioning", OSD_CvarKeptInt("r_windowpositioning", r_windowpositioning), 0);
    iniPutNumber(doc, "Screen Setup", "FullScreen", bFullScreenView, 0);
    iniPutNumber(doc, "Screen Setup", "ScreenSize", nScreenSize, 0);
    iniPutNumber(doc, "Screen Setup", "Gamma", nGammaLevel, 0);
    if (OSD_CvarKeptInt("in_mouse", gameConfig.in_mouse)) WriteMouseConfig(doc);
    if (OSD_CvarKeptInt("in_joystick", gameConfig.in_joystick)) WriteControllerConfig(doc);

    // The store writes beside the file and renames, so a failed save keeps the old file;
    // it reports the failure itself.
    const int32_t saved = configKeptAsItIs || configTheirs ? -1 : iniSave(doc, configFileName);
    if (!(flags & CONFIG_WRITE_KEEP_LOADED)) {
        iniFree(doc);
        configDoc = -1;
    }
    if (saved == 0) OSD_Printf("Wrote %s\n", filePathShown(configFileName).c_str());
    quitSignalQuitStep();   // a step of a quit under way
    const int32_t bound = WriteBindingsScript();
    fflush(nullptr);
    const bool failed = (saved != 0 && !configKeptAsItIs && !leftAsItIs(configFileName)) ||
                        (bound != 0 && !leftAsItIs(bindingsScriptName));
    return failed ? -1 : 0;
}
