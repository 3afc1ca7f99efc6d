// render_support.h: small synthetic palettes and tiles for the renderer tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette.h"
#include "render_state.h"
#include "tiles.h"

// Installs palettes 0 and 1 with four shade rows each (row r maps colour c to
// (c * (2r + 1) + r) & 255, palette 1 adds 1) and a blend table whose two operands
// are not interchangeable; frees them and restores the shade count when it goes.
class RenderTestPalette {
public:
    RenderTestPalette();
    ~RenderTestPalette();
    RenderTestPalette(const RenderTestPalette &) = delete;
    RenderTestPalette &operator=(const RenderTestPalette &) = delete;

    const uint8_t *shades(int32_t palette, int32_t row) const { return palookup[palette] + row * 256; }
    // Palettes 0 and 1 made again with `rows` shade rows (the game's tables have 64), row r
    // mapping colour c to (c + r) & 255, palette 1 adding 128: four rows cannot show a shade
    // offset that the last row clamps anyway.
    void setShadeRows(int32_t rows);
    // A shade row that maps every colour to itself.
    const uint8_t *identity() const { return identity_.data(); }

private:
    std::vector<uint8_t> identity_;
    std::vector<uint8_t> blend_;
    int16_t  savedShades_;
    uint8_t *savedBlend_;
};

// A column-major tile of seeded random texels; with holes, about one texel in five is
// the transparent colour 255.
struct RenderTestTile {
    int32_t width, height;
    std::vector<uint8_t> pixels;
    RenderTestTile(int32_t w, int32_t h, uint32_t seed, bool holes = false);
    uint8_t *column(int32_t c) { return pixels.data() + size_t(c) * size_t(height); }
};

// Tiles put straight into the tile tables with pixels owned here (so nothing is loaded
// from files); the entries (a voxel model drawn for one among them) are emptied again when
// it goes.
class RenderTestTiles {
public:
    RenderTestTiles() = default;
    ~RenderTestTiles();
    RenderTestTiles(const RenderTestTiles &) = delete;
    RenderTestTiles &operator=(const RenderTestTiles &) = delete;

    // A w x h tile of one colour; returns its column-major pixels for further painting
    // (then tileFillOverrun, when the spare bytes after them matter).
    uint8_t *add(int32_t tile, int32_t w, int32_t h, uint8_t colour = 0);
    // Texel (c, r) = c & 255: the column index.
    void     addColumns(int32_t tile, int32_t w, int32_t h);
    // Texel (c, r) = r & 255: the row index.
    void     addRows(int32_t tile, int32_t w, int32_t h);
    void     clear();

private:
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> tiles_;
};

// The shade rows of RenderTestPalette leave these colours apart at every row: 7 x (2r + 1)
// + r lands on 7, 22, 37, 52 and never on 0 or the guard sentinel.
constexpr uint8_t kRenderTestTileColour = 7;
