// Room-over-room layered drawing: two levels joined through a linked ceiling (seen from
// below) and floor (seen from above), against a ray caster that goes on through linked
// planes, with the linked-wall second pass off and on; sprites of the linked rooms; the
// driver's edge cases (no groups, the eighth level, distance order, full sprite lists) and
// the refusal of group numbers past the group count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framelimit.h"
#include "palette.h"
#include "raycast.h"
#include "render_fixture.h"
#include "render_layered.h"
#include "render_masked.h"
#include "render_target.h"
#include "renderkit.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"

namespace {

int32_t animateCalls;
void countAnimate(int32_t, int32_t, int32_t, int32_t, int32_t) { ++animateCalls; }

// Lower level: rooms 0 (x 0..2048) and 1 (x 2048..4096), y 0..4096, z -16384..0; room 1's
// ceiling is linked (group 0) to the floor of room 2 above it (x 2048..4096, z -40000..-16384),
// which opens west into room 3 (x 0..2048) above room 0. The two walls at x = 2048 are linked.
struct LayeredTest : RenderFixture {
    static constexpr double kV = 1.25;   // a row is 4/5 of a column's angle
    int16_t lowerWest = -1, upperWest = -1;

    void SetUp() override
    {
        RenderFixture::SetUp();
        sceneVisibility = 0;
        renderKitStackedRooms();
        lowerWest = wallAt(1, 2048, 4096);
        upperWest = wallAt(2, 2048, 4096);
        for (int32_t w = 0; w < wallCount; ++w) {
            tiles.add(200 + w, 16, 16, uint8_t(40 + w));
            walls[w].picnum = int16_t(200 + w);
            walls[w].xscale = walls[w].yscale = 8;
            walls[w].shade = 0;
        }
        for (int32_t s = 0; s < sectorCount; ++s) {
            tiles.add(300 + s, 16, 16, uint8_t(100 + s));
            tiles.add(320 + s, 16, 16, uint8_t(120 + s));
            sectors[s].ceilingpicnum = int16_t(300 + s);
            sectors[s].floorpicnum = int16_t(320 + s);
        }
        savedMaskPass = r_tror_nomaskpass;
    }
    void TearDown() override
    {
        r_tror_nomaskpass = savedMaskPass;
        layerLevel = 8;
        layerGroup = -1;
        layerDirection = layerLinkedMode = layerLinkedWallSeen = layeredScanActive = 0;
        scanSpritesEnabled = 1;
        viewSpriteCount = 0;
        rorUpdate(1);
        RenderFixture::TearDown();
    }
    int32_t savedMaskPass = 1;

    struct Camera { int32_t x, y, z, angle, horizon; int16_t sector; };

    void drawLayered(const Camera &c)
    {
        classicResetLayerBuffers();
        renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, int16_t(c.sector + 4096));
        renderDrawLayeredRooms(countAnimate, c.sector, 1, 0);
        renderDrawSpritesAndMaskedWalls();
    }

    uint8_t cast(const Camera &c, int32_t px, int32_t py)
    {
        double const half = viewWidth / 2.0;
        double const lateral = (px + 0.5 - half) / half;
        double const vertical = (py + 0.5 - viewHorizon) / half * kV;
        double const a = c.angle * M_PI / 1024;
        double const dx = std::cos(a) - lateral * std::sin(a), dy = std::sin(a) + lateral * std::cos(a);
        RayHit const h = rayCast(c.x, c.y, c.z, dx, dy, vertical * 16, c.sector, true);
        switch (h.kind) {
        case RayHitKind::Ceiling: return uint8_t(100 + h.sector);
        case RayHitKind::Floor: return uint8_t(120 + h.sector);
        case RayHitKind::Wall: return uint8_t(40 + h.wall);
        default: return 0;
        }
    }

    // Pixels that differ from the ray caster, and those of them away from any edge between
    // two surfaces.
    void compare(const Camera &c, int32_t *mismatches, int32_t *interior)
    {
        *mismatches = *interior = 0;
        std::vector<uint8_t> want(size_t(viewWidth * viewHeight));
        for (int32_t py = 0; py < viewHeight; ++py)
            for (int32_t px = 0; px < viewWidth; ++px) want[size_t(py * viewWidth + px)] = cast(c, px, py);
        for (int32_t py = 0; py < viewHeight; ++py)
            for (int32_t px = 0; px < viewWidth; ++px) {
                uint8_t const expect = want[size_t(py * viewWidth + px)];
                if (at(viewWindowX1 + px, viewWindowY1 + py) == expect) continue;
                ++*mismatches;
                bool edge = false;
                for (int32_t dy = -2; dy <= 2; ++dy)
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        int32_t const nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= viewWidth || ny >= viewHeight) continue;
                        edge |= want[size_t(ny * viewWidth + nx)] != expect;
                    }
                *interior += !edge;
            }
    }

    int32_t countColour(uint8_t colour) const
    {
        int32_t n = 0;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
            for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) n += at(x, y) == colour;
        return n;
    }
};

const LayeredTest::Camera kCameras[] = {
    {1000, 2048, -8000, 0, 180, 0},     // below, looking up east through the linked ceiling
    {2600, 1000, -6000, 300, 190, 1},   // below the hole, looking up
    {3800, 3000, -9000, 1200, 170, 1},  // below, looking up west
    {1000, 2048, -30000, 0, 20, 3},     // above, looking down east through the linked floor
    {3500, 2048, -28000, 1024, 10, 2},  // above the hole, looking down west
    {1500, 500, -24000, 300, 30, 3},
};

TEST_F(LayeredTest, StackedRoomsAgreeWithARayCasterThroughLinkedPlanes)
{
    for (int32_t maskPass : {0, 1}) {
        r_tror_nomaskpass = maskPass;
        for (const Camera &c : kCameras) {
            std::fill(frame.begin(), frame.end(), kSentinel);
            drawLayered(c);
            EXPECT_EQ(layerLevel, 8);
            EXPECT_EQ(layerDirection, -1);
            EXPECT_EQ(layeredScanActive, 0);
            EXPECT_EQ(sectors[1].ceilingpicnum, 301);   // the placeholder tiles are gone again
            EXPECT_EQ(sectors[2].floorpicnum, 322);
            int32_t mismatches, interior;
            compare(c, &mismatches, &interior);
            int32_t const total = viewWidth * viewHeight;
            printf("layered, mask pass %d, camera %d,%d,%d: %d of %d differ, %d away from an edge\n", maskPass, c.x,
                   c.y, c.z, mismatches, total, interior);
            EXPECT_LE(mismatches, total * 3 / 100) << "camera " << c.x << "," << c.y << "," << c.z;
            EXPECT_LE(interior, total / 500) << "camera " << c.x << "," << c.y << "," << c.z;
            EXPECT_EQ(countColour(kSentinel), 0);
        }
    }
}

// Without layered drawing the linked ceiling is drawn as an ordinary one: the upper rooms
// never show. Layered drawing shows them where the ray caster says.
TEST_F(LayeredTest, UpperRoomsShowOnlyThroughLayeredDrawing)
{
    Camera const c = kCameras[0];
    renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, int16_t(c.sector + 4096));
    // Walls of rooms 2 and 3 (8..15) and their planes.
    auto upper = [this] {
        int32_t n = countColour(102) + countColour(103) + countColour(122) + countColour(123);
        for (int32_t w = 8; w < 16; ++w) n += countColour(uint8_t(40 + w));
        return n;
    };
    EXPECT_GT(countColour(101), 0);   // room 1's own ceiling
    EXPECT_EQ(upper(), 0);
    drawLayered(c);
    EXPECT_EQ(countColour(101), 0);
    EXPECT_GT(upper(), 1000);
}

// The first pass of a group stops at linked portals and asks for the second; without the
// setting a group gets one pass. The modes of the bunches drawn in the level, run by run,
// give the passes.
TEST_F(LayeredTest, SecondPassRunsOnlyWhenTheFirstSkippedALinkedPortal)
{
    static std::vector<int32_t> modes;
    renderBunchDrawer = [](int32_t b) {
        if (layerLevel == 7 && !layeredScanActive && (modes.empty() || modes.back() != layerLinkedMode))
            modes.push_back(layerLinkedMode);
        classicDrawBunch(b);
    };
    struct Case { int32_t setting; bool linked; std::vector<int32_t> want; bool firstPassKept; };
    const Case kCases[] = {{0, true, {0}, false}, {1, true, {1, 0}, true}, {1, false, {1}, false}};
    for (const Case &k : kCases) {
        r_tror_nomaskpass = k.setting;
        if (!k.linked) rorSetWallLink(upperWest, 1, -1), rorSetWallLink(lowerWest, 0, -1);
        modes.clear();
        memset(layerFirstPassSectors, 0, sizeof layerFirstPassSectors);
        drawLayered(kCameras[0]);
        EXPECT_EQ(modes, k.want) << "setting " << k.setting << (k.linked ? " linked" : " unlinked");
        // The first pass stopped at the linked portal: room 2 visited, room 3 not.
        EXPECT_EQ(renderBitTest(layerFirstPassSectors, 2), k.firstPassKept ? 1 : 0);
        EXPECT_EQ(renderBitTest(layerFirstPassSectors, 3), 0);
    }
    renderBunchDrawer = classicDrawBunch;
}

// Sprites standing in the upper room show through the linked ceiling; one in the camera's own
// room shows as well. An ordinary frame of a map with groups draws no sprites.
TEST_F(LayeredTest, SpritesOfLinkedRoomsAppear)
{
    tiles.add(400, 16, 64, 77);
    tiles.add(401, 16, 64, 78);
    int16_t const up = spriteInsert(2, 0), own = spriteInsert(1, 0);
    ASSERT_GE(up, 0);
    ASSERT_GE(own, 0);
    SpriteRecord &a = sprites[up];
    a.x = 3500, a.y = 2048, a.z = -16384, a.picnum = 400, a.xscale = a.yscale = 64, a.flags = 0;
    SpriteRecord &b = sprites[own];
    b.x = 3500, b.y = 1024, b.z = 0, b.picnum = 401, b.xscale = b.yscale = 64, b.flags = 0;
    Camera const c{2300, 2048, -4000, 0, 160, 1};

    renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, int16_t(c.sector + 4096));
    EXPECT_EQ(viewSpriteCount, 0);

    animateCalls = 0;
    drawLayered(c);
    EXPECT_EQ(animateCalls, 1);   // one group drawn
    int32_t const upper = countColour(77), lower = countColour(78);
    EXPECT_GT(upper, 50);
    EXPECT_GT(lower, 50);
    // The upper sprite stands straight ahead: its pixels centre on the middle column.
    int64_t sum = 0;
    for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
        for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x)
            if (at(x, y) == 77) sum += x - viewWindowX1;
    EXPECT_NEAR(double(sum) / upper, viewWidth / 2.0, 3.0);
}

// Filing while scanning and collecting per layer: a sprite reaching up through a linked
// ceiling is filed under the layer above as well and drawn there in the room beyond the link;
// entries met while a group was scanned belong to that group only; a linked-wall pass files
// nothing.
TEST_F(LayeredTest, SpritesAreFiledAndCollectedPerLayer)
{
    tiles.add(400, 16, 64, 77);
    int16_t const tall = spriteInsert(1, 0), low = spriteInsert(1, 0);
    sprites[tall].x = 3000, sprites[tall].y = 2000, sprites[tall].z = 0, sprites[tall].picnum = 400;
    sprites[tall].xscale = 64, sprites[tall].yscale = 100;   // 25600 high: its top passes the ceiling
    sprites[low].x = 3000, sprites[low].y = 2500, sprites[low].z = 0, sprites[low].picnum = 400;
    sprites[low].xscale = sprites[low].yscale = 32;
    sprites[low].flags = 0x30;   // sloped: kept as a floor sprite with its slope flag

    classicResetLayerBuffers();
    layerLevel = 8, layerGroup = -1;
    EXPECT_EQ(classicAddViewSprite(tall, 1), 0);
    EXPECT_EQ(classicAddViewSprite(low, 1), 0);
    layerLevel = 7, layerGroup = 0;
    EXPECT_EQ(classicAddViewSprite(low, 2), 0);
    layerLinkedMode = 1;
    EXPECT_EQ(classicAddViewSprite(low, 2), 0);
    layerLinkedMode = 0;
    // Met in room 2, the low sprite's bottom (z 0) hangs below that room's linked floor: it is
    // filed under the layer below as well.
    ASSERT_EQ(layerSpriteCounts[8], 3);
    EXPECT_EQ(layerSprites[8][0], tall);
    EXPECT_EQ(layerSprites[8][1], low);
    EXPECT_EQ(layerSprites[8][2], low | 0x8000);
    ASSERT_EQ(layerSpriteCounts[7], 2);
    EXPECT_EQ(layerSprites[7][0], tall | 0x4000);
    EXPECT_EQ(layerSprites[7][1], low | 0xC000);
    EXPECT_EQ(layerSpriteGroups[7][1], 0);
    EXPECT_EQ(layerSpriteCounts[9], 0);
    layeredScanActive = 0;

    // Layer 7 drawn for group 0: the tall sprite moves into room 2 above the link.
    viewSpriteCount = 0;
    rorCollectLevelSprites();
    ASSERT_EQ(viewSpriteCount, 2);
    EXPECT_EQ(viewSprites[0].owner, tall);
    EXPECT_EQ(viewSprites[0].sectnum, 2);
    EXPECT_EQ(viewSprites[1].owner, low);
    EXPECT_EQ(viewSprites[1].flags & 0x30, 0x20);
    EXPECT_EQ(viewSprites[1].clipdist, 0x10);
    // The same layer drawn for another group takes neither.
    layerGroup = 5;
    viewSpriteCount = 0;
    rorCollectLevelSprites();
    EXPECT_EQ(viewSpriteCount, 0);
    // The camera's layer: both, in their own room; the entry reaching down from room 2 finds
    // no room below room 1 and is skipped.
    layerLevel = 8, layerGroup = -1;
    rorCollectLevelSprites();
    ASSERT_EQ(viewSpriteCount, 2);
    EXPECT_EQ(viewSprites[0].sectnum, 1);
}

TEST_F(LayeredTest, NoGroupsMeansNothingToDo)
{
    rorUpdate(1);
    classicResetLayerBuffers();
    EXPECT_EQ(layeredScanActive, 0);
    renderDrawLayeredRooms(countAnimate, 0, 1, 0);
    EXPECT_EQ(layerLevel, 8);
    EXPECT_EQ(layerGroup, -1);
}

// A group number from the map at or past the group count takes no part: no window, no
// level, no sprite filing under it.
TEST_F(LayeredTest, GroupNumbersPastTheCountAreRefused)
{
    rorSectorGroups[1][0] = 200;   // as a damaged map could leave it
    EXPECT_EQ(layerPlaneGroup(1, 0), -1);
    EXPECT_EQ(layerPlaneGroup(2, 1), 0);
    rorEditorMode = 1;
    sectors[1].ceilingflags = uint16_t(sectors[1].ceilingflags | kPlaneRorGroup);
    sectors[1].ceilingxpan = 9;
    EXPECT_EQ(layerPlaneGroup(1, 0), -1);
    rorEditorMode = 0;
    Camera const c = kCameras[0];
    drawLayered(c);   // ASan catches a window written past its end
    EXPECT_EQ(countColour(102), 0);   // the link is gone: room 2 does not show
    EXPECT_GT(countColour(101), 0);
}

// Distance keys: a group holding the camera's point has key 0; keys beyond 16 bits
// saturate instead of wrapping into near or negative keys; the sort puts the farthest first.
TEST_F(LayeredTest, GroupsSortFarthestFirstAndFarKeysSaturate)
{
    worldTestReset();
    addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -32768, -16384);             // group 0
    addSector({{{5000, 0}, {6024, 0}, {6024, 1024}, {5000, 1024}}}, -32768, -16384);       // group 1
    addSector({{{100000, 0}, {101024, 0}, {101024, 1024}, {100000, 1024}}}, -32768, -16384);   // group 2
    addSector({{{40000, 0}, {41024, 0}, {41024, 1024}, {40000, 1024}}}, -32768, -16384);   // group 3
    for (int32_t g = 0; g < 4; ++g) rorSetSectorGroup(int16_t(g), 1, g);
    rorGroupCount = 4;
    rorUpdate(2);
    viewPosX = 500, viewPosY = 500;
    struct Case { int32_t group, start, key; };
    // Group 3 lies 39500 units away: a wrapped key would be -26036 and sort as nearest.
    const Case kCases[] = {{0, 0, 0}, {1, 1, 4500}, {2, 2, 32767}, {3, 3, 32767}};
    for (const Case &c : kCases) {
        layerChooseStart(c.group, 0);
        EXPECT_EQ(layerGroupStartSectors[c.group], c.start) << c.group;
        EXPECT_EQ(layerGroupDistanceKeys[c.group], c.key) << c.group;
    }
    int16_t order[] = {0, 3, 1, 2};
    qsort(order, 4, sizeof(int16_t), layerCompareDistance);
    EXPECT_EQ(order[2], 1);
    EXPECT_EQ(order[3], 0);   // the camera's own column of rooms last
    // A group without sectors on the far side has neither.
    layerChooseStart(5, 0);
    EXPECT_EQ(layerGroupStartSectors[5], -1);
    EXPECT_EQ(layerGroupDistanceKeys[5], -1);
}

// The eighth level of a direction is drawn without a scan pass of its own; levels stop there.
TEST_F(LayeredTest, LevelsStopAtTheEighth)
{
    // Nine rooms stacked above each other over x 0..1024, each floor linked to the ceiling
    // below it: group g joins room g's ceiling and room g + 1's floor.
    worldTestReset();
    for (int32_t k = 0; k < 10; ++k) addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -2048 * (k + 1), -2048 * k);
    for (int32_t g = 0; g < 9; ++g) rorSetSectorGroup(int16_t(g), 0, g), rorSetSectorGroup(int16_t(g + 1), 1, g);
    rorGroupCount = 9;
    rorUpdate(2);
    static int32_t lowestLevel, scanPasses[17];
    lowestLevel = 99;
    memset(scanPasses, 0, sizeof scanPasses);
    renderBunchDrawer = [](int32_t b) {
        if (layeredScanActive && bunchCount >= 0) scanPasses[layerLevel]++;
        if (!layeredScanActive && layerLevel < lowestLevel) lowestLevel = layerLevel;
        classicDrawBunch(b);
    };
    Camera const c{512, 512, -1000, 0, 400, 0};   // looking steeply up the shaft
    drawLayered(c);
    renderBunchDrawer = classicDrawBunch;
    EXPECT_EQ(lowestLevel, 0);        // eight levels above were drawn
    EXPECT_EQ(scanPasses[0], 0);      // the eighth had no scan pass
    EXPECT_GT(scanPasses[1], 0);
    EXPECT_EQ(layerLevel, 8);
}

// With the view-sprite list full, the rest of a layer's sprites are not drawn.
TEST_F(LayeredTest, FullViewSpriteListStopsTheCollection)
{
    layerLevel = 8;
    layerGroup = -1;
    layerSpriteCounts[8] = 0;
    for (int32_t i = 0; i < 5; ++i) {
        int16_t const s = spriteInsert(0, 0);
        layerSprites[8][layerSpriteCounts[8]++] = uint16_t(s);
    }
    int32_t const saved = maxViewSprites;
    maxViewSprites = 3;
    viewSpriteCount = 1;
    rorCollectLevelSprites();
    EXPECT_EQ(viewSpriteCount, 3);
    EXPECT_EQ(viewSprites[1].owner, 0);
    EXPECT_EQ(viewSprites[2].owner, 1);
    maxViewSprites = saved;
}

// The editor's colour ramp under the layers takes shade row 18, or the last row of a table
// that holds fewer rows (the test palette has four).
TEST_F(LayeredTest, EditorFillUsesTheRowsTheTableHolds)
{
    int16_t const savedShades = numShades;
    int32_t const savedMode = videoModeKind;
    uint8_t *const savedTable = palookup[0];
    std::vector<uint8_t> tall(32 * 256);
    for (size_t i = 0; i < tall.size(); ++i) tall[i] = uint8_t(i * 7 + i / 256);
    struct Case { uint8_t *table; int16_t shades; int32_t row; };
    const Case kCases[] = {{tall.data(), 32, 18}, {savedTable, 4, 3}};
    for (const Case &c : kCases) {
        palookup[0] = c.table;
        numShades = c.shades;
        videoModeKind = 200;
        rorEditorMode = 1;
        std::fill(frame.begin(), frame.end(), kSentinel);
        classicResetLayerBuffers();
        renderDrawLayeredRooms(nullptr, 0, 1, 0);   // no group was seen: the fill, then the camera's layer
        rorEditorMode = 0;
        // Row 0 lies above the view window: it keeps the ramp, repeated every 240 columns.
        for (int32_t y : {0, 5})
            for (int32_t x : {0, 5, 199})
                EXPECT_EQ(at(x, y), c.table[c.row * 256 + x]) << c.shades << " column " << x << " row " << y;
    }
    palookup[0] = savedTable;
    numShades = savedShades;
    videoModeKind = savedMode;
}

// Into a pushed tile the ramp fills the tile's own rows, which lie its height apart (not the
// screen's pitch), and nothing past its pixels. Rows above the view window keep it.
TEST_F(LayeredTest, EditorFillIntoATileFillsTheTileOnly)
{
    int32_t const savedMode = videoModeKind;
    struct Shape { int32_t width, height; };
    for (const Shape &shape : {Shape{64, 32}, Shape{20, 150}}) {
        uint8_t *const pixels = tiles.add(600, shape.width, shape.height, kSentinel);
        int32_t const size = shape.width * shape.height, spare = tileOverrunBytes(shape.width, shape.height);
        renderPushTargetTile(600, shape.width, shape.height);
        ASSERT_EQ(renderTargetDepth, 1);
        setWindow(0, 4, shape.height - 1, shape.width - 1);
        videoModeKind = 200;
        rorEditorMode = 1;
        classicResetLayerBuffers();
        renderDrawLayeredRooms(nullptr, 0, 1, 0);
        rorEditorMode = 0;
        renderPopTargetTile();
        renderTargetIsTile = 1;
        const uint8_t *ramp = palookup[0] + (numShades - 1 < 18 ? numShades - 1 : 18) * 256;
        // Frame pixel (x, y) is byte y * height + x; each frame row repeats the ramp from its start.
        for (int32_t i = 0; i < 4 * shape.height; ++i)
            ASSERT_EQ(pixels[i], ramp[(i % shape.height) % 240]) << shape.width << "x" << shape.height << " byte " << i;
        for (int32_t i = size; i < size + spare; ++i) ASSERT_EQ(pixels[i], kSentinel) << "byte " << i;
        EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == kSentinel; }));
    }
    videoModeKind = savedMode;
}

}  // namespace

namespace {

// The filter of a layered pass: a bunch is drawn when it is one of the group's own (first)
// bunches or lies behind one of them that shares columns with it; in front of them, or beside
// them with no column in common, it is left undrawn.
struct LayeredFilterTest : RenderFixture {};

TEST_F(LayeredFilterTest, BunchesBehindTheGroupsOwnAreDrawn)
{
    addSector({{{4096, 1792}, {4608, 1792}, {4608, 2304}, {4096, 2304}}});   // the group's room
    int16_t const nearRoom = addSector({{{2000, 1800}, {2100, 1800}, {2100, 2300}, {2000, 2300}}});
    int16_t const farRoom = addSector({{{6000, 1800}, {6100, 1800}, {6100, 2300}, {6000, 2300}}});
    rorGroupCount = 1;
    rorGroupHeads[1][0] = 0;
    viewPosX = 0, viewPosY = 2048, viewPosZ = -8000;
    classicSetViewAngle(0);
    layerGroup = 0, layerDirection = 0;
    numscans = 0, bunchCount = 0;
    layerVisitGroup();
    ASSERT_GT(bunchCount, 0);
    int32_t fx1 = 1 << 30, fx2 = -1;
    for (int32_t b = 0; b < bunchCount; ++b)
        fx1 = std::min(fx1, scanX1[bunchStartScan[b]]), fx2 = std::max(fx2, scanX2[bunchEndScan[b]]);
    int32_t const firstBunches = bunchCount;

    // Adds a one-scan bunch of the wall on columns x1..x2.
    auto addBunch = [](int16_t wall, int32_t x1, int32_t x2) {
        int32_t const z = numscans++;
        scanWall[z] = wall, scanSector[z] = 0, scanX1[z] = x1, scanX2[z] = x2, scanNext[z] = -1;
        bunchStartScan[bunchCount] = int16_t(z), bunchEndScan[bunchCount] = int16_t(z);
        return int32_t(bunchCount++);
    };
    int16_t const nearWall = wallAt(nearRoom, 2000, 2300), farWall = wallAt(farRoom, 6000, 2300);
    // Columns inside the group's room's far (east) wall, away from its side walls' columns.
    int32_t const inFront = addBunch(nearWall, fx1 + 3, fx2 - 3);
    int32_t const behind = addBunch(farWall, fx1 + 3, fx2 - 3);
    int32_t const beside = addBunch(farWall, fx2 + 5, fx2 + 9);
    for (int32_t b = 0; b < firstBunches; ++b) EXPECT_TRUE(layerBunchDrawable(b)) << b;
    EXPECT_FALSE(layerBunchDrawable(inFront));
    EXPECT_TRUE(layerBunchDrawable(behind));
    EXPECT_FALSE(layerBunchDrawable(beside));
    layerGroup = -1;
    rorUpdate(1);
}

}  // namespace
