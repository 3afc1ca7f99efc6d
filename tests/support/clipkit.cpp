// clipkit.cpp: the collision tests' floating-point references.
#include "clipkit.h"

#include <cmath>

#include "sprite.h"

double clipKitPointSegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    // t projects p onto a->b and is clamped to the segment; a zero-length segment measures the
    // distance to a.
    double const dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

double clipKitSegmentCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                           double *along)
{
    double const rx = bx - ax, ry = by - ay, sx = dx - cx, sy = dy - cy;
    // den is the cross product of the two directions; it is zero for parallel or zero-length
    // segments, which count as no crossing.
    double const den = rx * sy - ry * sx;
    if (den == 0) return -1;
    double const t = ((cx - ax) * sy - (cy - ay) * sx) / den;
    double const u = ((cx - ax) * ry - (cy - ay) * rx) / den;
    // t is the parameter along a->b, u along c->d, and both must lie in 0..1. For (0,0)->(2,0) and
    // (1,-1)->(1,1), den is 4, t is 0.5 and u is 0.5.
    if (t < 0 || t > 1 || u < 0 || u > 1) return -1;
    if (along) *along = u;
    return t;
}

static bool insideSector(double x, double y, int32_t s)
{
    const SectorRecord &sec = sectors[s];
    bool in = false;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        const WallRecord &a = walls[w], &b = walls[a.nextpoint];
        // Edges whose ends lie on the same side of y, horizontal ones included, are skipped; the
        // half-open test counts a vertex on the ray once.
        if ((a.y > y) == (b.y > y)) continue;
        double const xc = a.x + (y - a.y) * double(b.x - a.x) / double(b.y - a.y);
        // Each crossing right of x flips the parity of a ray cast towards +x.
        if (xc > x) in = !in;
    }
    return in;
}

int16_t clipKitSectorOf(double x, double y)
{
    // Sectors are tried in index order, so overlapping sectors give the lowest index.
    for (int32_t s = 0; s < sectorCount; s++)
        if (insideSector(x, y, s)) return int16_t(s);
    return -1;
}

bool clipKitNearAnyWall(double x, double y, double eps)
{
    for (int32_t w = 0; w < wallCount; w++) {
        const WallRecord &a = walls[w], &b = walls[a.nextpoint];
        if (clipKitPointSegmentDistance(x, y, a.x, a.y, b.x, b.y) <= eps) return true;
    }
    return false;
}

int32_t clipKitWalk(double ax, double ay, double bx, double by, int16_t s,
                    const std::function<bool(int16_t, int32_t)> &blocked, int16_t *end)
{
    // from is the wall the walk entered through, skipped so the same crossing is not found again;
    // done admits only crossings at or beyond the last one.
    int32_t from = -1;
    double done = 0;
    for (int32_t guard = 0; guard < 4096; guard++) {
        const SectorRecord &sec = sectors[s];
        // 2 lies beyond any valid parameter, so best ends at the nearest crossing.
        double best = 2;
        int32_t hit = -1;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            if (w == from) continue;
            const WallRecord &p = walls[w], &q = walls[p.nextpoint];
            double const t = clipKitSegmentCross(ax, ay, bx, by, p.x, p.y, q.x, q.y);
            if (t >= done && t < best) best = t, hit = w;
        }
        if (hit < 0) {
            *end = s;
            return -1;
        }
        // A one-sided wall always stops the walk; a portal stops it only when blocked says so.
        if (walls[hit].nextsector < 0 || blocked(s, hit)) return hit;
        from = walls[hit].nextwall;
        s = walls[hit].nextsector;
        done = best;
    }
    *end = s;
    return -1;
}

int16_t clipKitSprite(int16_t s, int32_t x, int32_t y, int32_t z, uint16_t flags, int16_t picnum, int32_t ang,
                      uint8_t xscale, uint8_t yscale, uint8_t clipdist)
{
    // Inserted with status 0; fields not set below keep what spriteInsert gives them.
    int16_t const i = spriteInsert(s, 0);
    SpriteRecord &p = sprites[i];
    p.x = x, p.y = y, p.z = z;
    p.flags = flags;
    p.picnum = picnum;
    p.ang = int16_t(ang);
    p.xscale = xscale, p.yscale = yscale;
    p.clipdist = clipdist;
    p.xoffset = p.yoffset = 0;
    return i;
}
