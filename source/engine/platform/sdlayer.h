// sdlayer.h: the process's start-up on SDL: hints, the key translation table, the
// optional redirection of standard output, and the platform start-up that the
// engine runs once (initsystem) with its exit hook.
#pragma once
#include <cstdint>

struct SDL_version;

// SDL scan code -> keyboard scan code (PC set 1, the numbering of every key in the
// program); 0 for keys the program ignores. Filled once at start; the event pump
// reads it for every key event.
enum { SDL_KEY_TABLE_SIZE = 512 };
extern uint8_t sdlKeyToScan[SDL_KEY_TABLE_SIZE];

// Set by initsystem when SDL's video cannot start: no modes, no gamma, no window.
extern uint8_t nonInteractive;
// Set with it when too few open files were left for the display's libraries (said then).
extern uint8_t displayOpenFilesRanOut;

void sdlSetHints(void);        // before any other SDL call
void sdlInitKeyTable(void);    // zeroes sdlKeyToScan and fills the known keys
// With KORVAX_LOGSTDOUT set to "TRUE" (any case), standard output and standard
// error go unbuffered to "stdout.txt" in folder (none or "": the current folder), when
// that is a file of the user's own or none yet (fileOpenOwnEmptied), beginning with what
// was printed before (the message log); else they stay as they are and standard error
// says why and what helps. Called once it is known whether anything is kept this run: a
// run that keeps nothing makes no stdout.txt.
void logStdoutToFile(const char *folder);

// CPU identification, the SDL version check, SDL video, the exit hook, the engine
// clock and the window title. 0 on success (also when video could not start), -1
// when the SDL library is too old.
int32_t initsystem(void);
// Whether the video driver SDL started puts a window on a screen: the drivers that draw
// nowhere count only when a driver was asked for (requested: SDL's video-driver hint).
bool sdlVideoDriverShows(const char *driver, const char *requested);
// 0 when the linked SDL is at least 2.0.5, else -1 (with a message).
int32_t sdlCheckVersion(void);
// The exit hook: closes the input devices, then SDL; nothing once the display is gone.
void systemShutdown(void);

// How sdlCheckVersion learns the linked version (SDL_GetVersion); tests put in others.
typedef void (*SdlVersionQuery)(SDL_version *version);
SdlVersionQuery sdlSetVersionQuery(SdlVersionQuery query);   // returns the previous one
