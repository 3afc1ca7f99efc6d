// Ray and segment crossings with a wall: hits, misses at the ends, parallel and
// collinear cases, and 32-bit wrap-around in the game's mode.
#include <gtest/gtest.h>

#include "engine.h"
#include "intersect.h"
#include "worldmap.h"

namespace {

// One ray case: start (x1,y1,z1), direction (vx,vy,vz), wall (x3,y3)-(x4,y4), then the expected
// result and the hit point, which is checked only when the case hits.
struct RayCase {
    const char *what;
    int32_t x1, y1, z1, vx, vy, vz, x3, y3, x4, y4;
    // The fraction is in 65536ths measured from (x3,y3): a hit at x=25 on the 100-long wall gives
    // 25*65536/100 = 16384, and one at x=30 gives 19660.8, kept as 19660.
    int32_t want;               // fraction along the wall, -1 a miss
    // Expected z is z1 plus vz times the ray's progress: the first case meets the wall after 50 of
    // its vy of 100, so 0 + 800/2 = 400.
    int32_t ix, iy, iz;
};

// The wall is (0,0)-(100,0) unless a case says otherwise.
const RayCase kRays[] = {
    {"straight through the middle", 50, -50, 0, 0, 100, 800, 0, 0, 100, 0, 32768, 50, 0, 400},
    {"short vector, any length beyond", 25, -50, 0, 0, 1, 0, 0, 0, 100, 0, 16384, 25, 0, 0},
    {"starting on the wall", 30, 0, 7, 0, 100, 100, 0, 0, 100, 0, 19660, 30, 0, 7},
    {"through the start point", 0, -50, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {"through the end point", 100, -50, 0, 0, 100, 0, 0, 0, 100, 0, -1, 0, 0, 0},
    {"pointing away", 50, -50, 0, 0, -100, 0, 0, 0, 100, 0, -1, 0, 0, 0},
    {"parallel", 0, -10, 0, 100, 0, 0, 0, 0, 100, 0, -1, 0, 0, 0},
    {"along the wall", -10, 0, 0, 100, 0, 0, 0, 0, 100, 0, -1, 0, 0, 0},
    {"from the other side", 50, 50, 0, 0, -100, 0, 0, 0, 100, 0, 32768, 50, 0, 0},
    {"wall the other way round", 75, 50, 0, 0, -100, 0, 100, 0, 0, 0, 16384, 75, 0, 0},
};

// Each instance is one compatibility mode, and the same table must pass in both, so none of these
// ray cases depends on 32-bit wrapping.
class Rays : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { worldTestReset(); }
};

// CompatModeName() is the name generator, giving each of the two instances its own suffix.
INSTANTIATE_TEST_SUITE_P(Modes, Rays, ::testing::Values(kCompatGame, kCompatCurrent),
                         CompatModeName());

}  // namespace

TEST_P(Rays, RayAgainstWall)
{
    // The mode object lives for the whole loop, so every call below runs under it.
    CompatMode mode(GetParam());
    for (const RayCase &c : kRays) {
        // -7 is a value no case expects, so an unchanged coordinate shows that nothing was
        // written.
        int32_t ix = -7, iy = -7, iz = -7;
        int32_t got = rayIntersect(c.x1, c.y1, c.z1, c.vx, c.vy, c.vz, c.x3, c.y3, c.x4, c.y4, &ix, &iy, &iz);
        EXPECT_EQ(got, c.want) << c.what;
        // The yes/no form must agree with rayIntersect on every case, counting a fraction of 0 at
        // the wall's start as a hit.
        EXPECT_EQ(rayIntersectTest(c.x1, c.y1, c.z1, c.vx, c.vy, c.vz, c.x3, c.y3, c.x4, c.y4, &ix, &iy, &iz),
                  c.want != -1)
            << c.what;
        // The table treats the ends differently: a ray through (x3,y3) hits with fraction 0, while
        // one through (x4,y4) misses. Parallel and collinear rays miss, and a ray from the far
        // side still hits.
        if (c.want == -1) {
            EXPECT_EQ(ix, -7) << c.what << ": nothing written on a miss";
            continue;
        }
        EXPECT_EQ(ix, c.ix) << c.what;
        EXPECT_EQ(iy, c.iy) << c.what;
        EXPECT_EQ(iz, c.iz) << c.what;
    }
}

// The ray runs from (0,-100000) up by 200000 against the wall (-100000,0)-(100000,0);
// 200000*200000 = 4e10, far past 2^31.
TEST_F(Rays, ProductsWrapInTheGamesMode)
{
    // bot and topt exceed 32 bits: the current form hits in the middle, the game's
    // wrapped products miss.
    int32_t ix = 0, iy = 0, iz = 0;
    {
        // The block ends this mode object's life before the game-mode object below is made.
        CompatMode current(kCompatCurrent);
        EXPECT_EQ(rayIntersect(0, -100000, 0, 0, 200000, 0, -100000, 0, 100000, 0, &ix, &iy, &iz), 32768);
        EXPECT_EQ(ix, 0);
        EXPECT_EQ(iy, 0);
    }
    CompatMode game(kCompatGame);
    EXPECT_EQ(rayIntersect(0, -100000, 0, 0, 200000, 0, -100000, 0, 100000, 0, &ix, &iy, &iz), -1);
    EXPECT_EQ(rayIntersectOld(0, -100000, 0, 0, 200000, 0, -100000, 0, 100000, 0, &ix, &iy, &iz), -1);
}

namespace {

// A segment from (x1,y1,z1) to (x2,y2,z2) against the wall. The two expected results differ only
// in the collinear rows, which the current mode reports and the game's mode does not.
struct SegmentCase {
    const char *what;
    int32_t x1, y1, z1, x2, y2, z2, x3, y3, x4, y4;
    int32_t game, current;      // results in each mode
    // The hit point is for the mode that reports a hit. A collinear overlap gives the segment's
    // first point inside the wall: segment 0..100 against wall 50..150 hits at x=50, with z from
    // 0..100 interpolated to 50.
    int32_t ix, iy, iz;
};

// Unlike the ray, a segment touching the wall's end (x4,y4) hits. At the wall's start, or from a
// point on the wall, the result follows the sign the rows label den, and a zero-length segment
// never hits.
const SegmentCase kSegments[] = {
    {"crossing", 0, -50, 0, 0, 50, 1000, -50, 0, 50, 0, 1, 1, 0, 0, 500},
    {"ending on the wall", 0, -50, 0, 0, 0, 100, -50, 0, 50, 0, 1, 1, 0, 0, 100},
    {"touching the wall's end", 50, -50, 0, 50, 50, 0, -50, 0, 50, 0, 1, 1, 50, 0, 0},
    {"touching the wall's start, den < 0", -50, -50, 0, -50, 50, 0, -50, 0, 50, 0, 0, 0, 0, 0, 0},
    {"touching the wall's start, den > 0", -50, 50, 0, -50, -50, 0, -50, 0, 50, 0, 1, 1, -50, 0, 0},
    {"starting on the wall, den < 0", 0, 0, 0, 0, 50, 0, -50, 0, 50, 0, 0, 0, 0, 0, 0},
    {"starting on the wall, den > 0", 0, 0, 0, 0, 50, 0, 50, 0, -50, 0, 1, 1, 0, 0, 0},
    {"short of the wall", 0, -50, 0, 0, -1, 0, -50, 0, 50, 0, 0, 0, 0, 0, 0},
    {"beside the wall", 60, -50, 0, 60, 50, 0, -50, 0, 50, 0, 0, 0, 0, 0, 0},
    {"parallel", -50, 10, 0, 50, 10, 0, -50, 0, 50, 0, 0, 0, 0, 0, 0},
    {"collinear, overlapping", 0, 0, 0, 100, 0, 100, 50, 0, 150, 0, 0, 1, 50, 0, 50},
    {"collinear, wall reversed", 0, 0, 0, 100, 0, 0, 150, 0, 50, 0, 0, 1, 50, 0, 0},
    {"collinear, wall covers the start", 0, 0, 0, 100, 0, 0, -50, 0, 30, 0, 0, 1, 0, 0, 0},
    {"collinear, apart", 0, 0, 0, 100, 0, 0, 150, 0, 250, 0, 0, 0, 0, 0, 0},
    {"a point on the wall's line", 20, 0, 0, 20, 0, 0, -50, 0, 50, 0, 0, 0, 0, 0, 0},
};

class Segments : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { worldTestReset(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, Segments, ::testing::Values(kCompatGame, kCompatCurrent),
                         CompatModeName());

}  // namespace

TEST_P(Segments, SegmentAgainstWall)
{
    CompatMode mode(GetParam());
    for (const SegmentCase &c : kSegments) {
        // Picks the row's column for the running mode, so kCompatGame reads game.
        int32_t want = GetParam() == kCompatCurrent ? c.current : c.game;
        int32_t ix = -7, iy = -7, iz = -7;
        EXPECT_EQ(segmentIntersect(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2, c.x3, c.y3, c.x4, c.y4, &ix, &iy, &iz), want)
            << c.what;
        // Any nonzero result counts as a hit and must come with the expected point.
        if (!want) {
            EXPECT_EQ(ix, -7) << c.what << ": nothing written on a miss";
            continue;
        }
        EXPECT_EQ(ix, c.ix) << c.what;
        EXPECT_EQ(iy, c.iy) << c.what;
        EXPECT_EQ(iz, c.iz) << c.what;
    }
}
