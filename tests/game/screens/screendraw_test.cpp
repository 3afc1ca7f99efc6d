// screendraw_test.cpp: frame drawing's interpolation fraction, HUD tiles and game-font text
// through a recording stand-in for the screen-tile call, pictures composed inside tiles, and
// the view window with the bands of its border.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gamekit.h"
#include "drawframe.h"
#include "engine.h"
#include "gamecvars.h"
#include "mainloop.h"
#include "timer.h"
#include "render_screen.h"
#include "render_screentile.h"
#include "render_support.h"
#include "renderkit.h"
#include "render_state.h"
#include "render_view.h"
#include "screentext.h"
#include "sequence.h"
#include "tiles.h"
#include "video.h"
#include "viewwindow.h"

namespace {

struct TileCall {
    int32_t x, y, zoom;
    int16_t angle, tile;
    int8_t  shade;
    int32_t flags;
    int32_t x1, y1, x2, y2;
    uint8_t animDuringCall;
};
std::vector<TileCall> calls;

void recordTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t, int32_t flags,
                uint8_t, uint8_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    calls.push_back({x, y, zoom, angle, tile, shade, flags, x1, y1, x2, y2, tileAnims[tile].speedType});
}

constexpr int16_t kGlyphBase = 1000;   // glyph tiles: 1000 + (c - 32), width 3 + c % 4
constexpr int32_t kGlyphs    = 64;     // characters 32..95

class ScreenDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        hudScreenTileDrawer = recordTile;
        savedX_ = xdim;
        savedY_ = ydim;
        savedXres_ = xres;
        savedYres_ = yres;
        // The cases set xdim and ydim by hand, which a mode change never does without sizing
        // the renderer's column buffers to match: size them for the widest screen used here,
        // whatever screen an earlier test left them made for.
        xdim = xres = kWidestScreen;
        ydim = yres = kTallestScreen;
        renderAllocateBuffers();
        xdim = savedX_;
        ydim = savedY_;
        xres = savedXres_;
        yres = savedYres_;
        // One font sequence of 64 one-chunk frames.
        installTestFont(kGlyphBase, kGlyphs);
    }
    void TearDown() override
    {
        hudScreenTileDrawer = renderDrawScreenTile;
        ResetSequences();
        xdim = savedX_;
        ydim = savedY_;
        // Back to buffers for the screen that was there, as a mode change back would leave them.
        renderAllocateBuffers();
    }
    static constexpr int32_t kWidestScreen = 1366, kTallestScreen = 768;
    int32_t savedX_ = 0, savedY_ = 0, savedXres_ = 0, savedYres_ = 0;
};

TEST(FrameFraction, MovesInWholeDisplayRefreshes)
{
    struct Case {
        int32_t ticksQ16;   // engine time since the last tic, 16.16 ticks
        int32_t hz, want;
    };
    const int32_t k = 65536;
    const Case kCases[] = {
        {0, 60, 0},
        {k, 60, 0},                // half a refresh in
        {2 * k, 60, 32768},        // one 60 Hz refresh = 2 ticks: half a tic
        {3 * k, 60, 32768},
        {4 * k, 60, 65536},        // a whole tic
        {9 * k, 60, 65536},        // late: held at the tic's state
        {k, 144, 13653},           // one 144 Hz refresh is 120/144 of a tick
        {2 * k, 144, 27306},       // two refreshes: 2 x 65536 x 30 / 144
        {4 * k - 1, 144, 54613},
        {2 * k, 0, 32768},         // no known rate: 60
        {2 * k, -1, 32768},
        {-5 * k, 60, 0},           // a clock behind the tic
    };
    for (const Case &c : kCases)
        EXPECT_EQ(InterpolationFraction(int64_t(c.ticksQ16) << 16, c.hz), c.want) << c.ticksQ16 << " at " << c.hz;

    // Paused, the picture stays on the last tic's state however far the clock has gone.
    const double savedRate = refreshRate;
    refreshRate            = 60.0;
    lastTicClock           = {};
    engineClock            = {2, int64_t(2) << 32};
    EXPECT_EQ(FrameFraction(), 32768);
    refreshRate = 144.0;
    EXPECT_EQ(FrameFraction(), 27306);
    refreshRate = -1.0;
    EXPECT_EQ(FrameFraction(), 32768);
    bPaused = 1;
    EXPECT_EQ(FrameFraction(), 65536);
    bPaused     = 0;
    engineClock = {};
    refreshRate = savedRate;
}

TEST_F(ScreenDrawTest, HudTileCornersAndFlags)
{
    constexpr int16_t kTile = 300;
    tileSizes[kTile]          = {21, 10};
    tileAnims[kTile]          = {};
    tileAnims[kTile].xOffset  = 3;
    tileAnims[kTile].yOffset  = 2;
    tileAnims[kTile].speedType = TILEANIM_FORWARD | 5;
    viewWindowX1 = 4, viewWindowY1 = 5, viewWindowX2 = 300, viewWindowY2 = 190;
    struct Case {
        uint8_t flags;
        int32_t dx, dy;
        int16_t angle;
        int32_t renderFlags;
    };
    const Case kCases[] = {
        {0x00, 0, 0, 0, 0x10},
        {0x01, -10 - 3, -(5 + 2), 0, 0x10},           // centred: -(w/2) - ox, -(h/2 + oy)
        {0x09, 3 - 10 + 21, -(5 + 2), 1024, 0x14},    // centred and mirrored: ox - w/2 + w
        {0x08, 21, 0, 1024, 0x14},
        {0x10, 0, 10, 0, 0x14},
        {0x18, 21, 10, 1024, 0x10},                    // both mirrors: half a turn, no flip
        {0x02, 0, 0, 0, 0x12},
        {0x04, 0, 0, 0, 0x11},
        {0x07, -13, -7, 0, 0x13},
    };
    for (const Case &c : kCases) {
        calls.clear();
        DrawHudTile(100, 50, kTile, -3, c.flags, 0);
        ASSERT_EQ(calls.size(), 1u);
        const TileCall &t = calls[0];
        EXPECT_EQ(t.x, (100 + c.dx) << 16) << int(c.flags);
        EXPECT_EQ(t.y, (50 + c.dy) << 16) << int(c.flags);
        EXPECT_EQ(t.angle, c.angle) << int(c.flags);
        EXPECT_EQ(t.flags, c.renderFlags) << int(c.flags);
        EXPECT_EQ(t.zoom, 65536);
        EXPECT_EQ(t.shade, -3);
        EXPECT_EQ(t.animDuringCall, 0) << "drawn unanimated";
        EXPECT_EQ(t.x1, 4);
        EXPECT_EQ(t.y2, 190);
    }
    EXPECT_EQ(tileAnims[kTile].speedType, TILEANIM_FORWARD | 5) << "animation restored";
}

TEST_F(ScreenDrawTest, GameFontText)
{
    EXPECT_EQ(GetGameTextWidth(""), 0);
    EXPECT_EQ(DrawGameText(17, 9, "", 0), 17);
    EXPECT_TRUE(calls.empty());

    // "AB": glyph widths 3 + c % 4 plus one column each.
    const int32_t wA = 3 + 'A' % 4, wB = 3 + 'B' % 4;
    EXPECT_EQ(GetGameTextWidth("AB"), wA + 1 + wB + 1);
    EXPECT_EQ(DrawGameText(10, 20, "AB", 2), 10 + wA + 1 + wB + 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].tile, kGlyphBase + 'A' - 32);
    EXPECT_EQ(calls[0].x, 10 << 16);
    EXPECT_EQ(calls[1].x, (10 + wA + 1) << 16);
    EXPECT_EQ(calls[1].flags, 0x12) << "placed in the layout";

    // Characters the font does not have are skipped, not looked up past its frames.
    calls.clear();
    const char odd[] = {'A', '\n', char(0xC3), 'a', char(31), 'B', 0};
    EXPECT_EQ(GetGameTextWidth(odd), wA + 1 + wB + 1);
    DrawGameText(0, 0, odd, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].tile, kGlyphBase + 'B' - 32);

    // Lines at the screen's edges.
    struct Edge {
        int32_t y;
        bool    drawn;
    };
    for (const Edge &e : {Edge{-16, false}, Edge{-15, true}, Edge{199, true}, Edge{200, false}}) {
        calls.clear();
        DrawTextLine(0, e.y, "A", 0);
        EXPECT_EQ(!calls.empty(), e.drawn) << e.y;
    }
}

TEST_F(ScreenDrawTest, SmallFontCellsAreClippedToTheirPlace)
{
    xdim = 320;
    ydim = 240;   // a 4:3 screen of square pixels: layout x is screen x, layout y scales by 1.2
    const int32_t savedAspect = screenTileYXAspect, savedOffset = screenTileYOffset;
    screenTileYXAspect = 65536;
    screenTileYOffset  = 0;
    DrawSmallFontText(0, 0, "S!", kSmallFontTile);
    screenTileYXAspect = savedAspect;
    screenTileYOffset  = savedOffset;
    ASSERT_EQ(calls.size(), 2u);
    // The font tile is moved so that the character's cell lands on its place, and clipped to
    // that cell. The layout's origin lands half a pixel into pixel (0, 0), and 8 layout rows
    // are 9.6 screen rows: the cell covers rows 0 to 9 (a pixel shows what lies at its far
    // edge).
    EXPECT_EQ(calls[0].x, -('S' % 16) * 8 << 16);
    EXPECT_NEAR(calls[0].y, -('S' / 16) * 8 << 16, 64);
    EXPECT_EQ(calls[0].flags, 0x9A);
    EXPECT_EQ(calls[0].x1, 0);
    EXPECT_EQ(calls[0].y1, 0);
    EXPECT_EQ(calls[0].x2, 7);
    EXPECT_EQ(calls[0].y2, 9);
    EXPECT_EQ(calls[1].x, (8 - ('!' % 16) * 8) << 16);
    EXPECT_EQ(calls[1].x1, 8);
    EXPECT_EQ(calls[1].x2, 15);
}

// Each small-font call, drawn by the real renderer without its clip: the character's cell
// (the one colour of the font tile that is that character's) must fill exactly the clip
// rectangle the call carries, on every screen shape. Otherwise part of a neighbouring cell
// shows inside the clip, or part of the character is cut off.
TEST_F(ScreenDrawTest, SmallFontCellsLandOnTheirClipOnEveryScreenShape)
{
    struct Screen {
        int32_t w, h;
        const char *what;
    };
    const Screen kScreens[] = {{1280, 720, "16:9"}, {1024, 768, "4:3"}, {1280, 1024, "5:4"},
                               {800, 800, "1:1"},   {600, 800, "portrait"}, {320, 200, "320x200"}};
    const int32_t savedX = xdim, savedY = ydim, savedXres = xres, savedYres = yres;
    const int32_t savedAspect = screenTileYXAspect, savedOffset = screenTileYOffset;
    const int32_t savedRange = viewingRange, savedYX = viewYXAspect;
    const int32_t window[4] = {viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2};
    screenTileYXAspect = 65536;
    screenTileYOffset  = 0;
    engineBuildTables();   // the sine table the renderer turns tiles with

    // The font: 16 x 16 cells of 8 x 8, cell c all colour c (character 255 would be clear).
    RenderTestPalette palette;
    RenderTestTiles   tiles;
    uint8_t          *font = tiles.add(kSmallFontTile, 128, 128);
    for (int32_t col = 0; col < 128; col++)
        for (int32_t row = 0; row < 128; row++) font[col * 128 + row] = uint8_t((row / 8) * 16 + col / 8);

    const char kText[] = "MOUSE AIMING OFF X -12345 Y 678 ~#@[]{}|qjgy";
    for (const Screen &screen : kScreens) {
        RenderKitFrame frame;
        frame.make(screen.w, screen.h);
        // The aspect the game leaves set while it draws the overlay over the 3D view, and
        // square pixels as on the screens without a 3D view.
        for (const int32_t yxAspect : {int32_t((int64_t(screen.h) << 19) / (int64_t(screen.w) * 5)), 65536}) {
            renderSetViewAspect(65536, yxAspect);
            // The status message's place (and the typed command line's), the coordinates line's
            // in the middle, and the snake camera's caption.
            struct Line {
                int32_t     x, y;
                const char *text;
                bool        caption;
            };
            const Line kLines[] = {{0, 0, kText, false}, {screen.w / 2, 11, kText, false},
                                   {0, 0, "S E R P E N T   C A M", true}};
            for (const Line &line : kLines) {
                SCOPED_TRACE(testing::Message() << screen.what << " " << screen.w << "x" << screen.h << ", aspect "
                                                << yxAspect << ", from (" << line.x << ", " << line.y << ")");
                calls.clear();
                if (line.caption) DrawSnakeCamCaption();
                else DrawSmallFontText(line.x, line.y, line.text, kSmallFontTile);
                ASSERT_EQ(calls.size(), strlen(line.text));
                EXPECT_EQ(calls[0].x1, line.x) << "the text starts on the pixel asked for";
                EXPECT_EQ(calls[0].y1, line.y);
                for (size_t i = 0; i < calls.size(); i++) {
                    const TileCall &call = calls[i];
                    const uint8_t   c    = uint8_t(line.text[i]);
                    SCOPED_TRACE(testing::Message() << "character " << i << " '" << line.text[i] << "'");
                    if (i > 0) {   // the cells follow each other without a gap or an overlap
                        EXPECT_EQ(call.x1, calls[i - 1].x2 + 1);
                        EXPECT_EQ(call.y1, calls[i - 1].y1);
                        EXPECT_EQ(call.y2, calls[i - 1].y2);
                    }
                    // Drawn and looked at around the clip, a margin wider than a cell.
                    const int32_t mx1 = std::max(call.x1 - 24, 0), mx2 = std::min(call.x2 + 24, xdim - 1);
                    const int32_t my1 = std::max(call.y1 - 24, 0), my2 = std::min(call.y2 + 24, ydim - 1);
                    if (mx1 > mx2 || my1 > my2) continue;
                    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(255));
                    videoBeginDrawing();
                    classicDrawScreenTile(call.x, call.y, call.zoom, call.angle, call.tile, call.shade, 0,
                                          call.flags, 0, 0, mx1, my1, mx2, my2);
                    videoEndDrawing();
                    int32_t inside = 0, outside = 0, wrongInside = 0;
                    for (int32_t y = my1; y <= my2; y++)
                        for (int32_t x = mx1; x <= mx2; x++) {
                            const bool inClip = x >= call.x1 && x <= call.x2 && y >= call.y1 && y <= call.y2;
                            const bool cell   = frame.pixels[size_t(y) * size_t(xdim) + size_t(x)] == c;
                            if (inClip && cell) inside++;
                            if (inClip && !cell) wrongInside++;
                            if (!inClip && cell) outside++;
                        }
                    if (call.x1 < xdim) { EXPECT_GT(inside, 0); }   // not run off the screen's right
                    EXPECT_EQ(wrongInside, 0) << "another cell shows inside the clip";
                    EXPECT_EQ(outside, 0) << "the character's cell reaches past its clip";
                }
            }
        }
        frame.release();
    }
    tiles.clear();
    xdim = savedX, ydim = savedY, xres = savedXres, yres = savedYres;
    screenTileYXAspect = savedAspect;
    screenTileYOffset  = savedOffset;
    renderAllocateBuffers();
    renderSetViewWindow(window[0], window[1], window[2], window[3]);
    renderSetViewAspect(savedRange, savedYX);
}

TEST_F(ScreenDrawTest, TilesComposedInsideTiles)
{
    constexpr int16_t kDest = 400, kSource = 401, kMissing = 402;
    std::vector<uint8_t> dest(6 * 5, 7), source = {1, 2, 255, 4, 5, 6};   // source 2 x 3
    tileSizes[kDest]   = {6, 5};
    tileSizes[kSource] = {2, 3};
    tileData[kDest]    = dest.data();
    tileData[kSource]  = source.data();
    BlitTileIntoTile(kSource, kDest, 1, 1);
    // Column-major: source column 0 (1, 2, 255) goes to column 1, rows 1..3; 255 is clear.
    EXPECT_EQ(dest[1 * 5 + 1], 1);
    EXPECT_EQ(dest[1 * 5 + 2], 2);
    EXPECT_EQ(dest[1 * 5 + 3], 7);
    EXPECT_EQ(dest[2 * 5 + 1], 4);
    EXPECT_EQ(dest[2 * 5 + 3], 6);
    // Reaching past the destination: only the part inside is written.
    std::vector<uint8_t> before = dest;
    BlitTileIntoTile(kSource, kDest, 5, 4);
    EXPECT_EQ(dest[5 * 5 + 4], 1);
    dest[5 * 5 + 4] = before[5 * 5 + 4];
    EXPECT_EQ(dest, before);
    BlitTileIntoTile(kSource, kDest, -2, -3);
    EXPECT_EQ(dest, before);
    // A destination that is not resident is left alone.
    tileSizes[kMissing] = {6, 5};
    tileData[kMissing]  = nullptr;
    BlitTileIntoTile(kSource, kMissing, 0, 0);
    EXPECT_EQ(DrawCharIntoTile(' ', kDest, 0, 0), 4);
    EXPECT_EQ(dest, before);
    tileData[kDest] = tileData[kSource] = nullptr;
    tileSizes[kDest] = tileSizes[kSource] = tileSizes[kMissing] = {0, 0};
}

TEST_F(ScreenDrawTest, ViewWindowAndBorderBandsCoverTheBorderExactly)
{
    constexpr int16_t kBack = 500;
    nBackgroundTile     = kBack;
    tileSizes[kBack]     = {64, 48};
    tileSizes[kBack + 1] = {64, 48};
    struct Screen {
        int32_t w, h;
    };
    for (const Screen s : {Screen{320, 200}, Screen{640, 480}, Screen{1024, 768}, Screen{1366, 768}}) {
        xdim = s.w;
        ydim = s.h;
        for (int32_t size = 0; size <= 14; size++) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " size " << size);
            nScreenSize = size;
            ResizeViewWindow();
            const int32_t width = nViewX2 - nViewX1 + 1, height = nViewY2 - nViewY1 + 1;
            EXPECT_EQ(width, s.w - s.w * size * 16 / 320);
            EXPECT_EQ(height, s.h * width / s.w);
            EXPECT_EQ(viewWindowX1, nViewX1);
            EXPECT_EQ(viewWindowY2, nViewY2);
            // Centred.
            EXPECT_LE(std::abs((nViewX1 - 0) - (s.w - 1 - nViewX2)), 1);
            EXPECT_LE(std::abs((nViewY1 - 0) - (s.h - 1 - nViewY2)), 1);

            calls.clear();
            DrawBorderIfNeeded();
            if (size == 0) {
                EXPECT_TRUE(calls.empty());
                continue;
            }
            // Every pixel outside the window is covered by exactly one clipped tile, every
            // pixel inside by none, and the checkering follows one grid.
            std::vector<uint8_t> cover(size_t(s.w) * s.h, 0);
            for (const TileCall &t : calls) {
                const int32_t tx = t.x >> 16, ty = t.y >> 16;
                EXPECT_EQ(t.tile, kBack + ((tx / 64 + ty / 48) & 1));
                EXPECT_EQ(t.flags, 0x58);
                EXPECT_EQ(t.shade, -32);
                for (int32_t y = std::max(ty, t.y1); y <= std::min(ty + 47, t.y2); y++)
                    for (int32_t x = std::max(tx, t.x1); x <= std::min(tx + 63, t.x2); x++) cover[size_t(y) * s.w + x]++;
            }
            int32_t wrong = 0;
            for (int32_t y = 0; y < s.h; y++)
                for (int32_t x = 0; x < s.w; x++) {
                    const bool inside = x >= nViewX1 && x <= nViewX2 && y >= nViewY1 && y <= nViewY2;
                    wrong += cover[size_t(y) * s.w + x] != (inside ? 0 : 1);
                }
            EXPECT_EQ(wrong, 0);
            // The renderer is back on the game window.
            EXPECT_EQ(viewWindowX1, nViewX1);
            EXPECT_EQ(viewWindowY1, nViewY1);
        }
    }
    nScreenSize = 0;
    nBackgroundTile = 0;
    tileSizes[kBack] = tileSizes[kBack + 1] = {0, 0};
}

TEST_F(ScreenDrawTest, FullScreenAndBackToTheWindow)
{
    xdim = 640;
    ydim = 480;
    nScreenSize = 5;
    ResizeViewWindow();
    SetFullScreenView();
    EXPECT_EQ(bViewWindowActive, 0);
    EXPECT_EQ(viewWindowX1, 0);
    EXPECT_EQ(viewWindowX2, 639);
    RestoreViewWindow();
    EXPECT_EQ(bViewWindowActive, 1);
    EXPECT_EQ(viewWindowX1, nViewX1);
    EXPECT_EQ(viewWindowY2, nViewY2);
    nScreenSize = 0;
}

}  // namespace
