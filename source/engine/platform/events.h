// events.h: the event pump, the one place that drains SDL's event queue: keys and typed
// text through the console into the keyboard state, mouse, joystick and controller input,
// window focus and moves; then it advances the engine clock.
#pragma once
#include <cstdint>

#include "servicetable.h"

union SDL_Event;

int32_t handleEvents(void);           // -1 when a quit was requested in this pass, else 0
int32_t sdlProcessEvents(void);
int32_t sdlHandleInputEvent(const SDL_Event *event);
int32_t keyEventsPending(void);       // 1 when a key press waits in SDL's queue

// What the pump asks of the console: its key handler (1 no console, -1 the toggle key,
// 2 the key is the game's, 0 the console took it), its character handler (the character,
// or 0 when the console took it) and its wheel scrolling.
#define CONSOLE_KEY_HANDLER_ENTRIES(X)                                         \
    X(int32_t, handleScanCode, (int32_t code, int32_t pressed), kServiceFilled) \
    X(int32_t, handleChar, (int32_t ch), kServiceFilled)                        \
    X(void, handleWheel, (void), kServiceFilled)
DZ_SERVICE_TABLE(ConsoleKeyHandlers, CONSOLE_KEY_HANDLER_ENTRIES)
// Installs handlers (none: the defaults); returns the previous ones.
ConsoleKeyHandlers eventSetConsoleHandlers(const ConsoleKeyHandlers *handlers);
