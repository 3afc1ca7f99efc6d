// gamemath_test.cpp: the table arctangent against a floating-point arctangent, angle
// differences, the integer square root against the library root, and the view quake.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "gamemath.h"
#include "movement.h"
#include "sprite.h"
#include "worldmap.h"

namespace {

TEST(GameMath, ArcTanTableIsTheRoundedArctangent)
{
    // The entries whose exact value lies just above a half are the game's rounded-down ones.
    const std::set<int32_t> kRoundedDown = {22,   66,   129,  224,  275,  503,  611,  830,  852,  988,  1027,
                                            1115, 1249, 1275, 1319, 1373, 1419, 1466, 1634, 1862, 1932, 1968};
    for (int32_t i = 0; i < 2048; i++) {
        const double  exact = std::atan(i / 2048.0) * 1024.0 / M_PI;
        const int32_t want = int32_t(std::lround(exact)) - (kRoundedDown.count(i) ? 1 : 0);
        ASSERT_EQ(ArcTanTable[i], want) << i;
    }
    EXPECT_EQ(ArcTanTable[22], 3);
    EXPECT_EQ(ArcTanTable[1968], 249);
}

TEST(GameMath, AngleOfVector)
{
    struct Case {
        int32_t dx, dy, want;
    };
    const Case kCases[] = {
        {0, 0, 768},   {1, 0, 0},       {0, 1, 512},     {-1, -1, 1280}, {5, -5, 1792},  {-1, 0, 1024},
        {0, -1, 1536}, {7, 7, 256},     {-3, 3, 768},    {2048, 1, 0},   {1000, 22, 7},  {22, 1000, 505},
        {-1000, 22, 1017}, {-1000, -22, 1031}, {1000, -22, 2041}, {-22, -1000, 1529}, {22, -1000, 1543},
    };
    for (const Case &c : kCases) EXPECT_EQ(AngleOfVector(c.dx, c.dy), c.want) << c.dx << "," << c.dy;

    // Against the floating-point angle: within one unit everywhere on a coarse grid.
    for (int32_t dx = -3000; dx <= 3000; dx += 97)
        for (int32_t dy = -3000; dy <= 3000; dy += 89) {
            if (dx == 0 && dy == 0) continue;
            double exact = std::atan2(double(dy), double(dx)) * 1024.0 / M_PI;
            if (exact < 0) exact += 2048.0;
            int32_t diff = std::abs(AngleOfVector(dx, dy) - int32_t(std::lround(exact)) % 2048);
            diff = std::min(diff, 2048 - diff);
            ASSERT_LE(diff, 1) << dx << "," << dy;
        }
    // The extremes of the 32-bit range give some angle, never a fault.
    for (int32_t v : {INT32_MIN, INT32_MAX, -1, 0})
        for (int32_t w : {INT32_MIN, INT32_MAX, 0, 1}) {
            const int32_t a = AngleOfVector(v, w);
            EXPECT_TRUE(a >= 0 && a < 2048);
        }
}

TEST(GameMath, AngleDifferences)
{
    struct Case {
        int32_t from, to, limit, want;
    };
    const Case kCases[] = {{100, 2000, 24, -24}, {2000, 100, 24, 24}, {0, 1024, 2000, 1024},
                           {0, 1025, 2000, -1023}, {10, 30, 100, 20}, {30, 10, 5, -5}};
    for (const Case &c : kCases) EXPECT_EQ(AngleDeltaClamped(c.from, c.to, c.limit), c.want) << c.from << "->" << c.to;

    EXPECT_EQ(AngleDistance(0, 1024), 1024);
    EXPECT_EQ(AngleDistance(0, 1025), 1023);
    EXPECT_EQ(AngleDistance(2000, 100), 148);
    EXPECT_EQ(AngleDistance(100, 2000), 148);
    EXPECT_EQ(ReverseAngleIfBehind(0, 512), 512);
    EXPECT_EQ(ReverseAngleIfBehind(0, 513), 513 ^ 0x400);
}

TEST(GameMath, IntSqrtIsTheExactFloorRoot)
{
    EXPECT_EQ(IntSqrt(0x7FFFFFFF), 46340);
    EXPECT_EQ(IntSqrt(15), 3);
    EXPECT_EQ(IntSqrt(16), 4);
    EXPECT_EQ(IntSqrt(0), 0);
    for (int64_t n = 0; n <= 0x7FFFFFFF; n = n * 3 / 2 + 7) {
        const int64_t r = int64_t(std::sqrt(double(n)));
        const int64_t want = r * r > n ? r - 1 : ((r + 1) * (r + 1) <= n ? r + 1 : r);
        ASSERT_EQ(IntSqrt(int32_t(n)), want) << n;
        // Squares and the values just below them, where a wrong digit shows first.
        const int32_t sq = int32_t(want * want);
        ASSERT_EQ(IntSqrt(sq), want);
        if (sq > 0) {
            ASSERT_EQ(IntSqrt(sq - 1), want - 1);
        }
    }
}

TEST(GameMath, SetQuakeFallsWithDistance)
{
    worldTestReset();
    buildSquareRoom();
    const int16_t source = spriteInsert(0, 0), player = spriteInsert(0, 100);
    nPlayerCount = 1;
    PlayerList[0].sprite = player;
    sprites[source].x = sprites[source].y = 0;

    struct Case {
        int32_t distance, strength, before, want;
    };
    const Case kCases[] = {
        {40 * 256, 20, 0, 0},       // 5120 / 40 = 128: too weak to feel
        {10 * 256, 20, 0, 512},     // 5120 / 10
        {0, 20, 0, 5120},           // at the source the whole strength, uncapped
        {256, 200, 0, 3840},        // capped
        {10 * 256, 20, 700, 700},   // a stronger quake stays
        {10 * 256 + 255, 20, 0, 512},   // the distance counts whole units of 256
    };
    for (const Case &c : kCases) {
        sprites[player].x = c.distance;
        sprites[player].y = 0;
        nPlayerQuake[0] = int16_t(c.before);
        SetQuake(source, c.strength);
        EXPECT_EQ(nPlayerQuake[0], c.want) << c.distance << " " << c.strength;
    }
    PlayerList[0].sprite = -1;
    nPlayerQuake[0] = 0;
}

}  // namespace
