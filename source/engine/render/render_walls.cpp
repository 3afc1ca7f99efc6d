// render_walls.cpp: wall columns. The texture column is perspective-correct every fourth
// column and interpolated between; columns are drawn singly up to a frame address that is
// a multiple of four, then four at a time, the ragged ends of a group drawn singly.
#include "render_walls.h"

#include "engine.h"
#include "gamehooks.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "tiles.h"
#include "video.h"

// Every fourth column, and the last, gets an exact sample: the wall parameter u = N * 4096 / D.
// The columns in between take averages of their neighbours. For each column, wallColumnScale is
// linear in u, and wallColumnTexX is u scaled to the texture width R.
void classicPrepareWallColumns(int32_t scan, const uint16_t *flags, uint8_t xscale)
{
    int32_t const a1 = scanViewX1[scan], d1 = scanViewY1[scan];
    int32_t const a2 = scanViewX2[scan], d2 = scanViewY2[scan];
    int32_t const x1 = scanX1[scan], x2 = scanX2[scan];
    int32_t const W = viewWidth, H = viewHalfWidth, C = viewClipScale;
    // R is 8 * xscale, the range of texture columns; the ends are clamped into 0..R-1.
    int32_t const R = 8 * int32_t(xscale);

    // N and D are the numerator and denominator of u at column x1, and nStep4 and dStep4 advance
    // them by four columns. S1 is the scale at u = 0, and S2 is its change across the wall.
    int32_t const nStep4 = d1 >> 2, dStep4 = (d2 - d1) >> 8;
    int32_t N = int32_t((int64_t(a1) * W) >> 5) + int32_t((int64_t(-(d1 >> 2)) * (x1 - H)) >> 2);
    int32_t D = int32_t((int64_t(a1 - a2) * W) >> 11) + int32_t((int64_t(x1 - H) * dStep4) >> 2);
    int32_t const S1 = int32_t((int64_t(d1) * C) >> 19);
    int32_t const S2 = int32_t((int64_t(C) * (d2 - d1)) >> 16);

    // A ray parallel to the wall (D = 0) has no position: it keeps the last sample's.
    int64_t lastU = 0;
    // Returns u * R wrapped to 32 bits. That value is 2^18 finer than texX, so the columns in
    // between can be averaged without losing their fraction.
    auto sample = [&](int32_t x, int32_t n, int32_t d) {
        if (d != 0) lastU = (int64_t(n) * 4096) / d;
        int32_t const u = int32_t(lastU);
        wallColumnScale[x] = int32_t((int64_t(S2) * u) >> 21) + S1;
        wallColumnTexX[x] = int32_t((int64_t(u) * R) >> 18);
        return int32_t(uint32_t(u) * uint32_t(R));
    };
    auto mean = [](int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); };

    int32_t x = x1;
    int32_t A = sample(x1, N, D);
    while (x + 4 <= x2) {
        N -= nStep4;
        D += dStep4;
        int32_t const B = sample(x + 4, N, D);
        // Quarter points from A and B, shifted by 19 to halve the sum. For example, A = 0 and B =
        // 4 << 18 give columns x+1, x+2 and x+3 the texX values 1, 2 and 3.
        int32_t const M = int32_t(uint32_t(A) + uint32_t(B)) >> 1;
        wallColumnTexX[x + 2] = int32_t(uint32_t(A) + uint32_t(B)) >> 19;
        wallColumnTexX[x + 1] = int32_t(uint32_t(A) + uint32_t(M)) >> 19;
        wallColumnTexX[x + 3] = int32_t(uint32_t(M) + uint32_t(B)) >> 19;
        wallColumnScale[x + 2] = mean(wallColumnScale[x], wallColumnScale[x + 4]);
        wallColumnScale[x + 1] = mean(wallColumnScale[x], wallColumnScale[x + 2]);
        wallColumnScale[x + 3] = mean(wallColumnScale[x + 2], wallColumnScale[x + 4]);
        A = B;
        x += 4;
    }
    // Two or three columns remain: a half step samples x + 2, and a quarter step then reaches x2.
    // With exactly two columns left, the half step lands on x2.
    if (x + 1 < x2) {
        N += (-(d1 >> 2)) >> 1;
        D += (d2 - d1) >> 9;
        int32_t const B = sample(x + 2, N, D);
        wallColumnTexX[x + 1] = int32_t(uint32_t(A) + uint32_t(B)) >> 19;
        wallColumnScale[x + 1] = mean(wallColumnScale[x], wallColumnScale[x + 2]);
        x += 2;
    }
    if (x < x2) {
        N += (-(d1 >> 2)) >> 2;
        D += (d2 - d1) >> 10;
        sample(x2, N, D);
    }

    if (wallColumnTexX[x1] < 0) wallColumnTexX[x1] = 0;
    if (R != 0 && wallColumnTexX[x2] >= R) wallColumnTexX[x2] = R - 1;
    // Flag 0x8 mirrors the wall horizontally, mapping texX c to R - 1 - c.
    if (*flags & 0x8)
        for (int32_t c = x1; c <= x2; ++c) wallColumnTexX[c] = (R - 1) - wallColumnTexX[c];
}

namespace {

// One tile's column-major pixels and its palette shade rows, plus the per-column scale and texX
// arrays being drawn.
struct ColumnSource {
    const uint8_t *pixels;
    const uint8_t *shades;
    int32_t width, height;
    bool widthPow2, heightPow2;
    int32_t widthShift, heightShift;
    int32_t shadeRows;
    const int32_t *scale, *texX;
};

// The shade row comes from visibility times the column's scale; each row is 256 bytes.
const uint8_t *columnShade(const ColumnSource &src, int32_t x)
{
    int32_t const d = int32_t((int64_t(drawVisibility) * src.scale[x]) >> 16);
    return src.shades + intptr_t(classicShadeRowLimited(d, drawShade, src.shadeRows)) * 256;
}

// Adds the pan, then wraps to the width by a mask for power-of-two widths or by unsigned modulo
// otherwise. For example, width 64 and c = 70 give 6. The column starts col * height bytes in.
const uint8_t *columnTexture(const ColumnSource &src, int32_t x)
{
    uint32_t const c = uint32_t(src.texX[x] + drawPanX);
    uint32_t const col = src.widthPow2 ? c & uint32_t(src.width - 1) : c % uint32_t(src.width);
    intptr_t const offset = src.heightPow2 ? intptr_t(col) << src.heightShift : intptr_t(col) * src.height;
    return src.pixels + offset;
}

int32_t columnStep(const ColumnSource &src, int32_t x) { return int32_t(uint32_t(src.scale[x]) * uint32_t(drawStepV)); }

// The texture position at a given row, counted from the horizon, in wrapping 32-bit arithmetic.
uint32_t columnStart(int32_t step, int32_t row)
{
    return uint32_t(row - viewHorizon + 1) * uint32_t(step) + uint32_t(drawOffsetV);
}

uint8_t *rowAddress(int32_t row, int32_t x) { return viewWindowOrigin + frameRowOffsets[row] + x; }

// T is the first drawn row and B is one past the last. The call gets B - T - 1, the row count less
// one. For example, T = 10 and B = 20 pass 9, covering rows 10 to 19.
void drawSingle(const ColumnSource &src, int32_t x, const int16_t *top, const int16_t *bottom)
{
    int32_t const T = top[x] > columnCeilingLimit[x] ? top[x] : columnCeilingLimit[x];
    int32_t const B = bottom[x] < columnFloorLimit[x] ? bottom[x] : columnFloorLimit[x];
    if (T >= B) return;
    int32_t const step = columnStep(src, x);
    classicDrawWallColumn(step, columnShade(src, x), B - T - 1, columnStart(step, T), columnTexture(src, x),
                          rowAddress(T, x));
}

// Four adjacent columns, where L is each column's last row. Columns shut by the limits are left
// out. The middle shades are reused from the outer ones when both outer columns are open and share
// a shade.
void drawQuad(const ColumnSource &src, int32_t x, const int16_t *top, const int16_t *bottom)
{
    int32_t T[4], L[4];
    bool open[4];
    int32_t openCount = 0;
    for (int32_t j = 0; j < 4; ++j) {
        int32_t const c = x + j;
        T[j] = top[c] > columnCeilingLimit[c] ? top[c] : columnCeilingLimit[c];
        L[j] = (bottom[c] < columnFloorLimit[c] ? bottom[c] : columnFloorLimit[c]) - 1;
        open[j] = T[j] <= L[j];
        if (!open[j]) continue;
        ++openCount;
        quadColumnTexture[j] = columnTexture(src, c);
        quadColumnStep[j] = columnStep(src, c);
        quadColumnPos[j] = columnStart(quadColumnStep[j], T[j]);
    }
    if (openCount == 0) return;
    quadColumnShade[0] = columnShade(src, x);
    quadColumnShade[3] = columnShade(src, x + 3);
    if (quadColumnShade[0] == quadColumnShade[3] && open[0] && open[3]) {
        quadColumnShade[1] = quadColumnShade[2] = quadColumnShade[0];
    } else {
        quadColumnShade[1] = columnShade(src, x + 1);
        quadColumnShade[2] = columnShade(src, x + 2);
    }

    // When all four columns share rows Tmax..Lmin, each column draws its own head down to Tmax - 1
    // and keeps the returned position. The quad call then draws the shared band, and each column
    // draws its tail below Lmin. For example, tops {10, 12, 11, 10} and lasts {50, 48, 49, 50}
    // give a quad band of rows 12 to 48.
    if (openCount == 4) {
        int32_t Tmax = T[0], Lmin = L[0];
        for (int32_t j = 1; j < 4; ++j) {
            if (T[j] > Tmax) Tmax = T[j];
            if (L[j] < Lmin) Lmin = L[j];
        }
        if (Tmax < Lmin) {
            for (int32_t j = 0; j < 4; ++j)
                if (T[j] < Tmax)
                    quadColumnPos[j] = classicDrawWallColumn(quadColumnStep[j], quadColumnShade[j], Tmax - T[j] - 1,
                                                             quadColumnPos[j], quadColumnTexture[j], rowAddress(T[j], x + j));
            classicDrawWallColumnQuad(Lmin - Tmax + 1, rowAddress(Tmax, x));
            for (int32_t j = 0; j < 4; ++j)
                if (L[j] > Lmin)
                    classicDrawWallColumn(quadColumnStep[j], quadColumnShade[j], L[j] - Lmin - 1, quadColumnPos[j],
                                          quadColumnTexture[j], rowAddress(Lmin + 1, x + j));
            return;
        }
    }
    // Columns that share no band with the others are drawn singly, each over its full span.
    for (int32_t j = 0; j < 4; ++j)
        if (open[j])
            classicDrawWallColumn(quadColumnStep[j], quadColumnShade[j], L[j] - T[j], quadColumnPos[j],
                                  quadColumnTexture[j], rowAddress(T[j], x + j));
}

}  // namespace

// The tile is marked drawn even when no pixel follows. The visibility test checks only the two end
// columns.
void classicDrawWallColumns(int32_t x1, int32_t x2, const int16_t *top, const int16_t *bottom, const int32_t *scale,
                            const int32_t *texX)
{
    if (layeredScanActive) return;
    int32_t const t = drawTile;
    classicMarkTileDrawn(t);
    if (drawHeightShift < 0) return;
    if (x2 > xdim - 1) x2 = xdim - 1;
    int32_t const w = tileSizes[t].width, h = tileSizes[t].height;
    if (w <= 0 || h <= 0 || x1 > x2) return;
    if (top[x1] > viewHeight && top[x2] > viewHeight) return;
    if (bottom[x1] < 0 && bottom[x2] < 0) return;

    // The tile is loaded on demand. If it still has no data, the game clock is polled and nothing
    // is drawn.
    if (!tileData[t]) tileLoad(int16_t(t));
    if (!tileData[t]) {   // nothing to draw from
        PollGameClock();
        return;
    }

    ColumnSource src;
    src.pixels = tileData[t];
    src.width = w;
    src.height = h;
    // The low 4 bits of tilePicSizes hold the width's power of two and the high bits the height's.
    // A size counts as a power of two only when it matches.
    src.widthShift = tilePicSizes[t] & 15;
    src.heightShift = tilePicSizes[t] >> 4;
    src.widthPow2 = powerOfTwoTable[src.widthShift] == w;
    src.heightPow2 = powerOfTwoTable[src.heightShift] == h;
    src.shades = classicPaletteShades(drawPalette);
    src.shadeRows = classicPaletteShadeRows(drawPalette);
    src.scale = scale;
    src.texX = texX;
    loopHeightShift = drawHeightShift;

    int32_t x = x1;
    while (x <= x2 && columnCeilingLimit[x] > columnFloorLimit[x]) ++x;
    if (x > x2) {
        PollGameClock();
        return;
    }
    // Columns are drawn singly until the frame address is a multiple of 4, then four at a time
    // while x + 3 <= x2, then singly again. For example, from x = 5 to 14 with an aligned origin,
    // 5 to 7 are drawn singly, 8 to 11 as a quad, and 12 to 14 singly.
    while (x <= x2 && (reinterpret_cast<uintptr_t>(viewWindowOrigin) + uintptr_t(x)) % 4 != 0) {
        drawSingle(src, x, top, bottom);
        ++x;
    }
    for (; x < x2 - 2; x += 4) drawQuad(src, x, top, bottom);
    for (; x <= x2; ++x) drawSingle(src, x, top, bottom);
    PollGameClock();
}

// Returns 1 when any column in x1..x2 has either edge row below its ceiling limit, else 0.
int32_t classicCeilingColumnsOpen(int32_t x1, int32_t x2)
{
    for (int32_t x = x1; x <= x2; ++x)
        if (nextFloorEdgeRows[x] > columnCeilingLimit[x] || floorEdgeRows[x] > columnCeilingLimit[x]) return 1;
    return 0;
}

// Returns 1 when any column in x1..x2 has either edge row above its floor limit, else 0.
int32_t classicFloorColumnsOpen(int32_t x1, int32_t x2)
{
    for (int32_t x = x1; x <= x2; ++x)
        if (nextCeilingEdgeRows[x] < columnFloorLimit[x] || ceilingEdgeRows[x] < columnFloorLimit[x]) return 1;
    return 0;
}
