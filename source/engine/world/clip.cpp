// clip.cpp: clip move. Walls and sprites near the move become clip lines; the move is
// traced against them, stopped at the nearest and slid along it up to three times, and
// the end point's sector is found. The clip state here is shared by every clip query.
#include "clip.h"

#include <cstdlib>
#include <cstring>

#include "clipmap.h"
#include "clipshape.h"
#include "divide.h"
#include "engine_tables.h"
#include "geometry.h"
#include "intersect.h"
#include "osd.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"
#include "spriteorder.h"

ClipLine clipLines[kClipMaxLines];
int16_t  clipLineObjects[kClipMaxLines];
uint8_t  clipLineNoPush[kClipMaxLines / 8];
int16_t  clipLineCount;
int16_t  clipSectorList[kClipMaxSectors];
int32_t  clipSectorCount;
uint8_t  clipSectorMap[kMaxSectors / 8];
int32_t  clipOverflowFlags;
int16_t  clipSpriteList[kClipMaxSprites];
int32_t  clipSpriteCount;
int32_t  clipTraceCount = kClipMaxTraces;

namespace {

// Stepping a point onto the front of a line takes about twice its distance behind the
// line in unit steps (a few, or up to four times walldist when pushing out); the wrapping
// side test can make it run for some 2^32 steps on absurd coordinates, so it gives up
// after this many.
constexpr int32_t kMaxFrontSteps = 1 << 20;

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }
int64_t absolute(int64_t v) { return v < 0 ? -v : v; }
bool    validSector(int32_t s) { return s >= 0 && s < sectorCount; }

// Steps (x, y) a unit at a time, alternating the axes, until it lies strictly in front of
// the line through (x1, y1) along (dx, dy). False when the cap ran out first.
bool stepToFront(int32_t *x, int32_t *y, int32_t x1, int32_t y1, int32_t dx, int32_t dy)
{
    bool ySteps = std::abs(int64_t(dx)) <= std::abs(int64_t(dy));
    for (int32_t i = 0; i < kMaxFrontSteps; i++) {
        if (ySteps)
            *y += sign(dx);
        else
            *x -= sign(dy);
        ySteps = !ySteps;
        if (clipMul32(*y - y1, dx) > clipMul32(*x - x1, dy)) return true;
    }
    return false;
}

// The visited sets and queue of the sector update's two searches.
uint8_t updateFirstSeen[kMaxSectors / 8], updateTested[kMaxSectors / 8];
int16_t updateQueue[kMaxSectors];

bool bitTest(const uint8_t *set, int32_t i) { return set[i >> 3] & (1 << (i & 7)); }
void bitSet(uint8_t *set, int32_t i) { set[i >> 3] |= uint8_t(1 << (i & 7)); }

// The heights of the current mode's step test: flat, or through the links when either
// plane of the sector is sloped.
void currentZs(int32_t s, int32_t x, int32_t y, int32_t *c, int32_t *f)
{
    const SectorRecord &sec = sectors[s];
    if ((sec.ceilingflags | sec.floorflags) & kPlaneSloped) {
        rorGetZsThroughLinks(int16_t(s), x, y, c, f);
        return;
    }
    *c = sec.ceilingz;
    *f = sec.floorz;
}

// The sector that holds the end of a move, outside the current mode.
void finalSector(const Vec3 *pos, int16_t *sector)
{
    for (int32_t i = 0; i < clipSectorCount; i++)
        if (sectorContainsPoint(pos->x, pos->y, clipSectorList[i]) == 1) {
            *sector = clipSectorList[i];
            return;
        }
    // Off the gathered sectors: the nearest in height of all that hold the point.
    *sector = -1;
    int32_t best = 0x7FFFFFFF;
    for (int32_t s = sectorCount - 1; s >= 0; s--) {
        if (sectorContainsPoint(pos->x, pos->y, int16_t(s)) != 1) continue;
        int32_t c = sectors[s].ceilingz, f = sectors[s].floorz;
        if (engineCompatMode != kCompatGame) sectorGetZsAt(&sectors[s], pos->x, pos->y, &c, &f);
        int32_t d = c - pos->z;
        if (d > 0) {
            if (d < best) best = d, *sector = int16_t(s);
            continue;
        }
        d = pos->z - f;
        if (d <= 0) {
            *sector = int16_t(s);
            return;
        }
        if (d < best) best = d, *sector = int16_t(s);
    }
}

struct Move {
    Vec3       *pos;
    int16_t    *sector;
    int32_t     walldist;
    uint16_t    wallMask, spriteMask, rorCeilingMask;
    int32_t     dx, dy;         // the whole move in map units
    ClipMoveBox box;
};

// Whether wall w of sector s blocks the move (steps 4 and 5 of gathering); adds the
// neighbour when it does not.
bool wallBlocks(const Move &m, int32_t s, int32_t w, bool solidOnly)
{
    const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
    const Vec3       &pos = *m.pos;
    auto testPoint = [&](int32_t *tx, int32_t *ty) {
        *tx = pos.x, *ty = pos.y;
        if (engineCompatMode == kCompatGame) return;
        int32_t ix, iy, iz;
        if (rayIntersect(pos.x, pos.y, 0, m.dx, m.dy, 0, wall.x, wall.y, w2.x, w2.y, &ix, &iy, &iz) != -1)
            *tx = ix, *ty = iy;
    };
    if (wall.nextsector >= 0 && !(wall.flags & m.wallMask)) {
        if (rorEditorMode) return false;
        int32_t tx, ty;
        testPoint(&tx, &ty);
        return clipSectorPassBlocked(s, wall.nextsector, tx, ty, pos.z, m.box.ceildist, m.box.flordist);
    }
    if (solidOnly) return true;
    if (rorGetSectorGroup(int16_t(s), 0) < 0 || (sectors[s].ceilingflags & m.rorCeilingMask)) return true;
    int32_t link = rorGetNextWall(int16_t(w), 0);
    if (link < 0 || link >= wallCount) return true;
    const WallRecord &l = walls[link];
    if (!validSector(l.nextsector) || (l.flags & m.wallMask)) return true;
    int32_t tx, ty;
    testPoint(&tx, &ty);
    return clipSectorPassBlocked(s, l.nextsector, tx, ty, pos.z, m.box.ceildist, m.box.flordist);
}

// The five lines of a blocking wall: two caps at each end facing the move, then the
// wall pushed out by the radius.
void addWallLines(const Move &m, int32_t w, int16_t code)
{
    const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
    int32_t const x1 = wall.x, y1 = wall.y, x2 = w2.x, y2 = w2.y;
    int32_t const wdx = x2 - x1, wdy = y2 - y1, walldist = m.walldist;
    int32_t const wx = m.dx >= 0 ? walldist : -walldist, wy = m.dy >= 0 ? walldist : -walldist;
    clipAddLine(x1 - wx, y1 - wx, x1 - wx, y1 + wx, code, 0);
    clipAddLine(x2 - wx, y2 - wx, x2 - wx, y2 + wx, code, 0);
    clipAddLine(x1 + wy, y1 - wy, x1 - wy, y1 - wy, code, 0);
    clipAddLine(x2 + wy, y2 - wy, x2 - wy, y2 - wy, code, 0);
    int32_t ox = wdy > 0 ? -walldist : walldist, oy = wdx < 0 ? -walldist : walldist;
    if (engineCompatMode == kCompatCurrent &&
        clipMul32(m.pos->y - y1 - oy, wdx) < clipMul32(m.pos->x - x1 - ox, wdy))
        ox >>= 1, oy >>= 1;
    clipAddLine(x1 + ox, y1 + oy, x2 + ox, y2 + oy, code, 0);
}

// Whether some wall of s leads into the start sector.
bool borders(int32_t s, int32_t start)
{
    const SectorRecord &sec = sectors[s];
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++)
        if (walls[w].nextsector == start) return true;
    return false;
}

void gather(Move &m)
{
    const Vec3 &pos = *m.pos;
    int32_t const start = *m.sector;
    const ClipMoveBox &b = m.box;
    for (int32_t i = 0; i < clipSectorCount; i++) {
        int32_t const s = clipSectorList[i];
        const SectorRecord &sec = sectors[s];
        // In the current mode a sector that holds the start point but is not beside the
        // start sector (overlapping geometry) gives no walls.
        int32_t shortcut = -1;   // -1 not decided, 0 normal, 1 walls skipped, 2 solid walls block
        for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
            const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
            int32_t const x1 = wall.x, y1 = wall.y, x2 = w2.x, y2 = w2.y;
            if ((x1 < b.xmin && x2 < b.xmin) || (x1 > b.xmax && x2 > b.xmax)) continue;
            if ((y1 < b.ymin && y2 < b.ymin) || (y1 > b.ymax && y2 > b.ymax)) continue;
            int32_t const wdx = x2 - x1, wdy = y2 - y1;
            if (clipMul32(pos.y - y1, wdx) < clipMul32(pos.x - x1, wdy)) continue;
            int32_t const xc = wdy > 0 ? b.xmax : b.xmin, yc = wdx > 0 ? b.ymin : b.ymax;
            if (!(clipMul32(yc - y1, wdx) < clipMul32(xc - x1, wdy))) continue;
            if (shortcut < 0) {
                shortcut = 0;
                if (engineCompatMode == kCompatCurrent && s != start &&
                    sectorContainsPoint(pos.x, pos.y, int16_t(s)) == 1)
                    shortcut = borders(s, start) ? 2 : 1;
            }
            if (shortcut == 1) break;
            if (wallBlocks(m, s, w, shortcut == 2))
                addWallLines(m, w, int16_t(kHitWall | w));
            else if (wall.nextsector >= 0)
                clipSectorListAdd(wall.nextsector);
        }
        if (clipOverflowFlags & 1) OSD_Printf("clipsectnum >= MAXCLIPSECTORS!\n");
        if (clipOverflowFlags & 2) OSD_Printf("clipnum >= MAXCLIPNUM!\n");
        if (!m.spriteMask) continue;
        // Only a sprite with the move's bits that a clip map may claim or that may block
        // can add anything.
        bool const claimsAsked = clipMapShapeCount != 0;
        auto mayMatter = [&](const SpriteRecord &spr) {
            return (spr.flags & m.spriteMask) && (claimsAsked || clipSpriteMayBlock(spr, b));
        };
        sectorSpritesForEach(s, mayMatter, [&](int32_t p) {
            if (!(sprites[p].flags & m.spriteMask)) return;
            if (clipMapClaims(int16_t(p), b.xmin, b.ymin, b.xmax, b.ymax)) return;
            if (clipSpriteMayBlock(sprites[p], b)) clipAddSpriteLines(int16_t(p), b);
        });
    }
}

// A sector's floor and ceiling at its point nearest to (x, y).
void heightsNearest(int32_t s, int32_t x, int32_t y, int32_t *c, int32_t *f)
{
    Vec2 p{x, y};
    sectorClosestPoint(x, y, s, &p);
    *f = sectorGetFloorZAt(&sectors[s], p.x, p.y);
    *c = sectorGetCeilingZAt(&sectors[s], p.x, p.y);
}

// The clip-map pass: each claimed sprite's shapes are placed in the clip-map world and
// their walls gathered like the world's. A red wall blocks where the body would stand
// below the shape's raised floor or reach into its lowered ceiling.
void clipMapPass(Move &m)
{
    const Vec3 &pos = *m.pos;
    const ClipMoveBox &b = m.box;
    static ClipMapPassState saved;
    clipMapPassBegin(&saved);
    for (int32_t i = 0; i < clipSpriteCount; i++) {
        int16_t const p = clipSpriteList[i];
        for (int32_t k = clipMapNextShape(p, -1); k >= 0; k = clipMapNextShape(p, k)) {
            int32_t cursor;
            clipMapPlaceShape(k, p, &cursor, &pos);
            int32_t const outer = clipMapShapeSectors[clipMapShapes[k].last];
            for (; cursor < clipSectorCount; cursor++) {
                const SectorRecord &sec = sectors[clipSectorList[cursor]];
                for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
                    const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
                    int32_t const x1 = wall.x, y1 = wall.y, x2 = w2.x, y2 = w2.y;
                    if ((x1 < b.xmin && x2 < b.xmin) || (x1 > b.xmax && x2 > b.xmax)) continue;
                    if ((y1 < b.ymin && y2 < b.ymin) || (y1 > b.ymax && y2 > b.ymax)) continue;
                    int32_t const wdx = x2 - x1, wdy = y2 - y1;
                    if (clipMul32(pos.y - y1, wdx) < clipMul32(pos.x - x1, wdy)) continue;
                    int32_t const xc = wdy > 0 ? b.xmax : b.xmin, yc = wdx > 0 ? b.ymin : b.ymax;
                    if (!(clipMul32(yc - y1, wdx) < clipMul32(xc - x1, wdy))) continue;
                    int32_t const n = wall.nextsector;
                    if (n < 0 || n >= sectorCount) continue;
                    int32_t tx = pos.x, ty = pos.y;
                    if (engineCompatMode != kCompatGame) {
                        int32_t ix, iy, iz;
                        if (rayIntersect(pos.x, pos.y, 0, m.dx, m.dy, 0, x1, y1, x2, y2, &ix, &iy, &iz) != -1)
                            tx = ix, ty = iy;
                    }
                    int32_t nc, nf, oc, of;
                    heightsNearest(n, tx, ty, &nc, &nf);
                    heightsNearest(outer, tx, ty, &oc, &of);
                    bool const floorBlocks = !(sectors[n].floorflags & kPlaneParallax) &&
                                             nf - b.flordist + 1 <= pos.z && pos.z <= of + b.flordist - 1;
                    bool const ceilingBlocks = !(sectors[n].ceilingflags & kPlaneParallax) &&
                                               oc - b.ceildist + 1 <= pos.z && pos.z <= nc + b.ceildist - 1;
                    if (floorBlocks || ceilingBlocks)
                        addWallLines(m, w, int16_t(kHitSprite | p));
                    else
                        clipSectorListAdd(n);
                }
            }
        }
    }
    clipMapPassEnd(&saved);
}

// The current mode's push-out at the start of a trace: off the first touching line
// when the start point is on or behind it, but never out of the sector.
void pushOut(Move &m)
{
    Vec3 &pos = *m.pos;
    for (int32_t i = clipLineCount - 1; i >= 0; i--) {
        if (bitTest(clipLineNoPush, i)) continue;
        const ClipLine &l = clipLines[i];
        if (!clipBoxTouchesSegment(pos.x, pos.y, l.x1, l.y1, l.x2, l.y2, m.walldist)) continue;
        int32_t const dx = l.x2 - l.x1, dy = l.y2 - l.y1;
        if (clipMul32(pos.y - l.y1, dx) > clipMul32(pos.x - l.x1, dy)) return;
        int32_t x = pos.x, y = pos.y;
        if (stepToFront(&x, &y, l.x1, l.y1, dx, dy) && sectorContainsPoint(x, y, *m.sector) == 1)
            pos.x = x, pos.y = y;
        return;
    }
}

// The nearest line the move from (x, y) to the goal crosses from its front. Returns its
// index (-1 none) with the hit point.
int32_t traceLines(int32_t x, int32_t y, int32_t goalx, int32_t goaly, int32_t *hitx, int32_t *hity)
{
    int32_t hit = -1;
    *hitx = goalx, *hity = goaly;
    int32_t const vx = goalx - x, vy = goaly - y;
    for (int32_t i = clipLineCount - 1; i >= 0; i--) {
        const ClipLine &l = clipLines[i];
        int32_t const bx = l.x2 - l.x1, by = l.y2 - l.y1;
        int32_t t = clipMul32(y - l.y1, bx) - clipMul32(x - l.x1, by);
        if (t <= 0) continue;
        if (clipMul32(goaly - l.y1, bx) > clipMul32(goalx - l.x1, by)) continue;
        if (clipMul32(l.y1 - y, vx) > clipMul32(l.x1 - x, vy)) continue;
        if (clipMul32(l.y2 - y, vx) <= clipMul32(l.x2 - x, vy)) continue;
        int32_t const bot = clipMul32(by, vx) - clipMul32(bx, vy);
        if (bot == 0) continue;
        int32_t qx = 0, qy = 0;
        bool front = false;
        for (int32_t tries = 0; tries < 256; tries++, t--) {
            qx = int32_t(tableDivide64(int64_t(vx) * t, bot));
            qy = int32_t(tableDivide64(int64_t(vy) * t, bot));
            if (clipMul32(y + qy - l.y1, bx) > clipMul32(x + qx - l.x1, by)) {
                front = true;
                break;
            }
        }
        if (!front) {
            *hitx = x, *hity = y;
            return i;
        }
        if (absolute(qx) + absolute(qy) < absolute(int64_t(x) - *hitx) + absolute(int64_t(y) - *hity)) {
            *hitx = x + qx, *hity = y + qy;
            hit = i;
        }
    }
    return hit;
}

}  // namespace

void clipSectorListStart(int16_t sector)
{
    clipSectorList[0] = sector;
    clipSectorCount = 1;
    memset(clipSectorMap, 0, size_t((sectorCount + 7) >> 3));
    if (validSector(sector)) bitSet(clipSectorMap, sector);
}

bool clipSectorListed(int32_t sector) { return bitTest(clipSectorMap, sector); }

void clipSectorListAdd(int32_t sector)
{
    if (!validSector(sector) || bitTest(clipSectorMap, sector)) return;
    if (clipSectorCount >= kClipMaxSectors) {
        clipOverflowFlags |= 1;
        return;
    }
    bitSet(clipSectorMap, sector);
    clipSectorList[clipSectorCount++] = int16_t(sector);
}

int32_t clipBoxTouchesSegment(int32_t cx, int32_t cy, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r)
{
    int32_t const lx1 = x1 - (cx - r), ly1 = y1 - (cy - r), lx2 = x2 - (cx - r), ly2 = y2 - (cy - r);
    int32_t const r2 = r * 2;
    if ((lx1 < 0 && lx2 < 0) || (lx1 >= r2 && lx2 >= r2)) return 0;
    if ((ly1 < 0 && ly2 < 0) || (ly1 >= r2 && ly2 >= r2)) return 0;
    int32_t const ddx = lx2 - lx1, ddy = ly2 - ly1;
    if (clipMul32(r - ly1, ddx) >= clipMul32(r - lx1, ddy)) {
        int32_t const a = clipMul32(ddx, ddx <= 0 ? r2 - ly1 : -ly1);
        int32_t const b = clipMul32(ddy, ddy <= 0 ? -lx1 : r2 - lx1);
        return a < b;
    }
    int32_t const a = clipMul32(ddx, ddx <= 0 ? -ly1 : r2 - ly1);
    int32_t const b = clipMul32(ddy, ddy <= 0 ? r2 - lx1 : -lx1);
    return a >= b ? 2 : 0;
}

int32_t clipWallTouchesBox(const Vec3 *pos, int16_t wall, int32_t r)
{
    const WallRecord &w = walls[wall], &w2 = walls[w.nextpoint];
    return clipBoxTouchesSegment(pos->x, pos->y, w.x, w.y, w2.x, w2.y, r);
}

int32_t clipSectorPassBlocked(int32_t sector, int32_t neighbour, int32_t x, int32_t y, int32_t z, int32_t ceildist,
                              int32_t flordist)
{
    const SectorRecord &n = sectors[neighbour];
    bool const floorOpen = n.floorflags & kPlaneParallax, ceilingOpen = n.ceilingflags & kPlaneParallax;
    if (engineCompatMode == kCompatGame) {
        int32_t const f1 = sectorGetFloorZAtOld(sector, x, y), f2 = sectorGetFloorZAtOld(neighbour, x, y);
        int32_t const c1 = sectorGetCeilingZAtOld(sector, x, y), c2 = sectorGetCeilingZAtOld(neighbour, x, y);
        if (f2 < f1 && !floorOpen && z >= f2 - flordist + 1) return 1;
        if (c2 > c1 && !ceilingOpen && z <= c2 + ceildist - 1) return 1;
        return 0;
    }
    if (engineCompatMode != kCompatCurrent) {
        int32_t c1, f1, c2, f2;
        sectorGetZsAt(&sectors[sector], x, y, &c1, &f1);
        sectorGetZsAt(&n, x, y, &c2, &f2);
        if (f2 < f1 - 256 && !floorOpen && z >= f2 - flordist + 1) return 1;
        if (c2 > c1 + 256 && !ceilingOpen && z <= c2 + ceildist - 1) return 1;
        return 0;
    }
    int32_t c1, f1, c2, f2;
    currentZs(sector, x, y, &c1, &f1);
    currentZs(neighbour, x, y, &c2, &f2);
    if (c2 >= f2) return 1;
    int64_t const gap2 = absolute(int64_t(f2) - c2), gap1 = absolute(int64_t(f1) - c1);
    if (gap2 < gap1 && gap2 <= int64_t(ceildist) + 511) return 1;
    if (!floorOpen && z >= f2 - flordist + 1 && f1 - 256 > f2) return 1;
    if (ceilingOpen || c2 + ceildist - 1 < z) return 0;
    return c1 + 256 < c2;
}

void clipUpdateSector(int32_t x, int32_t y, int16_t *sector, int32_t rad)
{
    if (engineCompatMode != kCompatCurrent) {
        sectorUpdate(x, y, sector);
        return;
    }
    if (!validSector(*sector)) {
        *sector = -1;
        return;
    }
    int16_t const start = *sector;
    if (sectorContainsPoint(x, y, start) == 1) return;
    int32_t reach = rad + 8;
    if (sectorClosestPoint(x, y, start, nullptr) > reach) reach = 32775;

    // First through the sectors the query gathered, then through every nearby portal.
    memset(updateFirstSeen, 0, sizeof updateFirstSeen);
    int32_t head = 0, tail = 0;
    updateQueue[tail++] = start;
    bitSet(updateFirstSeen, start);
    while (head < tail) {
        int32_t const s = updateQueue[head++];
        if (s != start && sectorContainsPoint(x, y, int16_t(s)) == 1) {
            *sector = int16_t(s);
            return;
        }
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            int32_t const n = walls[w].nextsector;
            if (!validSector(n) || !bitTest(clipSectorMap, n) || bitTest(updateFirstSeen, n)) continue;
            bitSet(updateFirstSeen, n);
            updateQueue[tail++] = int16_t(n);
        }
    }
    memset(updateTested, 0, sizeof updateTested);
    head = tail = 0;
    updateQueue[tail++] = start;
    bitSet(updateTested, start);
    while (head < tail) {
        int32_t const s = updateQueue[head++];
        if (s != start && !bitTest(updateFirstSeen, s) && sectorContainsPoint(x, y, int16_t(s)) == 1) {
            *sector = int16_t(s);
            clipSectorListAdd(s);
            return;
        }
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            int32_t const n = walls[w].nextsector;
            if (!validSector(n) || bitTest(updateTested, n)) continue;
            if (wallGetDistance(x, y, int16_t(w)) > reach) continue;
            bitSet(updateTested, n);
            updateQueue[tail++] = int16_t(n);
        }
    }
    *sector = -1;
}

int32_t clipMove(Vec3 *pos, int16_t *sector, int32_t xvect, int32_t yvect, int32_t walldist, int32_t ceildist,
                 int32_t flordist, uint32_t cliptype)
{
    if ((xvect | yvect) == 0) return 0;
    return clipMoveInternal(pos, sector, xvect, yvect, walldist, ceildist, flordist, cliptype);
}

int32_t clipMoveNoSlide(Vec3 *pos, int16_t *sector, int32_t xvect, int32_t yvect, int32_t walldist,
                        int32_t ceildist, int32_t flordist, uint32_t cliptype, uint8_t noslide)
{
    if ((xvect | yvect) == 0) return 0;
    int32_t const saved = clipTraceCount;
    if (noslide) clipTraceCount = 1;
    int32_t const result = clipMoveInternal(pos, sector, xvect, yvect, walldist, ceildist, flordist, cliptype);
    clipTraceCount = saved;
    return result;
}

int32_t clipMoveInternal(Vec3 *pos, int16_t *sector, int32_t xvect, int32_t yvect, int32_t walldist,
                         int32_t ceildist, int32_t flordist, uint32_t cliptype)
{
    // A sector past the map's end is as invalid as a negative one.
    if (!validSector(*sector)) return 0;

    Move m;
    m.pos = pos, m.sector = sector, m.walldist = walldist;
    m.dx = xvect >> 14, m.dy = yvect >> 14;
    int32_t goalx = pos->x + m.dx, goaly = pos->y + m.dy;
    ClipMoveBox &b = m.box;
    b.pos = *pos;
    b.walldist = walldist, b.ceildist = ceildist, b.flordist = flordist;
    b.xvect = xvect, b.yvect = yvect;
    b.cx = (pos->x + goalx) >> 1, b.cy = (pos->y + goaly) >> 1;
    b.rad = mathSqrt(uint32_t(clipMul32(m.dx, m.dx) + clipMul32(m.dy, m.dy))) + walldist + 1032;
    b.xmin = b.cx - b.rad, b.xmax = b.cx + b.rad, b.ymin = b.cy - b.rad, b.ymax = b.cy + b.rad;
    m.wallMask = uint16_t(cliptype), m.spriteMask = uint16_t(cliptype >> 16);
    m.rorCeilingMask = uint16_t(((m.wallMask & 1) ? 0x200 : 0) | ((m.wallMask & 0x40) ? 0x800 : 0));

    clipLineCount = 0;
    clipOverflowFlags = 0;
    clipSpriteCount = 0;
    clipSectorListStart(*sector);
    gather(m);
    if (clipSpriteCount > 0) clipMapPass(m);

    int32_t const rad = b.rad;
    bool const current = engineCompatMode == kCompatCurrent;
    int32_t result = 0, traces = 0, n = clipTraceCount;
    int32_t hitLines[kClipMaxTraces > 16 ? kClipMaxTraces : 16];
    int32_t vx16 = xvect, vy16 = yvect;
    for (;;) {
        if (current && (vx16 | vy16)) pushOut(m);
        int32_t const x = pos->x, y = pos->y;
        int32_t hitx = goalx, hity = goaly;
        int32_t line = clipLineCount ? traceLines(x, y, goalx, goaly, &hitx, &hity) : -1;
        if (line < 0) {
            if (current) clipUpdateSector(hitx, hity, sector, rad);
            pos->x = goalx, pos->y = goaly;
            break;
        }
        const ClipLine &l = clipLines[line];
        int32_t const dx = l.x2 - l.x1, dy = l.y2 - l.y1;

        // Slide: the rest of the move projected onto the line.
        int64_t len = int64_t(clipMul32(dx, dx) + clipMul32(dy, dy));
        int64_t v = int64_t(clipMul32(goalx - hitx, dx) + clipMul32(goaly - hity, dy));
        if (current) {
            len = int64_t(dx) * dx + int64_t(dy) * dy;
            if (len > 0x7FFFFFFF) len = 0x7FFFFFFF;
            v = int64_t(goalx - hitx) * dx + int64_t(goaly - hity) * dy;
            v = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
        }
        if (len > 0) {
            if (engineCompatMode != kCompatGame && v != INT32_MIN && (absolute(v) >> 11) >= len) {
                goalx = hitx, goaly = hity;
            } else {
                int64_t const k = tableDivide64(v * (1 << 20), len);
                goalx = hitx + int32_t((int64_t(dx) * k) >> 20);
                goaly = hity + int32_t((k * dy) >> 20);
            }
        }

        // Reversal stop: a slide heading back against an earlier wall ends the move at this
        // trace's start. The game's mode returns with the sector as it was before the move:
        // after a long slide that sector need not hold the end point, but recorded games
        // replay only with that result. The current mode reports the end point's sector (not
        // the hit point's, where the body does not stand), as 19961112 does.
        auto along = [&](int32_t ldx, int32_t ldy) {
            if (engineCompatMode == kCompatGame)
                return clipMul32(xvect >> 6, ldx) + clipMul32(ldy, yvect >> 6);
            return int32_t((int64_t(ldx) * xvect + int64_t(ldy) * yvect) >> 6);
        };
        int32_t const s = along(dx, dy);
        for (int32_t j = 0; j < traces; j++) {
            const ClipLine &e = clipLines[hitLines[j]];
            if ((along(e.x2 - e.x1, e.y2 - e.y1) ^ s) >= 0) continue;
            if (current)
                clipUpdateSector(pos->x, pos->y, sector, rad);
            else if (engineCompatMode == 19961112)
                sectorUpdate(pos->x, pos->y, sector);
            return result;
        }

        // Keep the goal in front of the line; give the slide up when that fails.
        if (clipMul32(goalx - l.x1, dy) >= clipMul32(goaly - l.y1, dx) &&
            !stepToFront(&goalx, &goaly, l.x1, l.y1, dx, dy))
            goalx = hitx, goaly = hity;

        vx16 = (goalx - hitx) << 14, vy16 = (goaly - hity) << 14;
        if (n == clipTraceCount) result = int32_t(uint16_t(clipLineObjects[line]));
        if (traces < int32_t(sizeof hitLines / sizeof hitLines[0])) hitLines[traces++] = line;
        if (current) clipUpdateSector(hitx, hity, sector, rad);
        pos->x = hitx, pos->y = hity;
        n--;
        if (!(vx16 | vy16) || n <= 0) break;
    }
    if (!current) finalSector(pos, sector);
    return result;
}
