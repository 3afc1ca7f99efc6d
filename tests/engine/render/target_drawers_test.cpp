// Every drawer that writes straight into the frame, called while tiles of shapes unlike the
// screen's are pushed as render targets (nested, popped, pushed again at random): points,
// sub-pixel and pattern lines, both text printers, the clears, the console background and the
// 2D view's clear and circles. Each call is repeated on a model of the target by a reference
// written from the drawing rules (here, or the test kit's for the 2D area's lines and circles),
// and every target's bytes must equal its model's, with the bytes around each tile untouched.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "drawref.h"
#include "osd_draw.h"
#include "palette.h"
#include "render_fixture.h"
#include "render_lines.h"
#include "render_map2d.h"
#include "render_target.h"
#include "render_text.h"

namespace {

constexpr int32_t kTileGuard = 4096;   // bytes kept around each tile's pixels, checked after every call
constexpr uint8_t kTileSentinel = 0xD7;

// One frame the drawers may write into: the fixture's screen or a pushed tile. Frame pixel
// (x, y) is model byte y * pitch + x; for a tile that is its column y, row x.
struct Level {
    std::vector<uint8_t> *model;
    int32_t               pitch, xdim, ydim;
    int32_t               x1, y1, x2, y2;   // the view window
};

struct Tile {
    int16_t              number;
    int32_t              width, height;   // as allocated
    std::vector<uint8_t> buffer;          // guard, pixels, guard
    std::vector<uint8_t> model;
    uint8_t             *pixels() { return buffer.data() + kTileGuard; }
};

struct TargetDrawersTest : RenderFixture {
    std::vector<uint8_t> screenModel;
    std::vector<Tile>    tileSet;
    std::vector<Level>   levels;   // levels[0] is the screen
    std::vector<uint8_t> blend = std::vector<uint8_t>(65536);
    uint8_t             *savedBlend = nullptr;
    int32_t              savedAreaHeight = 0, savedMode = 0;
    uint8_t              savedBlack = 0;

    void SetUp() override
    {
        RenderFixture::SetUp();
        makeFrame(320, 200);   // rows 352 bytes apart
        setWindow(0, 0, 319, 199);
        screenModel.assign(size_t(frameW) * frameH, kSentinel);
        levels = {{&screenModel, frameW, frameW, frameH, 0, 0, frameW - 1, frameH - 1}};
        for (int32_t i = 0; i < 65536; ++i) blend[size_t(i)] = uint8_t((i >> 8) * 7 + (i & 255) * 3 + 5);
        savedBlend = blendtable[0];
        blendtable[0] = blend.data();
        savedAreaHeight = map2dAreaHeight;
        savedMode = videoModeKind;
        savedBlack = colorBlack;
        linePattern = -1;
    }
    void TearDown() override
    {
        while (renderTargetDepth > 0) renderPopTargetTile();
        for (Tile &t : tileSet) tileData[t.number] = nullptr, tileSizes[t.number] = {0, 0};
        blendtable[0] = savedBlend;
        map2dAreaHeight = savedAreaHeight;
        videoModeKind = savedMode;
        colorBlack = savedBlack;
        linePattern = -1;
        RenderFixture::TearDown();
    }

    void addTile(int16_t number, int32_t width, int32_t height)
    {
        Tile t{number, width, height, std::vector<uint8_t>(size_t(width * height + 2 * kTileGuard), kTileSentinel),
               std::vector<uint8_t>(size_t(width * height), kTileSentinel)};
        tileSet.push_back(std::move(t));
    }
    // The tables point at the pixels once every tile is in place (the vector has stopped moving).
    void registerTiles()
    {
        for (Tile &t : tileSet) {
            tileData[t.number] = t.pixels();
            tileSizes[t.number] = {int16_t(t.width), int16_t(t.height)};
        }
    }

    // Pushes tile t at width x height; the level is modelled when the push is taken.
    void push(Tile &t, int32_t width, int32_t height)
    {
        int32_t const before = renderTargetDepth;
        renderPushTargetTile(t.number, width, height);
        if (renderTargetDepth == before) return;
        levels.push_back({&t.model, height, height, width, 0, 0, height - 1, width - 1});
    }
    void pop()
    {
        renderPopTargetTile();
        if (levels.size() > 1) levels.pop_back();
        if (renderTargetDepth == 0) renderTargetIsTile = 1;   // the fixture's screen is a frame of its own
    }
    void setViewWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        renderSetViewWindow(x1, y1, x2, y2);
        Level &l = levels.back();
        l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
    }

    // What every frame holds against its model; the first difference is reported.
    ::testing::AssertionResult framesMatch()
    {
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                bool const inside = x >= 0 && y >= 0 && x < frameW && y < frameH;
                uint8_t const want = inside ? screenModel[size_t(y * frameW + x)] : kSentinel;
                if (at(x, y) != want)
                    return ::testing::AssertionFailure() << "screen pixel " << x << "," << y << " is "
                                                         << int(at(x, y)) << ", want " << int(want);
            }
        for (Tile &t : tileSet) {
            int32_t const n = t.width * t.height;
            for (int32_t i = -kTileGuard; i < n + kTileGuard; ++i) {
                uint8_t const got = t.pixels()[i];
                uint8_t const want = i >= 0 && i < n ? t.model[size_t(i)] : kTileSentinel;
                if (got != want)
                    return ::testing::AssertionFailure() << "tile " << t.number << " byte " << i << " of " << n
                                                         << " is " << int(got) << ", want " << int(want);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // --- the reference drawers, on the current level's model ---------------------------------

    uint8_t &ref(int32_t x, int32_t y)
    {
        Level &l = levels.back();
        return (*l.model)[size_t(y * l.pitch + x)];
    }
    bool onFrame(int32_t x, int32_t y) const
    {
        Level const &l = levels.back();
        return x >= 0 && x < l.xdim && y >= 0 && y < l.ydim;
    }

    void refPoint(int32_t x, int32_t y, uint8_t colour)
    {
        if (onFrame(x, y)) ref(x, y) = colour;
    }

    // Ends in 1/4096 pixel, clipped to the window; each pixel sampled at 2047 within its cell
    // along the major axis; the pixel must lie in its column's open rows (the window's).
    void refSubPixelLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour)
    {
        Level const &l = levels.back();
        int64_t const L = int64_t(l.x1) * 4096, T = int64_t(l.y1) * 4096;
        int64_t const R = int64_t(l.x2 + 1) * 4096, B = int64_t(l.y2 + 1) * 4096;
        int64_t const dx = x2 - x1, dy = y2 - y1;
        if (dx >= 0) {
            if (x1 >= R || x2 < L) return;
            if (x1 < L) y1 += (L - x1) * dy / dx, x1 = L;
            if (x2 > R) y2 += (R - x2) * dy / dx, x2 = R;
        } else {
            if (x2 >= R || x1 < L) return;
            if (x2 < L) y2 += (L - x2) * dy / dx, x2 = L;
            if (x1 > R) y1 += (R - x1) * dy / dx, x1 = R;
        }
        if (dy >= 0) {
            if (y1 >= B || y2 < T) return;
            if (y1 < T) x1 += (T - y1) * dx / dy, y1 = T;
            if (y2 > B) x2 += (B - y2) * dx / dy, y2 = B;
        } else {
            if (y2 >= B || y1 < T) return;
            if (y2 < T) x2 += (T - y2) * dx / dy, y2 = T;
            if (y1 > B) x1 += (B - y1) * dx / dy, y1 = B;
        }
        auto plot = [&](int64_t c, int64_t r) {
            bool const open = c >= l.x1 && c <= l.x2 && r >= l.y1 && r <= l.y2;
            if (open && onFrame(int32_t(c), int32_t(r))) ref(int32_t(c), int32_t(r)) = colour;
        };
        if (std::llabs(dy) <= std::llabs(dx)) {
            if (dx == 0) return;
            int64_t const xs = dx > 0 ? x1 : x2, ys = dx > 0 ? y1 : y2, xe = dx > 0 ? x2 : x1;
            int64_t const slope = dy * 4096 / dx;
            int64_t       y = int64_t(int32_t(ys + ((((2047 - xs) & 4095) * slope) >> 12)));
            for (int64_t c = (xs + 2048) >> 12; c < (xe + 2048) >> 12; ++c, y += slope) plot(c, y >> 12);
        } else {
            int64_t const ys = dy > 0 ? y1 : y2, xs = dy > 0 ? x1 : x2, ye = dy > 0 ? y2 : y1;
            int64_t const slope = dx * 4096 / dy;
            int64_t       x = int64_t(int32_t(xs + ((((2047 - ys) & 4095) * slope) >> 12)));
            for (int64_t r = (ys + 2048) >> 12; r < (ye + 2048) >> 12; ++r, x += slope) plot(x >> 12, r);
        }
    }

    // The 2D area's drawers, through the test kit's references, on the current level's model.
    RefFrame refFrame()
    {
        Level &l = levels.back();
        return RefFrame{l.model->data(), l.pitch, l.xdim, l.ydim, map2dAreaHeight, blend.data()};
    }
    int32_t refPatternLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
    {
        RefFrame f = refFrame();
        return ::refPatternLine(f, x1, y1, x2, y2, colour);
    }
    void refCircle(int32_t x, int32_t y, int32_t radius, int32_t aspect, int32_t colour)
    {
        RefFrame f = refFrame();
        ::refCircle(f, x, y, radius, aspect, colour);
    }

    void refPrintText(int32_t x, int32_t y, int16_t colour, int16_t background, const std::string &text, bool small)
    {
        TextFont const &font = small ? textFont4x6 : textFont8x8;
        int32_t const   width = small ? 4 : 8, s = small ? 1 : 0;
        for (size_t i = 0; i < text.size(); ++i) {
            uint8_t const ch = uint8_t(text[i]);
            if (ch == '^' && i + 1 < text.size() && isdigit(uint8_t(text[i + 1]))) {
                int32_t value = 0, n = 0;
                while (n < 3 && i + 1 < text.size() && isdigit(uint8_t(text[i + 1]))) value = value * 10 + (text[++i] - '0'), ++n;
                if (colour != 0) colour = int16_t(value);
                continue;
            }
            if (x - s + width > levels.back().xdim) break;
            for (int32_t row = 0; row < 8; ++row)
                for (int32_t k = 0; k < width; ++k) {
                    int32_t const fx = x - s + k, fy = y + row;
                    if (!onFrame(fx, fy)) continue;
                    if (font.glyph[ch][row] & (1 << (7 - s - k)))
                        ref(fx, fy) = uint8_t(colour);
                    else if (background >= 0)
                        ref(fx, fy) = uint8_t(background);
                }
            x += width;
        }
    }

    // Plain text (no codes, no line feeds, no shadow).
    int32_t refColoredText(int32_t x, int32_t y, int16_t colour, int16_t background, const std::string &text, bool small)
    {
        Level const    &l = levels.back();
        int32_t const   rows = (y >= 0 && y + 7 >= l.ydim) ? l.ydim - y : 8;
        if (rows <= 0) return 0;
        TextFont const &font = small ? textFont4x6 : textFont8x8;
        int32_t const   width = small ? 4 : 8, s = small ? 1 : 0;
        int32_t const   bg = background < -1 ? -background : background;
        for (char c : text) {
            if (x >= 0)
                for (int32_t row = 0; row < rows; ++row)
                    for (int32_t k = 0; k < width && x - s + k < l.xdim; ++k) {
                        int32_t const fx = x - s + k, fy = y + row;
                        if (!onFrame(fx, fy)) continue;
                        uint8_t &pixel = ref(fx, fy);
                        if (font.glyph[uint8_t(c)][row] & (1 << (7 - s - k)))
                            pixel = uint8_t(colour);
                        else if (background < -1)
                            pixel = blend[size_t(pixel * 256 + uint8_t(bg))];
                        else if (background >= 0)
                            pixel = uint8_t(background);
                    }
            x += width;
            if (x >= l.xdim) break;
        }
        return x;
    }

    // Whole rows of the frame, every byte of each (a tile's rows are its pitch).
    void refFillRows(int32_t rows, uint8_t colour)
    {
        Level const &l = levels.back();
        for (int32_t y = 0; y < std::min(rows, l.ydim); ++y)
            for (int32_t x = 0; x < l.pitch; ++x) ref(x, y) = colour;
    }

    void refClearViewWindow(uint8_t colour)
    {
        Level const &l = levels.back();
        for (int32_t y = l.y1; y <= l.y2; ++y)
            for (int32_t x = l.x1; x <= l.x2; ++x) ref(x, y) = colour;
    }

};

std::string randomText(std::mt19937 &rng, bool codes)
{
    static const char kPlain[] = "AbcXyz0189 #%@!?.";
    static const char kCoded[] = "Ab^1^23^0^456^^x9";
    const char *alphabet = codes ? kCoded : kPlain;
    size_t const n = codes ? sizeof kCoded - 1 : sizeof kPlain - 1;
    std::string s(1 + rng() % 12, ' ');
    for (char &c : s) c = alphabet[rng() % n];
    return s;
}

// Every drawer, at random, through random pushes and pops of tiles whose shapes differ from
// the screen's and from each other's (a tile's rows are its height apart, the screen's 352).
TEST_F(TargetDrawersTest, EveryDrawerWritesOnlyItsTargetsPixels)
{
    struct Shape { int32_t width, height; };
    const Shape kShapes[] = {{64, 32}, {32, 64}, {200, 3}, {5, 317}, {150, 150}, {1, 1}};
    for (int32_t i = 0; i < int32_t(std::size(kShapes)); ++i) addTile(int16_t(700 + i), kShapes[i].width, kShapes[i].height);
    registerTiles();
    videoModeKind = 200;   // the view-window clear takes any colour
    std::mt19937 rng(78);
    int32_t drawnInTiles = 0;
    for (int32_t step = 0; step < 3000; ++step) {
        Level const &l = levels.back();
        auto below = [&](int32_t n) { return n > 0 ? int32_t(rng() % uint32_t(n)) : 0; };
        auto around = [&](int32_t n) { return below(n + 20) - 10; };   // a little past each edge
        uint8_t const colour = uint8_t(1 + below(200));
        int32_t const op = below(13);
        std::string what = "step " + std::to_string(step) + " op " + std::to_string(op) + " at depth " +
                           std::to_string(renderTargetDepth);
        if (op == 0 || (op == 1 && levels.size() == 1)) {
            Tile &t = tileSet[size_t(below(int32_t(tileSet.size())))];
            // Mostly the whole tile; sometimes fewer bytes of it, in another shape.
            int32_t w = t.width, h = t.height;
            if (rng() % 3 == 0) w = 1 + below(t.width), h = 1 + below(t.width * t.height / w);
            tileSizes[t.number] = {int16_t(t.width), int16_t(t.height)};   // a push keeps the last size
            push(t, w, h);
        } else if (op == 1) {
            pop();
        } else if (op == 2) {
            int32_t const x1 = below(l.xdim), y1 = below(l.ydim);
            setViewWindow(x1, y1, x1 + below(l.xdim - x1), y1 + below(l.ydim - y1));
        } else if (op == 3) {
            int32_t const x = around(l.xdim), y = around(l.ydim);
            renderPutPixel(x, y, colour);
            refPoint(x, y, colour);
        } else if (op == 4) {
            // Sub-pixel ends anywhere near the frame, some level, some steep.
            auto end = [&](int32_t n) { return int64_t(around(n)) * 4096 + below(4096); };
            int64_t const x1 = end(l.xdim), y1 = end(l.ydim);
            int64_t const x2 = rng() % 4 ? end(l.xdim) : x1 + below(3 * 4096), y2 = rng() % 5 ? end(l.ydim) : y1;
            renderDrawLineRaw(int32_t(x1), int32_t(y1), int32_t(x2), int32_t(y2), colour);
            refSubPixelLine(x1, y1, x2, y2, colour);
        } else if (op == 5 || op == 6) {
            map2dAreaHeight = rng() % 4 ? l.ydim - below(l.ydim) : l.ydim + 30;
            linePattern = rng() % 3 ? -1 : int32_t(rng());
            int32_t const x1 = around(l.xdim), y1 = around(l.ydim), x2 = around(l.xdim), y2 = around(l.ydim);
            int32_t const c = rng() % 4 ? colour : -int32_t(colour);
            int32_t const got = renderDrawPatternLine(x1, y1, x2, y2, c);
            ASSERT_EQ(got, refPatternLine(x1, y1, x2, y2, c)) << what;
            linePattern = -1;
        } else if (op == 7) {
            bool const small = rng() % 2;
            std::string const text = randomText(rng, rng() % 2);
            int32_t const x = small ? 1 + below(l.xdim) : below(l.xdim), y = below(std::max(l.ydim - 7, 1));
            int16_t const bg = rng() % 2 ? int16_t(-1) : int16_t(below(256));
            int16_t const fg = rng() % 4 ? int16_t(colour) : int16_t(0);
            renderPrintText(x, y, fg, bg, text.c_str(), uint8_t(small));
            refPrintText(x, y, fg, bg, text, small);
        } else if (op == 8) {
            bool const small = rng() % 2;
            std::string const text = randomText(rng, false);
            int32_t const x = around(l.xdim), y = around(l.ydim);
            int16_t const bg = int16_t(rng() % 3 == 0 ? -1 : rng() % 2 ? -2 - below(250) : below(256));
            int32_t const got = renderPrintColoredText(x, y, int16_t(colour), bg, text.c_str(), small ? 1 : 0);
            ASSERT_EQ(got, refColoredText(x, y, int16_t(colour), bg, text, small)) << what;
        } else if (op == 9 && levels.size() > 1) {
            // Whole-frame fills reach the bytes past the screen's width; on the fixture's
            // screen those are its guard bands, so only tiles get them.
            switch (below(3)) {
            case 0:
                renderClearScreen(colour);
                refFillRows(l.ydim, colour);
                break;
            case 1:
                map2dAreaHeight = l.ydim - below(40);
                map2dClearScreen();
                refFillRows(l.ydim - 25 > map2dAreaHeight ? l.ydim - 26 : l.ydim, 0);
                break;
            default: {
                colorBlack = colour;
                int32_t const rows = below(12);
                videoBeginDrawing();
                OSD_FillBackground(80, rows);
                videoEndDrawing();
                refFillRows(8 * rows + 8, colour);
            }
            }
        } else if (op == 10) {
            renderClearViewWindow(colour);
            refClearViewWindow(colour);
        } else if (op == 11 || op == 12) {
            map2dAreaHeight = l.ydim - below(l.ydim / 2 + 1);
            linePattern = rng() % 3 ? -1 : int32_t(rng());
            int32_t const x = around(l.xdim), y = around(l.ydim), r = below(40) - 5;
            if (op == 11) {
                map2dDrawCircle(x, y, r, 16384, colour);
                refCircle(x, y, r, 16384, colour);
            } else {
                int32_t const aspect = 4096 + below(30000);
                map2dDrawCircle(x, y, r, aspect, colour);
                refCircle(x, y, r, aspect, colour);
            }
            linePattern = -1;
        }
        drawnInTiles += op >= 3 && levels.size() > 1;
        ASSERT_TRUE(framesMatch()) << what;
    }
    EXPECT_GT(drawnInTiles, 1000);
}

}  // namespace
