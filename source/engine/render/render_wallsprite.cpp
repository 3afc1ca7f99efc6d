// render_wallsprite.cpp: wall-aligned sprites: a picture standing upright along the
// sprite's angle, projected like a short wall through the spare wall scan, textured
// perspective-correct every fourth column, and clipped against the walls drawn nearer by
// comparing the two segments in plan view.
#include "engine.h"
#include "render_edges.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "tiles.h"

namespace {

// The scan arrays at this index are rewritten on every call, so the edge and clip routines below
// read this sprite's segment from them.
constexpr int32_t kSpriteScan = kMaxWallScans - 1;   // never filled by the 3D pass

// Multiplies by a 16.16 value and drops the fraction; for example, mulShift16(32, 0x18000) = 48.
inline int32_t mulShift16(int64_t a, int64_t b) { return int32_t((a * b) >> 16); }

// The context classicClipSpriteColumns hands to wallInFront; dd1 and dd2 are the sprite's depths
// at its two projected ends.
struct WallClip {
    int32_t dd1, dd2;
    Vec2    S, T;   // the sprite's right and left ends (absolute)
    int32_t x, y;   // its position
    int32_t sector;
};

// Cross product of P→Q with P→p: zero on the wall's line, and its sign tells which side p lies on.
int64_t sideOf(const WallRecord &P, const WallRecord &Q, int64_t px, int64_t py)
{
    return (int64_t(Q.x) - P.x) * (py - P.y) - (px - P.x) * (int64_t(Q.y) - P.y);
}

// Returns 0 when the scan's wall cannot cover the sprite and 1 when it can; where the two segments
// cross it also narrows *X1 or *X2.
int32_t wallInFront(int32_t scan, int32_t *X1, int32_t *X2, void *context)
{
    const WallClip &c = *static_cast<const WallClip *>(context);
    int32_t const e1 = scanDepth1[scan], e2 = scanDepth2[scan];
    int32_t const emin = e1 < e2 ? e1 : e2, emax = e1 < e2 ? e2 : e1;
    int32_t const dmin = c.dd1 < c.dd2 ? c.dd1 : c.dd2, dmax = c.dd1 < c.dd2 ? c.dd2 : c.dd1;
    // Depth ranges decide first: a wall wholly at or past the sprite's far depth does not cover
    // it, and one wholly nearer than its near depth does.
    if (emin >= dmax) return 0;
    if (emax < dmin) return 1;
    const WallRecord &P = walls[scanWall[scan]];
    const WallRecord &Q = walls[P.nextpoint];
    int64_t const sS = sideOf(P, Q, c.S.x, c.S.y), sT = sideOf(P, Q, c.T.x, c.T.y);
    // Both ends lie on one side of the wall's line. An end exactly on the line counts as
    // non-negative, and the sum picks the side.
    if ((sS < 0) == (sT < 0)) return sT + sS < 0;
    // The sprite straddles the wall's line: which side of the sprite's line the wall lies.
    int64_t const ex = int64_t(c.S.x) - c.T.x, ey = int64_t(c.S.y) - c.T.y;
    int64_t const tP = (int64_t(P.y) - c.T.y) * ex - (int64_t(P.x) - c.T.x) * ey;
    int64_t const tQ = (int64_t(Q.y) - c.T.y) * ex - (int64_t(Q.x) - c.T.x) * ey;
    // The same test the other way round: the wall's ends against the sprite's line, where the
    // positive side means the wall is in front.
    if ((tP < 0) == (tQ < 0)) return tP + tQ > 0;
    // The segments cross. A sprite standing on a portal's line belongs to the far side.
    if ((int64_t(c.y) - P.y) * (int64_t(Q.x) - P.x) == (int64_t(Q.y) - P.y) * (int64_t(c.x) - P.x))
        return P.nextsector == c.sector;
    // tP and tQ have opposite signs here, so den is never zero, and tP/den is the fraction from P
    // to Q where the sprite's line is crossed; tP=30, tQ=-10 gives 3/4.
    int64_t const den = tP - tQ;
    int64_t const cx = (int64_t(P.x) - viewPosX) + ((int64_t(Q.x) - P.x) * tP) / den;
    int64_t const cy = (int64_t(P.y) - viewPosY) + ((int64_t(Q.y) - P.y) * tP) / den;
    // The crossing relative to the eye, rotated like the projection's vy; cd is its depth.
    int64_t const cd = (cx * viewCosRange + cy * viewSinRange) >> 14;
    // A crossing at or behind the eye leaves the wall not covering the sprite.
    if (cd <= 0) return 0;
    int64_t const cv = (cy * viewCos - cx * viewSin) >> 14;
    // Column of the crossing: with cv = cd/2 and viewHalfWidth 160, col = 80 + 160 = 240, then 241
    // after the increment below.
    int64_t col = (cv * viewHalfWidth) / cd + viewHalfWidth;
    if (cv >= 0) ++col;
    // Clamped so the narrowing to int32_t below keeps the sign and order.
    if (col > 0x7fffffff) col = 0x7fffffff;
    if (col < -0x7fffffff) col = -0x7fffffff;
    // The sign of tP picks which side of the crossing column stays in the range handed back.
    if (tP >= 0) {
        if (*X2 > col) *X2 = int32_t(col);
    } else if (*X1 < col) {
        *X1 = int32_t(col);
    }
    return 1;
}

}  // namespace

// Returns 0 when nothing is drawn: both ends behind the eye, a one-sided back face, a failed
// projection or every column clipped. Flag 0x04 mirrors x and 0x08 mirrors y.
int32_t classicDrawWallSprite(SpriteRecord *s, uint32_t flags, int32_t ox, int32_t oy)
{
    int32_t const tile = s->picnum;
    int32_t const w = tileSizes[tile].width, h = tileSizes[tile].height;
    // Two sine table entries a quarter turn apart give the sprite's direction, scaled by xscale.
    int64_t const dax = int64_t(sineTable[s->ang & 2047]) * s->xscale;
    int64_t const day = int64_t(sineTable[(s->ang + 1536) & 2047]) * s->xscale;
    if (flags & 0x04) ox = -ox;
    if (flags & 0x08) oy = -oy;
    // Texels from the left end to the sprite's origin; with w=64 and ox=0, k=32 and the ends lie
    // 32 texels either side.
    int64_t const k = (w >> 1) + ox;
    int32_t const x1 = int32_t(int64_t(s->x) - viewPosX) - mulShift16(k, dax);
    int32_t const x2 = x1 + mulShift16(dax, w);
    int32_t const y1 = int32_t(int64_t(s->y) - viewPosY) - mulShift16(k, day);
    int32_t const y2 = y1 + mulShift16(day, w);
    // Absolute ends for the plan-view side tests in wallInFront.
    Vec2 const A{int32_t(int64_t(x1) + viewPosX), int32_t(int64_t(y1) + viewPosY)};
    Vec2 const B{int32_t(int64_t(x2) + viewPosX), int32_t(int64_t(y2) + viewPosY)};

    int32_t vx1 = int32_t((int64_t(y1) * viewCos - int64_t(x1) * viewSin) >> 6);
    int32_t vy1 = int32_t((int64_t(x1) * viewCosRange + int64_t(y1) * viewSinRange) >> 6);
    int32_t vx2 = int32_t((int64_t(y2) * viewCos - int64_t(x2) * viewSin) >> 6);
    int32_t vy2 = int32_t((int64_t(x2) * viewCosRange + int64_t(y2) * viewSinRange) >> 6);
    // Both ends at or behind the eye: nothing to draw.
    if (vy1 <= 0 && vy2 <= 0) return 0;

    WallClip clip;
    bool swapped = false;
    // The winding of the two view-space ends; if the ends are swapped, that is recorded so the
    // texture can be mirrored at the flip test.
    if (int64_t(vx1) * vy2 - int64_t(vx2) * vy1 < 0) {
        clip.S = B, clip.T = A;
    } else {
        if (flags & 0x40) return 0;   // one-sided, seen from the back
        int32_t t = vx1;
        vx1 = vx2, vx2 = t;
        t = vy1, vy1 = vy2, vy2 = t;
        swapped = true;
        clip.S = A, clip.T = B;
    }
    int32_t sx1, sx2, dd1, dd2;
    if (!classicProjectSegment(vx1, vy1, vx2, vy2, &sx1, &dd1, &sx2, &dd2)) return 0;

    // Texture columns: exact every fourth column, linear between.
    int32_t const nd = int32_t((int64_t(w) * vy1) >> 10);
    int32_t const c0 = sx1 - viewHalfWidth;
    int32_t num = int32_t(uint32_t(int32_t(((int64_t(viewWidth) * vx1) >> 10) - ((int64_t(c0) * vy1) >> 9))) *
                          uint32_t(w)) >> 3;
    int32_t const dstep = (vy2 - vy1) >> 8;
    int32_t den = int32_t(((int64_t(vx1) - vx2) * viewWidth >> 11) + ((int64_t(c0) * dstep) >> 2));
    int64_t u = int32_t((int64_t(num) * classicTableReciprocal(den)) >> 20);
    wallColumnTexX[sx1] = int32_t(u >> 8);
    // v is exact every fourth column; the three between take the quarter, half and three-quarter
    // points. With u=0x1000 and v=0x1400 they get 17, 18 and 19, then 20.
    for (int32_t x = sx1 + 4; x <= sx2 + 3; x += 4) {
        num -= nd;
        den += dstep;
        int64_t const v = int32_t((int64_t(num) * classicTableReciprocal(den)) >> 20);
        int64_t const m = (u + v) >> 1;
        wallColumnTexX[x - 3] = int32_t((u + m) >> 9);
        wallColumnTexX[x - 2] = int32_t((u + v) >> 9);
        wallColumnTexX[x - 1] = int32_t((m + v) >> 9);
        wallColumnTexX[x] = int32_t(v >> 8);
        u = v;
    }
    // Only the two end columns are clamped into 0..w-1.
    if (wallColumnTexX[sx1] < 0) wallColumnTexX[sx1] = 0;
    if (wallColumnTexX[sx2] >= w) wallColumnTexX[sx2] = w - 1;
    // The x-flip flag and the end swap cancel each other when both hold.
    if (((flags & 0x04) != 0) != swapped)
        for (int32_t x = sx1; x <= sx2; ++x) wallColumnTexX[x] = (w - 1) - wallColumnTexX[x];

    scanViewX1[kSpriteScan] = vx1, scanViewY1[kSpriteScan] = vy1;
    scanViewX2[kSpriteScan] = vx2, scanViewY2[kSpriteScan] = vy2;
    scanX1[kSpriteScan] = sx1, scanX2[kSpriteScan] = sx2;
    scanDepth1[kSpriteScan] = dd1, scanDepth2[kSpriteScan] = dd2;

    const SectorRecord &sec = sectors[s->sectnum];
    int32_t zt, zb;
    classicSetupSpriteTile(s->z, s->yscale, s->owner, sec.visibility, h, oy, tile, flags, &zt, &zb);
    // A ceiling or floor without bit 1 caps the sprite's top and bottom at that height.
    if (!(sec.ceilingflags & 1) && zt < sec.ceilingz) zt = sec.ceilingz;
    if (!(sec.floorflags & 1) && zb > sec.floorz) zb = sec.floorz;
    // The top height fills the floor-edge rows and the bottom fills the ceiling-edge rows, both
    // measured from the eye.
    classicComputeWallEdge(nextFloorEdgeRows, kSpriteScan, int64_t(zt) - viewPosZ);
    classicComputeWallEdge(nextCeilingEdgeRows, kSpriteScan, int64_t(zb) - viewPosZ);

    int32_t const s1 = int32_t((int64_t(viewProjectionScale) << 19) / dd1);
    int32_t const s2 = int32_t((int64_t(viewProjectionScale) << 19) / dd2);
    // A single column has no slope, and this guard avoids dividing by zero.
    int32_t const ds = sx2 > sx1 ? int32_t((int64_t(s2) - s1) / (sx2 - sx1)) : 0;
    double const Af = 524288.0 * double(viewWidthFloat) * double(viewYXAspect) * 0.003125;
    double const Cf = ((flags & 0x08) ? -1.0 : 1.0) * 18014398509481984.0 / (double(s->yscale) * h);
    double const a1 = Af / dd1;
    double const da = sx2 > sx1 ? (Af / dd2 - a1) / (sx2 - sx1) : 0.0;
    for (int32_t x = sx1; x <= sx2; ++x) {
        // s is linear in screen x, and its reciprocal gives each column's scale. The step is Cf
        // over a linearly interpolated 1/depth, so it grows with depth, and flag 0x08 makes it
        // negative.
        wallColumnScale[x] = int32_t(uint32_t(classicTableReciprocal(int32_t(int64_t(s1) + int64_t(x - sx1) * ds))) << 2);
        spriteColumnSteps[x] = float(Cf / (a1 + (x - sx1) * da));
    }

    clip.dd1 = dd1, clip.dd2 = dd2, clip.x = s->x, clip.y = s->y, clip.sector = s->sectnum;
    // Columns covered by nearer walls are removed through wallInFront; if none remain, nothing is
    // drawn.
    if (!classicClipSpriteColumns(sx1, sx2, 0, wallInFront, &clip)) return 0;
    classicDrawSpriteColumns(sx1, sx2, flags);
    return 1;
}
