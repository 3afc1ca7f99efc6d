// drawref.h: the pattern line, the 2D view's circles and the whole 2D map view drawn a second
// way, plainly and slowly, from their rules into a frame of the test's own: the references that
// the drawers' tests compare the program's pixels with.
#pragma once
#include <cstdint>

// Frame pixel (x, y) is pixels[y * pitch + x]; the 2D area is its top areaHeight rows (never
// more than ydim).
struct RefFrame {
    uint8_t       *pixels = nullptr;
    int32_t        pitch = 0, xdim = 0, ydim = 0, areaHeight = 0;
    const uint8_t *blend = nullptr;   // the first blend table, read by translucent colours
    uint8_t       &at(int32_t x, int32_t y) { return pixels[int64_t(y) * pitch + x]; }
};

// The whole-pixel line of the 2D area with linePattern as it stands; 1 when drawn, 0 when it
// lies wholly outside the area.
int32_t refPatternLine(RefFrame &f, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t colour);
// A round circle for aspect 16384, else 32 sides of pattern lines.
void    refCircle(RefFrame &f, int32_t x, int32_t y, int32_t radius, int32_t aspect, int32_t colour);
// The 2D view of the world, with the view settings, editor state and tile colour cache as they
// stand (the cache is read, not written).
void    refMap2dScreen(RefFrame &f, int32_t x, int32_t y, int32_t z, int16_t sector, int16_t angle, int32_t zoom,
                       int16_t gridLevel);
