// Parallax skies: the texture column of each view column against the ray angle, pieces
// across tile borders, the faulty records the drawer must survive, and closed mazes with
// every ceiling a sky.
#include <cmath>
#include <cstdlib>
#include <random>

#include "render_fixture.h"
#include "render_sky.h"
#include "renderkit.h"
#include "sky.h"

namespace {

int32_t noShade(int32_t, int32_t) { return 0; }

struct SkyTest : RenderFixture {
    ParallaxSky record{65536, 256, 2, {0}, 65536};
    int32_t recordTile = 3;
    void SetUp() override
    {
        RenderFixture::SetUp();
        renderShadeHook = noShade;
        // Records the engine made in earlier tests of this process are freed, not lost.
        free(parallaxSkies);
        free(parallaxSkyTiles);
        parallaxSkies = nullptr;
        parallaxSkyTiles = nullptr;
        parallaxSkyCount = 0;
    }
    void TearDown() override
    {
        renderShadeHook = nullptr;
        skyProjection = 0;
        parallaxSkies = nullptr;
        parallaxSkyTiles = nullptr;
        parallaxSkyCount = 0;
        RenderFixture::TearDown();
    }
    // One record of the test's own (the renderer reads the list, never adds to it).
    void useRecord()
    {
        parallaxSkies = &record;
        parallaxSkyTiles = &recordTile;
        parallaxSkyCount = 1;
    }
    void room()
    {
        worldTestReset();
        renderKitBoxRoom(8192, 8192);
        tiles.add(1, 64, 64, kRenderTestTileColour);
        tiles.add(2, 64, 64, kRenderTestTileColour);
        sectors[0].ceilingflags = 1;
        sectors[0].ceilingpicnum = 3;
    }
};

}  // namespace

// Texel (c, r) = c: the top row of each column shows the column of the panorama the ray
// angle picks, 4 pieces of 64 columns per turn (256 texture columns per 2048 angle units).
TEST_F(SkyTest, TextureColumnFollowsTheRayAngle)
{
    room();
    tiles.addColumns(3, 64, 128);
    for (int32_t projection : {0, 1, 2})
        for (int32_t angle : {0, 300, 1000, 2040}) {
            skyProjection = uint8_t(projection);
            std::fill(frame.begin(), frame.end(), kSentinel);
            renderDrawSectors(4096, 4096, -8000, angle << 16, 100 << 16, 0);
            int32_t bad = 0;
            for (int32_t px = 0; px < viewWidth; ++px) {
                double const lateral = (px + 0.5 - viewWidth / 2.0) / (viewWidth / 2.0);
                double const ray = projection == 0 ? lateral * 256 : std::atan(lateral) * 1024 / M_PI;
                double const column = std::fmod((angle + ray) / 8 + 256, 256);
                int32_t const want = int32_t(std::floor(column)) & 63, got = at(viewWindowX1 + px, viewWindowY1);
                int32_t const d = std::abs(want - got);
                bad += std::min(d, 64 - d) > 1;
            }
            EXPECT_EQ(bad, 0) << "projection " << projection << " angle " << angle;
        }
}

// Pieces with their own tile offsets: a run across a piece border changes tile there, the
// turn wraps at angle 0, and offsets or records that leave the limits are survived.
TEST_F(SkyTest, PiecesAcrossTileBordersAndFaultyRecords)
{
    room();
    tiles.add(3, 64, 128, 50);
    tiles.add(4, 64, 128, 60);
    useRecord();
    record.lognumtiles = 2;
    record.tileOffsets[0] = 0, record.tileOffsets[1] = 1, record.tileOffsets[2] = 0, record.tileOffsets[3] = 1;
    // Angle 512 looks at the border of pieces 1 and 2 (columns 64 x 2 = 128 at 1024 units).
    renderDrawSectors(4096, 4096, -8000, 1024 << 16, 100 << 16, 0);
    int32_t const mid = viewWindowX1 + viewWidth / 2;
    EXPECT_EQ(at(mid - 5, viewWindowY1), 60);   // piece 1: tile 4
    EXPECT_EQ(at(mid + 5, viewWindowY1), 50);   // piece 2: tile 3

    // Records the drawer must survive: no height divisor, piece counts past the offsets,
    // offsets past the last tile (base tile instead).
    tiles.add(30700, 64, 128, 70);
    recordTile = 30700;
    sectors[0].ceilingpicnum = 30700;
    struct Case { int32_t yscale; int8_t log; int8_t offset; };
    for (const Case &c : {Case{0, 2, 0}, Case{65536, 9, 0}, Case{65536, -3, 0}, Case{65536, 2, 100}}) {
        record.yscale = c.yscale;
        record.lognumtiles = c.log;
        for (int8_t &o : record.tileOffsets) o = c.offset;
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(4096, 4096, -8000, 1024 << 16, 100 << 16, 0);
        EXPECT_EQ(at(mid, viewWindowY1), 70) << c.yscale << " " << int(c.log) << " " << int(c.offset);
    }
}

// Old maps draw a 48-texel sky with period 64; the reads stay inside the tile store.
TEST_F(SkyTest, OldMapSkiesOfNonPowerOfTwoHeight)
{
    room();
    tiles.addRows(3, 64, 48);
    loadedMapVersion = 7;
    for (int32_t horizon : {-200, 100, 400}) {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(4096, 4096, -8000, 0, horizon << 16, 0);
        EXPECT_NE(at(viewWindowX1, viewWindowY1), kSentinel);
    }
}

// Every ceiling of a maze a sky: no pixel of the window is left unwritten.
TEST_F(SkyTest, MazesWithEveryCeilingParallaxedHaveNoHoles)
{
    renderKitAddTiles(tiles);
    std::mt19937 rng(3);
    renderKitMaze(6, 5, 3);
    for (int32_t s = 0; s < sectorCount; ++s) sectors[s].ceilingflags |= 1;
    for (int32_t projection : {0, 2})
        for (int32_t k = 0; k < 5; ++k) {
            skyProjection = uint8_t(projection);
            int32_t const s = int32_t(rng() % uint32_t(sectorCount));
            const WallRecord &w0 = walls[sectors[s].firstwall];
            const WallRecord &w2 = walls[walls[w0.nextpoint].nextpoint];
            int32_t const x = (w0.x + w2.x) / 2, y = (w0.y + w2.y) / 2;
            int32_t const z = (sectors[s].ceilingz + sectors[s].floorz) / 2;
            int32_t const angle = int32_t(rng() % 2048), horizon = 60 + int32_t(rng() % 80);
            std::vector<uint8_t> first;
            int32_t holes = 0;
            for (uint8_t fill : {uint8_t(0xEE), uint8_t(0x11)}) {
                std::fill(frame.begin(), frame.end(), fill);
                renderDrawSectors(x, y, z, angle << 16, horizon << 16, int16_t(s));
                if (first.empty()) {
                    first = frame;
                    continue;
                }
                for (int32_t yy = viewWindowY1; yy <= viewWindowY2; ++yy)
                    for (int32_t xx = viewWindowX1; xx <= viewWindowX2; ++xx) {
                        size_t const i = size_t((yy + kGuard) * pitch + xx + kGuard);
                        holes += first[i] == 0xEE && frame[i] == 0x11;
                    }
            }
            EXPECT_EQ(holes, 0) << "sector " << s << " angle " << angle << " projection " << projection;
        }
}

// Texel (c, r) = r: the sky's row h / 2 + yoffset stands at its horizon, where row y shows
// the texture position at eye height plus (y - horizon + 1) steps (the depth offset of
// the rows below the horizon starts at 1, as for walls and planes). The sky's horizon is
// the pass's for horizfrac 65536, the view's middle row for 0 whatever the pitch, and
// halfway between for 32768. A room so wide that the sky comes down near the horizon.
TEST_F(SkyTest, HorizonRowShowsTheRowAtEyeHeight)
{
    worldTestReset();
    renderKitBoxRoom(65536, 65536);
    tiles.add(1, 64, 64, kRenderTestTileColour);
    tiles.add(2, 64, 64, kRenderTestTileColour);
    sectors[0].ceilingflags = 1;
    sectors[0].ceilingpicnum = 3;
    tiles.addRows(3, 64, 256);
    useRecord();
    struct Case { int32_t horizfrac, yoffset; };
    for (const Case &c : {Case{65536, 0}, Case{0, 0}, Case{32768, 0}, Case{65536, 20}, Case{0, -40}, Case{16384, 7}})
        for (int32_t pitch : {60, 100, 140}) {
            record.horizfrac = c.horizfrac;
            record.yoffset = c.yoffset;
            std::fill(frame.begin(), frame.end(), kSentinel);
            renderDrawSectors(32768, 32768, -8000, 0, pitch << 16, 0);
            int32_t const m = viewHeight >> 1;
            int32_t const skyHorizon = int32_t((int64_t(viewHorizon - m) * c.horizfrac) >> 16) + m;
            int32_t const eyeRow = (128 + c.yoffset) & 255;
            // The rows down to the walls' tops, one step apart.
            int32_t const x = viewWindowX1 + viewWidth / 2;
            int32_t const step = (at(x, viewWindowY1 + 1) - at(x, viewWindowY1)) & 255;
            ASSERT_GT(step, 0);
            int32_t rows = 0;
            for (int32_t y = 0; y < viewHeight && at(x, viewWindowY1 + y) != kRenderTestTileColour; ++y, ++rows) {
                int32_t const want = (eyeRow + (y - skyHorizon + 1) * step) & 255;
                EXPECT_EQ(at(x, viewWindowY1 + y), want)
                    << "horizfrac " << c.horizfrac << " yoffset " << c.yoffset << " pitch " << pitch << " row " << y;
            }
            EXPECT_GT(rows, viewHeight / 4) << "horizfrac " << c.horizfrac << " pitch " << pitch;
        }
}
