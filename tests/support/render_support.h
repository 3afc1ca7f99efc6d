// render_support.h: small synthetic palettes and tiles for the renderer tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette.h"
#include "render_state.h"

// Installs palettes 0 and 1 with four shade rows each (row r maps colour c to
// (c * (2r + 1) + r) & 255, palette 1 adds 1) and a blend table whose two operands
// are not interchangeable; restores the previous tables when it goes.
class RenderTestPalette {
public:
    RenderTestPalette();
    ~RenderTestPalette();
    RenderTestPalette(const RenderTestPalette &) = delete;
    RenderTestPalette &operator=(const RenderTestPalette &) = delete;

    const uint8_t *shades(int32_t palette, int32_t row) const { return tables_[palette].data() + row * 256; }
    // A shade row that maps every colour to itself.
    const uint8_t *identity() const { return identity_.data(); }

private:
    std::vector<uint8_t> tables_[2];
    std::vector<uint8_t> identity_;
    std::vector<uint8_t> blend_;
    uint8_t *savedLookup_[2];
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
