// episode_picture.h: the synthetic episode's colours and a small drawing kit for its tiles:
// a palette of sixteen ramps, filled and framed boxes, discs, stripes and text in a built-in
// 5 x 7 bitmap font, kept column-major as tiles are stored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "artfile.h"

// Sixteen ramps of sixteen colours, darkest first: colour ramp * 16 + level. Ramp 0 is grey
// (colour 0 black, 15 white); colour 255 stays the see-through colour of masked tiles. The
// menu's fire burns in colours 159..175: the ember ramp (10) runs from black to orange there.
enum EpisodeRamp : uint8_t {
    kRampGrey, kRampRed, kRampOrange, kRampYellow, kRampGreen, kRampCyan, kRampBlue, kRampPurple,
    kRampBrown, kRampSand, kRampEmber, kRampTeal, kRampOlive, kRampNavy, kRampLime, kRampFire,
};
constexpr uint8_t kClear = 255;
inline uint8_t rampColour(int32_t ramp, int32_t level)
{
    level = level < 0 ? 0 : level > 15 ? 15 : level;
    const int32_t c = (ramp & 15) * 16 + level;
    return uint8_t(c == 255 ? 254 : c);   // the top of the last ramp is the see-through colour
}

// The 256 colours as 8-bit red, green, blue.
void episodeColours(uint8_t rgb[256][3]);

struct Picture {
    int32_t              width = 0, height = 0;
    std::vector<uint8_t> pixels;   // column-major

    Picture(int32_t w, int32_t h, uint8_t fill = kClear);
    void    set(int32_t x, int32_t y, uint8_t c);
    uint8_t at(int32_t x, int32_t y) const;
    void    box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c);            // filled, inclusive
    void    frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c);          // outline
    void    disc(int32_t cx, int32_t cy, int32_t r, uint8_t c);
    // Shaded bands across the whole picture (vertical when columns, else horizontal).
    void    bands(int32_t ramp, int32_t width, bool columns);
    // Text in the 5 x 7 font at a whole-number scale, left-top at (x, y); lower case is drawn
    // as upper case, unknown characters as a box.
    void    text(int32_t x, int32_t y, const std::string &s, uint8_t c, int32_t scale = 1);
    // Centred on the picture's width at row y.
    void    centredText(int32_t y, const std::string &s, uint8_t c, int32_t scale = 1);
    ArtTileLayout tile(uint32_t anim = 0) const;
};

// The width of s in the 5 x 7 font at scale 1 (6 columns a character, no trailing gap).
int32_t textWidth(const std::string &s);
// The 7 rows of a character (bit 4 the left column); null when the font lacks it.
const uint8_t *glyphRows(char c);
