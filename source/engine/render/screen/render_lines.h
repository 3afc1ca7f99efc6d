// render_lines.h: lines and points straight into the 8-bit frame: a sub-pixel line clipped
// to the view window and its column limits, a single point, and a whole-pixel line with an
// on/off pattern clipped to the 2D map view's drawing area.
#pragma once
#include <cstdint>

// Bit k decides pixel k of every run of 32 counted from the line's start; -1 is solid.
extern int32_t       linePattern;
// Entry k tests pixel k mod 32: 1 << k, and 0x7FFFFFFF for entry 31 (so bit 31 is never read).
extern const int32_t linePatternMasks[32];

// Ends in 1/4096 pixel; the colour's low byte goes through shade row 0 of palette 0.
void    renderDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
// The palette index in bits 24..31.
void    renderDrawLinePackedColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t packed);
// The colour written as it is.
void    renderDrawLineRaw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
void    renderPutPixel(int32_t x, int32_t row, uint8_t colour);
// Whole pixels; colour 0..255 opaque, -1..-255 blended through the first blend table.
// Returns 1 when drawn, 0 when the line lies wholly outside the drawing area.
int32_t renderDrawPatternLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
