// storyservices.h: what the story screens (cinemas, the level map, the intro, the credits
// and the last level's message) call outside themselves, as one table: the event pump and
// clock, drawing in the 320 x 200 layout, fades, sounds and music, and the view window.
// Modules that provide an operation put it in here at start-up; tests put in their own.
#pragma once
#include <cstdint>

#include "servicetable.h"

#define STORY_SERVICE_ENTRIES(X)                                                                                 \
    /* Outside world. */                                                                                          \
    X(int32_t, handleEvents, (void), kServiceFilled)   /* -1 when the window is to close */                        \
    X(int32_t, clock, (void), kServiceFilled)          /* engine ticks, 120 a second */                            \
    X(void, present, (void), kServiceFilled)                                                                      \
    X(void, clearScreen, (int32_t colour), kServiceFilled)   /* -1: the background colour */                      \
    /* The 320 x 200 layout. */                                                                                   \
    X(void, drawHudTile, (int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette),       \
      kServiceFilled)                                                                                              \
    X(void, drawScreenTile,                                                                                       \
      (int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t palette,            \
       int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2),                                            \
      kServiceFilled)                                                                                              \
    X(void, drawMenuBackground, (void), kServiceFilled)                                                           \
    /* Palette. */                                                                                                \
    X(int32_t, loadPaletteFile, (int32_t n), kServiceFilled)   /* 1 when loaded as the fade target */             \
    X(void, fadeOutToBlack, (int32_t withMusic), kServiceFilled)                                                  \
    X(void, fadeInFromBlack, (void), kServiceFilled)                                                              \
    X(void, fadeInPalette, (void), kServiceFilled)                                                                \
    X(void, fadeUpToWhite, (void), kServiceFilled)                                                                \
    X(void, blackPalette, (void), kServiceFilled)                                                                 \
    X(void, resetGamePalette, (void), kServiceFilled)                                                             \
    X(void, findDarkestColor, (int32_t palette), kServiceFilled)                                                  \
    /* Sound and music. */                                                                                        \
    X(void, stopAllSounds, (void), kServiceFilled)                                                                \
    X(void, playLocalSound, (int32_t staticSound, int32_t channel), kServiceFilled)   /* on that local channel */ \
    X(int32_t, localSoundPlaying, (void), kServiceFilled)                                                         \
    X(void, playLaughSound, (void), kServiceFilled)                                                               \
    X(void, playLaughSoundHigh, (void), kServiceFilled)                                                           \
    X(int32_t, musicTrackPlaying, (void), kServiceFilled)                                                         \
    X(int32_t, fadeOutMusic, (void), kServiceFilled)                                                              \
    X(void, playMusicTrack, (int32_t track, int32_t loop), kServiceFilled)                                        \
    /* View window and the game around the screens. */                                                            \
    X(void, setFullScreenView, (void), kServiceFilled)   /* the whole screen; the game keeps its window */        \
    X(void, restoreViewWindow, (void), kServiceFilled)   /* the game's own window back */                         \
    X(void, setViewWindow, (int32_t x1, int32_t y1, int32_t x2, int32_t y2), kServiceFilled)                      \
    X(void, getViewWindow, (int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2), kServiceFilled)                  \
    X(void, drawLevelEndView, (void), kServiceFilled)   /* border, status bar and one view frame */               \
    X(void, leaveViews, (void), kServiceFilled)         /* third-person camera and overhead map off */            \
    X(void, leaveGame, (void), kServiceFilled)
DZ_SERVICE_TABLE(StoryServices, STORY_SERVICE_ENTRIES)
extern StoryServices storyServices;
void SetDefaultStoryServices(void);

// A screen that takes the whole screen keeps the renderer's window it found, with the frame it
// was in, and puts it back when it ends. Nothing is kept beyond the screen: the next one finds
// whatever window the game has then. The console runs while the screens pump events, so a
// video mode may change meanwhile; the kept window then belongs to another frame, and the
// game's own window, which the mode change fitted to the new frame, comes back instead.
// Whether the game had its window (what a question box puts back) comes back with it.
struct StoryKeptView {
    int32_t x1, y1, x2, y2;
    int32_t frameWidth, frameHeight;
    int16_t gameWindowActive;
};
StoryKeptView storyKeepView(void);
void          storyPutBackView(const StoryKeptView &kept);

// The key state cleared, queued scan codes too; game-font text drawn through the table's
// HUD-tile call (a line only when -15 <= y <= 199).
void    storyClearKeys(void);
int32_t storyDrawText(int32_t x, int32_t y, const char *text, int8_t shade);
void    storyDrawTextLine(int32_t x, int32_t y, const char *text, int8_t shade);
