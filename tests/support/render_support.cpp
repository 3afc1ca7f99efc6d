// render_support.cpp: synthetic palettes and tiles for the renderer tests.
#include "render_support.h"

#include <random>

RenderTestPalette::RenderTestPalette()
{
    for (int32_t p = 0; p < 2; ++p) {
        tables_[p].resize(4 * 256);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 256; ++c) tables_[p][size_t(r * 256 + c)] = uint8_t(c * (2 * r + 1) + r + p);
    }
    identity_.resize(256);
    for (int32_t c = 0; c < 256; ++c) identity_[size_t(c)] = uint8_t(c);
    blend_.resize(65536);
    for (int32_t i = 0; i < 65536; ++i) blend_[size_t(i)] = uint8_t((i >> 8) * 3 + (i & 255) * 7 + (i >> 11));
    savedLookup_[0] = palookup[0];
    savedLookup_[1] = palookup[1];
    savedShades_ = numShades;
    savedBlend_ = drawBlendTable;
    palookup[0] = tables_[0].data();
    palookup[1] = tables_[1].data();
    numShades = 4;
    drawBlendTable = blend_.data();
}

RenderTestPalette::~RenderTestPalette()
{
    palookup[0] = savedLookup_[0];
    palookup[1] = savedLookup_[1];
    numShades = savedShades_;
    drawBlendTable = savedBlend_;
}

RenderTestTile::RenderTestTile(int32_t w, int32_t h, uint32_t seed, bool holes) : width(w), height(h)
{
    pixels.resize(size_t(w) * size_t(h));
    std::mt19937 rng(seed);
    for (uint8_t &p : pixels) {
        uint32_t const r = rng();
        p = holes && r % 5 == 0 ? 255 : uint8_t(r % 255);
    }
}
