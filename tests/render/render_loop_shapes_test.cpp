// The fixed-shape instances of the span and wall-column loops against their general
// instance: single runs over every table size and some outside it, then whole frames of
// the test maps from seeded cameras at several sizes, with tiles of many shapes. The two
// must agree byte for byte, and in the positions the quads write back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "render_loops.h"
#include "render_pass.h"
#include "render_state.h"
#include "renderkit.h"
#include "sector.h"

namespace {

// Switches the renderer to the general loop instances when on is nonzero; the destructor always
// switches back to the fixed ones, even when an ASSERT leaves the scope early, so later draws
// never inherit general mode.
struct GeneralLoops {
    explicit GeneralLoops(int32_t on) { classicUseGeneralLoops(on); }
    ~GeneralLoops() { classicUseGeneralLoops(0); }
};

// The small run target is 40 × 300 = 12000 bytes.
constexpr int32_t kPitch = 40, kRows = 300;

struct RunFrame {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPitch * kRows);
    // 2^20 random texels, which is why the span sweep below skips sizes whose two logs sum past
    // 20.
    std::vector<uint8_t> texture = std::vector<uint8_t>(1 << 20);
    // Four shade tables of 256 entries each; draws pick one by pointer offset, 256 per table.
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
    // The fast instance runs first (general = 0), then the general one, so index 0 holds the fast
    // result.
    for (int32_t general = 0; general < 2; ++general) {
        GeneralLoops mode(general);
        // Both runs start from the same 0x5A fill, so any difference comes from the draw itself.
        std::fill(f.bytes.begin(), f.bytes.end(), uint8_t(0x5A));
        draw();
        results[general] = f.bytes;
        // Captured after every draw, so the positions the quad loop writes back are compared as
        // well as the pixels.
        memcpy(positions[general], quadColumnPos, sizeof quadColumnPos);
    }
    ASSERT_EQ(results[0], results[1]) << what << " shape " << shape;
    ASSERT_EQ(memcmp(positions[0], positions[1], sizeof positions[0]), 0) << what << " shape " << shape;
    // At least one byte must have changed from 0x5A; otherwise two empty runs would agree
    // trivially.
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
            // count ranges from 1 to 299: rng % 299 gives 0..298, plus one.
            int32_t const count = 1 + int32_t(f.rng() % (kRows - 1));
            // log2 runs from 0 to 16, so the shift falls from 32 to 16.
            loopHeightShift = 32 - log2;
            uint32_t single[2] = {};
            // Each call of the lambda bumps general, so the fast run stores its return value in
            // single[0] and the general run in single[1].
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
                    // Shifting by trial & 7 shrinks the step by up to seven bits, so both large
                    // and small steps are covered.
                    quadColumnStep[j] = int32_t(f.rng() >> (trial & 7));
                    // Each column's texture start lies somewhere in the first 32 KiB of the
                    // texture.
                    quadColumnTexture[j] = f.texture.data() + (f.rng() & 0x7FFF);
                    // With oneShade set, all four columns share table 2 (offset 512); otherwise
                    // column j uses table j.
                    quadColumnShade[j] = f.shades.data() + 256 * (oneShade ? 2 : j);
                }
                expectSameBothWays(
                    f,
                    [&] {
                        // The starts are restored inside the lambda because the quad writes
                        // quadColumnPos back; otherwise the general run would begin where the fast
                        // run stopped.
                        memcpy(quadColumnPos, start, sizeof start);
                        classicDrawWallColumnQuad(rows > 0 ? rows : 1, f.bytes.data() + 8);
                    },
                    "wall quad", log2);
            }
        }
    }
    for (int32_t ws = 1; ws <= 14; ++ws)
        for (int32_t hs = 1; hs <= 14; ++hs) {
            // For example, ws = 14 with hs = 7 is skipped, since 21 > 20.
            if (ws + hs > 20) continue;   // the texture holds 2^20 texels
            classicSetSpanTexture(ws, hs, f.texture.data());
            classicSetSpanShadeBase(f.shades.data());
            for (int32_t trial = 0; trial < 3; ++trial) {
                // The random 32-bit steps are sign-extended into intptr_t, so negative steps
                // occur.
                spanStepU = intptr_t(int32_t(f.rng()));
                spanStepV = intptr_t(int32_t(f.rng()));
                uint32_t const u = f.rng(), v = f.rng();
                // Subtracting 64 keeps the destination, which is count + 32 bytes in, below the
                // 12000-byte end: at most 11935 + 32 = 11967.
                int32_t const count = int32_t(f.rng() % (kPitch * kRows - 64));
                // One of the four shade tables: 0, 256, 512 or 768.
                intptr_t const shade = intptr_t(f.rng() % 4) * 256;
                expectSameBothWays(
                    f, [&] { classicDrawSpan(count, 0, shade, v, u, f.bytes.data() + count + 32); }, "span",
                    ws * 100 + hs);
            }
        }
}

// Tiles 10..19: random texels in many shapes, inside and outside the tables, powers of
// two and not.
void addShapedTiles(RenderTestTiles &tiles)
{
    static const int32_t sizes[][2] = {{16, 16},  {32, 128}, {128, 32}, {256, 256}, {4, 256},
                                       {2048, 8}, {100, 60}, {64, 1},   {8, 8192},  {64, 64}};
    // A fixed seed makes the texels the same in every run.
    std::mt19937 rng(99);
    for (int32_t i = 0; i < 10; ++i) {
        uint8_t *p = tiles.add(10 + i, sizes[i][0], sizes[i][1]);
        for (int32_t k = 0; k < sizes[i][0] * sizes[i][1]; ++k) p[k] = uint8_t(rng());
    }
}

void dressMap(std::mt19937 &rng)
{
    for (int32_t i = 0; i < wallCount; ++i) {
        // Picks only tiles 10..19, the shaped tiles added above.
        walls[i].picnum = int16_t(10 + rng() % 10);
        // Scales start at 1, so none is zero.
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
        // Even maps are the box room; odd maps are an 8 × 6 maze seeded with the map number.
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
                // The sample is retried until sectorUpdate places the point in a sector; s starts
                // at -1 so a miss leaves it negative.
                do {
                    x = 16 + int32_t(rng() % uint32_t(spanX - 32)), y = 16 + int32_t(rng() % uint32_t(spanY - 32));
                    s = -1;
                    sectorUpdate(x, y, &s);
                } while (s < 0);
                int32_t const cz = sectors[s].ceilingz, fz = sectors[s].floorz;
                // z lies 64 below the ceiling and at least 64 above the floor; with cz = -8192 and
                // fz = 8192 it ranges from -8128 to 8127.
                int32_t const z = cz + 64 + int32_t(rng() % uint32_t(fz - cz - 128));
                // angle ranges over 0..2047 and horizon over 40..159; both are shifted into 16.16
                // at the call.
                int32_t const angle = int32_t(rng() % 2048), horizon = 40 + int32_t(rng() % 120);
                std::vector<uint8_t> results[2];
                for (int32_t general = 0; general < 2; ++general) {
                    GeneralLoops mode(general);
                    // Cleared before each run so both passes start from the same frame.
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
            // Each size gets its own frame, released before the next is made.
            frame.release();
        }
    }
}

}  // namespace
