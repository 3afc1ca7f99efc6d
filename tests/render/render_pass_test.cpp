// The 3D pass end to end with the flat bunch fill: nothing outside the view window is
// written, wall scans of a closed convex room cover each column once, the start-sector
// rules, the horizon, and the per-view table cache.
#include <random>

#include "artfile.h"
#include "render_fixture.h"
#include "softsurface.h"
#include "tempdir.h"
#include "tiles.h"
#include "vfs.h"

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
    // Outside every sector with no sector given: nothing drawn, the frame untouched.
    EXPECT_EQ(renderDrawSectors(-500, 500, 0, 0, 100 << 16, -1), 0);
    EXPECT_EQ(at(100, 50), kSentinel);
    // Sector numbers past the map, plain (when no sector holds the camera) or taken as
    // they are, draw nothing either.
    EXPECT_EQ(renderDrawSectors(500, 500, 0, 0, 100 << 16, 4096 + 7), 0);
    EXPECT_EQ(renderDrawSectors(-500, 500, 0, 0, 100 << 16, 4095), 0);
    EXPECT_EQ(at(100, 50), kSentinel);
    // 4096 + s starts in s as it is, even where s does not hold the camera.
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 4096 + 1);
    EXPECT_EQ(viewSector, 1);
    EXPECT_NE(at(100, 50), kSentinel);
}

TEST_F(PassTest, AStartSectorNotHoldingTheCameraIsReplacedByTheOneThatDoes)
{
    buildRooms();
    struct Case { int32_t x; int16_t given, want; };
    const Case cases[] = {
        {1500, 0, 1},    // the neighbour holds it
        {500, 1, 0},
        {500, 0, 0},     // kept
        {1500, -1, 1},   // none given: searched
        {1500, 4095, 1},
        {-500, 1, 1},    // no sector holds it: the given one stays
    };
    for (const Case &c : cases) {
        renderDrawSectors(c.x, 500, 0, 0, 100 << 16, c.given);
        EXPECT_EQ(viewSector, c.want) << c.x << " from " << c.given;
        ASSERT_GT(numscans, 0) << c.x << " from " << c.given;
        EXPECT_EQ(scanSector[0], c.want) << c.x << " from " << c.given;   // the walls come from it
    }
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
    EXPECT_NE(at(100, 50), kSentinel);   // the solid walls left are drawn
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
    renderSetViewAspect(80000, 65536);
    viewColumnAngle[5] = 12345;
    renderDrawSectors(0, 0, 0, 0, 100 << 16, -1);
    EXPECT_EQ(lookupCacheStamp, stamp);
    EXPECT_NE(viewColumnAngle[5], 12345);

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
    // Looking west: several walls, so several bunches.
    renderDrawSectors(900, 500, 0, 1024 << 16, 100 << 16, 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(PassTest, ThePassTakesTheScreenLockItself)
{
    buildRooms();
    renderTargetIsTile = 0;
    frameBuffer = nullptr;
    frameRowOffsetsDirty = 1;
    const uint8_t *const screen = softsurfaceGetBuffer();
    ASSERT_NE(screen, nullptr);
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    EXPECT_EQ(drawLockCount, 0);
    EXPECT_EQ(frameBuffer, nullptr);
    EXPECT_EQ(frameRowOffsets[1], frameW) << "the lock made the rows of the screen";
    for (int32_t y = 0; y < frameH; ++y)
        for (int32_t x = 0; x < frameW; ++x)
            ASSERT_EQ(screen[y * frameW + x] != 0, inWindow(x, y)) << x << "," << y;

    // A level the caller holds stays held.
    videoBeginDrawing();
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    EXPECT_EQ(drawLockCount, 1);
    EXPECT_EQ(frameBuffer, screen);
    videoEndDrawing();

    // Without a screen nothing is drawn.
    softsurfaceDestroy();
    EXPECT_EQ(renderDrawSectors(500, 500, 0, 0, 100 << 16, 0), 0);
}

// Walls with flag 0x1000 draw their tile turned by 90 degrees: the pass hands each such
// tile a free slot from the top down, once, and the slot becomes the turned copy.
struct RotatedTileTest : PassTest {
    TempDir dir;
    void SetUp() override
    {
        PassTest::SetUp();
        vfsAddSearchPath(dir.path().c_str(), 0x4000);
        ArtFileLayout low;
        low.tiles = {artTile(8, 8, 1), artTile(4, 8, 2), artTile(16, 2, 3)};
        ArtFileLayout top;   // the highest tile an ART file may define is taken
        top.firstTile = 30703;
        top.tiles = {artTile(2, 2, 4)};
        dir.write("tiles000.art", writeArtFile(low));
        dir.write("tiles001.art", writeArtFile(top));
        ASSERT_EQ(loadpics("tiles%03i.art", 1 << 20), 0);
        rotatedTileCursor = 30703;
    }
    void TearDown() override
    {
        artShutdown();
        for (int32_t t = 0; t < MAXTILES; ++t) tileDelete(t);
        vfsRemoveSearchPath(dir.path().c_str());
        PassTest::TearDown();
    }
};

TEST_F(RotatedTileTest, FreeSlotsBecomeTurnedCopies)
{
    buildRooms();
    EXPECT_EQ(tileLink[1].replacement, -1) << "loadpics leaves no links";
    walls[0].picnum = 1, walls[0].flags = 0x1000;
    walls[1].picnum = 1, walls[1].flags = 0x1000;   // the same tile: one copy
    walls[2].picnum = 2, walls[2].flags = 0x1000;
    walls[3].picnum = 0;                            // not turned
    for (int pass = 0; pass < 2; ++pass) {
        renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
        EXPECT_EQ(tileLink[1].replacement, 30702) << pass;
        EXPECT_EQ(tileLink[30702].rotationSource, 1);
        EXPECT_EQ(tileLink[2].replacement, 30701);
        EXPECT_EQ(tileLink[30701].rotationSource, 2);
        EXPECT_EQ(tileLink[0].replacement, -1);
        EXPECT_EQ(tileLink[30703].rotationSource, -1);
        EXPECT_EQ(rotatedTileCursor, 30701) << "a second pass hands out nothing";
    }
    // The copy is the source turned: 8 wide and 4 high, source column x row y at
    // column y row 3 - x.
    ASSERT_EQ(tileSizes[30702].width, 8);
    ASSERT_EQ(tileSizes[30702].height, 4);
    ASSERT_NE(tileData[30702], nullptr);
    tileLoad(1);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 8; ++y) ASSERT_EQ(tileData[30702][y * 4 + 3 - x], tileData[1][x * 8 + y]) << x << "," << y;
    EXPECT_EQ(tilePicSizes[30702], tilePicSizes[1] >> 4 | (tilePicSizes[1] & 15) << 4);
}

TEST_F(RotatedTileTest, NoFreeSlotLeavesTheWallAlone)
{
    buildRooms();
    walls[0].picnum = 1, walls[0].flags = 0x1000;
    rotatedTileCursor = -1;
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    EXPECT_EQ(tileLink[1].replacement, -1);
    rotatedTileCursor = 2;   // every slot from here down is taken
    renderDrawSectors(500, 500, 0, 0, 100 << 16, 0);
    EXPECT_EQ(tileLink[1].replacement, -1);
    EXPECT_EQ(rotatedTileCursor, -1);
}

TEST_F(PassTest, AnimatedTileOutOfRangeFallsBack)
{
    EXPECT_EQ(classicAnimatedTile(5, 0), 5);
    EXPECT_EQ(classicAnimatedTile(30719, 0), 30719);
    EXPECT_EQ(classicAnimatedTile(-3, 0), 0);
    EXPECT_EQ(classicAnimatedTile(40000, 0), 0);
}

}  // namespace
