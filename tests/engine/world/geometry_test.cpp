// Angles, square roots, rotation, closest points, distances and the mirror camera.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine.h"
#include "geometry.h"
#include "render_state.h"
#include "worldmap.h"

// Checks the integer geometry helpers against exact values or floating-point references: vector
// angles in 2048 units per turn and their Q16 form, square roots in each compatibility mode,
// rotation about a pivot, the closest point on a wall, distance approximations and the mirrored
// camera. The fixture resets the world before each test, and tests that need walls build a square
// room first. Cases whose result depends on the mode construct a CompatMode for the mode they
// expect.
class Geometry : public ::testing::Test {
protected:
    void SetUp() override { worldTestReset(); }
};

TEST_F(Geometry, AnglesOfVectors)
{
    struct Case { int32_t dx, dy, want; };
    const Case cases[] = {
        {0, 0, 0},        {1, 0, 0},         {0, 1, 512},       {-1, 0, 1024},      {0, -1, 1536},
        {1, 1, 256},      {-1, 1, 768},      {-1, -1, 1280},    {1, -1, 1792},      {1000, 1, 1},
        {1000, -1, 1},    {2, 1, 151},       {1, 2, 361},       {-1000, 1, 1025},   {-2, -1, 1175},
        {INT32_MIN, INT32_MIN, 1280},        {INT32_MIN, 1, 1025},
    };
    // A turn is 2048 units, counting from +x toward +y, so (0, 1) gives 512 and (0, 0) gives 0.
    // The INT32_MIN cases check that extreme inputs still give the expected direction.
    for (const Case &c : cases) EXPECT_EQ(mathGetAngle(c.dx, c.dy), c.want) << c.dx << "," << c.dy;
}

TEST_F(Geometry, AnglesAgreeWithTheTrueAngle)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(-100000, 100000);
    for (int32_t n = 0; n < 2000; n++) {
        int32_t dx = coord(rng), dy = coord(rng);
        // Radians times 1024 / π converts to 2048 units per turn. Negative results are shifted up
        // into 0..2048, so dx = 0, dy = -1 becomes -512 + 2048 = 1536.
        double exact = std::atan2(double(dy), double(dx)) * 1024 / M_PI;
        if (exact < 0) exact += 2048;
        double a = mathGetAngle(dx, dy), q = mathGetAngleQ16(dx, dy) / 65536.0;
        // Remainder by 2048 wraps the difference into -1024..1024, so an angle of 2047 counts as
        // close to an exact value of 0.5. The Q16 angle, divided by 65536, must be the much closer
        // of the two.
        EXPECT_LE(std::fabs(std::remainder(a - exact, 2048)), 3.0) << dx << "," << dy;
        EXPECT_LE(std::fabs(std::remainder(q - exact, 2048)), 0.4) << dx << "," << dy;
        EXPECT_GE(q, 0);
        EXPECT_LT(q, 2048);
    }
    EXPECT_EQ(mathGetAngleQ16(0, -5), 1536 << 16);
    EXPECT_EQ(mathGetAngleQ16(-3, 3), 768 << 16);
}

TEST_F(Geometry, SquareRootsOfEachMode)
{
    struct Case { int32_t mode; uint32_t n; int32_t want; };
    // Roots truncate: 2047 and 2048 both lie between 45² = 2025 and 46² = 2116, and 99 gives 9.
    const Case cases[] = {
        {kCompatGame, 2047, 45},   {kCompatGame, 2048, 45},        {kCompatGame, 4, 2},
        {kCompatGame, 0, 0},       {kCompatGame, uint32_t(-10000), 100},   // the magnitude is used
        {kCompatCurrent, 100, 10}, {kCompatCurrent, 1000000, 1000}, {kCompatCurrent, 0xFFFFFFFFu, 65530},
        {kCompatCurrent, 0, 0},    {kCompatCurrent, 99, 9},
    };
    for (const Case &c : cases) {
        CompatMode mode(c.mode);
        EXPECT_EQ(mathSqrt(c.n), c.want) << c.mode << " sqrt " << c.n;
    }
    CompatMode game(kCompatGame);
    // In the game's mode, every perfect square up to 45² = 2025 returns its root exactly.
    for (uint32_t k = 0; k * k <= 2047; k++) EXPECT_EQ(mathSqrt(k * k), int32_t(k));
}

TEST_F(Geometry, ShiftTableRootStaysCloseToTheTrueRoot)
{
    std::mt19937 rng(3);
    for (int32_t n = 0; n < 5000; n++) {
        // A random shift of 0..31 spreads the values over every magnitude up to 2^32 - 1. The
        // tolerance is 0.1% of the root plus one unit.
        uint32_t v = rng() >> (rng() % 32);
        double exact = std::sqrt(double(v));
        EXPECT_NEAR(mathSqrtShifted(v), exact, exact / 1000 + 1) << v;
    }
}

TEST_F(Geometry, RotationAboutAPivot)
{
    Vec2 p;
    // A quarter turn (512) about the origin takes (100, 0) to (0, 100).
    mathRotatePoint(0, 0, 100, 0, 512, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 100);
    mathRotatePoint(50, 50, 150, 50, 1024, &p);
    EXPECT_EQ(p.x, -50);
    EXPECT_EQ(p.y, 50);
    // 2304 wraps to 256, an eighth turn: the offset (10, 0) becomes about (7.07, 7.07), giving
    // (17, 17).
    mathRotatePoint(10, 10, 20, 10, 2048 + 256, &p);   // the angle wraps
    EXPECT_NEAR(p.x, 17, 1);
    EXPECT_NEAR(p.y, 17, 1);
}

TEST_F(Geometry, ClosestPointOfAWall)
{
    int16_t s = buildSquareRoom();
    int16_t w = sectors[s].firstwall;   // (0,0) -> (100,0)
    struct Case { int32_t x, y, wantX, wantY, distance; };
    const Case cases[] = {
        {-30, -40, 0, 0, 70},     // behind the start: exactly the start
        {130, 10, 100, 0, 40},    // beyond the end: the end
        {25, 30, 25, 0, 30},      // inside the span: the foot
        {37, 25, 36, 0, 26},      // the fraction along the wall truncates
        {50, 0, 50, 0, 0},
    };
    for (const Case &c : cases) {
        Vec2 p;
        // Both calls must give the same distance; wallGetDistancePoint also writes the closest
        // point into p.
        EXPECT_EQ(wallGetDistancePoint(c.x, c.y, w, &p), c.distance);
        EXPECT_EQ(wallGetDistance(c.x, c.y, w), c.distance);
        EXPECT_EQ(p.x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.wantY) << c.x << "," << c.y;
    }
    EXPECT_EQ(wallFacesPoint(50, 50, w), 1);    // the room's side
    EXPECT_EQ(wallFacesPoint(50, -50, w), 0);
}

TEST_F(Geometry, DistanceApproximations)
{
    // Results are exact along an axis and for 3-4-5; larger inputs are approximations allowed 4%
    // error in 2D and 10% in 3D.
    EXPECT_EQ(mathDistance2D(0, -7), 7);
    EXPECT_EQ(mathDistance2D(-9, 0), 9);
    EXPECT_EQ(mathDistance2D(3, 4), 5);
    EXPECT_NEAR(mathDistance2D(3000, -4000), 5000, 5000 * 0.04);
    EXPECT_NEAR(mathDistance3D(3000, 4000, 0), 5000, 5000 * 0.1);
    EXPECT_EQ(mathDistance3D(0, 0, -160), 10);   // z is 16 times finer
    Vec3 a{1, 2, 3}, b{1, 2, 3 + 160};
    EXPECT_EQ(mathPointDistance3D(&a, &b), 10);
}

TEST_F(Geometry, PointDistanceAddsOneInTheGamesMode)
{
    Vec2 a{10, 20}, b{13, 24};
    struct Case { int32_t mode; int32_t same, apart; };
    // In the game's mode one is added to each distance: a point to itself gives 1, and (3, 4)
    // apart gives 6 instead of 5.
    for (const Case &c : {Case{kCompatGame, 1, 6}, Case{kCompatCurrent, 0, 5}}) {
        CompatMode mode(c.mode);
        EXPECT_EQ(mathPointDistance2D(&a, &a), c.same) << c.mode;
        EXPECT_EQ(mathPointDistance2D(&a, &b), c.apart) << c.mode;
    }
}

TEST_F(Geometry, MirroredCamera)
{
    buildSquareRoom();
    renderMirrorPass = 0;
    int32_t x = 0, y = 0, a = 0;
    // Mirrored in the wall along y = 0, the camera at (30, 40) moves to (30, -40), its angle of
    // 512 becomes 1536, and the pass counter advances.
    renderPrepareMirror(30, 40, 0, 512 << 16, 0, 0, &x, &y, &a);   // wall along y = 0
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, -40);
    EXPECT_EQ(a, 1536 << 16);
    EXPECT_EQ(renderMirrorPass, 1);

    renderMirrorPass = 0;
    walls[1].x = walls[2].x;   // wall 1 now has no length
    walls[1].y = walls[2].y;
    // The 123 sentinels show that a zero-length wall leaves x and a unwritten and the pass counter
    // at 0.
    x = y = a = 123;
    renderPrepareMirror(30, 40, 0, 0, 0, 1, &x, &y, &a);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(renderMirrorPass, 0);
}
