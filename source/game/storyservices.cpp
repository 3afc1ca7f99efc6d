// storyservices.cpp: the story screens' outside calls, filled with what the game already
// has (event pump, clock, presentation, screen tiles, palette resets, sound stops, music
// fades) and plain engine forms for the rest until their modules put in their own.
#include "storyservices.h"

#include <cstring>

#include "events.h"
#include "input.h"
#include "mainmenu.h"
#include "musictrack.h"
#include "palfx.h"
#include "render_screen.h"
#include "render_screentile.h"
#include "render_text.h"
#include "render_view.h"
#include "sequence.h"
#include "sound.h"
#include "startup.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "viewwindow.h"

static int32_t ticks(void) { return timerTickCount; }

// Game flags: 1 centred on its offsets, 2 placed in the 320 x 200 layout, 4 translucent,
// 8 mirrored left-right, 0x10 mirrored top-bottom.
static void hudTile(int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette)
{
    // Without flag 1 the tile is placed by its top-left corner.
    int32_t f = (flags & 1) ? 0 : SCREENTILE_TOPLEFT;
    if (flags & 2) f |= SCREENTILE_VIRTUAL;
    if (flags & 4) f |= SCREENTILE_TRANSLUCENT;
    int16_t angle = 0;
    if (flags & 0x10) f ^= SCREENTILE_YFLIP;
    // Left-right mirroring is angle 1024 combined with a toggle of the Y flip; with both 8 and
    // 0x10 set, the two toggles cancel and only the angle remains.
    if (flags & 8) {
        angle = 1024;
        f ^= SCREENTILE_YFLIP;
    }
    // Positions are shifted by 16 to match the zoom of 65536, and the clip is the whole screen.
    renderDrawScreenTile(x << 16, y << 16, 65536, angle, tile, shade, palette, f, 0, 0, 0, 0, xdim - 1, ydim - 1);
}

static void screenTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t palette,
                       int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    renderDrawScreenTile(x, y, zoom, angle, tile, shade, palette, flags, 0, 0, x1, y1, x2, y2);
}

static int32_t  paletteFileNone(int32_t) { return 0; }
static void     noArg(void) {}
static void     intArg(int32_t) {}
static void     playLocalNone(int32_t, int32_t) {}
static int32_t  noneActive(void) { return 0; }
static void     playTrackNone(int32_t, int32_t) {}

// savedY2 = -1 means nothing is saved; the other three start at 0.
static int32_t savedX1, savedY1, savedX2, savedY2 = -1;
static void fullScreen(void)
{
    // Only the first call saves, so repeated calls keep the window from before the first one.
    if (savedY2 < 0) savedX1 = viewWindowX1, savedY1 = viewWindowY1, savedX2 = viewWindowX2, savedY2 = viewWindowY2;
    renderSetViewWindow(0, 0, xdim - 1, ydim - 1);
}
static void restoreView(void)
{
    if (savedY2 >= 0) renderSetViewWindow(savedX1, savedY1, savedX2, savedY2);
    // Cleared, so a second restore does nothing.
    savedY2 = -1;
}
static void getView(int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    *x1 = viewWindowX1, *y1 = viewWindowY1, *x2 = viewWindowX2, *y2 = viewWindowY2;
}

// Filled by position, so the entries must follow the order of StoryServices' members.
static const StoryServices kDefaults = {
    handleEvents, ticks, renderPresentFrame, ClearView, hudTile, screenTile, DrawMenuBackground,
    paletteFileNone, intArg, noArg, noArg, noArg, noArg, ResetGamePalette, FindDarkestColor,
    StopAllSounds, playLocalNone, noneActive, noArg, noArg, MusicTrackPlaying, FadeOutMusic, playTrackNone,
    fullScreen, restoreView, renderSetViewWindow, getView, noArg, noArg, LeaveGame,
};

StoryServices storyServices = kDefaults;
void SetDefaultStoryServices(void) { storyServices = kDefaults; }

void storyClearKeys(void)
{
    // Typed characters, queued scan codes and every key's held state are all cleared, so no key
    // reads as pressed afterwards.
    keyFlushChars();
    keyFlushScans();
    memset(keyStatus, 0, sizeof keyStatus);
}

static int16_t glyphTile(char c)
{
    // Characters below space have no glyph; 'A' (65) is frame 33.
    const int32_t frame = uint8_t(c) - 32;
    return frame < 0 ? int16_t(-1) : GetSeqPicnum(69, 0, int16_t(frame));
}
static int32_t tileWidth(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tileSizes[tile].width : 0; }

int32_t storyTextWidth(const char *text)
{
    int32_t w = 0;
    // Each character adds its glyph's width plus a 1-pixel gap; a character with no glyph adds
    // only the 1.
    for (; *text; text++) w += tileWidth(glyphTile(*text)) + 1;
    return w;
}

int32_t storyDrawText(int32_t x, int32_t y, const char *text, int8_t shade)
{
    for (; *text; text++) {
        const int16_t g = glyphTile(*text);
        if (g < 0) continue;
        // Flag 2 places the text in the 320 x 200 layout, drawn from the top-left.
        storyServices.drawHudTile(x, y, g, shade, 2, 0);
        x += tileWidth(g) + 1;
    }
    return x;
}

void storyDrawTextLine(int32_t x, int32_t y, const char *text, int8_t shade)
{
    // Only lines with y from -15 to 199 are drawn, so a line partly above the top still shows.
    if (y >= -15 && y <= 199) storyDrawText(x, y, text, shade);
}

int32_t storyDrawCharIntoTile(char c, int16_t tile, int32_t x, int32_t y)
{
    // A space draws nothing and advances 4.
    if (c == ' ') return 4;
    const int32_t base = glyphTile(char(c >= 'a' && c <= 'z' ? c - 32 : c));
    if (base < 0) return 1;
    const int32_t glyph = base + 102;
    if (glyph >= MAXTILES || tile < 0 || tile >= MAXTILES) return 1;
    // The glyph's pixels are loaded on first use.
    if (!tileData[glyph]) tileLoad(int16_t(glyph));
    const int32_t gw = tileSizes[glyph].width, gh = tileSizes[glyph].height;
    const int32_t tw = tileSizes[tile].width, th = tileSizes[tile].height;
    const uint8_t *src = tileData[glyph];
    uint8_t       *dst = tileData[tile];
    // Clipped to the destination; index 255 is see-through.
    if (src && dst)
        for (int32_t i = 0; i < gw; i++) {
            if (x + i < 0 || x + i >= tw) continue;
            for (int32_t j = 0; j < gh; j++) {
                if (y + j < 0 || y + j >= th) continue;
                // Tiles are stored column by column, so pixel (i, j) sits at i * height + j.
                const uint8_t p = src[int64_t(i) * gh + j];
                if (p != 255) dst[int64_t(x + i) * th + y + j] = p;
            }
        }
    // The advance is the glyph's width plus 1; a character without a glyph returns 1.
    return gw + 1;
}
