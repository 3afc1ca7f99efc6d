// Wall dragging, the previous wall of a loop, shared walls, neighbours by height, wall
// reordering and sprite placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine.h"
#include "sector.h"
#include "sprite.h"
#include "tiles.h"
#include "wall.h"
#include "worldmap.h"

namespace {

std::vector<Vec2> wallPoints()
{
    std::vector<Vec2> out;
    for (int16_t w = 0; w < wallCount; w++) out.push_back({walls[w].x, walls[w].y});
    return out;
}

// The walls whose point changed, in index order.
std::vector<int16_t> movedWalls(const std::vector<Vec2> &before)
{
    std::vector<int16_t> out;
    for (int16_t w = 0; w < wallCount; w++)
        if (walls[w].x != before[size_t(w)].x || walls[w].y != before[size_t(w)].y) out.push_back(w);
    return out;
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override { worldTestReset(); }
};

}  // namespace

TEST_F(Placement, DraggingALoneCornerMovesOnlyThatPoint)
{
    buildSquareRoom();
    std::vector<Vec2> before = wallPoints();
    dragpoint(2, 120, 130, 0);
    EXPECT_EQ(movedWalls(before), (std::vector<int16_t>{2}));
    EXPECT_EQ(walls[2].x, 120);
    EXPECT_EQ(walls[2].y, 130);
}

class DragSharedVertex : public ::testing::TestWithParam<std::tuple<int16_t, bool>> {
protected:
    void SetUp() override { worldTestReset(); }
};

TEST_P(DragSharedVertex, EveryCopyOfTheVertexMovesAndNothingElse)
{
    auto [startSector, solid] = GetParam();
    buildThreeRooms(solid);
    std::vector<int16_t> atVertex = {wallAt(0, 100, 100), wallAt(1, 100, 100), wallAt(2, 100, 100)};
    std::sort(atVertex.begin(), atVertex.end());
    std::vector<Vec2> before = wallPoints();
    dragpoint(wallAt(startSector, 100, 100), 110, 90, 0);
    EXPECT_EQ(movedWalls(before), atVertex);
    for (int16_t w : atVertex) {
        EXPECT_EQ(walls[w].x, 110);
        EXPECT_EQ(walls[w].y, 90);
    }
}

INSTANTIATE_TEST_SUITE_P(Rings, DragSharedVertex,
                         ::testing::Combine(::testing::Values(int16_t(0), int16_t(1), int16_t(2)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int16_t, bool>> &info) {
                             return "FromRoom" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Solid0To2" : "Open");
                         });

TEST_F(Placement, KeepingTheVisitedSetLeavesEarlierWallsAlone)
{
    buildThreeRooms();
    int16_t a = wallAt(0, 100, 100), b = wallAt(1, 100, 100), c = wallAt(2, 100, 100);
    dragpoint(a, 110, 110, 0);
    dragpoint(a, 120, 120, 1);   // the named wall moves, the others were visited
    EXPECT_EQ(walls[a].x, 120);
    EXPECT_EQ(walls[b].x, 110);
    EXPECT_EQ(walls[c].x, 110);
    dragpoint(a, 130, 130, 0);
    EXPECT_EQ(walls[b].x, 130);
    EXPECT_EQ(walls[c].x, 130);
}

TEST_F(Placement, PreviousWallOfALoop)
{
    int16_t s = buildRoomWithPillar();
    int16_t first = sectors[s].firstwall;
    EXPECT_EQ(wallGetPrevious(first), first + 3);          // walks the outer loop
    EXPECT_EQ(wallGetPrevious(int16_t(first + 4)), first + 7);   // and the inner loop
    EXPECT_EQ(wallGetPrevious(int16_t(first + 6)), first + 5);
    walls[first + 7].nextpoint = first + 7;                 // a broken loop: no predecessor
    EXPECT_EQ(wallGetPrevious(int16_t(first + 4)), first + 4);
}

TEST_F(Placement, SharedWallOfTwoSectors)
{
    buildThreeRooms();
    EXPECT_EQ(sectorFindSharedWall(0, 1), wallAt(0, 100, 0));
    EXPECT_EQ(sectorFindSharedWall(2, 1), wallAt(1, 200, 100));   // looks in the sector with fewer walls
    EXPECT_EQ(sectorFindSharedWall(0, 0), -1);
    buildTwoRooms();
    walls[wallAt(0, 100, 0)].nextsector = walls[wallAt(1, 100, 100)].nextsector = -1;
    EXPECT_EQ(sectorFindSharedWall(0, 1), -1);
}

TEST_F(Placement, NeighbourNearestInHeight)
{
    buildSquareRoom();
    EXPECT_EQ(sectorNeighborByZ(0, 0, 1, 1), -1);

    buildThreeRooms();   // room 0 meets room 1 first, then room 2
    sectors[1].floorz = sectors[2].floorz = 1000;
    EXPECT_EQ(sectorNeighborByZ(0, 0, 1, 1), 1);      // equally near: the first met
    sectors[2].floorz = 500;
    EXPECT_EQ(sectorNeighborByZ(0, 0, 1, 1), 2);
    EXPECT_EQ(sectorNeighborByZ(0, 500, 1, 1), 1);    // strictly below
    EXPECT_EQ(sectorNeighborByZ(0, 500, 1, 0), -1);   // nothing above 500
    sectors[1].ceilingz = -3000;
    sectors[2].ceilingz = -2000;
    EXPECT_EQ(sectorNeighborByZ(0, -1000, 0, 0), 2);
    EXPECT_EQ(sectorNeighborByZ(0, -2000, 0, 0), 1);
}

TEST_F(Placement, ReorderingWallsKeepsTheMapIntact)
{
    // Room 2 of three has a neighbour on two sides; make each of its walls the first.
    for (int16_t k = 0; k < 5; k++) {
        buildThreeRooms();
        int16_t s0 = sectors[2].firstwall;
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> segments;
        for (int16_t w = s0; w < s0 + 5; w++)
            segments.emplace_back(walls[w].x, walls[w].y, walls[walls[w].nextpoint].x, walls[walls[w].nextpoint].y);
        int32_t x = walls[s0 + k].x, y = walls[s0 + k].y;

        sectorSetFirstWall(2, int16_t(s0 + k));
        EXPECT_EQ(walls[s0].x, x);
        EXPECT_EQ(walls[s0].y, y);
        for (int16_t w = s0; w < s0 + 5; w++) {
            auto seg = std::make_tuple(walls[w].x, walls[w].y, walls[walls[w].nextpoint].x, walls[walls[w].nextpoint].y);
            EXPECT_NE(std::find(segments.begin(), segments.end(), seg), segments.end()) << "wall " << w;
        }
        for (int16_t w = 0; w < wallCount; w++) {
            if (walls[w].nextwall >= 0) {
                EXPECT_EQ(walls[walls[w].nextwall].nextwall, w) << "k " << k << " wall " << w;
            }
        }
        EXPECT_EQ(sectorContainsPoint(50, 150, 2), 1);
    }
}

TEST_F(Placement, ReorderingBringsAnInnerLoopFirst)
{
    int16_t s = buildRoomWithPillar();
    sectorSetFirstWall(s, 6);   // the pillar's (200,200)
    EXPECT_EQ(walls[0].x, 200);
    EXPECT_EQ(walls[0].y, 200);
    EXPECT_EQ(walls[0].nextpoint, 1);
    EXPECT_EQ(walls[3].nextpoint, 0);           // the pillar loop comes first now
    EXPECT_EQ(walls[7].nextpoint, 4);
    EXPECT_EQ(walls[4].x, 0);
    EXPECT_EQ(walls[4].y, 0);
    sectorSetFirstWall(s, 9);                   // not one of its walls: nothing happens
    EXPECT_EQ(walls[0].x, 200);
}

class SpritePlacement : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { worldTestReset(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, SpritePlacement, ::testing::Values(kCompatGame, kCompatCurrent),
                         CompatModeName());

TEST_P(SpritePlacement, MovingASpriteFollowsItIntoItsSector)
{
    CompatMode mode(GetParam());
    buildTwoRooms();
    int16_t s = spriteInsert(0, 0);
    Vec3 there{150, 50, -200};
    EXPECT_EQ(spriteSetPos(s, &there), 0);
    EXPECT_EQ(sprites[s].sectnum, 1);
    EXPECT_EQ(sectorSpriteHead[1], s);
    EXPECT_EQ(sectorSpriteHead[0], -1);
    EXPECT_EQ(sprites[s].z, -200);

    Vec3 nowhere{900, 900, 5};
    EXPECT_EQ(spriteSetPos(s, &nowhere), -1);
    EXPECT_EQ(sprites[s].x, 900);
    EXPECT_EQ(sprites[s].sectnum, 1);
    EXPECT_EQ(sectorSpriteHead[1], s);

    // The record itself may be passed as the position.
    sprites[s].x = 20;
    sprites[s].y = 20;
    EXPECT_EQ(spriteSetPos(s, reinterpret_cast<const Vec3 *>(&sprites[s])), 0);
    EXPECT_EQ(sprites[s].sectnum, 0);

    Vec3 low{150, 50, 900};
    EXPECT_EQ(spriteSetPosZ(s, &low), 0);       // only room 1 reaches down to 900
    EXPECT_EQ(sprites[s].sectnum, 1);
    Vec3 deep{50, 50, 5000};
    EXPECT_EQ(spriteSetPosZ(s, &deep), -1);
    EXPECT_EQ(sprites[s].sectnum, 1);
}

TEST_F(Placement, SlopedViewSpriteHeights)
{
    SpriteRecord v{};
    v.x = 1000;
    v.y = 1000;
    v.z = 5000;
    v.ang = 0;
    v.xoffset = 0;       // slope 0x1000 = 4096
    v.yoffset = 0x10;
    EXPECT_EQ(spriteGetSlopeZAt(&v, 1256, 1000), 5000);   // the draw flag is not set
    v.clipdist = 0x10;
    EXPECT_EQ(spriteGetSlopeZAt(&v, 1256, 1000), 5000 - 4096);
    EXPECT_EQ(spriteGetSlopeZAt(&v, 1000, 1300), 5000);    // across the slope: level
    v.ang = 512;
    EXPECT_EQ(spriteGetSlopeZAt(&v, 1000, 1256), 5000 - 4096);
    v.xoffset = v.yoffset = 0;
    EXPECT_EQ(spriteGetSlopeZAt(&v, 1000, 1256), 5000);
}

// A sloped view sprite is a plane through its own point that falls by slope / 256 per unit
// along its angle and is level across it: z - slope * (dx cos a + dy sin a) / 256. Checked in
// floating point at angles off the axes, points all round the sprite and slopes of both signs.
// The sine table truncates to 1/16384 and both shifts floor: hence the tolerance.
TEST_F(Placement, SlopedViewSpritesFollowTheirAngleInAnyDirection)
{
    const int16_t angles[] = {0, 100, 256, 300, 777, 1024, 1300, 1536, 1800, 2000};
    const int16_t slopes[] = {4096, -4096, 777, -30000, 32767, -32768};
    int32_t checked = 0;
    for (int16_t ang : angles)
        for (int16_t slope : slopes) {
            SpriteRecord v{};
            v.x = -3000, v.y = 7000, v.z = 12345;
            v.ang = ang;
            v.xoffset = int8_t(uint16_t(slope) & 0xFF);
            v.yoffset = int8_t(uint16_t(slope) >> 8);
            v.clipdist = 0x10;
            double const a = ang * M_PI / 1024;
            for (int32_t dx = -1500; dx <= 1500; dx += 375)
                for (int32_t dy = -1500; dy <= 1500; dy += 500) {
                    double const want = v.z - slope * (dx * std::cos(a) + dy * std::sin(a)) / 256;
                    double const tol = 2 + (std::abs(dx) + std::abs(dy) + 16) * std::abs(slope) / double(1 << 22);
                    EXPECT_NEAR(spriteGetSlopeZAt(&v, v.x + dx, v.y + dy), want, tol)
                        << "angle " << ang << " slope " << slope << " at " << dx << "," << dy;
                    ++checked;
                }
            // Only bit 0x10 of the draw flags makes the sprite sloped.
            v.clipdist = 0xEF;
            EXPECT_EQ(spriteGetSlopeZAt(&v, v.x + 700, v.y - 300), v.z) << ang << " " << slope;
        }
    EXPECT_EQ(checked, 10 * 6 * 9 * 7);
}

TEST_F(Placement, SpriteHeightsComeFromTheirTiles)
{
    tileSizes[700] = {32, 64};
    tileAnims[700].yOffset = -3;
    SpriteRecord s{};
    s.picnum = 700;
    s.yscale = 2;
    int32_t h = -1;
    EXPECT_EQ(spriteGetHeightOffset(&s, &h, 0), 0);      // z is the bottom
    EXPECT_EQ(h, 64 * 2 * 4);
    EXPECT_EQ(spriteGetHeightOffset(&s, nullptr, 1), 3 * 2 * 4);
    s.flags = kSpriteCentered;
    EXPECT_EQ(spriteGetHeightOffset(&s, &h, 0), 256);
    EXPECT_EQ(spriteGetHeightOffset(&s, &h, 1), 256 + 24);
    s.picnum = -2;                                        // no such tile: no size
    EXPECT_EQ(spriteGetHeightOffset(&s, &h, 1), 0);
    EXPECT_EQ(h, 0);
    tileSizes[700] = {0, 0};
    tileAnims[700].yOffset = 0;
}
