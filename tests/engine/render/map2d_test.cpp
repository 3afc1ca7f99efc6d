// The 2D map view: the view's own edge cases (the 3D mode, a wall's pixels at one unit per
// pixel, grid spacing, side-view grid coarsening, the long-wall colour, sprite statuses and
// zoom limits, the representative tile colour, the round circle, the inverse at tilt 0), the
// mended faults (fine grid levels, an overfull sort list, tile numbers out of range), and
// golden frames of the top and side views paired with invariant checks.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crc32.h"
#include "def.h"
#include "engine.h"
#include "palette_output.h"
#include "render_fixture.h"
#include "render_lines.h"
#include "render_map2d.h"
#include "renderkit.h"
#include "ror.h"
#include "sprite.h"

namespace {

struct Map2dTest : RenderFixture {
    uint8_t savedColours[256];
    PalEntry savedPalette[256];
    int32_t savedMode = 0, savedTicks = 0;
    static constexpr int32_t kW = 320, kH = 200;

    void SetUp() override
    {
        RenderFixture::SetUp();
        makeFrame(kW, kH);
        map2dAreaHeight = kH - 26, map2dHalfWidth = kW / 2, map2dHalfHeight = (kH - 26) / 2;
        memcpy(savedColours, color2dIndex, sizeof savedColours);
        memcpy(savedPalette, curPalette, sizeof savedPalette);
        for (int32_t k = 0; k < 256; ++k) color2dIndex[k] = uint8_t(k < 200 ? k + 1 : 201);
        for (int32_t k = 0; k < 256; ++k) curPalette[k] = PalEntry{uint8_t(k * 37), uint8_t(k), uint8_t(k), 0};
        savedMode = videoModeKind;
        videoModeKind = 0;   // the 2D mode
        savedTicks = timerTickCount;
        timerTickCount = 0;  // pulse 0: nothing blinks
        map2dSideView = 0;
        map2dSideViewAngle = 200, map2dSideViewTilt = 256, map2dExtent = 131072;
        map2dShowFarSprites = 0, map2dWallTickMode = 1, wallFlagsAltLayout = 0;
        map2dHighlightWall = -1, map2dSelectedWall = -1, map2dHighlightPoint = -1;
        rorEditorMode = 0;
        linePattern = -1;
        memset(automapWallBits, 0, sizeof automapWallBits);
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        memset(map2dTileColors, 0, sizeof map2dTileColors);
        memset(spriteColor2d, 0, sizeof spriteColor2d);
    }
    void TearDown() override
    {
        memcpy(color2dIndex, savedColours, sizeof savedColours);
        memcpy(curPalette, savedPalette, sizeof savedPalette);
        videoModeKind = savedMode;
        timerTickCount = savedTicks;
        map2dSideView = 0;
        rorEditorMode = 0;
        memset(spriteColor2d, 0, sizeof spriteColor2d);
        RenderFixture::TearDown();
    }
    static int32_t T(int32_t n) { return n + 1; }   // the text colour table of these tests

    void draw(int32_t x, int32_t y, int32_t z, int16_t angle, int32_t zoom, int16_t grid, int16_t sector = -1)
    {
        int32_t const pos[3] = {x, y, z};
        map2dDrawScreen(pos, sector, angle, zoom, grid);
    }
    int32_t count(uint8_t colour) const
    {
        int32_t n = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) n += at(x, y) == colour;
        return n;
    }
    std::vector<uint8_t> picture() const
    {
        std::vector<uint8_t> p;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) p.push_back(at(x, y));
        return p;
    }
};

TEST_F(Map2dTest, NothingInTheGameMode)
{
    buildSquareRoom();
    videoModeKind = 200;
    int32_t const locks = drawLockCount;
    draw(50, 50, 0, 0, 16384, 3);
    EXPECT_EQ(drawLockCount, locks);
    EXPECT_EQ(count(kSentinel), kW * kH);
}

// One unit per pixel: a wall from (0, 0) to (64, 0) covers the centre row from the centre
// column 64 columns to the right, 65 pixels, in the one-sided colour; the area is cleared and
// the status bar below it untouched.
TEST_F(Map2dTest, WallAtOneUnitPerPixel)
{
    addSector({{{0, 0}, {64, 0}, {64, 64}, {0, 64}}});
    draw(0, 0, 0, 512, 16384, 0);
    int32_t const Y = map2dHalfHeight, X = map2dHalfWidth;
    for (int32_t x = X - 30; x <= X + 100; ++x)
        EXPECT_EQ(at(x, Y), x >= X && x <= X + 64 ? T(15) : 0) << "column " << x;
    for (int32_t y = map2dAreaHeight; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(at(x, y), kSentinel) << x << "," << y;
}

// Grid level 3 spaces lines 256 units apart: at 8 units per pixel, a grid column every 32.
TEST_F(Map2dTest, TopViewGridSpacing)
{
    draw(0, 0, 0, 0, 2048, 3);
    std::vector<int32_t> columns, want;
    for (int32_t x = 0; x < kW; ++x)
        if (at(x, 150) == T(25)) columns.push_back(x);
    for (int32_t x = 0; x < kW; x += 32) want.push_back(x);
    EXPECT_EQ(columns, want);
    // Grid rows: 87 + 32k inside the area.
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < kH; ++y)
        if (at(5, y) == T(25)) rows.push_back(y);
    EXPECT_EQ(rows, (std::vector<int32_t>{23, 55, 87, 119, 151}));
}

// Grid levels of 12 and more would step by 0 and never end; they draw as level 11.
TEST_F(Map2dTest, FineGridLevelsAreClamped)
{
    map2dExtent = 4096;
    draw(0, 0, 0, 0, 16384, 11);
    std::vector<uint8_t> const level11 = picture();
    for (int16_t level : {int16_t(12), int16_t(40)}) {
        draw(0, 0, 0, 0, 16384, level);
        EXPECT_EQ(picture(), level11) << level;
    }
}

// Side view with a tilt whose sine (50) projects one 256-unit step to 0 rows at one unit per
// pixel: a requested level of 3 or more is lowered to 2 and no further, so levels 5, 3 and 2
// draw alike and level 1 differently; the rows of the grid band keep gaps at 512 units.
TEST_F(Map2dTest, SideViewGridCoarsensToLevelTwo)
{
    map2dSideView = 1;
    map2dSideViewAngle = 0;
    map2dSideViewTilt = 1;
    map2dExtent = 2048;
    draw(0, 0, 0, 0, 16384, 2);
    std::vector<uint8_t> const level2 = picture();
    for (int16_t level : {int16_t(5), int16_t(3)}) {
        draw(0, 0, 0, 0, 16384, level);
        EXPECT_EQ(picture(), level2) << level;
    }
    draw(0, 0, 0, 0, 16384, 1);
    EXPECT_NE(picture(), level2);
    draw(0, 0, 0, 0, 16384, 2);
    int32_t withGrid = 0, gaps = 0;
    for (int32_t y = map2dHalfHeight - 6; y <= map2dHalfHeight + 6; ++y) {
        bool const grid = at(5, y) == T(25);
        withGrid += grid;
        gaps += !grid;
    }
    EXPECT_GT(withGrid, 3);
    EXPECT_GT(gaps, 2);

    // At zoom 8192 a 512-unit step (level 2) projects to 0 rows too, a 1024-unit one to 1: level
    // 2 is still where the coarsening stops, so it differs from level 1.
    draw(0, 0, 0, 0, 8192, 2);
    std::vector<uint8_t> const half2 = picture();
    draw(0, 0, 0, 0, 8192, 4);
    EXPECT_EQ(picture(), half2);
    draw(0, 0, 0, 0, 8192, 1);
    EXPECT_NE(picture(), half2);
}

// A wall longer than the squared-length limit is drawn in colour 9 even when seen and selected.
TEST_F(Map2dTest, OverlongWallTakesColourNine)
{
    addSector({{{0, 0}, {50000, 0}, {50000, 40}, {0, 40}}});
    renderBitSet(automapWallBits, 0);
    renderBitSet(automapWallBits, 1);
    map2dSelectedWall = 0;
    draw(20000, 0, 0, 512, 16, 0);
    // Wall 0 runs along the centre row from column 140 to 188 (a seen point circle at its end).
    int32_t blue = 0;
    for (int32_t x = 140; x <= 188; ++x) blue += at(x, map2dHalfHeight) == T(9);
    EXPECT_GE(blue, 44);
    // Highlighted at the pulse's top (16) it blinks by 16 >> 3.
    map2dHighlightWall = 0;
    timerTickCount = 32;
    draw(20000, 0, 0, 512, 16, 0);
    int32_t blinking = 0;
    for (int32_t x = 140; x <= 188; ++x) blinking += at(x, map2dHalfHeight) == T(9) - 2;
    EXPECT_GE(blinking, 44);
    map2dHighlightWall = -1;
}

// Sprites: a sprite in sector -1 is red, one of status 1024 never drawn; zoom 255 shows no
// sprite unless far sprites are on and it was seen; zoom 256 shows every used one.
TEST_F(Map2dTest, SpriteStatusAndZoomLimits)
{
    addSector({{{-3000, -3000}, {3000, -3000}, {3000, 3000}, {-3000, 3000}}});
    tiles.add(10, 8, 8, 0);
    tiles.add(11, 8, 8, 0);
    spriteColor2d[10][0] = 7;
    spriteColor2d[11][0] = 11;
    int16_t const a = spriteInsert(0, 0), b = spriteInsert(0, 0), c = spriteInsert(0, 0);
    sprites[a].x = 1000, sprites[a].y = 0, sprites[a].picnum = 10;
    sprites[b].x = -1000, sprites[b].y = 0, sprites[b].picnum = 11;
    sprites[b].statnum = 1024;   // read as it stands: the view never draws such a sprite
    sprites[c].x = 0, sprites[c].y = 1000, sprites[c].picnum = 10;
    sprites[c].sectnum = -1;
    struct Case { int32_t zoom; int16_t far; bool seen; bool shows; };
    const Case kCases[] = {{255, 0, true, false}, {256, 0, false, true}, {255, 1, false, false}, {255, 1, true, true}};
    for (const Case &k : kCases) {
        map2dShowFarSprites = k.far;
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        if (k.seen) renderBitSet(automapSpriteBits, a), renderBitSet(automapSpriteBits, c);
        std::fill(frame.begin(), frame.end(), kSentinel);
        draw(0, 0, 0, 512, k.zoom, 0);
        EXPECT_EQ(count(uint8_t(T(7))) > 0, k.shows) << "zoom " << k.zoom << " far " << k.far;
        EXPECT_EQ(count(uint8_t(T(4))) > 0, k.shows) << "zoom " << k.zoom;
        EXPECT_EQ(count(uint8_t(T(11))), 0);
    }
}

// A tile whose most frequent colour is 0, with palette entry 1 no redder than entry 0, gets
// index 252; a representative of 0 is not remembered and is worked out again on every call.
TEST_F(Map2dTest, RepresentativeTileColour)
{
    addSector({{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}});
    uint8_t *pixels = tiles.add(20, 4, 4, 0);
    pixels[3] = 9;
    for (auto &e : curPalette) e = PalEntry{0, 0, 0, 0};
    int16_t const s = spriteInsert(0, 0);
    sprites[s].picnum = 20;
    sprites[s].pal = 0;
    EXPECT_EQ(map2dTileColor(s), palookup[0][252]);
    EXPECT_EQ(map2dTileColors[20], 252);
    EXPECT_EQ(map2dTileColor(s), palookup[0][252]);   // from the cache

    // Most frequent 2, and entries 3 and 4 redder: the walk ends at 4, (4 - 4) = 0.
    uint8_t *other = tiles.add(21, 4, 4, 2);
    curPalette[3].r = 10, curPalette[4].r = 20;
    sprites[s].picnum = 21;
    EXPECT_EQ(map2dTileColor(s), palookup[0][0]);
    EXPECT_EQ(map2dTileColors[21], 0);
    std::fill(other, other + 16, uint8_t(6));   // computed again: now 6 - 4 = 2
    EXPECT_EQ(map2dTileColor(s), palookup[0][2]);
    EXPECT_EQ(map2dTileColors[21], 2);

    // Only values 0..239 compete, ties go to the lower value, and the walk up stops at 240.
    for (auto &e : curPalette) e = PalEntry{0, 0, 0, 0};
    struct Pick { std::vector<uint8_t> pixels; uint8_t redFrom; int32_t want; };
    const Pick kPicks[] = {
        {{239, 239, 239, 250, 250, 250, 250, 5}, 0, 235},   // 250 is the most frequent but not a candidate
        {{3, 3, 9, 9}, 0, 255},                              // a tie: 3, then (3 - 4) & 255
        {{238, 238, 1}, 238, 236},                           // redder from 238 on: up to 240, not past it
    };
    for (size_t n = 0; n < std::size(kPicks); ++n) {
        const Pick &p = kPicks[n];
        for (int32_t k = 0; k < 256; ++k) curPalette[k].r = uint8_t(k >= p.redFrom && p.redFrom ? k : 0);
        uint8_t *pix = tiles.add(int16_t(30 + n), int32_t(p.pixels.size()), 1, 0);
        std::copy(p.pixels.begin(), p.pixels.end(), pix);
        sprites[s].picnum = int16_t(30 + n);
        EXPECT_EQ(map2dTileColor(s), palookup[0][p.want]) << n;
        EXPECT_EQ(map2dTileColors[30 + n], p.want) << n;
    }
    // Once known, a palette whose entry there is 0 gives palette 0's entry.
    std::vector<uint8_t> shades(256 * size_t(numShades), 0);
    uint8_t *const savedOther = palookup[1];
    palookup[1] = shades.data();
    shades[11] = 77;
    map2dTileColors[40] = 10, map2dTileColors[41] = 11;
    tiles.add(40, 2, 2, 0), tiles.add(41, 2, 2, 0);
    sprites[s].pal = 1;
    sprites[s].picnum = 40;
    EXPECT_EQ(map2dTileColor(s), palookup[0][10]);
    sprites[s].picnum = 41;
    EXPECT_EQ(map2dTileColor(s), 77);
    palookup[1] = savedOther;
    sprites[s].pal = 0;

    // A tile number outside the tables, and a tile without pixels: text colour 3.
    for (int16_t bad : {int16_t(-5), int16_t(31000), int16_t(22)}) {
        sprites[s].picnum = bad;
        EXPECT_EQ(map2dTileColor(s), T(3)) << bad;
    }
    draw(0, 0, 0, 0, 16384, 0);   // the sprite with the bad tile is drawn, nothing read out of range
    EXPECT_GT(count(uint8_t(T(3))), 0);
}

// With the editor's points shown, each wall's first point gets a circle of radius 2 in text
// colour 15 from zoom 256 up, not at 255; a seen wall's point gets one (colour 14) at any zoom.
// The circles' outermost points, away from the room, show them.
TEST_F(Map2dTest, WallPointCirclesFromZoom256)
{
    addSector({{{1280, 640}, {3840, 640}, {3840, 2560}, {1280, 2560}}});
    struct Case { int32_t zoom; int16_t editor; bool seen; int32_t colour; };
    const Case kCases[] = {{255, 1, false, 0}, {256, 1, false, T(15)}, {300, 1, false, T(15)},
                           {256, 0, false, 0},   {255, 0, true, T(14)},  {255, 1, true, T(14)}};
    for (const Case &c : kCases) {
        rorEditorMode = c.editor;
        memset(automapWallBits, 0, sizeof automapWallBits);
        if (c.seen)
            for (int32_t w = 0; w < wallCount; ++w) renderBitSet(automapWallBits, w);
        std::fill(frame.begin(), frame.end(), uint8_t(0));
        draw(0, 0, 0, 512, c.zoom, 0);
        for (int32_t w = 0; w < wallCount; ++w) {
            int32_t const X = map2dHalfWidth + ((walls[w].x * c.zoom) >> 14);
            int32_t const Y = map2dHalfHeight + ((walls[w].y * c.zoom) >> 14);
            int32_t const ox = walls[w].x == 1280 ? -2 : 2, oy = walls[w].y == 640 ? -2 : 2;
            EXPECT_EQ(at(X + ox, Y), c.colour) << "zoom " << c.zoom << " editor " << c.editor << " wall " << w;
            EXPECT_EQ(at(X, Y + oy), c.colour) << "zoom " << c.zoom << " editor " << c.editor << " wall " << w;
            EXPECT_EQ(at(X + ox, Y + oy), 0) << "zoom " << c.zoom << " wall " << w;   // radius 2: not the corner
        }
    }
    rorEditorMode = 0;
}

// Point circles are drawn for ends at columns 2..xdim-3 and rows 2..area-3 and for no others:
// at one unit per pixel a room with its corners on those columns and rows shows four circles
// (each one's outermost points, away from the room), and a room one pixel larger none.
TEST_F(Map2dTest, WallPointCirclesReachTheEdgesOfTheArea)
{
    int32_t const X = map2dHalfWidth, Y = map2dHalfHeight;
    int32_t const left = 2 - X, right = kW - 3 - X, top = 2 - Y, bottom = map2dAreaHeight - 3 - Y;
    for (int32_t grow : {0, 1}) {
        worldTestReset();
        rorEditorMode = 1;
        addSector({{{left - grow, top - grow}, {right + grow, top - grow}, {right + grow, bottom + grow},
                    {left - grow, bottom + grow}}});
        std::fill(frame.begin(), frame.end(), uint8_t(0));
        draw(0, 0, 0, 512, 16384, 0);
        int32_t const want = grow ? 0 : T(15);
        for (int32_t w = 0; w < 4; ++w) {
            int32_t const x = X + walls[w].x, y = Y + walls[w].y;
            int32_t const ox = walls[w].x < 0 ? -1 : 1, oy = walls[w].y < 0 ? -1 : 1;
            // Radius 2: (2, 1) and (1, 2) outward from the corner; off the frame for the larger room.
            if (x + 2 * ox >= 0 && x + 2 * ox < kW && y + oy >= 0) {
                EXPECT_EQ(at(x + 2 * ox, y + oy), want) << grow << " " << w;
            }
            if (x + ox >= 0 && x + ox < kW && y + 2 * oy >= 0) {
                EXPECT_EQ(at(x + ox, y + 2 * oy), want) << grow << " " << w;
            }
        }
    }
    rorEditorMode = 0;
}

// A sprite is drawn while its position lies within zoom / 32 pixels of the area (its shapes
// may reach in from there): at zoom 4096 a clip circle of radius 200 around a sprite 128 pixels
// left of the area, or 127 right of it, or 127 below it, shows; one pixel further, nothing.
TEST_F(Map2dTest, SpritesJustOffTheAreaAreStillDrawn)
{
    addSector({{{-4000, -4000}, {4000, -4000}, {4000, 4000}, {-4000, 4000}}});
    tiles.add(10, 8, 8, 0);
    spriteColor2d[10][0] = 7;
    int16_t const s = spriteInsert(0, 0);
    sprites[s].picnum = 10, sprites[s].clipdist = 200;
    int32_t const X = map2dHalfWidth, Y = map2dHalfHeight, H = map2dAreaHeight;
    struct Case { int32_t column, row; bool shows; };
    const Case kCases[] = {{-128, Y, true}, {-129, Y, false}, {kW + 127, Y, true}, {kW + 128, Y, false},
                           {X, -128, true},  {X, -129, false}, {X, H + 127, true},  {X, H + 128, false}};
    for (const Case &c : kCases) {
        sprites[s].x = (c.column - X) * 4, sprites[s].y = (c.row - Y) * 4;   // four units a pixel
        std::fill(frame.begin(), frame.end(), kSentinel);
        draw(0, 0, 0, 512, 4096, 0);
        EXPECT_EQ(count(uint8_t(T(7))) > 0, c.shows) << c.column << "," << c.row;
    }
}

// A line strip is solid whatever the pattern, which it leaves as it was; a negative colour blends.
TEST_F(Map2dTest, LineStripIsSolidAndKeepsThePattern)
{
    std::vector<uint8_t> blend(65536);
    for (int32_t i = 0; i < 65536; ++i) blend[size_t(i)] = uint8_t((i >> 8) + (i & 255));
    uint8_t *const savedBlend = blendtable[0];
    blendtable[0] = blend.data();
    const int32_t xs[] = {10, 30, 30}, ys[] = {20, 20, 40};
    linePattern = 0x55555555;
    std::fill(frame.begin(), frame.end(), uint8_t(1));
    map2dDrawLineStrip(xs, ys, 3, 9);
    EXPECT_EQ(linePattern, 0x55555555);
    for (int32_t x = 10; x <= 30; ++x) EXPECT_EQ(at(x, 20), 9) << x;
    for (int32_t y = 20; y <= 40; ++y) EXPECT_EQ(at(30, y), 9) << y;
    map2dDrawLineStrip(xs, ys, 2, -3);
    EXPECT_EQ(at(15, 20), blend[9 * 256 + 3]);
    blendtable[0] = savedBlend;
    linePattern = -1;
}

TEST_F(Map2dTest, RoundCircleOfRadiusFour)
{
    std::fill(frame.begin(), frame.end(), uint8_t(0));
    map2dDrawCircle(100, 80, 4, 16384, 77);
    std::set<std::pair<int32_t, int32_t>> got, want;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (at(x, y) == 77) got.insert({x - 100, y - 80});
    for (auto [a, b] : std::vector<std::pair<int32_t, int32_t>>{{4, 0}, {1, 4}, {2, 4}, {3, 3}})
        for (int32_t sx : {-1, 1})
            for (int32_t sy : {-1, 1}) want.insert({sx * a, sy * b}), want.insert({sx * b, sy * a});
    EXPECT_EQ(got, want);
    // Off the area by more than its radius: nothing; the pattern skips points.
    map2dDrawCircle(-10, 80, 4, 16384, 78);
    EXPECT_EQ(count(78), 0);
    linePattern = 0;
    map2dDrawCircle(200, 80, 4, 16384, 79);
    linePattern = -1;
    EXPECT_EQ(count(79), 0);
}

TEST_F(Map2dTest, SideViewInverse)
{
    int32_t ox = 123, oy = 456;
    map2dSideViewTilt = 0;
    map2dSideViewSetAngle();
    EXPECT_EQ(map2dSideViewInverse(&ox, &oy, 100), 1);
    EXPECT_EQ(ox, 123);
    EXPECT_EQ(oy, 456);
    // At 45 degrees of tilt and no rotation, a screen height v stands for v / 16 units along y.
    map2dSideViewTilt = 256;
    map2dSideViewAngle = 0;
    map2dSideViewSetAngle();
    EXPECT_EQ(map2dSideViewInverse(&ox, &oy, 1600), 0);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 100);
    map2dSideViewAngle = 512;   // turned a quarter: along x
    map2dSideViewSetAngle();
    EXPECT_EQ(map2dSideViewInverse(&ox, &oy, 1600), 0);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 0);
}

// Sectors whose wall ranges overlap append walls more than once; the list keeps what fits.
TEST_F(Map2dTest, OverfullSortListSkipsWhatDoesNotFit)
{
    for (int32_t k = 0; k < 2048; ++k) {
        int32_t const x = (k % 64) * 100, y = (k / 64) * 100;
        addSector({{{x, y}, {x + 50, y}, {x + 50, y + 50}, {x, y + 50}}});
    }
    for (int32_t s = 0; s < 5; ++s) sectors[s].firstwall = 0, sectors[s].wallcount = int16_t(wallCount);
    map2dSideView = 1;
    draw(3000, 1500, 0, 0, 256, 0);
    EXPECT_EQ(map2dSortCount, kMap2dItems);
}

// Golden frames (change detectors) of a maze with sprites, each paired with invariants: the
// status bar stays untouched, the arrow sits at the centre, and every pixel is a text colour
// or a sprite tile's colour.
TEST_F(Map2dTest, GoldenFramesOfTheTopAndSideViews)
{
    renderKitAddTiles(tiles);
    renderKitAddSpriteTiles(tiles);
    renderKitMaze(6, 5, 3);
    renderKitAddSprites(12, 4);
    for (int32_t w = 0; w < wallCount; w += 3) renderBitSet(automapWallBits, w);
    for (int32_t w = 0; w < wallCount; w += 5) walls[w].flags = uint16_t(walls[w].flags | 0x40);
    for (int32_t s = 0; s < sectorCount; s += 4) sectors[s].floorz -= 2048;
    struct Golden { const char *name; int32_t side; int32_t zoom; int16_t grid; uint32_t crc; };
    const Golden kGoldens[] = {{"top", 0, 1024, 3, 979736731u}, {"side", 1, 2048, 2, 77439189u}};
    for (const Golden &g : kGoldens) {
        map2dSideView = g.side;
        std::fill(frame.begin(), frame.end(), kSentinel);
        draw(3072, 2560, -8192, 300, g.zoom, g.grid, 7);
        std::set<int32_t> allowed = {0};
        for (int32_t k = 0; k < 26; ++k) allowed.insert(T(k));
        for (int32_t k = 0; k < 256; ++k) allowed.insert(palookup[0][k]);   // tile colours
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                if (y >= map2dAreaHeight) ASSERT_EQ(at(x, y), kSentinel) << g.name;
                else ASSERT_TRUE(allowed.count(at(x, y))) << g.name << " " << x << "," << y;
            }
        EXPECT_EQ(at(map2dHalfWidth, map2dHalfHeight) == T(15) ||
                      at(map2dHalfWidth + 1, map2dHalfHeight) == T(15) ||
                      at(map2dHalfWidth - 1, map2dHalfHeight) == T(15),
                  true)
            << g.name;
        EXPECT_GT(count(uint8_t(T(4))) + count(uint8_t(T(5))), 50) << g.name;   // the two-sided walls
        std::vector<uint8_t> const p = picture();
        uint32_t const crc = crc32Update(p.data(), p.size(), 0);
        printf("2D view %s: crc %u\n", g.name, crc);
        EXPECT_EQ(crc, g.crc) << g.name;
        if (crc != g.crc) {
            uint8_t rgb[256][3];
            for (int32_t k = 0; k < 256; ++k) rgb[k][0] = uint8_t(k * 37), rgb[k][1] = uint8_t(k * 91), rgb[k][2] = uint8_t(k);
            std::string const path = std::string(DZ_TEST_OUTPUT_DIR "/map2d_golden_") + g.name + ".png";
            renderKitWritePng(path, p.data(), kW, kH, kW, rgb);
        }
    }
}

}  // namespace
