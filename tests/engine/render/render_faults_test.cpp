// The renderer's guards, one case each: a wall column whose denominator is zero, tiles of
// old maps whose height is not a power of two (their period and the reads past a column),
// floor tiles one texel wide or high, the sprite-clip record limits, palettes holding fewer
// shade rows than the shade count, and a horizon far outside the window. Test tiles live in blocks sized as the tile cache sizes
// them, so a texel read past a tile's spare bytes is caught by the address sanitizer as well
// as by the texel checks. Windows reaching past the frame are brought inside it.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "capture.h"
#include "def.h"
#include "render_fixture.h"
#include "render_planes.h"
#include "render_texture.h"
#include "render_walls.h"
#include "render_walltex.h"
#include "palette.h"
#include "render_masked.h"
#include "renderkit.h"
#include "tempdir.h"
#include "tiles.h"
#include "vfs.h"

namespace {

using FaultTest = RenderFixture;

TEST_F(FaultTest, ZeroDenominatorReusesThePreviousSample)
{
    // The denominator grows by 16 every four columns from -32: zero at the third sample.
    int32_t const x1 = viewHalfWidth - 8;
    scanX1[0] = x1, scanX2[0] = x1 + 12;
    scanViewX1[0] = scanViewX2[0] = 2000;
    scanViewY1[0] = 8192, scanViewY2[0] = 8192 + 4096;
    uint16_t const flags = 0;
    classicPrepareWallColumns(0, &flags, 8);
    EXPECT_EQ(wallColumnTexX[x1 + 8], wallColumnTexX[x1 + 4]);
    EXPECT_EQ(wallColumnScale[x1 + 8], wallColumnScale[x1 + 4]);
    EXPECT_NE(wallColumnTexX[x1 + 12], wallColumnTexX[x1 + 4]);   // and the samples after it move on
}

// Maps before version 10 repeat a wall tile whose height is not a power of two at the next
// power of two (the shift is 32 minus its log2), up to 511 texels and unless the tile asks
// for exact mapping (bit 2 of its spare byte; the ART extra bits do not ask); taller tiles
// and newer maps wrap at the tile's own height (shift 0).
TEST_F(FaultTest, WallHeightPathByMapVersionAndTileHeight)
{
    struct Case { int32_t version, height; uint8_t spare, extra; int32_t shift; };
    static const Case kCases[] = {
        {8, 48, 0, 0, 26}, {8, 96, 0, 0, 25}, {8, 1, 0, 0, 30}, {8, 3, 0, 0, 30}, {8, 300, 0, 0, 23},
        {8, 511, 0, 0, 23}, {8, 64, 0, 0, 26}, {8, 2, 0, 0, 31}, {8, 600, 0, 0, 0}, {8, 1024, 0, 0, 0},
        {8, 48, 2, 0, 0}, {8, 64, 2, 0, 26}, {9, 48, 0, 0, 26}, {7, 48, 0, 0, 26},
        {10, 48, 0, 0, 0}, {10, 1, 0, 0, 0}, {10, 64, 0, 0, 26}, {10, 1024, 0, 0, 0}, {10, 48, 2, 0, 0},
        {8, 48, 0, 2, 26}, {8, 48, 0, 15, 26}, {8, 48, 0xFD, 0, 26}, {8, 48, 0xFF, 0, 0},
    };
    WallRecord wall{};
    wall.yscale = 8;
    for (const Case &c : kCases) {
        loadedMapVersion = c.version;
        tiles.add(5, 16, c.height);
        tileAnims[5].spare = c.spare;
        tileAnims[5].extra = c.extra;
        drawTile = 5;
        classicSetupWallSteps(&wall, 0, -16384, 0);
        EXPECT_EQ(drawHeightShift, c.shift) << "version " << c.version << " height " << c.height << " spare "
                                            << int(c.spare) << " extra " << int(c.extra);
        if (c.shift == 0) {
            EXPECT_EQ(loopTexHeight, uint32_t(c.height));
            EXPECT_EQ(drawStepV, (8 << 13) / c.height);
        } else {
            EXPECT_EQ(drawStepV, (8 << 13) >> (32 - c.shift)) << "version " << c.version << " height " << c.height;
        }
    }
}

// A 4 x 48 wall tile in a version 8 map, through the tile cache as the game loads it: a
// wall from ceiling to floor shows one period of 64 rows, texel row V at V / 64 of the way
// down (a float ray per pixel). Rows 48..63 come from the next tile column, and after the
// last column from the first, which the cache's spare bytes hold.
struct OldMapWallTest : FaultTest {
    void SetUp() override
    {
        FaultTest::SetUp();
        ASSERT_EQ(loadpics("absent%03i.art", 1 << 20), 0);
    }
    void TearDown() override
    {
        tileDelete(1);
        artShutdown();
        FaultTest::TearDown();
    }
};

TEST_F(OldMapWallTest, RepeatsAtTheNextPowerOfTwoReadingOnIntoTheNextColumn)
{
    sceneVisibility = 0;   // shade row 0 of palette 0 keeps every colour
    loadedMapVersion = 8;
    renderKitBoxRoom(16384, 4096);   // ceiling -16384, floor 0
    tiles.add(2, 64, 64, kRenderTestTileColour);
    tiles.add(3, 64, 64, kRenderTestTileColour);
    // Texel (c, r) = 8 + 60 c + r: column and row can be read back from the colour.
    std::vector<uint8_t> pixels(4 * 48);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 48; ++r) pixels[size_t(c * 48 + r)] = uint8_t(8 + 60 * c + r);
    tileSetSize(1, 4, 48);
    tileSetData(1, 4 * 48, pixels.data());
    ASSERT_EQ(tileLoad(1), 1);

    int32_t const camY = 700, camZ = -8192;
    renderDrawSectors(8192, camY, camZ, 1536 << 16, 100 << 16, 0);   // the north wall, straight on
    std::set<int32_t> ownColumns;
    int32_t checked = 0, past = 0;
    for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
        // The height seen through the middle of each row, and the texel row it shows.
        auto zOf = [&](int32_t y) { return camZ + camY * 16 * 1.25 * (y - viewWindowY1 + 0.5 - viewHorizon) / viewHalfWidth; };
        auto rowOf = [&](int32_t y) { return 64 * (zOf(y) + 16384) / 16384; };
        int32_t own = -1;
        for (int32_t y = viewWindowY1; y <= viewWindowY2 && own < 0; ++y)
            if (rowOf(y) > 8 && rowOf(y) < 40) own = (at(x, y) - 8) / 60;
        ASSERT_GE(own, 0);
        ownColumns.insert(own);
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y) {
            double const want = rowOf(y);
            if (want < 1 || want > 63) continue;   // ceiling, floor and the wall's ends
            int32_t const t = at(x, y) - 8, c = t / 60, r = t % 60;
            ASSERT_TRUE(t >= 0 && r < 48) << "column " << x << " row " << y << " = " << t + 8;
            int32_t shown;
            if (c == own) shown = r;
            else if (c == (own + 1) % 4) shown = 48 + r;
            else FAIL() << "column " << x << " row " << y << " shows tile column " << c << " beside " << own;
            EXPECT_NEAR(shown, want, 1.5) << "column " << x << " row " << y;
            ++checked;
            past += shown >= 48;
        }
    }
    EXPECT_GT(checked, 5000);
    EXPECT_GT(past, 1000);
    EXPECT_EQ(ownColumns.size(), 4u);   // the last column too, reading on into the first
}

int32_t noEvents(void) { return 0; }

// "truenpot" written in a definition file reaches the renderer: in a version 8 map a 4 x 48
// tile with it repeats at its own height of 48 rows on a wall (each column shows only its own
// texels, row V at V mod 48) and in the sky (which then maps the exact height). A tile whose
// ART extra bits hold 2 does not ask for it and keeps the period of 64.
TEST_F(OldMapWallTest, TrueNpotFromADefinitionFileReachesWallsAndSkies)
{
    sceneVisibility = 0;
    loadedMapVersion = 8;
    renderKitBoxRoom(16384, 4096);
    tiles.add(2, 64, 64, kRenderTestTileColour);
    tiles.add(3, 64, 64, kRenderTestTileColour);
    // Tiles 1 and 4, texel (c, r) = 8 + 60 c + r, through the tile cache as the game loads them.
    std::vector<uint8_t> pixels(4 * 48);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 48; ++r) pixels[size_t(c * 48 + r)] = uint8_t(8 + 60 * c + r);
    for (int32_t tile : {1, 4}) {
        tileSetSize(tile, 4, 48);
        tileSetData(tile, 4 * 48, pixels.data());
        ASSERT_EQ(tileLoad(int16_t(tile)), 1);
    }

    TempDir dir;
    dir.write("t.def", std::string("tilefromtexture 1 { truenpot texhitscan }\ntilefromtexture 4 { extra 2 }\n"));
    ASSERT_EQ(vfsAddSearchPath(dir.path().c_str(), 0), 0);
    defSetEventPump(noEvents);
    const std::string log = captureLogText([] { defLoadDefinitions("t.def"); });
    defSetEventPump(nullptr);
    defShutdown();
    vfsRemoveSearchPath(dir.path().c_str());
    EXPECT_EQ(log, "Loading \"t.def\"\n\n");
    ASSERT_EQ(tileAnims[4].extra, 2);

    // The north wall straight on, texel rows 0..64 from ceiling to floor; returns the pixels
    // that showed a row past the tile's 48 of the period.
    int32_t const camY = 700, camZ = -8192;
    auto wallShowsPeriod = [&](int16_t tile, int32_t period) {
        for (int32_t w = 0; w < wallCount; ++w) walls[w].picnum = tile;
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(8192, camY, camZ, 1536 << 16, 100 << 16, 0);
        auto zOf = [&](int32_t y) { return camZ + camY * 16 * 1.25 * (y - viewWindowY1 + 0.5 - viewHorizon) / viewHalfWidth; };
        auto rowOf = [&](int32_t y) { return 64 * (zOf(y) + 16384) / 16384; };
        int32_t wrapped = 0;
        for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
            int32_t own = -1;
            for (int32_t y = viewWindowY1; y <= viewWindowY2 && own < 0; ++y)
                if (rowOf(y) > 8 && rowOf(y) < 40) own = (at(x, y) - 8) / 60;
            EXPECT_GE(own, 0) << "tile " << tile << " column " << x;
            for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y) {
                double const want = rowOf(y);
                if (want < 1 || want > 63) continue;
                int32_t const t = at(x, y) - 8, c = t / 60, r = t % 60;
                EXPECT_TRUE(t >= 0 && r < 48) << "tile " << tile << " pixel " << x << "," << y << " = " << t + 8;
                int32_t const shown = c == own ? r : c == (own + 1) % 4 ? 48 + r : 1000;
                EXPECT_LT(shown, period) << "tile " << tile << " pixel " << x << "," << y << " column " << c;
                double d = std::fabs(shown - std::fmod(want, period));
                d = std::min(d, period - d);
                EXPECT_LE(d, 1.5) << "tile " << tile << " pixel " << x << "," << y;
                wrapped += want > 49 && want < 62;
            }
        }
        return wrapped;
    };
    EXPECT_GT(wallShowsPeriod(1, 48), 1000);
    EXPECT_GT(wallShowsPeriod(4, 64), 1000);

    // The sky: only its exact path sets the loop's texture height (walls of 64 rows do not).
    for (int32_t w = 0; w < wallCount; ++w) walls[w].picnum = 2;
    sectors[0].ceilingflags |= 1;
    struct Sky { int16_t tile; uint32_t height; };
    for (const Sky &k : {Sky{1, 48}, Sky{4, 0}}) {
        sectors[0].ceilingpicnum = k.tile;
        loopTexHeight = 0;
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(8192, camY, camZ, 1536 << 16, 100 << 16, 0);
        EXPECT_NE(at(viewWindowX1, viewWindowY1), kSentinel) << "sky tile " << k.tile;
        EXPECT_EQ(loopTexHeight, k.height) << "sky tile " << k.tile;
    }
    tileDelete(4);
}

TEST_F(FaultTest, FloorTilesOneTexelWideOrHigh)
{
    sceneVisibility = 0;
    struct Case { int32_t w, h; };
    for (const Case &c : {Case{1, 4}, Case{4, 1}, Case{1, 1}}) {
        renderKitBoxRoom();
        tiles.add(1, 64, 64, kRenderTestTileColour);
        tiles.add(3, 64, 64, kRenderTestTileColour);
        uint8_t *p = tiles.add(2, c.w, c.h);
        std::set<int32_t> want;
        for (int32_t i = 0; i < c.w * c.h; ++i) want.insert(p[i] = uint8_t(100 + i));
        renderDrawSectors(2048, 2048, -4000, 0, 0, 0);   // looking down
        std::set<int32_t> seen;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
            for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
                int32_t const t = at(x, y);
                if (t == kRenderTestTileColour) continue;
                ASSERT_TRUE(want.count(t)) << c.w << "x" << c.h << " pixel " << x << "," << y << " = " << t;
                seen.insert(t);
            }
        EXPECT_EQ(seen, want) << c.w << "x" << c.h;
    }
}

struct ClipRecordTest : FaultTest {
    static inline int32_t presetCount = -1, presetUsed = -1;
    // Draws each bunch after filling the records up to near their limits.
    static void fillRecords(int32_t bunch)
    {
        if (presetCount >= 0) spriteClipCount = std::max(spriteClipCount, presetCount);
        if (presetUsed >= 0) spriteClipUsed = std::max(spriteClipUsed, presetUsed);
        classicDrawBunch(bunch);
    }
    void TearDown() override
    {
        renderBunchDrawer = classicDrawBunch;
        FaultTest::TearDown();
    }
};

TEST_F(ClipRecordTest, RecordsStopAtTheirLimits)
{
    renderKitMaze(6, 5, 3);
    renderBunchDrawer = fillRecords;
    struct Case { int32_t count, used; };
    for (const Case &c : {Case{kMaxWallScans - 2, -1}, Case{-1, spriteClipCapacity - 40}}) {
        presetCount = c.count, presetUsed = c.used;
        renderDrawSectors(1500, 1500, -4000, 300 << 16, 100 << 16, -1);
        EXPECT_LE(spriteClipCount, kMaxWallScans);
        EXPECT_LE(spriteClipUsed, spriteClipCapacity);
        if (c.count >= 0) {
            EXPECT_EQ(spriteClipCount, kMaxWallScans);   // filled, then no further
        }
    }
}

TEST_F(FaultTest, ShadeRowsStopAtTheRowsThePaletteHolds)
{
    // The palette's tables hold 4 rows; the shade count says 32.
    ASSERT_EQ(paletteGetLookupShades(0), 4);
    numShades = 32;
    sceneVisibility = 4096;
    renderKitBoxRoom(65536, 65536);
    tiles.add(1, 64, 64, kRenderTestTileColour);
    tiles.add(2, 64, 64, kRenderTestTileColour);
    tiles.add(3, 64, 64, kRenderTestTileColour);
    renderDrawSectors(1024, 1024, -8000, 256 << 16, 100 << 16, 0);   // down the room's diagonal
    std::set<int32_t> rows;
    for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
        for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
            int32_t const t = at(x, y);
            int32_t r = 0;
            while (r < 4 && palette.shades(0, r)[kRenderTestTileColour] != t) ++r;
            ASSERT_LT(r, 4) << "pixel " << x << "," << y << " = " << t;
            rows.insert(r);
        }
    EXPECT_TRUE(rows.count(3));   // the far end is in the last row the palette holds
}

TEST_F(FaultTest, HorizonFarOutsideTheWindow)
{
    renderKitBoxRoom();
    renderKitAddTiles(tiles);
    for (int32_t horizon : {-3000, 3000}) {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(2048, 2048, -8000, 0, horizon << 16, 0);
        int32_t holes = 0;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
            for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) holes += at(x, y) == kSentinel;
        EXPECT_EQ(holes, 0) << "horizon " << horizon;
    }
}

// A window reaching past the frame (one kept from a larger mode, corners outside it, corners
// the wrong way round) is brought inside the frame, on every screen shape: the 3D pass fills
// the window it got and writes nothing past the frame. A mode change brings the window the
// renderer keeps inside the new frame the same way.
TEST_F(FaultTest, WindowsReachingPastTheFrameAreBroughtInsideIt)
{
    renderKitBoxRoom();
    renderKitAddTiles(tiles);
    struct Shape {
        const char *name;
        int32_t     w, h;
    };
    const Shape kShapes[] = {{"4:3", 160, 120}, {"16:9", 192, 108}, {"5:4", 160, 128}, {"1:1", 128, 128},
                             {"portrait", 108, 192}};
    struct Window {
        int32_t x1, y1, x2, y2;
    };
    struct Case {
        const char *what;
        Window      given;
        Window      want;   // in a frame of w x h: the corners -1, -2 mean w - 1, h - 1
    };
    const Case kCases[] = {
        {"a 1000x750 window", {0, 0, 999, 749}, {0, 0, -1, -2}},
        {"outside on every side", {-50, -20, 5000, 3000}, {0, 0, -1, -2}},
        {"inside at the top left", {10, 5, 999, 749}, {10, 5, -1, -2}},
        {"wholly past the bottom right", {900, 700, 999, 749}, {-1, -2, -1, -2}},
        {"the wrong way round", {30, 20, 10, 5}, {30, 20, 30, 20}},
    };
    auto corner = [](int32_t v, const Shape &s) { return v == -1 ? s.w - 1 : v == -2 ? s.h - 1 : v; };
    auto drawIsContained = [&](const std::string &label) {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(2048, 2048, -8000, 0, (frameH / 2) << 16, 0);
        renderDrawSpritesAndMaskedWalls();
        int32_t past = 0, holes = 0;
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                const bool inFrame = x >= 0 && x < frameW && y >= 0 && y < frameH;
                if (!inFrame) past += at(x, y) != kSentinel;
                else if (inWindow(x, y)) holes += at(x, y) == kSentinel;
            }
        EXPECT_EQ(past, 0) << label << ": pixels written past the frame";
        EXPECT_EQ(holes, 0) << label << ": the window is not drawn";
    };
    for (const Shape &s : kShapes) {
        makeFrame(s.w, s.h);
        for (const Case &c : kCases) {
            const std::string label = std::string(s.name) + ", " + c.what;
            setWindow(c.given.x1, c.given.y1, c.given.x2, c.given.y2);
            EXPECT_EQ(viewWindowX1, corner(c.want.x1, s)) << label;
            EXPECT_EQ(viewWindowY1, corner(c.want.y1, s)) << label;
            EXPECT_EQ(viewWindowX2, corner(c.want.x2, s)) << label;
            EXPECT_EQ(viewWindowY2, corner(c.want.y2, s)) << label;
            EXPECT_EQ(viewWidth, viewWindowX2 - viewWindowX1 + 1) << label;
            EXPECT_EQ(viewHeight, viewWindowY2 - viewWindowY1 + 1) << label;
            for (int32_t x = 0; x < s.w; x++) {
                const bool open = x >= viewWindowX1 && x <= viewWindowX2;
                ASSERT_EQ(viewColumnTop[x], open ? viewWindowY1 : 1) << label << " column " << x;
                ASSERT_EQ(viewColumnBottom[x], open ? viewWindowY2 + 1 : 0) << label << " column " << x;
            }
            drawIsContained(label);
        }
        // The whole of a larger frame, then the mode changes to this one.
        makeFrame(400, 300);
        setWindow(0, 0, 399, 299);
        makeFrame(s.w, s.h);
        renderSetViewAspect(65536, 65536);
        EXPECT_EQ(viewWindowX2, s.w - 1) << s.name << " after the mode change";
        EXPECT_EQ(viewWindowY2, s.h - 1) << s.name << " after the mode change";
        drawIsContained(std::string(s.name) + " after the mode change");
    }
}

// Translucent floors, sloped floors and masked walls with no blend table to mix through:
// each is left out, as a surface whose picture is missing is, and nothing reads through a
// null table. With the table back the same surface shows, so each case is in view.
TEST_F(FaultTest, TranslucentSurfacesWithoutABlendTableAreLeftOut)
{
    struct Case {
        const char *what;
        uint16_t    floorFlags;   // of room 0
        uint16_t    wallFlags;    // of room 0's wall into room 1
    };
    static const Case kCases[] = {
        {"translucent floor", 0x100, 0},
        {"translucent floor, reversed", 0x180, 0},
        {"translucent sloped floor", 0x100 | kPlaneSloped, 0},
        {"translucent masked wall", 0, 0x10 | 0x80},
        {"translucent masked wall, reversed", 0, 0x10 | 0x80 | 0x200},
    };
    renderKitAddTiles(tiles);
    uint8_t *const blend = drawBlendTable;
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(blendtable[0], nullptr);
    constexpr int16_t kMissing = 40;   // a tile with no picture
    for (const Case &c : kCases) {
        // Two rooms joined at x 4096, looked at from room 0 toward room 1 and down.
        auto draw = [&](int16_t surfaceTile, uint8_t *table) {
            worldTestReset();
            addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}}, -16384, 0);
            addSector({{{4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}}}, -16384, 0);
            linkPortals();
            for (int32_t i = 0; i < wallCount; ++i) walls[i].picnum = 1, walls[i].xscale = walls[i].yscale = 8;
            for (int32_t s = 0; s < 2; ++s) sectors[s].floorpicnum = 2, sectors[s].ceilingpicnum = 3;
            sectors[0].floorflags = c.floorFlags;
            sectors[0].floorslope = (c.floorFlags & kPlaneSloped) ? 512 : 0;
            if (c.floorFlags) sectors[0].floorpicnum = surfaceTile;
            if (c.wallFlags) {
                WallRecord &w = walls[wallAt(0, 4096, 0)];
                w.flags = c.wallFlags;
                w.overpicnum = surfaceTile;
            }
            curBlendTable = 0;
            drawBlendTable = table;
            std::fill(frame.begin(), frame.end(), kSentinel);
            renderDrawSectors(1000, 2048, -6000, 0, 160 << 16, 0);
            renderDrawSpritesAndMaskedWalls();
            return frame;
        };
        const std::vector<uint8_t> none = draw(4, nullptr);
        EXPECT_EQ(drawBlendTable, nullptr) << c.what;
        EXPECT_EQ(none, draw(kMissing, nullptr)) << c.what << ": drawn without a table";
        EXPECT_NE(draw(4, blend), draw(kMissing, blend)) << c.what << ": not in view";
    }
    drawBlendTable = blend;
}

}  // namespace
