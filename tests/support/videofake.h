// videofake.h: a display with a known list of modes and a gamma ramp that records what is set,
// for the tests of the video layer and the renderer; a reset of every video value between
// tests, and a reader of the message log.
#pragma once
#include <SDL.h>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct FakeDisplay {
    std::vector<SDL_DisplayMode>         modes;     // SDL's order: mode 0 is the desktop's
    SDL_DisplayMode                      current;   // the display's current mode
    int                                  closestRefresh = 60;   // refresh rate of the closest mode
    int                                  gammaResult = 0;       // what setting a ramp returns
    std::vector<std::array<uint16_t, 256>> rampsSet;            // red tables set, in order
    uint16_t                             desktopRamp = 0x1234;  // every entry of the ramp read
};
extern FakeDisplay fakeDisplay;

SDL_DisplayMode displayMode(int width, int height, int refresh = 60);
// Puts the fake in place of SDL's displays (the window itself still comes from SDL's driver).
void installFakeDisplay(const std::vector<SDL_DisplayMode> &modes);
void removeFakeDisplay(void);

// Starts SDL's video (the dummy driver unless one is set) and the division tables.
void startVideoForTests(void);
// No window, no surface, no mode, settings at their defaults.
void resetVideo(void);

// Everything printed to the message log after mark (messageMark() taken before).
int32_t     messageMark(void);
std::string messagesSince(int32_t mark);
