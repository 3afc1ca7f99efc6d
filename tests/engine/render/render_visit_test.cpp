// The wall-in-front rule against a floating-point ray cast on seeded random wall pairs,
// its undecided cases, and the projection of segments onto view columns.
#include <cmath>
#include <random>

#include "render_fixture.h"
#include "sprite.h"

namespace {

struct VisitTest : RenderFixture {
    // Walls 0-1 hold segment a, walls 2-3 segment b; scans 0 and 1 point at them.
    void setPair(Vec2 a1, Vec2 a2, Vec2 b1, Vec2 b2)
    {
        const Vec2 pts[4] = {a1, a2, b1, b2};
        for (int i = 0; i < 4; ++i) {
            walls[i] = WallRecord{};
            walls[i].x = pts[i].x, walls[i].y = pts[i].y;
            walls[i].nextpoint = int16_t(i ^ 1);
        }
        wallCount = 4;
        scanWall[0] = 0;
        scanWall[1] = 2;
    }
};

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Distance along the ray (dx, dy) from the origin to the segment, or -1 when missed.
double hit(double dx, double dy, Vec2 p, Vec2 q)
{
    double const ex = q.x - p.x, ey = q.y - p.y;
    double const den = cross(dx, dy, ex, ey);
    if (std::fabs(den) < 1e-9) return -1;
    double const t = cross(p.x, p.y, ex, ey) / den;
    double const u = cross(p.x, p.y, dx, dy) / den;
    return t > 0 && u >= 0 && u <= 1 ? t : -1;
}

bool segmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d)
{
    auto s = [](Vec2 p, Vec2 q, Vec2 r) { return cross(q.x - p.x, q.y - p.y, r.x - p.x, r.y - p.y); };
    return s(a, b, c) * s(a, b, d) <= 0 && s(c, d, a) * s(c, d, b) <= 0;
}

// Walls within 2000 units of the camera, and within 3,000,000, where a wall's length times
// a distance passes 2^33 and only the whole 64-bit side values keep their signs.
TEST_F(VisitTest, WallInFrontAgreesWithARayCast)
{
    viewPosX = viewPosY = 0;
    for (int32_t span : {2000, 3000000}) {
        std::mt19937 rng(31);
        auto coordinate = [&] { return int32_t(rng() % uint32_t(2 * span + 1)) - span; };
        auto point = [&] { return Vec2{coordinate(), coordinate()}; };
        int decided = 0;
        for (int round = 0; round < 4000; ++round) {
            Vec2 const a1 = point(), a2 = point(), b1 = point(), b2 = point();
            if (segmentsCross(a1, a2, b1, b2)) continue;
            // A ray from the camera that meets both walls decides which is nearer.
            double da = -1, db = -1;
            for (int k = 0; k < 64 && (da < 0 || db < 0); ++k) {
                double const f = (k + 0.5) / 64;
                double const tx = a1.x + (a2.x - a1.x) * f, ty = a1.y + (a2.y - a1.y) * f;
                da = hit(tx, ty, a1, a2);
                db = hit(tx, ty, b1, b2);
            }
            if (da < 0 || db < 0 || std::fabs(da - db) < 1e-6 * da) continue;
            setPair(a1, a2, b1, b2);
            int32_t const got = classicWallInFront(0, 1);
            ASSERT_GE(got, 0) << "no decision for walls that do not cross";
            EXPECT_EQ(got, db < da ? 1 : 0) << "span " << span << ": " << a1.x << "," << a1.y << " " << a2.x << ","
                                            << a2.y << " / " << b1.x << "," << b1.y << " " << b2.x << "," << b2.y;
            ++decided;
        }
        EXPECT_GT(decided, 200) << span;
    }
}

TEST_F(VisitTest, WallInFrontUndecidedCases)
{
    viewPosX = 0, viewPosY = -500;
    setPair({0, 0}, {100, 0}, {200, 0}, {300, 0});   // on one line
    EXPECT_EQ(classicWallInFront(0, 1), -1);
    setPair({0, 0}, {100, 100}, {0, 100}, {100, 0});   // each crosses the other's line
    EXPECT_EQ(classicWallInFront(0, 1), -2);
    setPair({0, 0}, {100, 0}, {100, 0}, {100, 100});   // shared end point, b beyond a
    EXPECT_EQ(classicWallInFront(0, 1), 0);
    EXPECT_EQ(classicWallInFront(1, 0), 1);
}

TEST_F(VisitTest, ProjectSegmentClipsAtTheEdges)
{
    // viewWidth 160, half 80: lateral x at depth y shows at column 80 + 80 x / y.
    int32_t x1 = -1, d1 = -1, x2 = -1, d2 = -1;
    ASSERT_EQ(classicProjectSegment(-500, 1000, 500, 1000, &x1, &d1, &x2, &d2), 1);
    EXPECT_EQ(x1, 80 - 40);
    EXPECT_EQ(x2, 80 + 40);
    EXPECT_EQ(d1, 1000);
    // First point behind the camera: cut where the wall meets the left edge.
    ASSERT_EQ(classicProjectSegment(-100, -100, 1000, 1000, &x1, &d1, &x2, &d2), 0) << "along the diagonal";
    ASSERT_EQ(classicProjectSegment(-2000, -1000, 0, 1000, &x1, &d1, &x2, &d2), 1);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(d1, 0 + (1000 - -1000) * (-2000 + -1000) / ((-2000 + -1000) - (0 + 1000)) + -1000);
    // Second point right of the view ends at the last column.
    ASSERT_EQ(classicProjectSegment(0, 1000, 3000, 1000, &x1, &d1, &x2, &d2), 1);
    EXPECT_EQ(x2, viewWidth - 1);
    // Too near: both clipped depths under 256.
    EXPECT_EQ(classicProjectSegment(-100, 200, 100, 200, &x1, &d1, &x2, &d2), 0);
    // Two walls sharing a point split the columns without a gap or overlap.
    int32_t ax1, ad1, ax2, ad2, bx1, bd1, bx2, bd2;
    for (int32_t mid : {-333, -1, 0, 1, 250, 777}) {
        ASSERT_EQ(classicProjectSegment(-900, 1000, mid, 1000, &ax1, &ad1, &ax2, &ad2), 1);
        ASSERT_EQ(classicProjectSegment(mid, 1000, 900, 1000, &bx1, &bd1, &bx2, &bd2), 1);
        EXPECT_EQ(ax2 + 1, bx1) << mid;
    }
}

TEST_F(VisitTest, ViewSpritesAreCopiedWithTheirOwner)
{
    addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -8192, 8192);
    struct S { int32_t x; uint16_t flags; uint8_t xscale; bool listed; };
    const S cases[] = {
        {800, 0x00, 32, true},      // face sprite ahead
        {100, 0x00, 32, false},     // face sprite behind the camera plane
        {800, 0x8000, 32, false},   // invisible
        {800, 0x00, 0, false},      // no width
        {100, 0x30, 32, true},      // sloped: becomes a floor sprite, not tested for facing
    };
    int16_t number[5];
    for (int i = 0; i < 5; ++i) {
        number[i] = spriteInsert(0, 0);
        ASSERT_GE(number[i], 0);
        SpriteRecord &spr = sprites[number[i]];
        spr.x = cases[i].x, spr.y = 500;
        spr.flags = cases[i].flags;
        spr.xscale = cases[i].xscale, spr.yscale = 32;
        spr.clipdist = 99;
    }
    auto listed = [](int16_t owner) -> const SpriteRecord * {
        for (int32_t k = 0; k < viewSpriteCount; ++k)
            if (viewSprites[k].owner == owner) return &viewSprites[k];
        return nullptr;
    };
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    ASSERT_EQ(viewSpriteCount, 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(listed(number[i]) != nullptr, cases[i].listed) << i;
    ASSERT_NE(listed(number[0]), nullptr);
    EXPECT_EQ(listed(number[0])->clipdist, 0);
    EXPECT_EQ(listed(number[0])->x, 800);
    ASSERT_NE(listed(number[4]), nullptr);
    EXPECT_EQ(listed(number[4])->flags & 0x30, 0x20);
    EXPECT_EQ(listed(number[4])->clipdist, 0x10);
    showInvisibleSprites = 1;
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    EXPECT_EQ(viewSpriteCount, 3);
    EXPECT_NE(listed(number[2]), nullptr);
}

TEST_F(VisitTest, NearPortalVisitsTheSectorBehindAtOnce)
{
    addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -8192, 8192);
    addSector({{{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}}, -8192, 8192);
    linkPortals();
    renderBunchDrawer = [](int32_t) {};
    renderDrawSectors(1022, 500, 0, 0, 100 << 16, 4096);   // 2 units from the portal
    EXPECT_TRUE(renderBitTest(visitedSectorBits, 1));
    bool fromRoom1 = false;
    for (int32_t z = 0; z < numscans; ++z) fromRoom1 |= scanSector[z] == 1;
    EXPECT_TRUE(fromRoom1);
    renderDrawSectors(900, 500, 0, 0, 100 << 16, 4096);
    EXPECT_FALSE(renderBitTest(visitedSectorBits, 1));
}

}  // namespace
