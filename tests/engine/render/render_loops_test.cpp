// The inner drawing loops against plain reference loops written from the addressing rules
// (texel rows as the high word of position x height, which equals the shift form for
// powers of two), against their own variants, and the shade rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine.h"
#include "render_loops.h"
#include "render_support.h"

namespace {

constexpr int32_t kPitch = 72;   // not a power of two: rows must step by the pitch
constexpr int32_t kRows = 80;

// Selects the write rule `refPut` applies: opaque writes every texel through the shade table,
// masked skips texel 255, and blended also skips 255 but mixes the shaded texel with the frame
// byte through `drawBlendTable`.
enum Mode { kOpaque, kMasked, kBlended };

// A destination filled with seeded random bytes, so a `got` and a `want` Frame built with the same
// seed start identical. Any byte a loop writes wrongly, or writes where the reference does not,
// then shows as a difference.
struct Frame {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPitch * kRows);
    explicit Frame(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (uint8_t &b : bytes) b = uint8_t(rng());
    }
    // Rows are `kPitch` bytes apart, the same pitch the fixture gives the loops through
    // `loopBytesPerLine`.
    uint8_t *at(int32_t x, int32_t y) { return bytes.data() + y * kPitch + x; }
};

// Before each test the pitch is set so the loops step rows as `Frame::at` does. The shade hook is
// cleared so the shade rule starts from its built-in form.
struct LoopsTest : ::testing::Test {
    RenderTestPalette palette;
    void SetUp() override
    {
        loopBytesPerLine = kPitch;
        renderShadeHook = nullptr;
    }
};

// `drawBlendTable` is indexed as 256 x 256. Normally the frame byte picks the row and the drawn
// byte the column; `reverse` swaps them. Example: drawn 7 over frame 3 reads index 3*256+7 = 775,
// or 7*256+3 = 1795 reversed.
uint8_t refBlend(uint8_t drawn, uint8_t frame, int32_t reverse)
{
    return drawBlendTable[reverse ? drawn * 256 + frame : frame * 256 + drawn];
}

void refPut(Mode mode, uint8_t *dest, const uint8_t *shade, uint8_t texel, int32_t reverse)
{
    // Only the masked and blended modes treat 255 as a hole; the opaque mode writes it like any
    // other texel.
    if (mode != kOpaque && texel == 255) return;
    *dest = mode == kBlended ? refBlend(shade[texel], *dest, reverse) : shade[texel];
}

// One column as the addressing rule states it: row = high word of pos x height.
uint32_t refColumn(Mode mode, int32_t step, const uint8_t *shade, int32_t pixels, uint32_t pos,
                   const uint8_t *tex, uint8_t *dest, uint32_t height, uint32_t clamp, int32_t reverse = 0)
{
    // Each pixel reads row `(pos * height) >> 32`. With height 100 and pos 0x80000000 that is row
    // 50. With height 16 it is simply the top four bits of pos.
    for (int32_t i = 0; i < pixels; ++i) {
        refPut(mode, dest, shade, tex[(uint64_t(pos) * height) >> 32], reverse);
        dest += kPitch;
        // The step is added in 64 bits so a carry past 2^32 can be seen. In masked mode that carry
        // ORs the clamp into pos. With clamp -1, pos becomes 0xFFFFFFFF, the last row, and stays
        // there because every later positive step carries again.
        uint64_t const next = uint64_t(pos) + uint32_t(step);
        pos = uint32_t(next);
        if (mode == kMasked && next >> 32) pos |= clamp;
    }
    // Returns the position after all pixels, which the loops must return too.
    return pos;
}

// Width and height of a test tile. Height decides the addressing path through `setColumnShape`.
struct TileShape { int32_t width, height; };
// Powers of two (shift path) and other heights (exact path).
const TileShape kShapes[] = {{64, 64}, {16, 128}, {8, 1}, {48, 100}, {33, 7}};

// Floor of log2 for n of 1 or more: 64 gives 6, 100 gives 6, 1 gives 0.
int32_t log2Of(int32_t n) { int32_t k = 0; while ((1 << (k + 1)) <= n) ++k; return k; }
// True for 64 and 1, false for 48 and 100.
bool isPow2(int32_t n) { return (n & (n - 1)) == 0; }

void setColumnShape(const TileShape &shape)
{
    // A power-of-two height h gives a shift of 32 - log2(h), so `pos >> shift` is the row (64
    // gives 26). Any other height sets the shift to 0, and the loops then use `loopTexHeight`
    // instead.
    loopHeightShift = isPow2(shape.height) ? 32 - log2Of(shape.height) : 0;
    loopTexHeight = uint32_t(shape.height);
}

// Covers every shape with each mode, clamp, blend order and pixel count. The loops are given
// pixels - 1 while the reference draws `pixels` rows, so the loops' count argument is one less
// than the rows drawn.
TEST_F(LoopsTest, SingleColumnsMatchTheReference)
{
    std::mt19937 rng(11);
    const Mode modes[] = {kOpaque, kMasked, kBlended};
    for (const TileShape &shape : kShapes) {
        RenderTestTile tile(shape.width, shape.height, 5);
        setColumnShape(shape);
        for (Mode mode : modes) {
            for (int32_t clamp : {0, -1}) {
                for (int32_t reverse : {0, 1}) {
                    for (int32_t pixels : {1, 2, 3, 4, 5, 8, 61}) {
                        uint32_t const pos = uint32_t(rng());
                        // Shifting right by 4 keeps the step positive and under 2^28.
                        int32_t const step = int32_t(rng() >> 4);
                        const uint8_t *shade = palette.shades(0, int32_t(rng() % 4));
                        const uint8_t *column = tile.column(int32_t(rng() % uint32_t(shape.width)));
                        loopClampMask = clamp;
                        drawBlendReverse = reverse;
                        Frame got(7), want(7);
                        uint32_t gotPos = 0;
                        // All three column loops take the same arguments: step, shade table, count
                        // minus one, position, texture column and destination.
                        if (mode == kOpaque)
                            gotPos = classicDrawWallColumn(step, shade, pixels - 1, pos, column, got.at(3, 2));
                        else if (mode == kMasked)
                            gotPos = classicDrawMaskedColumn(step, shade, pixels - 1, pos, column, got.at(3, 2));
                        else
                            gotPos = classicDrawBlendedColumn(step, shade, pixels - 1, pos, column, got.at(3, 2));
                        uint32_t const wantPos = refColumn(mode, step, shade, pixels, pos, column, want.at(3, 2),
                                                           uint32_t(shape.height), uint32_t(clamp), reverse);
                        // Both the bytes and the returned end position must match.
                        ASSERT_EQ(got.bytes, want.bytes) << "mode " << mode << " h " << shape.height
                                                         << " pixels " << pixels << " rev " << reverse;
                        ASSERT_EQ(gotPos, wantPos);
                    }
                }
            }
        }
    }
}

TEST_F(LoopsTest, ColumnAddressingEdges)
{
    // The exact-height path: position 2^31 in a 100-texel column is row 50.
    RenderTestTile tile(1, 100, 0);
    for (int32_t r = 0; r < 100; ++r) tile.column(0)[r] = uint8_t(r);
    // Shift 0 selects the exact-height path with 100 rows; the identity shade lets the texel value
    // appear as the colour.
    loopHeightShift = 0;
    loopTexHeight = 100;
    Frame frame(1);
    // A count of 0 still draws one pixel, at position 0x80000000, which is row 50.
    classicDrawWallColumn(0, palette.identity(), 0, 0x80000000u, tile.column(0), frame.at(0, 0));
    EXPECT_EQ(*frame.at(0, 0), 50);

    // A masked column passing the end sticks at the last texel with the clamp, wraps without.
    RenderTestTile ramp(1, 16, 0);
    for (int32_t r = 0; r < 16; ++r) ramp.column(0)[r] = uint8_t(10 + r);
    // Shift 28 makes 16 rows. A step of 0x40000000 moves four rows per pixel (0x40000000 >> 28 =
    // 4).
    loopHeightShift = 28;
    int32_t const step = 0x40000000;   // four rows per pixel
    for (int32_t clamp : {-1, 0}) {
        loopClampMask = clamp;
        Frame f(2);
        // Starting at 0xC0000000 (row 12), the first step carries past 2^32. With the clamp, pos
        // becomes 0xFFFFFFFF (row 15) and carries again on each step. Without it, pos wraps to 0
        // (row 0) and then reaches 0x40000000 (row 4).
        classicDrawMaskedColumn(step, palette.identity(), 5, 0xC0000000u, ramp.column(0), f.at(0, 0));
        EXPECT_EQ(*f.at(0, 0), 10 + 12);
        EXPECT_EQ(*f.at(0, 1), clamp ? 10 + 15 : 10 + 0) << clamp;
        EXPECT_EQ(*f.at(0, 2), clamp ? 10 + 15 : 10 + 4) << clamp;
    }
    // Opaque and translucent columns always wrap.
    loopClampMask = -1;
    Frame f(3);
    // Even with the clamp set, the opaque loop wraps to row 0 and draws colour 10.
    classicDrawWallColumn(step, palette.identity(), 1, 0xC0000000u, ramp.column(0), f.at(0, 0));
    EXPECT_EQ(*f.at(0, 1), 10);

    // Texel 255 is a colour for the opaque loop and a hole for the others.
    ramp.column(0)[0] = 255;
    Frame holes(4);
    // The masked pixel's background is read before drawing, so that leaving it untouched can be
    // checked.
    uint8_t const before = *holes.at(1, 0);
    classicDrawWallColumn(0, palette.identity(), 0, 0, ramp.column(0), holes.at(0, 0));
    classicDrawMaskedColumn(0, palette.identity(), 0, 0, ramp.column(0), holes.at(1, 0));
    classicDrawBlendedColumn(0, palette.identity(), 0, 0, ramp.column(0), holes.at(2, 0));
    EXPECT_EQ(*holes.at(0, 0), 255);
    EXPECT_EQ(*holes.at(1, 0), before);
}

// A quad draws four columns at adjacent x from the `quadColumn*` arrays and takes the row count
// itself, not the count minus one. It must leave in `quadColumnPos` the end position each single
// column returns.
TEST_F(LoopsTest, QuadsEqualFourSingleColumns)
{
    std::mt19937 rng(12);
    for (const TileShape &shape : kShapes) {
        RenderTestTile tile(shape.width, shape.height, 9);
        setColumnShape(shape);
        for (bool masked : {false, true}) {
            for (int32_t rows : {1, 2, 3, 4, 5, 9, 40}) {
                // The clamp mask is picked at random per case, so both the sticking and the
                // wrapping behaviour meet the masked quad.
                loopClampMask = int32_t(rng() & 1) ? -1 : 0;
                Frame got(5), want(5);
                uint32_t singles[4];
                // The single columns receive their position by value, so drawing the reference
                // first leaves `quadColumnPos` as the starting positions for the quad.
                for (int j = 0; j < 4; ++j) {
                    quadColumnPos[j] = uint32_t(rng());
                    quadColumnStep[j] = int32_t(rng() >> 3);
                    quadColumnTexture[j] = tile.column(int32_t(rng() % uint32_t(shape.width)));
                    quadColumnShade[j] = palette.shades(0, j);
                    uint8_t *d = want.at(8 + j, 4);
                    singles[j] = masked ? classicDrawMaskedColumn(quadColumnStep[j], quadColumnShade[j], rows - 1,
                                                                  quadColumnPos[j], quadColumnTexture[j], d)
                                        : classicDrawWallColumn(quadColumnStep[j], quadColumnShade[j], rows - 1,
                                                                quadColumnPos[j], quadColumnTexture[j], d);
                }
                if (masked)
                    classicDrawMaskedColumnQuad(rows, got.at(8, 4));
                else
                    classicDrawWallColumnQuad(rows, got.at(8, 4));
                ASSERT_EQ(got.bytes, want.bytes) << "masked " << masked << " h " << shape.height << " rows " << rows;
                for (int j = 0; j < 4; ++j) ASSERT_EQ(quadColumnPos[j], singles[j]) << j;
            }
        }
    }
    // On the power-of-two path a quad of zero rows draws nothing and keeps the positions.
    setColumnShape({64, 64});
    // Both frames use seed 6; an untouched `after` must still equal `before`.
    Frame before(6), after(6);
    quadColumnPos[0] = 1234;
    classicDrawWallColumnQuad(0, after.at(0, 0));
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(quadColumnPos[0], 1234u);
}

// The pair draws two blended columns at x and x+1. It takes the second column's step from
// `spanStepU` and its end address from `spanStepV`, and hands back the two end positions through
// those same globals.
TEST_F(LoopsTest, TranslucentPairEqualsTwoColumns)
{
    std::mt19937 rng(13);
    for (const TileShape &shape : kShapes) {
        RenderTestTile tile(shape.width, shape.height, 3);
        setColumnShape(shape);
        for (int32_t rows : {1, 2, 7, 30}) {
            for (int32_t reverse : {0, 1}) {
                drawBlendReverse = reverse;
                uint32_t const pos1 = uint32_t(rng()), pos2 = uint32_t(rng());
                int32_t const step1 = int32_t(rng() >> 5), step2 = int32_t(rng() >> 5);
                const uint8_t *t1 = tile.column(0), *t2 = tile.column(shape.width - 1);
                Frame got(8), want(8);
                uint32_t const end1 =
                    classicDrawBlendedColumn(step1, palette.shades(0, 1), rows - 1, pos1, t1, want.at(5, 3));
                uint32_t const end2 =
                    classicDrawBlendedColumn(step2, palette.shades(0, 2), rows - 1, pos2, t2, want.at(6, 3));
                // Gives the pair the shift and one shade table per column; it has to run before
                // the draw.
                classicSetColumnPairState(loopHeightShift, palette.shades(0, 1), palette.shades(0, 2));
                spanStepU = step2;
                spanStepV = reinterpret_cast<intptr_t>(got.at(5, 3 + rows));   // just below the last row
                classicDrawBlendedColumnPair(pos2, step1, t1, t2, pos1, got.at(5, 3));
                ASSERT_EQ(got.bytes, want.bytes) << rows;
                EXPECT_EQ(uint32_t(spanStepU), end1);
                EXPECT_EQ(uint32_t(spanStepV), end2);
            }
        }
    }
    // An end address at or above the destination still draws one row.
    RenderTestTile solid(1, 4, 0);
    // A texel of 7 everywhere makes the expected blend independent of the position.
    memset(solid.column(0), 7, 4);
    setColumnShape({1, 4});
    drawBlendReverse = 0;
    Frame f(9);
    spanStepU = 0;
    spanStepV = reinterpret_cast<intptr_t>(f.at(0, 0));
    classicSetColumnPairState(loopHeightShift, palette.identity(), palette.identity());
    uint8_t const below = *f.at(0, 1);
    // The frame byte is captured before drawing, because the expected value blends over it.
    uint8_t const frame0 = *f.at(0, 0);
    classicDrawBlendedColumnPair(0, 0, solid.column(0), solid.column(0), 0, f.at(0, 0));
    EXPECT_EQ(*f.at(0, 0), refBlend(7, frame0, 0));
    EXPECT_EQ(*f.at(0, 1), below);
}

// Span texel: column = high word of u x width, row = high word of v x height.
uint8_t refSpanTexel(const RenderTestTile &tile, uint32_t u, uint32_t v)
{
    // The column comes from u and the row from v. The tile is stored column by column, so the
    // texel index is c * height + r. With width 64, u = 0x80000000 gives column 32.
    uint32_t const c = uint32_t((uint64_t(u) * uint32_t(tile.width)) >> 32);
    uint32_t const r = uint32_t((uint64_t(v) * uint32_t(tile.height)) >> 32);
    return tile.pixels[c * uint32_t(tile.height) + r];
}

// All span shapes are powers of two, because the span setup takes log2 sizes; 2x2 is the smallest.
const TileShape kSpanShapes[] = {{64, 64}, {2, 256}, {128, 8}, {2, 2}};

TEST_F(LoopsTest, OpaqueSpanMatchesTheReference)
{
    std::mt19937 rng(14);
    for (const TileShape &shape : kSpanShapes) {
        RenderTestTile tile(shape.width, shape.height, 4);
        classicSetSpanTexture(log2Of(shape.width), log2Of(shape.height), tile.pixels.data());
        classicSetSpanShadeBase(palette.shades(0, 0));
        // The span draws count + 1 pixels leftward from dest, subtracting the steps each pixel, so
        // a count of -1 draws nothing.
        for (int32_t count : {-1, 0, 1, 2, 3, 4, 5, 13, 60}) {
            for (int32_t keep : {0, 1}) {
                uint32_t const u = uint32_t(rng()), v = uint32_t(rng());
                spanStepU = int32_t(rng());
                spanStepV = int32_t(rng());
                int32_t const keptU = int32_t(rng()), keptV = int32_t(rng());
                classicSetSpanSteps(keptU, keptV);
                // With `keep` set, the steps stored by `classicSetSpanSteps` are used instead of
                // `spanStepU` and `spanStepV`.
                uint32_t const du = keep ? uint32_t(keptU) : uint32_t(spanStepU);
                uint32_t const dv = keep ? uint32_t(keptV) : uint32_t(spanStepV);
                Frame got(10), want(10);
                // The expected pixels read shade row 2, so the shade offset 2*256 from the base
                // set above selects that row.
                classicDrawSpan(count, keep, 2 * 256, v, u, got.at(65, 5));
                uint32_t uu = u, vv = v;
                for (int32_t i = 0; i <= count; ++i) {
                    *want.at(65 - i, 5) = palette.shades(0, 2)[refSpanTexel(tile, uu, vv)];
                    uu -= du, vv -= dv;
                }
                ASSERT_EQ(got.bytes, want.bytes) << shape.width << "x" << shape.height << " count " << count;
                // After drawing, `loopStepU` holds whichever u step the span used.
                EXPECT_EQ(uint32_t(loopStepU), du);
            }
        }
    }
}

TEST_F(LoopsTest, MaskedAndTranslucentSpansMatchTheReference)
{
    std::mt19937 rng(15);
    for (const TileShape &shape : kSpanShapes) {
        // Tiles with holes, so the skipping of texel 255 is exercised.
        RenderTestTile tile(shape.width, shape.height, 6, /*holes=*/true);
        for (bool blended : {false, true}) {
            for (int32_t count : {0, 1, 5, 40}) {
                uint32_t const u = uint32_t(rng()), v = uint32_t(rng());
                spanStepU = int32_t(rng());
                spanStepV = int32_t(rng());
                spanShadeTable = reinterpret_cast<intptr_t>(palette.shades(0, 3));
                drawBlendReverse = int32_t(rng() & 1);
                Frame got(11), want(11);
                if (blended) {
                    classicSetBlendedSpanShifts(log2Of(shape.width), log2Of(shape.height));
                    // These spans draw count + 1 pixels rightward, adding the steps. The count is
                    // passed in the high 16 bits, and the shade table is passed through
                    // `spanShadeTable` as an integer.
                    classicDrawBlendedSpan(tile.pixels.data(), u, count << 16, 0, v, got.at(2, 9));
                } else {
                    classicSetMaskedSpanShifts(log2Of(shape.width), log2Of(shape.height));
                    classicDrawMaskedSpan(tile.pixels.data(), u, count << 16, 0, v, got.at(2, 9));
                }
                uint32_t uu = u, vv = v;
                for (int32_t i = 0; i <= count; ++i) {
                    refPut(blended ? kBlended : kMasked, want.at(2 + i, 9), palette.shades(0, 3),
                           refSpanTexel(tile, uu, vv), drawBlendReverse);
                    uu += uint32_t(spanStepU), vv += uint32_t(spanStepV);
                }
                ASSERT_EQ(got.bytes, want.bytes) << blended << " count " << count;
                // After drawing, the span leaves its texture and shade table in the loop globals.
                EXPECT_EQ(loopTexture, tile.pixels.data());
                EXPECT_EQ(loopShadeTable, palette.shades(0, 3));
            }
        }
    }
}

TEST_F(LoopsTest, SlopeRunMatchesTheReference)
{
    RenderTestTile tile(32, 64, 8);
    classicSetSpanTexture(5, 6, tile.pixels.data());
    // A negative destination step makes the run draw upward from its start pixel.
    slopeDestStep = -kPitch;
    slopeScaleU = 123457;
    slopeScaleV = -98765;
    std::vector<const uint8_t *> shadeRows;
    for (int i = 0; i < 40; ++i) shadeRows.push_back(palette.shades(0, i % 4));
    // Distinct reciprocals where the run reads them, so a wrong index shows.
    std::vector<int32_t> saved(reciprocalTableFloat, reciprocalTableFloat + 32768);
    // A 40-pixel run has depth falling from 300*64 = 19200 to 17757, reading indices 277 to 300
    // above 16384. That range lies inside the rewritten span 200..320.
    for (int32_t i = 200; i <= 320; ++i) reciprocalTableFloat[i + 16384] = int32_t((1u << 30) / uint32_t(i)) + i * 977;
    for (int32_t count : {-1, 0, 1, 17, 40}) {
        // `spanShadeTable` carries the starting depth here, in units of 1/64 of a table index.
        spanShadeTable = 300 << 6;
        spanStepU = -37 << 3;   // depth falls by 37 per pixel and stays positive
        Frame got(12), want(12);
        // The shade row pointer starts at the last of the 40 rows and moves back one per pixel. A
        // count of -1 or 0 draws nothing.
        classicDrawSlopeRun(got.at(20, 60), 0, shadeRows.data() + 39, count, 0x12345678u, 0x9abcdef0u);
        int32_t z = 300 << 6;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t const r = uint32_t(reciprocalTableFloat[(z >> 6) + 16384]);
            z -= 37;
            // Each texel coordinate is the scale times the reciprocal plus the run's starting
            // coordinate, all in wrapping 32-bit arithmetic.
            uint32_t const u = uint32_t(slopeScaleU) * r + 0x12345678u;
            uint32_t const v = uint32_t(slopeScaleV) * r + 0x9abcdef0u;
            *want.at(20, 60 - i) = shadeRows[size_t(39 - i)][refSpanTexel(tile, u, v)];
        }
        ASSERT_EQ(got.bytes, want.bytes) << count;
    }
    std::copy(saved.begin(), saved.end(), reciprocalTableFloat);
}

TEST_F(LoopsTest, ScreenTileColumnsMatchTheReference)
{
    std::mt19937 rng(16);
    RenderTestTile tile(37, 23, 2, /*holes=*/true);
    const Mode modes[] = {kOpaque, kMasked, kBlended};
    for (Mode mode : modes) {
        for (int32_t count : {0, 1, 2, 3, 20}) {
            // Steps in both directions: a rotated screen tile crosses columns and rows.
            int32_t const du = int32_t(rng() % 0x8000), dv = int32_t(rng() % 0x10000);
            // `u` and `v` are 16.16 fixed point. With du under 0x8000 and dv under 0x10000, 19
            // steps stay below column 15 of 37 and row 20 of 23.
            int32_t const u = (5 << 16) + int32_t(rng() & 0xFFFF), v = (1 << 16);
            // Each mode has its own state setter, which must run before its draw.
            if (mode == kOpaque) classicSetOpaqueTileColumnState(palette.shades(0, 1), du, dv, tile.height);
            if (mode == kMasked) classicSetMaskedTileColumnState(palette.shades(0, 1), du, dv, tile.height);
            if (mode == kBlended) classicSetBlendedTileColumnState(palette.shades(0, 1), du, dv, tile.height);
            Frame got(13), want(13);
            if (mode == kOpaque) classicDrawOpaqueTileColumn(u, v, count, tile.pixels.data(), got.at(30, 1));
            if (mode == kMasked) classicDrawMaskedTileColumn(u, v, count, tile.pixels.data(), got.at(30, 1));
            if (mode == kBlended) classicDrawBlendedTileColumn(u, v, count, tile.pixels.data(), got.at(30, 1));
            int32_t uu = u, vv = v;
            // Only count - 1 pixels are expected, downward from the start, so counts of 0 and 1
            // leave the frame unchanged.
            for (int32_t i = 0; i < count - 1; ++i) {
                refPut(mode, want.at(30, 1 + i), palette.shades(0, 1),
                       tile.pixels[size_t((uu >> 16) * tile.height + (vv >> 16))], drawBlendReverse);
                uu += du, vv += dv;
            }
            ASSERT_EQ(got.bytes, want.bytes) << mode << " count " << count;
            EXPECT_EQ(loopTexture, tile.pixels.data());
        }
    }
}

TEST_F(LoopsTest, VoxelSlabFillsOneColourPerRow)
{
    const uint8_t colours[] = {3, 9, 27, 81};
    // Sets the slab pitch and its single shade table.
    classicSetVoxelSlabState(kPitch, palette.shades(0, 2));
    for (int32_t width : {-1, 0, 1, 5}) {
        for (int32_t rows : {1, 6}) {
            Frame got(14), want(14);
            // Each row fills `width` bytes with one colour indexed by `pos >> 16`. pos starts at
            // 0x8000 and adds 0xA000 per row, giving indices 0, 1, 1, 2, 3, 3 over six rows.
            classicDrawVoxelSlab(width, 1 << 15, rows, 0xA000, colours, got.at(10, 10));
            // A width of 0 or less draws nothing.
            if (width > 0) {
                int32_t pos = 1 << 15;
                for (int32_t r = 0; r < rows; ++r, pos += 0xA000)
                    memset(want.at(10, 10 + r), palette.shades(0, 2)[colours[pos >> 16]], size_t(width));
            }
            ASSERT_EQ(got.bytes, want.bytes) << width << "x" << rows;
        }
    }
}

TEST_F(LoopsTest, ShadeRuleTable)
{
    struct Case { int32_t depth, shade, row; };
    // The expected rows fit the shade plus the depth divided by 256, held to 0..3. For example,
    // (255, 1) gives 1, (256, 1) gives 2, (-256, 4) gives 3, and (-4096, 2) gives 0.
    const Case cases[] = {
        {0, -5, 0},          {1 << 20, 0, 3},   {0, 0, 0},   {255, 1, 1},
        {256, 1, 2},         {-4096, 2, 0},     {0, 3, 3},   {0, 100, 3},
        {512, -1, 1},        {-256, 4, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classicShadeRow(c.depth, c.shade), c.row) << c.depth << " " << c.shade;
    // Depth 512 adds two rows, so shade 0 selects palette 0's row 2.
    EXPECT_EQ(classicShadeTable(0, 512, 0), palette.shades(0, 2));

    // A hook replaces the rule and its row is used as it comes.
    renderShadeHook = [](int32_t depth, int32_t shade) { return depth + shade + 100; };
    // The hook's result, 1 + 2 + 100, comes back unclamped.
    EXPECT_EQ(classicShadeRow(1, 2), 103);
    renderShadeHook = nullptr;

    // Palettes without shade tables use palette 0's, in range or not.
    EXPECT_EQ(classicPaletteShades(17), palette.shades(0, 0));
    EXPECT_EQ(classicPaletteShades(-1), palette.shades(0, 0));
    EXPECT_EQ(classicPaletteShades(300), palette.shades(0, 0));
    // Palette 17 falls back to palette 0, and depth 256 moves it to row 1.
    EXPECT_EQ(classicShadeTable(17, 256, 0), palette.shades(0, 1));
    // Palette 1 has tables of its own, so it gets no fallback.
    EXPECT_EQ(classicPaletteShades(1), palette.shades(1, 0));
}

}  // namespace
