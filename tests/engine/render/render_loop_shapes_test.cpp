// The fixed-shape instances of the span and wall-column loops against their general
// instance: single runs over every table size and some outside it, then whole frames of
// the test maps from seeded cameras at several sizes, with tiles of many shapes. The two
// must agree byte for byte, and in the positions the quads write back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render_loops.h"
#include "render_pass.h"
#include "render_state.h"
#include "renderkit.h"
#include "sector.h"

namespace {

struct GeneralLoops {
    explicit GeneralLoops(int32_t on) { classicUseGeneralLoops(on); }
    ~GeneralLoops() { classicUseGeneralLoops(0); }
};

constexpr int32_t kPitch = 40, kRows = 300;

struct RunFrame {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPitch * kRows);
    std::vector<uint8_t> texture = std::vector<uint8_t>(1 << 20);
    std::vector<uint8_t> shades = std::vector<uint8_t>(4 * 256);
    std::mt19937 rng;
    explicit RunFrame(uint32_t seed) : rng(seed)
    {
        for (uint8_t &t : texture) t = uint8_t(rng());
        for (uint8_t &s : shades) s = uint8_t(rng());
    }
};

// Draws with the fast and the general instance from the same start and compares.
template <class Draw> void expectSameBothWays(RunFrame &f, Draw draw, const char *what, int32_t shape)
{
    std::vector<uint8_t> results[2];
    uint32_t positions[2][4];
    for (int32_t general = 0; general < 2; ++general) {
        GeneralLoops mode(general);
        std::fill(f.bytes.begin(), f.bytes.end(), uint8_t(0x5A));
        draw();
        results[general] = f.bytes;
        memcpy(positions[general], quadColumnPos, sizeof quadColumnPos);
    }
    ASSERT_EQ(results[0], results[1]) << what << " shape " << shape;
    ASSERT_EQ(memcmp(positions[0], positions[1], sizeof positions[0]), 0) << what << " shape " << shape;
    ASSERT_NE(std::count(results[0].begin(), results[0].end(), uint8_t(0x5A)), ptrdiff_t(results[0].size()))
        << what << " drew nothing";
}

TEST(LoopShapes, SingleRunsAgreeForEveryTableSizeAndBeyond)
{
    RunFrame f(7);
    loopBytesPerLine = kPitch;
    for (int32_t log2 = 0; log2 <= 16; ++log2) {
        for (int32_t trial = 0; trial < 12; ++trial) {
            int32_t const step = int32_t(f.rng());
            uint32_t const pos = f.rng();
            int32_t const count = 1 + int32_t(f.rng() % (kRows - 1));
            loopHeightShift = 32 - log2;
            uint32_t single[2] = {};
            int32_t general = 0;
            expectSameBothWays(
                f,
                [&] {
                    single[general++ & 1] = classicDrawWallColumn(step, f.shades.data() + 256, count - 1, pos,
                                                                  f.texture.data() + 4096, f.bytes.data() + 3);
                },
                "wall column", log2);
            ASSERT_EQ(single[0], single[1]);

            // Quads: one shared shade table, then four different ones.
            for (int32_t oneShade = 0; oneShade < 2; ++oneShade) {
                int32_t const rows = int32_t(f.rng() % kRows);
                uint32_t start[4];
                for (int32_t j = 0; j < 4; ++j) {
                    start[j] = f.rng();
                    quadColumnStep[j] = int32_t(f.rng() >> (trial & 7));
                    quadColumnTexture[j] = f.texture.data() + (f.rng() & 0x7FFF);
                    quadColumnShade[j] = f.shades.data() + 256 * (oneShade ? 2 : j);
                }
                expectSameBothWays(
                    f,
                    [&] {
                        memcpy(quadColumnPos, start, sizeof start);
                        classicDrawWallColumnQuad(rows > 0 ? rows : 1, f.bytes.data() + 8);
                    },
                    "wall quad", log2);
            }
        }
    }
    for (int32_t ws = 1; ws <= 14; ++ws)
        for (int32_t hs = 1; hs <= 14; ++hs) {
            if (ws + hs > 20) continue;   // the texture holds 2^20 texels
            classicSetSpanTexture(ws, hs, f.texture.data());
            classicSetSpanShadeBase(f.shades.data());
            for (int32_t trial = 0; trial < 3; ++trial) {
                spanStepU = intptr_t(int32_t(f.rng()));
                spanStepV = intptr_t(int32_t(f.rng()));
                uint32_t const u = f.rng(), v = f.rng();
                int32_t const count = int32_t(f.rng() % (kPitch * kRows - 64));
                intptr_t const shade = intptr_t(f.rng() % 4) * 256;
                expectSameBothWays(
                    f, [&] { classicDrawSpan(count, 0, shade, v, u, f.bytes.data() + count + 32); }, "span",
                    ws * 100 + hs);
            }
        }
}

// Walls close by: steps a few to a thousand times shorter than a texel, where the fixed
// quads draw in blocks of rows. Magnifications either side of the block lengths, positions
// about to wrap, counts either side of a block, one column too fast for blocks, a still column.
TEST(LoopShapes, MagnifiedQuadsAgreeEitherSideOfEveryBlockLength)
{
    RunFrame f(11);
    loopBytesPerLine = kPitch;
    static const double kMagnifications[] = {2.9,  3.0,  3.1,  4.0,  6.9,  7.0,  7.1,
                                             8.0, 14.9, 15.0, 15.1, 16.0, 40.0, 1000.0};
    static const int32_t kCounts[] = {1, 4, 15, 16, 17, 31, 32, 33, 47, 64, 100, kRows - 1};
    for (int32_t log2 = 1; log2 <= 12; ++log2) {
        loopHeightShift = 32 - log2;
        double const texel = double(uint64_t(1) << loopHeightShift);
        for (double m : kMagnifications)
            for (int32_t variant = 0; variant < 4; ++variant) {
                uint32_t start[4];
                for (int32_t j = 0; j < 4; ++j) {
                    // Neighbouring columns step a little apart, as a wall seen at an angle does.
                    double const jitter = 1.0 + double(f.rng() % 64) / 1024.0;
                    quadColumnStep[j] = int32_t(uint32_t(texel / m / jitter));
                    start[j] = variant == 1 ? uint32_t(-int32_t(f.rng() % uint32_t(texel))) : f.rng();
                    quadColumnTexture[j] = f.texture.data() + 4096 * (1 + j);
                    quadColumnShade[j] = f.shades.data() + 256 * (variant == 2 ? j : 1);
                }
                if (variant == 3) quadColumnStep[1 + f.rng() % 3] = int32_t(f.rng());   // no blocks here
                if (variant == 2) quadColumnStep[0] = 0;
                for (int32_t count : kCounts)
                    expectSameBothWays(
                        f,
                        [&] {
                            memcpy(quadColumnPos, start, sizeof start);
                            classicDrawWallColumnQuad(count, f.bytes.data() + 8);
                        },
                        "magnified wall quad", log2 * 10000 + int32_t(m * 10) * 10 + variant);
            }
    }
}

// Floors close by: spans stepping a little under and over a fifteenth of a texel either
// way on each axis, where the fixed spans draw sixteen pixels at a time; positions about to
// wrap, and counts either side of a block.
TEST(LoopShapes, MagnifiedSpansAgreeEitherSideOfTheBlockLength)
{
    RunFrame f(13);
    static const double kMagnifications[] = {14.9, 15.0, 15.1, 16.0, 40.0, 1000.0};
    static const int32_t kCounts[] = {15, 16, 30, 31, 32, 47, 48, 100, 1000};
    for (int32_t ws = 3; ws <= 10; ++ws)
        for (int32_t hs = 3; hs <= 10; hs += 7 - (ws & 1) * 4) {
            classicSetSpanTexture(ws, hs, f.texture.data());
            classicSetSpanShadeBase(f.shades.data());
            for (double mu : kMagnifications)
                for (int32_t variant = 0; variant < 4; ++variant) {
                    double const mv = kMagnifications[f.rng() % 6];
                    double const texelU = double(uint64_t(1) << (32 - ws)), texelV = double(uint64_t(1) << (32 - hs));
                    int32_t const su = int32_t(texelU / mu), sv = variant == 3 ? 0 : int32_t(texelV / mv);
                    spanStepU = intptr_t(variant & 1 ? -su : su);
                    spanStepV = intptr_t(variant & 2 ? -sv : sv);
                    uint32_t const u = variant == 1 ? uint32_t(-int32_t(f.rng() % 4096)) : f.rng();
                    uint32_t const v = f.rng();
                    intptr_t const shade = intptr_t(f.rng() % 4) * 256;
                    for (int32_t count : kCounts)
                        expectSameBothWays(
                            f, [&] { classicDrawSpan(count, 0, shade, v, u, f.bytes.data() + count + 32); },
                            "magnified span", ws * 100 + hs);
                }
        }
}

// Tiles 10..19: random texels in many shapes, inside and outside the tables, powers of
// two and not.
void addShapedTiles(RenderTestTiles &tiles)
{
    static const int32_t sizes[][2] = {{16, 16},  {32, 128}, {128, 32}, {256, 256}, {4, 256},
                                       {2048, 8}, {100, 60}, {64, 1},   {8, 8192},  {64, 64}};
    std::mt19937 rng(99);
    for (int32_t i = 0; i < 10; ++i) {
        uint8_t *p = tiles.add(10 + i, sizes[i][0], sizes[i][1]);
        for (int32_t k = 0; k < sizes[i][0] * sizes[i][1]; ++k) p[k] = uint8_t(rng());
    }
}

void dressMap(std::mt19937 &rng)
{
    for (int32_t i = 0; i < wallCount; ++i) {
        walls[i].picnum = int16_t(10 + rng() % 10);
        walls[i].xscale = uint8_t(1 + rng() % 32), walls[i].yscale = uint8_t(1 + rng() % 32);
        walls[i].xpan = uint8_t(rng()), walls[i].ypan = uint8_t(rng());
        walls[i].shade = int8_t(rng() % 24);
    }
    for (int32_t s = 0; s < sectorCount; ++s) {
        sectors[s].floorpicnum = int16_t(10 + rng() % 10);
        sectors[s].ceilingpicnum = int16_t(10 + rng() % 10);
        sectors[s].floorxpan = uint8_t(rng()), sectors[s].ceilingypan = uint8_t(rng());
        sectors[s].floorflags = uint16_t(rng() & 0x34);   // swapped and flipped axes
    }
}

TEST(LoopShapes, WholeFramesOfTheTestMapsAreByteIdentical)
{
    RenderKitPalette palette;
    RenderTestTiles tiles;
    renderKitAddTiles(tiles);
    addShapedTiles(tiles);
    sceneVisibility = parallaxVisibility = 512;
    static const int32_t sizes[][2] = {{320, 200}, {400, 300}, {641, 481}, {800, 450}};
    std::mt19937 rng(2024);
    for (int32_t map = 0; map < 4; ++map) {
        if (map % 2 == 0) renderKitBoxRoom();
        else renderKitMaze(8, 6, uint32_t(map));
        if (map >= 2) dressMap(rng);   // maps 0 and 1 keep their own tiles
        int32_t const spanX = map % 2 == 0 ? 4096 : 8 * 1024, spanY = map % 2 == 0 ? 4096 : 6 * 1024;
        for (const auto &size : sizes) {
            RenderKitFrame frame;
            frame.make(size[0], size[1]);
            for (int32_t round = 0; round < 4; ++round) {
                int32_t x, y;
                int16_t s;
                do {
                    x = 16 + int32_t(rng() % uint32_t(spanX - 32)), y = 16 + int32_t(rng() % uint32_t(spanY - 32));
                    s = -1;
                    sectorUpdate(x, y, &s);
                } while (s < 0);
                int32_t const cz = sectors[s].ceilingz, fz = sectors[s].floorz;
                int32_t const z = cz + 64 + int32_t(rng() % uint32_t(fz - cz - 128));
                int32_t const angle = int32_t(rng() % 2048), horizon = 40 + int32_t(rng() % 120);
                std::vector<uint8_t> results[2];
                for (int32_t general = 0; general < 2; ++general) {
                    GeneralLoops mode(general);
                    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(0));
                    renderDrawSectors(x, y, z, angle << 16, horizon << 16, s);
                    results[general] = frame.pixels;
                }
                ASSERT_EQ(results[0], results[1]) << "map " << map << " size " << size[0] << "x" << size[1]
                                                  << " camera " << x << "," << y << "," << z << " angle " << angle;
                // A frame of one colour would prove nothing.
                ASSERT_GT(std::count_if(results[0].begin(), results[0].end(),
                                        [&](uint8_t p) { return p != results[0][0]; }),
                          size[0] * size[1] / 8);
            }
            frame.release();
        }
    }
}

// The benchmark's views (its cameras in the box room and the 200-room maze, turned through
// the circle) at its three sizes: the fixed loops against the general ones, and each frame
// against its hash as the loops drew it before the magnified quad blocks, so that a change
// outside the loops that both paths share shows too.
uint64_t frameHash(const std::vector<uint8_t> &pixels)
{
    uint64_t h = 0xcbf29ce484222325ull;   // FNV-1a
    for (uint8_t p : pixels) h = (h ^ p) * 0x100000001b3ull;
    return h;
}

TEST(LoopShapes, BenchmarkViewsMatchTheGeneralLoopsAndTheirHashes)
{
    RenderKitPalette palette;
    RenderTestTiles tiles;
    renderKitAddTiles(tiles);
    renderKitAddSpriteTiles(tiles);
    sceneVisibility = parallaxVisibility = 512;
    static const int32_t kSizes[][2] = {{320, 200}, {640, 480}, {1920, 1080}};
    static const int32_t kAngles[] = {0, 300, 700, 1100, 1500, 1900};
    static const uint64_t kHashes[2][3][6] = {
        {{0xf8a84a4c2d2963c1, 0x427fccf2ec20b5dc, 0xbd50315171b34a6e,
          0xd28837a72d963701, 0x2d9483e5949a1daf, 0x97590c22a35ef644},
         {0x76bdde387908845f, 0x79f7dd235ecbd892, 0x8a3bf4c65e8efe7b,
          0x6877daf45c7802bd, 0x209e7a00fe174681, 0xa5ed2838e6943c11},
         {0x675528a7f3cebc1b, 0x7cc7ec3e9a877e2d, 0x3e9dc4a39f7d0992,
          0xda765d2674394055, 0x0cb83da417c73dc6, 0xf41d628acc7a6665}},
        {{0xfd72be635eebc36e, 0x0d1969e3004f9466, 0xb42c46db4cb02610,
          0x2314bd7dc4fc62c8, 0x819812c6ced3ce07, 0xb10a8ddf15929f00},
         {0x43b2c668f07be846, 0x7ea6f1b181af3ea7, 0x0ea9158dd5ca011c,
          0xdeddf10788b36ac0, 0x77e955a89487f24f, 0xc36cef95d553efb5},
         {0xcbba71921d69b9ab, 0x89c933efca269af2, 0xac0c162e8ae1a2b7,
          0x0a91182fcd6c37fc, 0x5a1b3e89da26ae57, 0xef8e2cd7d7cbbad8}}};
    for (int32_t maze = 0; maze < 2; ++maze) {
        if (maze) renderKitMaze(20, 10, 1);
        else renderKitBoxRoom();
        for (int32_t size = 0; size < 3; ++size) {
            RenderKitFrame frame;
            frame.make(kSizes[size][0], kSizes[size][1]);
            for (int32_t view = 0; view < 6; ++view) {
                std::vector<uint8_t> results[2];
                for (int32_t general = 0; general < 2; ++general) {
                    GeneralLoops mode(general);
                    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(0));
                    renderDrawSectors(maze ? 500 : 1000, maze ? 500 : 2000, maze ? -4000 : -8000, kAngles[view] << 16,
                                      100 << 16, -1);
                    results[general] = frame.pixels;
                }
                std::string const where = std::string(maze ? "maze " : "box room ") + std::to_string(kSizes[size][0]) +
                                          "x" + std::to_string(kSizes[size][1]) + " angle " +
                                          std::to_string(kAngles[view]);
                ASSERT_EQ(results[0], results[1]) << where;
                EXPECT_EQ(frameHash(results[0]), kHashes[maze][size][view])
                    << where << std::hex << " hash 0x" << frameHash(results[0]);
            }
            frame.release();
        }
    }
}

}  // namespace
