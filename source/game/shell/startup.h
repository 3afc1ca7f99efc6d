// startup.h: start-up and the ways the program ends: the engine-facing start-up step with
// its video-mode fall-back walk, the refusal when no game data was found, the normal quit and
// leaving the game (the game's fatal error is fatalerror.h, below the simulation).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fatalerror.h"   // the exit statuses, ExitWithError and the version
#include "servicetable.h"

#include "video.h"

struct VideoSettings {
    int32_t fullscreen, width, height, bpp;
};

typedef int32_t (*SetModeFunction)(int32_t fullscreen, int32_t width, int32_t height, int32_t bpp);

// Sets the configured mode, else walks the mode list windowed from the configured size (the
// whole list when that size is not in it), first at the configured depth and then at 8 bits.
// When no listed mode can be set (a desktop of a shape the list leaves out has none), a window
// of the configured size cut to the desktop's (desktopWidth and desktopHeight, 0 when unknown),
// at the two depths again. 0 with the mode that was set stored in *cfg, a fall-back with full
// screen off, so the configuration names the mode that was set; -1 when nothing worked.
int32_t SetModeWithFallback(VideoSettings *cfg, const VideoMode *modes, int32_t count, int32_t desktopWidth,
                            int32_t desktopHeight, SetModeFunction setMode);

// The message shown when no usable game data was found: the files that were found and why
// each could not be used ("name: why" lines, a few at most), then where data goes and the options.
const char *NoGameDataMessage(const char *dataFolder, const std::vector<std::string> &problems = {});
// Logs every refused file and the message, shows the message (in a box where there is a
// display, else on standard error) and ends with EXIT_STATUS_NO_DATA.
[[noreturn]] void ExitNoGameData(const char *dataFolder, const std::vector<std::string> &problems = {});
// A start-up failure that leaves nothing to run: logged, shown as above, EXIT_STATUS_FATAL.
[[noreturn]] void ExitOnStartupError(const char *message);
// A start whose open files ran out before play (the line said, once, with what helps): ends
// with the status of data that could not be opened for want of them, EXIT_STATUS_NO_DATA, and
// writes nothing. `needed` more free than there are now says the line when nothing did yet.
[[noreturn]] void ExitOpenFilesRanOut(int32_t needed = 0);
// Ends the start that way when fewer than `needed` descriptors are free now.
void CheckOpenFilesLeft(int32_t needed);

// Tiles, the engine, the configured video mode with its fall-backs, the lookup files and the
// 1995 algorithm variants; ends the program on failure.
void G_Startup(const std::string &startFolder);   // the folder the game started in, ending in /
// Re-applies the configured mode and the palette.
void SetGameVideoMode(void);
// The mode setter G_Startup hands to the fall-back walk; tests put in their own.
#define GAME_SET_MODE_ENTRIES(X) \
    X(int32_t, gameSetMode, (int32_t fullscreen, int32_t width, int32_t height, int32_t bpp), kServiceFilled)
DZ_SERVICE_GLOBALS(GameSetMode, GAME_SET_MODE_ENTRIES)
extern int16_t bStatusLayout;   // the status bar's layout flag
extern int16_t bSerialLink, bModem;

// Key-press hook: remembers the last key pressed.
void    RecordLastKey(int32_t code, int32_t pressed);
int32_t GetInputClock(void);

void ShutdownEngine(void);
// The normal quit: saves the settings, stops music, shuts the engine and sound down, status 0.
[[noreturn]] void ShutdownAndExit(void);
// Quits from the running game or the menu: closes the demo, stops music and sounds.
[[noreturn]] void LeaveGame(void);
