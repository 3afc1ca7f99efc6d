// episode_picture.cpp: the episode's palette and its drawing kit.
#include "episode_picture.h"

#include <cstring>

namespace {

// Each ramp's brightest colour; the ramp runs from near black up to it.
const uint8_t kRampTops[16][3] = {
    {255, 255, 255}, {255, 40, 40},  {255, 150, 30}, {255, 240, 60},  {60, 230, 60},  {60, 240, 240},
    {70, 110, 255},  {190, 80, 255}, {190, 120, 60}, {240, 210, 150}, {255, 170, 40},  {40, 190, 160},
    {170, 180, 60},  {60, 70, 170},  {170, 255, 90}, {255, 255, 200},
};

// 5 x 7 glyphs, one byte a row, bit 4 the left column.
struct Glyph {
    char    c;
    uint8_t rows[7];
};
// Searched linearly by glyphRows. It holds only upper case, digits and punctuation, so lower case
// must be mapped before lookup.
const Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},        {'.', {0, 0, 0, 0, 0, 12, 12}},      {',', {0, 0, 0, 0, 12, 4, 8}},
    {'!', {4, 4, 4, 4, 4, 0, 4}},        {'?', {14, 17, 1, 2, 4, 0, 4}},      {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'+', {0, 4, 4, 31, 4, 4, 0}},       {':', {0, 12, 12, 0, 12, 12, 0}},    {'/', {1, 1, 2, 4, 8, 16, 16}},
    {'\'', {4, 4, 8, 0, 0, 0, 0}},       {'"', {10, 10, 0, 0, 0, 0, 0}},      {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},        {'=', {0, 0, 31, 0, 31, 0, 0}},      {'%', {24, 25, 2, 4, 8, 19, 3}},
    {'#', {10, 10, 31, 10, 31, 10, 10}}, {'<', {2, 4, 8, 16, 8, 4, 2}},       {'>', {8, 4, 2, 1, 2, 4, 8}},
    {'_', {0, 0, 0, 0, 0, 0, 31}},       {'*', {0, 4, 21, 14, 21, 4, 0}},     {'&', {12, 18, 20, 8, 21, 18, 13}},
    {'$', {4, 15, 20, 14, 5, 30, 4}},    {';', {0, 12, 12, 0, 12, 4, 8}},     {'@', {14, 17, 23, 21, 23, 16, 15}},
    {'[', {14, 8, 8, 8, 8, 8, 14}},      {']', {14, 2, 2, 2, 2, 2, 14}},      {'^', {4, 10, 17, 0, 0, 0, 0}},
};

}  // namespace

// Each ramp scales its top colour by level / 15, rounding down. For example, ramp 1 at level 6
// gives (255*6/15, 40*6/15, 40*6/15) = (102, 16, 16), and level 0 is always black. Colour 255 is
// then overwritten, so it no longer follows its ramp.
void episodeColours(uint8_t rgb[256][3])
{
    for (int32_t ramp = 0; ramp < 16; ramp++)
        for (int32_t level = 0; level < 16; level++)
            for (int32_t k = 0; k < 3; k++)
                rgb[ramp * 16 + level][k] = uint8_t(kRampTops[ramp][k] * level / 15);
    // The see-through colour is never shown; it stays apart from every other.
    rgb[255][0] = 255, rgb[255][1] = 0, rgb[255][2] = 255;
}

const uint8_t *glyphRows(char c)
{
    // Lower case is folded to upper case so it shares the capital glyphs.
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph &g : kGlyphs)
        if (g.c == c) return g.rows;
    // A null result makes text draw the cell's outline instead of a glyph.
    return nullptr;
}

// Each character takes 5 columns plus a 1-column gap, and the last gap is dropped. For example,
// "AB" is 2*6-1 = 11 and "" is 0.
int32_t textWidth(const std::string &s) { return s.empty() ? 0 : int32_t(s.size()) * 6 - 1; }

Picture::Picture(int32_t w, int32_t h, uint8_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

void Picture::set(int32_t x, int32_t y, uint8_t c)
{
    // Pixels are stored column-major at x*height+y. Out-of-range points are dropped silently, so
    // shapes may run past the edges.
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(x) * size_t(height) + size_t(y)] = c;
}

// Unlike set, this does no range check, so x and y must lie inside the picture.
uint8_t Picture::at(int32_t x, int32_t y) const { return pixels[size_t(x) * size_t(height) + size_t(y)]; }

void Picture::box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c)
{
    // Both corners are inclusive. If x0 > x1 or y0 > y1, nothing is drawn.
    for (int32_t x = x0; x <= x1; x++)
        for (int32_t y = y0; y <= y1; y++) set(x, y, c);
}

void Picture::frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c)
{
    // The outline is four one-pixel-wide boxes, and the corners are simply painted twice.
    box(x0, y0, x1, y0, c);
    box(x0, y1, x1, y1, c);
    box(x0, y0, x0, y1, c);
    box(x1, y0, x1, y1, c);
}

void Picture::disc(int32_t cx, int32_t cy, int32_t r, uint8_t c)
{
    // Scans the bounding square and keeps points within distance r of the centre. With r = 0 only
    // the centre pixel is set.
    for (int32_t x = cx - r; x <= cx + r; x++)
        for (int32_t y = cy - r; y <= cy + r; y++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
}

void Picture::bands(int32_t ramp, int32_t w, bool columns)
{
    for (int32_t x = 0; x < width; x++)
        for (int32_t y = 0; y < height; y++) {
            // k is the band number, and a width of 0 or less acts as 1. Levels follow 6 + (k%2)*4
            // + k%3, which repeats every six bands: 6, 11, 8, 10, 7, 12.
            const int32_t k = (columns ? x : y) / (w > 0 ? w : 1);
            set(x, y, rampColour(ramp, 6 + (k % 2) * 4 + (k % 3)));
        }
}

void Picture::text(int32_t x, int32_t y, const std::string &s, uint8_t c, int32_t scale)
{
    for (size_t i = 0; i < s.size(); i++) {
        const uint8_t *rows = glyphRows(s[i]);
        // Each character advances 6*scale pixels: 5 glyph columns plus a 1-column gap.
        const int32_t  left = x + int32_t(i) * 6 * scale;
        for (int32_t r = 0; r < 7; r++)
            for (int32_t col = 0; col < 5; col++) {
                // Column 0 reads bit 4, so the left column is the high bit. A missing glyph lights
                // only the border of the 5 x 7 cell.
                const bool on = rows ? (rows[r] >> (4 - col)) & 1 : (r == 0 || r == 6 || col == 0 || col == 4);
                // Each lit font pixel becomes a scale-by-scale square.
                if (on) box(left + col * scale, y + r * scale, left + col * scale + scale - 1, y + r * scale + scale - 1, c);
            }
    }
}

void Picture::centredText(int32_t y, const std::string &s, uint8_t c, int32_t scale)
{
    // Halves the space left beside the scaled text. For example, "THE BOOK" at scale 4 is
    // (8*6-1)*4 = 188 wide, so on 320 columns it starts at x = 66.
    text((width - textWidth(s) * scale) / 2, y, s, c, scale);
}

ArtTileLayout Picture::tile(uint32_t anim) const
{
    ArtTileLayout t;
    // Width and height narrow to int16_t, and the column-major pixels carry over unchanged.
    t.width  = int16_t(width);
    t.height = int16_t(height);
    t.anim   = anim;
    t.pixels = pixels;
    return t;
}
