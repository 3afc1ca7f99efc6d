// Wall and plane edges: wholly outside the view, random flat edges against a float
// projection, sloped planes along their reference wall and, on every wall, against the
// sloped heights projected per column, and the table reciprocal.
#include <algorithm>
#include <cmath>
#include <random>

#include "engine.h"
#include "render_fixture.h"
#include "sector.h"

namespace {

struct EdgesTest : RenderFixture {
    void SetUp() override
    {
        RenderFixture::SetUp();
        viewHorizon = viewHeight / 2;
        viewTopClip = -viewHorizon * viewClipScale;
        viewBottomClip = (viewHeight - viewHorizon) * viewClipScale;
    }
    void setScan(int32_t z, int32_t x1, int32_t d1, int32_t x2, int32_t d2)
    {
        scanX1[z] = x1, scanDepth1[z] = d1, scanX2[z] = x2, scanDepth2[z] = d2;
    }
};

TEST_F(EdgesTest, WhollyAboveOrBelowFillsTheScan)
{
    std::vector<int16_t> rows(static_cast<size_t>(viewWidth), 555);
    setScan(6143, 10, 1000, 30, 2000);
    EXPECT_EQ(classicComputeWallEdge(rows.data(), 6143, -100000), 3);
    for (int32_t x = 0; x < viewWidth; ++x) EXPECT_EQ(rows[size_t(x)], x >= 10 && x <= 30 ? 0 : 555) << x;
    EXPECT_EQ(classicComputeWallEdge(rows.data(), 6143, 100000), 12);
    for (int32_t x = 10; x <= 30; ++x) EXPECT_EQ(rows[size_t(x)], viewHeight);
    EXPECT_EQ(rows[9], 555);
    EXPECT_EQ(rows[31], 555);
    // One column: exactly one entry, clamped.
    setScan(6143, 40, 1000, 40, 1000);
    EXPECT_EQ(classicComputeWallEdge(rows.data(), 6143, 0), 0);
    EXPECT_EQ(rows[40], viewHorizon);
    EXPECT_EQ(rows[39], 555);
    EXPECT_EQ(rows[41], 555);
}

TEST_F(EdgesTest, FlatEdgesFollowTheFloatProjection)
{
    std::mt19937 rng(41);
    std::vector<int16_t> rows(static_cast<size_t>(viewWidth));
    for (int round = 0; round < 3000; ++round) {
        int32_t x1 = int32_t(rng() % uint32_t(viewWidth)), x2 = int32_t(rng() % uint32_t(viewWidth));
        if (x1 > x2) std::swap(x1, x2);
        int32_t const d1 = 256 + int32_t(rng() % 8000), d2 = 256 + int32_t(rng() % 8000);
        int32_t const h = int32_t(rng() % 40001) - 20000;
        setScan(0, x1, d1, x2, d2);
        int32_t const flags = classicComputeWallEdge(rows.data(), 0, h);
        auto rowAt = [&](double x) {
            double const f = x2 > x1 ? (x - x1) / (x2 - x1) : 0;
            double const inv = (1.0 / d1) * (1 - f) + (1.0 / d2) * f;
            return viewHorizon + double(h) * viewProjectionScale * inv / 32.0;
        };
        // Where the line leaves the view the crossing lands on a whole column, which may
        // cost up to one column's worth of rows.
        double const slope = x2 > x1 ? std::fabs(rowAt(x2) - rowAt(x1)) / (x2 - x1) : 0;
        // Rows are whole (rounded down) and the ramp spreads the rise over one column more
        // than the scan has: one row plus one column's rise.
        double const tolerance = 1.0 + slope * (flags ? 2.0 : 1.0) + 0.01;
        for (int32_t x = x1; x <= x2; ++x) {
            // 1/depth is linear along the screen; the row is the height over the depth.
            double const row = rowAt(x);
            double const want = std::fmin(std::fmax(row, 0.0), viewHeight);
            double const got = std::fmin(std::fmax(double(rows[size_t(x)]), 0.0), viewHeight);
            ASSERT_NEAR(got, want, tolerance) << "column " << x << " of " << x1 << ".." << x2 << " depths " << d1 << ","
                                        << d2 << " height " << h << " flags " << flags;
        }
    }
}

TEST_F(EdgesTest, SlopedPlaneAlongItsReferenceWallIsFlat)
{
    int16_t const s = addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -30, 30);
    viewPosX = 512, viewPosY = 900, viewPosZ = 0;
    classicSetViewAngle(1536 << 16);   // looking north at wall 0
    std::vector<int16_t> flat(static_cast<size_t>(viewWidth)), sloped(static_cast<size_t>(viewWidth));
    scanWall[0] = 0;
    setScan(0, 20, 900, 140, 900);
    for (int32_t isFloor : {0, 1}) {
        sectors[s].ceilingflags = sectors[s].floorflags = 0;
        classicComputePlaneEdge(flat.data(), 0, s, isFloor);
        sectors[s].ceilingflags = sectors[s].floorflags = 2;
        sectors[s].ceilingslope = sectors[s].floorslope = 1500;
        classicComputePlaneEdge(sloped.data(), 0, s, isFloor);
        EXPECT_EQ(flat, sloped) << isFloor;
    }
    // Slope 0 on another wall: exactly the flat rows.
    scanWall[0] = 1;
    sectors[s].floorslope = 0;
    sectors[s].floorflags = 0;
    classicComputePlaneEdge(flat.data(), 0, s, 1);
    sectors[s].floorflags = 2;
    classicComputePlaneEdge(sloped.data(), 0, s, 1);
    EXPECT_EQ(flat, sloped);
}

// Sloped ceilings and floors on every wall scan of passes from random cameras: in each
// column, the row of the plane's height (sectorGetSlopedCeilingZ / sectorGetSlopedFloorZ)
// at the point of the wall that the column sees, projected at that point's depth.
TEST_F(EdgesTest, SlopedEdgesFollowTheSlopedHeightsPerColumn)
{
    CompatMode game(kCompatGame);
    // A five-sided room whose first wall runs at a slant; the planes climb away from it.
    int16_t const s = addSector({{{0, 1500}, {1800, 0}, {4096, 600}, {4096, 4096}, {0, 4096}}}, -40000, 0);
    sectors[s].ceilingflags = sectors[s].floorflags = 2;
    sectors[s].ceilingslope = 512;
    sectors[s].floorslope = -1024;
    const SectorRecord &sec = sectors[s];
    std::mt19937 rng(7);
    std::vector<int16_t> rows(static_cast<size_t>(viewWidth));
    int32_t checked = 0;
    for (int round = 0; round < 40; ++round) {
        int32_t const x = 300 + int32_t(rng() % 3500), y = 1600 + int32_t(rng() % 2300);
        int32_t c, f;
        sectorGetZsAt(&sec, x, y, &c, &f);
        int32_t const z = c + int32_t(rng() % uint32_t(f - c));
        renderDrawSectors(x, y, z, int32_t(rng() % 2048) << 16, (60 + int32_t(rng() % 80)) << 16, s);
        for (int32_t scan = 0; scan < numscans; ++scan)
            for (int32_t isFloor : {0, 1}) {
                int32_t const flags = classicComputePlaneEdge(rows.data(), scan, s, isFloor);
                const WallRecord &p = walls[scanWall[scan]], &q = walls[p.nextpoint];
                double const l1 = scanViewX1[scan], d1 = scanViewY1[scan];
                double const l2 = scanViewX2[scan], d2 = scanViewY2[scan];
                // The wall point seen through column x (lateral / depth = (x - half) / half),
                // its plane height and row.
                auto rowAt = [&](double col) {
                    double const r = (col - viewHalfWidth) / viewHalfWidth;
                    double const t = std::clamp((r * d1 - l1) / ((l2 - l1) - r * (d2 - d1)), 0.0, 1.0);
                    int32_t const px = int32_t(std::lround(p.x + t * (q.x - p.x)));
                    int32_t const py = int32_t(std::lround(p.y + t * (q.y - p.y)));
                    int32_t const h = (isFloor ? sectorGetSlopedFloorZ(&sec, px, py) : sectorGetSlopedCeilingZ(&sec, px, py)) - z;
                    double const depth = d1 + t * (d2 - d1);
                    return viewHorizon + double(h) * viewProjectionScale / depth / 32.0;
                };
                int32_t const x1 = scanX1[scan], x2 = scanX2[scan];
                // The ends may land a column off the continuous projection; the crossings
                // of the view's edges cost up to one column more.
                double const slope = x2 > x1 ? std::fabs(rowAt(x2) - rowAt(x1)) / (x2 - x1) : 0;
                double const tolerance = 1.0 + slope * (flags ? 3.0 : 2.0) + 0.01;
                for (int32_t col = x1; col <= x2; ++col) {
                    double const want = std::clamp(rowAt(col), 0.0, double(viewHeight));
                    double const got = std::clamp(double(rows[size_t(col)]), 0.0, double(viewHeight));
                    ASSERT_NEAR(got, want, tolerance) << (isFloor ? "floor" : "ceiling") << " wall " << scanWall[scan]
                                                      << " column " << col << " of " << x1 << ".." << x2
                                                      << " camera " << x << "," << y << "," << z;
                    ++checked;
                }
            }
    }
    EXPECT_GT(checked, 5000);
}

TEST_F(EdgesTest, TableReciprocal)
{
    EXPECT_EQ(classicTableReciprocal(1), 1 << 30);
    for (int32_t v : {2, 3, 100, 1000, 12345, 1 << 20}) {
        double const want = std::ldexp(1.0, 30) / v;
        EXPECT_NEAR(classicTableReciprocal(v), want, want / 1024) << v;
    }
}

}  // namespace
