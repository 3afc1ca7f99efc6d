// render_text.h: text from the two built-in fonts straight into the 8-bit frame, and the
// clears of the whole frame or the view window.
#pragma once
#include <cstdint>

// 256 glyphs of 8 row bytes, top first, bit 7 the leftmost pixel. The 4x6 font's cell is
// bits 6..3 of rows 0..7, its shapes in rows 1..6.
struct TextFont {
    uint8_t glyph[256][8];
};
extern const TextFont textFont8x8, textFont4x6;

// Draws text with its cell's top-left corner at (x, y) in palette index colour; a background
// of 0 or more fills the cell's clear pixels, below 0 leaves them alone. "^" and one to three
// digits switch the colour (unless the colour is 0); the text stops at the frame's right edge.
// small != 0 selects the 4x6 font, whose cell starts one column left of x.
void renderPrintText(int32_t x, int32_t y, int16_t colour, int16_t background, const char *text, uint8_t small);

// As above, with line feeds, colour codes through color2dIndex ("^n", "^n,m", "^O" resets),
// flags 0x1 small font, 0x2 drop shadow, 0x4 codes change nothing; a background below -1 is a
// translucent one through the first blend table. Returns the pen's x after the last character,
// or 0 when a line falls wholly below the frame.
int32_t renderPrintColoredText(int32_t x, int32_t y, int16_t colour, int16_t background, const char *text,
                               int32_t flags);

void renderClearScreen(int32_t colour);              // the whole frame, then the game's clock
void renderClearScreenInGameMode(int32_t colour);    // only in the game's 3D mode
void renderClearViewWindow(int32_t colour);          // -1 means 0; outside the 3D mode only -1 clears
