// render_support.cpp: synthetic palettes and tiles for the renderer tests.
#include "render_support.h"

#include <random>
#include <utility>

#include "voxel.h"

RenderTestPalette::RenderTestPalette()
{
    savedShades_ = numShades;
    savedBlend_ = drawBlendTable;
    numShades = 4;
    // Through the palette module, so that it knows how many rows each table holds.
    for (int32_t p = 0; p < 2; ++p) {
        paletteFreeLookup(p);
        maybe_alloc_palookup(p);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 256; ++c) palookup[p][r * 256 + c] = uint8_t(c * (2 * r + 1) + r + p);
    }
    identity_.resize(256);
    for (int32_t c = 0; c < 256; ++c) identity_[size_t(c)] = uint8_t(c);
    blend_.resize(65536);
    for (int32_t i = 0; i < 65536; ++i) blend_[size_t(i)] = uint8_t((i >> 8) * 3 + (i & 255) * 7 + (i >> 11));
    drawBlendTable = blend_.data();
}

void RenderTestPalette::setShadeRows(int32_t rows)
{
    numShades = int16_t(rows);
    for (int32_t p = 0; p < 2; ++p) {
        paletteFreeLookup(p);
        maybe_alloc_palookup(p);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < 256; ++c) palookup[p][r * 256 + c] = uint8_t(c + r + 128 * p);
    }
}

RenderTestPalette::~RenderTestPalette()
{
    paletteFreeLookup(1);
    paletteFreeLookup(0);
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

RenderTestTiles::~RenderTestTiles() { clear(); }

uint8_t *RenderTestTiles::add(int32_t tile, int32_t w, int32_t h, uint8_t colour)
{
    // Spare bytes after the pixels as the tile cache keeps them; past those a read is
    // still caught by the address sanitizer.
    tiles_.emplace_back(tile, std::vector<uint8_t>(size_t(w) * size_t(h) + size_t(tileOverrunBytes(w, h)), colour));
    tileSizes[tile] = {int16_t(w), int16_t(h)};
    tileUpdatePicSize(tile);
    tileData[tile] = tiles_.back().second.data();
    tileLocks[tile] = 200;
    tileAnims[tile] = TileAnim{};
    tileLink[tile] = {-1, -1};
    return tileData[tile];
}

void RenderTestTiles::addColumns(int32_t tile, int32_t w, int32_t h)
{
    uint8_t *p = add(tile, w, h);
    for (int32_t c = 0; c < w; ++c)
        for (int32_t r = 0; r < h; ++r) p[c * h + r] = uint8_t(c);
    tileFillOverrun(p, w, h);
}

void RenderTestTiles::addRows(int32_t tile, int32_t w, int32_t h)
{
    uint8_t *p = add(tile, w, h);
    for (int32_t c = 0; c < w; ++c)
        for (int32_t r = 0; r < h; ++r) p[c * h + r] = uint8_t(r);
    tileFillOverrun(p, w, h);
}

void RenderTestTiles::clear()
{
    for (auto &t : tiles_) {
        tileData[t.first] = nullptr;
        tileSizes[t.first] = {0, 0};
        tileUpdatePicSize(t.first);
        tileLocks[t.first] = 0;
        tileVoxels[t.first] = -1;   // a test tile drawn as a model is a plain tile for the next test
    }
    tiles_.clear();
}
