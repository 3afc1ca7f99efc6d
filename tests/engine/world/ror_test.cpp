// Room-over-room links: group renumbering, the lists and queries, wall links read from
// map fields (only to existing walls), heights and sector updates through the levels,
// cycles, the editor-mode setters and the placeholder tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine.h"
#include "ror.h"
#include "sector.h"
#include "wall.h"
#include "worldmap.h"

namespace {

void square(int32_t x, int32_t ceilingz, int32_t floorz)
{
    addSector({{{x, 0}, {x + 100, 0}, {x + 100, 100}, {x, 100}}}, ceilingz, floorz);
}

void setFieldGroup(int16_t s, int32_t side, uint8_t group)
{
    if (side) {
        sectors[s].floorflags |= kPlaneRorGroup;
        sectors[s].floorxpan = group;
    } else {
        sectors[s].ceilingflags |= kPlaneRorGroup;
        sectors[s].ceilingxpan = group;
    }
}

// 0 above 1 (and 4) through map group 3; 2 above 3 through map group 7; 5 stands alone.
void buildTwoLevels()
{
    worldTestReset();
    square(0, -16384, 0);
    square(0, 0, 16384);
    square(200, -16384, 0);
    square(200, 0, 16384);
    square(0, 0, 16384);
    square(600, 0, 16384);
    setFieldGroup(0, 1, 3);
    setFieldGroup(1, 0, 3);
    setFieldGroup(4, 0, 3);
    setFieldGroup(2, 1, 7);
    setFieldGroup(3, 0, 7);
}

std::vector<int16_t> groupList(int32_t side, int32_t group)
{
    std::vector<int16_t> out;
    for (int16_t s = rorGroupHeads[side][group]; s >= 0 && out.size() < 100; s = rorGroupNext[side][s]) out.push_back(s);
    return out;
}

class Ror : public ::testing::Test {
protected:
    void SetUp() override { worldTestReset(); }
    void TearDown() override { rorEditorMode = 0; }
};

class RorBothModes : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { worldTestReset(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, RorBothModes, ::testing::Values(kCompatGame, kCompatCurrent),
                         CompatModeName());

}  // namespace

TEST_F(Ror, FieldAccessors)
{
    buildTwoLevels();
    EXPECT_EQ(rorGetSectorGroupFromFields(0, 1), 3);
    EXPECT_EQ(rorGetSectorGroupFromFields(0, 0), -1);
    sectors[5].floorxpan = 9;   // a panning byte without the flag is no group
    EXPECT_EQ(rorGetSectorGroupFromFields(5, 1), -1);

    walls[3].flags |= kWallRorFloor;
    walls[3].extra = -1;
    EXPECT_EQ(rorGetNextWallFromFields(3, 1), 65535);
    walls[3].tag = 17;
    EXPECT_EQ(rorGetNextWallFromFields(3, 0), -1);   // no ceiling flag
    walls[3].flags |= kWallRorCeiling;
    EXPECT_EQ(rorGetNextWallFromFields(3, 0), 17);
}

TEST_F(Ror, GroupsAreRenumberedDenselyAndListedInSectorOrder)
{
    buildTwoLevels();
    rorUpdate(0);
    EXPECT_EQ(rorGroupCount, 2);
    EXPECT_EQ(sectors[0].floorxpan, 0);
    EXPECT_EQ(sectors[1].ceilingxpan, 0);
    EXPECT_EQ(sectors[2].floorxpan, 1);
    EXPECT_EQ(sectors[3].ceilingxpan, 1);
    EXPECT_TRUE(sectors[3].ceilingflags & kPlaneRorGroup);
    EXPECT_EQ(rorGetSectorGroup(0, 1), 0);
    EXPECT_EQ(rorGetSectorGroup(0, 0), -1);
    EXPECT_EQ(rorGetSectorGroup(3, 0), 1);
    EXPECT_EQ(groupList(0, 0), (std::vector<int16_t>{1, 4}));
    EXPECT_EQ(groupList(1, 0), (std::vector<int16_t>{0}));
    EXPECT_EQ(groupList(0, 1), (std::vector<int16_t>{3}));
    EXPECT_EQ(groupList(1, 1), (std::vector<int16_t>{2}));

    // Recomputing the lists from the tables picks up a group set since.
    rorSetSectorGroup(5, 0, 0);
    rorUpdate(2);
    EXPECT_EQ(groupList(0, 0), (std::vector<int16_t>{1, 4, 5}));
}

TEST_F(Ror, NeighbourSectorsAcrossTheLevels)
{
    buildTwoLevels();
    rorUpdate(0);
    EXPECT_EQ(rorFindNeighborSector(50, 50, 0, 1), 1);    // the lowest-numbered of 1 and 4
    EXPECT_EQ(rorFindNeighborSector(50, 50, 4, 0), 0);
    EXPECT_EQ(rorFindNeighborSector(250, 50, 2, 1), 3);
    EXPECT_EQ(rorFindNeighborSector(150, 50, 0, 1), -1);  // no sector of the group holds it
    EXPECT_EQ(rorFindNeighborSector(50, 50, 0, 0), -1);   // no group on that side
    EXPECT_EQ(rorFindNeighborSector(50, 50, 5, 1), -1);

    // In editor mode the same answers come from the fields.
    rorEditorMode = 1;
    EXPECT_EQ(rorFindNeighborSector(50, 50, 0, 1), 1);
    EXPECT_EQ(rorFindNeighborSector(250, 50, 3, 0), 2);
    rorEditorMode = 0;

    rorUpdate(1);
    EXPECT_EQ(rorGroupCount, 0);
    for (int16_t s = 0; s < sectorCount; s++)
        for (int32_t side = 0; side < 2; side++) {
            EXPECT_EQ(rorGetSectorGroup(s, side), -1);
            EXPECT_EQ(rorFindNeighborSector(50, 50, s, side), -1);
        }
    for (int16_t w = 0; w < wallCount; w++) {
        EXPECT_EQ(rorGetNextWall(w, 0), -1);
        EXPECT_EQ(rorGetWallNeighborSector(w, 1), -1);
    }
}

TEST_F(Ror, WallLinksAreTakenOnlyToExistingWalls)
{
    buildTwoLevels();
    walls[4].flags |= kWallRorCeiling;    // sector 1, ceiling group
    walls[4].tag = 17;
    walls[5].flags |= kWallRorCeiling;
    walls[5].tag = 9999;                  // no such wall
    walls[0].flags |= kWallRorFloor;      // sector 0, floor group
    walls[0].extra = 6;
    walls[1].flags |= kWallRorFloor;
    walls[1].extra = -1;                  // reads as 65535
    walls[20].flags |= kWallRorCeiling;   // sector 5 has no group: left alone
    walls[20].tag = 3;
    walls[17].nextsector = 3;
    rorUpdate(0);

    EXPECT_EQ(rorGetNextWall(4, 0), 17);
    EXPECT_EQ(walls[4].tag, 0);
    EXPECT_EQ(rorGetNextWall(5, 0), -1);
    EXPECT_EQ(rorGetNextWall(0, 1), 6);
    EXPECT_EQ(walls[0].extra, -1);
    EXPECT_EQ(rorGetNextWall(1, 1), -1);
    EXPECT_EQ(rorGetNextWall(20, 0), -1);
    EXPECT_EQ(walls[20].tag, 3);
    EXPECT_EQ(rorGetWallNeighborSector(4, 0), 3);
    EXPECT_EQ(rorGetWallNeighborSector(0, 1), -1);

    // Editor mode reads the fields, still only to existing walls.
    walls[6].flags |= kWallRorCeiling;
    walls[6].tag = 30000;
    rorEditorMode = 1;
    EXPECT_EQ(rorGetNextWall(6, 0), -1);
    rorEditorMode = 0;
}

// The table keeps every link it can hold; whether its wall exists is asked when it is
// followed, so links read before the last walls arrive are followed once they do.
TEST_F(Ror, LinksAreJudgedWhenFollowedNotWhenRead)
{
    buildTwoLevels();
    walls[4].flags |= kWallRorCeiling;
    walls[4].tag = 17;
    walls[0].flags |= kWallRorFloor;
    walls[0].extra = 20;
    const int32_t allWalls = wallCount;
    wallCount = 10;   // walls 10 and up are not in yet
    rorUpdate(0);
    EXPECT_EQ(rorWallLinks[4][0], 17);
    EXPECT_EQ(rorWallLinks[0][1], 20);
    EXPECT_EQ(rorGetNextWall(4, 0), -1);
    EXPECT_EQ(rorGetWallNeighborSector(4, 0), -1);
    wallCount = allWalls;
    EXPECT_EQ(rorGetNextWall(4, 0), 17);
    EXPECT_EQ(rorGetNextWall(0, 1), 20);
}

TEST_F(Ror, EditorModeUpdateCopiesLinksWithoutClearingFields)
{
    buildTwoLevels();
    walls[4].flags |= kWallRorCeiling;
    walls[4].tag = 17;
    rorEditorMode = 1;
    rorUpdate(0);
    EXPECT_EQ(rorEditorMode, 1);
    EXPECT_EQ(walls[4].tag, 17);
    EXPECT_EQ(rorWallLinks[4][0], 17);
}

TEST_P(RorBothModes, HeightsAndSectorUpdatesFollowTheLevels)
{
    CompatMode mode(GetParam());
    buildTwoLevels();
    rorUpdate(0);
    EXPECT_EQ(rorGetFloorZThroughLinks(0, 50, 50), 16384);
    EXPECT_EQ(rorGetCeilingZThroughLinks(1, 50, 50), -16384);
    int32_t c = 0, f = 0;
    rorGetZsThroughLinks(4, 50, 50, &c, &f);
    EXPECT_EQ(c, -16384);
    EXPECT_EQ(f, 16384);
    EXPECT_EQ(rorGetFloorZThroughLinks(5, 650, 50), 16384);   // no links: its own floor

    sectors[0].floorflags |= kPlaneRorStop;
    EXPECT_EQ(rorGetFloorZThroughLinks(0, 50, 50), 0);
    sectors[0].floorflags &= uint16_t(~kPlaneRorStop);

    int16_t s = 0;
    sectorUpdateZ(50, 50, 8000, &s);      // below the upper floor: the level underneath
    EXPECT_EQ(s, 1);
    s = 1;
    sectorUpdateZ(50, 50, -8000, &s);
    EXPECT_EQ(s, 0);
    s = 0;
    sectorUpdateZ(50, 50, -100, &s);
    EXPECT_EQ(s, 0);
}

// Two levels over one four-sided floor plan, every side off the axes, the upper level's floor
// open onto the lower's ceiling. The heights through the links are the planes of the level
// reached, each through its own first wall (the lower level's starts at another corner), in
// floating point; a point outside both takes the starting level's plane at its nearest corner.
TEST_P(RorBothModes, SlopedLevelsSeenThroughLinksFollowTheirOwnFirstWalls)
{
    CompatMode mode(GetParam());
    const Vec2 A{-300, -100}, B{400, 150}, C{500, 900}, D{-350, 800};
    worldTestReset();
    addSector({{A, B, C, D}}, -30000, -10000);   // 0: upper, first wall A to B
    addSector({{C, D, A, B}}, -10000, 12000);    // 1: lower, first wall C to D
    setFieldGroup(0, 1, 5);
    setFieldGroup(1, 0, 5);
    sectors[0].ceilingflags |= kPlaneSloped, sectors[0].ceilingslope = -2500;
    sectors[0].floorflags |= kPlaneSloped, sectors[0].floorslope = 1800;
    sectors[1].ceilingflags |= kPlaneSloped, sectors[1].ceilingslope = 900;
    sectors[1].floorflags |= kPlaneSloped, sectors[1].floorslope = -3100;
    rorUpdate(0);
    // The plane through the line from p to q at height z0, rising slope / 256 per unit of
    // distance on the side the line faces.
    auto plane = [](Vec2 p, Vec2 q, int32_t z0, int32_t slope, double x, double y) {
        double const dx = q.x - p.x, dy = q.y - p.y, len = std::sqrt(dx * dx + dy * dy);
        return z0 + slope * ((dx * (y - p.y) - dy * (x - p.x)) / len) / 256;
    };
    auto tolerance = [](double want, int32_t z0) { return 3 + std::abs(want - z0) * 2 / 700; };
    int32_t inside = 0;
    for (int32_t x = -340; x <= 500; x += 60)
        for (int32_t y = -90; y <= 900; y += 55) {
            if (sectorContainsPoint(x, y, 0) != 1) continue;
            ASSERT_EQ(sectorContainsPoint(x, y, 1), 1);
            ++inside;
            double const floor = plane(C, D, 12000, -3100, x, y), ceiling = plane(A, B, -30000, -2500, x, y);
            const std::string at = std::to_string(x) + "," + std::to_string(y);
            EXPECT_NEAR(rorGetFloorZThroughLinks(0, x, y), floor, tolerance(floor, 12000)) << at;
            EXPECT_NEAR(rorGetCeilingZThroughLinks(1, x, y), ceiling, tolerance(ceiling, -30000)) << at;
            int32_t c = 0, f = 0;
            rorGetZsThroughLinks(0, x, y, &c, &f);
            EXPECT_NEAR(c, ceiling, tolerance(ceiling, -30000)) << at;
            EXPECT_NEAR(f, floor, tolerance(floor, 12000)) << at;
            rorGetZsThroughLinks(1, x, y, &c, &f);
            EXPECT_NEAR(c, ceiling, tolerance(ceiling, -30000)) << at;
            EXPECT_NEAR(f, floor, tolerance(floor, 12000)) << at;
        }
    EXPECT_GT(inside, 150);

    // Beyond corner D, left of and below it, D is the nearest point of both levels, and no
    // level holds the point: each level's own planes at D.
    for (int32_t k : {40, 300}) {
        int32_t const x = D.x - k, y = D.y + k;
        ASSERT_EQ(sectorContainsPoint(x, y, 0), 0);
        double const upperFloor = plane(A, B, -10000, 1800, D.x, D.y), lowerCeiling = plane(C, D, -10000, 900, D.x, D.y);
        EXPECT_NEAR(rorGetFloorZThroughLinks(0, x, y), upperFloor, tolerance(upperFloor, -10000)) << k;
        EXPECT_NEAR(rorGetCeilingZThroughLinks(1, x, y), lowerCeiling, tolerance(lowerCeiling, -10000)) << k;
    }
}

TEST_P(RorBothModes, CyclesOfLevelsEnd)
{
    CompatMode mode(GetParam());
    buildTwoLevels();
    setFieldGroup(1, 1, 9);   // 1's floor opens onto 0's ceiling: a closed ring of levels
    setFieldGroup(0, 0, 9);
    rorUpdate(0);
    EXPECT_EQ(rorGetFloorZThroughLinks(0, 50, 50), 16384);
    EXPECT_EQ(rorGetCeilingZThroughLinks(0, 50, 50), 0);
    int16_t s = 0;
    sectorUpdateZ(50, 50, 100000, &s);    // below every level
    EXPECT_EQ(s, -1);
    s = 1;
    sectorUpdateZ(50, 50, -100000, &s);   // above every level
    EXPECT_EQ(s, -1);
}

TEST_F(Ror, DraggingFollowsLinkChainsAndStopsOnACycle)
{
    buildTwoLevels();
    rorUpdate(0);
    // Wall 0 of the upper level pairs with wall 4 below; 4's floor chain returns to 0.
    rorSetWallLink(0, 1, 4);
    rorSetWallLink(4, 1, 0);
    rorSetWallLink(4, 0, 16);
    rorSetWallLink(16, 0, 4);
    rorSetWallLink(9, 0, 12345);   // refused: no such wall
    EXPECT_EQ(rorGetNextWall(9, 0), -1);

    dragpoint(0, -5, -5, 0);
    for (int16_t w : {0, 4, 16}) {
        EXPECT_EQ(walls[w].x, -5) << w;
        EXPECT_EQ(walls[w].y, -5) << w;
    }
    EXPECT_EQ(walls[8].x, 200);
}

TEST_F(Ror, EditorModeSettersWriteTheFields)
{
    buildTwoLevels();
    rorEditorMode = 1;
    rorSetWallLink(4, 0, 17);
    EXPECT_TRUE(walls[4].flags & kWallRorCeiling);
    EXPECT_EQ(walls[4].tag, 17);
    rorSetWallLink(17, 1, 4);
    EXPECT_EQ(walls[17].extra, 4);
    rorSetWallLink(5, 1, 2);
    rorSetWallLink(5, 1, -1);
    EXPECT_FALSE(walls[5].flags & kWallRorFloor);
    EXPECT_EQ(walls[5].extra, -1);

    rorSetSectorGroup(5, 1, 12);
    EXPECT_TRUE(sectors[5].floorflags & kPlaneRorGroup);
    EXPECT_EQ(sectors[5].floorxpan, 12);

    // -2 clears this side's links only; -1 also unlinks the other ends.
    rorSetSectorGroup(1, 0, -2);
    EXPECT_FALSE(sectors[1].ceilingflags & kPlaneRorGroup);
    EXPECT_FALSE(walls[4].flags & kWallRorCeiling);
    EXPECT_TRUE(walls[17].flags & kWallRorFloor);
    rorSetWallLink(4, 0, 17);
    rorSetSectorGroup(1, 0, -1);
    EXPECT_FALSE(walls[4].flags & kWallRorCeiling);
    EXPECT_FALSE(walls[17].flags & kWallRorFloor);
    EXPECT_EQ(walls[17].extra, -1);
    rorEditorMode = 0;

    rorSetSectorGroups(5, 2, 300);   // outside editor mode: the tables; no group past 255
    EXPECT_EQ(rorSectorGroups[5][0], 2);
    EXPECT_EQ(rorSectorGroups[5][1], -1);
}

TEST_F(Ror, PlaceholderTilesAreSwappedAndRestored)
{
    buildTwoLevels();
    rorUpdate(0);
    sectors[1].ceilingpicnum = 100;
    sectors[4].ceilingpicnum = 400;
    sectors[4].ceilingflags |= 0x80;   // keeps its own tile
    rorSwapGroupPicnums(0, 0, 0);
    EXPECT_EQ(sectors[1].ceilingpicnum, 13);
    EXPECT_EQ(sectors[4].ceilingpicnum, 400);
    rorSwapGroupPicnums(0, 0, 1);
    EXPECT_EQ(sectors[1].ceilingpicnum, 100);
    EXPECT_EQ(sectors[4].ceilingpicnum, 400);   // its saved number is not negative
}

TEST_F(Ror, EditorZRangeHidesSectorsOutsideIt)
{
    buildTwoLevels();
    EXPECT_EQ(rorZRangeActive(), 0);
    rorEditorUpdateVisibility(0);
    EXPECT_EQ(rorHiddenSectorCount, 0);

    rorEditorZRange[0] = 1000;   // only the lower levels reach down here
    rorEditorUpdateVisibility(0);
    EXPECT_EQ(rorZRangeActive(), 1);
    EXPECT_EQ(rorHiddenSectorCount, 2);
    EXPECT_TRUE(rorHiddenSectorBits[0] & 1);
    EXPECT_TRUE(rorHiddenSectorBits[0] & 4);
    EXPECT_EQ(rorHiddenWallBits[0], 0x0F);
    rorEditorZRange[0] = INT32_MIN;

    rorEditorZRangeOn = 1;       // the level holding z only
    rorEditorUpdateVisibility(-8000);
    EXPECT_EQ(rorHiddenSectorCount, 4);
    rorEditorZRangeOn = 0;
}
