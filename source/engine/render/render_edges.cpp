// render_edges.cpp: the rows where a height or a sector plane meets a wall scan. Only the
// scan's two ends and the crossings with the view's top and bottom are projected; the
// columns between are interpolated, which is exact for a straight line in space.
#include "render_edges.h"

#include <cstring>

#include "buffer.h"
#include "engine.h"
#include "geometry.h"
#include "render_pass.h"
#include "render_view.h"
#include "render_visit.h"
#include "world.h"

int32_t classicTableReciprocal(int32_t v)
{
    float const f = float(v);
    int32_t b;
    memcpy(&b, &f, sizeof b);
    uint32_t const shift = uint32_t((b - 0x3F800000) >> 23) & 31u;
    return (reciprocalTable[(b >> 12) & 2047] >> shift) ^ (b >> 31);
}

namespace {

struct EdgeEnd {
    int32_t x, depth;
    int64_t height;   // x 128
};

void fillRows(int16_t *rows, int32_t from, int32_t to, int32_t value)
{
    for (int32_t x = from; x <= to; ++x) rows[x] = int16_t(value);
}

// Where the line from a to b meets a threshold line (thresholds ta at a, tb at b). The
// fraction is 2.30; a denominator that is 0 after wrapping leaves the crossing at the end
// that the caller would move, so nothing is divided by zero.
EdgeEnd crossing(const EdgeEnd &a, const EdgeEnd &b, int64_t ta, int64_t tb, bool moveB)
{
    int32_t const hA = int32_t(a.height), hB = int32_t(b.height);
    int32_t const thA = int32_t(ta), thB = int32_t(tb);
    int32_t const den = (thB - thA) - (hB - hA);
    int32_t t;
    if (den == 0)
        t = moveB ? (1 << 30) : 0;
    else
        t = int32_t((int64_t(hA - thA) << 30) / den);
    EdgeEnd c;
    c.depth = a.depth + int32_t((int64_t(b.depth - a.depth) * t) >> 30);
    c.height = hA + int32_t((int64_t(hB - hA) * t) >> 30);
    int32_t const along = int32_t((int64_t(b.depth) * t) >> 30);
    c.x = c.depth != 0 ? a.x + int32_t(int64_t(b.x - a.x) * along / c.depth) : a.x;
    return c;
}

int32_t edgeRows(int16_t *rows, int32_t scan, int64_t hA, int64_t hB)
{
    EdgeEnd const a0 = {scanX1[scan], scanDepth1[scan], hA};
    EdgeEnd const b0 = {scanX2[scan], scanDepth2[scan], hB};
    int64_t const topA = (int64_t(a0.depth) * viewTopClip) >> 20, topB = (int64_t(b0.depth) * viewTopClip) >> 20;
    int64_t const botA = (int64_t(a0.depth) * viewBottomClip) >> 20, botB = (int64_t(b0.depth) * viewBottomClip) >> 20;

    int32_t flags = 0;
    if (hA < topA) flags |= kEdgeAboveFirst;
    if (hB < topB) flags |= kEdgeAboveLast;
    if (hA > botA) flags |= kEdgeBelowFirst;
    if (hB > botB) flags |= kEdgeBelowLast;

    if ((flags & 3) == 3) {
        fillRows(rows, a0.x, b0.x, 0);
        return flags;
    }
    if ((flags & 12) == 12) {
        fillRows(rows, a0.x, b0.x, viewHeight);
        return flags;
    }

    EdgeEnd a = a0, b = b0;
    // A moved end stays within the scan's columns, so nothing outside them is written.
    auto inScan = [&](int32_t x) { return x < a0.x ? a0.x : x > b0.x ? b0.x : x; };
    auto cut = [&](int32_t bits, int64_t tA, int64_t tB, int32_t value) {
        if (bits == 2 || bits == 8) {   // only the last column is outside
            EdgeEnd c = crossing(a0, b0, tA, tB, true);
            if (c.x >= a0.x) {
                b = c;
                b.x = inScan(c.x);
            }
            if (c.x < b0.x) fillRows(rows, inScan(c.x + 1), b0.x, value);
        } else if (bits == 1 || bits == 4) {   // only the first
            EdgeEnd c = crossing(a0, b0, tA, tB, false);
            if (c.x <= b0.x) {
                a = c;
                a.x = inScan(c.x);
            }
            if (c.x >= a0.x) fillRows(rows, a0.x, inScan(c.x), value);
        }
    };
    cut(flags & 3, topA, topB, 0);
    cut(flags & 12, botA, botB, viewHeight);

    auto rowOffset = [](const EdgeEnd &e) {
        return e.depth ? int32_t(int64_t(int32_t(e.height)) * viewProjectionScale / e.depth) : 0;
    };
    int32_t const yA = rowOffset(a), yB = rowOffset(b);
    int32_t const n = (b.x > a.x ? b.x - a.x : 0) + 1;
    int32_t const step = (yB * 16 - yA * 16) / n;
    bufInterpolate16Short(rows + a.x, n, viewHorizon * 65536 + yA * 16, step);

    auto clampRow = [&](int32_t x) {
        if (rows[x] <= 0) rows[x] = 0;
        else if (rows[x] >= viewHeight) rows[x] = int16_t(viewHeight);
    };
    clampRow(a.x);
    if (b.x >= a.x) clampRow(b.x);
    return flags;
}

// The crossing of the ray e from the camera with the wall from P along w, as a 4.28
// fraction of the wall; fallback when the two are (nearly) parallel.
int32_t wallFraction(int32_t ax, int32_t ay, int32_t ex, int32_t ey, int32_t wx, int32_t wy, int32_t fallback)
{
    int32_t const cr = ay * ex - ax * ey;
    int32_t const den = ey * wx - ex * wy;
    int64_t const lhs = cr >> 3;
    int64_t const mag = lhs < 0 ? -lhs : lhs;
    int64_t const dmag = den < 0 ? -int64_t(den) : int64_t(den);
    if (mag >= dmag) return fallback;
    return int32_t((int64_t(cr) << 28) / den);
}

}  // namespace

int32_t classicComputeWallEdge(int16_t *rows, int32_t scan, int64_t height)
{
    return edgeRows(rows, scan, height * 128, height * 128);
}

int32_t classicComputePlaneEdge(int16_t *rows, int32_t scan, int32_t sector, int32_t isFloor)
{
    const SectorRecord &sec = sectors[sector];
    int32_t const planeZ = isFloor ? sec.floorz : sec.ceilingz;
    uint16_t const planeFlags = isFloor ? sec.floorflags : sec.ceilingflags;
    int32_t const slope = isFloor ? sec.floorslope : sec.ceilingslope;
    int64_t const h0 = int64_t(planeZ - viewPosZ);

    int32_t const w = scanWall[scan];
    if (!(planeFlags & 2) || w == sec.firstwall) return classicComputeWallEdge(rows, scan, h0);

    const WallRecord &P = walls[w];
    const WallRecord &Q = walls[P.nextpoint];
    int32_t const wx = Q.x - P.x, wy = Q.y - P.y;
    const WallRecord &F = walls[sec.firstwall];
    const WallRecord &G = walls[F.nextpoint];
    int32_t const fx = G.x - F.x, fy = G.y - F.y;

    int32_t const len = mathSqrtShifted(uint32_t(fx * fx + fy * fy));
    if (len == 0) return classicComputeWallEdge(rows, scan, h0);   // no reference line: level
    int32_t const s = int32_t((int64_t(classicTableReciprocal(len)) * slope) >> 15);
    int32_t const ax = P.x - viewPosX, ay = P.y - viewPosY;

    int32_t tA = 0, tB = 1 << 28;
    if (scanX1[scan] == 0) tA = wallFraction(ax, ay, viewCos + viewSinRange, viewSin - viewCosRange, wx, wy, 0);
    if (scanX2[scan] == viewWidth - 1)
        tB = wallFraction(ax, ay, viewCos - viewSinRange, viewSin + viewCosRange, wx, wy, 1 << 28);
    else
        tB = wallFraction(ax, ay, Q.x - viewPosX, Q.y - viewPosY, wx, wy, 1 << 28);

    int32_t const kx = -fy * s, ky = fx * s;
    auto heightAt = [&](int32_t t) {
        int32_t const px = (P.x - F.x) * 256 + int32_t((int64_t(wx) * t) >> 20);
        int32_t const py = (P.y - F.y) * 256 + int32_t((int64_t(wy) * t) >> 20);
        return ((int64_t(px) * kx + int64_t(py) * ky) >> 24) + h0 * 128;
    };
    return edgeRows(rows, scan, heightAt(tA), heightAt(tB));
}
