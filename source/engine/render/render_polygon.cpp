// render_polygon.cpp: polygon clipping and filling for the overhead map and floor sprites.
// The clipper cuts every loop against one window side per pass and rejoins the pieces a
// side cut apart; the filler collects, per row, the columns where rising and falling edges
// cross the row's last subpixel line, pairs them by rank and draws the spans between.
#include "render_polygon.h"

#include <algorithm>
#include <cstdlib>

#include "gamehooks.h"
#include "palette.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "video.h"

uint8_t polyFillMode;
int32_t flatTilePow2 = 1;
int32_t flatTileWidth, flatTileHeight;

namespace {

struct PointLists {
    int32_t *x, *y, *next;
};

PointLists primaryLists() { return {scanViewX1, scanViewY1, scanX1}; }
PointLists secondaryLists() { return {scanViewX2, scanViewY2, scanX2}; }

int32_t clampCoord(int64_t v)
{
    if (v > 2147483647) return 2147483647;
    if (v < -2147483647) return -2147483647;
    return int32_t(v);
}

// Signed distance outside one window side: inside when negative.
enum Side { kLeft, kTop, kRight, kBottom };

int64_t distance(Side side, int32_t x, int32_t y)
{
    switch (side) {
    case kLeft: return int64_t(viewWindowX1) * 4096 - x;
    case kTop: return int64_t(viewWindowY1) * 4096 - y;
    case kRight: return int64_t(x) - int64_t(viewWindowX2 + 1) * 4096;
    default: return int64_t(y) - int64_t(viewWindowY2 + 1) * 4096;
    }
}

// 1 when every link of the count points stays below count.
bool linksInRange(const PointLists &in, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (uint32_t(in.next[i]) >= uint32_t(count)) return false;
    return true;
}

// One pass of the clipper from in to out; the output count, or -1 when the polygon is
// refused (an unclosed loop, or more points than the lists hold).
int32_t clipPass(Side side, const PointLists &in, int32_t count, const PointLists &out)
{
    if (!linksInRange(in, count)) return -1;
    int32_t n = 0, splits = 0;
    int32_t start = 0;
    for (;;) {
        int32_t const loopBegin = n;
        int32_t z = start;
        do {
            int32_t const zz = in.next[z];
            in.next[z] = -1;
            int64_t const s1 = distance(side, in.x[z], in.y[z]), s2 = distance(side, in.x[zz], in.y[zz]);
            if (s1 < 0) {
                if (n >= kPolygonPoints) return -1;
                out.x[n] = in.x[z], out.y[n] = in.y[z], out.next[n] = n + 1;
                ++n;
            }
            if ((s1 < 0) != (s2 < 0)) {
                if (n >= kPolygonPoints) return -1;
                // An edge across the whole 32-bit range times a distance of 2^31 passes 2^63.
                auto cross = [&](const int32_t *c) {
                    __int128 const step = __int128(int64_t(c[zz]) - c[z]) * s1 / (s1 - s2);
                    return clampCoord(int64_t(c[z]) + int64_t(step));
                };
                out.x[n] = cross(in.x);
                out.y[n] = cross(in.y);
                out.next[n] = n + 1;
                if (s1 < 0) {
                    if (splits >= kPolygonPoints) return -1;
                    scanNext[splits++] = int16_t(n);
                }
                ++n;
            }
            z = zz;
        } while (in.next[z] >= 0);
        if (z != start) return -1;   // came back to a point other than the loop's start
        if (n - loopBegin >= 3) {
            out.next[n - 1] = loopBegin;
        } else {
            // Dropped points may have left split entries behind.
            while (splits > 0 && scanNext[splits - 1] >= loopBegin) --splits;
            n = loopBegin;
        }
        start = -1;
        for (int32_t i = 1; i < count; ++i)
            if (in.next[i] >= 0) {
                start = i;
                break;
            }
        if (start < 0) break;
    }
    if (n <= 2) return 0;

    for (int32_t a = 1; a < splits; ++a)
        for (int32_t b = 0; b < a; ++b) {
            int32_t const z1 = scanNext[a], z2 = out.next[z1], z3 = scanNext[b], z4 = out.next[z3];
            auto ad = [&](int32_t p, int32_t q) {
                return std::llabs(int64_t(out.x[p]) - out.x[q]) + std::llabs(int64_t(out.y[p]) - out.y[q]);
            };
            int64_t const d1 = ad(z1, z2) + ad(z3, z4), d2 = ad(z1, z4) + ad(z3, z2);
            if (d2 < d1) std::swap(out.next[z1], out.next[z3]);
        }
    return n;
}

int16_t *rowStart(int32_t r, int32_t firstRow, int32_t K) { return spriteClipBuffer + intptr_t(r - firstRow) * K; }

}  // namespace

int32_t classicClipPolygon(int32_t count, int32_t flags)
{
    if (count <= 0 || count > kPolygonPoints) return 0;
    PointLists const p = primaryLists(), s = secondaryLists();
    int32_t n = count;
    if (flags & 0xA) {
        n = clipPass(kLeft, p, n, s);
        if (n <= 0) return 0;
        n = clipPass(kTop, s, n, p);
        if (n <= 0) return 0;
    }
    if (flags & 0x5) {
        n = clipPass(kRight, p, n, s);
        if (n <= 0) return 0;
        n = clipPass(kBottom, s, n, p);
        if (n <= 0) return 0;
    }
    return n;
}

void classicFillPolygon(int32_t count)
{
    if (count <= 0 || count > kPolygonPoints || !frameBuffer || !spriteClipBuffer) return;
    PointLists const p = primaryLists();
    for (int32_t i = 0; i < count; ++i)
        if (uint32_t(p.next[i]) >= uint32_t(count)) p.next[i] = 0;

    int32_t ymin = p.y[0], ymax = p.y[0];
    for (int32_t i = 1; i < count; ++i) ymin = std::min(ymin, p.y[i]), ymax = std::max(ymax, p.y[i]);
    int32_t const firstRow = std::max(0, ymin >> 12), lastRow = std::min(ydim - 1, ymax >> 12);
    if (firstRow > lastRow) return;
    // Each row owns K entries: rising crossings in the first half, falling in the rest.
    // Appends stop at the end of their half, so no row spills into the next.
    int32_t const K = screenXYRatio, half = K / 2;
    if (half <= 0 || int64_t(lastRow - firstRow + 1) * K > spriteClipCapacity) return;
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        polyRowRising[r] = rowStart(r, firstRow, K);
        polyRowFalling[r] = rowStart(r, firstRow, K) + half;
    }
    // Clamped below to the first subpixel under the target: an edge that goes on past the
    // bottom still crosses the last row's sample line (ydim * 4096 - 1 would stop short).
    int64_t const yLimit = int64_t(ydim) * 4096;
    auto clampY = [&](int32_t y) { return int32_t(y <= 0 ? 0 : y > yLimit ? yLimit : y); };
    auto append = [&](void **ends, int32_t r, int16_t *limit, int32_t x) {
        int16_t *&e = reinterpret_cast<int16_t *&>(ends[r]);
        if (e < limit) *e++ = int16_t(x);
    };
    // An edge's ends are clamped to the target's rows, but its slope and its x on each row
    // come from the unclamped ends: an edge cut at the top starts where it crosses the
    // first row, not at the x of its end point above the target.
    auto crossings = [&](int32_t top, int32_t bottom, void **ends, int32_t listOffset) {
        int32_t const yt = clampY(p.y[top]), yb = clampY(p.y[bottom]);
        int32_t const rt = yt >> 12, rb = yb >> 12;
        int64_t const dy = int64_t(p.y[bottom]) - p.y[top];
        int32_t const slope = int32_t(uint32_t(uint64_t(((int64_t(p.x[bottom]) - p.x[top]) * 4096) / dy)));
        // The x where the edge crosses row rt's last subpixel line (wrapping product).
        int64_t const xs = p.x[top] + (int64_t(uint64_t((yt | 4095) - int64_t(p.y[top])) * uint64_t(int64_t(slope))) >> 12);
        for (int32_t r = std::max(rt, firstRow); r < rb && r <= lastRow; ++r) {
            int64_t const x = xs + int64_t(slope) * (r - rt);
            append(ends, r, rowStart(r, firstRow, K) + listOffset, int32_t(x >> 12));
        }
    };
    for (int32_t i = count - 1; i >= 0; --i) {
        int32_t const j = p.next[i];
        int32_t const r1 = clampY(p.y[i]) >> 12, r2 = clampY(p.y[j]) >> 12;
        if (r1 < r2)
            crossings(i, j, polyRowFalling, K);      // falling: from point i down to j
        else if (r2 < r1)
            crossings(j, i, polyRowRising, half);    // rising: from its upper end j
    }

    planeStepU = int32_t(uint32_t(uint64_t((int64_t(planeStepU) * viewXYAspect) >> 16)));
    planeStepV = int32_t(uint32_t(uint64_t((int64_t(planeStepV) * viewXYAspect) >> 16)));
    int32_t const d = firstRow + 1 - (ydim >> 1);
    viewPosX = int32_t(uint32_t(viewPosX) + uint32_t(planeStepU) * uint32_t(d));
    viewPosY = int32_t(uint32_t(viewPosY) + uint32_t(planeStepV) * uint32_t(d));
    loopStepU = int32_t(spanStepU);
    loopStepV = int32_t(spanStepV);
    uint32_t const du = uint32_t(spanStepU), dv = uint32_t(spanStepV);
    int32_t const mid = xdim >> 1;
    // The opaque span indexes its shade tables by drawShade rows: keep it inside them.
    int32_t shade = drawShade;
    if (shade < 0) shade = 0;
    if (shade > numShades - 1) shade = numShades - 1;

    for (int32_t r = firstRow; r <= lastRow; ++r) {
        int16_t *const rise = rowStart(r, firstRow, K), *const fall = rise + half;
        int32_t const nr = int32_t(static_cast<int16_t *>(polyRowRising[r]) - rise);
        int32_t const nf = int32_t(static_cast<int16_t *>(polyRowFalling[r]) - fall);
        int32_t const n = std::min(nr, nf);
        if (n > 0) {
            std::sort(rise, rise + nr);
            std::sort(fall, fall + nf);
            uint8_t *const row = frameBuffer + frameRowOffsets[r];
            for (int32_t k = 0; k < n; ++k) {
                int32_t const left = rise[k], right = fall[k] - 1;
                if (left > right || uint32_t(left) >= uint32_t(xdim) || uint32_t(right) >= uint32_t(xdim)) continue;
                uint32_t const uL = uint32_t(viewPosX) + du * uint32_t(left + 1 - mid);
                uint32_t const vL = dv * uint32_t(left + 1 - mid) - uint32_t(viewPosY);
                if (polyFillMode == 0) {
                    uint32_t const uR = uint32_t(viewPosX) + du * uint32_t(right + 1 - mid);
                    uint32_t const vR = dv * uint32_t(right + 1 - mid) - uint32_t(viewPosY);
                    classicDrawSpan(right - left, 1, intptr_t(shade) * 256, vR, uR, row + right);
                } else if (flatTilePow2) {
                    if (polyFillMode == 1)
                        classicDrawMaskedSpan(planeTexture, uL, (right - left) * 65536, 0, vL, row + left);
                    else
                        classicDrawBlendedSpan(planeTexture, uL, (right - left) * 65536, 0, vL, row + left);
                } else {
                    if (polyFillMode == 1)
                        classicDrawMaskedFlatRow(planeTexture, uL, (right - left) * 65536, vL, row + left);
                    else
                        classicDrawTranslucentFlatRow(planeTexture, uL, (right - left) * 65536, vL, row + left);
                }
            }
        }
        viewPosX = int32_t(uint32_t(viewPosX) + uint32_t(planeStepU));
        viewPosY = int32_t(uint32_t(viewPosY) + uint32_t(planeStepV));
    }
    PollGameClock();
}
