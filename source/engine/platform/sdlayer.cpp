// sdlayer.cpp: process start-up on SDL and the platform start-up of the engine.
#include "sdlayer.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu.h"
#include "descriptors.h"
#include "displaylost.h"
#include "input.h"
#include "log.h"
#include "osd.h"
#include "ownfile.h"
#include "quitsignal.h"
#include "sysprocess.h"
#include "timer.h"
#include "userfiles.h"
#include "video.h"

static_assert(int(SDL_KEY_TABLE_SIZE) == int(SDL_NUM_SCANCODES), "one entry per SDL scan code");

uint8_t sdlKeyToScan[SDL_KEY_TABLE_SIZE];
uint8_t nonInteractive;
uint8_t displayOpenFilesRanOut;

// What SDL and the X libraries open at once to start video (the connection, its wake-up
// pipes, input devices' notifications): with fewer free a failed start is no missing display.
enum { kDisplayDescriptors = 8 };

static SdlVersionQuery versionQuery = SDL_GetVersion;

SdlVersionQuery sdlSetVersionQuery(SdlVersionQuery query)
{
    SdlVersionQuery prev = versionQuery;
    versionQuery = query ? query : SDL_GetVersion;
    return prev;
}

void sdlSetHints(void)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "0");
    SDL_SetHint(SDL_HINT_AUDIO_RESAMPLING_MODE, "3");
    // The frame is converted to the window's pixels here; letting SDL probe OpenGL to
    // accelerate the window surface loads a whole GL stack for nothing (about 90 MB and a
    // slower start-up, and slower updates with software GL).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

struct KeyMapping {
    SDL_Scancode sdl;
    uint8_t      scan;
};

// Keys not listed (print screen, F13 and above, application and media keys) stay 0.
// Keypad 5, CLEAR and keypad CLEAR share 0x4C; PAUSE is the single code 0x59.
static const KeyMapping kKeyMappings[] = {
    {SDL_SCANCODE_A, 0x1E},         {SDL_SCANCODE_B, 0x30},          {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20},         {SDL_SCANCODE_E, 0x12},          {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},         {SDL_SCANCODE_H, 0x23},          {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},         {SDL_SCANCODE_K, 0x25},          {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},         {SDL_SCANCODE_N, 0x31},          {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},         {SDL_SCANCODE_Q, 0x10},          {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},         {SDL_SCANCODE_T, 0x14},          {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F},         {SDL_SCANCODE_W, 0x11},          {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},         {SDL_SCANCODE_Z, 0x2C},

    {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_2, 0x03},          {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},         {SDL_SCANCODE_5, 0x06},          {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},         {SDL_SCANCODE_8, 0x09},          {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},

    {SDL_SCANCODE_RETURN, 0x1C},    {SDL_SCANCODE_ESCAPE, 0x01},     {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},       {SDL_SCANCODE_SPACE, 0x39},      {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},  {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},     {SDL_SCANCODE_COMMA, 0x33},      {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},     {SDL_SCANCODE_CAPSLOCK, 0x3A},

    {SDL_SCANCODE_F1, 0x3B},        {SDL_SCANCODE_F2, 0x3C},         {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},        {SDL_SCANCODE_F5, 0x3F},         {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},        {SDL_SCANCODE_F8, 0x42},         {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},       {SDL_SCANCODE_F11, 0x57},        {SDL_SCANCODE_F12, 0x58},

    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0x59},     {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_HOME, 0xC7},      {SDL_SCANCODE_PAGEUP, 0xC9},     {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_END, 0xCF},       {SDL_SCANCODE_PAGEDOWN, 0xD1},   {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_LEFT, 0xCB},      {SDL_SCANCODE_DOWN, 0xD0},       {SDL_SCANCODE_UP, 0xC8},

    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},  {SDL_SCANCODE_KP_PLUS, 0x4E},    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_KP_1, 0x4F},      {SDL_SCANCODE_KP_2, 0x50},       {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B},      {SDL_SCANCODE_KP_5, 0x4C},       {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},      {SDL_SCANCODE_KP_8, 0x48},       {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},      {SDL_SCANCODE_KP_PERIOD, 0x53},

    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_MENU, 0xDD},  {SDL_SCANCODE_SYSREQ, 0x54},
    {SDL_SCANCODE_CLEAR, 0x4C},     {SDL_SCANCODE_KP_CLEAR, 0x4C},

    {SDL_SCANCODE_LCTRL, 0x1D},     {SDL_SCANCODE_LSHIFT, 0x2A},     {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0xDB},      {SDL_SCANCODE_RCTRL, 0x9D},      {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xB8},      {SDL_SCANCODE_RGUI, 0xDC},
};

void sdlInitKeyTable(void)
{
    for (uint8_t &scan : sdlKeyToScan) scan = 0;
    for (const KeyMapping &m : kKeyMappings) sdlKeyToScan[m.sdl] = m.scan;
}

// What helps when stdout.txt cannot be had: a thing of the user's own at the name that the
// game does not write over (a pipe, a folder, a second name of another file, or the user's
// own link to one) is best moved away; otherwise (another user's link or file, a folder the
// user cannot write) the user's own folder is what helps.
static std::string stdoutAdvice(const std::string &path, int error)
{
    if (fileOwnEntryInTheWay(path.c_str(), error)) return "To have them in stdout.txt, move or remove " + path + ".";
    return "To have them in stdout.txt, start the game in a folder of your own.";
}

void logStdoutToFile(const char *folder)
{
    const char *value = getenv("KORVAX_LOGSTDOUT");
    if (!value || strcasecmp(value, "TRUE")) return;

    std::string path = folder && folder[0] ? folder : "";
    if (path.empty()) {
        char *cwd = getcwd(nullptr, 0);
        path = cwd ? cwd : ".";
        free(cwd);
    }
    if (path.back() != '/') path += '/';
    path += "stdout.txt";
    // A run that keeps nothing writes nothing, and the start folder may be anyone's.
    if (userfileNothingKept()) {
        logPrintfStderr("KORVAX_LOGSTDOUT is set, but nothing can be kept this run, so there is no %s: standard "
                        "output and standard error are left as they are.\n",
                        path.c_str());
        return;
    }
    // Opened as the log is: what stands at the name may be anyone's (a link to the user's
    // own work), and a pipe there would hold the start for good.
    std::string why;
    const int   fd = fileOpenOwnEmptied(path.c_str(), &why);
    if (fd < 0) {
        const int error = errno;
        logPrintfStderr("KORVAX_LOGSTDOUT is set, but %s cannot be written (%s): standard output and standard "
                        "error are left as they are. %s\n",
                        path.c_str(), why.c_str(), stdoutAdvice(path, error).c_str());
        return;
    }
    fflush(stdout);
    fflush(stderr);
    const bool moved = dup2(fd, STDOUT_FILENO) >= 0 && dup2(fd, STDERR_FILENO) >= 0;
    if (fd > STDERR_FILENO) close(fd);
    if (!moved) return;
    setvbuf(stdout, nullptr, _IONBF, 0);
    OSD_EchoEarlierMessages();   // what start-up printed before, as the log holds it
}

int32_t sdlCheckVersion(void)
{
    SDL_version linked, built;
    versionQuery(&linked);
    SDL_VERSION(&built);
    if (linked.major == built.major && linked.minor == built.minor && linked.patch == built.patch)
        logPrintf("Initializing SDL %d.%d.%d\n", built.major, built.minor, built.patch);
    else
        logPrintf("Initializing SDL %d.%d.%d (built against SDL version %d.%d.%d)\n", linked.major, linked.minor,
                  linked.patch, built.major, built.minor, built.patch);

    if (linked.major * 1000 + linked.minor * 100 + linked.patch > 2004) return 0;
    logPrintf("You need at least v%d.%d.%d of SDL to run this game\n", 2, 0, 5);
    return -1;
}

bool sdlVideoDriverShows(const char *driver, const char *requested)
{
    if (requested && requested[0]) return true;
    if (!driver) return false;
    return strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0;
}

void systemShutdown(void)
{
    // A child forked from the program that leaves by exit() (the X library's own end in a
    // message box's child) would close the program's devices over their shared connections.
    if (!sysProcessIsOwn()) return;
    // With the display gone every SDL call on it would wait for good; the process is ending.
    if (!displayLost) {
        quitSignalQuitStep();
        inputShutdown();
        SDL_Quit();
    }
    quitSignalQuitDone();
}

int32_t initsystem(void)
{
    cpuDetect();
    if (sdlCheckVersion()) return -1;

    const int32_t freeBefore = fileDescriptorsFree();
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 &&
        !sdlVideoDriverShows(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        // Without a display SDL falls back to a driver that draws nowhere; a program that
        // runs invisibly is no use to anyone who did not ask for that driver.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display available");
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        logPrintf("SDL initialization failed! (%s)\nNon-interactive mode enabled.  This is probably not what you "
                  "want.\n",
                  SDL_GetError());
        nonInteractive = 1;
        if (freeBefore < kDisplayDescriptors) {
            displayOpenFilesRanOut = 1;
            fileDescriptorsSayRanOut("the display", "no window is opened");
        }
    }

    // Typed characters are made from key events, so SDL's text input stays off.
    SDL_StopTextInput();
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    atexit(systemShutdown);
    timerInit(120);
    frameBuffer = nullptr;
    drawLockCount = 0;

    if (nonInteractive) return 0;
    displayLostWatch();
    if (const char *driver = SDL_GetCurrentVideoDriver()) logPrintf("Using \"%s\" video driver\n", driver);
    videoSetWindowTitle("Zelko Engine");
    return 0;
}
