// Screen-tile drawing against a float inverse mapping written here from the tile's forward
// placement (corner, edges turned by the angle and scaled by the zoom and aspect): exact
// for quarter turns at power-of-two zooms, within one texel otherwise. Also the clip
// rectangle, the view's column limits, the guard bands, the fast path against the general
// path byte for byte, the transform's edge cases and the translucency choices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine.h"
#include "palette.h"
#include "render_fixture.h"
#include "render_screentile.h"
#include "render_texture.h"
#include "renderkit.h"

namespace {

constexpr int16_t kColumnsTile = 50, kRowsTile = 51, kHolesTile = 52, kPlainTile = 53;

struct Placement {
    int32_t x, y, zoom;
    int16_t angle;
    int32_t flags;
    int32_t clip[4];
};

struct ScreenTileTest : RenderFixture {
    std::vector<uint8_t> blend0 = std::vector<uint8_t>(65536);
    uint8_t *savedBlend0 = nullptr;

    void SetUp() override
    {
        RenderFixture::SetUp();
        for (int32_t i = 0; i < 65536; ++i) blend0[size_t(i)] = uint8_t(i * 7 + (i >> 8));
        savedBlend0 = blendtable[0];
        blendtable[0] = blend0.data();
        curBlendTable = -1;
    }
    void TearDown() override
    {
        blendtable[0] = savedBlend0;
        curBlendTable = -1;
        classicScreenTileUseGeneralPath(0);
        numAlphaTables = 0;
        screenTileYXAspect = 65536;
        screenTileYOffset = 0;
        RenderFixture::TearDown();
    }

    void clearFrame() { std::fill(frame.begin(), frame.end(), kSentinel); }

    void draw(const Placement &p, int16_t tile, uint8_t alpha = 0, uint8_t blend = 0)
    {
        videoBeginDrawing();
        classicDrawScreenTile(p.x, p.y, p.zoom, p.angle, tile, 0, 0, p.flags, alpha, blend, p.clip[0], p.clip[1],
                              p.clip[2], p.clip[3]);
        videoEndDrawing();
    }

    // The same tile size twice, texels telling their column and their row.
    void addCodingTiles(int32_t w, int32_t h, int8_t xOffset, int8_t yOffset)
    {
        tiles.addColumns(kColumnsTile, w, h);
        tiles.addRows(kRowsTile, w, h);
        for (int16_t t : {kColumnsTile, kRowsTile}) tileAnims[t].xOffset = xOffset, tileAnims[t].yOffset = yOffset;
    }

    bool guardsUntouched() const
    {
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x)
                if ((x < 0 || y < 0 || x >= frameW || y >= frameH) && at(x, y) != kSentinel) return false;
        return true;
    }
};

// Where the sample point of pixel (c, r) falls in the tile, from the forward placement in
// doubles; the sine table's values stand for the angle.
struct Reference {
    double px, py, ax, ay, bx, by, ox, oy;
    int32_t w, h;
    bool flip;

    Reference(const Placement &p, int32_t w_, int32_t h_, int8_t xOffset, int8_t yOffset, double xyAspect)
        : w(w_), h(h_), flip(p.flags & 0x4)
    {
        double const cs = sineTable[(p.angle + 512) & 2047] / 16384.0, sn = sineTable[p.angle & 2047] / 16384.0;
        double const z = p.zoom / 65536.0;
        px = p.x / 65536.0, py = p.y / 65536.0;
        ax = cs * z * xyAspect, ay = sn * z;    // one texel along a row of the tile
        bx = -sn * z * xyAspect, by = cs * z;   // one texel down a column
        ox = (p.flags & 0x10) ? 0 : xOffset + w / 2;
        oy = (p.flags & 0x10) ? 0 : yOffset + h / 2;
        if (flip) oy = h - oy;
    }
    void texel(int32_t c, int32_t r, double *u, double *v) const
    {
        double const dx = c + 65535.0 / 65536.0 - px, dy = r + 65535.0 / 65536.0 - py;
        double const det = ax * by - ay * bx;
        *u = (dx * by - dy * bx) / det + ox;
        *v = (ax * dy - ay * dx) / det + oy;
    }
    bool inside(double u, double v) const { return u >= 0 && u < w && v >= 0 && v < h; }
    int32_t row(double v) const { return flip ? h - 1 - int32_t(std::floor(v)) : int32_t(std::floor(v)); }
    // Texels one pixel covers along u and along v.
    double marginU() const { return (std::fabs(by) + std::fabs(bx)) / std::fabs(ax * by - ay * bx); }
    double marginV() const { return (std::fabs(ax) + std::fabs(ay)) / std::fabs(ax * by - ay * bx); }
};

bool inClip(const Placement &p, int32_t x, int32_t y)
{
    return x >= p.clip[0] && x <= p.clip[2] && y >= p.clip[1] && y <= p.clip[3];
}

TEST_F(ScreenTileTest, QuarterTurnsAtPowerOfTwoZoomsMatchTheFloatMappingExactly)
{
    addCodingTiles(37, 23, 3, -2);
    std::mt19937 rng(11);
    int32_t cases = 0;
    for (int16_t angle : {0, 512, 1024, 1536})
        for (int32_t zoom : {32768, 65536, 131072, 262144})
            for (int32_t flags : {0x48, 0x4C, 0x58, 0x5C}) {
                Placement p{int32_t(rng() % (180 << 16)) + (10 << 16), int32_t(rng() % (130 << 16)) + (10 << 16), zoom,
                            angle, flags, {int32_t(rng() % 40), int32_t(rng() % 30), 199 - int32_t(rng() % 40),
                                           149 - int32_t(rng() % 30)}};
                clearFrame();
                draw(p, kColumnsTile);
                std::vector<uint8_t> const columns = frame;
                clearFrame();
                draw(p, kRowsTile);
                ASSERT_TRUE(guardsUntouched());
                Reference const ref(p, 37, 23, 3, -2, 1.0);
                int32_t written = 0;
                for (int32_t y = 0; y < frameH; ++y)
                    for (int32_t x = 0; x < frameW; ++x) {
                        double u, v;
                        ref.texel(x, y, &u, &v);
                        bool const expected = inClip(p, x, y) && ref.inside(u, v);
                        uint8_t const col = columns[size_t((y + kGuard) * pitch + x + kGuard)], row = at(x, y);
                        ASSERT_EQ(row != kSentinel, expected) << "pixel " << x << "," << y << " angle " << angle
                                                              << " zoom " << zoom << " flags " << flags;
                        if (!expected) continue;
                        written++;
                        ASSERT_EQ(col, int32_t(std::floor(u))) << x << "," << y << " angle " << angle;
                        ASSERT_EQ(row, ref.row(v)) << x << "," << y << " angle " << angle;
                    }
                if (written) cases++;
            }
    EXPECT_GT(cases, 50);
}

// Tiles placed on pixel boundaries and one 1/65536 pixel either side, upright and turned,
// against clip rectangles whose right and bottom edges the tile reaches exactly, stops one
// short of or starts on: the pixel's sample point, 1/65536 before its right and bottom
// edges, takes the texel it lies in (a tile starting on a boundary shows texel 0 in its
// first column, one starting 1/65536 later shows it there too, one starting 1/65536 sooner
// shows texel 1), and the last column and row of the clip rectangle are drawn.
TEST_F(ScreenTileTest, TilesOnPixelBoundariesAndClipEdges)
{
    addCodingTiles(37, 23, 3, -2);
    constexpr int32_t P = 65536;
    // Top-left origin: columns 20..56 and rows 30..52 when placed at (20, 30).
    const Placement cases[] = {
        {20 * P, 30 * P, P, 0, 0x58, {0, 0, 199, 149}},
        {20 * P + 1, 30 * P + 1, P, 0, 0x58, {0, 0, 199, 149}},
        {20 * P - 1, 30 * P - 1, P, 0, 0x58, {0, 0, 199, 149}},
        {20 * P, 30 * P, P, 0, 0x5C, {0, 0, 199, 149}},
        {20 * P, 30 * P, 2 * P, 0, 0x58, {0, 0, 199, 149}},
        {20 * P, 30 * P, P, 0, 0x58, {20, 30, 56, 52}},    // the clip's right and bottom edges reached
        {20 * P, 30 * P, P, 0, 0x58, {25, 35, 55, 51}},    // one short of them
        {20 * P, 30 * P, P, 0, 0x48, {0, 0, 56, 52}},      // centred, offsets: the tile ends earlier
        {56 * P, 52 * P, P, 0, 0x58, {20, 30, 56, 52}},    // starting on the clip's last column and row
        {57 * P, 53 * P, P, 0, 0x58, {20, 30, 56, 52}},    // starting past them
        {20 * P, 30 * P, P, 0, 0x58, {57, 53, 100, 100}},  // ending where the clip starts
        {60 * P, 70 * P, P, 512, 0x58, {0, 0, 199, 149}},
        {60 * P, 70 * P, P, 1024, 0x58, {0, 0, 199, 149}},
        {60 * P, 70 * P, P, 1536, 0x58, {0, 0, 199, 149}},
        {60 * P, 70 * P, P, 1024, 0x58, {37, 47, 60, 70}},  // turned to end on the clip's corner
        {60 * P + 1, 70 * P + 1, P, 1024, 0x5C, {0, 0, 199, 149}},
    };
    int32_t n = 0;
    for (const Placement &p : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n++);
        for (int32_t general : {0, 1}) {
            classicScreenTileUseGeneralPath(general);
            clearFrame();
            draw(p, kColumnsTile);
            std::vector<uint8_t> const columns = frame;
            clearFrame();
            draw(p, kRowsTile);
            ASSERT_TRUE(guardsUntouched());
            Reference const ref(p, 37, 23, 3, -2, 1.0);
            int32_t written = 0, wanted = 0;
            for (int32_t y = 0; y < frameH; ++y)
                for (int32_t x = 0; x < frameW; ++x) {
                    double u, v;
                    ref.texel(x, y, &u, &v);
                    bool const expected = inClip(p, x, y) && ref.inside(u, v);
                    uint8_t const col = columns[size_t((y + kGuard) * pitch + x + kGuard)], row = at(x, y);
                    wanted += expected;
                    ASSERT_EQ(row != kSentinel, expected) << "pixel " << x << "," << y << " general " << general;
                    if (!expected) continue;
                    written++;
                    ASSERT_EQ(col, int32_t(std::floor(u))) << x << "," << y << " general " << general;
                    ASSERT_EQ(row, ref.row(v)) << x << "," << y << " general " << general;
                }
            EXPECT_EQ(written, wanted);
        }
    }
    classicScreenTileUseGeneralPath(0);
}

// Any angle and zoom, with and without the aspect correction: every pixel written reads
// within one texel of the float mapping, pixels well inside are written, pixels well
// outside are not.
TEST_F(ScreenTileTest, AnyAngleAndZoomStaysWithinOneTexel)
{
    addCodingTiles(29, 41, -4, 5);
    std::mt19937 rng(5);
    for (int32_t n = 0; n < 120; ++n) {
        int32_t const flags = (n % 3 == 0 ? 0x48 : n % 3 == 1 ? 0x40 : 0x440) | (rng() % 2 ? 0x4 : 0) | (rng() % 4 ? 0 : 0x10);
        Placement p{int32_t(rng() % (240 << 16)) - (20 << 16), int32_t(rng() % (190 << 16)) - (20 << 16),
                    int32_t(15000 + rng() % 300000), int16_t(rng() % 2048), flags, {0, 0, 199, 149}};
        // Column limits of the view count without flag 0x8: a window over the whole frame.
        setWindow(0, 0, 199, 149);
        double const aspect = (flags & 0x8) ? 1.0 : (flags & 0x400) ? viewXYAspect / 65536.0 : 54613 / 65536.0;
        clearFrame();
        draw(p, kColumnsTile);
        std::vector<uint8_t> const columns = frame;
        clearFrame();
        draw(p, kRowsTile);
        ASSERT_TRUE(guardsUntouched());
        Reference const ref(p, 29, 41, -4, 5, aspect);
        double const mu = ref.marginU(), mv = ref.marginV();
        for (int32_t y = 0; y < frameH; ++y)
            for (int32_t x = 0; x < frameW; ++x) {
                double u, v;
                ref.texel(x, y, &u, &v);
                bool const wellInside = u >= mu && u < 29 - mu && v >= mv && v < 41 - mv;
                bool const wellOutside = u < -mu || u >= 29 + mu || v < -mv || v >= 41 + mv;
                bool const written = at(x, y) != kSentinel;
                ASSERT_FALSE(wellInside && !written) << n << ": " << x << "," << y << " left out";
                ASSERT_FALSE(wellOutside && written) << n << ": " << x << "," << y << " written";
                if (!written) continue;
                double const cu = std::clamp(u, 0.0, 28.999), cv = std::clamp(v, 0.0, 40.999);
                uint8_t const col = columns[size_t((y + kGuard) * pitch + x + kGuard)];
                ASSERT_LE(std::abs(col - int32_t(std::floor(cu))), 1) << n << ": " << x << "," << y;
                ASSERT_LE(std::abs(at(x, y) - ref.row(cv)), 1) << n << ": " << x << "," << y;
                ASSERT_LT(col, 29);
                ASSERT_LT(at(x, y), 41);
            }
    }
}

TEST_F(ScreenTileTest, NothingOutsideTheClipRectangleOrTheViewColumnLimits)
{
    tiles.add(kPlainTile, 64, 64, kRenderTestTileColour);
    std::mt19937 rng(3);
    for (int32_t n = 0; n < 60; ++n) {
        // A ragged view: each column open over its own rows.
        for (int32_t x = 0; x < frameW; ++x) {
            int32_t const a = int32_t(rng() % 150), b = int32_t(rng() % 151);
            viewColumnTop[x] = int16_t(std::min(a, b)), viewColumnBottom[x] = int16_t(std::max(a, b));
        }
        int32_t const flags = (n & 1 ? 0x8 : 0) | (n & 2 ? 0x40 : 0) | (n & 4 ? 0x1 : 0);
        int32_t const x1 = int32_t(rng() % 120), y1 = int32_t(rng() % 100);
        Placement p{int32_t(rng() % (200 << 16)), int32_t(rng() % (150 << 16)), int32_t(65536 + rng() % 400000),
                    int16_t(rng() % 2048), flags, {x1, y1, x1 + int32_t(rng() % 80), y1 + int32_t(rng() % 50)}};
        clearFrame();
        draw(p, kPlainTile);
        ASSERT_TRUE(guardsUntouched());
        for (int32_t y = 0; y < frameH; ++y)
            for (int32_t x = 0; x < frameW; ++x) {
                if (at(x, y) == kSentinel) continue;
                ASSERT_TRUE(inClip(p, x, y)) << n << ": " << x << "," << y;
                if (!(flags & 0x8)) {
                    ASSERT_TRUE(y >= viewColumnTop[x] && y < viewColumnBottom[x]) << n << ": " << x << "," << y;
                }
            }
    }
}

// Upright and half-turned tiles up to 256 rows go through the four-column wall loops; the
// per-column loops must give the same frame.
TEST_F(ScreenTileTest, FastPathEqualsGeneralPath)
{
    std::mt19937 rng(17);
    int32_t drawn = 0;
    for (int32_t n = 0; n < 150; ++n) {
        int32_t const w = 1 + int32_t(rng() % 90), h = 1 + int32_t(rng() % 256);
        RenderTestTile const source(w, h, uint32_t(n), true);
        std::copy(source.pixels.begin(), source.pixels.end(), tiles.add(kHolesTile, w, h));
        tileAnims[kHolesTile].xOffset = int8_t(rng() % 21) - 10;
        tileAnims[kHolesTile].yOffset = int8_t(rng() % 21) - 10;
        for (int32_t x = 0; x < frameW; ++x) {
            int32_t const a = int32_t(rng() % 150), b = int32_t(rng() % 151);
            viewColumnTop[x] = int16_t(std::min(a, b)), viewColumnBottom[x] = int16_t(std::max(a, b));
        }
        int32_t const flags = int32_t(rng() % 2 ? 0x40 : 0) | int32_t(rng() % 2 ? 0x8 : 0) | int32_t(rng() % 2 ? 0x4 : 0) |
                              int32_t(rng() % 4 ? 0 : 0x10);
        int32_t const zoom = rng() % 4 == 0 ? int32_t(1000 + rng() % 30000) : int32_t(20000 + rng() % 600000);
        Placement p{int32_t(rng() % (260 << 16)) - (30 << 16), int32_t(rng() % (210 << 16)) - (30 << 16), zoom,
                    int16_t(rng() % 2 ? 0 : 1024), flags, {int32_t(rng() % 30), int32_t(rng() % 30), 199 - int32_t(rng() % 30), 149 - int32_t(rng() % 30)}};
        std::vector<uint8_t> frames[2];
        for (int32_t general = 0; general < 2; ++general) {
            classicScreenTileUseGeneralPath(general);
            clearFrame();
            draw(p, kHolesTile);
            frames[general] = frame;
        }
        classicScreenTileUseGeneralPath(0);
        ASSERT_EQ(frames[0], frames[1]) << "case " << n << " tile " << w << "x" << h << " flags " << flags;
        if (std::count(frames[0].begin(), frames[0].end(), kSentinel) != ptrdiff_t(frames[0].size())) drawn++;
    }
    EXPECT_GT(drawn, 100);
}

struct TransformCase {
    int32_t xdim, ydim, flags, x, y;
    int64_t wantX, wantY;   // 16.16, or -1 when the transform refuses
    int32_t wantYX, wantXY;
};

TEST_F(ScreenTileTest, TransformEdgeCases)
{
    const TransformCase cases[] = {
        // The virtual centre over the whole 640 x 480 screen, with and without the half shift.
        {640, 480, 0x2 | 0x8, 160 << 16, 100 << 16, 320 * 65536 + 32768, 240 * 65536 + 32768, 78643, 54613},
        {640, 480, 0x2 | 0x8 | 0x40000000, 160 << 16, 100 << 16, 640 * 65536 + 32768, 240 * 65536 + 32768, 78643, 54613},
        // Left-aligned on a wide screen: virtual x = 0 lands half a pixel in.
        {1920, 1080, 0x2 | 0x100, 0, 100 << 16, 32770, 540 * 65536 + 32768, 78643, 54613},
        // Right-aligned: virtual x = 320 lands half a pixel past the last column's start,
        // as x = 0 lands half a pixel into the first.
        {1920, 1080, 0x2 | 0x200, 320 << 16, 100 << 16, 1920 * 65536 + 32766, 540 * 65536 + 32768, 78643, 54613},
        // Centred 4:3 box.
        {1920, 1080, 0x2, 0, 100 << 16, 240 * 65536 + 32768, 540 * 65536 + 32768, 78643, 54613},
        // Full width: the height follows the width (a 1920 x 1440 box centred on 1080 rows:
        // virtual y = 0 near row -179.5; 78643 is 1.2 rounded, hence the 120 units).
        {1920, 1080, 0x2 | 0x8 | 0x300, 0, 0, 32768, -180 * 65536 + 32768 + 120, 78643, 54613},
        // Stretched: the view's own aspect.
        {1920, 1080, 0x2 | 0x8 | 0x400, 0, 100 << 16, 32768, 540 * 65536 + 32768, 65536, 65536},
        // Not in the virtual screen: position kept, aspect by the screen's shape.
        {1920, 1080, 0, 7 << 16, 9 << 16, 7 << 16, 9 << 16, 78643, 54613},
        {1280, 1024, 0, 7 << 16, 9 << 16, 7 << 16, 9 << 16, 65536, 65536},
        {1920, 1080, 0x400, 7 << 16, 9 << 16, 7 << 16, 9 << 16, 65536, 65536},
        // Positions whose results leave 32 bits are refused.
        {1920, 1080, 0x2 | 0x8, INT32_MAX, 100 << 16, -1, -1, 0, 0},
    };
    for (const TransformCase &c : cases) {
        makeFrame(c.xdim, c.ydim);
        setWindow(0, 0, c.xdim - 1, c.ydim - 1);
        int32_t x = c.x, y = c.y, zoom = 65536, yx = 0, xy = 0;
        int32_t const r = classicScaleScreenTile(&x, &y, &zoom, c.flags, c.xdim - 1, c.ydim - 1, &yx, &xy);
        if (c.wantX < 0) {
            EXPECT_EQ(r, -1) << c.xdim << "x" << c.ydim << " flags " << c.flags;
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(x, c.wantX) << c.xdim << "x" << c.ydim << " flags " << std::hex << c.flags;
        EXPECT_EQ(y, c.wantY) << c.xdim << "x" << c.ydim << " flags " << std::hex << c.flags;
        EXPECT_EQ(yx, c.wantYX) << c.xdim << "x" << c.ydim << " flags " << std::hex << c.flags;
        EXPECT_EQ(xy, c.wantXY) << c.xdim << "x" << c.ydim << " flags " << std::hex << c.flags;
    }
    // A scale of nothing is refused rather than divided by.
    screenTileYXAspect = 0;
    int32_t x = 0, y = 0, zoom = 65536, yx, xy;
    EXPECT_EQ(classicScaleScreenTile(&x, &y, &zoom, 0x2, 0, 0, &yx, &xy), -1);
}

// A tile of width 64 at zoom 1 on a 16:9 screen is narrowed by the 4:3 pixel aspect.
TEST_F(ScreenTileTest, SixteenByNineNarrowsTheTile)
{
    makeFrame(320, 180);
    setWindow(0, 0, 319, 179);
    tiles.add(kPlainTile, 64, 32, kRenderTestTileColour);
    draw({160 << 16, 90 << 16, 65536, 0, 0x40, {0, 0, 319, 179}}, kPlainTile);
    int32_t columns = 0;
    for (int32_t x = 0; x < frameW; ++x) columns += at(x, 90) != kSentinel;
    EXPECT_GE(columns, 53);
    EXPECT_LE(columns, 54);
}

// Placements the integer arithmetic cannot hold draw nothing and touch nothing.
TEST_F(ScreenTileTest, DegeneratePlacementsDrawNothing)
{
    tiles.add(kPlainTile, 200, 200, kRenderTestTileColour);
    const Placement cases[] = {
        {100 << 16, 75 << 16, 0x7FFF0000, 0, 0x48, {0, 0, 199, 149}},        // corners past 32 bits
        {100 << 16, 75 << 16, 0x7FFF0000, 300, 0x48, {0, 0, 199, 149}},
        {100 << 16, 75 << 16, 3, 0, 0x48, {0, 0, 199, 149}},                 // steps past 2^30
        {-(100 << 16), 75 << 16, 65536, 0, 0x48, {0, 0, 199, 149}},          // wholly left of the clip
        {100 << 16, 75 << 16, 65536, 0, 0x48, {150, 0, 120, 149}},           // empty clip
    };
    for (const Placement &p : cases) {
        clearFrame();
        draw(p, kPlainTile);
        EXPECT_EQ(std::count(frame.begin(), frame.end(), kSentinel), ptrdiff_t(frame.size())) << p.zoom;
    }
    // A view window one pixel wide scales a virtual-screen zoom to 0.
    setWindow(0, 0, 0, 0);
    clearFrame();
    draw({160 << 16, 100 << 16, 17, 0, 0x42, {0, 0, 199, 149}}, kPlainTile);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), kSentinel), ptrdiff_t(frame.size()));
}

// Flag 0x10 with the vertical flip puts the bottom-left corner at the position.
TEST_F(ScreenTileTest, TopLeftWithFlipAnchorsTheBottomLeftCorner)
{
    tiles.addRows(kRowsTile, 10, 8);
    draw({50 << 16, 60 << 16, 65536, 0, 0x5C, {0, 0, 199, 149}}, kRowsTile);
    EXPECT_EQ(at(50, 59), 0);   // the tile's top row ends just above the position
    EXPECT_EQ(at(50, 52), 7);
    EXPECT_EQ(at(59, 59), 0);
    EXPECT_EQ(at(50, 60), kSentinel);
    EXPECT_EQ(at(50, 51), kSentinel);
    EXPECT_EQ(at(49, 55), kSentinel);
    EXPECT_EQ(at(60, 55), kSentinel);
}

// Blend tables that name themselves and their operand order: the frame's sentinel with the
// tile's colour 7 reads n in one order and n + 100 in the other.
struct AlphaCase {
    int32_t alphaTables;
    uint8_t alpha;
    int32_t flags;
    int32_t want;   // the pixel drawn, or the sentinel for nothing
};

TEST_F(ScreenTileTest, AlphaChoosesTranslucencyAndOrder)
{
    std::vector<std::vector<uint8_t>> tables(129, std::vector<uint8_t>(65536, 0));
    uint8_t *saved[129];
    for (int32_t n = 0; n < 129; ++n) {
        tables[size_t(n)][size_t(kSentinel) * 256 + 7] = uint8_t(n);
        tables[size_t(n)][7 * 256 + kSentinel] = uint8_t(n + 100);
        saved[n] = blendtable[n];
        blendtable[n] = tables[size_t(n)].data();
    }
    tiles.add(kPlainTile, 8, 8, kRenderTestTileColour);
    const AlphaCase cases[] = {
        {0, 0, 0x40, 7},     {0, 84, 0x40, 7},      {0, 85, 0x40, 0},     {0, 168, 0x40, 0},
        {0, 169, 0x40, 100}, {0, 254, 0x40, 100},   {0, 255, 0x40, kSentinel},
        {0, 200, 0x41, 0},   // translucent already: alpha is not looked at
        {0, 0, 0x21, 100},   // reversed with the flag
        // 64 alpha tables: 128 / 255 x 128 rounds to 64, 192 / 255 x 128 to 96 (table 32 reversed),
        // 254 / 255 x 128 to 127 (table 1 reversed); 255 is not drawn; 1 / 255 x 128 rounds to 1.
        {64, 128, 0x40, 64}, {64, 192, 0x40, 132},  {64, 254, 0x40, 101}, {64, 255, 0x40, kSentinel},
        {64, 1, 0x40, 1},
    };
    for (const AlphaCase &c : cases) {
        numAlphaTables = uint8_t(c.alphaTables);
        curBlendTable = -1;
        clearFrame();
        draw({100 << 16, 75 << 16, 65536, 0, c.flags, {0, 0, 199, 149}}, kPlainTile, c.alpha);
        EXPECT_EQ(at(100, 75), c.want) << "alpha " << int32_t(c.alpha) << " tables " << c.alphaTables;
    }
    for (int32_t n = 0; n < 129; ++n) blendtable[n] = saved[n];
    curBlendTable = -1;
}

TEST_F(ScreenTileTest, DrawingMarksTheTile)
{
    tiles.add(kPlainTile, 8, 8, kRenderTestTileColour);
    tileLocks[kPlainTile] = 10;
    tileDrawnBits[kPlainTile >> 3] &= uint8_t(~(1 << (kPlainTile & 7)));
    draw({100 << 16, 75 << 16, 65536, 0, 0x40, {0, 0, 199, 149}}, kPlainTile);
    EXPECT_EQ(tileLocks[kPlainTile], 199);
    EXPECT_TRUE(tileDrawnBits[kPlainTile >> 3] & (1 << (kPlainTile & 7)));
}

// The kit's 320 x 40 status bar at the bottom of the virtual screen, over the whole screen:
// at 640 x 480 it fills the bottom 96 rows; at 1920 x 1080 the 4:3 box is centred, so it
// fills columns 240..1679 of the bottom 216 rows.
TEST_F(ScreenTileTest, StatusBarOverlayFillsTheBottomOfTheVirtualScreen)
{
    struct Screen {
        int32_t w, h, left, right, top, pastBorder;
    };
    for (const Screen &s : {Screen{640, 480, 0, 639, 384, 5}, Screen{1920, 1080, 240, 1679, 864, 10}}) {
        makeFrame(s.w, s.h);
        setWindow(0, 0, s.w - 1, s.h - 1);
        renderKitAddStatusBar(tiles, 70, 71);
        renderKitDrawOverlay(70, -1);
        for (int32_t y = 0; y < s.h; y += 7)
            for (int32_t x = 0; x < s.w; x += 3) {
                bool const inBar = x >= s.left && x <= s.right && y >= s.top;
                ASSERT_EQ(at(x, y) != kSentinel, inBar) << s.w << "x" << s.h << " at " << x << "," << y;
            }
        // The bar's left border is texels 0 and 1: 2 pixels a texel at 640, 4.5 at 1920.
        EXPECT_EQ(at(s.left, s.h - 20), 31);
        EXPECT_EQ(at(s.left + 3, s.h - 20), 31);
        EXPECT_NE(at(s.left + s.pastBorder, s.h - 20), 31);
        ASSERT_TRUE(guardsUntouched());
    }
}

}  // namespace
