// fatalerror.h: the game's fatal error, which any module of the game may end the program with,
// and the exit statuses of the whole program that it and the shell's endings use.
#pragma once
#include <cstdarg>
#include <cstdint>

// Exit statuses of the whole program.
enum {
    EXIT_STATUS_QUIT        = 0,
    EXIT_STATUS_FATAL       = 1,   // out of memory or an engine fatal error
    EXIT_STATUS_PREINIT     = 2,
    EXIT_STATUS_NO_DATA     = 3,
    EXIT_STATUS_GAME_ERROR  = 4,   // ExitWithError
    EXIT_STATUS_INPUT       = 5,
    EXIT_STATUS_ENGINE_INIT = 6,
    EXIT_STATUS_NOT_SAVED   = 7,   // the normal quit, but its settings could not all be written
};

// The program's version, in the title of every box it shows.
extern const char gameVersionText[];

// The game's fatal error: logs, releases the mouse and leaves full screen, shows the message
// (unless it is empty or one space) and ends with EXIT_STATUS_GAME_ERROR.
[[noreturn]] void ExitWithError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats as ExitWithError does, into at most size - 1 characters (longer messages end "...").
void FormatErrorMessage(char *out, int32_t size, const char *format, va_list args);
