// hitscan.cpp: hitscan. The ray walks outward from its sector through the portals it
// crosses, keeping the nearest wall, plane or sprite it meets; a plane that links to
// another level passes the ray on to a new leg there.
#include "hitscan.h"

#include <cstdlib>

#include "clip.h"
#include "clipmap.h"
#include "clipshape.h"
#include "divide.h"
#include "engine_tables.h"
#include "geometry.h"
#include "intersect.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"
#include "tiles.h"

namespace {

constexpr int32_t kFar = 536870911;

int64_t absolute(int64_t v) { return v < 0 ? -v : v; }
int64_t manhattan(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    return absolute(int64_t(ax) - bx) + absolute(int64_t(ay) - by);
}
// (num << 30) / den for |num / den| below 2: the numerator needs more than 64 bits.
int64_t ratio30(int64_t num, int64_t den) { return int64_t((__int128(num) << 30) / den); }

struct Trace {
    const Vec3 *pos;
    int32_t     vx, vy, vz;
    uint16_t    wallMask, spriteMask;
    HitInfo    *hit;
    int32_t     planeSide;   // of the last plane hit: 0 ceiling, 1 floor
    int32_t     shape = -1;  // during the clip-map pass: the shape placed and its sprite
    int16_t     shapeSprite = -1;
};

int64_t hitDistance(const Trace &t) { return manhattan(t.hit->x, t.hit->y, t.pos->x, t.pos->y); }

void setHit(HitInfo *hit, int32_t x, int32_t y, int32_t z, int32_t sprite, int32_t wall, int32_t sector)
{
    hit->x = x, hit->y = y, hit->z = z;
    hit->sprite = int16_t(sprite), hit->wall = int16_t(wall), hit->sector = int16_t(sector);
}

// The game's walls: flat heights, and a ray leaving through the ceiling or floor before
// the wall takes the plane.
void wallsGame(Trace &t, int32_t s)
{
    const Vec3 &pos = *t.pos;
    const SectorRecord &sec = sectors[s];
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
        if (clipMul32(wall.x - pos.x, w2.y - pos.y) < clipMul32(w2.x - pos.x, wall.y - pos.y)) continue;
        int32_t ix, iy, iz;
        if (rayIntersect(pos.x, pos.y, pos.z, t.vx, t.vy, t.vz, wall.x, wall.y, w2.x, w2.y, &ix, &iy, &iz) == -1)
            continue;
        bool const nearer = manhattan(ix, iy, pos.x, pos.y) < hitDistance(t);
        if (t.vz != 0 && !(sec.ceilingz < iz && iz < sec.floorz) && nearer) {
            int32_t const z = t.vz > 0 ? sec.floorz : sec.ceilingz;
            int32_t const px = pos.x + int32_t(tableDivide64(int64_t(z - pos.z) * t.vx, t.vz));
            int32_t const py = pos.y + int32_t(tableDivide64(int64_t(z - pos.z) * t.vy, t.vz));
            if (sectorContainsPoint(px, py, int16_t(s)) == 1) {
                setHit(t.hit, px, py, z, -1, -1, s);
                t.planeSide = t.vz > 0 ? 1 : 0;
                continue;
            }
        }
        int32_t const n = wall.nextsector;
        if (n < 0 || (wall.flags & t.wallMask)) {
            if (nearer) setHit(t.hit, ix, iy, iz, -1, w, s);
            continue;
        }
        if (sectors[n].ceilingz < iz && iz < sectors[n].floorz)
            clipSectorListAdd(n);
        else if (nearer)
            setHit(t.hit, ix, iy, iz, -1, w, s);
    }
}

void wallsOther(Trace &t, int32_t s)
{
    const Vec3 &pos = *t.pos;
    const SectorRecord &sec = sectors[s];
    bool const wide = engineCompatMode == kCompatCurrent;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
        bool const behind = wide ? int64_t(wall.x - pos.x) * (w2.y - pos.y) < int64_t(w2.x - pos.x) * (wall.y - pos.y)
                                 : clipMul32(wall.x - pos.x, w2.y - pos.y) < clipMul32(w2.x - pos.x, wall.y - pos.y);
        if (behind) continue;
        int32_t ix, iy, iz;
        if (rayIntersect(pos.x, pos.y, pos.z, t.vx, t.vy, t.vz, wall.x, wall.y, w2.x, w2.y, &ix, &iy, &iz) == -1)
            continue;
        if (!(manhattan(ix, iy, pos.x, pos.y) < hitDistance(t))) continue;
        int32_t const n = wall.nextsector;
        if (n < 0 || (wall.flags & t.wallMask)) {
            setHit(t.hit, ix, iy, iz, -1, w, s);
            continue;
        }
        int32_t c, f;
        sectorGetZsAt(&sectors[n], ix, iy, &c, &f);
        if (iz <= c || iz >= f)
            setHit(t.hit, ix, iy, iz, -1, w, s);
        else
            clipSectorListAdd(n);
    }
}

bool isOuterOf(int32_t shape, int32_t s) { return clipMapShapeSectors[clipMapShapes[shape].last] == s; }

// Whether a point on a plane of shape sector s lies on the shape: in s itself, or for the
// outer sector in any of the inner sectors.
bool shapeHolds(int32_t shape, int32_t s, int32_t x, int32_t y)
{
    if (!isOuterOf(shape, s)) return sectorContainsPoint(x, y, int16_t(s)) == 1;
    const ClipMapShape &sh = clipMapShapes[shape];
    for (int32_t q = sh.first; q < sh.last; q++)
        if (sectorContainsPoint(x, y, clipMapShapeSectors[q]) == 1) return true;
    return false;
}

void setShapeHit(Trace &t, int32_t x, int32_t y, int32_t z)
{
    setHit(t.hit, x, y, z, t.shapeSprite, -1, sprites[t.shapeSprite].sectnum);
}

// The walls of a placed shape's sector: solid walls are the shape's inside and never
// seen; masked walls and the steps of the shape's floors and ceilings hit its sprite.
void wallsShape(Trace &t, int32_t s)
{
    const Vec3 &pos = *t.pos;
    const SectorRecord &sec = sectors[s];
    bool const game = engineCompatMode == kCompatGame, wide = engineCompatMode == kCompatCurrent;
    int32_t const outer = clipMapShapeSectors[clipMapShapes[t.shape].last];
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
        bool const behind = wide ? int64_t(wall.x - pos.x) * (w2.y - pos.y) < int64_t(w2.x - pos.x) * (wall.y - pos.y)
                                 : clipMul32(wall.x - pos.x, w2.y - pos.y) < clipMul32(w2.x - pos.x, wall.y - pos.y);
        if (behind) continue;
        int32_t ix, iy, iz;
        if (rayIntersect(pos.x, pos.y, pos.z, t.vx, t.vy, t.vz, wall.x, wall.y, w2.x, w2.y, &ix, &iy, &iz) == -1)
            continue;
        bool const nearer = manhattan(ix, iy, pos.x, pos.y) < hitDistance(t);
        if (!game && !nearer) continue;
        // The game's mode leaves through a plane of an inner sector before the wall (the
        // outer sector's planes are the surrounding world's own).
        if (game && s != outer && t.vz != 0 && !(sec.ceilingz < iz && iz < sec.floorz) && nearer) {
            int32_t const z = t.vz > 0 ? sec.floorz : sec.ceilingz;
            int32_t const px = pos.x + int32_t(tableDivide64(int64_t(z - pos.z) * t.vx, t.vz));
            int32_t const py = pos.y + int32_t(tableDivide64(int64_t(z - pos.z) * t.vy, t.vz));
            if (sectorContainsPoint(px, py, int16_t(s)) == 1) {
                setShapeHit(t, px, py, z);
                continue;
            }
        }
        int32_t const n = wall.nextsector;
        if (n < 0 || n >= sectorCount) continue;
        if (wall.flags & t.wallMask) {
            if (nearer) setShapeHit(t, ix, iy, iz);
            continue;
        }
        int32_t c, f, oc, of;
        sectorGetZsAt(&sectors[n], ix, iy, &c, &f);
        sectorGetZsAt(&sectors[outer], ix, iy, &oc, &of);
        auto between = [](int32_t v, int32_t a, int32_t b) { return a <= b ? a <= v && v <= b : b <= v && v <= a; };
        if (between(iz, oc, c) || between(iz, f, of)) {
            if (nearer) setShapeHit(t, ix, iy, iz);
        } else {
            clipSectorListAdd(n);
        }
    }
}

// Whether the wall sprite's pixel at the crossing lets the ray through.
bool pixelClear(const SpriteRecord &spr, int32_t u, int32_t bottom, int32_t height, int32_t iz)
{
    int32_t tile = spr.picnum;
    if (!(tileAnims[tile].speedType & 0x20)) return false;
    if (tileAnims[tile].speedType & 0xC0) tile += tileAnimOffset(tile, 0);
    if (tile < 0 || tile >= MAXTILES) return false;
    if (!tileData[tile]) tileLoad(int16_t(tile));
    const uint8_t *pixels = tileData[tile];
    int32_t const tw = tileSizes[tile].width, th = tileSizes[tile].height;
    if (!pixels || tw <= 0 || th <= 0) return false;
    int32_t const v = int32_t(tableDivide64(int64_t(bottom - iz) * 65536, height));
    // Both ends are open on a narrower animation frame or at the very edge: stay on the tile.
    int32_t column = int32_t((int64_t(tw) * u) >> 16), row = int32_t((int64_t(th) * (65536 - v)) >> 16);
    column = column < 0 ? 0 : column >= tw ? tw - 1 : column;
    row = row < 0 ? 0 : row >= th ? th - 1 : row;
    return pixels[column * th + row] == 255;
}

bool hitWallSprite(Trace &t, const SpriteRecord &spr, int32_t *ix, int32_t *iy, int32_t *iz)
{
    const Vec3 &pos = *t.pos;
    int32_t x1, y1, x2, y2;
    spriteGetWallSegment(&spr, &x1, &y1, &x2, &y2);
    if (spr.flags & 0x40) {
        bool const behind = engineCompatMode == kCompatCurrent
                                ? int64_t(x1 - pos.x) * (y2 - pos.y) < int64_t(x2 - pos.x) * (y1 - pos.y)
                                : clipMul32(x1 - pos.x, y2 - pos.y) < clipMul32(x2 - pos.x, y1 - pos.y);
        if (behind) return false;
    }
    int32_t const u = rayIntersect(pos.x, pos.y, pos.z, t.vx, t.vy, t.vz, x1, y1, x2, y2, ix, iy, iz);
    if (u == -1 || manhattan(*ix, *iy, pos.x, pos.y) > hitDistance(t)) return false;
    int32_t height;
    int32_t const bottom = spr.z + spriteGetHeightOffset(&spr, &height, 1);
    if (!(bottom - height < *iz && *iz < bottom)) return false;
    return !pixelClear(spr, u, bottom, height, *iz);
}

bool hitFloorSprite(Trace &t, const SpriteRecord &spr, int32_t *ix, int32_t *iy)
{
    const Vec3 &pos = *t.pos;
    if (t.vz == 0) return false;
    int32_t const dz = spr.z - pos.z;
    if ((dz ^ t.vz) < 0) return false;
    if ((spr.flags & 0x40) && (pos.z <= spr.z) != !(spr.flags & 0x8)) return false;
    if (engineCompatMode == kCompatCurrent) {
        *ix = pos.x + int32_t(tableDivide64(clipMul32(dz, t.vx), t.vz));
        *iy = pos.y + int32_t(tableDivide64(clipMul32(dz, t.vy), t.vz));
    } else {
        *ix = pos.x + int32_t(tableDivide64(int64_t(dz) * t.vx, t.vz));
        *iy = pos.y + int32_t(tableDivide64(int64_t(dz) * t.vy, t.vz));
    }
    if (manhattan(*ix, *iy, pos.x, pos.y) > hitDistance(t)) return false;
    int32_t x[4] = {spr.x}, y[4] = {spr.y};
    spriteGetFloorCorners(&spr, *ix, *iy, x, y, 0);
    return clipQuadContainsOrigin(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
}

bool hitSlopedSprite(Trace &t, const SpriteRecord &spr, int32_t *ix, int32_t *iy, int32_t *iz)
{
    const Vec3 &pos = *t.pos;
    int16_t const h = spriteSlope(&spr);
    int32_t const a = 2 * h * sineTable[(spr.ang + 1024) & 2047];
    int32_t const b = -2 * h * sineTable[(spr.ang + 512) & 2047];
    int64_t const den = (int64_t(t.vz) << 8) - ((int64_t(a) * t.vy + int64_t(b) * t.vx) >> 15);
    if (den == 0) return false;
    if ((spr.flags & 0x40) && (den >= 0) != !(spr.flags & 0x8)) return false;
    int64_t const num =
        ((int64_t(pos.x - spr.x) * b + int64_t(pos.y - spr.y) * a) >> 15) + (int64_t(spr.z - pos.z) << 8);
    if ((num ^ den) < 0 || (absolute(num) >> 1) >= absolute(den)) return false;
    int64_t const r = ratio30(num, den);
    *ix = pos.x + int32_t((r * t.vx) >> 30);
    *iy = pos.y + int32_t((r * t.vy) >> 30);
    *iz = pos.z + int32_t((r * t.vz) >> 30);
    if (manhattan(*ix, *iy, pos.x, pos.y) > hitDistance(t)) return false;
    int32_t x[4] = {spr.x}, y[4] = {spr.y};
    spriteGetFloorCorners(&spr, *ix, *iy, x, y, h);
    return clipQuadContainsOrigin(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
}

void spritesOf(Trace &t, int32_t s)
{
    const Vec3 &pos = *t.pos;
    for (int32_t p = sectorSpriteHead[s]; p >= 0; p = sectorSpriteNext[p]) {
        const SpriteRecord &spr = sprites[p];
        if (!(spr.flags & t.spriteMask)) continue;
        if (clipMapNextShape(int16_t(p), -1) >= 0 && clipSpriteCount < kClipMaxSprites) {
            clipSpriteList[clipSpriteCount++] = int16_t(p);
            continue;
        }
        int32_t ix, iy, iz = spr.z;
        bool hit = false;
        switch (spr.flags & kSpriteKindMask) {
        case 0:
            if (clipHitscanFaceSprite(&spr, pos.x, pos.y, pos.z, t.vx, t.vy, t.vz, t.hit, 0)) {
                t.hit->sprite = int16_t(p), t.hit->wall = -1, t.hit->sector = int16_t(s);
            }
            continue;
        case kSpriteWall: hit = hitWallSprite(t, spr, &ix, &iy, &iz); break;
        case kSpriteFloor: hit = hitFloorSprite(t, spr, &ix, &iy); break;
        default: hit = hitSlopedSprite(t, spr, &ix, &iy, &iz); break;
        }
        if (hit) setHit(t.hit, ix, iy, iz, p, -1, s);
    }
}

void walkSectors(Trace &t)
{
    bool const game = engineCompatMode == kCompatGame;
    bool const pass = t.shape >= 0;
    for (int32_t i = 0; i < clipSectorCount; i++) {
        int32_t const s = clipSectorList[i];
        const SectorRecord &sec = sectors[s];
        if (pass) {
            // The outer sector's ceiling is met from below the shape's top, its floor from above.
            bool const outer = isOuterOf(t.shape, s);
            auto plane = [&](int32_t side, uint16_t flags, int16_t slope, int32_t z) {
                return clipHitscanPlane(t.pos, int16_t(s), t.hit, t.vx, t.vy, t.vz, flags, slope, z, side, t.shape,
                                        t.shapeSprite);
            };
            if (!game) {
                if (plane(outer ? 1 : -1, sec.ceilingflags, sec.ceilingslope, sec.ceilingz)) continue;
                if (plane(outer ? -1 : 1, sec.floorflags, sec.floorslope, sec.floorz)) continue;
            }
            wallsShape(t, s);
            continue;
        }
        if (!game) {
            // The ceiling, then the floor; a sloped plane on a first wall of no length ends the sector.
            auto plane = [&](int32_t side, uint16_t flags, int16_t slope, int32_t z) {
                HitInfo const before = *t.hit;
                int32_t const r = clipHitscanPlane(t.pos, int16_t(s), t.hit, t.vx, t.vy, t.vz, flags, slope, z, side);
                if (t.hit->x != before.x || t.hit->y != before.y || t.hit->sector != before.sector)
                    t.planeSide = side < 0 ? 0 : 1;
                return r;
            };
            if (plane(-1, sec.ceilingflags, sec.ceilingslope, sec.ceilingz)) continue;
            if (plane(1, sec.floorflags, sec.floorslope, sec.floorz)) continue;
            wallsOther(t, s);
        } else {
            wallsGame(t, s);
        }
        if (t.spriteMask) spritesOf(t, s);
    }
}

void walk(Trace &t)
{
    walkSectors(t);
    if (clipSpriteCount <= 0) return;
    // The clip-map pass: each handed-over sprite's shapes placed in the clip-map world.
    static ClipMapPassState saved;
    clipMapPassBegin(&saved);
    for (int32_t i = 0; i < clipSpriteCount; i++) {
        int16_t const p = clipSpriteList[i];
        for (int32_t k = clipMapNextShape(p, -1); k >= 0; k = clipMapNextShape(p, k)) {
            int32_t cursor;
            clipMapPlaceShape(k, p, &cursor, t.pos);
            t.shape = k, t.shapeSprite = p;
            walkSectors(t);
        }
    }
    t.shape = -1, t.shapeSprite = -1;
    clipMapPassEnd(&saved);
}

}  // namespace

int32_t clipHitscanFaceSprite(const SpriteRecord *spr, int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy,
                              int32_t vz, HitInfo *hit, int32_t bias)
{
    int32_t const dx = spr->x - x, dy = spr->y - y;
    int32_t const topt = clipMul32(dx, vx) + clipMul32(dy, vy);
    if (topt <= 0) return 0;
    int32_t const bot = clipMul32(vx, vx) + clipMul32(vy, vy);
    if (bot == 0) return 0;
    int32_t const iz = z + int32_t(tableDivide64(int64_t(topt) * vz, bot));
    int32_t height;
    int32_t const bottom = spr->z + spriteGetHeightOffset(spr, &height, 1);
    if (!(bottom - height <= iz && iz <= bottom)) return 0;
    int32_t const cross = clipMul32(dy, vx) - clipMul32(dx, vy);
    int32_t const a = int32_t(tableDivide64(int64_t(cross) * vx, bot));
    int32_t const c = int32_t(tableDivide64(int64_t(cross) * vy, bot));
    int64_t const w = int64_t(spriteTileOf(spr).width) * spr->xscale;
    if (int64_t(clipMul32(a, a) + clipMul32(c, c)) > ((w * w) >> 7)) return 0;
    int32_t const ox = int32_t(tableDivide64(int64_t(topt) * vx, bot));
    int32_t const oy = int32_t(tableDivide64(int64_t(topt) * vy, bot));
    if (absolute(ox) + absolute(oy) + bias > manhattan(hit->x, hit->y, x, y)) return 0;
    hit->x = x + ox, hit->y = y + oy, hit->z = iz;
    return 1;
}

int32_t clipHitscanPlane(const Vec3 *pos, int16_t sector, HitInfo *hit, int32_t vx, int32_t vy, int32_t vz,
                         uint16_t flags, int16_t slope, int32_t z, int32_t side, int32_t shape, int16_t shapeSprite)
{
    int32_t px, py, pz;
    if (flags & kPlaneSloped) {
        const SectorRecord &sec = sectors[sector];
        const WallRecord &w = walls[sec.firstwall], &w2 = walls[w.nextpoint];
        int32_t const dx = w2.x - w.x, dy = w2.y - w.y;
        int32_t const len = mathSqrtShifted(uint32_t(clipMul32(dx, dx) + clipMul32(dy, dy)));
        if (len == 0) return 1;
        int32_t const i = int32_t(tableDivide64(int64_t(slope) * 32768, len));
        int32_t const sx = clipMul32(i, dx), sy = -clipMul32(i, dy);
        int64_t const j = (int64_t(vx) * sy + int64_t(vy) * sx) >> 15;
        int64_t const den = (int64_t(vz) << 8) - j;
        if (den == 0) return 0;
        int64_t const num = ((int64_t(sx) * (pos->y - w.y) + int64_t(sy) * (pos->x - w.x)) >> 15) +
                            (int64_t(z - pos->z) << 8);
        if ((num ^ den) < 0 || (absolute(num) >> 1) >= absolute(den)) return 0;
        int64_t const t = ratio30(num, den);
        px = pos->x + int32_t((t * vx) >> 30);
        py = pos->y + int32_t((t * vy) >> 30);
        pz = pos->z + int32_t((t * vz) >> 30);
    } else {
        int64_t const svz = int64_t(side) * vz;
        if (svz <= 0 || int64_t(side) * pos->z > int64_t(side) * z) return 0;
        if (svz <= (absolute(int64_t(z) - pos->z) >> 1)) return 0;
        int64_t const t = tableDivide64((int64_t(z) - pos->z) * (int64_t(1) << 30), vz);
        px = pos->x + int32_t((t * vx) >> 30);
        py = pos->y + int32_t((t * vy) >> 30);
        pz = z;
    }
    if (!(manhattan(px, py, pos->x, pos->y) < manhattan(hit->x, hit->y, pos->x, pos->y))) return 0;
    if (shape >= 0) {
        if (shapeHolds(shape, sector, px, py)) setHit(hit, px, py, pz, shapeSprite, -1, sprites[shapeSprite].sectnum);
        return 0;
    }
    if (sectorContainsPoint(px, py, sector) == 1) setHit(hit, px, py, pz, -1, -1, sector);
    return 0;
}

int32_t clipHitscan(const Vec3 *pos, int16_t sector, int32_t vx, int32_t vy, int32_t vz, HitInfo *hit,
                    uint32_t cliptype)
{
    hit->sprite = hit->wall = hit->sector = -1;
    // A sector past the map's end is as invalid as a negative one.
    if (sector < 0 || sector >= sectorCount) return -1;
    Trace t;
    t.vx = vx, t.vy = vy, t.vz = vz;
    t.wallMask = uint16_t(cliptype), t.spriteMask = uint16_t(cliptype >> 16);
    t.hit = hit;
    t.planeSide = 0;
    uint16_t const blockMask = uint16_t(((t.wallMask & 1) ? 0x200 : 0) | ((t.wallMask & 0x40) ? 0x800 : 0));

    Vec3    start = *pos, passPoint = *pos;
    int16_t startSector = sector;
    int32_t older = -1, newer = -2;
    for (int32_t leg = 0;; leg++) {
        t.pos = &start;
        hit->x = hit->y = kFar;
        clipSectorListStart(startSector);
        clipSpriteCount = 0;
        walk(t);

        if (rorGroupCount <= 0 || rorEditorMode || hit->sprite != -1 || hit->wall != -1) return 0;
        if (hit->sector == older || hit->sector == newer) return 0;
        if (hit->sector == -1) {
            if (newer >= 0) setHit(hit, passPoint.x, passPoint.y, passPoint.z, -1, -1, newer);
            return 0;
        }
        int32_t const s = hit->sector, side = t.planeSide;
        uint16_t const flags = side == 0 ? sectors[s].ceilingflags : sectors[s].floorflags;
        if (flags & blockMask) return 0;
        // Cyclic links would pass the ray on for ever; past the cap the plane stops it.
        if (leg + 1 >= kHitscanMaxLegs) return 0;
        int32_t const n = rorFindNeighborSector(hit->x, hit->y, int16_t(s), side);
        if (n < 0 || n >= sectorCount) return 0;
        passPoint = {hit->x, hit->y, hit->z};
        start = passPoint;
        hit->sector = -1;
        older = newer, newer = s;
        startSector = int16_t(n);
    }
}
