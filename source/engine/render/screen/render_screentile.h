// render_screentile.h: tiles drawn straight onto the frame (status bar, weapon, HUD, menus,
// title pictures): placed by position, zoom and angle, optionally from the 320 x 200
// virtual screen, clipped to a rectangle and drawn opaque, masked or translucent.
#pragma once
#include <cstdint>

// Screen-tile flags: one 32-bit word, shared by every caller and by the permanent queue.
enum : int32_t {
    SCREENTILE_TRANSLUCENT = 0x1,
    SCREENTILE_VIRTUAL = 0x2,       // position in the 320 x 200 virtual screen
    SCREENTILE_YFLIP = 0x4,
    SCREENTILE_NOCLIP = 0x8,        // not clipped to the 3D view's column limits; see the transform
    SCREENTILE_TOPLEFT = 0x10,      // origin at the tile's top-left corner
    SCREENTILE_REVERSE = 0x20,      // with 0x1: the drawn pixel is the high byte of the blend index
    SCREENTILE_OPAQUE = 0x40,       // index 255 drawn as a colour; covers queued tiles
    SCREENTILE_PERMANENT = 0x80,    // also queued for the other display pages
    SCREENTILE_ALIGNLEFT = 0x100,
    SCREENTILE_ALIGNRIGHT = 0x200,  // both: the virtual screen spans the full width
    SCREENTILE_STRETCH = 0x400,     // the view's own aspect instead of a 4:3 box
    SCREENTILE_HALFSHIFT = 0x40000000,
};

// The virtual screen's 16.16 scale and the 16.16 offset added to every virtual y (the
// engine's screen-tile scaling, screenTileYXAspect and screenTileYOffset, render_state.h).

// The position and size transform: x, y and zoom in and out (16.16), the clip rectangle as
// the sums x1 + x2 and y1 + y2, and the 16.16 aspect pair applied to horizontal distances.
// Returns 0, or -1 when the results leave 32 bits or the scale is not positive.
int32_t classicScaleScreenTile(int32_t *x, int32_t *y, int32_t *zoom, int32_t flags, int32_t x1PlusX2,
                               int32_t y1PlusY2, int32_t *yxAspect, int32_t *xyAspect);

// Draws the tile into the locked frame. The caller has resolved animation and links; the
// tile, its size, the clip rectangle and the zoom are checked again here all the same.
void classicDrawScreenTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                           uint8_t palette, int32_t flags, uint8_t alpha, uint8_t blend, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2);

// Nonzero draws upright opaque and masked tiles with the per-column loops too instead of
// the four-column wall loops (the two give the same pixels; tests compare them).
void classicScreenTileUseGeneralPath(int32_t general);
