// render_floorsprite.cpp: floor-aligned and sloped sprites. The sprite's rectangle is taken
// to view space, cut by the four sides of the view, projected to per-column row ranges and
// clipped by the walls drawn nearer; a level sprite then fills rows of one depth (like a
// flat floor), a sloped one fills columns with perspective per pixel (like a sloped floor).
#include <cstdlib>

#include "engine.h"
#include "gamehooks.h"
#include "geometry.h"
#include "osd.h"
#include "palette.h"
#include "render_bunch.h"
#include "render_floorsprite.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_polygon.h"
#include "render_slopes.h"
#include "render_state.h"
#include "render_texture.h"
#include "render_view.h"
#include "sprite.h"
#include "tiles.h"
#include "video.h"

namespace {

// Low 32 bits as a signed value; results that exceed int32 wrap rather than saturate.
int32_t lo32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int64_t mulw(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }   // wrapping

// One corner: lateral X and depth Y (1/16 map unit), height term Z.
struct Corner {
    int64_t X, Y, Z;
};

// The clipper adds at most one point per crossing edge; a list that would pass this many
// points (possible only with rounding on a degenerate quad) drops the sprite.
constexpr int32_t kCornerCapacity = 8;

// clipCorners passes the points back and forth between two of these lists, and n counts the points
// in use.
struct CornerList {
    Corner p[kCornerCapacity];
    int32_t n = 0;
};

enum ClipSide { kLeftSide, kRightSide, kTopSide, kBottomSide };

// Each value has the sign of the corner's side of one view edge, in the terms of the projection
// below: column = X/Y·halfWidth + halfWidth, so X + Y ≥ 0 is column ≥ 0, and X − Y ≤ 0 is column ≤
// width. The top value is row ≥ 0 multiplied by Y, and the bottom value is row ≤ viewHeight
// multiplied by Y.
int64_t sideValue(ClipSide side, const Corner &c)
{
    switch (side) {
    case kLeftSide: return c.X + c.Y;
    case kRightSide: return c.X - c.Y;
    case kTopSide: return c.Z * viewHalfWidth + c.Y * viewHorizon;
    default: return c.Z * viewHalfWidth + c.Y * (int64_t(viewHorizon) - viewHeight);
    }
}

// Left and top keep values ≥ 0, right and bottom keep values ≤ 0; points exactly on a side are
// kept.
bool inside(ClipSide side, int64_t v) { return (side == kLeftSide || side == kTopSide) ? v >= 0 : v <= 0; }

// One pass of the frustum clip; false when the result is too small to draw or too large
// for the list.
bool clipCorners(ClipSide side, const CornerList &in, CornerList &out)
{
    out.n = 0;
    for (int32_t i = 0; i < in.n; ++i) {
        const Corner &a = in.p[i], &b = in.p[(i + 1) % in.n];
        int64_t const va = sideValue(side, a), vb = sideValue(side, b);
        if (inside(side, va)) {
            if (out.n >= kCornerCapacity) return false;
            out.p[out.n++] = a;
        }
        if ((va ^ vb) < 0) {
            if (out.n >= kCornerCapacity) return false;
            // t = va / (va − vb) as a 2.30 fraction, computed in 128 bits. Example: va 3, vb −1
            // give t = 0.75, a point three quarters of the way from a to b.
            int64_t const t = int64_t((__int128(va) << 30) / (__int128(va) - vb));
            auto lerp = [t](int64_t p, int64_t q) { return p + int64_t((__int128(q - p) * t) >> 30); };
            out.p[out.n++] = {lerp(a.X, b.X), lerp(a.Y, b.Y), lerp(a.Z, b.Z)};
        }
    }
    // Fewer than three points leave no area; the caller drops the sprite.
    return out.n > 2;
}

// Rows of the current chain edge into one of the edge arrays, columns c1 .. c2 - 1.
void fillEdge(int16_t *rows, int64_t sx1, int64_t sy1, int64_t sx2, int64_t sy2)
{
    int64_t const c1 = (sx1 + 65535) >> 16, c2 = (sx2 + 65535) >> 16;
    if (c1 >= c2) return;
    int64_t const k = ((sy2 - sy1) << 16) / (sx2 - sx1);
    int64_t y = sy1 + ((((c1 << 16) - sx1) * k) >> 16);
    for (int64_t c = c1; c < c2; ++c, y += k) rows[c] = int16_t(y >> 16);
}

// Context for classicClipSpriteColumns, handed back to floorInFront: the sprite's depth, position
// and sector.
struct FloorClip {
    int32_t d, x, y, sector;
};

// The wall of the scan is nearer than the flat sprite at depth d lying at (x, y).
int32_t floorInFront(int32_t scan, int32_t *, int32_t *, void *context)
{
    const FloorClip &f = *static_cast<const FloorClip *>(context);
    int32_t const e1 = scanDepth1[scan], e2 = scanDepth2[scan];
    if (e1 < f.d && e2 < f.d) return 1;
    if (e1 >= f.d && e2 >= f.d) return 0;
    const WallRecord &P = walls[scanWall[scan]];
    const WallRecord &Q = walls[P.nextpoint];
    int64_t const a = (int64_t(Q.x) - P.x) * (int64_t(f.y) - P.y), b = (int64_t(f.x) - P.x) * (int64_t(Q.y) - P.y);
    if (a != b) return a < b;
    return P.nextsector == f.sector;
}

// A visibility of 0 keeps the base. Otherwise (visibility + 16) & 255 scales it in sixteenths.
// Example: visibility 16 gives 32 / 16, twice the base.
int32_t sectorScaledVisibility(const SectorRecord &sec, int32_t base)
{
    if (sec.visibility == 0) return base;
    return lo32((int64_t((sec.visibility + 16) & 255) * base) >> 4);
}

// Rows of a level floor sprite: per column open rows nextFloorEdgeRows .. nextCeilingEdgeRows
// - 1 become row runs that end where the range stops covering them.
void walkRows(int32_t lx, int32_t rx)
{
    // T and B hold the previous column's open rows; a row leaving the range is drawn up to column
    // x − 1, and a row entering it starts at x. Example: 10..20 followed by 15..25 draws rows
    // 10..14, starts rows 20..24, and rows 15..19 carry on.
    int32_t T = 0, B = 0;
    for (int32_t x = lx; x < rx; ++x) {
        int32_t const t = nextFloorEdgeRows[x], b = nextCeilingEdgeRows[x];
        if (t >= b) {
            for (int32_t r = T; r < B; ++r) classicDrawFloorSpriteRows(x - 1, r);
            T = B = 0;
        } else if (T >= B) {
            for (int32_t r = t; r < b; ++r) planeRowStart[r] = x;
            T = t, B = b;
        } else {
            for (int32_t r = T; r < (t < B ? t : B); ++r) classicDrawFloorSpriteRows(x - 1, r);
            for (int32_t r = t; r < (T < b ? T : b); ++r) planeRowStart[r] = x;
            for (int32_t r = B - 1; r >= (b > T ? b : T); --r) classicDrawFloorSpriteRows(x - 1, r);
            for (int32_t r = (B > t ? B : t); r < b; ++r) planeRowStart[r] = x;
            T = t, B = b;
        }
    }
    // Runs still open after the last column end at rx − 1.
    for (int32_t r = T; r < B; ++r) classicDrawFloorSpriteRows(rx - 1, r);
}

// The float mapping of a sloped sprite, per column: texture numerators and the depth.
struct SlopeMapping {
    float A0, A1, B0, B1, c0, c1;
    float nz;
    int32_t ut, vt;
};

}  // namespace

void classicDrawFloorSpriteRows(int32_t x2, int32_t row)
{
    // planeRowStart holds the column where walkRows opened this row; an empty run returns.
    int32_t const x1 = planeRowStart[row];
    if (x1 > x2) return;
    // r is the row's depth factor from its distance to the horizon. u and v at x1 are the
    // column-linear terms times r, plus the pan, and the per-pixel steps are the column
    // coefficients times r.
    int32_t const reciprocal = classicRowReciprocal(row - viewHorizon + rowTableBias);
    int32_t const r = lo32((int64_t(lo32(drawOffsetV)) * reciprocal) >> 20);
    int32_t const su = int32_t(uint32_t(planeColumnV) * uint32_t(x1) + uint32_t(planeStepU));
    int32_t const sv = int32_t(uint32_t(planeStepV) * uint32_t(x1) + uint32_t(planeColumnU));
    uint32_t const u = uint32_t(lo32((int64_t(su) * r) >> 14)) + uint32_t(drawPanX);
    uint32_t const v = uint32_t(lo32((int64_t(sv) * r) >> 14)) + uint32_t(drawPanY);
    spanStepU = intptr_t(lo32((int64_t(planeColumnV) * r) >> 14));
    spanStepV = intptr_t(lo32((int64_t(planeStepV) * r) >> 14));
    // The shade follows |r|·drawVisibility, so rows on either side of the horizon shade alike.
    int32_t const g = lo32((std::llabs(int64_t(r)) * drawVisibility) >> 28);
    spanShadeTable = reinterpret_cast<intptr_t>(classicShadeTable(drawPalette, g, drawShade));
    uint8_t *const dest = viewWindowOrigin + frameRowOffsets[row] + x1;
    int32_t const count = (x2 - x1) << 16;
    // Power-of-two tiles use the span loop with flag 0x2 passed for translucency; other sizes
    // choose the translucent or masked flat row.
    if (flatTilePow2) {
        classicDrawFloorSpriteSpan(drawStat & 0x2, planeTexture, u, count, v, dest);
    } else {
        if (drawStat & 0x2)
            classicDrawTranslucentFlatRow(planeTexture, u, count, v, dest);
        else
            classicDrawMaskedFlatRow(planeTexture, u, count, v, dest);
    }
}

// Returns 1 when the sprite was drawn and 0 when it was dropped at any step below.
int32_t classicDrawFloorSprite(SpriteRecord *s, uint32_t flags, int32_t ox, int32_t oy, int32_t slope, int32_t d)
{
    int32_t const tile = s->picnum;
    int32_t const w = tileSizes[tile].width, h = tileSizes[tile].height;
    if (w <= 0 || h <= 0) return 0;
    if ((flags & 0x2) && !drawBlendTable) return 0;   // no blend table loaded

    // Flag 0x40 makes the sprite one-sided. With 0x08 clear it is drawn only when its plane's z
    // under the eye is at least viewPosZ; with 0x08 set, only when it is below viewPosZ.
    if (flags & 0x40) {
        int32_t const p = spriteGetSlopeZAt(s, viewPosX, viewPosY);
        if ((p >= viewPosZ) != !(flags & 0x08)) return 0;
    }
    if (flags & 0x04) ox = -ox;
    if (flags & 0x08) oy = -oy;
    // The renderer's table root, not the compatibility date's: the footprint must not
    // depend on which date the world queries follow.
    int32_t const q = slope ? mathSqrtShifted(uint32_t(int64_t(slope) * slope + 16777216)) : 4096;
    if (q <= 0) return 0;

    // The sprite's offset is rotated into view space: cy is depth and cx is lateral. cr and sr are
    // the cosine and sine of the sprite's angle relative to the view.
    int64_t const dx = int64_t(s->x) - viewPosX, dy = int64_t(s->y) - viewPosY;
    int64_t const cy = (dx * viewCos + dy * viewSin) >> 10;
    int64_t const cx = (dy * viewCos - dx * viewSin) >> 10;
    int64_t const ca = sineTable[(s->ang + 512) & 2047], sa = sineTable[s->ang & 2047];
    int64_t const cr = (ca * viewCos + sa * viewSin) >> 14;
    int64_t const sr = (sa * viewCos - ca * viewSin) >> 14;

    // kx is the lateral distance from the sprite's origin to its first edge (half the width plus
    // the offset), and fx is the full width, both in the scaled units.
    int64_t const kx = (int64_t(w >> 1) + ox) * s->xscale * 256;
    int64_t const fx = int64_t(w) * s->xscale * 256;
    int64_t ky, fy;
    if (slope) {
        ky = (((int64_t(h >> 1) + oy) * s->yscale) << 20) / q;
        fy = ((int64_t(h) * s->yscale) << 20) / q;
    } else {
        ky = (int64_t(h >> 1) + oy) * s->yscale * 256;
        fy = int64_t(h) * s->yscale * 256;
    }
    CornerList a;
    a.n = 4;
    Corner *c = a.p;
    // Corner 0 lies at the origin offset by kx and ky in the sprite's rotated frame; corners 1 to
    // 3 follow around the rectangle by fx and fy.
    c[0].X = cx + ((sr * ky - cr * kx) >> 20);
    c[0].Y = cy + ((sr * kx + cr * ky) >> 20);
    c[1].X = c[0].X + ((cr * fx) >> 20);
    c[1].Y = c[0].Y - ((sr * fx) >> 20);
    c[2].X = c[1].X - ((sr * fy) >> 20);
    c[2].Y = c[1].Y - ((cr * fy) >> 20);
    c[3].X = c[0].X - ((sr * fy) >> 20);
    c[3].Y = c[0].Y - ((cr * fy) >> 20);

    int64_t hz = 0;
    int64_t zr0 = 0;   // corner 0's height relative to the eye, z units
    // All corners of a level sprite share one height term, the height relative to the eye scaled
    // by viewYXAspect / 81920.
    if (!slope) {
        hz = ((int64_t(s->z) - viewPosZ) * viewYXAspect) / 81920;
        if (hz == 0) return 0;   // the eye lies in the sprite's plane
        for (int32_t i = 0; i < 4; ++i) c[i].Z = hz;
    } else {
        // A sloped corner's height rises with its distance along the sprite's facing, times slope
        // >> 18; corner 0's unscaled height is kept for the mapping.
        for (int32_t i = 0; i < 4; ++i) {
            int64_t const along = ((c[i].X - cx) * -sr + (c[i].Y - cy) * -cr) >> 8;
            int64_t const z = int64_t(s->z) + ((along * slope) >> 18) - viewPosZ;
            if (i == 0) zr0 = z;
            c[i].Z = (z * viewYXAspect) / 81920;
        }
    }

    // Level sprites: the texture's gradients over view space along two edges.
    int32_t gxA = 0, gyA = 0, gxB = 0, gyB = 0;
    SlopeMapping map{};
    if (!slope) {
        bool const xflip = (flags & 0x04) != 0;
        // An x-flip takes corner 1 as the texture origin, with edges to corners 0 and 2, instead
        // of corner 0 with edges to 1 and 3.
        int32_t const o = xflip ? 1 : 0, ea = xflip ? 0 : 1, eb = xflip ? 2 : 3;
        auto gradient = [&](int32_t to, int32_t *gx, int32_t *gy) {
            int64_t const dX = c[to].X - c[o].X, dY = c[to].Y - c[o].Y;
            int32_t const n = lo32((dY * dY + dX * dX) >> 8);
            // (d << 18) / n fits int32 only while |d| < n·2^13, so a shorter or degenerate edge
            // drops the sprite.
            if ((std::llabs(dY) >> 13) >= n || (std::llabs(dX) >> 13) >= n) return false;
            *gx = lo32((dX << 18) / n);
            *gy = lo32((dY << 18) / n);
            return true;
        };
        if (!gradient(ea, &gxA, &gyA) || !gradient(eb, &gxB, &gyB)) return 0;
        // drawPanX, drawPanY and drawOffsetV hold the origin corner and hz for now; they become
        // the texture pan and depth offset once the sprite is known to be drawn.
        drawPanX = lo32(c[o].X << 12);
        drawPanY = lo32(c[o].Y << 12);
        drawOffsetV = hz << 12;
        // Depths are scaled by viewingRange for projection only after the gradients used the
        // unscaled ones.
        for (int32_t i = 0; i < 4; ++i) c[i].Y = (c[i].Y * viewingRange) >> 16;
        // For either sign of hz, swapping corners 1 and 3 keeps the winding on screen the same,
        // which the left-to-right chain walk below relies on.
        if (hz < 0) std::swap(c[1], c[3]);
    } else {
        // The per-column float mapping: c0 and c1 give the depth term linear in the column, and A
        // and B the texture numerators, scaled by nz, the plane's height term at corner 0.
        float const sR = float(sr), cR = float(cr), S = float(slope);
        float const Wr = float(viewWidthRecip), Rr = float(viewingRangeInverse), K = float(viewClipScale);
        float const m = float(int32_t(uint32_t(-viewHalfWidth) * uint32_t(viewWidthRecip)));
        float const e = Rr * cR * 0x1p-12f + m * sR * 0x1p-27f;
        float const f = Wr * sR * 0x1p-19f;
        map.c0 = 512.0f * K * float(1 - int64_t(viewHorizon)) * 0x1p-10f + e * S * 0x1p-8f;
        map.c1 = f * S * 0x1p-16f;
        float const L = (64.0f / float(s->yscale)) * float(q) * 0x1p-12f;
        float a1 = (64.0f / float(s->xscale)) * (Wr * cR * 0x1p-19f);
        float a0 = (64.0f / float(s->xscale)) * (-Rr * sR * 0x1p-12f + cR * m * 0x1p-27f);
        float const b1 = f * L, b0 = e * L;
        int64_t ut = ((((sr * c[0].Y - cr * c[0].X) >> 10) << 6) / s->xscale);
        int64_t const vt = (((((sr * c[0].X + cr * c[0].Y) >> 10) << 6) / s->yscale) * q) >> 12;
        // An x-flip negates the u offset and both u coefficients.
        if (flags & 0x04) ut = -ut, a0 = -a0, a1 = -a1;
        map.ut = lo32(ut);
        map.vt = lo32(vt);
        map.nz = (sR * float(c[0].X) + cR * float(c[0].Y)) * S * 0x1p-18f + 256.0f * float(zr0);
        map.A1 = a1 * map.nz * 0x1p-28f;
        map.A0 = a0 * map.nz * 0x1p-20f;
        map.B1 = -b1 * map.nz * 0x1p-28f;
        map.B0 = -b0 * map.nz * 0x1p-20f;
        for (int32_t i = 0; i < 4; ++i) c[i].Y = (c[i].Y * viewingRange) >> 16;
        // Same winding swap as the level case, decided by which side of the sloped plane the eye
        // is on.
        if (spriteGetSlopeZAt(s, viewPosX, viewPosY) < viewPosZ) std::swap(c[1], c[3]);
    }

    // The four sides of the view.
    CornerList b;
    // The four passes alternate between a and b, so the clipped polygon ends in a.
    if (!clipCorners(kLeftSide, a, b) || !clipCorners(kRightSide, b, a) || !clipCorners(kTopSide, a, b) ||
        !clipCorners(kBottomSide, b, a))
        return 0;

    // Projection: 16.16 view columns and rows.
    int64_t sx[kCornerCapacity], sy[kCornerCapacity];
    int64_t const W15 = int64_t(viewWidth) << 15, colMax = int64_t(viewWidth) << 16, rowMax = int64_t(viewHeight) << 16;
    int32_t left = 0, right = 0;
    for (int32_t i = 0; i < a.n; ++i) {
        // Only the eye itself survives the side clips with a depth of 0; it projects to
        // the centre column, its row to the top or bottom.
        int64_t const Y = a.p[i].Y > 0 ? a.p[i].Y : 1;
        // Computed in 128 bits and clamped to the view's 16.16 column and row range before
        // narrowing.
        __int128 const x = __int128(a.p[i].X) * W15 / Y + W15;
        __int128 const y = __int128(a.p[i].Z) * W15 / Y + (__int128(viewHorizon) << 16);
        sx[i] = int64_t(x < 0 ? 0 : x > colMax ? colMax : x);
        sy[i] = int64_t(y < 0 ? 0 : y > rowMax ? rowMax : y);
        // left and right are the first corners with the smallest and largest column.
        if (sx[i] < sx[left]) left = i;
        if (sx[i] > sx[right]) right = i;
    }
    // Walking forward from left to right fills the upper rows into nextFloorEdgeRows; walking on
    // back to left fills the lower rows into nextCeilingEdgeRows, with the ends swapped so that sx
    // rises.
    for (int32_t i = left; i != right; i = (i + 1) % a.n) {
        int32_t const j = (i + 1) % a.n;
        fillEdge(nextFloorEdgeRows, sx[i], sy[i], sx[j], sy[j]);
    }
    for (int32_t i = right; i != left; i = (i + 1) % a.n) {
        int32_t const j = (i + 1) % a.n;
        fillEdge(nextCeilingEdgeRows, sx[j], sy[j], sx[i], sy[i]);
    }
    // lx is the first column at or after the leftmost x; rx is exclusive and capped at viewWidth.
    int32_t const lx = int32_t((sx[left] + 65535) >> 16);
    int64_t const rightColumn = (sx[right] + 65535) >> 16;
    int32_t const rx = int32_t(rightColumn < viewWidth ? rightColumn : viewWidth);   // exclusive
    if (lx >= rx) return 0;
    // Each column is narrowed to the view's own top and bottom rows, made relative to the window.
    for (int32_t x = lx; x < rx; ++x) {
        int32_t const top = viewColumnTop[viewWindowX1 + x] - viewWindowY1;
        int32_t const bottom = viewColumnBottom[viewWindowX1 + x] - viewWindowY1;
        if (top > nextFloorEdgeRows[x]) nextFloorEdgeRows[x] = int16_t(top);
        if (bottom < nextCeilingEdgeRows[x]) nextCeilingEdgeRows[x] = int16_t(bottom);
    }
    FloorClip clip{d, s->x, s->y, s->sectnum};
    // Walls nearer than the sprite narrow the columns further; a false result drops the sprite.
    if (!classicClipSpriteColumns(lx, rx - 1, 0, floorInFront, &clip)) return 0;

    // Tile.
    drawStat = int32_t(flags);
    // An out-of-range tile number uses tile 0 for the texture, while w and h above still come from
    // the sprite's own picnum.
    drawTile = int16_t(uint32_t(tile) < uint32_t(MAXTILES) ? tile : 0);
    if (!tileData[drawTile]) tileLoad(drawTile);
    classicMarkTileDrawn(drawTile);
    planeTexture = tileData[drawTile];
    if (!planeTexture) return 0;
    // The low nibble holds log2 of the width and the high nibble log2 of the height; pow2 holds
    // only when both sizes match them exactly.
    int32_t const lw = tilePicSizes[drawTile] & 15, lh = tilePicSizes[drawTile] >> 4;
    bool const pow2 = w == (1 << lw) && h == (1 << lh);
    const SectorRecord &sec = sectors[s->sectnum];

    if (!slope) {
        drawVisibility = sectorScaledVisibility(sec, lo32((int64_t(viewingRange) * passFlatVisibility) >> 16));
        int64_t const Xo = drawPanX, Yo = drawPanY;
        // The origin corner projected onto both gradients and negated, so the texture starts at 0
        // at that corner.
        drawPanX = lo32(-((mulw(gyA, Yo) + mulw(gxA, Xo)) >> 6));
        drawPanY = lo32(-((mulw(gyB, Yo) + mulw(gxB, Xo)) >> 6));
        int32_t const gxA2 = lo32((int64_t(gxA) * viewingRange) >> 16);
        int32_t const gxB2 = lo32((int64_t(viewingRange) * gxB) >> 16);
        drawOffsetV = (int64_t(viewingRangeInverse) * lo32(drawOffsetV)) >> 16;
        planeColumnV = gxA2;
        // In classicDrawFloorSpriteRows the start term at column x is planeColumnV·x + planeStepU;
        // this constant centres that on viewHalfWidth. planeColumnU does the same for v.
        planeStepU = int32_t((uint32_t(gyA) - uint32_t(gxA2)) * uint32_t(viewHalfWidth));
        planeStepV = gxB2;
        planeColumnU = int32_t((uint32_t(gyB) - uint32_t(gxB2)) * uint32_t(viewHalfWidth));
        loopWidthShift = lw;
        loopHeightShift = lh;
        flatTilePow2 = pow2 ? 1 : 0;
        flatTileWidth = w;
        flatTileHeight = h;
        walkRows(lx, rx);
        PollGameClock();
        // Reset after the rows, so the value set above applies only to this sprite.
        flatTilePow2 = 1;
        return 1;
    }

    // Sloped sprite: columns.
    float const K = float(viewClipScale);
    // Corner 0's texture offsets, converted to 16.16 over the tile's width and height.
    int32_t const uo = lo32(((int64_t(map.ut) << 20) / w) >> 16);
    int32_t const vo = lo32(((int64_t(map.vt) << 20) / h) >> 16);
    int32_t const vis = sectorScaledVisibility(sec, passFlatVisibility);
    // The plane's distance from the eye sets the shading; which side the eye is on does not.
    float const nzv = map.nz * float(vis);
    float const absNzv = nzv < 0 ? -nzv : nzv;
    // Saturating float-to-integer conversion: a value at or past 2^64 takes UINT64_MAX.
    uint64_t const nzi = absNzv >= 1.8446743e19f ? UINT64_MAX : uint64_t(absNzv);
    drawVisibility = lo32(int64_t(uint64_t(nzi >> 13) * uint64_t(uint32_t(viewClipScale))) >> 16);
    loopTexture = planeTexture;
    loopWidthShift = lw;
    loopHeightShift = lh;
    // Columns are drawn from their bottom row upwards, so each step goes back one frame row.
    slopeDestStep = -frameRowOffsets[1];

    // dw is the lookup step per row and dl per column, with 15 fractional bits. l0 starts the
    // index at 4 when dl rises, and otherwise at 16380 − viewHeight, to leave room for the
    // columns' drift.
    int32_t const dw = classicSlopeNearest(K * 0x1p-7f);
    int32_t const dl = classicSlopeNearest(map.c1 * float(viewProjectionScale) * 0x1p-16f);
    int64_t const l0 = dl > 0 ? 131072 : int64_t(16380 - viewHeight) << 15;
    int32_t const t = nextFloorEdgeRows[lx];
    int64_t const k0 = t + (l0 >> 15);
    // The unsigned compare also catches negative indices.
    if (uint64_t(k0) > 16382) {
        OSD_Printf("%s:%d: slopalookup[%d] overflow drawing sprite %d!\n", "classicDrawSprite", 6166, lo32(k0),
                   s->owner);
        return 0;
    }
    int32_t const vd =
        int32_t(uint32_t(classicSlopeNearest(float(t) * K * 0x1p-7f + map.c0 * 0x1p-6f)) + uint32_t(std::abs(dw)));
    SlopeLookupWindow window;
    window.start(int32_t(k0), vd, dw, classicPaletteShades(drawPalette), classicPaletteShadeRows(drawPalette));
    int32_t const mode = (flags & 0x2) ? 0x100 : 0x80;
    float const w256 = 256.0f / float(w), h256 = 256.0f / float(h);
    for (int32_t x = lx; x < rx; ++x) {
        // Only the rows strictly between the two edge rows are drawn.
        int32_t const y1 = nextFloorEdgeRows[x] + 1, y2 = nextCeilingEdgeRows[x] - 1;
        if (y2 < y1) continue;
        int64_t const l = (l0 + int64_t(x) * dl) >> 15;
        int64_t const k1 = y1 + l, k2 = y2 + l;
        // A column whose lookup range falls outside 0..16383 is skipped, and the rest of the
        // sprite is still drawn.
        if (uint64_t(k1) > 16383 || uint64_t(k2) > 16383) {
            OSD_Printf("%s:%d: slopalookup[%d] overflow drawing spritenum %d!\n", "classicDrawSprite", 6187,
                       lo32(uint64_t(k1) > 16383 ? k1 : k2), s->owner);
            continue;
        }
        window.grow(int32_t(k1), int32_t(k2));
        SlopeColumnFloat col;
        col.nu = w256 * (map.A1 * float(x) + map.A0) * 1024.0f;
        col.nv = h256 * (map.B1 * float(x) + map.B0) * 1024.0f;
        // The depth at the bottom row y2, falling by one row's worth per step as the column goes
        // up.
        col.depth = float(y2) * K * 0x1p-7f + (map.c1 * float(x) + map.c0) * 0x1p-6f;
        col.depthStep = -K * 0x1p-7f;   // one row
        col.ub = uint32_t(uo);
        col.vb = uint32_t(vo);
        uint8_t *const dest = viewWindowOrigin + frameRowOffsets[y2] + x;
        // The shade rows start at the bottom row's lookup index, to match dest.
        const uint8_t *const *shades = &slopalookup[k2];
        // Power-of-two tiles use the masked float column; other sizes pass w and h to the sprite
        // column.
        if (pow2)
            classicDrawSlopeColumnFloat(mode, dest, shades, y2 - y1 + 1, col);
        else
            classicDrawSpriteSlopeColumn(mode, dest, shades, y2 - y1 + 1, col, w, h);
        // The game clock is polled every 16 columns.
        if ((x & 15) == 0) PollGameClock();
    }
    return 1;
}
