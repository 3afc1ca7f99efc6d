// The overhead map: every pixel mapped back to the map point under it, through
// sectorContainsPoint to the floor and its texel (u along map x, v against map y, 16 map
// units a texel); the seen, parallaxed and room-over-room rules; floor sprites, their
// order and blending; the aspect after the call.
#include <algorithm>
#include <cmath>

#include "framelimit.h"
#include "geometry.h"
#include "palette.h"
#include "render_fixture.h"
#include "render_overhead.h"
#include "render_polygon.h"
#include "render_screen.h"
#include "render_texture.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"
#include "engine.h"

namespace {

int32_t flatShade(int32_t, int32_t) { return 0; }
uint8_t code(int32_t c, int32_t r) { return uint8_t(1 + (c & 7) * 10 + (r & 7)); }

struct OverheadTest : RenderFixture {
    void SetUp() override
    {
        RenderFixture::SetUp();
        renderShadeHook = flatShade;
        // Two rooms side by side; the first has a square hole (an inner loop).
        addSector({{{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}, {{768, 768}, {768, 1280}, {1280, 1280}, {1280, 768}}});
        addSector({{{2048, 0}, {4096, 0}, {4096, 2048}, {2048, 2048}}});
        linkPortals();
        uint8_t *p = tiles.add(70, 64, 64);
        for (int32_t c = 0; c < 64; ++c)
            for (int32_t r = 0; r < 64; ++r) p[c * 64 + r] = code(c, r);
        tiles.add(71, 32, 32, 100);
        sectors[0].floorpicnum = 70;
        sectors[1].floorpicnum = 71;
        memset(automapSectorBits, 0, sizeof automapSectorBits);
        renderBitSet(automapSectorBits, 0);
        renderBitSet(automapSectorBits, 1);
        r_usenewaspect = 1;
    }
    void TearDown() override
    {
        renderShadeHook = nullptr;
        rorSectorGroups[0][1] = rorSectorGroups[1][1] = -1;
        blendtable[0] = nullptr;
        RenderFixture::TearDown();
    }

    std::vector<uint8_t> draw(int32_t x, int32_t y, int32_t zoom, int16_t angle)
    {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawOverheadMap(x, y, zoom, angle);
        return frame;
    }

    // The map point under frame position (fx, fy) in pixels.
    void mapPoint(double fx, double fy, int32_t x, int32_t y, int32_t zoom, int16_t angle, double *mx, double *my) const
    {
        double const xv = double(sineTable[(-angle) & 2047]) * zoom, yv = double(sineTable[(1536 - angle) & 2047]) * zoom;
        double const X = fx * 4096 - xdim * 2048.0, Y = fy * 4096 - ydim * 2048.0;
        double const det = xv * xv + yv * yv;
        *mx = x + 65536.0 * (X * xv + Y * yv) / det;
        *my = y + 65536.0 * (Y * xv - X * yv) / det;
    }

    // Where map point (mx, my) falls on the tile of sector s, in texels, as its floor flags,
    // panning and alignment say: u along map x and v against map y, 16 units a texel (8
    // with flag 8); relative to the first wall, u along it from its first point and v
    // across it, stretched by the slope; flag 4 exchanges u and v, 0x10 and 0x20 mirror
    // them, and the panning bytes move them by 1/256 of the tile each.
    void floorTexel(int32_t s, double mx, double my, double *c, double *r) const
    {
        const SectorRecord &sec = sectors[s];
        double const unit = (sec.floorflags & 0x08) ? 8.0 : 16.0;
        double u = mx / unit, v = -my / unit;
        if (sec.floorflags & 0x40) {
            // The wall's length and the stretch as the table root gives them, the length's
            // inverse to 2^-20.
            const WallRecord &w = walls[sec.firstwall], &w2 = walls[w.nextpoint];
            double const dx = w2.x - w.x, dy = w2.y - w.y;
            double const inv = (1048576 / mathSqrtShifted(uint32_t(dx * dx + dy * dy))) / 1048576.0;
            double const px = mx - w.x, py = my - w.y;
            double const stretch = mathSqrtShifted(uint32_t(int32_t(sec.floorslope) * sec.floorslope + 16777216)) / 4096.0;
            u = (px * dx + py * dy) * inv / unit;
            v = (py * dx - px * dy) * inv / unit * stretch;
        }
        if (sec.floorflags & 0x04) std::swap(u, v);
        if (sec.floorflags & 0x10) u = -u;
        if (sec.floorflags & 0x20) v = -v;
        *c = u + sec.floorxpan * 64 / 256.0;
        *r = v + sec.floorypan * 64 / 256.0;
    }

    // The floor expected at frame position (fx, fy): 0 for a sector with the texel tile
    // (c and r give the texel), 100 for the one-colour tile, -1 for no seen floor.
    int32_t expected(double fx, double fy, int32_t x, int32_t y, int32_t zoom, int16_t angle, double *c, double *r,
                     int32_t *sector = nullptr) const
    {
        double mx, my;
        mapPoint(fx, fy, x, y, zoom, angle, &mx, &my);
        int32_t const ix = int32_t(std::floor(mx)), iy = int32_t(std::floor(my));
        for (int16_t s = 0; s < sectorCount; ++s) {
            if (!renderBitTest(automapSectorBits, s) || sectorContainsPoint(ix, iy, s) != 1) continue;
            if (sectors[s].floorpicnum != 70) return 100;
            floorTexel(s, mx, my, c, r);
            if (sector) *sector = s;
            return 0;
        }
        return -1;
    }

    struct View {
        int32_t x, y, zoom;
        int16_t angle;
    };
    struct Agreement {
        int32_t compared = 0, floorPixels = 0, wrong = 0;
    };
    // Every window pixel away from outlines against the floor expected under it: the texel
    // through the floor's shade row and palette, or the one colour. Loosely, any texel seen
    // within the pixel's square will do; strictly, the texel at the pixel's lower right
    // corner, where the fill takes it.
    Agreement compareFloors(const View &v, bool strict = false) const
    {
        Agreement a;
        for (int32_t fy = viewWindowY1; fy <= viewWindowY2; ++fy)
            for (int32_t fx = viewWindowX1; fx <= viewWindowX2; ++fx) {
                double c, r;
                int32_t sector = 0;
                int32_t const want = expected(fx + 0.5, fy + 0.5, v.x, v.y, v.zoom, v.angle, &c, &r, &sector);
                bool edge = false;
                // Outline points and clipped corners are rounded to whole subpixels:
                // two pixels either side of an outline are left out.
                for (int32_t oy = -2; oy <= 2 && !edge; ++oy)
                    for (int32_t ox = -2; ox <= 2 && !edge; ++ox) {
                        double c2, r2;
                        edge = expected(fx + 0.5 + ox, fy + 0.5 + oy, v.x, v.y, v.zoom, v.angle, &c2, &r2) != want;
                    }
                if (edge) continue;
                ++a.compared;
                uint8_t const got = at(fx, fy);
                if (want < 0) {
                    a.wrong += got != kSentinel;
                    continue;
                }
                ++a.floorPixels;
                if (want == 100) {
                    a.wrong += got != 100;
                    continue;
                }
                const SectorRecord &sec = sectors[sector];
                int32_t const pal = palookup[sec.floorpal] ? sec.floorpal : 0;
                const uint8_t *const shades = palette.shades(pal, std::clamp<int32_t>(sec.floorshade, 0, numShades - 1));
                // Give or take a tenth of a texel for the steps' rounding; strictly, a
                // sixth, as the texture's origin is kept to a sixteenth of a texel.
                bool match = false;
                double const from = strict ? 1 : 0, slack = strict ? 1 / 6.0 : 0.1;
                for (double sy = from; sy <= 1 && !match; sy += 0.5)
                    for (double sx = from; sx <= 1 && !match; sx += 0.5) {
                        double c2, r2;
                        if (expected(fx + sx, fy + sy, v.x, v.y, v.zoom, v.angle, &c2, &r2) != 0) continue;
                        for (double dc = -slack; dc <= slack + 1e-9 && !match; dc += slack)
                            for (double dr = -slack; dr <= slack + 1e-9 && !match; dr += slack) {
                                int32_t const cc = int32_t(std::floor(c2 + dc)) & 63, rr = int32_t(std::floor(r2 + dr)) & 63;
                                match = got == shades[code(cc, rr)];
                            }
                    }
                if (!match && a.wrong < 5) ADD_FAILURE() << fx << "," << fy << " got " << int(got) << " want " << c << "," << r;
                a.wrong += !match;
            }
        return a;
    }
};

TEST_F(OverheadTest, EveryPixelShowsTheFloorTexelUnderIt)
{
    const View views[] = {{600, 600, 16384, 0}, {1500, 1000, 9000, 300}, {2048, 900, 20000, 1101}, {800, 1400, 30000, 1700}};
    for (const View &v : views) {
        SCOPED_TRACE(testing::Message() << "angle " << v.angle << " zoom " << v.zoom);
        draw(v.x, v.y, v.zoom, v.angle);
        Agreement const a = compareFloors(v);
        EXPECT_GT(a.compared, viewWidth * viewHeight / 2);
        EXPECT_GT(a.floorPixels, 2000);
        EXPECT_EQ(a.wrong, 0) << "of " << a.compared;
        // Only the window is drawn.
        for (int32_t fy = -kGuard; fy < frameH + kGuard; ++fy)
            for (int32_t fx = -kGuard; fx < frameW + kGuard; ++fx)
                if (!inWindow(fx, fy)) {
                    ASSERT_EQ(at(fx, fy), kSentinel) << fx << "," << fy;
                }
    }
}

// The floor flags, panning, shade and palette of a room, and the alignment to its first
// wall (slanted here, the floor sloped), each turn the texture as the reference says.
TEST_F(OverheadTest, FloorFlagsPanningAndAlignmentTurnTheTexture)
{
    // A room of its own, its first wall from (5000, 0) towards (6500, 600).
    int16_t const room = addSector({{{5000, 0}, {6500, 600}, {6800, 2000}, {5100, 1800}}});
    sectors[room].floorpicnum = 70;
    renderBitSet(automapSectorBits, room);
    struct Case {
        const char *what;
        uint16_t flags;
        uint8_t xpan, ypan;
        int8_t shade;
        uint8_t pal;
        int16_t slope;
    };
    const Case cases[] = {
        {"exchanged", 0x04, 0, 0, 0, 0, 0},
        {"x-flipped", 0x10, 0, 0, 0, 0, 0},
        {"y-flipped", 0x20, 0, 0, 0, 0, 0},
        {"exchanged and both flipped", 0x34, 0, 0, 0, 0, 0},
        {"half-size texels", 0x08, 0, 0, 0, 0, 0},
        {"panned", 0, 40, 200, 0, 0, 0},
        {"exchanged and panned", 0x04, 40, 200, 0, 0, 0},
        {"shade past the last row, palette 1", 0, 0, 0, 100, 1, 0},
        {"below shade 0, a palette without tables", 0, 0, 0, -5, 7, 0},
        {"to the first wall", 0x40, 0, 0, 0, 0, 0},
        {"to the first wall, sloped", 0x42, 0, 0, 0, 0, 2048},
        {"to the first wall, sloped, flipped and panned", 0x72, 16, 8, 0, 0, -3000},
    };
    const View views[] = {{400, 500, 16384, 0}, {5900, 1000, 14000, 700}, {5900, 1000, 2048, 1200}};
    for (const Case &c : cases)
        for (const View &v : views) {
            SCOPED_TRACE(testing::Message() << c.what << ", angle " << v.angle);
            for (int16_t s : {int16_t(0), room}) {
                // Flag 2 (sloped) changes nothing on the map.
                sectors[s].floorflags = c.flags;
                sectors[s].floorxpan = c.xpan, sectors[s].floorypan = c.ypan;
                sectors[s].floorshade = c.shade, sectors[s].floorpal = c.pal;
                sectors[s].floorslope = c.slope;
            }
            draw(v.x, v.y, v.zoom, v.angle);
            Agreement const a = compareFloors(v, true);
            EXPECT_GT(a.floorPixels, 2000);
            EXPECT_EQ(a.wrong, 0) << "of " << a.compared;
        }
}

// At zoom 4 and angle 0 a map unit is one subpixel: map (x, y) from the centre lands at
// subpixel (xdim * 2048 + y, ydim * 2048 - x). Rooms placed to the subpixel against the
// columns and the window: one on column boundaries fills exactly its pixels; one starting
// on the window's last subpixel column, or its last subpixel row, is still inside the
// window there and fills that one column or row; one starting a subpixel later is off it.
// A room 65536 units wide keeps its corners.
TEST_F(OverheadTest, RoomsPlacedToTheSubpixel)
{
    struct Case {
        const char *what;
        int32_t x1, y1, x2, y2;   // the room on the screen, in 1/4096 pixel
        int32_t c1, r1, c2, r2;   // the pixels it fills, inclusive; c1 > c2 for none
    };
    int32_t const R = viewWindowX2 * 4096 + 4095, B = viewWindowY2 * 4096 + 4095;
    const Case cases[] = {
        {"on column and row boundaries", 100 * 4096, 30 * 4096, 120 * 4096, 50 * 4096, 100, 30, 119, 49},
        {"from the window's last subpixel column", R, 40 * 4096, R + 40960, 60 * 4096, viewWindowX2, 40, viewWindowX2, 59},
        {"from the window's last subpixel row", 50 * 4096, B, 70 * 4096, B + 40960, 50, viewWindowY2, 69, viewWindowY2},
        {"a subpixel right of the window", R + 1, 40 * 4096, R + 40960, 60 * 4096, 1, 0, 0, 0},
        {"a subpixel below the window", 50 * 4096, B + 1, 70 * 4096, B + 40960, 1, 0, 0, 0},
        // 65536 units a side: every corner's term is 2^32, which halved is still not 0 in
        // 32 bits, so the corners stay.
        {"corner terms of 2^32", 100 * 4096, 30 * 4096, 116 * 4096, 46 * 4096, 100, 30, 115, 45},
    };
    for (const Case &c : cases) {
        worldTestReset();
        memset(automapSectorBits, 0, sizeof automapSectorBits);
        // Screen (sx, sy) is map (ydim * 2048 - sy, sx - xdim * 2048); corners clockwise on
        // the screen are clockwise on the map too.
        auto map = [&](int32_t sx, int32_t sy) { return Vec2{ydim * 2048 - sy, sx - xdim * 2048}; };
        int16_t const room = addSector({{map(c.x1, c.y1), map(c.x2, c.y1), map(c.x2, c.y2), map(c.x1, c.y2)}});
        sectors[room].floorpicnum = 71;
        renderBitSet(automapSectorBits, room);
        std::vector<uint8_t> const f = draw(0, 0, 4, 0);
        int32_t wrong = 0;
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                bool const want = x >= c.c1 && x <= c.c2 && y >= c.r1 && y <= c.r2;
                wrong += (at(x, y) == 100) != want || (!want && at(x, y) != kSentinel);
            }
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_EQ(renderBitTest(visitedSectorBits, room), c.c1 <= c.c2) << c.what;
    }
}

// A corner given twice, or more often, is one corner: a room fills what its outline covers,
// as a point-in-polygon reference at each pixel's sample point (the column's right end, the
// row's last subpixel line) says, whichever corner repeats and however often, in an outer
// loop or a hole, on the window or cut by its side. Corners lie on pixel boundaries, so no
// sample point lies on a side. At zoom 16384 and angle 0 a map unit is one pixel.
TEST_F(OverheadTest, ACornerGivenTwiceIsOneCorner)
{
    using Loop = std::vector<std::pair<int32_t, int32_t>>;   // screen pixels, clockwise outside
    struct Case {
        const char *what;
        std::vector<Loop> loops;
        int32_t pixels;
    };
    const Case cases[] = {
        {"a square", {{{40, 20}, {104, 20}, {104, 84}, {40, 84}}}, 4096},
        {"a corner twice", {{{40, 20}, {104, 20}, {104, 84}, {104, 84}, {40, 84}}}, 4096},
        {"the first corner again last", {{{40, 20}, {104, 20}, {104, 84}, {40, 84}, {40, 20}}}, 4096},
        {"the first corner twice", {{{40, 20}, {40, 20}, {104, 20}, {104, 84}, {40, 84}}}, 4096},
        {"a corner three times, another twice",
         {{{40, 20}, {104, 20}, {104, 20}, {104, 20}, {104, 84}, {40, 84}, {40, 84}}},
         4096},
        {"every corner twice", {{{40, 20}, {40, 20}, {104, 20}, {104, 20}, {104, 84}, {104, 84}, {40, 84}, {40, 84}}}, 4096},
        {"a point on a side twice", {{{40, 20}, {72, 20}, {72, 20}, {104, 20}, {104, 84}, {40, 84}}}, 4096},
        {"a turning-in corner twice", {{{40, 20}, {104, 20}, {104, 50}, {70, 50}, {70, 50}, {70, 84}, {40, 84}}}, 2940},
        {"a hole's corner twice",
         {{{40, 20}, {104, 20}, {104, 84}, {40, 84}}, {{60, 40}, {60, 60}, {60, 60}, {80, 60}, {80, 40}}},
         3696},
        {"cut by the window's left side", {{{10, 30}, {10, 30}, {50, 30}, {50, 70}, {10, 70}}}, 1200},
        {"cut by the window's bottom", {{{60, 80}, {90, 80}, {90, 130}, {90, 130}, {60, 130}}}, 900},
    };
    auto map = [&](int32_t px, int32_t py) { return Vec2{ydim / 2 - py, px - xdim / 2}; };
    for (const Case &c : cases) {
        worldTestReset();
        memset(automapSectorBits, 0, sizeof automapSectorBits);
        std::vector<std::vector<Vec2>> loops;
        for (const Loop &l : c.loops) {
            loops.emplace_back();
            for (auto [px, py] : l) loops.back().push_back(map(px, py));
        }
        int16_t const room = addSector(loops);
        sectors[room].floorpicnum = 71;
        renderBitSet(automapSectorBits, room);
        draw(0, 0, 16384, 0);
        auto inside = [&](double x, double y) {
            int32_t crossings = 0;
            for (const Loop &l : c.loops)
                for (size_t i = 0; i < l.size(); ++i) {
                    double const x1 = l[i].first, y1 = l[i].second;
                    double const x2 = l[(i + 1) % l.size()].first, y2 = l[(i + 1) % l.size()].second;
                    if ((y1 <= y) == (y2 <= y)) continue;
                    crossings += x1 + (x2 - x1) * (y - y1) / (y2 - y1) < x;
                }
            return (crossings & 1) != 0;
        };
        int32_t wrong = 0, filled = 0;
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                bool const want = inWindow(x, y) && inside(x + 1 - 0.5 / 4096, y + 4095.5 / 4096);
                filled += at(x, y) == 100;
                wrong += want ? at(x, y) != 100 : at(x, y) != kSentinel;
            }
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_EQ(filled, c.pixels) << c.what;
    }

    // Points on a side are still left out, copies of a corner too: a square with more of
    // either than the polygon lists hold is drawn all the same. At zoom 4 a map unit is one
    // subpixel; the square is 63 pixels a side, so that no corner's term wraps to 0.
    auto fine = [&](int32_t sx, int32_t sy) { return Vec2{ydim * 2048 - sy, sx - xdim * 2048}; };
    for (bool copies : {false, true}) {
        worldTestReset();
        memset(automapSectorBits, 0, sizeof automapSectorBits);
        std::vector<Vec2> loop{fine(40 * 4096, 20 * 4096)};
        for (int32_t k = 1; k <= kPolygonPoints + 100; ++k)
            loop.push_back(copies ? fine(103 * 4096, 20 * 4096) : fine(40 * 4096 + k * 10, 20 * 4096));
        loop.push_back(fine(103 * 4096, 20 * 4096));
        loop.push_back(fine(103 * 4096, 83 * 4096));
        loop.push_back(fine(40 * 4096, 83 * 4096));
        int16_t const room = addSector({loop});
        sectors[room].floorpicnum = 71;
        renderBitSet(automapSectorBits, room);
        std::vector<uint8_t> const f = draw(0, 0, 4, 0);
        EXPECT_EQ(std::count(f.begin(), f.end(), 100), 63 * 63) << (copies ? "copies of a corner" : "points on a side");
    }
}

TEST_F(OverheadTest, SeenParallaxedAndLayeredFloors)
{
    // Nothing seen: nothing drawn, the visited bits empty, the aspect back.
    memset(automapSectorBits, 0, sizeof automapSectorBits);
    renderSetViewAspect(70000, 50000);
    std::vector<uint8_t> const none = draw(2048, 1024, 16384, 0);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t p) { return p == kSentinel; }));
    EXPECT_EQ(viewingRange, 70000);
    EXPECT_EQ(viewYXAspect, 50000);
    for (uint8_t b : visitedSectorBits) EXPECT_EQ(b, 0);
    EXPECT_EQ(renderNoSceneThisFrame, 0);

    struct Case {
        const char *what;
        uint16_t floorflags;
        int16_t group;
        bool drawn;
    };
    const Case cases[] = {
        {"plain", 0, -1, true},
        {"parallaxed", 1, -1, false},
        {"in a layer group", 0, 0, false},
        {"in a layer group, flag 0x80", 0x80, 0, true},
        {"in a layer group, flag 0x100", 0x100, 0, true},
    };
    for (const Case &c : cases) {
        memset(automapSectorBits, 0, sizeof automapSectorBits);
        renderBitSet(automapSectorBits, 1);
        sectors[1].floorflags = c.floorflags;
        rorSectorGroups[1][1] = c.group;
        std::vector<uint8_t> const f = draw(3072, 1024, 16384, 0);
        int32_t n = 0;
        for (uint8_t p : f) n += p == 100;
        EXPECT_EQ(n > 1000, c.drawn) << c.what;
        EXPECT_EQ(renderBitTest(visitedSectorBits, 1), c.group < 0 || c.drawn) << c.what;
    }
    sectors[1].floorflags = 0;

    // With the screen-shaped aspect chosen, that aspect follows whatever came before.
    r_usenewaspect = 0;
    renderSetViewAspect(70000, 50000);
    draw(3072, 1024, 16384, 0);
    EXPECT_EQ(viewingRange, 65536);
    EXPECT_EQ(viewYXAspect, int32_t(int64_t(ydim) * 320 * 65536 / (int64_t(xdim) * 200)));
    // No zoom: nothing happens at all.
    r_usenewaspect = 1;
    renderSetViewAspect(70000, 50000);
    std::vector<uint8_t> const zero = draw(3072, 1024, 0, 0);
    EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](uint8_t p) { return p == kSentinel; }));
    EXPECT_EQ(viewingRange, 70000);
}

TEST_F(OverheadTest, FloorSpritesInOrderAndBlended)
{
    sectors[0].floorflags = 1;   // parallaxed: only the sprites show
    sectors[1].floorflags = 1;
    tiles.add(72, 64, 64, 30);
    tiles.add(73, 48, 40, 40);
    auto addFloorSprite = [](int32_t x, int32_t y, int32_t z, int32_t tile, uint16_t flags) {
        int16_t const i = int16_t(spriteInsert(0, 0));
        sprites[i].x = x, sprites[i].y = y, sprites[i].z = z;
        sprites[i].picnum = int16_t(tile);
        sprites[i].xscale = sprites[i].yscale = 64;
        sprites[i].flags = flags;
        sprites[i].shade = -6;   // with the floor's 0 and the map's 6: shade row 0
        return i;
    };
    // 64 x 64 texels of 64/4 map units: 1024 units square, centred on its position.
    int16_t const low = addFloorSprite(1024, 1024, -100, 72, 0x20);
    int16_t const high = addFloorSprite(1500, 1024, -2000, 73, 0x20);
    // A quarter pixel per unit at zoom 4096, map x up the screen and map y to the right.
    int32_t const cx = xdim / 2, cy = ydim / 2;
    auto at4 = [&](const std::vector<uint8_t> &f, int32_t mx, int32_t my) {
        return f[size_t((cy - (mx - 1024) / 4 + kGuard) * pitch + cx + (my - 1024) / 4 + kGuard)];
    };
    std::vector<uint8_t> f = draw(1024, 1024, 4096, 0);
    // The low sprite covers x and y 512..1536; the high one (48 x 40 texels) x 1180..1820
    // and y 640..1408.
    EXPECT_EQ(at4(f, 944, 1024), 30);
    EXPECT_EQ(at4(f, 1024, 1064), 30);
    EXPECT_EQ(at4(f, 1224, 1024), 40);   // the higher one drawn over the lower
    EXPECT_EQ(at4(f, 900, 1300), 30);
    EXPECT_EQ(at4(f, 1250, 1330), 40);

    // Upside down and one-sided: not listed. Upside down alone: its picture in place.
    sprites[high].flags = 0x20 | 0x48;
    f = draw(1024, 1024, 4096, 0);
    EXPECT_EQ(at4(f, 1224, 1024), 30);
    sprites[high].flags = 0x20 | 0x08;
    f = draw(1024, 1024, 4096, 0);
    EXPECT_EQ(at4(f, 1224, 1024), 40);

    // Translucent, in both blend orders, for a power-of-two tile and another size: the
    // high sprite (colour 40) over the low one (30).
    std::vector<uint8_t> table(65536);
    for (int32_t i = 0; i < 65536; ++i) table[size_t(i)] = uint8_t(i == (30 << 8 | 40) ? 150 : i == (40 << 8 | 30) ? 160 : 7);
    blendtable[0] = table.data();
    curBlendTable = -1;
    tiles.add(74, 64, 64, 40);
    for (int32_t tile : {73, 74})
        for (uint16_t reverse : {uint16_t(0), uint16_t(0x200)}) {
            sprites[high].picnum = int16_t(tile);
            sprites[high].flags = uint16_t(0x22 | reverse);
            f = draw(1024, 1024, 4096, 0);
            EXPECT_EQ(at4(f, 1224, 1024), reverse ? 160 : 150) << "tile " << tile << " reverse " << reverse;
            EXPECT_EQ(at4(f, 944, 1024), 30);
        }
    (void)low;
}

// Map sprites against their rectangle in the map: corner 0 at the sprite's position moved
// by its offsets (the tile's picture offsets, plus its own when it is flat, each mirrored by
// its flip), the tile's columns along the sprite's width direction (-sin, cos) xscale / 4
// units each, its rows against the facing (cos, sin) yscale / 4 units each, shortened by
// 4096 / the slope's root when sloped. Every pixel away from the rectangle's sides is drawn
// with the texel under it (mirrored across the width by the x-flip, never by the y-flip),
// or not at all off it. With the game's 64 shade rows, the shade row is the sector's floor
// shade (its ceiling's when the ceiling is parallaxed), plus the sprite's, plus 6.
TEST_F(OverheadTest, MapSpritesShowTheTexelsUnderThem)
{
    palette.setShadeRows(64);
    // A larger frame: a texel three pixels or more across, the whole sprite on the window.
    makeFrame(400, 300);
    setWindow(10, 10, 389, 289);
    uint8_t *p = tiles.add(80, 48, 40);
    for (int32_t c = 0; c < 48; ++c)
        for (int32_t r = 0; r < 40; ++r) p[c * 40 + r] = code(c, r);
    p = tiles.add(83, 37, 23);
    for (int32_t c = 0; c < 37; ++c)
        for (int32_t r = 0; r < 23; ++r) p[c * 23 + r] = code(c, r);
    struct Case {
        const char *what;
        int32_t tile, ang, xs, ys, slope;
        int8_t xoff, yoff, tileXoff, tileYoff;
        uint16_t flags;
    };
    const Case cases[] = {
        {"upright", 70, 0, 64, 64, 0, 0, 0, 0, 0, 0x20},
        {"turned, scaled, 48 x 40", 80, 300, 80, 48, 0, 0, 0, 0, 0, 0x20},
        {"own and picture offsets", 80, 1200, 60, 70, 0, 9, -7, -5, 6, 0x20},
        {"x-flipped", 80, 700, 72, 56, 0, 9, -7, 3, 2, 0x24},
        {"y-flipped", 70, 1700, 56, 72, 0, 9, -7, 3, 2, 0x28},
        {"sloped", 70, 200, 64, 64, 2048, 0, 0, 4, -3, 0x30},
        {"sloped, x-flipped, 48 x 40", 80, 1900, 90, 60, -3000, 0, 0, -2, 5, 0x34},
        {"one-sided, seen from above", 80, 500, 64, 64, 0, 0, 0, 0, 0, 0x60},
        // Odd sizes: the centre half a texel off a texel boundary, rounded down.
        {"37 x 23", 83, 450, 110, 120, 0, 3, 4, 0, 0, 0x20},
        {"37 x 23, x-flipped", 83, 1450, 110, 120, 0, 3, 4, 0, 0, 0x24},
        {"37 x 23, sloped", 83, 900, 110, 120, 1500, 0, 0, 0, 0, 0x30},
    };
    const View views[] = {{1024, 1024, 3072, 0}, {1100, 900, 2600, 777}};
    for (const Case &c : cases)
        for (const View &v : views) {
            SCOPED_TRACE(testing::Message() << c.what << ", angle " << v.angle);
            worldTestReset();
            addSector({{{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}});
            sectors[0].floorflags = 1;
            memset(automapSectorBits, 0, sizeof automapSectorBits);
            renderBitSet(automapSectorBits, 0);
            int16_t const i = spriteInsert(0, 0);
            SpriteRecord &sp = sprites[i];
            sp.x = 1024, sp.y = 1024, sp.z = -100;
            sp.picnum = int16_t(c.tile), sp.ang = int16_t(c.ang);
            sp.xscale = uint8_t(c.xs), sp.yscale = uint8_t(c.ys);
            sp.flags = c.flags;
            sp.shade = -6;   // with the floor's 0 and the map's 6: shade row 0
            if (c.slope) {
                sp.xoffset = int8_t(uint8_t(c.slope & 255)), sp.yoffset = int8_t(uint8_t((c.slope >> 8) & 255));
            } else {
                sp.xoffset = c.xoff, sp.yoffset = c.yoff;
            }
            tileAnims[c.tile].xOffset = c.tileXoff, tileAnims[c.tile].yOffset = c.tileYoff;
            int32_t const tw = tileSizes[c.tile].width, th = tileSizes[c.tile].height;

            double const cs = sineTable[(c.ang + 512) & 2047], sn = sineTable[c.ang & 2047];
            double const k = 4096.0 / mathSqrtShifted(uint32_t(int64_t(c.slope) * c.slope + 16777216));
            double xo = c.tileXoff + (c.slope ? 0 : c.xoff), yo = c.tileYoff + (c.slope ? 0 : c.yoff);
            if (c.flags & 4) xo = -xo;
            if (c.flags & 8) yo = -yo;
            double const ox = (xo + (tw >> 1)) * c.xs, oy = (yo + (th >> 1)) * c.ys;
            double const x0 = sp.x + (sn * ox + cs * k * oy) / 65536, y0 = sp.y + (sn * k * oy - cs * ox) / 65536;
            double const wx = -sn * c.xs / 65536, wy = cs * c.xs / 65536;                  // one column
            double const lx = -cs * c.ys / 65536 * k, ly = -sn * c.ys / 65536 * k;        // one row
            double const det = wx * ly - wy * lx;
            // The texel under frame position (fx, fy), unbounded.
            auto texel = [&](double fx, double fy, double *u, double *r) {
                double mx, my;
                mapPoint(fx, fy, v.x, v.y, v.zoom, v.angle, &mx, &my);
                double const dx = mx - x0, dy = my - y0;
                *u = (dx * ly - dy * lx) / det;
                *r = (wx * dy - wy * dx) / det;
            };
            auto on = [&](double fx, double fy) {
                double u, r;
                texel(fx, fy, &u, &r);
                return u >= 0 && u < tw && r >= 0 && r < th;
            };
            std::vector<uint8_t> const f = draw(v.x, v.y, v.zoom, v.angle);
            int32_t compared = 0, spritePixels = 0, wrong = 0;
            for (int32_t fy = viewWindowY1; fy <= viewWindowY2; ++fy)
                for (int32_t fx = viewWindowX1; fx <= viewWindowX2; ++fx) {
                    bool const want = on(fx + 0.5, fy + 0.5);
                    bool edge = false;
                    for (int32_t oy2 = -2; oy2 <= 2 && !edge; ++oy2)
                        for (int32_t ox2 = -2; ox2 <= 2 && !edge; ++ox2) edge = on(fx + 0.5 + ox2, fy + 0.5 + oy2) != want;
                    if (edge) continue;
                    ++compared;
                    uint8_t const got = at(fx, fy);
                    if (!want) {
                        wrong += got != kSentinel;
                        continue;
                    }
                    ++spritePixels;
                    bool match = false;
                    for (double sy = 0; sy <= 1 && !match; sy += 0.5)
                        for (double sx = 0; sx <= 1 && !match; sx += 0.5) {
                            double u, r;
                            texel(fx + sx, fy + sy, &u, &r);
                            // A quarter texel either way for the steps' and the origin's rounding.
                            for (double du = -0.25; du <= 0.26 && !match; du += 0.25)
                                for (double dr = -0.25; dr <= 0.26 && !match; dr += 0.25) {
                                    int32_t cc = int32_t(std::floor(u + du)), rr = int32_t(std::floor(r + dr));
                                    if (c.flags & 4) cc = tw - 1 - cc;
                                    match = got == code(cc, rr);
                                }
                        }
                    if (!match && wrong < 5) {
                        double u, r;
                        texel(fx + 0.5, fy + 0.5, &u, &r);
                        ADD_FAILURE() << fx << "," << fy << " got " << int(got) << " texel " << u << "," << r;
                    }
                    wrong += !match;
                }
            EXPECT_GT(spritePixels, 300);
            EXPECT_EQ(wrong, 0) << "of " << compared;
            tileAnims[c.tile] = TileAnim{};
        }

    // The shade row: floor shade (ceiling shade under a parallaxed ceiling) + sprite shade +
    // 6, kept within the 64 rows; a palette without tables shades through palette 0.
    tiles.add(81, 16, 16, 30);
    struct ShadeCase {
        int8_t floorShade, ceilingShade, spriteShade;
        uint16_t ceilingFlags;
        uint8_t pal;
        int32_t row;
        uint8_t colour;
    };
    const ShadeCase shadeCases[] = {
        {0, 0, 0, 0, 0, 6, 36},        {5, 20, 3, 0, 0, 14, 44},      {5, 20, 3, 1, 0, 29, 59},
        {40, 0, 30, 0, 0, 63, 93},     {-10, 0, -3, 0, 0, 0, 30},     {0, 0, -7, 0, 0, 0, 30},
        {0, 0, -5, 0, 0, 1, 31},       {0, 0, 57, 0, 0, 63, 93},      {0, 0, 58, 0, 0, 63, 93},
        {2, 0, 1, 0, 1, 9, 167},       {2, 0, 1, 0, 9, 9, 39},
    };
    for (const ShadeCase &c : shadeCases) {
        worldTestReset();
        addSector({{{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}});
        sectors[0].floorflags = 1;
        sectors[0].floorshade = c.floorShade, sectors[0].ceilingshade = c.ceilingShade;
        sectors[0].ceilingflags = c.ceilingFlags;
        memset(automapSectorBits, 0, sizeof automapSectorBits);
        renderBitSet(automapSectorBits, 0);
        int16_t const i = spriteInsert(0, 0);
        sprites[i].x = sprites[i].y = 1024, sprites[i].z = -100;
        sprites[i].picnum = 81, sprites[i].xscale = sprites[i].yscale = 16;
        sprites[i].flags = 0x20;
        sprites[i].shade = c.spriteShade, sprites[i].pal = c.pal;
        std::vector<uint8_t> const f = draw(1024, 1024, 4096, 0);
        EXPECT_EQ(at(xdim / 2, ydim / 2), c.colour)
            << "floor " << int(c.floorShade) << " ceiling " << int(c.ceilingShade) << " sprite " << int(c.spriteShade)
            << " palette " << int(c.pal) << ": row " << c.row;
    }
}

// Which sprites of a seen room the map lists: floor (0x20) and sloped (0x30) ones that are
// not invisible (0x8000) and not both one-sided and upside down (0x48); one-sided alone or
// upside down alone are drawn.
TEST_F(OverheadTest, OnlyVisibleFlatSpritesAreListed)
{
    sectors[0].floorflags = sectors[1].floorflags = 1;
    tiles.add(82, 16, 16, 30);
    struct Case {
        uint16_t flags;
        bool drawn;
    };
    const Case cases[] = {
        {0x20, true},   {0x30, true},    {0x00, false},   {0x10, false},   {0x20 | 0x8000, false},
        {0x30 | 0x8000, false}, {0x20 | 0x40, true}, {0x20 | 0x08, true}, {0x20 | 0x48, false}, {0x30 | 0x48, false},
        {0x30 | 0x40, true},    {0x20 | 0x4000, true},
    };
    for (const Case &c : cases) {
        worldTestReset();
        addSector({{{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}});
        sectors[0].floorflags = 1;
        memset(automapSectorBits, 0, sizeof automapSectorBits);
        renderBitSet(automapSectorBits, 0);
        int16_t const i = spriteInsert(0, 0);
        sprites[i].x = sprites[i].y = 1024, sprites[i].z = -100;
        sprites[i].picnum = 82, sprites[i].xscale = sprites[i].yscale = 16;
        sprites[i].flags = c.flags;
        sprites[i].shade = -6;
        std::vector<uint8_t> const f = draw(1024, 1024, 4096, 0);
        EXPECT_EQ(std::count(f.begin(), f.end(), 30), c.drawn ? 16 * 16 : 0) << "flags " << std::hex << c.flags;
    }
}

// A large room whose corner terms wrap to 0 in 32 bits keeps only two outline points. It
// has no floor to fill, but it counts as reached, and its floor sprites are drawn, unless
// the clip leaves it two points or fewer: the left and top sides cut the line into three
// points, while the right side, clipped first when only the bottom is crossed, keeps the
// two points it has and so drops the loop.
TEST_F(OverheadTest, ARoomWithTwoOutlinePointsStillShowsItsSprites)
{
    // Corners (200000, 0) and (200000, 100) stay; the two at x 331072 drop out.
    int16_t const room = addSector({{{200000, 0}, {331072, 0}, {331072, 65536}, {200000, 100}}});
    sectors[room].floorpicnum = 71;
    memset(automapSectorBits, 0, sizeof automapSectorBits);
    renderBitSet(automapSectorBits, room);
    tiles.add(76, 16, 16, 30);
    int16_t const i = spriteInsert(room, 0);
    ASSERT_GE(i, 0);
    sprites[i].x = 200300, sprites[i].y = 150, sprites[i].z = -100;
    sprites[i].picnum = 76;
    sprites[i].xscale = sprites[i].yscale = 16;   // 64 map units square, 16 pixels at zoom 4096
    sprites[i].flags = 0x20;
    sprites[i].shade = -6;
    struct Case {
        const char *what;
        int32_t x, y;   // of the map point at the screen's centre
        int16_t angle;
        bool reached;
    };
    // A quarter pixel per unit. Angle 0: map x up the screen, y to the right; the sprite
    // 50 rows above the centre, the kept points 25 below it, 25 pixels apart across.
    // Angle 512: map y up, x to the left; the points one above the other.
    const Case cases[] = {
        {"both points on the window", 200100, 100, 0, true},
        {"one point left of the window", 200100, 360, 0, true},
        {"one point below the window", 200200, 180, 512, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> const f = draw(c.x, c.y, 4096, c.angle);
        int32_t n = 0;
        for (uint8_t p : f) n += p == 30;
        EXPECT_EQ(renderBitTest(visitedSectorBits, room), c.reached) << c.what;
        EXPECT_EQ(n, c.reached ? 16 * 16 : 0) << c.what;
        EXPECT_EQ(std::count(f.begin(), f.end(), 100), 0) << c.what << ": no floor to fill";
    }
}

TEST_F(OverheadTest, OutlinesAndSpriteListsPastTheirCapacityAreBounded)
{
    // Round rooms of 3000 and of 7000 corners, the second with more outline points than the
    // polygon lists hold: that one is left out, the other drawn.
    // Clockwise with y growing downwards, as outer loops run; every other corner pulled in,
    // so that no three corners lie in a line.
    auto ring = [](int32_t cx, int32_t corners) {
        std::vector<Vec2> r;
        for (int32_t i = 0; i < corners; ++i) {
            double const a = 2 * M_PI * i / corners, radius = 8000 - (i % 2) * 100;
            r.push_back({cx + int32_t(std::lround(radius * std::cos(a))), 1024 + int32_t(std::lround(radius * std::sin(a)))});
        }
        return r;
    };
    int16_t const small = addSector({ring(12000, 3000)});
    int16_t const large = addSector({ring(30000, 7000)});
    sectors[small].floorpicnum = sectors[large].floorpicnum = 71;
    renderBitSet(automapSectorBits, small);
    renderBitSet(automapSectorBits, large);
    for (int16_t s : {small, large}) {
        std::vector<uint8_t> const f = draw(s == small ? 12000 : 30000, 1024, 4096, 0);
        int32_t n = 0;
        for (uint8_t p : f) n += p == 100;
        EXPECT_EQ(renderBitTest(visitedSectorBits, s), s == small) << s;
        EXPECT_EQ(n > 10000, s == small) << s;
    }

    // More floor sprites in seen rooms than the list holds: the first ones are drawn.
    tiles.add(75, 16, 16, 30);
    for (int32_t k = 0; k < kMaxViewSprites + 300; ++k) {
        int16_t const i = spriteInsert(1, 0);
        ASSERT_GE(i, 0);
        sprites[i].x = 2100 + (k % 60) * 32, sprites[i].y = 100 + (k / 60) * 32, sprites[i].z = -k;
        sprites[i].picnum = 75;
        sprites[i].xscale = sprites[i].yscale = 8;
        sprites[i].flags = 0x20;
        sprites[i].shade = -6;
    }
    std::vector<uint8_t> const g = draw(3072, 1024, 4096, 0);
    int32_t n = 0;
    for (uint8_t p : g) n += p == 30;
    EXPECT_GT(n, 100);
}

}  // namespace
