// Polygon clipping and filling: random polygons with holes filled against an exact
// point-in-polygon reference at each pixel's sample point, clipping against filling
// unclipped, and the polygons that must be refused.
#include <random>

#include "palette.h"
#include "render_fixture.h"
#include "render_polygon.h"
#include "render_texture.h"

namespace {

struct PolyTest : RenderFixture {
    RenderTestTiles flat;
    std::vector<std::vector<std::pair<int64_t, int64_t>>> loops;

    void SetUp() override
    {
        RenderFixture::SetUp();
        planeTexture = flat.add(9, 8, 8, kRenderTestTileColour);
        classicSetSpanTexture(3, 3, planeTexture);
        classicSetSpanShadeBase(palette.identity());
        drawShade = 0;
        polyFillMode = 0;
        spanStepU = spanStepV = 0;
        planeStepU = planeStepV = 0;
        viewPosX = viewPosY = 0;
    }
    // Loops into the primary lists; returns the count.
    int32_t load()
    {
        int32_t n = 0;
        for (const auto &l : loops) {
            int32_t const first = n;
            for (size_t i = 0; i < l.size(); ++i, ++n) {
                scanViewX1[n] = int32_t(l[i].first), scanViewY1[n] = int32_t(l[i].second);
                scanX1[n] = i + 1 < l.size() ? n + 1 : first;
            }
        }
        return n;
    }
    // A star-shaped loop around (cx, cy), clockwise on the screen, or counter-clockwise.
    void star(std::mt19937 &rng, double cx, double cy, double r0, double r1, int32_t points, bool clockwise)
    {
        std::vector<std::pair<int64_t, int64_t>> l;
        for (int32_t i = 0; i < points; ++i) {
            double const a = (clockwise ? 1 : -1) * 2 * M_PI * i / points;
            double const r = r0 + (r1 - r0) * (rng() % 1000) / 1000.0;
            l.push_back({int64_t((cx + r * std::cos(a)) * 4096), int64_t((cy + r * std::sin(a)) * 4096)});
        }
        loops.push_back(l);
    }
    // Winding crossings of the horizontal line at y to the left of x: inside when odd. In
    // long double, which holds the products of coordinates anywhere in 32 bits closely.
    bool inside(long double x, long double y) const
    {
        int32_t crossings = 0;
        for (const auto &l : loops)
            for (size_t i = 0; i < l.size(); ++i) {
                auto [x1, y1] = l[i];
                auto [x2, y2] = l[(i + 1) % l.size()];
                if ((y1 <= y) == (y2 <= y)) continue;
                long double const xc = x1 + (long double)(x2 - x1) * (y - y1) / (long double)(y2 - y1);
                crossings += xc < x;
            }
        return crossings & 1;
    }
    // Distance in pixels from (x, y) (1/4096 units) to the nearest edge.
    double edgeDistance(long double x, long double y) const
    {
        long double best = 1e30L;
        for (const auto &l : loops)
            for (size_t i = 0; i < l.size(); ++i) {
                auto [x1, y1] = l[i];
                auto [x2, y2] = l[(i + 1) % l.size()];
                long double const dx = x2 - x1, dy = y2 - y1;
                long double t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy);
                t = std::clamp(t, 0.0L, 1.0L);
                best = std::min(best, std::hypot(x - x1 - t * dx, y - y1 - t * dy));
            }
        return double(best / 4096);
    }
    // The window sides each point lies outside of, as the map computes them.
    int32_t outsideFlags(int32_t n) const
    {
        int32_t flags = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (scanViewX1[i] < viewWindowX1 * 4096) flags |= 8;
            if (scanViewX1[i] >= (viewWindowX2 + 1) * 4096) flags |= 4;
            if (scanViewY1[i] < viewWindowY1 * 4096) flags |= 2;
            if (scanViewY1[i] >= (viewWindowY2 + 1) * 4096) flags |= 1;
        }
        return flags;
    }
};

}  // namespace

// Pixel (c, r) is filled when the point at the row's last subpixel line and the column's
// right end lies inside; pixels within a pixel of an edge may round either way. A third
// of the polygons reach past the top of the target and a third past its bottom: the
// edges cut there start at their own x on the first row, not at their end point's.
TEST_F(PolyTest, FillMatchesPointInPolygonWithHoles)
{
    std::mt19937 rng(21);
    for (int32_t k = 0; k < 18; ++k) {
        loops.clear();
        double const cx = 65 + rng() % 70;
        double const cy = k % 3 == 0 ? 65 + rng() % 20 : k % 3 == 1 ? 5 + rng() % 20 : 125 + rng() % 20;
        star(rng, cx, cy, 25, 60, 5 + int32_t(rng() % 20), true);
        if (k % 2) star(rng, cx, cy, 6, 14, 4 + int32_t(rng() % 6), false);
        std::fill(frame.begin(), frame.end(), kSentinel);
        classicFillPolygon(load());
        int32_t wrong = 0;
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                bool const on = at(x, y) != kSentinel;
                bool const onScreen = x >= 0 && y >= 0 && x < frameW && y < frameH;
                double const sx = (x + 1) * 4096.0 - 0.5, sy = y * 4096.0 + 4095.5;
                bool const want = onScreen && inside(sx, sy);
                if (on != want && (!onScreen || edgeDistance(sx, sy) > 1.0)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "polygon " << k;
    }
}

// Exact fills of a parallelogram whose sides cross each row's sample line on a column
// boundary or one subpixel before it, in every fill mode: which columns each row covers
// (the stored column is the floor of the crossing, an edge starting on a sample line
// crosses it and one ending there does not), and which texel each pixel takes. The
// texture steps by whole texels: u = origin + row step * (r + 1 - ydim / 2) + column step
// * (c + 1 - xdim / 2), v the same with the origin subtracted.
TEST_F(PolyTest, FillCoversExactColumnsAndAddressesTheTexture)
{
    uint8_t *const tex = flat.add(10, 64, 64);
    for (int32_t c = 0; c < 64; ++c)
        for (int32_t r = 0; r < 64; ++r) tex[c * 64 + r] = uint8_t(1 + (c & 7) * 10 + (r & 7));
    std::vector<uint8_t> blend(65536);
    for (int32_t i = 0; i < 65536; ++i) blend[size_t(i)] = uint8_t(i & 255);   // the drawn pixel
    blendtable[0] = blend.data();
    curBlendTable = -1;
    paletteSelectBlendTable(0, 0);
    int32_t const keepAspect = viewXYAspect;
    viewXYAspect = 65536;
    const uint8_t *const lastRow = palette.shades(0, numShades - 1);
    struct Shape {
        int32_t top;                     // the first row's sample line, or above it
        int32_t leftX, rightX;           // where the sides cross row 0's sample line
        int32_t firstColumn, lastColumn; // covered on row 0; one more on each later row
    };
    const Shape shapes[] = {{4095, 4096, 61 * 4096 - 1, 1, 59}, {4095, 4095, 61 * 4096, 0, 60}, {0, 4096, 61 * 4096 - 1, 1, 59}};
    struct Mode {
        const char *what;
        uint8_t fill;
        int32_t pow2;
    };
    const Mode modes[] = {{"opaque", 0, 1}, {"masked span", 1, 1}, {"masked any-size row", 1, 0},
                          {"translucent span", 2, 1}, {"translucent any-size row", 2, 0}};
    int64_t const texel = int64_t(1) << 26;
    for (const Shape &sh : shapes)
        for (const Mode &m : modes) {
            SCOPED_TRACE(testing::Message() << m.what << ", top " << sh.top << ", left side at " << sh.leftX);
            // Sides of one column per row, down to row 40's sample line.
            int64_t const top = sh.top, bottom = 40 * 4096 + 4095, up = 4095 - top, down = bottom - 4095;
            loops = {{{sh.leftX - up, top}, {sh.rightX - up, top}, {sh.rightX + down, bottom}, {sh.leftX + down, bottom}}};
            polyFillMode = m.fill;
            flatTilePow2 = m.pow2;
            flatTileWidth = flatTileHeight = 64;
            planeTexture = tex;
            classicSetSpanTexture(6, 6, tex);
            classicSetSpanShadeBase(palookup[0]);
            drawShade = 9;   // past the last shade row: the opaque fill clamps it
            spanShadeTable = reinterpret_cast<intptr_t>(lastRow);
            drawStat = 0;
            viewPosX = int32_t(3 * texel), viewPosY = int32_t(2 * texel);
            planeStepU = int32_t(texel), planeStepV = int32_t(-texel);
            spanStepU = intptr_t(2 * texel), spanStepV = intptr_t(3 * texel);
            std::fill(frame.begin(), frame.end(), kSentinel);
            classicFillPolygon(load());
            int32_t wrong = 0;
            for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
                for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                    bool const want = y >= 0 && y < 40 && x >= sh.firstColumn + y && x <= sh.lastColumn + y;
                    int32_t got = at(x, y);
                    if (!want) {
                        wrong += got != kSentinel;
                        continue;
                    }
                    int32_t const k = x + 1 - frameW / 2, j = y + 1 - frameH / 2;
                    int32_t const tc = (3 + j + 2 * k) & 63, tr = (3 * k - 2 + j) & 63;
                    uint8_t const expect = lastRow[tex[tc * 64 + tr]];
                    if (got != expect && wrong < 5) ADD_FAILURE() << x << "," << y << " got " << got << " want " << int(expect);
                    wrong += got != expect;
                }
            EXPECT_EQ(wrong, 0);
            // Left behind: the row step scaled by the aspect, the origin past the last row
            // (rows 0 .. 40), the column steps in the loop state.
            EXPECT_EQ(planeStepU, int32_t(texel));
            EXPECT_EQ(uint32_t(viewPosX), uint32_t(3 * texel + texel * (1 - frameH / 2 + 41)));
            EXPECT_EQ(loopStepU, int32_t(2 * texel));
            EXPECT_EQ(loopStepV, int32_t(3 * texel));
        }
    viewXYAspect = keepAspect;
    flatTilePow2 = 1;
    blendtable[0] = nullptr;
}

// Clipping to the window and filling gives, inside the window, what filling whole gives.
TEST_F(PolyTest, FillOfClipEqualsFillInsideTheWindow)
{
    std::mt19937 rng(5);
    setWindow(30, 20, 150, 100);
    for (int32_t k = 0; k < 16; ++k) {
        loops.clear();
        // On the screen (the filler keeps only rows and spans inside it), across the window.
        double const cx = 90 + rng() % 20, cy = 65 + rng() % 20;
        star(rng, cx, cy, 30, 60, 6 + int32_t(rng() % 12), true);
        if (k % 2) star(rng, cx, cy, 8, 20, 5, false);
        int32_t const n = load();
        std::fill(frame.begin(), frame.end(), kSentinel);
        classicFillPolygon(n);
        std::vector<uint8_t> const whole = frame;
        load();   // the fill leaves the lists as they were; reload all the same
        int32_t const m = classicClipPolygon(n, outsideFlags(n));
        std::fill(frame.begin(), frame.end(), kSentinel);
        if (m > 0) classicFillPolygon(m);
        int32_t differ = 0, outside = 0;
        for (int32_t y = 0; y < frameH; ++y)
            for (int32_t x = 0; x < frameW; ++x) {
                if (inWindow(x, y))
                    differ += (at(x, y) != kSentinel) != (whole[size_t((y + kGuard) * pitch + x + kGuard)] != kSentinel);
                else
                    outside += at(x, y) != kSentinel;
            }
        EXPECT_LE(differ, 2 * (viewWindowX2 - viewWindowX1)) << "polygon " << k;   // cut edges round per row
        EXPECT_EQ(outside, 0) << "polygon " << k;
    }
}

// Polygons reaching the ends of the 32-bit range: bands and wedges whose long edges cross
// the window from one end of the range to the other, so that a side's distance and an
// edge's length are near 2^31 and 2^32 and their product passes 2^63. The clipped polygon
// stays inside the window and fills what the whole polygon covers there, as an exact
// point-in-polygon test finds it.
TEST_F(PolyTest, HugePolygonsClipToWhatTheyCover)
{
    std::mt19937 rng(17);
    setWindow(20, 10, 179, 109);
    auto uniform = [&](double a, double b) { return a + (b - a) * double(rng() % 1000001) / 1000000.0; };
    int64_t const big = 2147483647;
    auto clamp = [&](double v) { return int64_t(std::clamp(v, -double(big), double(big))); };
    int32_t covered = 0, pastTheProduct = 0;
    for (int32_t k = 0; k < 150; ++k) {
        loops.clear();
        // A line through the window area, the directions along and across it, and how
        // far along it each way the 32-bit range ends.
        double const px = uniform(10, 190) * 4096, py = uniform(0, 120) * 4096;
        double const a = uniform(0, 2 * M_PI), dx = std::cos(a), dy = std::sin(a);
        auto reach = [&](double sign) {
            double const tx = (sign * dx > 0 ? big - px : -big - px) / (sign * dx);
            double const ty = (sign * dy > 0 ? big - py : -big - py) / (sign * dy);
            return std::min(std::fabs(tx), std::fabs(ty));
        };
        // Past the range's end, the corners are pulled back onto it. A wedge's point is
        // near the window; a short band stops one end near it.
        double const far1 = reach(1) + uniform(0, 1e6), far2 = k % 3 == 2 ? uniform(50, 200) * 4096 : reach(-1) + uniform(0, 1e6);
        double const w1 = uniform(5, 60) * 4096, w2 = uniform(5, 60) * 4096;
        auto point = [&](double along, double across) {
            return std::pair<int64_t, int64_t>{clamp(px + along * dx - across * dy), clamp(py + along * dy + across * dx)};
        };
        std::vector<std::pair<int64_t, int64_t>> l;
        if (k % 3 == 1)
            l = {point(-uniform(20, 100) * 4096, 0), point(far1, w1 * 400), point(far1, -w2 * 400)};
        else
            l = {point(-far2, -w2), point(far1, -w1), point(far1, w1), point(-far2, w2)};
        // Clockwise on the screen (x right, y down): a positive shoelace sum.
        long double area = 0;
        for (size_t i = 0; i < l.size(); ++i)
            area += (long double)l[i].first * l[(i + 1) % l.size()].second - (long double)l[(i + 1) % l.size()].first * l[i].second;
        if (area < 0) std::reverse(l.begin(), l.end());
        loops.push_back(l);
        // Whether some edge from a point left of the window has a length times that
        // point's distance from the left side of 2^63 or more.
        for (size_t i = 0; i < l.size(); ++i) {
            auto [x1, y1] = l[i];
            auto [x2, y2] = l[(i + 1) % l.size()];
            long double const s1 = (long double)viewWindowX1 * 4096 - x1;
            if (s1 > 0 && s1 * std::max(std::llabs(x2 - x1), std::llabs(y2 - y1)) >= 0x1p63L) {
                ++pastTheProduct;
                break;
            }
        }

        int32_t const n = load();
        int32_t const m = classicClipPolygon(n, outsideFlags(n));
        int32_t astray = 0;
        for (int32_t i = 0; i < m; ++i)
            astray += scanViewX1[i] < viewWindowX1 * 4096 || scanViewX1[i] > (viewWindowX2 + 1) * 4096 ||
                      scanViewY1[i] < viewWindowY1 * 4096 || scanViewY1[i] > (viewWindowY2 + 1) * 4096;
        EXPECT_EQ(astray, 0) << "points off the window, polygon " << k;
        std::fill(frame.begin(), frame.end(), kSentinel);
        if (m > 0) classicFillPolygon(m);
        int32_t wrong = 0;
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                bool const on = at(x, y) != kSentinel;
                if (!inWindow(x, y)) {
                    wrong += on;
                    continue;
                }
                long double const sx = (x + 1) * 4096.0L - 0.5L, sy = y * 4096.0L + 4095.5L;
                bool const want = inside(sx, sy);
                covered += want;
                if (on != want && edgeDistance(sx, sy) > 1.0) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "polygon " << k;
    }
    EXPECT_GT(covered, 150 * 1000);
    EXPECT_GT(pastTheProduct, 10);
}

// The clipper's edge cases, and polygons it must refuse instead of walking forever or
// reading outside the lists.
TEST_F(PolyTest, ClipperCasesAndRefusals)
{
    setWindow(20, 10, 179, 109);
    auto square = [&](int32_t x0, int32_t y0, int32_t s) {
        loops = {{{x0 * 4096, y0 * 4096}, {(x0 + s) * 4096, y0 * 4096}, {(x0 + s) * 4096, (y0 + s) * 4096}, {x0 * 4096, (y0 + s) * 4096}}};
        return load();
    };
    EXPECT_EQ(classicClipPolygon(square(30, 30, 10), 0), 4);
    EXPECT_EQ(classicClipPolygon(square(0, 30, 10), 8), 0);          // wholly left
    ASSERT_EQ(classicClipPolygon(square(10, 30, 20), 8), 4);         // straddles the left side
    int32_t onLeft = 0;
    for (int32_t i = 0; i < 4; ++i) onLeft += scanViewX1[i] == 20 * 4096;
    EXPECT_EQ(onLeft, 2);

    square(30, 30, 10);
    scanX1[2] = 7;   // a link past the points
    EXPECT_EQ(classicClipPolygon(4, 8), 0);
    square(10, 30, 20);
    scanX1[3] = 1;   // 0 -> 1 -> 2 -> 3 -> 1: never back at its start
    EXPECT_EQ(classicClipPolygon(4, 8), 0);
    EXPECT_EQ(classicClipPolygon(kPolygonPoints + 1, 8), 0);
    std::fill(frame.begin(), frame.end(), kSentinel);
    classicFillPolygon(kPolygonPoints + 1);   // refused: nothing drawn
    EXPECT_EQ(std::count(frame.begin(), frame.end(), kSentinel), int64_t(frame.size()));
}

// A square across each side of the window keeps four points, two of them on the side's
// line: the left and top sides at the window's first column and row, the right and bottom
// ones just past its last (a point on the line counts as outside).
TEST_F(PolyTest, EachSideCutsOnItsOwnLine)
{
    setWindow(20, 10, 179, 109);
    struct Case {
        const char *what;
        int32_t x0, y0, flags;   // the square's corner, 20 pixels a side
        bool vertical;           // the side is a column line
        int32_t line;            // in 1/4096 pixel
    };
    const Case cases[] = {
        {"left", 10, 50, 8, true, 20 * 4096},
        {"right", 170, 50, 4, true, 180 * 4096},
        {"top", 80, 0, 2, false, 10 * 4096},
        {"bottom", 80, 100, 1, false, 110 * 4096},
    };
    for (const Case &c : cases) {
        loops = {{{c.x0 * 4096, c.y0 * 4096}, {(c.x0 + 20) * 4096, c.y0 * 4096}, {(c.x0 + 20) * 4096, (c.y0 + 20) * 4096}, {c.x0 * 4096, (c.y0 + 20) * 4096}}};
        ASSERT_EQ(classicClipPolygon(load(), c.flags), 4) << c.what;
        int32_t onLine = 0;
        for (int32_t i = 0; i < 4; ++i) onLine += (c.vertical ? scanViewX1[i] : scanViewY1[i]) == c.line;
        EXPECT_EQ(onLine, 2) << c.what;
    }
}

// Rejoining across the top side: two pieces that leave the window are relinked only when
// the crossing links come out strictly shorter, and only an edge leaving the inside counts
// as a piece's exit. A hole cut open by the side joins its outer loop into one; a
// clockwise loop inside another, where both ways measure the same, keeps the links of the
// walk and stays a loop of its own; so does a triangle standing on the side's line beside a
// hole, whose edge back into the window from that corner is no exit.
TEST_F(PolyTest, RejoiningTakesOnlyStrictlyShorterLinks)
{
    setWindow(20, 10, 179, 109);
    using Loop = std::vector<std::pair<int64_t, int64_t>>;
    auto pixels = [](std::initializer_list<std::pair<int32_t, int32_t>> points) {
        Loop l;
        for (auto [x, y] : points) l.push_back({int64_t(x) * 4096, int64_t(y) * 4096});
        return l;
    };
    struct Case {
        const char *what;
        std::vector<Loop> loops;
        std::vector<int32_t> loopSizes;   // of the result, largest first
    };
    const Case cases[] = {
        // Outer exits at x 30 and comes back at 90; the hole exits at 70 and comes back at
        // 50: 60 + 20 as walked against 20 + 20 crossed.
        {"a hole through the side",
         {pixels({{30, 5}, {90, 5}, {90, 60}, {30, 60}}), pixels({{50, 5}, {50, 40}, {70, 40}, {70, 5}})},
         {8}},
        // The inner loop exits at 50 and comes back at 70: 60 + 20 either way.
        {"a loop inside a loop",
         {pixels({{30, 5}, {90, 5}, {90, 60}, {30, 60}}), pixels({{50, 5}, {70, 5}, {70, 40}, {50, 40}})},
         {4, 4}},
        // The triangle leaves at its corner (100, 10) and comes back there; the hole leaves
        // at 141 and comes back at 101: 40 + 0 against 41 + 1.
        {"a corner on the side",
         {pixels({{100, 10}, {140, 12}, {60, 12}}), pixels({{101, 5}, {101, 11}, {141, 11}, {141, 5}})},
         {4, 4}},
    };
    for (const Case &c : cases) {
        loops = c.loops;
        int32_t const n = classicClipPolygon(load(), 2);
        ASSERT_EQ(n, 8) << c.what;
        std::vector<int32_t> sizes;
        std::vector<bool> seen(size_t(n), false);
        for (int32_t i = 0; i < n; ++i) {
            int32_t size = 0;
            for (int32_t j = i; !seen[size_t(j)]; j = scanX1[j]) {
                ASSERT_TRUE(scanX1[j] >= 0 && scanX1[j] < n) << c.what;
                seen[size_t(j)] = true;
                ++size;
            }
            if (size) sizes.push_back(size);
        }
        std::sort(sizes.rbegin(), sizes.rend());
        EXPECT_EQ(sizes, c.loopSizes) << c.what;
    }
}

// A point on a side's line counts as outside: it is no vertex of its own, the crossings
// of its two edges take its place. A loop left with two points is dropped.
TEST_F(PolyTest, PointsOnASideAndShortLoops)
{
    setWindow(20, 10, 179, 109);
    // A square whose right side lies on the line just past the window's last column.
    loops = {{{160 * 4096, 50 * 4096}, {180 * 4096, 50 * 4096}, {180 * 4096, 70 * 4096}, {160 * 4096, 70 * 4096}}};
    ASSERT_EQ(classicClipPolygon(load(), 4), 4);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t i = 0; i < 4; ++i) got.push_back({scanViewX1[i], scanViewY1[i]});
    std::sort(got.begin(), got.end());
    std::vector<std::pair<int32_t, int32_t>> const want = {
        {160 * 4096, 50 * 4096}, {160 * 4096, 70 * 4096}, {180 * 4096, 50 * 4096}, {180 * 4096, 70 * 4096}};
    EXPECT_EQ(got, want);
    // A square across the left side with a two-point loop inside the window.
    loops = {{{10 * 4096, 30 * 4096}, {40 * 4096, 30 * 4096}, {40 * 4096, 60 * 4096}, {10 * 4096, 60 * 4096}},
             {{100 * 4096, 30 * 4096}, {120 * 4096, 60 * 4096}}};
    EXPECT_EQ(classicClipPolygon(load(), 8), 4);
}

// The any-size rows address a 3 x 5 texture by fractions: column ((u >> 1) * 3) >> 31 and
// row ((v >> 1) * 5) >> 31, so a third and a fifth of the range are the boundaries; one
// pixel per call with a count of 0; texel 255 is left out, 254 is drawn.
TEST_F(PolyTest, AnySizeRowsSampleTheTextureAsFractions)
{
    std::vector<uint8_t> tex(15);
    for (int32_t i = 0; i < 15; ++i) tex[size_t(i)] = uint8_t(40 + i);
    tex[3 * 5 - 1] = 255;   // column 2, row 4
    tex[1 * 5 + 4] = 254;   // column 1, row 4
    flatTileWidth = 3, flatTileHeight = 5;
    spanShadeTable = reinterpret_cast<intptr_t>(palette.identity());
    std::vector<uint8_t> blend(65536);
    for (int32_t i = 0; i < 65536; ++i) blend[size_t(i)] = uint8_t(i & 255);
    blendtable[0] = blend.data();
    curBlendTable = 0;
    drawStat = 0;
    struct Case {
        uint32_t u, v;
        int32_t texel;   // column * 5 + row, -1 for nothing drawn
    };
    const Case cases[] = {
        {0x80000000u, 0x80000000u, 1 * 5 + 2},
        {1431655765u, 0, 0 * 5},       // just under a third
        {1431655766u, 0, 1 * 5},       // a third, rounded up
        {2863311531u, 0, 1 * 5},       // just under two thirds
        {2863311532u, 0, 2 * 5},
        {0, 858993459u, 0 * 5 + 0},    // just under a fifth
        {0, 858993460u, 0 * 5 + 1},
        {0, 2576980377u, 0 * 5 + 2},   // just under three fifths
        {0, 2576980378u, 0 * 5 + 3},
        {0, 4294967295u, 0 * 5 + 4},
        {4294967295u, 4294967295u, -1},      // texel 255
        {2147483648u, 4294967295u, 1 * 5 + 4},   // texel 254
    };
    for (bool translucent : {false, true})
        for (const Case &c : cases) {
            std::fill(frame.begin(), frame.end(), kSentinel);
            uint8_t *const dest = frameBuffer + 20 * pitch + 30;
            spanStepU = spanStepV = 12345;
            if (translucent)
                classicDrawTranslucentFlatRow(tex.data(), c.u, 0, c.v, dest);
            else
                classicDrawMaskedFlatRow(tex.data(), c.u, 0, c.v, dest);
            int32_t const want = c.texel < 0 ? kSentinel : tex[size_t(c.texel)];
            EXPECT_EQ(at(30, 20), want) << "u " << c.u << " v " << c.v << " translucent " << translucent;
            EXPECT_EQ(at(31, 20), kSentinel);
            EXPECT_EQ(at(29, 20), kSentinel);
        }
    blendtable[0] = nullptr;
    curBlendTable = -1;
}

// A busy row: more crossings than a row's block holds stay in their block, and a fill on a
// target much taller than wide keeps to the buffer.
TEST_F(PolyTest, CrossingListsStayInTheirRows)
{
    makeFrame(64, 200);
    setWindow(0, 0, 63, 199);
    loops.clear();
    // A comb: many thin teeth across every row.
    std::vector<std::pair<int64_t, int64_t>> l;
    for (int32_t t = 0; t < 60; ++t) {
        l.push_back({int64_t(t) * 4096 + 100, 4096 * 5});
        l.push_back({int64_t(t) * 4096 + 2000, 4096 * 190});
    }
    l.push_back({int64_t(60) * 4096, 4096 * 195});
    l.push_back({0, 4096 * 195});
    loops.push_back(l);
    std::fill(frame.begin(), frame.end(), kSentinel);
    classicFillPolygon(load());
    for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
        for (int32_t x = -kGuard; x < frameW + kGuard; ++x)
            if (x < 0 || y < 0 || x >= frameW || y >= frameH) {
                ASSERT_EQ(at(x, y), kSentinel);
            }
}
