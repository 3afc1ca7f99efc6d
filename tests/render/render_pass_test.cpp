// The 3D pass end to end with the flat bunch fill: nothing outside the view window is
// written, wall scans of a closed convex room cover each column once, the start-sector
// rules, the horizon, and the per-view table cache.
#include <random>

#include "render_fixture.h"

namespace {

struct PassTest : RenderFixture {
    // Room 0: 0..1024 square, room 1 east of it behind a portal in the x = 1024 wall.
    void buildRooms()
    {
        addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -8192, 8192);
        addSector({{{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}}, -4096, 4096);
        linkPortals();
    }
};

TEST_F(PassTest, NothingOutsideTheViewWindowIsWritten)
{
    buildRooms();
    for (int32_t a : {0, 300, 1024, 1700}) {
        for (int32_t horizon : {100, 40, 180}) {
            makeFrame(200, 150);
            setWindow(20, 10, 179, 109);
            setAngle(a);
            renderDrawSectors(500, 510, 0, a << 16, horizon << 16, 0);
            for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
                for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                    if (inWindow(x, y))
                        ASSERT_NE(at(x, y), kSentinel) << "hole at " << x << "," << y << " angle " << a;
                    else
                        ASSERT_EQ(at(x, y), kSentinel) << "written at " << x << "," << y << " angle " << a;
                }
            EXPECT_EQ(openColumnCount, 0);
        }
    }
}

TEST_F(PassTest, WallScansOfAConvexRoomCoverEveryColumnOnce)
{
    addSector({{{0, 0}, {700, -300}, {1500, 0}, {1800, 900}, {1200, 1600}, {200, 1400}, {-300, 700}}}, -8192, 8192);
    renderBunchDrawer = [](int32_t) {};   // keep the scans as the visit made them
    std::mt19937 rng(21);
    for (int round = 0; round < 40; ++round) {
        int32_t const a = int32_t(rng() % 2048);
        int32_t const x = 300 + int32_t(rng() % 1000), y = 200 + int32_t(rng() % 900);
        setAngle(a);
        renderDrawSectors(x, y, 0, a << 16, 100 << 16, 0);
        std::vector<int32_t> cover(size_t(viewWidth), 0);
        for (int32_t z = 0; z < numscans; ++z)
            for (int32_t c = scanX1[z]; c <= scanX2[z]; ++c) ++cover[size_t(c)];
        for (int32_t c = 0; c < viewWidth; ++c)
            ASSERT_EQ(cover[size_t(c)], 1) << "column " << c << " camera " << x << "," << y << " angle " << a;
    }
}

TEST_F(PassTest, StartSector)
{
    buildRooms();
    // No sector: nothing drawn, the frame untouched.
    EXPECT_EQ(renderDrawSectors(500, 500, 0, 0, 100 << 16, -1), 0);
    EXPECT_EQ(at(100, 50), kSentinel);
    // Sector numbers past the map, plain or taken as they are, draw nothing either.
    EXPECT_EQ(renderDrawSectors(500, 500, 0, 0, 100 << 16, 4096 + 7), 0);
    EXPECT_EQ(renderDrawSectors(500, 500, 0, 0, 100 << 16, 4095), 0);
    EXPECT_EQ(at(100, 50), kSentinel);
    // 4096 + s starts in s as it is.
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 4096 + 1);
    EXPECT_EQ(viewSector, 1);
    EXPECT_NE(at(100, 50), kSentinel);
}

TEST_F(PassTest, BrokenWallsOfTheStartSectorDrawNothingFromThem)
{
    buildRooms();
    sectors[0].wallcount = 200;   // leads past the wall list
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 4096);
    EXPECT_EQ(numscans, 0);
    sectors[0].wallcount = 4;
    walls[2].nextpoint = 9999;    // a wall whose second point does not exist
    walls[1].nextsector = 77;     // a portal to no sector
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 4096);
    for (int32_t z = 0; z < numscans; ++z) EXPECT_NE(scanWall[z], 2);
    EXPECT_EQ(at(100, 50), kFlatWallColour);
}

TEST_F(PassTest, HorizonAndClipFactors)
{
    buildRooms();
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    EXPECT_EQ(viewHorizon, viewHeight / 2);
    EXPECT_EQ(viewTopClip, -viewHorizon * viewClipScale);
    EXPECT_EQ(viewBottomClip, (viewHeight - viewHorizon) * viewClipScale);
    renderDrawSectors(500, 500, 0, 0, 110 << 16, 0);
    EXPECT_EQ(viewHorizon, viewHeight / 2 + 5);   // half a row per unit at 160 columns and square pixels
}

TEST_F(PassTest, RowTablesAreSymmetricAroundTheHorizonRow)
{
    buildRooms();
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    int32_t const bias = rowTableBias;
    for (int32_t k = 1; k < 50; ++k) {
        EXPECT_EQ(rowDepthTable[bias - 1 + k], rowDepthTable[bias - 1 - k]) << k;
        EXPECT_GT(rowReciprocalTable[bias - 1 + k], 0);
        EXPECT_LT(rowReciprocalTable[bias - 1 - k], 0);
    }
    EXPECT_NEAR(rowDepthTable[bias - 1], 2 * rowDepthTable[bias], 2);
}

TEST_F(PassTest, PerViewTableCache)
{
    makeFrame(320, 200);
    for (auto &slot : lookupCacheSlots) slot.key = -7;   // forget earlier tests' widths
    auto pass = [&](int32_t width) {
        setWindow(0, 0, width - 1, 99);
        renderDrawSectors(0, 0, 0, 0, 100 << 16, -1);
    };
    pass(160);
    int32_t const stamp = lookupCacheStamp;
    int32_t *const table160 = voxelScaleTable;
    EXPECT_EQ(table160[3], (160 << 20) / 3);
    EXPECT_EQ(voxelNearLimit, 2100 * 160);
    pass(160);
    EXPECT_EQ(lookupCacheStamp, stamp) << "same view: no fill";
    EXPECT_EQ(voxelScaleTable, table160);

    // Only the viewing range changes: the angles are made again, the voxel table is not.
    setAspect(80000, 65536);
    angles[5] = 12345;
    renderDrawSectors(0, 0, 0, 0, 100 << 16, -1);
    EXPECT_EQ(lookupCacheStamp, stamp);
    EXPECT_NE(angles[5], 12345);

    pass(100);
    pass(120);
    EXPECT_EQ(lookupCacheStamp, stamp + 2);
    pass(160);
    EXPECT_EQ(lookupCacheStamp, stamp + 2) << "still cached";
    pass(140);   // evicts the least recently filled: 160
    EXPECT_EQ(lookupCacheStamp, stamp + 3);
    EXPECT_EQ(voxelScaleTable[7], (140 << 20) / 7);
    pass(100);
    EXPECT_EQ(lookupCacheStamp, stamp + 3);
    EXPECT_EQ(voxelScaleTable[7], (100 << 20) / 7);
    pass(160);
    EXPECT_EQ(lookupCacheStamp, stamp + 4);
}

TEST_F(PassTest, ClosedViewStopsTheLoop)
{
    buildRooms();
    static int calls;
    calls = 0;
    renderBunchDrawer = [](int32_t b) {
        ++calls;
        (void)b;
        for (int32_t x = 0; x < viewWidth; ++x)
            if (columnCeilingLimit[x] <= columnFloorLimit[x]) {
                columnCeilingLimit[x] = 1, columnFloorLimit[x] = 0;
                --openColumnCount;
            }
    };
    setAngle(1024);   // looking west: several walls, so several bunches
    renderDrawSectors(900, 500, 0, 1024 << 16, 100 << 16, 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(PassTest, AnimatedTileOutOfRangeFallsBack)
{
    EXPECT_EQ(classicAnimatedTile(5, 0), 5);
    EXPECT_EQ(classicAnimatedTile(30719, 0), 30719);
    EXPECT_EQ(classicAnimatedTile(-3, 0), 0);
    EXPECT_EQ(classicAnimatedTile(40000, 0), 0);
}

}  // namespace
