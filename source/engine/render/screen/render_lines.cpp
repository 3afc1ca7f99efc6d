// render_lines.cpp: the sub-pixel line (1/4096 pixel ends, clipped to the view window, each
// pixel sampled one unit before the centre of its major-axis extent), the point, and the
// whole-pixel pattern line of the 2D map view (an error-term walk clipped into the frame).
#include "render_lines.h"

#include <algorithm>
#include <cstring>

#include "framerows.h"
#include "palette.h"
#include "render_state.h"
#include "render_view.h"
#include "video.h"

int32_t       linePattern = -1;
const int32_t linePatternMasks[32] = {
    0x1,       0x2,       0x4,       0x8,       0x10,       0x20,       0x40,       0x80,
    0x100,     0x200,     0x400,     0x800,     0x1000,     0x2000,     0x4000,     0x8000,
    0x10000,   0x20000,   0x40000,   0x80000,   0x100000,   0x200000,   0x400000,   0x800000,
    0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000, 0x20000000, 0x40000000, 0x7FFFFFFF,
};

// a * b / c rounding towards zero; ends and deltas of 32-bit ends need more than 64 bits.
static int64_t mulDiv(int64_t a, int64_t b, int64_t c) { return int64_t(__int128(a) * b / c); }

void renderDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
{
    if (!palookup[0]) return;
    renderDrawLineRaw(x1, y1, x2, y2, palookup[0][colour & 255]);
}

void renderDrawLinePackedColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t packed)
{
    renderDrawLine(x1, y1, x2, y2, int32_t(uint32_t(packed) >> 24));
}

namespace {

// The frame being drawn, read under the draw lock: the rows its row table addresses and its
// bytes. A pushed tile's rows lie its own height apart, not the screen's pitch.
struct FrameExtent {
    int32_t rows;
    int64_t bytes;
};
FrameExtent frameExtent()
{
    int32_t const rows = frameRowsAddressed(ydim);
    return {rows, frameBytesOfRows(rows)};
}

// A pixel of the sub-pixel line: inside the frame and its column's open rows only.
inline void plot(const FrameExtent &f, int32_t c, int32_t r, uint8_t colour)
{
    if (c < 0 || c >= xdim || r < 0 || r >= f.rows) return;
    if (r < viewColumnTop[c] || r >= viewColumnBottom[c]) return;
    int64_t const at = int64_t(frameRowOffsets[r]) + c;
    if (at < f.bytes) frameBuffer[at] = colour;
}

}  // namespace

void renderDrawLineRaw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour)
{
    int64_t const L = lineClipLeft, T = lineClipTop, R = lineClipRight, B = lineClipBottom;
    // The deltas of the ends as given steer every interpolation, before and after clipping.
    int64_t const dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    int64_t       ax = x1, ay = y1, bx = x2, by = y2;

    if (dx >= 0) {
        if (ax >= R || bx < L) return;
        if (ax < L) ay += mulDiv(L - ax, dy, dx), ax = L;
        if (bx > R) by += mulDiv(R - bx, dy, dx), bx = R;
    } else {
        if (bx >= R || ax < L) return;
        if (bx < L) by += mulDiv(L - bx, dy, dx), bx = L;
        if (ax > R) ay += mulDiv(R - ax, dy, dx), ax = R;
    }
    if (dy >= 0) {
        if (ay >= B || by < T) return;
        if (ay < T) ax += mulDiv(T - ay, dx, dy), ay = T;
        if (by > B) bx += mulDiv(B - by, dx, dy), by = B;
    } else {
        if (by >= B || ay < T) return;
        if (by < T) bx += mulDiv(T - by, dx, dy), by = T;
        if (ay > B) ax += mulDiv(B - ay, dx, dy), ay = B;
    }

    bool const yMajor = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
    if (!yMajor && dx == 0) return;   // a single point has no extent to sample

    videoBeginDrawing();
    if (frameBuffer && viewColumnTop && viewColumnBottom) {
        FrameExtent const f = frameExtent();
        if (!yMajor) {
            if (dx < 0) std::swap(ax, bx), std::swap(ay, by);
            int64_t const slope = dy * 4096 / dx;
            int64_t       y = ay + ((((2047 - ax) & 4095) * slope) >> 12);
            int64_t const first = (ax + 2048) >> 12, end = (bx + 2048) >> 12;
            for (int64_t c = first; c < end; c++, y += slope) plot(f, int32_t(c), int32_t(y >> 12), colour);
        } else {
            if (dy < 0) std::swap(ax, bx), std::swap(ay, by);
            int64_t const slope = dx * 4096 / dy;
            int64_t       x = ax + ((((2047 - ay) & 4095) * slope) >> 12);
            int64_t const first = (ay + 2048) >> 12, end = (by + 2048) >> 12;
            for (int64_t r = first; r < end; r++, x += slope) plot(f, int32_t(x >> 12), int32_t(r), colour);
        }
    }
    videoEndDrawing();
}

void renderPutPixel(int32_t x, int32_t row, uint8_t colour)
{
    // Row and column are checked before the row table is read or a byte written.
    if (x < 0 || x >= xdim || row < 0 || row >= ydim) return;
    videoBeginDrawing();
    if (frameBuffer) {
        FrameExtent const f = frameExtent();
        int64_t const     at = row < f.rows ? int64_t(frameRowOffsets[row]) + x : f.bytes;
        if (at < f.bytes) frameBuffer[at] = colour;
    }
    videoEndDrawing();
}

int32_t renderDrawPatternLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
{
    // The 2D area as set when the 2D mode was entered, but never more rows than the frame.
    int32_t const H = std::min(map2dAreaHeight, ydim);
    if (H <= 0 || xdim <= 0) return 0;
    int64_t const dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    // End 0 is the first end, end 1 the second, clipped in place.
    int64_t ex[2] = {x1, x2}, ey[2] = {y1, y2};

    int32_t const l = dx >= 0 ? 0 : 1, r = 1 - l;
    if (ex[l] >= xdim || ex[r] < 0) return 0;
    if (ex[l] < 0) {
        if (dy != 0) ey[l] += mulDiv(-ex[l], dy, dx);
        ex[l] = 0;
    }
    if (ex[r] >= xdim) {
        if (dy != 0) ey[r] += mulDiv(xdim - 1 - ex[r], dy, dx);
        ex[r] = xdim - 1;
    }
    int32_t const p = dy >= 0 ? 0 : 1, q = 1 - p;
    if (ey[p] >= H || ey[q] < 0) return 0;
    if (ey[p] < 0) {
        if (dx != 0) ex[p] = std::clamp<int64_t>(ex[p] + mulDiv(-ey[p], dx, dy), 0, xdim - 1);
        ey[p] = 0;
    }
    if (ey[q] >= H) {
        if (dx != 0) ex[q] = std::clamp<int64_t>(ex[q] + mulDiv(H - 1 - ey[q], dx, dy), 0, xdim - 1);
        ey[q] = H - 1;
    }

    int64_t const cols = (ex[p] > ex[q] ? ex[p] - ex[q] : ex[q] - ex[p]) + 1;
    int64_t const rows = (ey[p] > ey[q] ? ey[p] - ey[q] : ey[q] - ey[p]) + 1;
    bool const    xMajor = cols >= rows;
    int32_t const start = xMajor ? (ex[0] <= ex[1] ? 0 : 1) : (ey[0] <= ey[1] ? 0 : 1), other = 1 - start;

    const uint8_t *const blend = colour < 0 ? blendtable[0] : nullptr;
    if (colour < 0 && !blend) return 0;
    videoBeginDrawing();
    // Both ends lie inside the rows the frame's row table addresses; its pitch is the row step.
    if (!frameBuffer || std::max(ey[0], ey[1]) >= frameRowsAddressed(ydim)) {
        videoEndDrawing();
        return 0;
    }
    int64_t const pitch = frameRowOffsets[1];
    int64_t       steps, minorCount, majorStep, minorStep;
    if (xMajor) {
        steps = cols, minorCount = rows, majorStep = 1;
        minorStep = ey[other] > ey[start] ? pitch : -pitch;
    } else {
        steps = rows, minorCount = cols, majorStep = pitch;
        minorStep = ex[other] > ex[start] ? 1 : -1;
    }
    int64_t at = frameRowOffsets[ey[start]] + ex[start];
    if (linePattern == -1 && colour >= 0 && majorStep == 1 && minorCount == 1) {
        memset(frameBuffer + at, colour & 255, size_t(steps));
    } else {
        uint8_t const c = uint8_t(colour >= 0 ? colour : -colour);
        int64_t       err = 0;
        for (int64_t i = 0; i < steps; i++) {
            if (linePattern == -1 || (linePattern & linePatternMasks[i & 31])) {
                uint8_t &pixel = frameBuffer[at];
                pixel = blend ? blend[pixel * 256 + c] : c;
            }
            err += minorCount;
            if (err >= steps) err -= steps, at += minorStep;
            at += majorStep;
        }
    }
    videoEndDrawing();
    return 1;
}
