// Clip move and push move: random moves through random mazes against floating-point
// references (no tunnelling, clearance from blocking walls, exact ends of free moves, the
// end sector), the single-room cases, the step limits and the guards, in both modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "log.h"
#include "clip.h"
#include "clipkit.h"
#include "clipshape.h"
#include "engine.h"
#include "pushmove.h"
#include "renderkit.h"
#include "sector.h"
#include "sprite.h"
#include "worldmap.h"

namespace {

constexpr uint32_t kBlockAll = 0x00010001;

// The body's height and reach; the maze's floors are multiples of 512 and its ceilings of
// 1024, so whether a portal blocks is the same in both modes.
struct Body { int32_t z, ceildist, flordist; };

bool portalBlocks(int16_t from, int32_t wall, const Body &b)
{
    const SectorRecord &a = sectors[from], &n = sectors[walls[wall].nextsector];
    return (n.floorz < a.floorz && b.z >= n.floorz - b.flordist + 1) ||
           (n.ceilingz > a.ceilingz && b.z <= n.ceilingz + b.ceildist - 1);
}

bool blocksFrom(int16_t from, int32_t wall, const Body &b)
{
    return walls[wall].nextsector < 0 || portalBlocks(from, wall, b);
}

// A wall that may stop the body from one side or the other.
bool mayBlock(int32_t wall, int16_t owner, const Body &b)
{
    if (walls[wall].nextsector < 0) return true;
    return portalBlocks(owner, wall, b) || portalBlocks(walls[wall].nextsector, walls[wall].nextwall, b);
}

double segmentSegmentDistance(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    if (clipKitSegmentCross(ax, ay, bx, by, cx, cy, dx, dy) >= 0) return 0;
    return std::min(std::min(clipKitPointSegmentDistance(ax, ay, cx, cy, dx, dy),
                             clipKitPointSegmentDistance(bx, by, cx, cy, dx, dy)),
                    std::min(clipKitPointSegmentDistance(cx, cy, ax, ay, bx, by),
                             clipKitPointSegmentDistance(dx, dy, ax, ay, bx, by)));
}

// The least distance from (x, y) to a wall that blocks it from the side it is on.
double clearance(double x, double y, const Body &b)
{
    double best = 1e30;
    for (int16_t s = 0; s < sectorCount; s++)
        for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++) {
            const WallRecord &p = walls[w], &q = walls[p.nextpoint];
            if ((y - p.y) * double(q.x - p.x) - (x - p.x) * double(q.y - p.y) <= 0) continue;   // behind
            if (!blocksFrom(s, w, b)) continue;
            best = std::min(best, clipKitPointSegmentDistance(x, y, p.x, p.y, q.x, q.y));
        }
    return best;
}

bool nearVertex(double ax, double ay, double bx, double by, double eps)
{
    for (int32_t w = 0; w < wallCount; w++)
        if (clipKitPointSegmentDistance(walls[w].x, walls[w].y, ax, ay, bx, by) <= eps) return true;
    return false;
}

struct MazeCase { int32_t mode; Body body; };

class ClipMaze : public ::testing::TestWithParam<MazeCase> {};

// Three kinds of move: short slides, long moves that may not slide, and long slides (over 300
// units), whose later traces may turn back against an earlier wall and stop the move there.
TEST_P(ClipMaze, RandomMovesNeverTunnelKeepClearOfWallsAndFindTheirSector)
{
    const MazeCase &c = GetParam();
    constexpr int32_t kWalldist = 128, kRounds = 3, kMoves = 600;
    int32_t freeMoves = 0, hits = 0, walked = 0, longSlides = 0, keptStart = 0;
    for (int32_t round = 0; round < kRounds; round++) {
        renderKitMaze(20, 10, uint32_t(100 + round));
        CompatMode mode(c.mode);
        std::mt19937 rng(uint32_t(7 + round)), longRng(uint32_t(70 + round));
        int16_t sect = int16_t(rng() % uint32_t(sectorCount));
        Vec3 pos{walls[sectors[sect].firstwall].x + 200 + int32_t(rng() % 600),
                 walls[sectors[sect].firstwall].y + 200 + int32_t(rng() % 600), c.body.z};
        for (int32_t i = 0; i < 2 * kMoves; i++) {
            // Odd moves are the long slides, drawn apart so the other moves keep their sequence.
            bool const longSlide = i % 2 == 1;
            std::mt19937 &g = longSlide ? longRng : rng;
            bool const slide = longSlide || g() % 3 != 0;
            double const a = (g() % 4096) * M_PI / 2048;
            double const len = longSlide ? double(301 + g() % 2700)
                               : slide   ? double(g() % (2 * kWalldist - 4))
                                         : double(g() % 3000);
            int32_t const dx = int32_t(std::lround(len * std::cos(a))), dy = int32_t(std::lround(len * std::sin(a)));
            if (dx == 0 && dy == 0) continue;
            Vec3 const from = pos;
            int16_t const fromSect = sect;
            int32_t const goalx = from.x + dx, goaly = from.y + dy;

            // Free when no wall that might block comes near the whole sweep.
            double near = 1e30;
            for (int16_t s = 0; s < sectorCount; s++)
                for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++) {
                    if (!mayBlock(w, s, c.body)) continue;
                    const WallRecord &p = walls[w], &q = walls[p.nextpoint];
                    near = std::min(near, segmentSegmentDistance(from.x, from.y, goalx, goaly, p.x, p.y, q.x, q.y));
                }

            int32_t const r = slide ? clipMove(&pos, &sect, dx << 14, dy << 14, kWalldist, c.body.ceildist,
                                               c.body.flordist, kBlockAll)
                                    : clipMoveNoSlide(&pos, &sect, dx << 14, dy << 14, kWalldist, c.body.ceildist,
                                                      c.body.flordist, kBlockAll, 1);
            std::string const what = std::string(longSlide ? "long slide " : "move ") + std::to_string(i) + " from " +
                                     std::to_string(from.x) + "," + std::to_string(from.y) + " by " +
                                     std::to_string(dx) + "," + std::to_string(dy) + " to " + std::to_string(pos.x) +
                                     "," + std::to_string(pos.y);
            ASSERT_EQ(pos.z, from.z);
            if (near > kWalldist * 1.5 + 2) {
                ++freeMoves;
                ASSERT_EQ(r, 0) << what;
                ASSERT_EQ(pos.x, goalx) << what;
                ASSERT_EQ(pos.y, goaly) << what;
            }
            hits += r != 0;
            longSlides += longSlide && r != 0;
            if (r) { ASSERT_TRUE((r & 0xC000) == kHitWall || (r & 0xC000) == kHitSprite) << what; }

            ASSERT_GE(clearance(pos.x, pos.y, c.body), kWalldist - 1) << what;
            ASSERT_GE(sect, 0) << what;
            // The sector reported is the one the end point lies in. The game's mode alone, when
            // a slide stops against an earlier wall, keeps the sector the move started in.
            int16_t const holds = clipKitNearAnyWall(pos.x, pos.y, 1) ? int16_t(-1) : clipKitSectorOf(pos.x, pos.y);
            if (holds >= 0 && sect != holds) {
                ASSERT_TRUE(longSlide && c.mode == kCompatGame && sect == fromSect)
                    << what << ": sector " << sect << ", the end point lies in " << holds;
                ++keptStart;
            }

            // The straight path (exact for moves that cannot slide) crosses no blocking wall.
            if (!longSlide && !nearVertex(from.x, from.y, pos.x, pos.y, 1.5) && !clipKitNearAnyWall(from.x, from.y, 1)) {
                int16_t reached = -1;
                int32_t const stop = clipKitWalk(from.x, from.y, pos.x, pos.y, fromSect,
                                                 [&](int16_t s, int32_t w) { return blocksFrom(s, w, c.body); }, &reached);
                ASSERT_EQ(stop, -1) << what << " passes wall " << stop;
                if (holds >= 0) { ASSERT_EQ(reached, holds) << what; }
                ++walked;
            }
            // The next move starts from the sector the body is in.
            if (holds >= 0) sect = holds;
            else if (longSlide && c.mode == kCompatGame) sectorUpdate(pos.x, pos.y, &sect);
        }
    }
    // The sweep means something only when it has every kind of move.
    EXPECT_GT(freeMoves, 100);
    EXPECT_GT(hits, 100);
    EXPECT_GT(walked, 1000);
    EXPECT_GT(longSlides, 300);
    // The game's mode does reach the stop that keeps the start's sector.
    if (c.mode == kCompatGame) { EXPECT_GT(keptStart, 0); }
}

INSTANTIATE_TEST_SUITE_P(Modes, ClipMaze,
                         ::testing::Values(MazeCase{kCompatGame, {-8000, 1024, 1024}},
                                           MazeCase{kCompatCurrent, {-8000, 1024, 1024}},
                                           MazeCase{kCompatGame, {-2000, 1024, 2400}},
                                           MazeCase{kCompatCurrent, {-2000, 1024, 2400}}),
                         [](const ::testing::TestParamInfo<MazeCase> &i) {
                             return std::string(i.param.mode == kCompatGame ? "Game" : "Current") +
                                    (i.param.body.flordist > 1024 ? "Steps" : "Open");
                         });

class ClipRoom : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        worldTestReset();
        engineCompatMode = GetParam();
        // A 4096 square room; its walls are 0 (north, y = 0), 1 (east), 2 (south), 3 (west).
        addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}}, -16384, 0);
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, ClipRoom, ::testing::Values(kCompatGame, kCompatCurrent));

TEST_P(ClipRoom, SquareAndObliqueMovesOntoAWall)
{
    struct Case { int32_t x, y, dx, dy, wantx, wanty, hit; };
    const Case cases[] = {
        {2048, 2048, 0, -3000, 2048, 128, kHitWall | 0},          // square onto the north wall: walldist before it
        {2048, 2048, 3000, 0, 4096 - 128, 2048, kHitWall | 1},    // east
        {2048, 1000, 0, -500, 2048, 500, 0},                      // stops short of the wall: free
    };
    for (const Case &k : cases) {
        Vec3 pos{k.x, k.y, -100};
        int16_t s = 0;
        int32_t const r = clipMove(&pos, &s, k.dx << 14, k.dy << 14, 128, 4, 4, kBlockAll);
        EXPECT_EQ(r, k.hit);
        EXPECT_NEAR(pos.x, k.wantx, 1);
        EXPECT_NEAR(pos.y, k.wanty, 1);
        EXPECT_EQ(s, 0);
    }
    // Oblique: stopped at the north wall, the rest slides along it (x keeps going).
    Vec3 pos{2048, 300, -100};
    int16_t s = 0;
    EXPECT_EQ(clipMove(&pos, &s, 400 << 14, -400 << 14, 128, 4, 4, kBlockAll), kHitWall | 0);
    EXPECT_NEAR(pos.y, 128, 1);
    EXPECT_NEAR(pos.x, 2048 + 400, 2);
}

TEST_P(ClipRoom, InvalidSectorsAndZeroMovesChangeNothing)
{
    for (int16_t bad : {int16_t(-1), int16_t(1), int16_t(4095)}) {
        Vec3 pos{100, 100, 0};
        int16_t s = bad;
        EXPECT_EQ(clipMove(&pos, &s, 1 << 20, 0, 128, 4, 4, kBlockAll), 0);
        EXPECT_EQ(pos.x, 100);
        EXPECT_EQ(s, bad);
        EXPECT_EQ(clipPushMove(&pos, &s, 128, 4, 4, kBlockAll, 1), -1);
        EXPECT_EQ(pos.x, 100);
    }
    Vec3 pos{100, 100, 0};
    int16_t s = -1;
    EXPECT_EQ(clipMove(&pos, &s, 0, 0, 128, 4, 4, kBlockAll), 0);
}

TEST_P(ClipRoom, TheReversalStopAndAWallSeenFromBehind)
{
    // Into the north-east corner: the north wall is hit first; the slide along it meets the
    // east wall, whose direction runs against the move: the move ends at the first hit.
    Vec3 pos{3900, 400, -100};
    int16_t s = 0;
    EXPECT_EQ(clipMove(&pos, &s, 100 << 14, -1000 << 14, 128, 4, 4, kBlockAll), kHitWall | 0);
    EXPECT_NEAR(pos.x, 3900 + 100 * 272 / 1000, 2);
    EXPECT_NEAR(pos.y, 128, 1);
    EXPECT_EQ(s, 0);
    // A slide along the north wall into the west wall continues the move's direction: it
    // stops in the corner with the north wall's code.
    pos = {300, 400, -100};
    EXPECT_EQ(clipMove(&pos, &s, -100 << 14, -1000 << 14, 128, 4, 4, kBlockAll), kHitWall | 0);
    EXPECT_NEAR(pos.y, 128, 1);
    // From outside the room, through its west wall from behind.
    pos = {-500, 2048, -100};
    s = 0;
    EXPECT_EQ(clipMove(&pos, &s, 1000 << 14, 0, 128, 4, 4, kBlockAll), 0);
    EXPECT_EQ(pos.x, 500);
    EXPECT_EQ(s, 0);
}

TEST_P(ClipRoom, TheOverflowMessagesStayWhenTheLineTableFills)
{
    // 1100 face sprites in reach give 2200 lines: the table keeps 2048. The message follows
    // the walls of each later clip sector: here the room beside, once.
    buildTwoRooms();
    engineCompatMode = GetParam();
    for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 20, walls[w].y *= 20;
    for (int32_t i = 0; i < 1100; i++) clipKitSprite(0, 1000 + (i % 40) * 10, 1000 + (i / 40) * 10, 0, 1, 0);
    Vec3 pos{900, 900, 0};
    int16_t s = 0;
    logMessagesLock();
    int32_t const before = logMessagesCount();
    logMessagesUnlock();
    clipMove(&pos, &s, 10 << 14, 0, 128, 4, 4, kBlockAll);
    logMessagesLock();
    std::string out;
    for (int32_t i = before; i < logMessagesCount(); i++) out += logMessagesAt(i);
    logMessagesUnlock();
    EXPECT_EQ(clipLineCount, kClipMaxLines);
    EXPECT_EQ(clipOverflowFlags, 2);
    EXPECT_EQ(out, "clipnum >= MAXCLIPNUM!\n");
}

// Steps between two rooms: the neighbour's floor 1024 higher (z smaller) or its ceiling
// 1024 lower. Whether the body at z with its reach may pass, by mode.
TEST(ClipSteps, StepLimitsByMode)
{
    struct Case { int32_t floor2, ceiling2; uint16_t floorflags2; int32_t z, ceildist, flordist; int32_t game, current; };
    const Case cases[] = {
        {-1024, -16384, 0, -2000, 4, 1000, 1, 1},     // feet below the higher floor
        {-1024, -16384, 0, -2000, 4, 976, 0, 0},      // feet exactly clear of it
        {-1024, -16384, 0, -2000, 4, 977, 1, 1},      // one unit lower
        {-1024, -16384, 1, -2000, 4, 1000, 0, 0},     // parallaxed floor never blocks
        {-200, -16384, 0, -1000, 4, 1000, 1, 0},      // a lip of 200: only the game's mode blocks
        {0, -15360, 0, -15000, 400, 4, 1, 1},         // head above the lower ceiling
        {0, -15360, 0, -14000, 600, 4, 0, 0},         // head clear of it
        {0, -16200, 0, -16000, 400, 4, 1, 0},         // a ceiling step of 184: only the game's mode
    };
    for (const Case &k : cases)
        for (int32_t mode : {kCompatGame, kCompatCurrent}) {
            buildTwoRooms();
            for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 20, walls[w].y *= 20;
            sectors[0].ceilingz = -16384, sectors[0].floorz = 0;
            sectors[1].floorz = k.floor2, sectors[1].ceilingz = k.ceiling2, sectors[1].floorflags = k.floorflags2;
            CompatMode m(mode);
            Vec3 pos{1000, 1000, k.z};
            int16_t s = 0;
            int32_t const r = clipMove(&pos, &s, 2000 << 14, 0, 64, k.ceildist, k.flordist, kBlockAll);
            int32_t const want = mode == kCompatGame ? k.game : k.current;
            EXPECT_EQ(r != 0, want != 0) << "mode " << mode << " floor " << k.floor2 << " ceiling " << k.ceiling2;
            EXPECT_EQ(s, want ? 0 : 1);
            EXPECT_EQ(clipSectorPassBlocked(0, 1, 2000, 1000, k.z, k.ceildist, k.flordist), want);
        }
}

TEST(ClipHeights, OldSlopedHeightsFollowTheFirstWall)
{
    worldTestReset();
    int16_t const s = buildSlopedRoom();
    CompatMode m(kCompatGame);
    // The slope rises 4096 / 4096 z units per unit away from the first wall (y grows).
    for (int32_t y : {0, 10, 100, 255})
        EXPECT_NEAR(sectorGetFloorZAtOld(s, 100, y), sectors[s].floorz + y * sectors[s].floorslope / 256, 2) << y;
    EXPECT_EQ(sectorGetCeilingZAtOld(s, 100, 100), sectors[s].ceilingz);
    // A first wall of no length keeps the flat height.
    walls[sectors[s].firstwall + 1].x = walls[sectors[s].firstwall].x;
    walls[sectors[s].firstwall + 1].y = walls[sectors[s].firstwall].y;
    EXPECT_EQ(sectorGetFloorZAtOld(s, 100, 200), sectors[s].floorz);
}

// --- push move ---------------------------------------------------------------

class PushMove : public ::testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Modes, PushMove, ::testing::Values(kCompatGame, kCompatCurrent));

// The float reference: a wall that blocks and crosses the square of half-size r around
// the body while the body is on its front side.
bool blockingWallTouches(const Vec3 &pos, int16_t sect, double r, const Body &b)
{
    for (int16_t s = 0; s < sectorCount; s++)
        for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++) {
            const WallRecord &p = walls[w], &q = walls[p.nextpoint];
            if ((pos.y - p.y) * double(q.x - p.x) - (pos.x - p.x) * double(q.y - p.y) <= 0) continue;
            if (!blocksFrom(s, w, b)) continue;
            // Segment against the square: clip the segment to the box in float.
            double t0 = 0, t1 = 1;
            double const dx = q.x - p.x, dy = q.y - p.y;
            auto clip = [&](double d, double v) {   // keeps d * t <= v
                if (d == 0) return v >= 0;
                double const t = v / d;
                if (d > 0) t1 = std::min(t1, t);
                else t0 = std::max(t0, t);
                return t0 <= t1;
            };
            if (clip(dx, pos.x + r - p.x) && clip(-dx, p.x - (pos.x - r)) && clip(dy, pos.y + r - p.y) &&
                clip(-dy, p.y - (pos.y - r)) && t0 < t1)
                return true;
            (void)sect;
        }
    return false;
}

TEST_P(PushMove, ResultZeroMeansNoBlockingWallTouchesTheBody)
{
    CompatMode mode(GetParam());
    Body const body{-2000, 1024, 2400};
    int32_t cleared = 0;
    for (int32_t round = 0; round < 2; round++) {
        renderKitMaze(20, 10, uint32_t(300 + round));
        engineCompatMode = GetParam();
        std::mt19937 rng{uint32_t(round)};
        for (int32_t i = 0; i < 800; i++) {
            int16_t s = int16_t(rng() % uint32_t(sectorCount));
            int32_t const x0 = walls[sectors[s].firstwall].x, y0 = walls[sectors[s].firstwall].y;
            // Near an edge or a corner of the room, overlapping its walls by a little.
            Vec3 pos{x0 + int32_t(rng() % 1024), y0 + int32_t(rng() % 1024), body.z};
            if (rng() % 2) pos.x = x0 + 30 + int32_t(rng() % 60);
            if (rng() % 2) pos.y = y0 + 1024 - 30 - int32_t(rng() % 60);
            int32_t const walldist = 64 + int32_t(rng() % 64);
            int32_t const r = clipPushMove(&pos, &s, walldist, body.ceildist, body.flordist, kBlockAll, 1);
            if (r != 0) continue;
            ++cleared;
            ASSERT_FALSE(blockingWallTouches(pos, s, walldist - 4 - 0.5, body))
                << "round " << round << " body " << i << " at " << pos.x << "," << pos.y;
            if (s >= 0 && !clipKitNearAnyWall(pos.x, pos.y, 1)) { ASSERT_EQ(s, clipKitSectorOf(pos.x, pos.y)); }
        }
    }
    EXPECT_GT(cleared, 1000);
}

TEST_P(PushMove, AWedgedBodyGivesUpAfterItsPushesAndAnOverlapEndsJustOutside)
{
    CompatMode mode(GetParam());
    // A corridor 100 wide: a body of walldist 64 pushed clear of one long wall touches the
    // other, and stays inside.
    worldTestReset();
    engineCompatMode = GetParam();
    addSector({{{0, 0}, {2000, 0}, {2000, 100}, {0, 100}}}, -16384, 0);
    Vec3 pos{1000, 50, -100};
    int16_t s = 0;
    EXPECT_EQ(clipPushMove(&pos, &s, 64, 4, 4, kBlockAll, 1), -1);
    EXPECT_EQ(s, 0);
    EXPECT_GT(pos.y, 0);
    EXPECT_LT(pos.y, 100);
    // Narrower than the body: the push leaves the sector. The game's mode then ends with 0
    // and no sector, the current mode with -1.
    worldTestReset();
    engineCompatMode = GetParam();
    addSector({{{0, 0}, {2000, 0}, {2000, 60}, {0, 60}}}, -16384, 0);
    pos = {1000, 30, -100};
    s = 0;
    EXPECT_EQ(clipPushMove(&pos, &s, 64, 4, 4, kBlockAll, 1), GetParam() == kCompatGame ? 0 : -1);
    EXPECT_EQ(s, -1);

    // A body overlapping the north wall of a room by 20 ends clear of walldist - 4, within one step.
    buildSquareRoom();
    engineCompatMode = GetParam();
    for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 40, walls[w].y *= 40;
    pos = {2000, 44, -100};
    s = 0;
    EXPECT_EQ(clipPushMove(&pos, &s, 64, 4, 4, kBlockAll, 1), 0);
    EXPECT_EQ(pos.x, 2000);
    EXPECT_GE(pos.y, 60);
    EXPECT_LE(pos.y, 60 + 8);
    // Behind a wall (outside the room) nothing pushes.
    pos = {2000, -30, -100};
    s = 0;
    EXPECT_EQ(clipPushMove(&pos, &s, 64, 4, 4, kBlockAll, 1), 0);
    EXPECT_EQ(pos.y, -30);
}

TEST_P(PushMove, APortalIntoAHigherFloorPushesLikeAWall)
{
    CompatMode mode(GetParam());
    buildTwoRooms();
    engineCompatMode = GetParam();
    for (int32_t w = 0; w < wallCount; w++) walls[w].x *= 20, walls[w].y *= 20;
    sectors[1].floorz = -4096;
    Vec3 pos{2000 - 20, 1000, -1000};
    int16_t s = 0;
    EXPECT_EQ(clipPushMove(&pos, &s, 64, 4, 1000, kBlockAll, 1), 0);
    EXPECT_LE(pos.x, 2000 - 60);
    EXPECT_GE(pos.x, 2000 - 60 - 8);
    EXPECT_EQ(s, 0);
    // Level floors: the portal lets the body stand across it.
    sectors[1].floorz = 0;
    pos = {2000 - 20, 1000, -1000};
    EXPECT_EQ(clipPushMove(&pos, &s, 64, 4, 1000, kBlockAll, 1), 0);
    EXPECT_EQ(pos.x, 2000 - 20);
}

}  // namespace

namespace {

// 900 open rooms of 16 units: one move reaches all of them, and the list takes every one.
TEST(ClipSectorList, HasRoomForEverySectorOfTheMap)
{
    worldTestReset();
    for (int32_t y = 0; y < 30 * 16; y += 16)
        for (int32_t x = 0; x < 30 * 16; x += 16) addSector({{{x, y}, {x + 16, y}, {x + 16, y + 16}, {x, y + 16}}});
    linkPortals();
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        CompatMode m(mode);
        Vec3 pos{8, 8, -8000};
        int16_t s = 0;
        clipMove(&pos, &s, 1 << 14, 0, 4, 4, 4, kBlockAll);
        EXPECT_EQ(clipSectorCount, sectorCount);
        EXPECT_EQ(clipOverflowFlags & 1, 0);
    }
}

// What every clip move guarantees of its outputs: the sector is one of the map's or -1,
// the result 0 or the code of one of the map's walls (no sprites here), and the height is
// never changed (every move starts at -100).
void expectMoveEnd(const Vec3 &pos, int16_t s, int32_t r, const std::string &what)
{
    EXPECT_TRUE(s == -1 || (s >= 0 && s < sectorCount)) << what << " ended in sector " << s;
    EXPECT_TRUE(r == 0 || ((r & ~kHitIndexMask) == kHitWall && (r & kHitIndexMask) < wallCount))
        << what << " returned " << r;
    EXPECT_EQ(pos.z, -100) << what;
}

// Walls far apart enough for the 32-bit side tests to wrap: moves and pushes still end, and
// end as the rules say: in a sector of the map or in none, with a result that names a wall.
// A wall 2^31 long wraps its direction to -2^31, for which no point ever tests as in
// front: stepping onto its front would never end.
TEST(ClipHostile, HugeCoordinatesEndEveryMove)
{
    std::mt19937 rng(3);
    for (int32_t mode : {kCompatGame, kCompatCurrent})
        for (int32_t map = 0; map < 20; map++) {
            worldTestReset();
            CompatMode m(mode);
            int32_t const big = map % 2 ? 1 << 30 : (1 << 30) - int32_t(rng() % 1000);
            if (map % 2)
                addSector({{{-big, 0}, {big, 0}, {big, big}, {-big, big}}}, -16384, 0);
            else
                addSector({{{-big, -big}, {big, -int32_t(rng() % 7)}, {big, big}, {int32_t(rng() % 5), big}}}, -16384, 0);
            int32_t outside = 0;
            for (int32_t i = 0; i < 50; i++) {
                Vec3 pos{int32_t(rng()) >> 2, int32_t(rng()) >> 2, -100};
                if (map % 2) pos = {int32_t(rng() % 2000) - 1000, int32_t(rng() % 300), -100};
                int16_t s = 0;
                int32_t const vx = int32_t(rng()), vy = int32_t(rng());
                std::string const what = "mode " + std::to_string(mode) + " map " + std::to_string(map) + " move " +
                                         std::to_string(i);
                int32_t r = clipMove(&pos, &s, vx, vy, int32_t(rng() % 512), 4, 4, kBlockAll);
                expectMoveEnd(pos, s, r, what + " slide");
                // Outside the current mode the end sector is searched for: none means no
                // sector holds the end point.
                if (mode == kCompatGame && s < 0) {
                    EXPECT_NE(sectorContainsPoint(pos.x, pos.y, 0), 1) << what;
                }
                s = 0;
                // A single trace has no reversal stop, so in every mode the sector is that of
                // the end point: the room when it holds it, else none.
                r = clipMoveNoSlide(&pos, &s, vy, vx, int32_t(rng() % 512), 4, 4, kBlockAll, 1);
                expectMoveEnd(pos, s, r, what + " single trace");
                EXPECT_EQ(s, sectorContainsPoint(pos.x, pos.y, 0) == 1 ? 0 : -1)
                    << what << " at " << pos.x << "," << pos.y;
                outside += s < 0;
                s = 0;
                // A push moves at most 32 times 16 steps of up to 8 units on each axis and
                // answers 0 or -1; in the current mode a body left in no sector answers -1.
                Vec3 const before = pos;
                r = clipPushMove(&pos, &s, int32_t(rng() % 512), 4, 4, kBlockAll, 1);
                EXPECT_TRUE(r == 0 || r == -1) << what << " push gave " << r;
                EXPECT_TRUE(s == -1 || (s >= 0 && s < sectorCount)) << what << " push left sector " << s;
                EXPECT_EQ(pos.z, before.z) << what;
                EXPECT_LE(std::abs(int64_t(pos.x) - before.x), 4096) << what;
                EXPECT_LE(std::abs(int64_t(pos.y) - before.y), 4096) << what;
                if (mode == kCompatCurrent && s < 0) {
                    EXPECT_EQ(r, -1) << what;
                }
            }
            // Both ends occur: moves left in the room and moves carried out of it.
            EXPECT_GT(outside, 0) << "map " << map;
            EXPECT_LT(outside, 50) << "map " << map;
        }
}

}  // namespace
