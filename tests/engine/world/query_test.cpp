// Line of sight against an exact rational reference on random mazes (and its symmetry),
// z range (monotone in the body's radius, a sector's own heights far from its walls, the
// clearance cases) and near tag, in both compatibility modes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "clip.h"
#include "clipkit.h"
#include "engine.h"
#include "hitscan.h"
#include "los.h"
#include "neartag.h"
#include "render_support.h"
#include "renderkit.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"
#include "tiles.h"
#include "worldmap.h"
#include "zrange.h"

namespace {

using i128 = __int128;

// The exact answer for a segment through convex rooms: every wall it crosses is a portal
// and the crossing height lies strictly between both rooms' ceilings and floors. Sets
// *degenerate when a crossing comes within a unit of a corner or two z units of a height.
bool exactlyVisible(const Vec3 &a, const Vec3 &b, bool *degenerate)
{
    *degenerate = false;
    int64_t const dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    bool visible = true;
    for (int32_t w = 0; w < wallCount; w++) {
        const WallRecord &p = walls[w], &q = walls[p.nextpoint];
        int64_t const ex = q.x - p.x, ey = q.y - p.y;
        int64_t const den = dx * ey - dy * ex;
        if (den == 0) continue;
        int64_t const tn = (p.x - a.x) * ey - (p.y - a.y) * ex;   // along the segment
        int64_t const un = (p.x - a.x) * dy - (p.y - a.y) * dx;   // along the wall
        auto inside = [&](int64_t n) { return den > 0 ? (n >= 0 && n <= den) : (n <= 0 && n >= den); };
        if (!inside(tn) || !inside(un)) continue;
        double const len = std::sqrt(double(ex * ex + ey * ey));
        double const u = double(un) / double(den);
        if (u * len < 1.5 || (1 - u) * len < 1.5) *degenerate = true;
        // Which rooms the wall separates: its owner and its next sector.
        int32_t owner = -1;
        for (int32_t s = 0; s < sectorCount; s++)
            if (w >= sectors[s].firstwall && w < sectors[s].firstwall + sectors[s].wallcount) owner = s;
        if (p.nextsector < 0) {
            visible = false;
            continue;
        }
        for (int32_t s : {owner, int32_t(p.nextsector)}) {
            for (int32_t h : {sectors[s].ceilingz, sectors[s].floorz}) {
                // sign of (z - h) * den: (a.z - h) * den + dz * tn
                i128 const diff = i128(a.z - h) * den + i128(dz) * tn;
                i128 const mag = diff < 0 ? -diff : diff, dmag = den < 0 ? -den : den;
                if (mag < 3 * dmag) *degenerate = true;
                bool const above = den > 0 ? diff < 0 : diff > 0;   // z < h
                if (h == sectors[s].ceilingz ? above : !above) visible = false;
            }
        }
    }
    return visible;
}

class LineOfSight : public ::testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Modes, LineOfSight, ::testing::Values(kCompatGame, kCompatCurrent));

TEST_P(LineOfSight, RandomSegmentsAgreeWithTheExactAnswerBothWays)
{
    int32_t compared = 0, seen = 0;
    for (int32_t round = 0; round < 3; round++) {
        renderKitMaze(20, 10, uint32_t(60 + round));
        CompatMode mode(GetParam());
        std::mt19937 rng(uint32_t(round + 11));
        auto point = [&](int16_t *s) {
            *s = int16_t(rng() % uint32_t(sectorCount));
            const SectorRecord &sec = sectors[*s];
            return Vec3{walls[sec.firstwall].x + 3 + int32_t(rng() % 1018), walls[sec.firstwall].y + 3 + int32_t(rng() % 1018),
                        sec.ceilingz + 10 + int32_t(rng() % uint32_t(sec.floorz - sec.ceilingz - 20))};
        };
        for (int32_t i = 0; i < 1500; i++) {
            int16_t sa, sb;
            Vec3 const a = point(&sa);
            Vec3 b = point(&sb);
            // Mostly near pairs: a few rooms apart, so that many of them see each other.
            if (i % 3) {
                sb = sa;
                b = {a.x + int32_t(rng() % 3001) - 1500, a.y + int32_t(rng() % 3001) - 1500, a.z};
                sb = clipKitSectorOf(b.x, b.y);
                if (sb < 0 || clipKitNearAnyWall(b.x, b.y, 2)) continue;
                b.z = sectors[sb].ceilingz + 10 + int32_t(rng() % uint32_t(sectors[sb].floorz - sectors[sb].ceilingz - 20));
            }
            bool degenerate = false;
            bool const want = exactlyVisible(a, b, &degenerate);
            if (degenerate) continue;
            ++compared;
            seen += want;
            ASSERT_EQ(sectorCanSee(a.x, a.y, a.z, sa, b.x, b.y, b.z, sb), want ? 1 : 0)
                << "round " << round << " pair " << i << " " << a.x << "," << a.y << "," << a.z << " -> " << b.x << ","
                << b.y << "," << b.z;
            ASSERT_EQ(sectorCanSee(b.x, b.y, b.z, sb, a.x, a.y, a.z, sa), want ? 1 : 0) << "backwards, pair " << i;
        }
    }
    EXPECT_GT(compared, 2000);
    EXPECT_GT(seen, 300);
    EXPECT_GT(compared - seen, 300);
}

TEST_P(LineOfSight, SamePointsPortalHeightsAndBadSectors)
{
    buildTwoRooms();
    CompatMode mode(GetParam());
    for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 20, walls[w].y *= 20;
    sectors[0].ceilingz = sectors[1].ceilingz = -16384;
    sectors[0].floorz = 0, sectors[1].floorz = -4000;
    // The same point sees itself whatever the heights; the same x and y in another room does not.
    EXPECT_EQ(sectorCanSee(500, 500, -100, 0, 500, 500, -9000, 0), 1);
    EXPECT_EQ(sectorCanSee(500, 500, -100, 0, 500, 500, -100, 1), 0);
    // Through the portal at x = 2000 at height -6000 (between the rooms' floors): visible;
    // exactly at the neighbour's floor: blocked.
    EXPECT_EQ(sectorCanSee(1000, 1000, -6000, 0, 3000, 1000, -6000, 1), 1);
    EXPECT_EQ(sectorCanSee(1000, 1000, -4000, 0, 3000, 1000, -4000, 1), 0);
    EXPECT_EQ(sectorCanSee(1000, 1000, -2000, 0, 3000, 1000, -6000, 1), 0);
    // A sector outside the map sees nothing.
    for (int16_t bad : {int16_t(-1), int16_t(2), int16_t(4095)}) {
        EXPECT_EQ(sectorCanSee(1000, 1000, -6000, bad, 3000, 1000, -6000, 1), 0);
        EXPECT_EQ(sectorCanSeeOld(1000, 1000, -6000, bad, 3000, 1000, -6000, 1), 0);
    }
}

// --- z range -----------------------------------------------------------------

class ZRange : public ::testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Modes, ZRange, ::testing::Values(kCompatGame, kCompatCurrent));

struct Range { int32_t ceilz, ceilhit, florz, florhit; };

Range zrange(const Vec3 &pos, int16_t s, int32_t walldist, uint32_t mask = 0x00010001)
{
    Range r{};
    clipGetZRange(&pos, s, &r.ceilz, &r.ceilhit, &r.florz, &r.florhit, walldist, mask);
    return r;
}

TEST_P(ZRange, MonotoneInTheRadiusAndTheRoomsOwnHeightsFarFromWalls)
{
    RenderTestTiles tiles;
    tiles.add(1, 32, 64);
    int32_t own = 0;
    for (int32_t round = 0; round < 2; round++) {
        renderKitMaze(20, 10, uint32_t(80 + round));
        CompatMode mode(GetParam());
        std::mt19937 rng(uint32_t(round + 3));
        // Sprites of each kind lying about.
        for (int32_t i = 0; i < 60; i++) {
            int16_t const s = int16_t(rng() % uint32_t(sectorCount));
            const uint16_t kinds[] = {1, 0x11, 0x21, 0x31};
            int16_t const p = clipKitSprite(s, walls[sectors[s].firstwall].x + int32_t(rng() % 1024),
                                            walls[sectors[s].firstwall].y + int32_t(rng() % 1024),
                                            sectors[s].floorz - int32_t(rng() % 8000), kinds[i % 4], 1,
                                            int32_t(rng() % 2048), 32, 32, uint8_t(rng() % 64));
            if ((sprites[p].flags & 0x30) == 0x30) sprites[p].xoffset = 30;
        }
        for (int32_t i = 0; i < 600; i++) {
            int16_t const s = int16_t(rng() % uint32_t(sectorCount));
            const SectorRecord &sec = sectors[s];
            Vec3 const pos{walls[sec.firstwall].x + int32_t(rng() % 1024), walls[sec.firstwall].y + int32_t(rng() % 1024),
                           sec.ceilingz + int32_t(rng() % uint32_t(sec.floorz - sec.ceilingz))};
            if (sectorContainsPoint(pos.x, pos.y, s) != 1) continue;
            Range last = zrange(pos, s, 0);
            for (int32_t walldist : {8, 64, 128, 300, 700, 1500}) {
                Range const r = zrange(pos, s, walldist);
                ASSERT_GE(r.ceilz, last.ceilz) << "walldist " << walldist << " body " << i;
                ASSERT_LE(r.florz, last.florz) << "walldist " << walldist << " body " << i;
                last = r;
            }
            // Far from walls and sprites: the room's own heights.
            double const wallGap = std::min(std::min(pos.x - walls[sec.firstwall].x, walls[sec.firstwall].x + 1024 - pos.x),
                                            std::min(pos.y - walls[sec.firstwall].y, walls[sec.firstwall].y + 1024 - pos.y));
            bool nearSprite = false;
            for (int32_t p = 0; p < 60; p++)
                nearSprite |= std::abs(sprites[p].x - pos.x) < 400 && std::abs(sprites[p].y - pos.y) < 400;
            if (wallGap > 70 && !nearSprite) {
                Range const r = zrange(pos, s, 64);
                ++own;
                ASSERT_EQ(r.ceilz, sec.ceilingz);
                ASSERT_EQ(r.florz, sec.floorz);
                ASSERT_EQ(r.ceilhit, kHitSector + s);
                ASSERT_EQ(r.florhit, kHitSector + s);
            }
        }
    }
    EXPECT_GT(own, 300);
}

// Two rooms joined at x = 2000; the body stands in room 0 at (1990, 1000) at z, so its
// inner box reaches room 1. What bounds it.
TEST_P(ZRange, ClearanceCases)
{
    struct Case {
        const char *name;
        int32_t c1, f1, z;
        uint16_t cflags1, fflags1, wallflags;
        int32_t ceilz, ceilhit, florz, florhit;
    };
    const int32_t s0 = kHitSector + 0, s1 = kHitSector + 1;
    const Case cases[] = {
        {"higher floor beside", -16384, -2000, -5000, 0, 0, 0, -16384, s0, -2000, s1},
        {"lower ceiling beside", -10000, 0, -5000, 0, 0, 0, -10000, s1, 0, s0},
        {"same floor keeps the start", -16384, 0, -5000, 0, 0, 0, -16384, s0, 0, s0},
        {"ceiling within 768 above: ignored", -5500, 0, -5000, 0, 0, 0, -16384, s0, 0, s0},
        {"floor within 768 below: ignored", -16384, -4500, -5000, 0, 0, 0, -16384, s0, 0, s0},
        {"parallaxed ceiling within 768 counts", -5500, 0, -5000, 1, 0, 0, -5500, s1, 0, s0},
        {"masked wall hides the room", -16384, -2000, -5000, 0, 0, 1, -16384, s0, 0, s0},
        {"exactly 768 clear of the floor: ignored", -16384, -4232, -5000, 0, 0, 0, -16384, s0, 0, s0},
        {"769 clear counts", -16384, -4231, -5000, 0, 0, 0, -16384, s0, -4231, s1},
    };
    for (const Case &c : cases) {
        buildTwoRooms();
        CompatMode mode(GetParam());
        for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 20, walls[w].y *= 20;
        sectors[0].ceilingz = -16384, sectors[0].floorz = 0;
        sectors[1].ceilingz = c.c1, sectors[1].floorz = c.f1;
        sectors[1].ceilingflags = c.cflags1, sectors[1].floorflags = c.fflags1;
        for (int32_t w = 0; w < wallCount; w++)
            if (walls[w].nextsector >= 0) walls[w].flags = c.wallflags;
        Range const r = zrange({1990, 1000, c.z}, 0, 64);
        EXPECT_EQ(r.ceilz, c.ceilz) << c.name;
        EXPECT_EQ(r.ceilhit, c.ceilhit) << c.name;
        EXPECT_EQ(r.florz, c.florz) << c.name;
        EXPECT_EQ(r.florhit, c.florhit) << c.name;
        // Far from the portal the neighbour plays no part.
        Range const far = zrange({1000, 1000, c.z}, 0, 64);
        EXPECT_EQ(far.ceilhit, s0) << c.name;
        EXPECT_EQ(far.florhit, s0) << c.name;
    }
}

TEST_P(ZRange, SpritesAboveAndBelow)
{
    RenderTestTiles tiles;
    tiles.add(1, 32, 64);
    buildSquareRoom();
    CompatMode mode(GetParam());
    for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 80, walls[w].y *= 80;
    sectors[0].ceilingz = -65536, sectors[0].floorz = 0;
    struct Case { const char *name; uint16_t flags; int32_t x, z; uint8_t clipdist; int32_t want; bool ceiling; };
    // Sprites of 32 x 64 texels at scale 64: 16384 z units tall.
    const Case cases[] = {
        {"face sprite above", 1, 4000, -30000, 8, -30000, true},
        {"face sprite below", 1, 4000, -1000, 8, -1000 - 16384, false},
        {"face sprite out of reach", 1, 4000 + 64 + 32 + 2, -1000, 8, 0, false},
        {"face sprite just in reach", 1, 4000 + 64 + 32 + 1, -1000, 8, -1000 - 16384, false},
        {"floor sprite under", 0x21, 4000, -3000, 0, -3000, false},
        {"one-sided floor sprite seen from below", 0x61, 4000, -30000, 0, -65536, true},
        {"flipped one-sided floor sprite seen from below", 0x69, 4000, -30000, 0, -30000, true},
    };
    for (const Case &c : cases) {
        int16_t const p = clipKitSprite(0, c.x, 4000, c.z, c.flags, 1, 0, 64, 64, c.clipdist);
        Range const r = zrange({4000, 4000, -20000}, 0, 64);
        if (c.ceiling) {
            EXPECT_EQ(r.ceilz, c.want) << c.name;
            EXPECT_EQ(r.ceilhit, c.want == -65536 ? kHitSector : kHitSprite + p) << c.name;
        } else {
            EXPECT_EQ(r.florz, c.want) << c.name;
            EXPECT_EQ(r.florhit, c.want == 0 ? kHitSector : kHitSprite + p) << c.name;
        }
        spriteDelete(p);
    }
}

TEST_P(ZRange, NoSectorAndCyclicLinks)
{
    buildSquareRoom();
    CompatMode mode(GetParam());
    Range r = zrange({50, 50, -100}, -1, 64);
    EXPECT_EQ(r.ceilz, INT32_MIN);
    EXPECT_EQ(r.ceilhit, -1);
    EXPECT_EQ(r.florz, INT32_MAX);
    EXPECT_EQ(r.florhit, -1);
    r = zrange({50, 50, -100}, 1, 64);
    EXPECT_EQ(r.florhit, -1);
    // Three rooms over one another whose ceilings and floors link in a cycle: the query ends.
    worldTestReset();
    for (int32_t k = 0; k < 3; k++) addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -16384 - k * 100, k * 100);
    for (int32_t k = 0; k < 3; k++) {
        sectors[k].floorflags |= kPlaneRorGroup, sectors[k].floorxpan = uint8_t(k);
        sectors[(k + 1) % 3].ceilingflags |= kPlaneRorGroup, sectors[(k + 1) % 3].ceilingxpan = uint8_t(k);
    }
    rorUpdate(0);
    ASSERT_GT(rorGroupCount, 0);
    r = zrange({512, 512, -8000}, 0, 64);
    EXPECT_EQ(r.ceilhit & 0xC000, kHitSector);
    EXPECT_EQ(r.florhit & 0xC000, kHitSector);
}

// --- near tag ----------------------------------------------------------------

struct NearTagResult { int16_t sector, wall, sprite; int32_t distance; };

NearTagResult nearTag(int32_t x, int32_t y, int32_t z, int16_t s, int32_t angle, uint32_t flags, int32_t range = 1024)
{
    NearTagResult r{};
    mapNearTag(x, y, z, s, int16_t(angle), &r.sector, &r.wall, &r.sprite, &r.distance, range, flags, nullptr);
    return r;
}

TEST(NearTag, TheCases)
{
    RenderTestTiles tiles;
    tiles.add(1, 32, 64);
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        // Room 0 (x 0..2000) beside room 1 (x 2000..4000); the probe looks east along y = 1000.
        auto setUp = [&] {
            buildTwoRooms();
            engineCompatMode = mode;
            for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 20, walls[w].y *= 20;
        };
        int16_t const portal = 1;   // room 0's east wall
        setUp();
        walls[portal].tag2 = 5;
        NearTagResult r = nearTag(1500, 1000, -100, 0, 0, 2);
        EXPECT_EQ(r.wall, portal);
        EXPECT_EQ(r.sector, -1);
        EXPECT_EQ(r.distance, 500);
        // Flag 4 alone: nothing is searched.
        r = nearTag(1500, 1000, -100, 0, 0, 4);
        EXPECT_EQ(r.wall, -1);
        EXPECT_EQ(r.distance, 0);
        // Only tag (flag 1) searched: tag2 does not count.
        r = nearTag(1500, 1000, -100, 0, 0, 1);
        EXPECT_EQ(r.wall, -1);
        // Seen from its back (from room 1 looking west) the tagged wall is ignored.
        r = nearTag(2500, 1000, -100, 1, 1024, 2);
        EXPECT_EQ(r.wall, -1);
        // A tagged neighbour behind an untagged wall: the sector, not the wall.
        setUp();
        sectors[1].tag2 = 9;
        r = nearTag(1500, 1000, -100, 0, 0, 2);
        EXPECT_EQ(r.sector, 1);
        EXPECT_EQ(r.wall, -1);
        // Out of range: nothing.
        r = nearTag(500, 1000, -100, 0, 0, 2);
        EXPECT_EQ(r.sector, -1);
        // A tagged solid wall beyond an untagged portal is still found.
        setUp();
        int16_t const far = int16_t(sectors[1].firstwall + 1);   // room 1's east wall
        walls[far].tag2 = 3;
        r = nearTag(3500, 1000, -100, 1, 0, 2);
        EXPECT_EQ(r.wall, far);
        r = nearTag(1800, 1000, -100, 0, 0, 2, 3000);
        EXPECT_EQ(r.wall, far);
        EXPECT_NEAR(r.distance, 2200, 1);   // the crossing is truncated toward the start
        // A tagged sprite in front is found; one exactly at the end point is not.
        setUp();
        int16_t const p = clipKitSprite(0, 1800, 1000, 0, 0, 1);
        sprites[p].tag2 = 1;
        r = nearTag(1500, 1000, -100, 0, 0, 2);
        EXPECT_EQ(r.sprite, p);
        EXPECT_EQ(r.distance, 300);
        r = nearTag(1500, 1000, -100, 0, 0, 2 | 4);
        EXPECT_EQ(r.sprite, -1);
        sprites[p].x = 1500 + 300;
        r = nearTag(1500, 1000, -100, 0, 0, 2, 300);
        EXPECT_EQ(r.sprite, -1);
        // A negative sector: nothing.
        r = nearTag(1500, 1000, -100, -1, 0, 2);
        EXPECT_EQ(r.sprite, -1);
        EXPECT_EQ(r.wall, -1);
    }
}

}  // namespace

namespace {

// Side by side strips, each a sector: queries that cross or touch hundreds of them.
void buildStrips(int32_t count, int32_t width)
{
    worldTestReset();
    for (int32_t i = 0; i < count; i++)
        addSector({{{i * width, 0}, {(i + 1) * width, 0}, {(i + 1) * width, 1000}, {i * width, 1000}}}, -16384, 0);
    // Strip i's east wall (its second) meets strip i + 1's west wall (its fourth).
    for (int32_t i = 0; i + 1 < count; i++) {
        int32_t const a = sectors[i].firstwall + 1, b = sectors[i + 1].firstwall + 3;
        walls[a].nextwall = int16_t(b), walls[a].nextsector = int16_t(i + 1);
        walls[b].nextwall = int16_t(a), walls[b].nextsector = int16_t(i);
    }
}

TEST(LongWalks, SightAndShotsThroughSixHundredSectors)
{
    buildStrips(600, 4);
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        CompatMode m(mode);
        EXPECT_EQ(sectorCanSee(2, 500, -100, 0, 2398, 500, -100, 599), 1);
        EXPECT_EQ(sectorCanSee(2398, 500, -100, 599, 2, 500, -100, 0), 1);
        sectors[300].floorz = -200;   // a sill halfway
        EXPECT_EQ(sectorCanSee(2, 500, -100, 0, 2398, 500, -100, 599), 0);
        sectors[300].floorz = 0;
        Vec3 const pos{2, 500, -100};
        HitInfo hit{};
        EXPECT_EQ(clipHitscan(&pos, 0, 16384, 0, 0, &hit, 0x01000040), 0);
        EXPECT_EQ(hit.sector, 599);
        EXPECT_EQ(hit.wall, sectors[599].firstwall + 1);
        EXPECT_EQ(hit.x, 2400);
    }
}

TEST(LongWalks, TheBoundListsStopWhenFull)
{
    // Strips one unit wide: a body of radius 400 reaches some 800 of their portals.
    buildStrips(1200, 1);
    sectors[1100].floorz = -2000;   // beyond the first body's reach
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        CompatMode m(mode);
        Range const r = zrange({600, 500, -8000}, 600, 400);
        EXPECT_EQ(clipBoundSectorCount, kClipMaxBoundSectors);
        EXPECT_EQ(r.florz, 0);
        Range const r2 = zrange({1000, 500, -8000}, 1000, 150);
        EXPECT_EQ(r2.florz, -2000);
        EXPECT_EQ(r2.florhit, kHitSector + 1100);
    }
}

}  // namespace

namespace {

TEST(ZRangeLevels, ABodyUnderALinkedCeilingGetsTheCeilingAbove)
{
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        worldTestReset();
        CompatMode m(mode);
        addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -16384, 0);
        addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, 0, 8000);
        sectors[0].floorflags |= kPlaneRorGroup, sectors[0].floorxpan = 0;
        sectors[1].ceilingflags |= kPlaneRorGroup, sectors[1].ceilingxpan = 0;
        rorUpdate(0);
        Range r = zrange({500, 500, 4000}, 1, 64);
        EXPECT_EQ(r.ceilz, -16384);
        EXPECT_EQ(r.ceilhit, kHitSector + 0);
        EXPECT_EQ(r.florz, 8000);
        EXPECT_EQ(r.florhit, kHitSector + 1);
        // From above, the floor of the room below.
        r = zrange({500, 500, -4000}, 0, 64);
        EXPECT_EQ(r.florz, 8000);
        EXPECT_EQ(r.florhit, kHitSector + 1);
        EXPECT_EQ(r.ceilhit, kHitSector + 0);
        // The block bit for the mask keeps the link shut.
        sectors[1].ceilingflags |= 0x200;
        r = zrange({500, 500, 4000}, 1, 64);
        EXPECT_EQ(r.ceilz, 0);
        EXPECT_EQ(r.ceilhit, kHitSector + 1);
    }
}

}  // namespace
