// The renderer's guards, one case each: a wall column whose denominator is zero, tiles of
// old maps whose height is not a power of two, floor tiles one texel wide or high, the
// sprite-clip record limits, palettes holding fewer shade rows than the shade count, and a
// horizon far outside the window. Tiles live in exact-size blocks, so a texel read past
// a tile is caught by the address sanitizer as well as by the texel checks.
#include <algorithm>
#include <set>

#include "render_fixture.h"
#include "render_planes.h"
#include "render_texture.h"
#include "render_walls.h"
#include "render_walltex.h"
#include "renderkit.h"

namespace {

using FaultTest = RenderFixture;

TEST_F(FaultTest, ZeroDenominatorReusesThePreviousSample)
{
    // The denominator grows by 16 every four columns from -32: zero at the third sample.
    int32_t const x1 = viewHalfWidth - 8;
    scanX1[0] = x1, scanX2[0] = x1 + 12;
    scanViewX1[0] = scanViewX2[0] = 2000;
    scanViewY1[0] = 8192, scanViewY2[0] = 8192 + 4096;
    uint16_t const flags = 0;
    classicPrepareWallColumns(0, &flags, 8);
    EXPECT_EQ(wallColumnTexX[x1 + 8], wallColumnTexX[x1 + 4]);
    EXPECT_EQ(wallColumnScale[x1 + 8], wallColumnScale[x1 + 4]);
    EXPECT_NE(wallColumnTexX[x1 + 12], wallColumnTexX[x1 + 4]);   // and the samples after it move on
}

TEST_F(FaultTest, WallHeightPathByMapVersionAndTileHeight)
{
    struct Case { int32_t version, height, shift; };   // shift 0: wraps at the tile's own height
    static const Case kCases[] = {
        {8, 48, 0}, {8, 96, 0}, {8, 1, 0}, {8, 64, 26}, {8, 2, 31},
        {10, 48, 0}, {10, 1, 0}, {10, 64, 26}, {10, 1024, 0},
    };
    WallRecord wall{};
    wall.yscale = 8;
    for (const Case &c : kCases) {
        loadedMapVersion = c.version;
        tiles.add(5, 16, c.height);
        drawTile = 5;
        classicSetupWallSteps(&wall, 0, -16384, 0);
        EXPECT_EQ(drawHeightShift, c.shift) << "version " << c.version << " height " << c.height;
        if (c.shift == 0) {
            EXPECT_EQ(loopTexHeight, uint32_t(c.height));
        }
    }
}

TEST_F(FaultTest, OldMapWallOfAnOddHeightWrapsAtItsLastRow)
{
    sceneVisibility = 0;   // shade row 0 of palette 0 keeps every colour
    loadedMapVersion = 8;
    renderKitBoxRoom(16384, 4096);
    tiles.add(2, 64, 64, kRenderTestTileColour);
    tiles.add(3, 64, 64, kRenderTestTileColour);
    // Texel = row in even columns, 100 + row in odd ones: reading on past row 47 lands in
    // the next column, the other family.
    uint8_t *p = tiles.add(1, 64, 48);
    for (int32_t c = 0; c < 64; ++c)
        for (int32_t r = 0; r < 48; ++r) p[c * 48 + r] = uint8_t((c & 1) * 100 + r);
    renderDrawSectors(8192, 3900, -8000, 1536 << 16, 100 << 16, 0);
    for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
        int32_t wraps = 0, previous = -1, family = -1;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y) {
            int32_t const t = at(x, y);
            if (t == kRenderTestTileColour) continue;   // ceiling or floor
            if (family < 0) family = t / 100;
            ASSERT_EQ(t / 100, family) << "column " << x << " row " << y;
            ASSERT_LT(t % 100, 48) << "column " << x << " row " << y;
            if (previous >= 0 && t < previous) ++wraps;
            previous = t;
        }
        EXPECT_GE(wraps, 1) << "column " << x;
    }
}

TEST_F(FaultTest, FloorTilesOneTexelWideOrHigh)
{
    sceneVisibility = 0;
    struct Case { int32_t w, h; };
    for (const Case &c : {Case{1, 4}, Case{4, 1}, Case{1, 1}}) {
        renderKitBoxRoom();
        tiles.add(1, 64, 64, kRenderTestTileColour);
        tiles.add(3, 64, 64, kRenderTestTileColour);
        uint8_t *p = tiles.add(2, c.w, c.h);
        std::set<int32_t> want;
        for (int32_t i = 0; i < c.w * c.h; ++i) want.insert(p[i] = uint8_t(100 + i));
        renderDrawSectors(2048, 2048, -4000, 0, 0, 0);   // looking down
        std::set<int32_t> seen;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
            for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
                int32_t const t = at(x, y);
                if (t == kRenderTestTileColour) continue;
                ASSERT_TRUE(want.count(t)) << c.w << "x" << c.h << " pixel " << x << "," << y << " = " << t;
                seen.insert(t);
            }
        EXPECT_EQ(seen, want) << c.w << "x" << c.h;
    }
}

struct ClipRecordTest : FaultTest {
    static inline int32_t presetCount = -1, presetUsed = -1;
    // Drawn in place of a sloped floor: fills the records up to near their limits.
    static void fillRecords(int32_t bunch, int32_t isFloor)
    {
        classicDrawFlatPlane(bunch, isFloor);
        if (presetCount >= 0) spriteClipCount = std::max(spriteClipCount, presetCount);
        if (presetUsed >= 0) spriteClipUsed = std::max(spriteClipUsed, presetUsed);
    }
    void TearDown() override
    {
        renderSlopedPlaneDrawer = classicDrawFlatPlane;
        FaultTest::TearDown();
    }
};

TEST_F(ClipRecordTest, RecordsStopAtTheirLimits)
{
    renderKitMaze(6, 5, 3);
    for (int32_t s = 0; s < sectorCount; ++s) sectors[s].floorflags |= 2;
    renderSlopedPlaneDrawer = fillRecords;
    struct Case { int32_t count, used; };
    for (const Case &c : {Case{kMaxWallScans - 2, -1}, Case{-1, spriteClipCapacity - 40}}) {
        presetCount = c.count, presetUsed = c.used;
        renderDrawSectors(1500, 1500, -4000, 300 << 16, 100 << 16, -1);
        EXPECT_LE(spriteClipCount, kMaxWallScans);
        EXPECT_LE(spriteClipUsed, spriteClipCapacity);
        if (c.count >= 0) {
            EXPECT_EQ(spriteClipCount, kMaxWallScans);   // filled, then no further
        }
    }
}

TEST_F(FaultTest, ShadeRowsStopAtTheRowsThePaletteHolds)
{
    // The palette's tables hold 4 rows; the shade count says 32.
    ASSERT_EQ(paletteGetLookupShades(0), 4);
    numShades = 32;
    sceneVisibility = 4096;
    renderKitBoxRoom(65536, 65536);
    tiles.add(1, 64, 64, kRenderTestTileColour);
    tiles.add(2, 64, 64, kRenderTestTileColour);
    tiles.add(3, 64, 64, kRenderTestTileColour);
    renderDrawSectors(1024, 1024, -8000, 256 << 16, 100 << 16, 0);   // down the room's diagonal
    std::set<int32_t> rows;
    for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
        for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
            int32_t const t = at(x, y);
            int32_t r = 0;
            while (r < 4 && palette.shades(0, r)[kRenderTestTileColour] != t) ++r;
            ASSERT_LT(r, 4) << "pixel " << x << "," << y << " = " << t;
            rows.insert(r);
        }
    EXPECT_TRUE(rows.count(3));   // the far end is in the last row the palette holds
}

TEST_F(FaultTest, HorizonFarOutsideTheWindow)
{
    renderKitBoxRoom();
    renderKitAddTiles(tiles);
    for (int32_t horizon : {-3000, 3000}) {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(2048, 2048, -8000, 0, horizon << 16, 0);
        int32_t holes = 0;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
            for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) holes += at(x, y) == kSentinel;
        EXPECT_EQ(holes, 0) << "horizon " << horizon;
    }
}

}  // namespace
