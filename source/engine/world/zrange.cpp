// zrange.cpp: z range. The sectors around the body are gathered through the portals its
// outer box reaches; the neighbours its inner box reaches and the sprites near it lower
// the ceiling and raise the floor. Room-over-room planes continue the query upward, then
// downward.
#include "zrange.h"

#include <cstdlib>

#include "clip.h"
#include "clipmap.h"
#include "clipshape.h"
#include "engine_tables.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"
#include "spriteorder.h"

// The sectors whose walls reach the inner box in the current pass, with the start sector first;
// continueThrough reads them to find room-over-room groups. The first-pass copy lets the downward
// continuation restart from the first pass's set after the upward one has overwritten it.
int16_t clipBoundSectors[kClipMaxBoundSectors];
int32_t clipBoundSectorCount;
int16_t clipFirstBoundSectors[kClipMaxBoundSectors];
int32_t clipFirstBoundSectorCount;

namespace {

// The first pass may move both bounds; walk lets a ceiling pass move only the ceiling and a floor
// pass only the floor.
enum Pass { kFirstPass, kCeilingPass, kFloorPass };

// wallMask is the low 16 bits of cliptype and spriteMask the high 16. The four result pointers are
// tightened in place by every pass.
struct Query {
    const Vec3 *pos;
    int32_t     walldist;
    uint16_t    wallMask, spriteMask;
    int32_t    *ceilz, *ceilhit, *florz, *florhit;
    Pass        pass;
};

// A sector's ceiling and floor where the body stands, as the mode takes them.
void heightsAt(int32_t s, const Vec3 &pos, int32_t *c, int32_t *f)
{
    // The game mode uses the old getters at the exact position. The current mode first clamps the
    // point to the sector's nearest point, and the other modes take the plain position.
    if (engineCompatMode == kCompatGame) {
        *c = sectorGetCeilingZAtOld(s, pos.x, pos.y);
        *f = sectorGetFloorZAtOld(s, pos.x, pos.y);
        return;
    }
    Vec2 p{pos.x, pos.y};
    if (engineCompatMode == kCompatCurrent) sectorClosestPoint(pos.x, pos.y, s, &p);
    sectorGetZsAt(&sectors[s], p.x, p.y, c, f);
}

void bound(int16_t *list, int32_t *count, int32_t s)
{
    // One entry per wall that reaches the body; the rest are dropped once the list is full.
    if (*count < kClipMaxBoundSectors) list[(*count)++] = int16_t(s);
}

void walk(Query &q)
{
    const Vec3 &pos = *q.pos;
    // The outer box, with half-size walldist + 1025, decides which neighbours join the walk; the
    // inner box, with half-size walldist + 1, decides which of them bound the heights.
    int32_t const outer = q.walldist + 1025, inner = q.walldist + 1;
    int32_t const xmin = pos.x - outer, xmax = pos.x + outer, ymin = pos.y - outer, ymax = pos.y + outer;
    int32_t const ixmin = pos.x - inner, ixmax = pos.x + inner, iymin = pos.y - inner, iymax = pos.y + inner;
    // clipSectorCount is reread on every turn, so sectors added during the loop are walked too.
    for (int32_t i = 0; i < clipSectorCount; i++) {
        const SectorRecord &sec = sectors[clipSectorList[i]];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
            int32_t const n = wall.nextsector;
            if (n < 0) continue;
            int32_t const x1 = wall.x, y1 = wall.y, x2 = w2.x, y2 = w2.y, dx = x2 - x1, dy = y2 - y1;
            if ((x1 < xmin && x2 < xmin) || (x1 > xmax && x2 > xmax)) continue;
            if ((y1 < ymin && y2 < ymin) || (y1 > ymax && y2 > ymax)) continue;
            // Skips walls with the body on their back side. The next test keeps a wall only if the
            // box corner farthest across it lies on the other side, which means the box straddles
            // the wall's line.
            if (clipMul32(pos.y - y1, dx) < clipMul32(pos.x - x1, dy)) continue;
            int32_t xc = dy > 0 ? xmax : xmin, yc = dx > 0 ? ymin : ymax;
            if (!(clipMul32(yc - y1, dx) < clipMul32(xc - x1, dy))) continue;
            if (wall.flags & q.wallMask) continue;
            const SectorRecord &ns = sectors[n];
            // Outside editor mode, a neighbour is skipped when the body is within 768 of its solid
            // ceiling or at or below 768 above its solid floor.
            if (!rorEditorMode) {
                if (!(ns.ceilingflags & kPlaneParallax) && pos.z <= ns.ceilingz + 768) continue;
                if (!(ns.floorflags & kPlaneParallax) && pos.z >= ns.floorz - 768) continue;
            }
            clipSectorListAdd(n);
            // Now the same straddle test with the inner box; only neighbours it reaches count as
            // bounds.
            if ((x1 < ixmin && x2 < ixmin) || (x1 > ixmax && x2 > ixmax)) continue;
            if ((y1 < iymin && y2 < iymin) || (y1 > iymax && y2 > iymax)) continue;
            xc = dy > 0 ? ixmax : ixmin, yc = dx > 0 ? iymin : iymax;
            if (!(clipMul32(yc - y1, dx) < clipMul32(xc - x1, dy))) continue;
            if (q.pass == kFirstPass) bound(clipFirstBoundSectors, &clipFirstBoundSectorCount, n);
            bound(clipBoundSectors, &clipBoundSectorCount, n);
            int32_t c, f;
            heightsAt(n, pos, &c, &f);
            // z grows downward, so a larger c is a lower ceiling. Example: ceilz −8192 and a
            // neighbour ceiling −4096 give ceilz −4096 with hit kHitSector + n. A plane that
            // belongs to a room-over-room group is left to continueThrough.
            if (c > *q.ceilz && q.pass != kFloorPass && rorGetSectorGroup(int16_t(n), 0) < 0)
                *q.ceilz = c, *q.ceilhit = kHitSector + n;
            if (f < *q.florz && q.pass != kCeilingPass && rorGetSectorGroup(int16_t(n), 1) < 0)
                *q.florz = f, *q.florhit = kHitSector + n;
        }
    }
}

// Whether the (pushed-out) rectangle of a flat or sloped sprite lies under the point.
bool rectangleHolds(const SpriteRecord &spr, const Vec3 &pos, int32_t walldist, int16_t heinum)
{
    // Gets the four corners, pushes each one out by walldist + 4 along directions taken from the
    // angle turned 256 both ways, and tests the resulting quadrilateral with
    // clipQuadContainsOrigin.
    int32_t x[4] = {spr.x}, y[4] = {spr.y};
    spriteGetFloorCorners(&spr, pos.x, pos.y, x, y, heinum);
    int32_t const p = int32_t((int64_t(walldist + 4) * sineTable[(spr.ang + 256) & 2047]) >> 14);
    int32_t const q = int32_t((int64_t(walldist + 4) * sineTable[(spr.ang - 256) & 2047]) >> 14);
    return clipQuadContainsOrigin(x[0] + p, y[0] + q, x[1] - q, y[1] + p, x[2] - p, y[2] - q, x[3] + q, y[3] - p);
}

// Whether the sprite may bound the range: it has one of the query's bits and, unless a
// clip map may claim it, is not a face sprite beyond the reach the query gives it.
bool mayBound(const SpriteRecord &spr, const Query &q, bool claimsAsked)
{
    uint32_t const flags = spr.flags;
    if (!(flags & q.spriteMask)) return false;
    // Wall, floor and sloped sprites pass unfiltered; only face sprites get the cheap distance
    // test. Example: walldist 128 and clipdist 32 give r = 257, so a sprite 300 east gives 557 >
    // 514 and is rejected.
    if (claimsAsked || (flags & kSpriteKindMask)) return true;
    // |x - pos.x| <= r as one unsigned compare: exact for 0 <= r < 2^31, and a reach that
    // wraps below 0 finds nothing in the full test anyway.
    uint32_t const r = uint32_t(q.walldist) + 4u * spr.clipdist + 1u;
    return uint32_t(spr.x) - uint32_t(q.pos->x) + r <= 2 * r && uint32_t(spr.y) - uint32_t(q.pos->y) + r <= 2 * r;
}

// For each gathered sector, mayBound prefilters the sprites and the visitor repeats the real
// tests. When clip-map shapes exist, every masked sprite reaches clipMapClaims.
void spritesAround(Query &q)
{
    const Vec3 &pos = *q.pos;
    int32_t const outer = q.walldist + 1025;
    bool const claimsAsked = clipMapShapeCount != 0;
    for (int32_t i = 0; i < clipSectorCount; i++) {
        int32_t const s = clipSectorList[i];
        auto mayMatter = [&](const SpriteRecord &spr) { return mayBound(spr, q, claimsAsked); };
        sectorSpritesForEach(s, mayMatter, [&](int32_t p) {
            const SpriteRecord &spr = sprites[p];
            if (!(spr.flags & q.spriteMask)) return;
            // A sprite the clip map claims is not bounded here.
            if (clipMapClaims(int16_t(p), pos.x - outer, pos.y - outer, pos.x + outer, pos.y + outer)) return;
            int32_t bottom, top;
            int16_t heinum = 0;
            switch (spr.flags & kSpriteKindMask) {
            case 0:
            case kSpriteWall: {
                if ((spr.flags & kSpriteKindMask) == 0) {
                    int32_t const r = q.walldist + 4 * spr.clipdist + 1;
                    // Face sprites use a square test with 64-bit differences, so coordinates far
                    // apart cannot overflow.
                    if (std::abs(int64_t(spr.x) - pos.x) > r || std::abs(int64_t(spr.y) - pos.y) > r) return;
                } else {
                    int32_t x1, y1, x2, y2;
                    spriteGetWallSegment(&spr, &x1, &y1, &x2, &y2);
                    if (!clipBoxTouchesSegment(pos.x, pos.y, x1, y1, x2, y2, q.walldist + 1)) return;
                }
                int32_t height;
                // bottom includes the tile's y offset; top lies height above it, because z grows
                // downward.
                bottom = spr.z + spriteGetHeightOffset(&spr, &height, 1);
                top = bottom - height;
                break;
            }
            default: {
                heinum = (spr.flags & kSpriteKindMask) == kSpriteSloped ? spriteSlope(&spr) : 0;
                int32_t z = spr.z;
                if (heinum) {
                    int64_t const along = int64_t(pos.y - spr.y) * sineTable[(spr.ang + 1024) & 2047] +
                                          int64_t(pos.x - spr.x) * -sineTable[(spr.ang + 512) & 2047];
                    z = spr.z + int32_t((int64_t(int32_t(along >> 4)) * heinum) >> 18);
                    if ((spr.flags & 0x40) && (z >= pos.z) != !(spr.flags & 0x8)) return;
                } else if ((spr.flags & 0x40) && (pos.z <= spr.z) != !(spr.flags & 0x8)) {
                    return;
                }
                if (!rectangleHolds(spr, pos, q.walldist, heinum)) return;
                // A floor or sloped sprite has no thickness, so its single z serves as both top
                // and bottom.
                bottom = top = z;
                break;
            }
            }
            // A tie with the current bound takes the sprite only when this sector's plane is in a
            // room-over-room group. The hit then names the sprite, so continueThrough stops there.
            if (pos.z > bottom && (*q.ceilz < bottom || (*q.ceilz == bottom && rorGetSectorGroup(int16_t(s), 0) >= 0)))
                *q.ceilz = bottom, *q.ceilhit = kHitSprite + p;
            if (top > pos.z && (*q.florz > top || (*q.florz == top && rorGetSectorGroup(int16_t(s), 1) >= 0)))
                *q.florz = top, *q.florhit = kHitSprite + p;
        });
    }
}

// One sector of a placed shape (or a neighbour reached in it) against the outer sector:
// a raised floor or lowered ceiling below or above the body becomes the range's bound,
// under the shape's sprite.
void shapeBounds(Query &q, int32_t kc, int32_t kf, const SectorRecord &k, int32_t oc, int32_t of, int32_t code)
{
    int32_t const z = q.pos->z;
    // With k's ceiling solid, the outer sector's ceiling below the body becomes the floor and k's
    // ceiling above it the ceiling; with k's floor solid, the same holds for k's floor and the
    // outer floor. Each only tightens.
    if (!(k.ceilingflags & kPlaneParallax)) {
        if (z < oc && oc < *q.florz) *q.florz = oc, *q.florhit = code;
        if (*q.ceilz < kc && kc < z) *q.ceilz = kc, *q.ceilhit = code;
    }
    if (!(k.floorflags & kPlaneParallax)) {
        if (z < kf && kf < *q.florz) *q.florz = kf, *q.florhit = code;
        if (*q.ceilz < of && of < z) *q.ceilz = of, *q.ceilhit = code;
    }
}

// A placed shape's sector's heights where the body stands (the current mode takes them at
// the sector's point nearest to it).
void shapeHeightsAt(int32_t s, const Vec3 &pos, int32_t *c, int32_t *f)
{
    // Unlike heightsAt, the game mode here does not use the old getters.
    Vec2 p{pos.x, pos.y};
    if (engineCompatMode == kCompatCurrent) sectorClosestPoint(pos.x, pos.y, s, &p);
    sectorGetZsAt(&sectors[s], p.x, p.y, c, f);
}

// The clip-map pass: the shapes of the claimed sprites placed in the clip-map world and
// walked like the world's sectors around the body.
void clipMapPass(Query &q)
{
    const Vec3 &pos = *q.pos;
    int32_t const outerBox = q.walldist + 1025, inner = q.walldist + 1;
    int32_t const xmin = pos.x - outerBox, xmax = pos.x + outerBox, ymin = pos.y - outerBox, ymax = pos.y + outerBox;
    int32_t const ixmin = pos.x - inner, ixmax = pos.x + inner, iymin = pos.y - inner, iymax = pos.y + inner;
    // Static, so one saved state serves every call. clipMapPassBegin and clipMapPassEnd bracket
    // all placements in the pass.
    static ClipMapPassState saved;
    clipMapPassBegin(&saved);
    for (int32_t i = 0; i < clipSpriteCount; i++) {
        int16_t const p = clipSpriteList[i];
        int32_t const code = kHitSprite + p;
        for (int32_t k = clipMapNextShape(p, -1); k >= 0; k = clipMapNextShape(p, k)) {
            int32_t cursor;
            clipMapPlaceShape(k, p, &cursor, &pos);
            // The shape's last sector is taken as the outer one that every other sector is
            // measured against.
            int32_t const outer = clipMapShapeSectors[clipMapShapes[k].last];
            int32_t       oc, of;
            shapeHeightsAt(outer, pos, &oc, &of);
            // Every sector in the clip list at this point, except the outer one, is compared with
            // it before the walk below grows the list.
            int32_t const placed = clipSectorCount;
            for (int32_t j = 0; j < placed; j++) {
                int32_t const s = clipSectorList[j];
                if (s == outer) continue;
                int32_t kc, kf;
                shapeHeightsAt(s, pos, &kc, &kf);
                shapeBounds(q, kc, kf, sectors[s], oc, of, code);
            }
            // This walk starts at the placement cursor with the same box tests as walk. It skips
            // the outer sector, sectors with both planes parallax, and out-of-range sectors, has
            // no 768 test, and every bound goes to the sprite's code.
            for (; cursor < clipSectorCount; cursor++) {
                const SectorRecord &sec = sectors[clipSectorList[cursor]];
                for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
                    const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
                    int32_t const n = wall.nextsector;
                    if (n < 0 || n >= sectorCount || n == outer) continue;
                    const SectorRecord &ns = sectors[n];
                    if ((ns.ceilingflags & kPlaneParallax) && (ns.floorflags & kPlaneParallax)) continue;
                    int32_t const x1 = wall.x, y1 = wall.y, x2 = w2.x, y2 = w2.y, dx = x2 - x1, dy = y2 - y1;
                    if ((x1 < xmin && x2 < xmin) || (x1 > xmax && x2 > xmax)) continue;
                    if ((y1 < ymin && y2 < ymin) || (y1 > ymax && y2 > ymax)) continue;
                    if (clipMul32(pos.y - y1, dx) < clipMul32(pos.x - x1, dy)) continue;
                    int32_t xc = dy > 0 ? xmax : xmin, yc = dx > 0 ? ymin : ymax;
                    if (!(clipMul32(yc - y1, dx) < clipMul32(xc - x1, dy))) continue;
                    if (wall.flags & q.wallMask) continue;
                    clipSectorListAdd(n);
                    if ((x1 < ixmin && x2 < ixmin) || (x1 > ixmax && x2 > ixmax)) continue;
                    if ((y1 < iymin && y2 < iymin) || (y1 > iymax && y2 > iymax)) continue;
                    xc = dy > 0 ? ixmax : ixmin, yc = dx > 0 ? iymin : iymax;
                    if (!(clipMul32(yc - y1, dx) < clipMul32(xc - x1, dy))) continue;
                    int32_t c, f;
                    heightsAt(n, pos, &c, &f);
                    shapeBounds(q, c, f, ns, oc, of, code);
                }
            }
        }
    }
    clipMapPassEnd(&saved);
}

void runPass(Query &q)
{
    // Reset per pass, so each pass collects its own claimed sprites; the clip-map pass runs only
    // if some were gathered.
    clipSpriteCount = 0;
    walk(q);
    if (q.spriteMask) spritesAround(q);
    if (clipSpriteCount > 0) clipMapPass(q);
}

// Group bits packed eight per byte. Example: group 11 is bit 3 of byte 1.
bool bitOf(const uint8_t *set, int32_t i) { return set[i >> 3] & (1 << (i & 7)); }
void setBit(uint8_t *set, int32_t i) { set[i >> 3] |= uint8_t(1 << (i & 7)); }

// One side of the room-over-room continuation: side 0 upward through ceilings, 1 downward
// through floors. Each group is passed once, so cyclic links end.
void continueThrough(Query &q, int32_t side, int16_t start, uint16_t blockMask)
{
    uint8_t used[kRorGroups / 8] = {};
    int32_t *const z = side == 0 ? q.ceilz : q.florz;
    int32_t *const hitcode = side == 0 ? q.ceilhit : q.florhit;
    for (int16_t s = start;;) {
        int32_t const g = rorGetSectorGroup(s, side);
        // Continues only while the plane's bound is sector s itself. A sprite or another sector as
        // the hit, no group, an empty bound list, or a group already passed ends it.
        if (g < 0 || g >= kRorGroups || *hitcode != kHitSector + s || clipBoundSectorCount == 0 || bitOf(used, g))
            return;
        setBit(used, g);
        // Any bound sector in a group on this side whose plane carries a blocking bit stops the
        // whole continuation.
        for (int32_t i = 0; i < clipBoundSectorCount; i++) {
            const SectorRecord &k = sectors[clipBoundSectors[i]];
            if (rorGetSectorGroup(clipBoundSectors[i], side) >= 0 &&
                ((side == 0 ? k.ceilingflags : k.floorflags) & blockMask))
                return;
        }
        clipSectorCount = 0;
        int32_t last = -1;
        // The new clip list holds the opposite-side sectors of the linked groups that contain the
        // point, each also marked in clipSectorMap. Overflow sets bit 0 of clipOverflowFlags, but
        // the sector's height still counts.
        for (int32_t i = 0; i < clipBoundSectorCount; i++) {
            int32_t const kg = rorGetSectorGroup(clipBoundSectors[i], side);
            if (kg < 0) continue;
            for (int32_t u = rorGroupHeads[side ^ 1][kg]; u >= 0; u = rorGroupNext[side ^ 1][u]) {
                if (sectorContainsPoint(q.pos->x, q.pos->y, int16_t(u)) != 1) continue;
                if (clipSectorCount < kClipMaxSectors) {
                    clipSectorMap[u >> 3] |= uint8_t(1 << (u & 7));
                    clipSectorList[clipSectorCount++] = int16_t(u);
                } else {
                    clipOverflowFlags |= 1;
                }
                int32_t const h = side == 0 ? sectorGetCeilingZAt(&sectors[u], q.pos->x, q.pos->y)
                                            : sectorGetFloorZAt(&sectors[u], q.pos->x, q.pos->y);
                // The first sector found sets the bound outright, because the far side replaces
                // the near plane; later ones only tighten it. last remembers the sector to
                // continue from.
                if (last < 0 || (side == 0 ? h > *z : h < *z)) *z = h, *hitcode = kHitSector + u, last = u;
            }
        }
        if (last < 0) return;
        // The bounds of the next pass start from the new list, truncated to kClipMaxBoundSectors.
        clipBoundSectorCount = 0;
        for (int32_t i = 0; i < clipSectorCount && i < kClipMaxBoundSectors; i++)
            clipBoundSectors[clipBoundSectorCount++] = clipSectorList[i];
        // The pass kind keeps the walk from moving the other bound.
        q.pass = side == 0 ? kCeilingPass : kFloorPass;
        runPass(q);
        s = int16_t(last);
    }
}

}  // namespace

void clipGetZRange(const Vec3 *pos, int16_t sector, int32_t *ceilz, int32_t *ceilhit, int32_t *florz,
                   int32_t *florhit, int32_t walldist, uint32_t cliptype)
{
    // An invalid sector yields the widest range with both hits -1.
    if (sector < 0 || sector >= sectorCount) {
        *ceilz = INT32_MIN, *ceilhit = -1, *florz = INT32_MAX, *florhit = -1;
        return;
    }
    Query q{pos, walldist, uint16_t(cliptype), uint16_t(cliptype >> 16), ceilz, ceilhit, florz, florhit, kFirstPass};
    // The range starts at the own sector's planes, with both hits naming it.
    heightsAt(sector, *pos, ceilz, florz);
    *ceilhit = *florhit = kHitSector + sector;
    clipBoundSectors[0] = clipFirstBoundSectors[0] = sector;
    clipBoundSectorCount = clipFirstBoundSectorCount = 1;
    clipSectorListStart(sector);
    runPass(q);

    if (rorGroupCount <= 0) return;
    // Wall-mask bit 0 blocks through plane flag 0x200 (kPlaneRorStop), and bit 0x40 through plane
    // flag 0x800.
    uint16_t const blockMask = uint16_t(((q.wallMask & 1) ? 0x200 : 0) | ((q.wallMask & 0x40) ? 0x800 : 0));
    continueThrough(q, 0, sector, blockMask);
    // The upward continuation overwrote the bound list, so the first pass's set is restored before
    // going down.
    clipBoundSectorCount = clipFirstBoundSectorCount;
    for (int32_t i = 0; i < clipFirstBoundSectorCount; i++) clipBoundSectors[i] = clipFirstBoundSectors[i];
    continueThrough(q, 1, sector, blockMask);
}
