// los.cpp: line of sight. The game's form walks the sectors the segment crosses and
// compares crossing heights with flat ceilings and floors; the current form honours
// slopes and hops through room-over-room planes.
#include "los.h"

#include <cstring>

#include "clip.h"
#include "divide.h"
#include "engine_tables.h"
#include "intersect.h"
#include "ror.h"
#include "sector.h"

namespace {

// Holds one bit per sector. It is cleared once per canSeeCurrent call and kept across its hops, so
// a sector is queued at most once and clipSectorList never holds more than sectorCount entries.
uint8_t seen[kMaxSectors / 8];

bool marked(int32_t s) { return seen[s >> 3] & (1 << (s & 7)); }
void mark(int32_t s) { seen[s >> 3] |= uint8_t(1 << (s & 7)); }
bool valid(int32_t s) { return s >= 0 && s < sectorCount; }

// Where the segment from (x, y, z) by (dx, dy, dz) meets a plane that runs from height
// p0 at the start to p1 at the end, as a 2^24 fraction; -1 when it does not before the end.
int64_t planeFraction(int32_t z, int32_t dz, int32_t p0, int32_t p1)
{
    // Solves z + dz f = p0 + (p1 - p0) f for f; a rel of 0 means the segment runs parallel to the
    // plane. For example, z 0, dz 100 and a flat plane at 50 give f = 2^23, half way.
    int64_t const rel = int64_t(dz) - (int64_t(p1) - p0);
    if (rel == 0) return -1;
    int64_t const f = tableDivide64((int64_t(p0) - z) * (int64_t(1) << 24), rel);
    // Only 0 <= f < 1 counts, so meeting the plane exactly at the end point is no crossing.
    return f >= 0 && f < (int64_t(1) << 24) ? f : -1;
}

// The start of the current leg: the point and sector where the last hop through a plane landed.
struct Pass { int32_t x, y, z; int16_t sector; };

int32_t canSeeCurrent(int32_t x1, int32_t y1, int32_t z1, int16_t sector1, int32_t x2, int32_t y2, int32_t z2,
                      int16_t sector2)
{
    if (!valid(sector1) || !valid(sector2)) return 0;
    memset(seen, 0, sizeof seen);
    Pass pass{x1, y1, z1, sector1};
    for (;;) {
        // Once the leg reaches the end in plan view, the result depends only on being in the
        // target sector, with no height test.
        if (pass.x == x2 && pass.y == y2) return pass.sector == sector2;
        mark(pass.sector);
        // Each leg floods sectors from its start, through open walls and linked planes.
        clipSectorList[0] = pass.sector;
        clipSectorCount = 1;
        bool hop = false;
        Pass next{};
        int32_t const x = pass.x, y = pass.y, z = pass.z;
        int32_t const dx = x2 - x, dy = y2 - y, dz = z2 - z;
        auto add = [&](int32_t n) {
            if (!valid(n) || marked(n)) return;
            mark(n);
            clipSectorList[clipSectorCount++] = int16_t(n);
        };
        // The flood stops as soon as a hop is found, and the next leg starts from the hop point.
        for (int32_t i = 0; i < clipSectorCount && !hop; i++) {
            int32_t const s = clipSectorList[i];
            const SectorRecord &sec = sectors[s];
            int32_t const groups[2] = {rorGetSectorGroup(int16_t(s), 0), rorGetSectorGroup(int16_t(s), 1)};
            int32_t c0, f0, c1, f1;
            sectorGetZsAt(&sec, x, y, &c0, &f0);
            sectorGetZsAt(&sec, x2, y2, &c1, &f1);
            // The point where the segment meets the ceiling (side 0) or floor plane of s.
            auto through = [&](int32_t side, int64_t f, Pass *out) {
                out->x = x + int32_t((int64_t(dx) * f) >> 24);
                out->y = y + int32_t((int64_t(dy) * f) >> 24);
                out->z = z + int32_t((int64_t(dz) * f) >> 24);
                int32_t const n = rorFindNeighborSector(out->x, out->y, int16_t(s), side);
                out->sector = int16_t(n);
                return valid(n);
            };
            for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
                const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
                // A den <= 0 skips walls parallel to the leg or crossed from the other side, so
                // each wall is tested in one direction only.
                int32_t const den = clipMul32(dy, wall.x - w2.x) - clipMul32(dx, wall.y - w2.y);
                if (den <= 0) continue;
                int32_t const t1 = clipMul32(dy, wall.x - x) - clipMul32(dx, wall.y - y);
                int32_t const t2 = clipMul32(wall.y - y, wall.x - w2.x) - clipMul32(wall.y - w2.y, wall.x - x);
                bool const solid = wall.nextsector < 0 || (wall.flags & kWallBlockSight);
                // The unsigned comparison tests 0 <= t < den for both parameters at once, because
                // a negative value turns into a huge one.
                if (uint32_t(t1) < uint32_t(den) && uint32_t(t2) < uint32_t(den)) {
                    // With neither plane linked, a solid wall blocks without any height test.
                    if (groups[0] < 0 && groups[1] < 0 && solid) return 0;
                    int64_t const f = tableDivide64(int64_t(t2) * (int64_t(1) << 24), den);
                    int32_t const cx = x + int32_t((int64_t(dx) * f) >> 24), cy = y + int32_t((int64_t(dy) * f) >> 24);
                    int32_t const cz = z + int32_t((int64_t(dz) * f) >> 24);
                    int32_t cc, cf;
                    sectorGetZsAt(&sec, cx, cy, &cc, &cf);
                    // The bounds are strict, so a crossing exactly at the ceiling or floor height
                    // blocks.
                    if (cc < cz && cz < cf) {
                        if (solid) return 0;
                        int32_t nc, nf;
                        sectorGetZsAt(&sectors[wall.nextsector], cx, cy, &nc, &nf);
                        if (!(nc < cz && cz < nf)) return 0;
                        add(wall.nextsector);
                        continue;
                    }
                    // Out through the ceiling or the floor before this wall.
                    bool found = false;
                    Pass p;
                    // The ceiling link is used only when the crossing lies above the ceiling at
                    // the wall while the leg started at or below it; the floor is the mirror case.
                    // Each linked sector found joins this leg's flood, and if neither plane leads
                    // anywhere the sight is blocked.
                    if (groups[0] >= 0 && cz <= cc && z >= c0 && (c1 - c0) != dz) {
                        int64_t const pf = planeFraction(z, dz, c0, c1);
                        if (pf >= 0 && through(0, pf, &p)) add(p.sector), found = true;
                    }
                    if (groups[1] >= 0 && cz >= cf && z <= f0 && (f1 - f0) != dz) {
                        int64_t const pf = planeFraction(z, dz, f0, f1);
                        if (pf >= 0 && through(1, pf, &p)) add(p.sector), found = true;
                    }
                    if (!found) return 0;
                    continue;
                }
                // Not crossed: the segment may still leave s upward or downward on the way.
                Pass p;
                // When the leg starts below the ceiling and ends above it, the linked sector at
                // the crossing becomes a new leg. An unvisited landing sector is required, so
                // cyclic links cannot loop.
                if (!hop && groups[0] >= 0 && z > c0 && z2 < c1 && (c1 - c0) != dz) {
                    int64_t const pf = planeFraction(z, dz, c0, c1);
                    if (pf >= 0 && through(0, pf, &p) && !marked(p.sector)) {
                        mark(p.sector), hop = true, next = p;
                    }
                }
                // The same test downward: the leg starts above the floor and ends below it.
                if (!hop && groups[1] >= 0 && z < f0 && z2 > f1 && (f1 - f0) != dz) {
                    int64_t const pf = planeFraction(z, dz, f0, f1);
                    if (pf >= 0 && through(1, pf, &p) && !marked(p.sector)) {
                        mark(p.sector), hop = true, next = p;
                    }
                }
            }
        }
        // With no hop left, the answer is whether the flood of this leg or an earlier one ever
        // reached the target.
        if (!hop) return marked(sector2);
        pass = next;
    }
}

}  // namespace

int32_t sectorCanSeeOldWalk(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int16_t sector2)
{
    clipSectorListStart(clipSectorList[0]);
    if (!valid(clipSectorList[0])) return 0;
    for (int32_t i = 0; i < clipSectorCount; i++) {
        int32_t const s = clipSectorList[i];
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
            int32_t ix, iy, iz;
            // segmentIntersect ignores which way a wall faces, so walls are met from either side.
            if (!segmentIntersect(x1, y1, z1, x2, y2, z2, wall.x, wall.y, w2.x, w2.y, &ix, &iy, &iz)) continue;
            int32_t const n = wall.nextsector;
            if (n < 0) return 0;
            // Only the flat ceilingz and floorz are read, and the crossing height must clear both
            // sectors strictly.
            if (!(sec.ceilingz < iz && iz < sec.floorz)) return 0;
            if (!(sectors[n].ceilingz < iz && iz < sectors[n].floorz)) return 0;
            clipSectorListAdd(n);
        }
        // The target is checked only after its own walls, so a wall of the target sector that the
        // segment crosses can still block.
        if (s == sector2) return 1;
    }
    return 0;
}

int32_t sectorCanSeeOld(int32_t x1, int32_t y1, int32_t z1, int16_t sector1, int32_t x2, int32_t y2, int32_t z2,
                        int16_t sector2)
{
    // The same plan point in the same sector is visible whatever the two heights.
    if (x1 == x2 && y1 == y2 && sector1 == sector2) return 1;
    // A sector outside the map sees nothing (it would index sector -1).
    if (!valid(sector1)) return 0;
    clipSectorList[0] = sector1;
    clipSectorCount = 1;
    return sectorCanSeeOldWalk(x1, y1, z1, x2, y2, z2, sector2);
}

int32_t sectorCanSee(int32_t x1, int32_t y1, int32_t z1, int16_t sector1, int32_t x2, int32_t y2, int32_t z2,
                     int16_t sector2)
{
    // Only kCompatGame takes the game's form here; other modes that keep 32-bit products in
    // rayIntersect still get the current form.
    if (engineCompatMode == kCompatGame) return sectorCanSeeOld(x1, y1, z1, sector1, x2, y2, z2, sector2);
    return canSeeCurrent(x1, y1, z1, sector1, x2, y2, z2, sector2);
}
