// render_masked_columns.cpp: runs of masked and translucent columns for masked walls and
// sprites. Each column is limited by the window's column limits and by the caller's rows
// (nextFloorEdgeRows: first row, nextCeilingEdgeRows: the row below the last). Masked runs
// go four columns at a time from a 4-byte-aligned frame address; translucent runs go in
// pairs, since their loop reads the frame too. Rows that only some columns of a group
// cover are drawn column by column around the shared rows.
#include <cmath>

#include "gamehooks.h"
#include "palette.h"
#include "render_loops.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_texture.h"
#include "render_view.h"
#include "tiles.h"

// When nonzero, columnTexture takes each column's step from spriteColumnSteps instead of the
// wall's scale times drawStepV.
int32_t spriteColumnStepsActive;

namespace {

// The tile a run reads from. The power-of-two flags choose mask and shift over remainder and
// product when finding a column's texels.
struct RunSource {
    const uint8_t *pixels;
    const uint8_t *shades;
    int32_t        shadeRows;
    int32_t        width, height;
    int32_t        widthShift, heightShift;
    bool           widthPow2, heightPow2;   // false for the translucent runs: remainder and product
};

// One screen column's rows and texture. pos is the texture position at row top, and step is added
// per row.
struct Column {
    int32_t        top, bottom;   // rows top..bottom, empty when bottom < top
    const uint8_t *texels;
    const uint8_t *shade;
    int32_t        step;
    uint32_t       pos;
};

void columnRows(int32_t x, Column &c)
{
    // The window limits are absolute screen rows of column viewWindowX1 + x. They are made
    // relative to the window's top here.
    int32_t const top = viewColumnTop[viewWindowX1 + x] - viewWindowY1;
    int32_t const bottom = viewColumnBottom[viewWindowX1 + x] - viewWindowY1;
    c.top = top > nextFloorEdgeRows[x] ? top : nextFloorEdgeRows[x];
    // nextCeilingEdgeRows is the row below the last, hence the -1. For example, a window bottom of
    // 100 and an edge row of 50 give a last row of 49.
    c.bottom = (bottom < nextCeilingEdgeRows[x] ? bottom : nextCeilingEdgeRows[x]) - 1;
}

const uint8_t *columnShade(const RunSource &src, int32_t x)
{
    // The shade distance grows with the column's scale. Each shade row is a 256-entry table.
    int32_t const d = int32_t((int64_t(drawVisibility) * wallColumnScale[x]) >> 16);
    return src.shades + intptr_t(classicShadeRowLimited(d, drawShade, src.shadeRows)) * 256;
}

// Rounded float steps can be anything: held to a range whose products stay in 64 bits.
int64_t spriteStep(float f)
{
    constexpr double kLimit = 1099511627776.0;   // 2^40
    double v = std::isnan(f) ? 0.0 : double(f);
    if (v > kLimit) v = kLimit;
    if (v < -kLimit) v = -kLimit;
    // NaN becomes 0, and halves round away from zero.
    return std::llround(v);
}

// Texels, step and start position of a column with its rows already known.
void columnTexture(const RunSource &src, int32_t x, Column &c)
{
    uint32_t const u = uint32_t(drawPanX) + uint32_t(wallColumnTexX[x]);
    // A power-of-two width is masked, any other is taken as a remainder. For width 64 and u = 70
    // that gives 6; for width 48, it gives 22.
    uint32_t const col = src.widthPow2 ? u & uint32_t(src.width - 1) : u % uint32_t(src.width);
    // Tiles are stored column by column, height texels each.
    c.texels = src.pixels + (src.heightPow2 ? intptr_t(col) << src.heightShift : intptr_t(col) * src.height);
    // The texture position is counted from the horizon row down to the column's top row,
    // inclusive.
    int32_t const rows = c.top - viewHorizon + 1;
    if (!spriteColumnStepsActive) {
        // For walls, step and position wrap in 32 bits.
        c.step = int32_t(uint32_t(wallColumnScale[x]) * uint32_t(drawStepV));
        c.pos = uint32_t(rows) * uint32_t(c.step) + uint32_t(drawOffsetV);
    } else {
        int64_t const s = spriteStep(spriteColumnSteps[x]);
        // For sprites, the step keeps its low 32 bits, but the start position is held within
        // 0..2^32-1 instead of wrapping.
        c.step = int32_t(uint32_t(uint64_t(s)));
        int64_t p = int64_t(rows) * s + drawOffsetV;
        if (p < 0) p = 0;
        if (p > int64_t(0xffffffff)) p = int64_t(0xffffffff);
        c.pos = uint32_t(p);
    }
}

uint8_t *rowAddress(int32_t row, int32_t x) { return viewWindowOrigin + frameRowOffsets[row] + x; }

// A window column whose bottom is above its top has no rows left to draw.
bool windowColumnClosed(int32_t x) { return viewColumnBottom[viewWindowX1 + x] < viewColumnTop[viewWindowX1 + x]; }

// The tile's pixels and shade tables; false when there is nothing to draw from.
bool loadSource(RunSource &src, bool powerOfTwoPaths)
{
    int32_t const t = drawTile;
    // Loads the tile on demand; a tile still without data cannot be drawn.
    if (!tileData[t]) tileLoad(int16_t(t));
    if (!tileData[t]) return false;
    src.pixels = tileData[t];
    src.width = tileSizes[t].width;
    src.height = tileSizes[t].height;
    src.widthShift = tilePicSizes[t] & 15;
    src.heightShift = tilePicSizes[t] >> 4;
    // widthShift and heightShift come from the low and high nibbles of tilePicSizes. A path is a
    // power of two only when the table entry for the shift equals the real size.
    src.widthPow2 = powerOfTwoPaths && powerOfTwoTable[src.widthShift] == src.width;
    src.heightPow2 = powerOfTwoPaths && powerOfTwoTable[src.heightShift] == src.height;
    // A palette without shade tables draws with palette 0's.
    if (uint32_t(drawPalette) >= uint32_t(MAXPALOOKUPS) || !palookup[drawPalette]) drawPalette = 0;
    src.shades = classicPaletteShades(drawPalette);
    src.shadeRows = classicPaletteShadeRows(drawPalette);
    return src.shades != nullptr;
}

void maskedSingle(const RunSource &src, int32_t x)
{
    Column c;
    columnRows(x, c);
    if (c.bottom < c.top) return;
    columnTexture(src, x, c);
    // The count passed is the number of rows minus one.
    classicDrawMaskedColumn(c.step, columnShade(src, x), c.bottom - c.top, c.pos, c.texels, rowAddress(c.top, x));
}

void maskedQuadGroup(const RunSource &src, int32_t x)
{
    Column c[4];
    bool   open[4];
    int32_t openCount = 0;
    // Rows are found for all four columns, texture state only for those with rows.
    for (int32_t j = 3; j >= 0; --j) {
        columnRows(x + j, c[j]);
        open[j] = c[j].bottom >= c[j].top;
        if (!open[j]) continue;
        ++openCount;
        columnTexture(src, x + j, c[j]);
    }
    if (openCount == 0) return;
    c[0].shade = columnShade(src, x);
    c[3].shade = columnShade(src, x + 3);
    // When both outer columns are open with the same shade table, the middle two reuse it and skip
    // two lookups.
    if (c[0].shade == c[3].shade && open[0] && open[3]) {
        c[1].shade = c[2].shade = c[0].shade;
    } else {
        c[1].shade = columnShade(src, x + 1);
        c[2].shade = columnShade(src, x + 2);
    }
    auto single = [&](int32_t j, int32_t from, int32_t to, uint32_t pos) {
        return classicDrawMaskedColumn(c[j].step, c[j].shade, to - from, pos, c[j].texels, rowAddress(from, x + j));
    };
    // If any of the four columns is empty, each open one is drawn on its own.
    if (openCount < 4) {
        for (int32_t j = 0; j < 4; ++j)
            if (open[j]) single(j, c[j].top, c[j].bottom, c[j].pos);
        return;
    }
    int32_t T = c[0].top, B = c[0].bottom;
    for (int32_t j = 1; j < 4; ++j) {
        if (c[j].top > T) T = c[j].top;
        if (c[j].bottom < B) B = c[j].bottom;
    }
    // With no overlap, or only one shared row, each column is drawn whole on its own.
    if (T >= B) {
        for (int32_t j = 0; j < 4; ++j) single(j, c[j].top, c[j].bottom, c[j].pos);
        return;
    }
    for (int32_t j = 0; j < 4; ++j) {
        // Rows above the shared band are drawn singly. The returned position becomes the column's
        // start for the quad.
        quadColumnPos[j] = c[j].top < T ? single(j, c[j].top, T - 1, c[j].pos) : c[j].pos;
        quadColumnStep[j] = c[j].step;
        quadColumnTexture[j] = c[j].texels;
        quadColumnShade[j] = c[j].shade;
    }
    // Draws the B - T + 1 rows all four columns share in one call, using the quadColumn arrays.
    classicDrawMaskedColumnQuad(B - T + 1, rowAddress(T, x));
    for (int32_t j = 0; j < 4; ++j)
        if (c[j].bottom > B) single(j, B + 1, c[j].bottom, quadColumnPos[j]);
}

// Clips a run to the view's columns; false when nothing of it is left.
bool clipRun(int32_t &x1, int32_t &x2)
{
    // Holds the run within view columns 0..viewWidth-1.
    if (x1 < 0) x1 = 0;
    if (x2 > viewWidth - 1) x2 = viewWidth - 1;
    return x1 <= x2;
}

// Filled by classicDrawTranslucentWallColumns. classicDrawTranslucentColumn reads it, so that
// function must run first.
RunSource translucentSource;   // the run being drawn, for classicDrawTranslucentColumn

}  // namespace

void classicDrawMaskedWallColumns(int32_t x1, int32_t x2, int32_t clampToEnd)
{
    // A negative height shift draws nothing.
    if (drawHeightShift < 0 || !clipRun(x1, x2)) return;
    // Skips the run when both end columns start below the view, or both end above it.
    if (nextFloorEdgeRows[x1] > viewHeight && nextFloorEdgeRows[x2] > viewHeight) return;
    if (nextCeilingEdgeRows[x1] < 0 && nextCeilingEdgeRows[x2] < 0) return;
    int32_t const t = drawTile;
    if (uint32_t(t) >= uint32_t(MAXTILES) || tileSizes[t].width <= 0 || tileSizes[t].height <= 0) return;
    // The tile is marked drawn before its pixels are loaded.
    classicMarkTileDrawn(t);
    RunSource src;
    if (!loadSource(src, true)) {
        PollGameClock();
        return;
    }
    // The column height shift must be set before any column is drawn.
    classicSetColumnHeightShift(drawHeightShift, clampToEnd);

    int32_t x = x1;
    while (x <= x2 && windowColumnClosed(x)) ++x;
    while (x <= x2 && (reinterpret_cast<uintptr_t>(viewWindowOrigin) + uintptr_t(x)) % 4 != 0) maskedSingle(src, x++);
    // Quads take every full group of four, and any remaining columns go singly.
    for (; x + 3 <= x2; x += 4) maskedQuadGroup(src, x);
    for (; x <= x2; ++x) maskedSingle(src, x);
    PollGameClock();
}

void classicDrawTranslucentColumn(int32_t x)
{
    // The unsigned compare rejects negative x as well as x at or past viewWidth.
    if (uint32_t(x) >= uint32_t(viewWidth)) return;
    Column c;
    columnRows(x, c);
    if (c.bottom < c.top) return;
    columnTexture(translucentSource, x, c);
    classicDrawBlendedColumn(c.step, columnShade(translucentSource, x), c.bottom - c.top, c.pos, c.texels,
                             rowAddress(c.top, x));
}

void classicDrawTranslucentWallColumns(int32_t x1, int32_t x2, int32_t clampToEnd)
{
    int32_t const t = drawTile;
    // Here the tile is marked drawn even when its size is empty.
    if (uint32_t(t) >= uint32_t(MAXTILES)) return;
    classicMarkTileDrawn(t);
    if (tileSizes[t].width <= 0 || tileSizes[t].height <= 0 || !clipRun(x1, x2)) return;
    // Without a blend table there is nothing to mix with.
    if (!drawBlendTable || !loadSource(translucentSource, false)) {
        PollGameClock();
        return;
    }
    const RunSource &src = translucentSource;
    classicSetColumnHeightShift(drawHeightShift, clampToEnd);

    int32_t x = x1;
    while (x <= x2 && windowColumnClosed(x)) ++x;
    if (x > x2) {
        PollGameClock();
        return;
    }
    // An odd first column is drawn alone so that pairs start at even columns.
    if (x & 1) classicDrawTranslucentColumn(x++);
    for (; x + 1 <= x2; x += 2) {
        if (x >= viewWidth) continue;
        // The view's last column has no partner, so it is drawn alone.
        if (x == viewWidth - 1) {
            classicDrawTranslucentColumn(x);
            continue;
        }
        Column a, b;
        columnRows(x, a);
        columnRows(x + 1, b);
        // When one column of the pair is empty, only the other is drawn.
        if (a.bottom < a.top) {
            classicDrawTranslucentColumn(x + 1);
            continue;
        }
        if (b.bottom < b.top) {
            classicDrawTranslucentColumn(x);
            continue;
        }
        a.shade = columnShade(src, x);
        b.shade = columnShade(src, x + 1);
        // The pair state takes the two shade tables before the pair call.
        classicSetColumnPairState(drawHeightShift, a.shade, b.shade);
        columnTexture(src, x, a);
        columnTexture(src, x + 1, b);
        int32_t const T = a.top > b.top ? a.top : b.top;
        int32_t const B = a.bottom < b.bottom ? a.bottom : b.bottom;
        // Without at least two shared rows, each column is drawn whole.
        if (T >= B) {
            classicDrawBlendedColumn(a.step, a.shade, a.bottom - a.top, a.pos, a.texels, rowAddress(a.top, x));
            classicDrawBlendedColumn(b.step, b.shade, b.bottom - b.top, b.pos, b.texels, rowAddress(b.top, x + 1));
        } else {
            // Rows above the shared band are drawn singly, and the returned positions feed the
            // pair call.
            if (a.top < T)
                a.pos = classicDrawBlendedColumn(a.step, a.shade, T - 1 - a.top, a.pos, a.texels, rowAddress(a.top, x));
            if (b.top < T)
                b.pos = classicDrawBlendedColumn(b.step, b.shade, T - 1 - b.top, b.pos, b.texels,
                                                 rowAddress(b.top, x + 1));
            // The pair call gets b's step and one past row B's address in spanStepU and spanStepV.
            // Afterwards those two hold the positions of a and b, which the rows below B continue
            // from.
            spanStepU = intptr_t(b.step);
            spanStepV = reinterpret_cast<intptr_t>(rowAddress(B, x)) + 1;
            classicDrawBlendedColumnPair(b.pos, a.step, a.texels, b.texels, a.pos, rowAddress(T, x));
            uint32_t const pa = uint32_t(spanStepU), pb = uint32_t(spanStepV);
            if (a.bottom > B) classicDrawBlendedColumn(a.step, a.shade, a.bottom - B - 1, pa, a.texels, rowAddress(B + 1, x));
            if (b.bottom > B)
                classicDrawBlendedColumn(b.step, b.shade, b.bottom - B - 1, pb, b.texels, rowAddress(B + 1, x + 1));
        }
        PollGameClock();
    }
    // A last column left over after the pairs is drawn alone.
    if (x <= x2) classicDrawTranslucentColumn(x);
    PollGameClock();
}
