// render_tiletext.h: text whose characters are tiles, measured and drawn glyph by glyph as
// screen tiles, with line breaks, alignment, justification, rotation and a zoom.
#pragma once
#include <cstdint>

#include "servicetable.h"

// Text values: below 0x8000 a glyph tile; from 0x8000 control codes (see the .cpp).
struct ScreenTextRecord {
    const int16_t *text;    // null: no text
    int32_t length;         // values; a value of 0 also ends the text
    int32_t x, y;           // anchor, 16.16 pixels
    int32_t spaceWidth;     // 16.16 texels, like every metric below (scaled by zoom)
    int32_t lineHeight;     // height of a space, least advance of a line break
    int32_t gapX;           // after each glyph; with layout 0x200 the justified line width
    int32_t gapY;           // after each line; with layout 0x800 the justified block height
    int32_t fixedWidth;     // advance of the value after the fixed-width code
    int32_t clipX1, clipY1, clipX2, clipY2;
    int32_t zoom;           // 16.16
    int32_t tileFlags;      // screen-tile flags of every glyph
    int32_t layoutFlags;
    int16_t angle;          // of the baseline
    int32_t centreOffsetY;  // starting vertical offset when glyphs are centred (layout 0x800000)
    int32_t alpha;          // 0..255, or negative: translucent through blend table -alpha
    int16_t glyphAngle;     // added to angle for each glyph
    int8_t  shade;
    uint8_t palette;
};

enum : int32_t {
    TEXT_RIGHT = 0x1,           // lines end at the anchor
    TEXT_CENTRE = 0x2,          // lines centred on the anchor
    TEXT_BOTTOM = 0x4,          // the block's bottom at the anchor
    TEXT_MIDDLE = 0x8,          // the block centred vertically
    TEXT_GAPONLY = 0x100,       // every value advances by the gap alone
    TEXT_JUSTIFY = 0x200,       // lines justified to gapX
    TEXT_LINEGAPONLY = 0x400,   // lines advance by the gap alone
    TEXT_JUSTIFYBLOCK = 0x800,  // the block justified to gapY
    TEXT_CENTREGLYPHS = 0x800000,
};

struct ScreenTextSize {
    int32_t width, height;   // 16.16
};

ScreenTextSize screenTextGetSize(const ScreenTextRecord &record);
// Draws the text; returns the width and height its layout used.
ScreenTextSize screenTextDraw(const ScreenTextRecord &record);
// A copy moved by (dx, dy) texels with shade 127 in shadowPalette first, then the text.
ScreenTextSize screenTextDrawShadowed(const ScreenTextRecord &record, int32_t dx, int32_t dy, uint8_t shadowPalette);

// Where the glyphs go: renderDrawScreenTile unless a test puts in its own.
#define SCREEN_TEXT_TILE_DRAWER_ENTRIES(X)                                                                  \
    X(void, screenTextTileDrawer,                                                                           \
      (int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t palette,       \
       int32_t flags, uint8_t alpha, uint8_t blend, int32_t x1, int32_t y1, int32_t x2, int32_t y2),        \
      kServiceFilled)
DZ_SERVICE_GLOBALS(ScreenTextTileDrawer, SCREEN_TEXT_TILE_DRAWER_ENTRIES)
