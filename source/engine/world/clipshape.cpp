// clipshape.cpp: sprites as obstacles. A face sprite blocks as a square pillar, a wall
// sprite as a thin wall with end caps, a floor sprite as its rectangle grown by the
// body's radius, a sloped sprite as its tilted rectangle cut at the body's heights.
#include "clipshape.h"

#include "clip.h"
#include "divide.h"
#include "engine_tables.h"
#include "geometry.h"
#include "sprite.h"
#include "tiles.h"

namespace {

// The sine table holds 2048 steps per turn and the mask wraps any angle, negative ones included;
// cosine reads a quarter turn (512 steps) ahead.
int32_t sine(int32_t a) { return sineTable[a & 2047]; }
int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
// Multiplies in 64 bits, then shifts right arithmetically by n; for example, mulscale(16384, 100,
// 14) gives 100.
int32_t mulscale(int64_t a, int64_t b, int32_t n) { return int32_t((a * b) >> n); }

// Whether a floor-like sprite at height z may block a body at pos.z.
bool flatOverlaps(const SpriteRecord &spr, const ClipMoveBox &b, int32_t z)
{
    // The body blocks only when its centre lies strictly between the plane less flordist and the
    // plane plus ceildist.
    if (!(b.pos.z > z - b.flordist && b.pos.z < z + b.ceildist)) return false;
    // One-sided: from above unless flipped, then from below.
    if ((spr.flags & 0x40) && (b.pos.z <= z) != !(spr.flags & 0x8)) return false;
    return true;
}

// A sprite's top is its bottom minus its height, so smaller z is higher; the body must lie within
// that span, widened by flordist above and ceildist below.
bool uprightOverlaps(const SpriteRecord &spr, const ClipMoveBox &b)
{
    int32_t height;
    int32_t const bottom = spr.z + spriteGetHeightOffset(&spr, &height, 1), top = bottom - height;
    return b.pos.z > top - b.flordist && b.pos.z < bottom + b.ceildist;
}

// Only two sides of the square are added: the sign of each move component picks the side the body
// heads into and also swaps the line's ends.
void addFaceLines(const SpriteRecord &spr, int16_t code, const ClipMoveBox &b)
{
    if (spr.x < b.xmin || spr.x > b.xmax || spr.y < b.ymin || spr.y > b.ymax) return;
    if (!uprightOverlaps(spr, b)) return;
    // With walldist 64 and clipdist 32, the square's half-side is 64 + 128 = 192.
    int32_t const size = b.walldist + 4 * spr.clipdist;
    int32_t const k = (b.xvect >> 14) < 0 ? -size : size, k2 = (b.yvect >> 14) < 0 ? -size : size;
    clipAddLine(spr.x - k, spr.y - k, spr.x - k, spr.y + k, code, 0);
    clipAddLine(spr.x + k2, spr.y - k2, spr.x - k2, spr.y - k2, code, 0);
}

void addWallSpriteLines(const SpriteRecord &spr, int16_t code, const ClipMoveBox &b)
{
    if (!uprightOverlaps(spr, b)) return;
    int32_t x1, y1, x2, y2;
    spriteGetWallSegment(&spr, &x1, &y1, &x2, &y2);
    if (!clipBoxTouchesSegment(b.cx, b.cy, x1, y1, x2, y2, b.rad)) return;
    int32_t const lx = x2 - x1, ly = y2 - y1;
    // d1 and d2 are walldist turned by ang+768 and ang+256; the shift by 14 takes the table's
    // scale off.
    int32_t const d1 = mulscale(sine(spr.ang + 768), b.walldist, 14), d2 = mulscale(sine(spr.ang + 256), b.walldist, 14);
    int32_t const px = b.pos.x, py = b.pos.y;
    // The cross-product sign tells which side of the segment the body is on; the line is pushed
    // out by walldist on that side and drawn so that it faces the body.
    if (clipMul32(x1 - px, y2 - py) >= clipMul32(x2 - px, y1 - py))
        clipAddLine(x1 + d1, y1 + d2, x2 + d2, y2 - d1, code, 0);
    else if (spr.flags & 0x40)
        return;   // one-sided, seen from behind: no line and no caps
    else
        clipAddLine(x2 - d1, y2 - d2, x1 - d2, y1 + d1, code, 0);
    // One cap, at the end the body lies beyond; caps never push the body out.
    if (clipMul32(px - x1, lx) + clipMul32(py - y1, ly) < 0)
        clipAddLine(x1 - d2, y1 + d1, x1 + d1, y1 + d2, code, 1);
    else if (clipMul32(x2 - px, lx) + clipMul32(y2 - py, ly) < 0)
        clipAddLine(x2 + d2, y2 - d1, x2 - d1, y2 - d2, code, 1);
}

// Up to two edges of the rectangle facing the body, grown by walldist at the corners.
void addRectangleLines(const SpriteRecord &spr, int16_t code, const ClipMoveBox &b, int16_t heinum)
{
    // Only x[0] and y[0] start at the sprite; spriteGetFloorCorners derives the other three
    // corners from them.
    int32_t x[4] = {spr.x}, y[4] = {spr.y};
    spriteGetFloorCorners(&spr, 0, 0, x, y, heinum);
    // 256 steps is an eighth of a turn, so each corner moves out diagonally by walldist.
    int32_t const d1 = mulscale(sine(spr.ang + 256), b.walldist, 14), d2 = mulscale(sine(spr.ang - 256), b.walldist, 14);
    int32_t const qx[4] = {x[0] + d1, x[1] - d2, x[2] - d1, x[3] + d2};
    int32_t const qy[4] = {y[0] + d2, y[1] + d1, y[2] - d2, y[3] - d1};
    int32_t const px = b.pos.x, py = b.pos.y;
    // True when the body sees edge a→c from its outer side, by the sign of the cross product of
    // the corner vectors.
    auto faces = [&](int32_t a, int32_t c) {
        return clipMul32(x[a] - px, y[c] - py) < clipMul32(x[c] - px, y[a] - py);
    };
    auto reach = [&](int32_t a, int32_t c) { return clipBoxTouchesSegment(b.cx, b.cy, x[c], y[c], x[a], y[a], b.rad) != 0; };
    // Pass 0 weighs edge 0–1 against its opposite edge 2–3, and pass 1 weighs edge 1–2 against
    // edge 3–0 (c2 wraps to 0), so at most two lines result.
    for (int32_t e = 0; e < 2; e++) {
        int32_t const a = e, c = e + 1, a2 = e + 2, c2 = (e + 3) & 3;
        if (faces(a, c)) {
            if (reach(a, c)) clipAddLine(qx[c], qy[c], qx[a], qy[a], code, 0);
        } else if (faces(a2, c2) && reach(a2, c2)) {
            clipAddLine(qx[c2], qy[c2], qx[a2], qy[a2], code, 0);
        }
    }
}

void addSlopedLines(const SpriteRecord &spr, int16_t code, const ClipMoveBox &b)
{
    int16_t const heinum = spriteSlope(&spr);
    int32_t z = spr.z;
    // t is the body's offset along the slope direction; sine(ang+1024) is −sine(ang). The later
    // shifts by 4 and 18 scale it by heinum to give the plane's z under the body.
    if (heinum) {
        int32_t const t = int32_t((-int64_t(cosine(spr.ang)) * (b.pos.x - spr.x) +
                                   int64_t(sine(spr.ang + 1024)) * (b.pos.y - spr.y)) >> 4);
        z += mulscale(t, heinum, 18);
    }
    if (flatOverlaps(spr, b, z)) addRectangleLines(spr, code, b, heinum);
    // A flat sprite is fully handled by its rectangle; the cross-sections below would divide by a
    // zero heinum.
    if (!heinum) return;

    // Where the tilted rectangle passes through the body's middle, feet and head.
    SpriteTile const tile = spriteTileOf(&spr);
    int32_t const a = (spr.flags & 0x4) ? -tile.xoff : tile.xoff, bo = (spr.flags & 0x8) ? -tile.yoff : tile.yoff;
    int32_t const ax = ((tile.width >> 1) + a) * spr.xscale, ay = ((tile.height >> 1) + bo) * spr.yscale;
    int32_t const lw = tile.width * spr.xscale, lh = tile.height * spr.yscale;
    // The same length, from heinum² + 4096², that spriteGetFloorCorners uses to foreshorten the
    // sprite's depth.
    int32_t const s = mathSqrtShifted(uint32_t(int32_t(heinum) * heinum + 16777216));
    int32_t const sn = sine(spr.ang), cs = cosine(spr.ang);
    int32_t const heights[3] = {b.pos.z, b.pos.z + b.flordist, b.pos.z - b.ceildist};
    for (int32_t zz : heights) {
        // u is the distance along the slope at which the plane reaches height zz; heinum is
        // nonzero here because of the earlier return.
        int32_t const u = int32_t(tableDivide64((int64_t(spr.z) - zz) * (1 << 18), heinum));
        int32_t const e = mulscale(s, u, 12);
        // The plane meets this height outside the sprite's depth, so there is no cross-section at
        // this height.
        if (!(int64_t(ay - lh) * 256 <= e && e <= int64_t(ay) * 256)) continue;
        // The cross-section runs one tile-width across the sprite, from (xa, ya) to (xb, yb).
        int32_t const xa = spr.x + mulscale(sn, ax, 16) + mulscale(u, cs, 24);
        int32_t const ya = spr.y + mulscale(u, sn, 24) - mulscale(ax, cs, 16);
        int32_t const xb = xa - mulscale(sn, lw, 16), yb = ya + mulscale(lw, cs, 16);
        if (!clipBoxTouchesSegment(b.cx, b.cy, xa, ya, xb, yb, b.rad)) continue;
        int32_t const d1 = mulscale(sine(spr.ang + 256), b.walldist, 14);
        int32_t const d2 = mulscale(sine(spr.ang - 256), b.walldist, 14);
        // The side test is the same as for wall sprites, but no end caps are added.
        if (clipMul32(xa - b.pos.x, yb - b.pos.y) >= clipMul32(xb - b.pos.x, ya - b.pos.y))
            clipAddLine(xa + d1, ya + d2, xb + d2, yb - d1, code, 0);
        else if (!(spr.flags & 0x40))
            clipAddLine(xb - d1, yb - d2, xa - d2, ya + d1, code, 0);
    }
}

}  // namespace

SpriteTile spriteTileOf(const SpriteRecord *spr)
{
    // The unsigned cast also rejects negative tile numbers.
    if (uint16_t(spr->picnum) >= uint16_t(MAXTILES)) return {0, 0, 0, 0};
    const TileSize &size = tileSizes[spr->picnum];
    const TileAnim &anim = tileAnims[spr->picnum];
    return {size.width, size.height, anim.xOffset, anim.yOffset};
}

// The segment is centred on the sprite, shifted by the tile and sprite x offsets, and mirrored
// when flag 0x4 is set; sine(ang+1536) is −cosine(ang).
void spriteGetWallSegment(const SpriteRecord *spr, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    SpriteTile const tile = spriteTileOf(spr);
    int32_t off = tile.xoff + spr->xoffset;
    if (spr->flags & 0x4) off = -off;
    int32_t const sx = sine(spr->ang) * spr->xscale, sy = sine(spr->ang + 1536) * spr->xscale;
    int32_t const k = (tile.width >> 1) + off;
    *x1 = spr->x - mulscale(sx, k, 16);
    *y1 = spr->y - mulscale(sy, k, 16);
    *x2 = *x1 + mulscale(sx, tile.width, 16);
    *y2 = *y1 + mulscale(sy, tile.width, 16);
}

void clipAddSpriteLines(int16_t sprite, const ClipMoveBox &box)
{
    const SpriteRecord &spr = sprites[sprite];
    // Hit code example: sprite 5 gives 0xC005.
    int16_t const code = int16_t(kHitSprite | sprite);
    // Kind 0 is a face sprite. Floor sprites are tested at their own z with slope 0; every other
    // kind goes through the sloped path.
    switch (spr.flags & kSpriteKindMask) {
    case 0: addFaceLines(spr, code, box); break;
    case kSpriteWall: addWallSpriteLines(spr, code, box); break;
    case kSpriteFloor:
        if (flatOverlaps(spr, box, spr.z)) addRectangleLines(spr, code, box, 0);
        break;
    default: addSlopedLines(spr, code, box); break;
    }
}

void spriteGetFloorCorners(const SpriteRecord *spr, int32_t ox, int32_t oy, int32_t x[4], int32_t y[4],
                           int16_t heinum)
{
    int32_t const sn = sine(spr->ang), cs = cosine(spr->ang);
    SpriteTile const tile = spriteTileOf(spr);
    int32_t a = tile.xoff, b = tile.yoff;
    // The sprite's own offsets are added only when flat, because a sloped sprite keeps its slope
    // in xoffset and yoffset (see spriteSlope).
    if (heinum == 0) a += spr->xoffset, b += spr->yoffset;
    if (spr->flags & 0x4) a = -a;
    if (spr->flags & 0x8) b = -b;
    int32_t const ax = ((tile.width >> 1) + a) * spr->xscale, ay = ((tile.height >> 1) + b) * spr->yscale;
    int32_t const lw = tile.width * spr->xscale, lh = tile.height * spr->yscale;
    // 4096 / s foreshortens the sprite's depth by its slope.
    int32_t const s = mathSqrtShifted(uint32_t(int32_t(heinum) * heinum + 16777216));
    // c and sl are cosine and sine scaled by 4096 / s, and ddx and ddy are the depth edge
    // shortened in the same way.
    int32_t const c = int32_t(tableDivide64(int64_t(cs) * 4096, s)), sl = int32_t(tableDivide64(int64_t(sn) * 4096, s));
    int32_t const ddx = int32_t(tableDivide64(int64_t(mulscale(cs, lh, 16)) * 4096, s));
    int32_t const ddy = int32_t(tableDivide64(int64_t(mulscale(sn, lh, 16)) * 4096, s));
    // ox and oy are subtracted only from corner 0, but the other corners are built from it, so all
    // four carry the shift.
    x[0] += int32_t((int64_t(sn) * ax + int64_t(c) * ay) >> 16) - ox;
    y[0] += int32_t((-int64_t(cs) * ax + int64_t(ay) * sl) >> 16) - oy;
    x[1] = x[0] - mulscale(sn, lw, 16);
    y[1] = y[0] + mulscale(cs, lw, 16);
    // The corners run 0→1 across the width and 1→2 and 0→3 along the depth, which puts them in
    // order around the rectangle.
    x[2] = x[1] - ddx, x[3] = x[0] - ddx;
    y[2] = y[1] - ddy, y[3] = y[0] - ddy;
}

// Counts edges that cross the positive x-axis. An edge is skipped when both ends have the same y
// sign, and zero counts as non-negative. Example: the square with corners at ±1 toggles once on
// edge 1–2 (x = 1), not on edge 3–0, and so returns 1.
int32_t clipQuadContainsOrigin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                               int32_t y4)
{
    int32_t const x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
    int32_t inside = 0;
    for (int32_t i = 0; i < 4; i++) {
        int32_t const xa = x[i], ya = y[i], xb = x[(i + 1) & 3], yb = y[(i + 1) & 3];
        if ((ya ^ yb) >= 0) continue;
        if ((xa ^ xb) >= 0)
            inside ^= xa >= 0;
        else
            inside ^= (int64_t(xa) * yb < int64_t(ya) * xb) != (ya < yb);
    }
    return inside;
}

static int32_t oldPlaneZ(int32_t sector, int32_t x, int32_t y, uint16_t flags, int16_t slope, int32_t z)
{
    // The plane tilts across the sector's first wall. A wall of zero length leaves the plane flat.
    if (!(flags & kPlaneSloped)) return z;
    const SectorRecord &sec = sectors[sector];
    const WallRecord &w = walls[sec.firstwall], &w2 = walls[w.nextpoint];
    int32_t const dx = w2.x - w.x, dy = w2.y - w.y;
    int32_t const len = mathSqrtOld(uint32_t(clipMul32(dx, dx) + clipMul32(dy, dy)));
    if (len == 0) return z;
    int32_t const i = int32_t(tableDivide64(int64_t(slope) * 32768, len));
    // The height changes with the cross product of the point's offset from the wall start and the
    // wall direction, scaled by slope·32768/len and shifted down by 23.
    return z + int32_t((int64_t(y - w.y) * clipMul32(dx, i) - int64_t(x - w.x) * clipMul32(dy, i)) >> 23);
}

int32_t sectorGetFloorZAtOld(int32_t sector, int32_t x, int32_t y)
{
    const SectorRecord &s = sectors[sector];
    return oldPlaneZ(sector, x, y, s.floorflags, s.floorslope, s.floorz);
}

int32_t sectorGetCeilingZAtOld(int32_t sector, int32_t x, int32_t y)
{
    const SectorRecord &s = sectors[sector];
    return oldPlaneZ(sector, x, y, s.ceilingflags, s.ceilingslope, s.ceilingz);
}

// Returns −1 whatever the call.
int32_t clipShapeNone(void) { return -1; }
