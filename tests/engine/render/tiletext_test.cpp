// Tile-string text: the glyph calls recorded through the drawer hook and the measured sizes,
// for a table of layouts worked out by hand from the layout rules.
#include <gtest/gtest.h>

#include <vector>

#include "render_screen.h"
#include "render_support.h"
#include "render_tiletext.h"
#include "worldmap.h"

namespace {

struct Call {
    int32_t x, y, zoom;
    int16_t angle, tile;
    int8_t  shade;
    uint8_t palette;
    int32_t flags;
    uint8_t alpha, blend;
};

std::vector<Call> calls;

void record(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t palette,
            int32_t flags, uint8_t alpha, uint8_t blend, int32_t, int32_t, int32_t, int32_t)
{
    calls.push_back({x, y, zoom, angle, tile, shade, palette, flags, alpha, blend});
}

// Glyphs A (8 x 10), B (6 x 12), C (10 x 8) and D (7 x 9).
constexpr int16_t A = 100, B = 101, C = 102, D = 103;
constexpr int16_t kSpace = int16_t(0x8800), kWide = int16_t(0x8400), kBreak = int16_t(0x9000);
constexpr int16_t kFixed = int16_t(0xA000), kOther = int16_t(0x8001);
constexpr int32_t P = 65536;   // one pixel or texel in 16.16

struct TileTextTest : ::testing::Test {
    RenderTestTiles tiles;
    void SetUp() override
    {
        worldTestReset();   // the sine table
        tiles.add(A, 8, 10);
        tiles.add(B, 6, 12);
        tiles.add(C, 10, 8);
        tiles.add(D, 7, 9);
        calls.clear();
        screenTextTileDrawer = record;
    }
    void TearDown() override { screenTextTileDrawer = renderDrawScreenTile; }
};

ScreenTextRecord base(const std::vector<int16_t> &text)
{
    ScreenTextRecord r{};
    r.text = text.data();
    r.length = int32_t(text.size());
    r.x = 100 * P, r.y = 50 * P;
    r.spaceWidth = 5 * P, r.lineHeight = 14 * P, r.gapX = 1 * P, r.gapY = 2 * P, r.fixedWidth = 3 * P;
    r.clipX2 = 319, r.clipY2 = 199;
    r.zoom = P;
    r.palette = 4;
    return r;
}

struct Glyph {
    int16_t tile;
    int32_t dx, dy;   // from the anchor, whole pixels
};

struct LayoutCase {
    const char *what;
    std::vector<int16_t> text;
    int32_t layout;
    int16_t angle;
    std::vector<Glyph> glyphs;
    int32_t width, height;   // measured, whole pixels
};

TEST_F(TileTextTest, LayoutTable)
{
    const LayoutCase cases[] = {
        {"one line: widths and gaps, last gap dropped", {A, B, C}, 0, 0, {{A, 0, 0}, {B, 9, 0}, {C, 16, 0}}, 26, 12},
        {"line break: the larger of line height and glyphs, then the gap", {A, kBreak, B}, 0, 0,
         {{A, 0, 0}, {B, 0, 16}}, 8, 28},
        {"space and wide space", {A, kSpace, kWide, B}, 0, 0, {{A, 0, 0}, {B, 36, 0}}, 42, 14},
        {"fixed width, no gap after it", {kFixed, A, B}, 0, 0, {{A, 0, 0}, {B, 3, 0}}, 9, 12},
        {"other codes advance by the gap", {A, kOther, B}, 0, 0, {{A, 0, 0}, {B, 10, 0}}, 16, 12},
        {"gap only", {A, B, C}, 0x100, 0, {{A, 0, 0}, {B, 1, 0}, {C, 2, 0}}, 3, 12},
        {"right-aligned", {A, B}, 0x1, 0, {{A, -15, 0}, {B, -6, 0}}, 15, 12},
        {"centred: half the width, rounded towards zero", {A, B}, 0x2, 0, {{A, -7, 0}, {B, 2, 0}}, 15, 12},
        {"each line aligned on its own", {A, B, kBreak, C}, 0x1, 0, {{A, -15, 0}, {B, -6, 0}, {C, -10, 16}}, 15, 24},
        {"block bottom at the anchor", {A, kBreak, B}, 0x4, 0, {{A, 0, -28}, {B, 0, -12}}, 8, 28},
        {"block centred vertically", {A, kBreak, B}, 0x8, 0, {{A, 0, -14}, {B, 0, 2}}, 8, 28},
        {"lines by the gap alone", {A, kBreak, B}, 0x400, 0, {{A, 0, 0}, {B, 0, 2}}, 8, 4},
        {"glyphs centred on the pen", {A, B}, 0x800000, 0, {{A, 4, 0}, {B, 12, 0}}, 15, 12},
        {"a glyph of odd width centred: half its width rounded down", {D, A}, 0x800000, 0, {{D, 3, 0}, {A, 12, 0}}, 16, 10},
        {"turned a quarter: the pen runs down", {A, B}, 0, 512, {{A, 0, 0}, {B, 0, 9}}, 15, 12},
        {"turned a quarter: lines step left", {A, kBreak, B}, 0, 512, {{A, 0, 0}, {B, -16, 0}}, 8, 28},
        {"half turn", {A, B}, 0, 1024, {{A, 0, 0}, {B, -9, 0}}, 15, 12},
        {"glyphs past the tile tables measure nothing", {30720, A}, 0, 0, {{A, 1, 0}}, 9, 10},
        {"first value 0 ends the text", {0, A}, 0, 0, {}, 0, 0},
    };
    for (const LayoutCase &c : cases) {
        ScreenTextRecord r = base(c.text);
        r.layoutFlags = c.layout;
        r.angle = c.angle;
        calls.clear();
        ScreenTextSize const drawnSize = screenTextDraw(r);
        ScreenTextSize const size = screenTextGetSize(r);
        EXPECT_EQ(size.width, c.width * P) << c.what;
        EXPECT_EQ(size.height, c.height * P) << c.what;
        EXPECT_EQ(drawnSize.width, size.width) << c.what;
        EXPECT_EQ(drawnSize.height, size.height) << c.what;
        ASSERT_EQ(calls.size(), c.glyphs.size()) << c.what;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].tile, c.glyphs[i].tile) << c.what << " glyph " << i;
            EXPECT_EQ(calls[i].x, r.x + c.glyphs[i].dx * P) << c.what << " glyph " << i;
            EXPECT_EQ(calls[i].y, r.y + c.glyphs[i].dy * P) << c.what << " glyph " << i;
            EXPECT_EQ(calls[i].angle, c.angle) << c.what;
            EXPECT_EQ(calls[i].palette, 4) << c.what;
        }
    }
}

TEST_F(TileTextTest, JustifiedLinesAndBlocks)
{
    // Lines justified to 40: glyphs 24 wide, so 8 between each of the three.
    std::vector<int16_t> text = {A, B, C};
    ScreenTextRecord r = base(text);
    r.gapX = 40 * P;
    r.layoutFlags = 0x200;
    ScreenTextSize size = screenTextDraw(r);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].x - r.x, 16 * P);
    EXPECT_EQ(calls[2].x - r.x, 30 * P);
    EXPECT_EQ(size.width, 40 * P);
    // One glyph counts as the whole width: right-aligned it starts 40 left.
    text = {A};
    r = base(text);
    r.gapX = 40 * P;
    r.layoutFlags = 0x200 | 0x1;
    calls.clear();
    screenTextDraw(r);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x - r.x, -40 * P);
    // A block of two lines justified to 40: the lines hold 10 + 12, so the break adds 18.
    text = {A, kBreak, B};
    r = base(text);
    r.gapY = 40 * P;
    r.lineHeight = 0;
    r.layoutFlags = 0x800;
    calls.clear();
    size = screenTextDraw(r);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].y - r.y, 28 * P);
    EXPECT_EQ(size.height, 40 * P);
    // Both justifications: the size is the two targets as stored.
    r.layoutFlags = 0x200 | 0x800;
    r.gapX = 77;
    size = screenTextGetSize(r);
    EXPECT_EQ(size.width, 77);
    EXPECT_EQ(size.height, 40 * P);
}

TEST_F(TileTextTest, PaletteCodesZoomAlphaAndShadow)
{
    // A palette change moves nothing and colours what follows.
    std::vector<int16_t> text = {A, int16_t(0xC005), B};
    ScreenTextRecord r = base(text);
    screenTextDraw(r);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].palette, 4);
    EXPECT_EQ(calls[1].palette, 5);
    EXPECT_EQ(calls[1].x - r.x, 9 * P);

    // Zoom 2 scales glyph widths and every metric.
    r.zoom = 2 * P;
    calls.clear();
    ScreenTextSize const size = screenTextDraw(r);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].x - r.x, 18 * P);
    EXPECT_EQ(calls[1].zoom, 2 * P);
    EXPECT_EQ(size.width, 30 * P);

    // A zoom of 0 draws nothing (and divides by nothing).
    r.zoom = 0;
    r.layoutFlags = 0x1 | 0x8;
    calls.clear();
    screenTextDraw(r);
    EXPECT_TRUE(calls.empty());

    // A negative alpha is a blend table.
    r = base(text);
    r.alpha = -3;
    r.tileFlags = 0x8;
    r.glyphAngle = 7;
    calls.clear();
    screenTextDraw(r);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].flags, 0x9);
    EXPECT_EQ(calls[0].alpha, 0);
    EXPECT_EQ(calls[0].blend, 3);
    EXPECT_EQ(calls[0].angle, 7);

    // The shadow first, moved and darkened, then the text over it.
    r = base(text);
    r.zoom = 2 * P;
    r.shade = 3;
    calls.clear();
    screenTextDrawShadowed(r, P, 2 * P, 9);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].x, r.x + 2 * P);
    EXPECT_EQ(calls[0].y, r.y + 4 * P);
    EXPECT_EQ(calls[0].shade, 127);
    EXPECT_EQ(calls[0].palette, 9);
    EXPECT_EQ(calls[2].x, r.x);
    EXPECT_EQ(calls[2].shade, 3);
    EXPECT_EQ(calls[2].palette, 4);

    // No text: nothing drawn, nothing measured.
    r.text = nullptr;
    calls.clear();
    EXPECT_EQ(screenTextDraw(r).width, 0);
    EXPECT_EQ(screenTextGetSize(r).height, 0);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
