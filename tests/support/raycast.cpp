// raycast.cpp: the floating-point ray caster.
#include "raycast.h"

#include <cmath>

#include "ror.h"
#include "world.h"

// Each pass finds the nearest wall of the current sector ahead of the entry point. The ray then
// either stops there or passes through a portal into the neighbour and repeats. After 4096 sectors
// it gives up with the hit found so far.
RayHit rayCast(double ex, double ey, double ez, double dx, double dy, double dz, int32_t sector, bool throughLinks)
{
    RayHit hit;
    // Walls are looked for beyond the point where the ray entered the sector, so a sector with
    // holes works as well as a convex one.
    int32_t s = sector, from = -1;
    double  entered = 0;
    for (int32_t guard = 0; guard < 4096; guard++) {
        const SectorRecord &sec = sectors[s];
        double best = 1e300, along = 0;
        int32_t w = -1;
        for (int32_t i = sec.firstwall; i < sec.firstwall + sec.wallcount; i++) {
            // The portal wall the ray just came through is skipped, because the ray lies on it at
            // t equal to entered.
            if (i == from) continue;
            const WallRecord &p = walls[i], &q = walls[p.nextpoint];
            double const wx = q.x - p.x, wy = q.y - p.y;
            double const den = dx * wy - dy * wx;
            if (std::fabs(den) < 1e-12) continue;
            // t and k solve ex + t·dx = p + k·(q − p). For example, a ray from (0,0) along (1,0)
            // and a wall from (2,−1) to (2,1) give den 2, t = (2·2 − (−1)·0)/2 = 2 and k = (2·0 −
            // (−1)·1)/2 = 0.5, which is the wall's midpoint.
            double const t = ((p.x - ex) * wy - (p.y - ey) * wx) / den;
            double const k = ((p.x - ex) * dy - (p.y - ey) * dx) / den;
            if (t > entered + 1e-9 && k >= 0 && k <= 1 && t < best) best = t, w = i, along = k;
        }
        if (w < 0) return hit;
        double const z = ez + best * dz;
        hit.sector = s;
        hit.zAtWall = z;
        // When the ray's height at the wall lies outside this sector's heights, the ray left
        // through the ceiling or floor first, so the hit is recomputed on that plane.
        if (z < sec.ceilingz || z > sec.floorz) {
            double const plane = z < sec.ceilingz ? sec.ceilingz : sec.floorz;
            double const t = dz != 0 ? (plane - ez) / dz : 0;
            hit.kind = z < sec.ceilingz ? RayHitKind::Ceiling : RayHitKind::Floor;
            hit.x = ex + t * dx, hit.y = ey + t * dy, hit.z = plane;
            if (throughLinks) {
                int32_t const side = hit.kind == RayHitKind::Ceiling ? 0 : 1;
                int32_t const n = rorFindNeighborSector(int32_t(std::lround(hit.x)), int32_t(std::lround(hit.y)),
                                                        int16_t(s), side);
                if (n >= 0) {   // on into the room beyond, from the plane's crossing
                    s = n, from = -1, entered = t;
                    continue;
                }
            }
            return hit;
        }
        hit.x = ex + best * dx, hit.y = ey + best * dy, hit.z = z;
        hit.wall = w, hit.along = along;
        const WallRecord &wall = walls[w];
        if (wall.nextsector < 0) {
            hit.kind = RayHitKind::Wall;
            return hit;
        }
        const SectorRecord &n = sectors[wall.nextsector];
        if (z < n.ceilingz || z > n.floorz) {
            hit.kind = RayHitKind::Wall;
            return hit;
        }
        // The neighbour's matching wall becomes the one to skip there.
        from = wall.nextwall;
        s = wall.nextsector;
        entered = best;
    }
    return hit;
}
