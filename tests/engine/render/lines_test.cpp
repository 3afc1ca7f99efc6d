// Lines and points: the sub-pixel line against an exact rational reference of its sampling
// rule (each pixel sampled one unit before the centre of its major-axis extent, start end
// included, far end not, clipped to the window and the column limits), the cases of the
// pattern line as a table, and the guard bands around the frame left alone throughout.
#include <gtest/gtest.h>

#include <random>

#include "render_fixture.h"
#include "render_lines.h"

namespace {

struct LinesTest : RenderFixture {
    std::vector<uint8_t> blend = std::vector<uint8_t>(65536);
    uint8_t *savedBlend = nullptr;
    int32_t  savedAreaHeight = 0;

    void SetUp() override
    {
        RenderFixture::SetUp();
        for (int32_t i = 0; i < 65536; ++i) blend[size_t(i)] = uint8_t((i >> 8) * 5 + (i & 255) * 3 + 1);
        savedBlend = blendtable[0];
        blendtable[0] = blend.data();
        savedAreaHeight = map2dAreaHeight;
        map2dAreaHeight = frameH;
        linePattern = -1;
    }
    void TearDown() override
    {
        blendtable[0] = savedBlend;
        map2dAreaHeight = savedAreaHeight;
        linePattern = -1;
        RenderFixture::TearDown();
    }
    void clearFrame() { std::fill(frame.begin(), frame.end(), kSentinel); }
    bool guardsUntouched() const
    {
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x)
                if ((x < 0 || y < 0 || x >= frameW || y >= frameH) && at(x, y) != kSentinel) return false;
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> written() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t y = 0; y < frameH; ++y)
            for (int32_t x = 0; x < frameW; ++x)
                if (at(x, y) != kSentinel) out.push_back({x, y});
        return out;
    }
};

using Pixels = std::vector<std::pair<int32_t, int32_t>>;
constexpr int32_t U = 4096;   // one pixel in line units

struct SubPixelCase {
    const char *what;
    int32_t x1, y1, x2, y2;
    Pixels want;
};

TEST_F(LinesTest, SubPixelLineCases)
{
    setWindow(0, 0, 199, 149);
    Pixels row5;
    for (int32_t x = 10; x < 20; ++x) row5.push_back({x, 5});
    Pixels diagonal;
    for (int32_t i = 0; i < 4; ++i) diagonal.push_back({30 + i, 40 + i});
    const SubPixelCase cases[] = {
        {"ten pixels, the far end left out", 10 * U, 5 * U, 20 * U, 5 * U, row5},
        {"drawn the other way the same", 20 * U, 5 * U, 10 * U, 5 * U, row5},
        {"equal ends draw nothing", 50 * U, 50 * U, 50 * U, 50 * U, {}},
        {"one pixel's extent", 100 * U, 50 * U, 100 * U + 4095, 50 * U, {{100, 50}}},
        {"sample points one unit before the ends' pixels", 10 * U + 2048, 8 * U, 14 * U + 2048, 8 * U,
         {{11, 8}, {12, 8}, {13, 8}, {14, 8}}},
        {"a tie is x-major", 30 * U, 40 * U, 34 * U, 44 * U, diagonal},
        {"steep: one pixel a row", 60 * U, 10 * U, 61 * U, 14 * U, {{60, 10}, {60, 11}, {60, 12}, {60, 13}}},
        {"steep, the far end on its row's sample point, left out", 70 * U + 1000, 10 * U, 70 * U + 1000, 14 * U + 2047,
         {{70, 10}, {70, 11}, {70, 12}, {70, 13}}},
    };
    for (const SubPixelCase &c : cases) {
        clearFrame();
        renderDrawLine(c.x1, c.y1, c.x2, c.y2, 31);
        Pixels got = written();
        Pixels want = c.want;
        std::sort(got.begin(), got.end()), std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
        for (auto [x, y] : got) EXPECT_EQ(at(x, y), 31) << c.what;
    }
    // Clipped at the window's columns exactly.
    setWindow(20, 10, 179, 109);
    clearFrame();
    renderDrawLine(5 * U, 50 * U, 100 * U, 50 * U, 31);
    renderDrawLine(150 * U, 60 * U, 300 * U, 60 * U, 31);
    EXPECT_EQ(at(19, 50), kSentinel);
    EXPECT_EQ(at(20, 50), 31);
    EXPECT_EQ(at(179, 60), 31);
    EXPECT_EQ(at(180, 60), kSentinel);
    // Lines lying on the window's first column and on its first row are inside it.
    clearFrame();
    renderDrawLine(20 * U, 30 * U, 20 * U, 33 * U, 31);
    renderDrawLine(30 * U, 10 * U, 33 * U, 10 * U, 31);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(at(20, 30 + k), 31) << k;
        EXPECT_EQ(at(30 + k, 10), 31) << k;
    }
    EXPECT_EQ(written().size(), 6u);
    EXPECT_TRUE(guardsUntouched());
}

// Each column (row, when steep) is sampled one unit before the centre of its cell, at 2047 of
// 4096: lines that start at fractions of a cell where a sample at the centre itself would land
// one row (column) off. The first: column 11's sample point lies 4095 units past the start,
// where a rise of one half puts y at 20 rows + 2100 + 2047.5, in row 21.
TEST_F(LinesTest, SubPixelSamplePointsLieOneUnitBeforeTheCentre)
{
    setWindow(0, 0, 199, 149);
    const SubPixelCase cases[] = {
        {"x-major, start fraction 2048, rising one half", 10 * U + 2048, 20 * U + 2100, 18 * U + 2048, 24 * U + 2100,
         {{11, 21}, {12, 21}, {13, 22}, {14, 22}, {15, 23}, {16, 23}, {17, 24}, {18, 24}}},
        {"x-major, start fraction 100, diagonal one unit above each row border", 30 * U + 100, 40 * U + 2148,
         35 * U + 100, 45 * U + 2148, {{30, 40}, {31, 41}, {32, 42}, {33, 43}, {34, 44}}},
        {"x-major, start on the sample point and a row border, falling", 120 * U + 2047, 110 * U, 126 * U + 7, 105 * U,
         {{120, 110}, {121, 109}, {122, 108}, {123, 107}, {124, 106}, {125, 105}}},
        {"x-major, start fraction 0, falling", 70 * U, 100 * U + 2975, 80 * U, 94 * U + 2852,
         {{70, 100}, {71, 99}, {72, 99}, {73, 98}, {74, 98}, {75, 97}, {76, 96}, {77, 96}, {78, 95}, {79, 95}}},
        {"x-major, start fraction 3000, drawn from the right end", 60 * U + 500, 90 * U + 2996, 52 * U + 3000,
         93 * U + 3773, {{53, 93}, {54, 93}, {55, 92}, {56, 92}, {57, 91}, {58, 91}, {59, 91}}},
        {"x-major, start fraction 4095", 100 * U + 4095, 60 * U + 196, 109 * U + 11, 65 * U + 1220,
         {{101, 60}, {102, 61}, {103, 61}, {104, 62}, {105, 62}, {106, 63}, {107, 64}, {108, 64}}},
        {"y-major, start fraction 2048", 150 * U + 7, 10 * U + 2048, 153 * U + 7, 16 * U + 2048,
         {{150, 11}, {151, 12}, {151, 13}, {152, 14}, {152, 15}, {153, 16}}},
        {"y-major, start fraction 1000, drawn from the lower end", 160 * U + 1239, 60 * U + 1000, 156 * U + 1239,
         52 * U + 3, {{156, 52}, {157, 53}, {157, 54}, {157, 55}, {158, 56}, {158, 57}, {159, 58}, {159, 59}}},
    };
    for (const SubPixelCase &c : cases) {
        clearFrame();
        renderDrawLineRaw(c.x1, c.y1, c.x2, c.y2, 31);
        Pixels got = written(), want = c.want;
        std::sort(got.begin(), got.end()), std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST_F(LinesTest, ColoursGoThroughShadeRowZero)
{
    setWindow(0, 0, 199, 149);
    uint8_t const saved = palookup[0][31];
    palookup[0][31] = 99;
    renderDrawLinePackedColor(10 * U, 5 * U, 12 * U, 5 * U, 0x1F000000);
    EXPECT_EQ(at(10, 5), 99);
    renderDrawLine(10 * U, 6 * U, 12 * U, 6 * U, 0x11F);   // the low byte only
    EXPECT_EQ(at(10, 6), 99);
    renderDrawLineRaw(10 * U, 7 * U, 12 * U, 7 * U, 31);
    EXPECT_EQ(at(10, 7), 31);
    palookup[0][31] = saved;
    uint8_t const savedHigh = palookup[0][200];
    palookup[0][200] = 98;
    renderDrawLine(10 * U, 9 * U, 12 * U, 9 * U, 0x3C8);   // the whole low byte, 200
    EXPECT_EQ(at(10, 9), 98);
    palookup[0][200] = savedHigh;
}

// a / b rounded down, b > 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Checks one drawn line against the exact line through its ends. Along the major axis each
// pixel m is sampled at m * 4096 + 2047; the minor coordinate there is a rational number.
// The drawer's fixed-point slope drifts by less than a unit per step, so within that
// distance of a pixel border (or of a clip edge) either answer is accepted.
void checkAgainstReference(const LinesTest &t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *what)
{
    int64_t const dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    bool const    yMajor = std::llabs(dy) > std::llabs(dx);
    // Major/minor coordinates, the major delta made positive.
    int64_t ma = yMajor ? y1 : x1, na = yMajor ? x1 : y1, mb = yMajor ? y2 : x2, nb = yMajor ? x2 : y2;
    if (mb < ma) std::swap(ma, mb), std::swap(na, nb);
    int64_t const dm = mb - ma, dn = nb - na;
    int64_t const majorLo = yMajor ? lineClipTop : lineClipLeft, majorHi = yMajor ? lineClipBottom : lineClipRight;
    int64_t const minorLo = yMajor ? lineClipLeft : lineClipTop, minorHi = yMajor ? lineClipRight : lineClipBottom;
    int64_t const slack = dm / U + 4;
    int32_t const majorCount = yMajor ? t.frameH : t.frameW, minorCount = yMajor ? t.frameW : t.frameH;
    auto pixel = [&](int32_t m, int32_t n) { return yMajor ? t.at(n, m) : t.at(m, n); };
    auto open = [&](int32_t m, int32_t n) {
        int32_t const c = yMajor ? n : m, r = yMajor ? m : n;
        return c >= 0 && c < t.frameW && r >= 0 && r < t.frameH && r >= viewColumnTop[c] && r < viewColumnBottom[c];
    };
    for (int32_t m = 0; m < majorCount; ++m) {
        std::vector<int32_t> drawn;
        for (int32_t n = 0; n < minorCount; ++n)
            if (pixel(m, n) != kSentinel) drawn.push_back(n);
        ASSERT_LE(drawn.size(), 1u) << what << ": one pixel per major step";
        int64_t const s = int64_t(m) * U + 2047;
        if (dm == 0) {
            ASSERT_TRUE(drawn.empty()) << what;
            continue;
        }
        // The minor coordinate at s is num / dm exactly.
        int64_t const num = na * dm + (s - ma) * dn;
        int64_t const minor = floorDiv(num, dm);
        int64_t const n0 = floorDiv(num, dm * U);
        int64_t const rem = num - n0 * dm * U;   // 0 <= rem < dm * U
        bool const    nearBorder = rem <= slack * dm || dm * U - rem <= slack * dm;
        auto near = [&](int64_t a, int64_t b) { return std::llabs(a - b) <= 2; };
        bool const inMajor = s >= ma && s < mb && s >= majorLo && s < majorHi;
        bool const nearMajor = near(s, ma) || near(s, mb) || near(s, majorLo) || near(s, majorHi);
        bool const inMinor = minor >= minorLo && minor < minorHi;
        bool const nearMinor = std::llabs(minor - minorLo) <= slack || std::llabs(minor - minorHi) <= slack;
        if (!drawn.empty()) {
            int32_t const n = drawn[0];
            ASSERT_TRUE(inMajor || nearMajor) << what << ": step " << m << " past the ends";
            ASSERT_TRUE(inMinor || nearMinor) << what << ": step " << m << " outside the window";
            ASSERT_TRUE(open(m, n)) << what << ": step " << m << " outside its column's rows";
            ASSERT_TRUE(n == n0 || (nearBorder && std::llabs(n - n0) == 1))
                << what << ": step " << m << " at " << n << ", exact " << n0;
        } else {
            bool const sure = inMajor && !nearMajor && inMinor && !nearMinor && !nearBorder;
            ASSERT_FALSE(sure && open(m, int32_t(n0))) << what << ": step " << m << " left out";
        }
    }
}

TEST_F(LinesTest, SubPixelLineMatchesTheExactSamplingRule)
{
    std::mt19937 rng(23);
    int32_t drawnLines = 0;
    for (int32_t n = 0; n < 400; ++n) {
        // A ragged set of open rows inside the window.
        if (n % 50 == 0)
            for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) {
                int32_t const a = viewWindowY1 + int32_t(rng() % 100), b = viewWindowY1 + int32_t(rng() % 101);
                viewColumnTop[x] = int16_t(std::min(a, b)), viewColumnBottom[x] = int16_t(std::max(a, b));
            }
        auto coordinate = [&](int32_t pixels) { return int32_t(rng() % uint32_t(pixels * U)) - 40 * U; };
        int32_t const x1 = coordinate(280), y1 = coordinate(230);
        int32_t x2 = coordinate(280), y2 = coordinate(230);
        if (n % 7 == 0) y2 = y1;   // level lines
        if (n % 11 == 0) x2 = x1 + int32_t(rng() % (3 * U));
        clearFrame();
        renderDrawLineRaw(x1, y1, x2, y2, 77);
        ASSERT_TRUE(guardsUntouched()) << n;
        if (!written().empty()) drawnLines++;
        std::string const what = "line " + std::to_string(n);
        checkAgainstReference(*this, x1, y1, x2, y2, what.c_str());
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(drawnLines, 150);
}

TEST_F(LinesTest, ExtremeEndsStayInsideTheFrame)
{
    setWindow(0, 0, 199, 149);
    const int32_t ends[] = {INT32_MIN, -1, 0, 50 * U, INT32_MAX};
    for (int32_t a : ends)
        for (int32_t b : ends)
            for (int32_t c : ends) {
                renderDrawLineRaw(a, b, c, INT32_MAX - c, 5);
                renderDrawLineRaw(b, a, INT32_MIN + (c & 0xFFFF), c, 5);
            }
    EXPECT_TRUE(guardsUntouched());
}

TEST_F(LinesTest, PutPixelChecksRowAndColumn)
{
    const int32_t points[][2] = {{-1, 0}, {0, -1}, {200, 0}, {0, 150}, {-5, 3}, {205, 3}, {INT32_MIN, INT32_MAX}};
    for (const auto &p : points) renderPutPixel(p[0], p[1], 9);
    EXPECT_TRUE(guardsUntouched());
    EXPECT_EQ(std::count(frame.begin(), frame.end(), uint8_t(9)), 0);
    renderPutPixel(199, 149, 9);
    renderPutPixel(0, 0, 9);
    EXPECT_EQ(at(199, 149), 9);
    EXPECT_EQ(at(0, 0), 9);
}

struct PatternCase {
    const char *what;
    int32_t pattern, x1, y1, x2, y2, colour;
    int32_t result;
    Pixels want;
};

TEST_F(LinesTest, PatternLineCases)
{
    Pixels every;
    for (int32_t x = 0; x < 40; ++x) every.push_back({x, 3});
    const PatternCase cases[] = {
        {"solid step", -1, 0, 0, 3, 1, 8, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"every other pixel", 0x55555555, 0, 7, 9, 7, 8, 1, {{0, 7}, {2, 7}, {4, 7}, {6, 7}, {8, 7}}},
        {"from the right end the same", 0x55555555, 9, 7, 0, 7, 8, 1, {{0, 7}, {2, 7}, {4, 7}, {6, 7}, {8, 7}}},
        {"bit 31 alone draws nothing", int32_t(0x80000000), 0, 3, 39, 3, 8, 1, {}},
        {"bits 0..30 draw every pixel", 0x7FFFFFFF, 0, 3, 39, 3, 8, 1, every},
        {"the pattern starts where the clipped line starts", 0x55555555, -5, 0, 5, 0, 8, 1, {{0, 0}, {2, 0}, {4, 0}}},
        {"steep", -1, 10, 10, 11, 13, 8, 1, {{10, 10}, {10, 11}, {11, 12}, {11, 13}}},
        {"both ends left of the frame", -1, -9, 5, -1, 20, 8, 0, {}},
        {"both ends below the area", -1, 5, 150, 30, 170, 8, 0, {}},
        {"one pixel", -1, 7, 7, 7, 7, 8, 1, {{7, 7}}},
    };
    for (const PatternCase &c : cases) {
        clearFrame();
        linePattern = c.pattern;
        EXPECT_EQ(renderDrawPatternLine(c.x1, c.y1, c.x2, c.y2, c.colour), c.result) << c.what;
        Pixels got = written(), want = c.want;
        std::sort(got.begin(), got.end()), std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
    }
    linePattern = -1;
    // A translucent colour blends through the first table.
    clearFrame();
    frame[size_t((4 + kGuard) * pitch + 3 + kGuard)] = 40;
    renderDrawPatternLine(3, 4, 3, 4, -12);
    EXPECT_EQ(at(3, 4), blend[40 * 256 + 12]);
    // Without a drawing area nothing is drawn.
    map2dAreaHeight = 0;
    EXPECT_EQ(renderDrawPatternLine(1, 1, 5, 5, 8), 0);
}

// After a mode change the 2D area may be taller than the frame: the frame's height holds.
// Lines in every direction, from far outside, land inside the frame and end where they
// should when nothing is clipped.
TEST_F(LinesTest, PatternLineStaysInTheFrame)
{
    map2dAreaHeight = 1000;
    std::mt19937 rng(31);
    for (int32_t n = 0; n < 600; ++n) {
        auto coordinate = [&](int32_t range) { return int32_t(rng() % uint32_t(2 * range)) - range / 2; };
        int32_t const x1 = coordinate(n % 3 ? 400 : 200000), y1 = coordinate(n % 3 ? 300 : 200000);
        int32_t const x2 = coordinate(400), y2 = coordinate(1200);
        linePattern = n % 4 ? -1 : int32_t(rng());
        clearFrame();
        renderDrawPatternLine(x1, y1, x2, y2, n % 5 ? 8 : -3);
        ASSERT_TRUE(guardsUntouched()) << n;
        bool const inside = x1 >= 0 && x1 < frameW && y1 >= 0 && y1 < frameH && x2 >= 0 && x2 < frameW && y2 >= 0 &&
                            y2 < frameH;
        if (inside && linePattern == -1 && n % 5) {
            EXPECT_EQ(at(x1, y1), 8) << n;
            EXPECT_EQ(at(x2, y2), 8) << n;
            EXPECT_EQ(ptrdiff_t(written().size()), std::max(std::abs(x1 - x2), std::abs(y1 - y2)) + 1) << n;
        }
    }
    const int32_t ends[] = {INT32_MIN, -1, 0, 100, INT32_MAX};
    for (int32_t a : ends)
        for (int32_t b : ends) renderDrawPatternLine(a, b, INT32_MAX - b, a ^ b, 8);
    EXPECT_TRUE(guardsUntouched());
}

}  // namespace
