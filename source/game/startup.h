// startup.h: the pieces of start-up that decide how the program ends: the video-mode
// fall-back walk, the game's fatal error and the refusal when no game data was found.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "video.h"

// Exit statuses of the whole program.
enum {
    EXIT_STATUS_QUIT        = 0,
    EXIT_STATUS_FATAL       = 1,   // out of memory or an engine fatal error
    EXIT_STATUS_PREINIT     = 2,
    EXIT_STATUS_NO_DATA     = 3,
    EXIT_STATUS_GAME_ERROR  = 4,   // ExitWithError
    EXIT_STATUS_INPUT       = 5,
    EXIT_STATUS_ENGINE_INIT = 6,
};

struct VideoSettings {
    int32_t fullscreen, width, height, bpp;
};

typedef int32_t (*SetModeFunction)(int32_t fullscreen, int32_t width, int32_t height, int32_t bpp);

// Sets the configured mode, else walks the mode list windowed from the configured size (the
// whole list when that size is not in it), first at the configured depth and then at 8 bits.
// 0 with the mode that worked stored in *cfg (full screen left as it was); -1 when nothing
// worked or the list is empty.
int32_t SetModeWithFallback(VideoSettings *cfg, const VideoMode *modes, int32_t count, SetModeFunction setMode);

// The game's fatal error: logs, releases the mouse and leaves full screen, shows the message
// (unless it is empty or one space) and ends with EXIT_STATUS_GAME_ERROR.
[[noreturn]] void ExitWithError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats as ExitWithError does, into at most size - 1 characters (longer messages end "...").
void FormatErrorMessage(char *out, int32_t size, const char *format, va_list args);

// The message shown when no game data was found, naming where it goes and the options.
const char *NoGameDataMessage(const char *dataFolder);
// Shows (on standard error when there is no window), logs and ends with EXIT_STATUS_NO_DATA.
[[noreturn]] void ExitNoGameData(const char *dataFolder);

extern const char gameVersionText[];
