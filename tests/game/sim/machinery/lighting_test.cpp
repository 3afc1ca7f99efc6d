// lighting_test.cpp: flashes with their amounts and one-tic lifetime, spreading and pool
// limits, a glow's cycle, flicker patterns and the scrolling flows.
#include <cstdlib>

#include <algorithm>
#include <vector>

#include "engine.h"
#include "gamesprites.h"
#include "game_fixture.h"
#include "lighting.h"
#include "sprite.h"
#include "tiles.h"
#include "worldmap.h"

namespace {

class LightingTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        InitLights();
        buildTwoRooms();   // 0: x 0..100, 1: x 100..200, joined at x = 100
        for (int32_t s = 0; s < sectorCount; s++) sectors[s].floorz = 0, sectors[s].ceilingz = -16384;
        engineCompatMode = kCompatGame;
    }
    static int16_t wallAt(int32_t sector, int32_t x0, int32_t y0)
    {
        for (int32_t w = sectors[sector].firstwall; w < sectors[sector].firstwall + sectors[sector].wallcount; w++)
            if (walls[w].x == x0 && walls[w].y == y0) return int16_t(w);
        return -1;
    }
};

TEST_F(LightingTest, FlashAmountsAndUndo)
{
    const int16_t west = wallAt(0, 0, 100);   // (0,100) -> (0,0)
    ASSERT_GE(west, 0);
    const int16_t portal = wallAt(0, 100, 0);
    ASSERT_GE(walls[portal].nextsector, 0);
    sectors[1].floorz = -100;   // a raised neighbour: its wall is flashed and the flash spreads
    // At the west wall's midpoint (0, 50): that wall gets -255 (clamped to -127 from 0);
    // from shade 100 the amount shows.
    for (int32_t w = 0; w < wallCount; w++) walls[w].shade = 100;
    sectors[0].floorshade = 100;
    AddFlash(0, 0, 50, 0, 0);
    EXPECT_EQ(walls[west].shade, 100 - 255 < -127 ? -127 : 100 - 255);
    EXPECT_EQ(walls[west].pal, 7);
    const int16_t south = wallAt(0, 0, 0);   // (0,0) -> (100,0), midpoint (50,0): distance 100
    EXPECT_EQ(walls[south].shade, -127);
    EXPECT_EQ(sectors[0].floorpal, 7);
    EXPECT_EQ(sectors[0].floorshade, -127);
    EXPECT_GT(nFlashCount, 6) << "spread into the raised neighbour";
    EXPECT_EQ(sectors[1].floorpal, 7);

    // A second flash does not stack on flashed walls.
    const int8_t before = walls[south].shade;
    AddFlash(0, 0, 50, 0, 0);
    EXPECT_EQ(walls[south].shade, before);
    EXPECT_EQ(walls[south].pal, 7);

    UndoFlashes();
    for (int32_t w = 0; w < wallCount; w++) {
        EXPECT_EQ(walls[w].shade, 100) << w;
        EXPECT_EQ(walls[w].pal, 0) << w;
    }
    EXPECT_EQ(sectors[0].floorshade, 100);
    EXPECT_EQ(nFlashCount, 0);
    EXPECT_EQ(nFlashFreeCount, kMaxFlashes);
    EXPECT_EQ(nFlashFirst, -1);
}

TEST_F(LightingTest, FlashDistanceTable)
{
    // The amount: -255 at the midpoint, -127 at 2048, -1 at 4079, none from 4080. From shade
    // 127 each shows (the shade stops at -127).
    struct Case { int32_t dx, amount; };
    const Case kCases[] = {{0, -255}, {2048, -127}, {4079, -1}, {4080, 0}};
    for (const Case &c : kCases) {
        InitLights();
        for (int32_t w = 0; w < wallCount; w++) walls[w].shade = 127, walls[w].pal = 0;
        const int16_t west = wallAt(0, 0, 100);
        AddFlash(0, -c.dx, 50, 0, 0);   // dx west of the west wall's midpoint (0, 50)
        EXPECT_EQ(walls[west].shade, std::max(127 + c.amount, -127)) << c.dx;
        EXPECT_EQ(walls[west].pal, c.amount ? 7 : 0) << c.dx;
    }
}

TEST_F(LightingTest, GradualFadeAndFullFlash)
{
    for (int32_t w = 0; w < wallCount; w++) walls[w].shade = 10;
    const int16_t west = wallAt(0, 0, 100);
    AddFlash(0, 0, 50, 0, kFlashFull | kFlashGradual);
    EXPECT_EQ(walls[west].shade, -127);
    int32_t steps = 0;
    while (nFlashCount > 0 && steps < 100) {
        UndoFlashes();
        steps++;
    }
    EXPECT_EQ(walls[west].shade, 10);
    EXPECT_EQ(walls[west].pal, 0);
    EXPECT_EQ(steps, (10 + 127) / 6 + 1) << "6 shades a tic, then restored";
}

TEST_F(LightingTest, PoolExhaustedStopsFlash)
{
    nFlashFreeCount = 0;
    AddFlash(0, 0, 50, 0, 0);
    for (int32_t w = 0; w < wallCount; w++) EXPECT_EQ(walls[w].pal, 0);
    EXPECT_EQ(nFlashFirst, -1);
}

TEST_F(LightingTest, GlowCyclesInSixtyTics)
{
    AddGlow(0, 10);
    std::vector<int32_t> shade;
    for (int32_t t = 0; t < 60; t++) {
        UpdateLights();
        shade.push_back(sectors[0].floorshade);
    }
    EXPECT_EQ(shade[29], -10) << "brighter for 10 updates";
    EXPECT_EQ(shade[59], 0) << "and back";
    EXPECT_EQ(*std::min_element(shade.begin(), shade.end()), -10);
    EXPECT_EQ(walls[sectors[0].firstwall].shade, 0);
}

TEST_F(LightingTest, FlickerFollowsItsPattern)
{
    AddFlicker(0, 3);
    AddFlicker(1, 1000);   // amount past the pattern count takes the last pattern
    EXPECT_EQ(Flickers[1].pattern, nFlickerPatterns[24]);
    AddFlicker(1, -5);
    EXPECT_EQ(Flickers[2].pattern, nFlickerPatterns[0]);
    uint32_t p = nFlickerPatterns[3];
    int32_t  want = 0;
    for (int32_t t = 0; t < 64; t++) {
        UpdateLights();
        if (t % 2 == 0) {   // every other tic
            if ((p ^ (p >> 1)) & 1) want += (p & 1) ? 3 : -3;
            p = (p >> 1) | (p << 31);
        }
        ASSERT_EQ(sectors[0].floorshade, int8_t(want)) << t;
    }
}

TEST_F(LightingTest, FlowsScroll)
{
    tileSizes[5] = {64, 32};
    sectors[0].floorpicnum = 5;
    const int16_t s = InsertGameSprite(0, 0);
    sprites[s].ang = 512 + 2048;   // masked: south (sin 1, cos 0)
    AddFlow(s, 2, 0);
    ASSERT_EQ(nFlowCount, 1);
    EXPECT_EQ(Flows[0].vx, 0);
    EXPECT_EQ(Flows[0].vy, 16384 * 2);
    EXPECT_EQ(Flows[0].wrapY, 32 * 0x4000 - 1);
    for (int32_t t = 0; t < 20; t++) UpdateLights();
    EXPECT_EQ(sectors[0].floorypan, (20 * 2) % 32) << "wraps at the tile height";

    const int16_t w = sectors[0].firstwall;
    walls[w].picnum = 5, walls[w].xscale = 8, walls[w].yscale = 8;
    AddFlow(w, 1, 3);
    EXPECT_EQ(Flows[1].wrapY, 32 * 8 << 8);
    UpdateLights();
    EXPECT_EQ(walls[w].ypan, uint8_t(-1));
}

}  // namespace
