// Sector membership, the owner and loop of a wall, closest points, the sector updates
// (with and without height) and sloped plane heights, in both compatibility modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clipshape.h"
#include "engine.h"
#include "sector.h"
#include "wall.h"
#include "worldmap.h"

class Sectors : public ::testing::Test {
protected:
    void SetUp() override { worldTestReset(); }
};

class SectorsBothModes : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { worldTestReset(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, SectorsBothModes, ::testing::Values(kCompatGame, kCompatCurrent),
                         CompatModeName());

TEST_F(Sectors, PointInTheSquareRoomByMode)
{
    int16_t s = buildSquareRoom();
    constexpr int32_t kOther = 20000101;
    struct Case { int32_t x, y, game, current, other; };
    const Case cases[] = {
        {50, 50, 1, 1, 1},     {150, 50, 0, 0, 0},    {-1, 50, 0, 0, 0},
        {100, 50, 1, 1, 1},    {50, 100, 1, 1, 1},    {100, 100, 1, 1, 1},
        {0, 50, 0, 1, 0},      {50, 0, 0, 1, 0},      {0, 0, 0, 1, 0},
        {100, 0, 0, 1, 0},     {0, 100, 0, 1, 0},     {101, 100, 0, 0, 0},
        {50, 101, 0, 0, 0},
    };
    for (const Case &c : cases)
        for (int32_t mode : {kCompatGame, kCompatCurrent, kOther}) {
            CompatMode m(mode);
            int32_t want = mode == kCompatGame ? c.game : mode == kCompatCurrent ? c.current : c.other;
            EXPECT_EQ(sectorContainsPoint(c.x, c.y, s), want) << "mode " << mode << " at " << c.x << "," << c.y;
        }
}

TEST_P(SectorsBothModes, HolesAreOutsideAndBadNumbersAreRefused)
{
    CompatMode mode(GetParam());
    int16_t s = buildRoomWithPillar();
    EXPECT_EQ(sectorContainsPoint(50, 50, s), 1);
    EXPECT_EQ(sectorContainsPoint(250, 150, s), 1);
    EXPECT_EQ(sectorContainsPoint(150, 150, s), 0);   // inside the pillar
    EXPECT_EQ(sectorContainsPoint(350, 150, s), 0);
    EXPECT_EQ(sectorContainsPoint(50, 50, -1), -1);
    EXPECT_EQ(sectorContainsPoint(50, 50, sectorCount), -1);
}

TEST_F(Sectors, OwnerAndLoopOfEveryWall)
{
    worldTestReset();
    // Sectors of different sizes so the binary search has to move both ways.
    std::vector<int16_t> owner;
    for (int32_t s = 0; s < 23; s++) {
        int32_t x = s * 1000;
        if (s % 3 == 0)
            addSector({{{x, 0}, {x + 300, 0}, {x + 300, 300}, {x, 300}}, {{x + 100, 100}, {x + 100, 200}, {x + 200, 200}}});
        else
            addSector({{{x, 0}, {x + 300, 0}, {x + 150, 300}}});
        owner.resize(size_t(wallCount), int16_t(s));
    }
    for (int16_t w = 0; w < wallCount; w++) {
        EXPECT_EQ(wallFindSector(w), owner[size_t(w)]) << w;
        EXPECT_EQ(wallGetSector(w), owner[size_t(w)]) << w;
    }
    EXPECT_EQ(wallFindSector(wallCount), -1);
    EXPECT_EQ(wallFindSector(-1), -1);
    EXPECT_EQ(wallGetSector(-5), -1);

    int16_t first = sectors[3].firstwall;
    EXPECT_EQ(sectorLoopOfWall(3, first), 0);
    EXPECT_EQ(sectorLoopOfWall(3, int16_t(first + 3)), 0);
    EXPECT_EQ(sectorLoopOfWall(3, int16_t(first + 4)), 1);
    EXPECT_EQ(sectorLoopOfWall(3, int16_t(first + 6)), 1);
    EXPECT_EQ(sectorLoopOfWall(3, int16_t(first + 7)), -1);
    EXPECT_EQ(sectorLoopOfWall(3, int16_t(first - 1)), -1);
}

TEST_F(Sectors, ARedWallNamesItsOwnerWithoutSearching)
{
    buildTwoRooms();
    int16_t red = wallAt(0, 100, 0);
    ASSERT_EQ(walls[red].nextsector, 1);
    walls[walls[red].nextwall].nextsector = 42;   // the back wall is trusted as it stands
    EXPECT_EQ(wallGetSector(red), 42);
    EXPECT_EQ(wallFindSector(red), 0);
}

TEST_P(SectorsBothModes, ClosestPointOfASector)
{
    CompatMode mode(GetParam());
    int16_t s = buildSquareRoom();
    Vec2 p{-1, -1};
    EXPECT_EQ(sectorClosestPoint(40, 60, s, &p), 0);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 60);
    EXPECT_EQ(sectorClosestPoint(150, 50, s, &p), 50);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    EXPECT_EQ(sectorClosestPoint(-10, -20, s, nullptr), 30);
}

TEST_P(SectorsBothModes, UpdateFollowsAPointIntoTheNextRoom)
{
    CompatMode mode(GetParam());
    buildTwoRooms();
    struct Case { int16_t from; int32_t x, y; int16_t want; };
    const Case cases[] = {
        {0, 50, 50, 0},  {0, 150, 50, 1},  {1, 50, 50, 0},   {-1, 150, 50, 1},
        {0, 500, 500, -1}, {77, 50, 50, 0}, {1, 150, 10, 1},
    };
    for (const Case &c : cases) {
        int16_t s = c.from;
        sectorUpdate(c.x, c.y, &s);
        EXPECT_EQ(s, c.want) << "from " << c.from << " to " << c.x << "," << c.y;
    }
}

TEST_P(SectorsBothModes, FullScanPrefersTheHigherNumberedOfOverlappingSectors)
{
    CompatMode mode(GetParam());
    worldTestReset();
    addSector({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}});
    addSector({{{1000, 0}, {1100, 0}, {1100, 100}, {1000, 100}}});
    addSector({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}});
    int16_t s = 1;   // far away: neither the sector nor its (absent) neighbours hold the point
    sectorUpdate(50, 50, &s);
    EXPECT_EQ(s, 2);

    // The caller can rule sectors out.
    uint8_t excluded[kMaxSectors / 8] = {};
    excluded[0] = 1 << 2;
    s = -1;
    sectorUpdateExcluding(50, 50, &s, excluded);
    EXPECT_EQ(s, 0);
    excluded[0] |= 1;
    s = 2;
    sectorUpdateExcluding(50, 50, &s, excluded);
    EXPECT_EQ(s, -1);
}

TEST_F(Sectors, NearbySearchRespectsItsLimits)
{
    buildTwoRooms();
    int16_t s = 0;
    sectorUpdateNearby(150, 50, &s, 256, 1536);
    EXPECT_EQ(s, 1);
    s = 0;
    sectorUpdateNearby(600, 50, &s, 256, 1536);   // 500 from room 0
    EXPECT_EQ(s, -1);
    s = 0;
    sectorUpdateNearby(150, 50, &s, 256, 10);     // room 1 is 0 away: inside
    EXPECT_EQ(s, 1);
    s = 0;
    sectorUpdateNearby(150, 150, &s, 256, 40);    // 50 from room 1: beyond the neighbour limit
    EXPECT_EQ(s, -1);
}

// A hub with more neighbours than a small search queue could hold, all near the point.
TEST_P(SectorsBothModes, SearchesThroughManyNeighboursNeverOverflow)
{
    CompatMode mode(GetParam());
    worldTestReset();
    constexpr int32_t kRooms = 700;
    std::vector<Vec2> hub;
    for (int32_t i = 0; i <= kRooms; i++) hub.push_back({2 * i, 0});
    hub.push_back({2 * kRooms, 100});
    hub.push_back({0, 100});
    addSector({hub});
    for (int32_t i = 0; i < kRooms; i++)
        addSector({{{2 * i, -2}, {2 * i + 2, -2}, {2 * i + 2, 0}, {2 * i, 0}}});
    linkPortals();

    int16_t s = 0;
    sectorUpdate(700, 150, &s);   // 50 below the hub: in no sector
    EXPECT_EQ(s, -1);
    s = 0;
    sectorUpdateZ(700, 150, -10, &s);
    EXPECT_EQ(s, -1);
    s = 0;
    sectorUpdate(1391, -1, &s);   // inside neighbour 696
    EXPECT_EQ(s, 696);
}

TEST_P(SectorsBothModes, UpdateWithHeight)
{
    CompatMode mode(GetParam());
    buildTwoRooms();   // room 0: z -16384..0, room 1: z -20000..1000
    struct Case { int16_t from; int32_t x, y, z; int16_t want; };
    const Case cases[] = {
        {0, 50, 50, -100, 0},
        {0, 150, 50, 500, 1},
        {0, 50, 50, 500, -1},                  // below room 0's floor, nothing else there
        {kMaxSectors + 0, 50, 50, 500, 0},     // 4096 + s accepts s whatever the height
        {kMaxSectors + 1, 150, 50, 5000, 1},
        {-1, 150, 50, -17000, 1},
        {1, 500, 500, 0, -1},
    };
    for (const Case &c : cases) {
        int16_t s = c.from;
        sectorUpdateZ(c.x, c.y, c.z, &s);
        EXPECT_EQ(s, c.want) << "from " << c.from << " at " << c.x << "," << c.y << "," << c.z;
    }
}

TEST_P(SectorsBothModes, SlopedFloorHeights)
{
    CompatMode mode(GetParam());
    int16_t s = buildSlopedRoom();
    const SectorRecord *sec = &sectors[s];
    struct Case { int32_t x, y, want; };
    for (const Case &c : {Case{0, 256, 4096}, Case{100, 0, 0}, Case{200, 0, 0}, Case{17, 128, 2048}})
        EXPECT_EQ(sectorGetFloorZAt(sec, c.x, c.y), c.want) << c.x << "," << c.y;

    int32_t c = 0, f = 0;
    sectorGetZsAt(sec, 30, 256, &c, &f);
    EXPECT_EQ(c, sec->ceilingz);
    EXPECT_EQ(f, sectorGetFloorZAt(sec, 30, 256));

    // The same slope on the ceiling; and a plane without the sloped flag stays flat.
    sectors[s].ceilingflags |= kPlaneSloped;
    sectors[s].ceilingslope = -4096;
    EXPECT_EQ(sectorGetCeilingZAt(sec, 0, 256), -16384 - 4096);
    sectors[s].floorflags &= uint16_t(~kPlaneSloped);
    EXPECT_EQ(sectorGetFloorZAt(sec, 0, 256), 0);
    EXPECT_EQ(sectorGetSlopedFloorZ(sec, 0, 256), 4096);
}

TEST_F(Sectors, TheCurrentModeDoublesItsQuotient)
{
    int16_t s = buildSlopedRoom();
    sectors[s].floorslope = 4095;
    bool oddSeen = false;
    for (int32_t y = 1; y < 256; y += 3) {
        CompatMode current(kCompatCurrent);
        int32_t z = sectorGetFloorZAt(&sectors[s], 10, y);
        EXPECT_EQ(z % 2, 0) << y;
        CompatMode game(kCompatGame);
        oddSeen |= sectorGetFloorZAt(&sectors[s], 10, y) % 2 != 0;
    }
    EXPECT_TRUE(oddSeen);
}

TEST_P(SectorsBothModes, AFirstWallOfNoLengthLeavesThePlanesFlat)
{
    CompatMode mode(GetParam());
    int16_t s = buildSlopedRoom();
    sectors[s].ceilingflags |= kPlaneSloped;
    sectors[s].ceilingslope = 300;
    walls[1].x = walls[0].x;
    walls[1].y = walls[0].y;
    int32_t c = 1, f = 1;
    sectorGetZsAt(&sectors[s], 100, 100, &c, &f);
    EXPECT_EQ(c, -16384);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(sectorGetFloorZAt(&sectors[s], 100, 100), 0);
}

TEST_P(SectorsBothModes, SettingAndAligningSlopes)
{
    CompatMode mode(GetParam());
    int16_t s = buildSlopedRoom();
    sectorSetSlope(s, 1, 0);
    EXPECT_EQ(sectors[s].floorflags & kPlaneSloped, 0);
    sectorSetSlope(s, 0, -77);
    EXPECT_EQ(sectors[s].ceilingflags & kPlaneSloped, kPlaneSloped);
    EXPECT_EQ(sectors[s].ceilingslope, -77);

    sectorAlignFloorSlope(s, 0, 256, 4096);
    EXPECT_EQ(sectors[s].floorslope, 4096);
    EXPECT_EQ(sectors[s].floorflags & kPlaneSloped, kPlaneSloped);
    EXPECT_EQ(sectorGetFloorZAt(&sectors[s], 0, 256), 4096);

    sectorAlignCeilingSlope(s, 50, 200, sectors[s].ceilingz);   // level through the point
    EXPECT_EQ(sectors[s].ceilingslope, 0);
    EXPECT_EQ(sectors[s].ceilingflags & kPlaneSloped, 0);

    sectorAlignFloorSlope(s, 77, 0, 999);   // on the first wall's line: nothing to align
    EXPECT_EQ(sectors[s].floorslope, 4096);
}

namespace {

// First walls in every direction, with a floor and a ceiling slope for each.
struct SlopeCase {
    Vec2 a, b;
    int16_t floorSlope, ceilingSlope;
};
const SlopeCase kFirstWalls[] = {
    {{0, 0}, {256, 256}, 4096, -1500},            // diagonal
    {{100, -50}, {-200, 350}, -3000, 777},        // length 500, leaning back
    {{1000, 2000}, {1000, 2600}, 2048, -4096},    // straight down the y axis
    {{37, -91}, {-411, -120}, 1234, 32767},       // arbitrary, length not whole
    {{-700, 300}, {-650, -900}, -32768, 4095},    // steep, nearly along y
};

// A fresh map of one sector, ceiling -20000 and floor 3000, whose first wall runs from a to b.
// The rest of the loop does not matter to the heights; only the first wall does.
int16_t sectorWithFirstWall(const SlopeCase &c)
{
    worldTestReset();
    return addSector({{c.a, c.b, {c.b.x + 300, c.b.y + 500}, {c.a.x - 400, c.a.y + 200}}}, -20000, 3000);
}

}  // namespace

// The plane of a sloped floor or ceiling passes through the line of the sector's first wall
// at the stored height and changes by slope / 256 per unit of distance from that line,
// rising on the side the wall faces. Checked for first walls in every direction against
// that plane in floating point, by the current heights (both modes) and the game's old
// formula. Both integer square roots give the wall's length within 2 units, and each
// division truncates: hence the tolerance.
TEST_P(SectorsBothModes, SlopedPlanesFollowFirstWallsInAnyDirection)
{
    CompatMode mode(GetParam());
    for (const SlopeCase &c : kFirstWalls) {
        const int16_t s = sectorWithFirstWall(c);
        SectorRecord &sec = sectors[s];
        sec.floorflags |= kPlaneSloped, sec.floorslope = c.floorSlope;
        sec.ceilingflags |= kPlaneSloped, sec.ceilingslope = c.ceilingSlope;
        double const dx = c.b.x - c.a.x, dy = c.b.y - c.a.y, len = std::sqrt(dx * dx + dy * dy);
        for (int32_t px = -1200; px <= 1200; px += 240)
            for (int32_t py = -1000; py <= 2800; py += 380) {
                double const dist = (dx * (py - c.a.y) - dy * (px - c.a.x)) / len;
                double const wantFloor = 3000 + c.floorSlope * dist / 256;
                double const wantCeiling = -20000 + c.ceilingSlope * dist / 256;
                double const tolFloor = 3 + std::abs(wantFloor - 3000) * 2 / len;
                double const tolCeiling = 3 + std::abs(wantCeiling + 20000) * 2 / len;
                const std::string at = std::to_string(px) + "," + std::to_string(py) + " wall from " +
                                       std::to_string(c.a.x) + "," + std::to_string(c.a.y);
                EXPECT_NEAR(sectorGetFloorZAt(&sec, px, py), wantFloor, tolFloor) << at;
                EXPECT_NEAR(sectorGetSlopedFloorZ(&sec, px, py), wantFloor, tolFloor) << at;
                EXPECT_NEAR(sectorGetCeilingZAt(&sec, px, py), wantCeiling, tolCeiling) << at;
                int32_t zc = 0, zf = 0;
                sectorGetZsAt(&sec, px, py, &zc, &zf);
                EXPECT_EQ(zc, sectorGetCeilingZAt(&sec, px, py)) << at;
                EXPECT_EQ(zf, sectorGetFloorZAt(&sec, px, py)) << at;
                EXPECT_NEAR(sectorGetFloorZAtOld(s, px, py), wantFloor, tolFloor) << at;
                EXPECT_NEAR(sectorGetCeilingZAtOld(s, px, py), wantCeiling, tolCeiling) << at;
            }
        // On the first wall's line (its ends and a point beyond them) the stored heights exactly.
        for (double t : {0.0, 1.0, 3.0, -2.0}) {
            int32_t const px = c.a.x + int32_t(std::lround(t * dx)), py = c.a.y + int32_t(std::lround(t * dy));
            EXPECT_EQ(sectorGetFloorZAt(&sec, px, py), 3000) << t;
            EXPECT_EQ(sectorGetCeilingZAt(&sec, px, py), -20000) << t;
            EXPECT_EQ(sectorGetFloorZAtOld(s, px, py), 3000) << t;
        }
    }
}

// Aligning a plane through (x, y, z) gives the slope of the plane through the first wall's line
// at the stored height and through that point: (z - height) * 256 / its distance from the line,
// truncated. Checked in floating point for first walls in every direction and points on both
// sides, for slopes up to the int16 range; the plane then passes through the point. Only the
// plane aligned changes, and a plane left flat stays flat in the paired query.
TEST_P(SectorsBothModes, AligningASlopeFollowsFirstWallsInAnyDirection)
{
    CompatMode mode(GetParam());
    const int32_t slopes[] = {4096, -1500, 777, -20000, 30000};
    for (const SlopeCase &c : kFirstWalls) {
        double const dx = c.b.x - c.a.x, dy = c.b.y - c.a.y, len = std::sqrt(dx * dx + dy * dy);
        int32_t n = 0;
        for (int32_t px = -1100; px <= 1100; px += 275)
            for (int32_t py = -900; py <= 2700; py += 450) {
                double const cross = dy * (c.a.x - px) + dx * (py - c.a.y), dist = cross / len;
                if (std::abs(dist) < 64) continue;   // too near the line for a steep slope to be exact
                for (int32_t which = 0; which < 2; which++) {
                    int32_t const slopeWanted = slopes[n++ % 5];
                    const int16_t s = sectorWithFirstWall(c);
                    SectorRecord &sec = sectors[s];
                    int32_t const base = which ? sec.floorz : sec.ceilingz;
                    int32_t const z = base + int32_t(std::lround(slopeWanted * dist / 256));
                    double const want = (z - base) * 256.0 / dist;
                    const std::string at = std::string(which ? "floor" : "ceiling") + " through " + std::to_string(px) +
                                           "," + std::to_string(py) + "," + std::to_string(z) + " wall from " +
                                           std::to_string(c.a.x) + "," + std::to_string(c.a.y);
                    if (which) sectorAlignFloorSlope(s, px, py, z);
                    else sectorAlignCeilingSlope(s, px, py, z);
                    int32_t const got = which ? sec.floorslope : sec.ceilingslope;
                    // The wall's integer length is within 2 of its length; the quotient truncates.
                    EXPECT_NEAR(got, want, 1 + std::abs(want) * 2 / len) << at;
                    EXPECT_EQ(which ? sec.floorflags : sec.ceilingflags, kPlaneSloped) << at;
                    EXPECT_EQ(which ? sec.ceilingflags : sec.floorflags, 0) << at;
                    EXPECT_EQ(which ? sec.ceilingslope : sec.floorslope, 0) << at;
                    int32_t zc = 0, zf = 0;
                    sectorGetZsAt(&sec, px, py, &zc, &zf);
                    EXPECT_NEAR(which ? zf : zc, z, 3 + std::abs(dist) / 256 + std::abs(z - base) * 4 / len) << at;
                    EXPECT_EQ(which ? zc : zf, which ? sec.ceilingz : sec.floorz) << at;
                }
            }
        EXPECT_GT(n, 40);
    }
}
