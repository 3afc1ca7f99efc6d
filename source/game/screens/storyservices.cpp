// storyservices.cpp: the story screens' outside calls, filled with the game's own modules
// (event pump, clock, presentation, HUD and screen tiles, palette files and fades, local
// sounds and music, the view window, and the game view at a level's end).
#include "storyservices.h"

#include <cstring>

#include "events.h"
#include "gamekeys.h"
#include "gameview.h"
#include "localinput.h"
#include "mapview.h"
#include "input.h"
#include "mainmenu.h"
#include "musictrack.h"
#include "palfx.h"
#include "render_screen.h"
#include "render_screentile.h"
#include "screentext.h"
#include "render_view.h"
#include "sequence.h"
#include "sound.h"
#include "startup.h"
#include "status.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "viewwindow.h"

static int32_t ticks(void) { return timerTickCount; }

static void screenTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t palette,
                       int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    renderDrawScreenTile(x, y, zoom, angle, tile, shade, palette, flags, 0, 0, x1, y1, x2, y2);
}

// The end of a level shows the game once more as it was left, in first person, without the map.
static void levelEndView(void)
{
    DrawBorderIfNeeded();
    status_Refresh();
    RenderGameView(65536);
}
static void leaveViews(void)
{
    bChaseCamera = 0;
    nMapMode     = 0;
}
static int32_t  paletteFile(int32_t n) { return LoadPaletteFile(n) >= 0; }
static void     playTrack(int32_t track, int32_t loop) { PlayMusicTrack(track, loop); }
// PlayLocalSound goes back to channel 0 by itself after playing.
static void playLocal(int32_t staticSound, int32_t channel)
{
    if (staticSound < 0 || staticSound >= kStaticSoundCount) return;
    nLocalChannel = channel;
    PlayLocalSound(StaticSounds[staticSound], 0);
}

static void getView(int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    *x1 = viewWindowX1, *y1 = viewWindowY1, *x2 = viewWindowX2, *y2 = viewWindowY2;
}

static const StoryServices kDefaults = {
    handleEvents, ticks, renderPresentFrame, ClearView, DrawHudTile, screenTile, DrawMenuBackground,
    paletteFile, FadeOutToBlack, FadeInFromBlack, FadeInPalette, FadeUpToWhite, BlackPalette, ResetGamePalette,
    FindDarkestColor, StopAllSounds, playLocal, LocalSoundPlaying, PlayLaughSound, PlayLaughSoundHigh,
    MusicTrackPlaying, FadeOutMusic, playTrack,
    SetFullScreenView, RestoreViewWindow, renderSetViewWindow, getView, levelEndView, leaveViews, LeaveGame,
};

StoryServices storyServices = kDefaults;
void SetDefaultStoryServices(void) { storyServices = kDefaults; }

StoryKeptView storyKeepView(void)
{
    StoryKeptView kept;
    storyServices.getViewWindow(&kept.x1, &kept.y1, &kept.x2, &kept.y2);
    kept.frameWidth  = xdim;
    kept.frameHeight = ydim;
    kept.gameWindowActive = bViewWindowActive;
    return kept;
}

void storyPutBackView(const StoryKeptView &kept)
{
    if (kept.frameWidth == xdim && kept.frameHeight == ydim) {
        storyServices.setViewWindow(kept.x1, kept.y1, kept.x2, kept.y2);
        bViewWindowActive = kept.gameWindowActive;
    } else {
        storyServices.restoreViewWindow();
    }
}

void storyClearKeys(void)
{
    ClearKeyState();
    keyFlushScans();
}

int32_t storyDrawText(int32_t x, int32_t y, const char *text, int8_t shade)
{
    return DrawGameTextWith(storyServices.drawHudTile, x, y, text, shade);
}

void storyDrawTextLine(int32_t x, int32_t y, const char *text, int8_t shade)
{
    if (y >= -15 && y <= 199) storyDrawText(x, y, text, shade);
}
