// The 3D pass end to end with the flat bunch fill: nothing outside the view window is
// written, wall scans of a closed convex room cover each column once, the start-sector
// rules, the horizon, the per-view table cache, and a map at the format's limits with
// the scan list full and not.
#include <random>

#include "artfile.h"
#include "capture.h"
#include "osd.h"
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

// A legal version 8 map at the format's limits: 64 x 64 open rooms of 256 units, 4096
// sectors and 16384 walls, the portals set up directly. From a corner looking across it,
// a 640-column view sees more than the 6143 wall scans the list once held.
struct LargeMapTest : PassTest {
    static constexpr int32_t kCells = 64, kSize = 256;
    void TearDown() override
    {
        renderBunchDrawer = classicDrawBunch;
        PassTest::TearDown();
    }
    void buildGrid()
    {
        loadedMapVersion = 8;
        for (int32_t j = 0; j < kCells; ++j)
            for (int32_t i = 0; i < kCells; ++i) {
                int32_t const s = j * kCells + i, w = 4 * s;
                int32_t const x0 = i * kSize, y0 = j * kSize, x1 = x0 + kSize, y1 = y0 + kSize;
                SectorRecord &sec = sectors[s];
                sec = SectorRecord{};
                sec.firstwall = int16_t(w);
                sec.wallcount = 4;
                sec.ceilingz = -8192, sec.floorz = 8192;
                // North, east, south and west walls, clockwise; each leads to the cell beyond.
                const Vec2 points[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                const int32_t beyond[4] = {j > 0 ? s - kCells : -1, i < kCells - 1 ? s + 1 : -1,
                                           j < kCells - 1 ? s + kCells : -1, i > 0 ? s - 1 : -1};
                const int32_t facing[4] = {2, 3, 0, 1};   // the same edge seen from the cell beyond
                for (int32_t k = 0; k < 4; ++k) {
                    WallRecord &wal = walls[w + k];
                    wal = WallRecord{};
                    wal.x = points[k].x, wal.y = points[k].y;
                    wal.nextpoint = int16_t(w + (k + 1) % 4);
                    wal.nextsector = int16_t(beyond[k]);
                    wal.nextwall = int16_t(beyond[k] < 0 ? -1 : 4 * beyond[k] + facing[k]);
                    wal.xscale = wal.yscale = 8;
                }
            }
        sectorCount = kCells * kCells;
        wallCount = 4 * kCells * kCells;
        makeFrame(640, 400);
        setWindow(0, 0, 639, 399);
    }
    void look() { renderDrawSectors(100, 100, 0, 256 << 16, 100 << 16, 0); }
};

TEST_F(LargeMapTest, ScansOfEveryWallInViewFitTheList)
{
    buildGrid();
    OSD_Init();
    std::string const out = captureStdout([&] { look(); });
    OSD_Cleanup();
    EXPECT_EQ(out.find("!!numscans"), std::string::npos) << out;
    EXPECT_GT(numscans, 6143);
    for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
        for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
            if (inWindow(x, y))
                ASSERT_NE(at(x, y), kSentinel) << "hole at " << x << "," << y;
            else
                ASSERT_EQ(at(x, y), kSentinel) << "written at " << x << "," << y;
        }
}

// Should the list fill all the same (sectors sharing walls, say), the visit that meets the
// full list says so and ends; the pass draws what it has, nothing outside the view, and the
// slot kept for wall-aligned sprites stays untouched.
TEST_F(LargeMapTest, AFullScanListIsReportedAndTheViewStaysInItsWindow)
{
    buildGrid();
    static int32_t drawn;
    drawn = 0;
    renderBunchDrawer = [](int32_t b) {
        if (drawn++ == 0) numscans = int16_t(kMaxWallScans - 4);   // the list nearly full
        classicDrawBunch(b);
    };
    int32_t const spare = kMaxWallScans - 1;
    scanWall[spare] = 12345, scanX1[spare] = -7;
    OSD_Init();   // the message goes to the console
    std::string const out = captureStdout([&] { look(); });
    OSD_Cleanup();
    EXPECT_NE(out.find("!!numscans\n"), std::string::npos) << out;
    EXPECT_EQ(numscans, kMaxWallScans - 1);
    EXPECT_EQ(scanWall[spare], 12345);
    EXPECT_EQ(scanX1[spare], -7);
    int32_t holes = 0;
    for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
        for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
            if (inWindow(x, y))
                holes += at(x, y) == kSentinel;
            else
                ASSERT_EQ(at(x, y), kSentinel) << "written at " << x << "," << y;
        }
    EXPECT_GT(holes, 0);   // the walls that found no room are missing
}

TEST_F(PassTest, AnimatedTileOutOfRangeFallsBack)
{
    EXPECT_EQ(classicAnimatedTile(5, 0), 5);
    EXPECT_EQ(classicAnimatedTile(30719, 0), 30719);
    EXPECT_EQ(classicAnimatedTile(-3, 0), 0);
    EXPECT_EQ(classicAnimatedTile(40000, 0), 0);
}

}  // namespace
