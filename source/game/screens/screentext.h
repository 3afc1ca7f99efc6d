// screentext.h: what the game draws over the view or on its own screens: tiles placed in
// the 320x200 layout with the game's flag bits, text in the game font and in the small 8x8
// font, the question box, and pictures composed inside tiles.
#pragma once
#include <cstdint>

#include "servicetable.h"

// Game flags of DrawHudTile.
enum : uint8_t {
    kHudCentred  = 0x01,
    kHudLayout   = 0x02,   // positions in the 320x200 layout, scaled to the screen
    kHudTranslucent = 0x04,
    kHudMirrorX  = 0x08,
    kHudMirrorY  = 0x10,
};
constexpr int16_t kSmallFontTile = 159;

// The screen-tile call everything here draws through (renderDrawScreenTile unless a test
// records the calls).
typedef void (*HudScreenTileDrawer)(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                                    uint8_t palette, int32_t flags, uint8_t alpha, uint8_t blend, int32_t x1,
                                    int32_t y1, int32_t x2, int32_t y2);
#define HUD_SCREEN_TILE_DRAWER_ENTRIES(X)                                                                    \
    X(void, hudScreenTileDrawer,                                                                             \
      (int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t palette,        \
       int32_t flags, uint8_t alpha, uint8_t blend, int32_t x1, int32_t y1, int32_t x2, int32_t y2),         \
      kServiceFilled)
DZ_SERVICE_GLOBALS(HudScreenTileDrawer, HUD_SCREEN_TILE_DRAWER_ENTRIES)

void    DrawHudTile(int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette);
// The tile of the game font's glyph for c; -1 for a character the font does not have.
int32_t GameFontGlyph(uint8_t c);
int32_t DrawGameText(int32_t x, int32_t y, const char *text, int8_t shade);   // x after the text
// The same text with each glyph handed to `drawTile` (a screen that draws through a table
// of its own).
typedef void (*HudTileDrawer)(int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette);
int32_t DrawGameTextWith(HudTileDrawer drawTile, int32_t x, int32_t y, const char *text, int8_t shade);
void    DrawTextLine(int32_t x, int32_t y, const char *text, int8_t shade);
int32_t GetGameTextWidth(const char *text);
void    DrawSmallFontText(int32_t x, int32_t y, const char *text, int16_t fontTile);
void    DrawSnakeCamCaption(void);
// Draws a box of lines and waits for one of the keys (0 accepts anything); the key's index.
// (keys is a full int: the last named argument before the variable ones must not be promoted.)
int32_t ShowQuestionBox(int16_t lines, int32_t keys, ...);
void    BlitTileIntoTile(int16_t source, int16_t destination, int32_t x, int32_t y);
int32_t DrawCharIntoTile(char c, int16_t destination, int32_t x, int32_t y);   // the advance

// The renderer's placement of the 320x200 layout over the whole screen, as the small font
// is drawn: a 16.16 layout position to the screen pixel it falls in, and a screen pixel to
// the layout position at its middle.
int32_t LayoutToScreenX(int32_t x);
int32_t LayoutToScreenY(int32_t y);
int32_t ScreenToLayoutX(int32_t x);
int32_t ScreenToLayoutY(int32_t y);
