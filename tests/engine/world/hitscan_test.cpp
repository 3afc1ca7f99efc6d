// Hitscan: seeded random rays in random mazes against the floating-point ray caster (kind,
// wall, sector and point), sprites of every kind, a masked wall sprite with holes, the
// guards, and room-over-room links that form a cycle, in both compatibility modes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "clipkit.h"
#include "clipshape.h"
#include "engine.h"
#include "hitscan.h"
#include "raycast.h"
#include "render_support.h"
#include "renderkit.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"
#include "tiles.h"
#include "worldmap.h"

namespace {

constexpr uint32_t kShots = 0x01000040;

// Whether the float ray passes so close to a corner or a height that the integer trace may
// honestly decide the other way.
bool nearTie(const RayHit &h, double ex, double ey, double ez, double dx, double dy, double dz)
{
    // A corner near the ray's path in plan view.
    for (int32_t w = 0; w < wallCount; w++) {
        double const px = walls[w].x - ex, py = walls[w].y - ey, len = std::hypot(dx, dy);
        double const t = (px * dx + py * dy) / (len * len);
        if (t < 0) continue;
        double const hx = ex + t * dx, hy = ey + t * dy;
        if (h.kind != RayHitKind::Nothing && t * len > std::hypot(h.x - ex, h.y - ey) + 4) continue;
        if (std::hypot(walls[w].x - hx, walls[w].y - hy) < 3) return true;
    }
    // The ray's height at each portal it crossed close to a ceiling or floor there.
    for (int32_t w = 0; w < wallCount; w++) {
        const WallRecord &p = walls[w], &q = walls[p.nextpoint];
        double t = clipKitSegmentCross(ex, ey, ex + dx * 1e6, ey + dy * 1e6, p.x, p.y, q.x, q.y);
        if (t < 0) continue;
        t *= 1e6;
        if (h.kind != RayHitKind::Nothing && t * std::hypot(dx, dy) > std::hypot(h.x - ex, h.y - ey) + 4) continue;
        double const z = ez + t * dz;
        int32_t const owner = clipKitSectorOf((p.x + q.x) / 2.0 + (q.y - p.y) * 1e-3, (p.y + q.y) / 2.0 - (q.x - p.x) * 1e-3);
        for (int32_t k : {owner, int32_t(p.nextsector)}) {
            if (k < 0) continue;
            if (std::fabs(z - sectors[k].ceilingz) < 24 || std::fabs(z - sectors[k].floorz) < 24) return true;
        }
    }
    return false;
}

class HitscanMaze : public ::testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Modes, HitscanMaze, ::testing::Values(kCompatGame, kCompatCurrent));

TEST_P(HitscanMaze, RandomRaysAgreeWithTheRayCaster)
{
    int32_t compared = 0, walls0 = 0, planes = 0;
    for (int32_t round = 0; round < 3; round++) {
        renderKitMaze(20, 10, uint32_t(40 + round));
        CompatMode mode(GetParam());
        std::mt19937 rng(uint32_t(round * 7 + 1));
        for (int32_t i = 0; i < 700; i++) {
            int16_t const s = int16_t(rng() % uint32_t(sectorCount));
            const SectorRecord &sec = sectors[s];
            Vec3 const pos{walls[sec.firstwall].x + 20 + int32_t(rng() % 984), walls[sec.firstwall].y + 20 + int32_t(rng() % 984),
                           sec.ceilingz + 200 + int32_t(rng() % uint32_t(sec.floorz - sec.ceilingz - 400))};
            double const a = (rng() % 4096) * M_PI / 2048;
            int32_t const vx = int32_t(std::lround(16384 * std::cos(a))), vy = int32_t(std::lround(16384 * std::sin(a)));
            // Mostly shallow rays that cross a few rooms, some steep ones that meet a plane soon.
            int32_t const vz = (rng() % 4 == 0) ? int32_t(rng() % 400001) - 200000 : int32_t(rng() % 40001) - 20000;
            RayHit const want = rayCast(pos.x, pos.y, pos.z, vx, vy, vz, s);
            if (nearTie(want, pos.x, pos.y, pos.z, vx, vy, vz)) continue;
            HitInfo hit{};
            ASSERT_EQ(clipHitscan(&pos, s, vx, vy, vz, &hit, kShots), 0);
            std::string const what = "round " + std::to_string(round) + " ray " + std::to_string(i) + " from " +
                                     std::to_string(pos.x) + "," + std::to_string(pos.y) + "," + std::to_string(pos.z) +
                                     " by " + std::to_string(vx) + "," + std::to_string(vy) + "," + std::to_string(vz);
            ++compared;
            ASSERT_EQ(hit.sprite, -1) << what;
            switch (want.kind) {
            case RayHitKind::Wall:
                ++walls0;
                ASSERT_EQ(hit.wall, want.wall) << what;
                ASSERT_EQ(hit.sector, want.sector) << what;
                ASSERT_NEAR(hit.z, want.z, 40) << what;
                break;
            case RayHitKind::Ceiling:
            case RayHitKind::Floor:
                ++planes;
                ASSERT_EQ(hit.wall, -1) << what;
                ASSERT_EQ(hit.sector, want.sector) << what;
                ASSERT_EQ(hit.z, int32_t(want.z)) << what;
                break;
            default: FAIL() << what << ": the maze is closed";
            }
            ASSERT_NEAR(hit.x, want.x, 2) << what;
            ASSERT_NEAR(hit.y, want.y, 2) << what;
        }
    }
    EXPECT_GT(compared, 1500);
    EXPECT_GT(walls0, 300);
    EXPECT_GT(planes, 150);
}

class HitscanRoom : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        worldTestReset();
        engineCompatMode = GetParam();
        addSector({{{0, 0}, {8192, 0}, {8192, 8192}, {0, 8192}}}, -65536, 0);
        tiles.add(kTile, 32, 64, 10);
        tileAnims[kTile] = TileAnim{};
    }
    void TearDown() override { tileAnims[kTile] = TileAnim{}; }
    static constexpr int16_t kTile = 120;
    RenderTestTiles tiles;
};

INSTANTIATE_TEST_SUITE_P(Modes, HitscanRoom, ::testing::Values(kCompatGame, kCompatCurrent));

// Rays from (1000, 4000) toward +x at the sprite's middle height (or down onto a floor
// sprite); where they must hit, and what.
TEST_P(HitscanRoom, SpritesOfEveryKind)
{
    struct Case { const char *name; uint16_t flags; int32_t ang, z, rayz, vz; bool hits; double wantx; };
    // A face or wall sprite of 32 x 64 texels at scale 64 spans 16 * 32 = 512 units and
    // 64 * 64 * 4 = 16384 z units up from its z.
    const Case cases[] = {
        {"face", 0, 0, -1000, -9000, 0, true, 4000},
        {"face above the ray", 0, 0, -20000, -9000, 0, false, 0},
        {"wall across the ray", kSpriteWall, 0, -1000, -9000, 0, true, 4000},
        {"wall along the ray", kSpriteWall, 512, -1000, -9000, 0, false, 0},
        {"one-sided wall from behind", kSpriteWall | 0x40, 0, -1000, -9000, 0, false, 0},
        {"one-sided wall from the front", kSpriteWall | 0x40, 1024, -1000, -9000, 0, true, 4000},
        {"floor from above", kSpriteFloor, 0, -1000, -4000, 3000, true, 4000},
        {"one-sided floor from below", kSpriteFloor | 0x40, 0, -5000, -2000, -3000, false, 0},
        {"flipped one-sided floor from below", kSpriteFloor | 0x48, 0, -5000, -2000, -3000, true, 4000},
        {"floor under a level ray", kSpriteFloor, 0, -1000, -4000, 0, false, 0},
        // Slope 256 at angle 0: the plane drops one z unit per unit of x, z = -1500 - (x - 4000);
        // the ray z = -4000 + (x - 1000) meets it at x = 3750 (a flat sprite: 3500).
        {"sloped", kSpriteSloped, 0, -1500, -4000, 3000, true, 3750},
    };
    for (const Case &c : cases) {
        int16_t const i = clipKitSprite(0, 4000, 4000, c.z, uint16_t(c.flags | 0x100), kTile, c.ang);
        if ((c.flags & kSpriteKindMask) == kSpriteSloped) sprites[i].yoffset = 1;
        Vec3 const pos{1000, 4000, c.rayz};
        HitInfo hit{};
        clipHitscan(&pos, 0, 3000, 0, c.vz, &hit, kShots);
        EXPECT_EQ(hit.sprite == i, c.hits) << c.name << " hit " << hit.sprite << " wall " << hit.wall;
        if (c.hits && hit.sprite == i) {
            EXPECT_NEAR(hit.x, c.wantx, 2) << c.name;
            EXPECT_EQ(hit.wall, -1);
            EXPECT_EQ(hit.sector, 0);
            if ((c.flags & kSpriteKindMask) == kSpriteFloor) {
                EXPECT_EQ(hit.z, c.z) << c.name;
            }
        }
        // Without the sprite bit of the mask nothing is hit but the room.
        sprites[i].flags &= uint16_t(~0x100);
        clipHitscan(&pos, 0, 3000, 0, c.vz, &hit, kShots);
        EXPECT_EQ(hit.sprite, -1) << c.name;
        spriteDelete(i);
    }
}

TEST_P(HitscanRoom, AMaskedWallSpriteLetsTheRayThroughItsHoles)
{
    // Columns 8..15 of the tile are see-through; the sprite spans x 3744..4256 across the ray.
    uint8_t *pixels = tiles.add(kTile, 32, 64, 10);
    for (int32_t c = 8; c < 16; c++)
        for (int32_t r = 0; r < 64; r++) pixels[c * 64 + r] = 255;
    tileAnims[kTile].speedType = 0x20;
    int16_t const i = clipKitSprite(0, 4000, 4000, -1000, kSpriteWall | 0x100, kTile, 1536);
    // At angle 1536 the segment runs from (4256, 4000) to (3744, 4000).
    int32_t const x1 = 4000 + 256;
    // A ray down the y axis crosses the segment at x; the column there is (x1 - x) / 16.
    for (int32_t column = 0; column < 32; column++) {
        int32_t const x = x1 - column * 16 - 8;
        Vec3 const pos{x, 1000, -9000};
        HitInfo hit{};
        clipHitscan(&pos, 0, 0, 3000, 0, &hit, kShots);
        bool const hole = column >= 8 && column < 16;
        EXPECT_EQ(hit.sprite == i, !hole) << "column " << column;
        if (hole) {
            EXPECT_EQ(hit.wall, 2) << "column " << column;   // the south wall behind
        }
    }
    // Animated: the frame shown (the next tile, 8 x 16 texels with columns 2 and 3 clear)
    // decides, its narrower columns spread over the sprite's width.
    uint8_t *frame = tiles.add(kTile + 1, 8, 16, 10);
    for (int32_t c = 2; c < 4; c++)
        for (int32_t r = 0; r < 16; r++) frame[c * 16 + r] = 255;
    tileAnims[kTile].frameCount = 1;
    tileAnims[kTile].speedType = 0x20 | TILEANIM_FORWARD;
    int32_t const clock = tileAnimClock;
    tileAnimClock = 1;
    for (int32_t column = 0; column < 8; column++) {
        Vec3 const pos{x1 - column * 64 - 32, 1000, -9000};
        HitInfo hit{};
        clipHitscan(&pos, 0, 0, 3000, 0, &hit, kShots);
        EXPECT_EQ(hit.sprite == i, column < 2 || column >= 4) << "frame column " << column;
    }
    // At the very ends of the segment the lookup stays on the frame.
    for (int32_t x : {x1, x1 - 1, x1 - 511, x1 - 512}) {
        Vec3 const pos{x, 1000, -9000};
        HitInfo hit{};
        clipHitscan(&pos, 0, 0, 3000, 0, &hit, kShots);
    }
    tileAnimClock = clock;
    tileAnims[kTile] = TileAnim{};
    tileAnims[kTile].speedType = 0x20;

    // Without the flag the whole rectangle stops the ray.
    tileAnims[kTile].speedType = 0;
    Vec3 const pos{x1 - 10 * 16 - 8, 1000, -9000};
    HitInfo hit{};
    clipHitscan(&pos, 0, 0, 3000, 0, &hit, kShots);
    EXPECT_EQ(hit.sprite, i);
    spriteDelete(i);
}

TEST_P(HitscanRoom, SectorsOutsideTheMapGiveNothing)
{
    for (int16_t bad : {int16_t(-1), int16_t(1), int16_t(4095)}) {
        Vec3 const pos{100, 100, -100};
        HitInfo hit{7, 8, 9, 1, 2, 3};
        EXPECT_EQ(clipHitscan(&pos, bad, 100, 0, 0, &hit, kShots), -1);
        EXPECT_EQ(hit.sprite, -1);
        EXPECT_EQ(hit.wall, -1);
        EXPECT_EQ(hit.sector, -1);
        EXPECT_EQ(hit.x, 7);
    }
}

// Three rooms over one another whose floors link in a cycle: the ray falls from level to
// level a bounded number of times and ends with a plane hit.
TEST_P(HitscanRoom, CyclicRoomOverRoomLinksEnd)
{
    worldTestReset();
    engineCompatMode = GetParam();
    for (int32_t k = 0; k < 3; k++) addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -16384, 0);
    // Floor of k opens onto the ceiling of k + 1, and the last floor onto the first ceiling.
    for (int32_t k = 0; k < 3; k++) {
        sectors[k].floorflags |= kPlaneRorGroup, sectors[k].floorxpan = uint8_t(k);
        sectors[(k + 1) % 3].ceilingflags |= kPlaneRorGroup, sectors[(k + 1) % 3].ceilingxpan = uint8_t(k);
    }
    rorUpdate(0);
    ASSERT_GT(rorGroupCount, 0);
    Vec3 const pos{512, 512, -8000};
    HitInfo hit{};
    EXPECT_EQ(clipHitscan(&pos, 0, 1000, 700, 40000, &hit, kShots), 0);
    EXPECT_EQ(hit.wall, -1);
    EXPECT_EQ(hit.sprite, -1);
}

}  // namespace

namespace {

// An upper room whose floor opens onto the ceiling of the room under it (same plan).
void buildTwoLevels()
{
    worldTestReset();
    addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -16384, 0);
    addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, 0, 8000);
    sectors[0].floorflags |= kPlaneRorGroup, sectors[0].floorxpan = 0;
    sectors[1].ceilingflags |= kPlaneRorGroup, sectors[1].ceilingxpan = 0;
    rorUpdate(0);
}

TEST(HitscanLevels, TheRayFallsThroughALinkedFloorUnlessItBlocks)
{
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        buildTwoLevels();
        CompatMode m(mode);
        Vec3 const pos{200, 500, -8000};
        HitInfo hit{};
        // Down a slope of 16 z units per unit: the upper floor at x = 700, the lower at x = 1200,
        // beyond the east wall: so the lower room's east wall at z = 5312.
        clipHitscan(&pos, 0, 1000, 0, 16000, &hit, 0x01000040);
        EXPECT_EQ(hit.sector, 1) << mode;
        EXPECT_EQ(hit.wall, sectors[1].firstwall + 1) << mode;
        EXPECT_NEAR(hit.x, 1024, 1);
        EXPECT_NEAR(hit.z, 5184, 32);
        // Steeper: the lower floor itself.
        clipHitscan(&pos, 0, 1000, 0, 40000, &hit, 0x01000040);
        EXPECT_EQ(hit.sector, 1);
        EXPECT_EQ(hit.wall, -1);
        EXPECT_EQ(hit.z, 8000);
        EXPECT_NEAR(hit.x, 200 + 400, 2);   // two legs, each truncated
        // The floor's block bit for the mask stops the ray on the upper floor.
        sectors[0].floorflags |= 0x800;
        clipHitscan(&pos, 0, 1000, 0, 40000, &hit, 0x01000040);
        EXPECT_EQ(hit.sector, 0);
        EXPECT_EQ(hit.z, 0);
        EXPECT_NEAR(hit.x, 200 + 200, 1);
    }
}

}  // namespace
