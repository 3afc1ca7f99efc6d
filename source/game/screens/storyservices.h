// storyservices.h: what the story screens (cinemas, the level map, the intro, the credits
// and the last level's message) call outside themselves, as one table: the event pump and
// clock, drawing in the 320 x 200 layout, fades, sounds and music, and the view window.
// Modules that provide an operation put it in here at start-up; tests put in their own.
#pragma once
#include <cstdint>

struct StoryServices {
    // Outside world.
    int32_t (*handleEvents)(void);   // -1 when the window is to close
    int32_t (*clock)(void);          // engine ticks, 120 a second
    void (*present)(void);
    void (*clearScreen)(int32_t colour);   // -1: the background colour
    // The 320 x 200 layout.
    void (*drawHudTile)(int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette);
    void (*drawScreenTile)(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                           uint8_t palette, int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void (*drawMenuBackground)(void);
    // Palette.
    int32_t (*loadPaletteFile)(int32_t n);   // 1 when loaded as the fade target
    void (*fadeOutToBlack)(int32_t withMusic);
    void (*fadeInFromBlack)(void);
    void (*fadeInPalette)(void);
    void (*fadeUpToWhite)(void);
    void (*blackPalette)(void);
    void (*resetGamePalette)(void);
    void (*findDarkestColor)(int32_t palette);
    // Sound and music.
    void (*stopAllSounds)(void);
    void (*playLocalSound)(int32_t staticSound, int32_t channel);   // on that local channel
    int32_t (*localSoundPlaying)(void);
    void (*playLaughSound)(void);
    void (*playLaughSoundHigh)(void);
    int32_t (*musicTrackPlaying)(void);
    int32_t (*fadeOutMusic)(void);
    void (*playMusicTrack)(int32_t track, int32_t loop);
    // View window and the game around the screens.
    void (*setFullScreenView)(void);
    void (*restoreViewWindow)(void);
    void (*setViewWindow)(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void (*getViewWindow)(int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
    void (*drawLevelEndView)(void);   // border, status bar and one view frame
    void (*leaveViews)(void);         // third-person camera and overhead map off
    void (*leaveGame)(void);
};
extern StoryServices storyServices;
void SetDefaultStoryServices(void);

// The key state cleared, queued scan codes too; game-font text drawn through the table's
// HUD-tile call (a line only when -15 <= y <= 199).
void    storyClearKeys(void);
int32_t storyDrawText(int32_t x, int32_t y, const char *text, int8_t shade);
void    storyDrawTextLine(int32_t x, int32_t y, const char *text, int8_t shade);
