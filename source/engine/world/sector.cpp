// sector.cpp: plane heights, point-in-sector tests and the sector update that follows
// moving points. The compatibility mode selects between the game's and the current forms.
#include "sector.h"

#include <bitset>
#include <cstdlib>
#include <cstring>

#include "divide.h"
#include "engine_tables.h"
#include "geometry.h"
#include "log.h"
#include "ror.h"

namespace {

// Checks against the live sectorCount rather than the array capacity, so slots past the map's last
// sector count as invalid.
bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }

// The two terms every sloped height shares: i = 32 x the first wall's length, and the
// signed distance of (x, y) from its line (pre-scaled for the mode); false for a wall of
// no length.
bool slopeTerms(const SectorRecord *sec, int32_t x, int32_t y, int32_t *i, int32_t *j, int32_t *shift)
{
    // The slope hinges on the first wall: its line is where a sloped plane keeps its base height,
    // and the plane rises or falls with distance from it.
    const WallRecord &w = walls[sec->firstwall], &w2 = walls[w.nextpoint];
    int32_t dx = w2.x - w.x, dy = w2.y - w.y;
    // The squared length is summed in unsigned 32-bit arithmetic before mathSqrtShifted takes it.
    int32_t len = mathSqrtShifted(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
    *i = len * 32;
    // A first wall of zero length gives no direction, so every caller falls back to the flat base
    // height.
    if (*i == 0) return false;
    *shift = engineCompatMode == kCompatCurrent ? 1 : 0;
    *j = int32_t((int64_t(dx) * int32_t(y - w.y) - int64_t(dy) * int32_t(x - w.x)) >> 3) >> *shift;
    return true;
}

int32_t slopedZ(int32_t base, int16_t slope, int32_t i, int32_t j, int32_t shift)
{
    // Because j carries the wall length and i = 32 x length, the length cancels in the division.
    // What remains is proportional to slope times the point's distance from the hinge line.
    int32_t q = int32_t(tableDivide64(int64_t(slope) * j, i));
    return base + (q << shift);
}

// Both bounds are inclusive, so a point lying exactly on the ceiling or on the floor counts as
// enclosed.
bool encloses(int32_t s, int32_t x, int32_t y, int32_t z)
{
    int32_t c, f;
    sectorGetZsAt(&sectors[s], x, y, &c, &f);
    return c <= z && z <= f;
}

// Only a result of 1 counts. The -1 that an invalid sector yields reads as outside.
bool inside(int32_t x, int32_t y, int32_t s) { return sectorContainsPoint(x, y, int16_t(s)) == 1; }

// The last resort of every sector update: all sectors from the last down.
int16_t scanAll(int32_t x, int32_t y)
{
    // The scan runs from the highest-numbered sector down, so where sectors overlap, the later one
    // wins.
    for (int32_t s = sectorCount - 1; s >= 0; s--)
        if (inside(x, y, s)) return int16_t(s);
    return -1;
}

// The height test comes first and short-circuits, so the 2D test runs only for sectors whose
// planes bracket z.
int16_t scanAllZ(int32_t x, int32_t y, int32_t z)
{
    for (int32_t s = sectorCount - 1; s >= 0; s--)
        if (encloses(s, x, y, z) && inside(x, y, s)) return int16_t(s);
    return -1;
}

// The breadth-first searches share one visited set and one queue. The queue holds
// every sector at most once, so it can never overflow.
std::bitset<kMaxSectors> searchVisited;
int16_t searchQueue[kMaxSectors];

// Searches breadth-first from start across nextsector links and returns the first sector, in queue
// order, that accept approves. The start itself is tested first; the result is -1 when nothing is
// accepted. Both call sites use the shared statics, so calls must not nest.
template <typename Accept>
int16_t searchNeighbors(int16_t start, int32_t x, int32_t y, int32_t limit, Accept accept)
{
    searchVisited.reset();
    // Marking the start stops walls that lead back into it from queueing it again.
    searchVisited.set(start);
    int32_t head = 0, tail = 0;
    searchQueue[tail++] = start;
    while (head < tail) {
        int16_t s = searchQueue[head++];
        if (accept(s)) return s;
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
            int16_t n = walls[w].nextsector;
            if (!validSector(n) || searchVisited.test(n)) continue;
            // Neighbours farther than limit are not queued. A sector holding the point has
            // distance 0, so it is never pruned this way.
            if (sectorClosestPoint(x, y, n, nullptr) > limit) continue;
            // A sector is marked when it is queued, not when it is popped, so each enters the
            // queue at most once. This keeps tail within kMaxSectors.
            searchVisited.set(n);
            searchQueue[tail++] = n;
        }
    }
    return -1;
}

// The room-over-room steps of the height update: up through ceilings while z is above
// the ceiling, else down through floors while z is below the floor, never through a
// sector twice. When nearLimit is not negative every sector stood on must lie within it.
// Leaves the sector in *s and its heights in *c, *f; false when a sector was too far.
bool followLevels(int32_t x, int32_t y, int32_t z, int16_t *s, int32_t *c, int32_t *f, int32_t nearLimit)
{
    // This set is local, separate from searchVisited, so a cycle of links between levels ends the
    // walk instead of looping.
    std::bitset<kMaxSectors> seen;
    seen.set(*s);
    sectorGetZsAt(&sectors[*s], x, y, c, f);
    for (int32_t side = 0; side < 2; side++) {
        // Smaller z is higher. With c = 1000, f = 5000 and z = 500, the point is above the
        // ceiling, so the ceiling side (0) is followed. If the upward walk ends without settling,
        // the floor side is still checked against the heights reached.
        if (side == 0 ? !(z < *c) : !(z > *f)) continue;
        for (;;) {
            int32_t n = rorFindNeighborSector(x, y, *s, side);
            if (n < 0 || seen.test(n)) break;
            seen.set(n);
            *s = int16_t(n);
            // *s has already moved to the far sector when this returns false.
            if (nearLimit >= 0 && sectorClosestPoint(x, y, n, nullptr) > nearLimit) return false;
            sectorGetZsAt(&sectors[n], x, y, c, f);
            // The walk stops as soon as z is no longer beyond the plane being crossed. The
            // opposite plane of that sector is not checked here.
            if (side == 0 ? z >= *c : z <= *f) return true;
        }
    }
    return true;
}

}  // namespace

// --- heights -----------------------------------------------------------------

int32_t sectorGetSlopedFloorZ(const SectorRecord *sec, int32_t x, int32_t y)
{
    // The slope is applied whatever the sector's kPlaneSloped flag says; the flag is honoured only
    // by the ...At functions.
    int32_t i, j, shift;
    if (!slopeTerms(sec, x, y, &i, &j, &shift)) return sec->floorz;
    return slopedZ(sec->floorz, sec->floorslope, i, j, shift);
}

int32_t sectorGetSlopedCeilingZ(const SectorRecord *sec, int32_t x, int32_t y)
{
    int32_t i, j, shift;
    if (!slopeTerms(sec, x, y, &i, &j, &shift)) return sec->ceilingz;
    return slopedZ(sec->ceilingz, sec->ceilingslope, i, j, shift);
}

int32_t sectorGetFloorZAt(const SectorRecord *sec, int32_t x, int32_t y)
{
    return (sec->floorflags & kPlaneSloped) ? sectorGetSlopedFloorZ(sec, x, y) : sec->floorz;
}

int32_t sectorGetCeilingZAt(const SectorRecord *sec, int32_t x, int32_t y)
{
    return (sec->ceilingflags & kPlaneSloped) ? sectorGetSlopedCeilingZ(sec, x, y) : sec->ceilingz;
}

void sectorGetZsAt(const SectorRecord *sec, int32_t x, int32_t y, int32_t *ceiling, int32_t *floor)
{
    *ceiling = sec->ceilingz;
    *floor = sec->floorz;
    // Flat sectors skip the square root and the division entirely.
    if (!((sec->ceilingflags | sec->floorflags) & kPlaneSloped)) return;
    int32_t i, j, shift;
    // The terms depend only on the first wall and the point, so they are computed once and serve
    // both planes.
    if (!slopeTerms(sec, x, y, &i, &j, &shift)) return;
    if (sec->ceilingflags & kPlaneSloped) *ceiling = slopedZ(sec->ceilingz, sec->ceilingslope, i, j, shift);
    if (sec->floorflags & kPlaneSloped) *floor = slopedZ(sec->floorz, sec->floorslope, i, j, shift);
}

// The slope value and its kPlaneSloped flag are kept in step. A slope of 0 clears the flag, so
// reads take the flat path again.
void sectorSetSlope(int32_t sector, int32_t which, int16_t slope)
{
    SectorRecord &sec = sectors[sector];
    int16_t &field = which ? sec.floorslope : sec.ceilingslope;
    uint16_t &flags = which ? sec.floorflags : sec.ceilingflags;
    field = slope;
    if (slope)
        flags |= kPlaneSloped;
    else
        flags &= uint16_t(~kPlaneSloped);
}

// Solves for the slope that makes the chosen plane pass through (x, y, z), keeping its height on
// the first wall's line.
static void alignSlope(int16_t sector, int32_t which, int32_t x, int32_t y, int32_t z)
{
    SectorRecord &sec = sectors[sector];
    const WallRecord &w = walls[sec.firstwall], &w2 = walls[w.nextpoint];
    int32_t dx = w2.x - w.x, dy = w2.y - w.y;
    int32_t i = (y - w.y) * dx - (x - w.x) * dy;
    // A point on the first wall's line always sits at base height whatever the slope, so the plane
    // is left unchanged.
    if (i == 0) return;
    int32_t len = mathSqrtShifted(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
    int32_t base = which ? sec.floorz : sec.ceilingz;
    // The slope is (z - base) * 256 * len / i, the inverse of the division in slopedZ.
    int16_t slope = int16_t(tableDivide64(int64_t((z - base) << 8) * len, i));
    sectorSetSlope(sector, which, slope);
}

// In these two wrappers, which is 1 for the floor and 0 for the ceiling, matching sectorSetSlope.
void sectorAlignFloorSlope(int16_t sector, int32_t x, int32_t y, int32_t z) { alignSlope(sector, 1, x, y, z); }
void sectorAlignCeilingSlope(int16_t sector, int32_t x, int32_t y, int32_t z) { alignSlope(sector, 0, x, y, z); }

// --- membership ----------------------------------------------------------------

int32_t sectorContainsPoint(int32_t x, int32_t y, int16_t sector)
{
    if (!validSector(sector)) return -1;
    const SectorRecord &sec = sectors[sector];
    // All of a sector's loops are stored contiguously from firstwall, so indexing up to wallcount
    // covers the outer loop and every hole.
    const WallRecord *w = &walls[sec.firstwall];
    int32_t n = sec.wallcount;

    if (engineCompatMode == kCompatGame) {
        int32_t count = 0;
        for (int32_t k = 0; k < n; k++) {
            const WallRecord &a = w[k], &b = walls[a.nextpoint];
            int32_t y1 = a.y - y, y2 = b.y - y;
            // Edges whose ends lie on the same side of the horizontal through the point cannot
            // cross it; an endpoint on that line counts as nonnegative.
            if ((y1 ^ y2) >= 0) continue;
            int32_t x1 = a.x - x, x2 = b.x - x;
            // Both ends lie on one side of x, so the edge crosses only if it is to the right.
            // Otherwise the sign of the cross product decides, flipped by the edge's direction.
            if ((x1 ^ x2) >= 0)
                count ^= x1 >= 0;
            else
                count ^= (x1 * y2 < x2 * y1) ^ (y1 < y2);
        }
        return count;
    }

    // Here parity is kept in the sign bit: each crossing xors in a value whose top bit says
    // whether it counts.
    bool current = engineCompatMode == kCompatCurrent;
    int32_t first = 0, second = 0;
    for (int32_t k = 0; k < n; k++) {
        const WallRecord &a = w[k], &b = walls[a.nextpoint];
        int32_t x1 = a.x - x, y1 = a.y - y, x2 = b.x - x, y2 = b.y - y;
        // A point exactly on a vertex counts as inside in current mode.
        if (current && ((x1 == 0 && y1 == 0) || (x2 == 0 && y2 == 0))) return 1;
        if ((y1 ^ y2) < 0) first ^= (x1 ^ x2) >= 0 ? x1 : (x1 * y2 - y1 * x2) ^ y2;
        if (!current) continue;
        // The second pass tests the point (x + 1, y + 1). The point is inside if either test
        // succeeds.
        x1--, y1--, x2--, y2--;
        if ((y1 ^ y2) < 0) second ^= (x1 ^ x2) >= 0 ? x1 : (x1 * y2 - y1 * x2) ^ y2;
    }
    // The top bit of the combined accumulators is the crossing parity: 1 inside, 0 outside.
    return int32_t(uint32_t(first | second) >> 31);
}

// A wall whose nextpoint is earlier closes a loop. For walls 10-13 where 13 leads back to 10, wall
// 14 lies in loop 1.
int32_t sectorLoopOfWall(int16_t sector, int16_t wall)
{
    const SectorRecord &sec = sectors[sector];
    if (wall < sec.firstwall || wall >= sec.firstwall + sec.wallcount) return -1;
    int32_t loop = 0;
    for (int32_t w = sec.firstwall; w < wall; w++)
        if (walls[w].nextpoint < w) loop++;
    return loop;
}

int32_t sectorClosestPoint(int32_t x, int32_t y, int32_t sector, Vec2 *out)
{
    if (inside(x, y, sector)) {
        if (out) *out = {x, y};
        return 0;
    }
    const SectorRecord &sec = sectors[sector];
    int32_t best = -1;
    Vec2 bestPoint{x, y};
    for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
        Vec2 p;
        int32_t d = wallGetDistancePoint(x, y, int16_t(w), &p);
        // The unsigned comparison ranks any negative distance as farther than every nonnegative
        // one. A sector with no walls returns -1.
        if (best < 0 || uint32_t(d) < uint32_t(best)) {
            best = d;
            bestPoint = p;
        }
    }
    if (out) *out = bestPoint;
    return best;
}

void sectorUpdateNearby(int32_t x, int32_t y, int16_t *sector, int32_t startLimit, int32_t neighborLimit)
{
    int16_t s = *sector;
    // A start sector that is invalid or farther than startLimit gives -1 without any search.
    if (!validSector(s) || sectorClosestPoint(x, y, s, nullptr) > startLimit) {
        *sector = -1;
        return;
    }
    if (inside(x, y, s)) return;
    *sector = searchNeighbors(s, x, y, neighborLimit, [&](int16_t c) { return inside(x, y, c); });
}

// Current mode searches near the old sector within fixed limits of 256 and 1536, falling back to a
// full scan. Other modes try the old sector, then its direct neighbours, then a full scan.
void sectorUpdate(int32_t x, int32_t y, int16_t *sector)
{
    if (engineCompatMode == kCompatCurrent) {
        sectorUpdateNearby(x, y, sector, 256, 1536);
        if (*sector < 0) *sector = scanAll(x, y);
        return;
    }
    int16_t s = *sector;
    if (s >= 0 && inside(x, y, s)) return;
    if (validSector(s)) {
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
            int16_t n = walls[w].nextsector;
            if (n >= 0 && inside(x, y, n)) {
                *sector = n;
                return;
            }
        }
    }
    *sector = scanAll(x, y);
}

void sectorUpdateExcluding(int32_t x, int32_t y, int16_t *sector, const uint8_t *excluded)
{
    // For example, sector 11 is excluded by bit 3 of byte 1.
    auto allowed = [&](int32_t s) { return validSector(s) && !(excluded[s >> 3] & (1 << (s & 7))); };
    int16_t s = *sector;
    // An excluded current sector is abandoned even when it holds the point. The result is -1
    // rather than the old sector when nothing allowed holds it.
    if (allowed(s) && inside(x, y, s)) return;
    if (validSector(s)) {
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
            int16_t n = walls[w].nextsector;
            if (allowed(n) && inside(x, y, n)) {
                *sector = n;
                return;
            }
        }
    }
    for (int32_t k = sectorCount - 1; k >= 0; k--)
        if (allowed(k) && inside(x, y, k)) {
            *sector = int16_t(k);
            return;
        }
    *sector = -1;
}

void sectorUpdateZNearby(int32_t x, int32_t y, int32_t z, int16_t *sector, int32_t startLimit,
                         int32_t neighborLimit)
{
    int32_t s = *sector;
    bool waived = false;
    // A number offset by kMaxSectors marks the start sector as exempt from the height test; it is
    // stored back without the offset.
    if (s >= kMaxSectors && s - (kMaxSectors - 1) <= sectorCount) {
        s -= kMaxSectors;
        *sector = int16_t(s);
        waived = true;
    }
    if (!validSector(s) || sectorClosestPoint(x, y, s, nullptr) > startLimit) {
        *sector = -1;
        return;
    }
    int16_t at = int16_t(s);
    int32_t c, f;
    // startLimit also bounds every sector crossed while walking between levels.
    if (!followLevels(x, y, z, &at, &c, &f, startLimit)) {
        *sector = -1;
        return;
    }
    *sector = at;
    if ((waived || (c <= z && z <= f)) && inside(x, y, at)) return;
    *sector = searchNeighbors(at, x, y, neighborLimit,
                              [&](int16_t k) { return encloses(k, x, y, z) && inside(x, y, k); });
}

void sectorUpdateZ(int32_t x, int32_t y, int32_t z, int16_t *sector)
{
    if (engineCompatMode == kCompatCurrent) {
        sectorUpdateZNearby(x, y, z, sector, 256, 1536);
        if (*sector < 0) *sector = scanAllZ(x, y, z);
        return;
    }
    int32_t s = *sector;
    bool waived = false;
    // A negative number becomes a large unsigned value here and goes straight to a full scan.
    if (uint16_t(s) >= 2 * kMaxSectors) {
        *sector = scanAllZ(x, y, z);
        return;
    }
    if (s >= kMaxSectors) {
        s -= kMaxSectors;
        *sector = int16_t(s);
        waived = true;
    }
    // A number past the map's sectors names no walls to follow.
    if (!validSector(s)) {
        *sector = scanAllZ(x, y, z);
        return;
    }
    int16_t at = int16_t(s);
    int32_t c, f;
    // No distance limit applies in these modes, so the result of the walk is not checked.
    followLevels(x, y, z, &at, &c, &f, -1);
    *sector = at;
    if ((waived || (c <= z && z <= f)) && inside(x, y, at)) return;
    // Only one ring of neighbours around the sector reached by the walk is tried before the full
    // scan.
    const SectorRecord &sec = sectors[at];
    for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
        int16_t n = walls[w].nextsector;
        if (validSector(n) && encloses(n, x, y, z) && inside(x, y, n)) {
            *sector = n;
            return;
        }
    }
    *sector = scanAllZ(x, y, z);
}

// --- placement -----------------------------------------------------------------

int32_t sectorFindSharedWall(int16_t sector1, int16_t sector2)
{
    if (!validSector(sector1) || !validSector(sector2)) return -1;
    int16_t from = sector1, to = sector2;
    // The sector with fewer walls is scanned, so the wall returned may belong to either argument.
    if (sectors[sector1].wallcount > sectors[sector2].wallcount) from = sector2, to = sector1;
    const SectorRecord &sec = sectors[from];
    for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++)
        if (walls[w].nextsector == to) return w;
    return -1;
}

int32_t sectorNeighborByZ(int16_t sector, int32_t z, int16_t plane, int16_t direction)
{
    if (!validSector(sector)) return -1;
    const SectorRecord &sec = sectors[sector];
    int32_t best = -1, bestZ = 0;
    for (int32_t w = sec.firstwall, end = sec.firstwall + sec.wallcount; w < end; w++) {
        int16_t n = walls[w].nextsector;
        if (!validSector(n)) continue;
        int32_t h = plane == 1 ? sectors[n].floorz : sectors[n].ceilingz;
        // Picks the neighbour plane nearest z that lies strictly beyond it; ties keep the first
        // found. For z = 1000, direction 1 and floors at 800, 1200 and 3000, the result is the
        // sector with 1200.
        bool nearer = direction == 1 ? (h > z && (best < 0 || h < bestZ)) : (h < z && (best < 0 || h > bestZ));
        if (nearer) {
            best = n;
            bestZ = h;
        }
    }
    return best;
}

void sectorSetFirstWall(int16_t sector, int16_t wall)
{
    if (!validSector(sector)) return;
    SectorRecord &sec = sectors[sector];
    int32_t s0 = sec.firstwall, n = sec.wallcount;
    if (wall < s0 || wall >= s0 + n) return;

    // The walls and their links are rewritten in place, so the originals are copied first.
    WallRecord *saved = static_cast<WallRecord *>(xmalloc(sizeof(WallRecord) * size_t(n)));
    int16_t(*savedLinks)[2] = static_cast<int16_t(*)[2]>(xmalloc(sizeof(int16_t[2]) * size_t(n)));
    memcpy(saved, &walls[s0], sizeof(WallRecord) * size_t(n));
    memcpy(savedLinks, &rorWallLinks[s0], sizeof(int16_t[2]) * size_t(n));

    int32_t loopLength = 1;
    // Walks the wall's loop by nextpoint; the n bound stops a malformed loop from running forever.
    for (int32_t w = walls[wall].nextpoint; w != wall && loopLength <= n; w = walls[w].nextpoint) loopLength++;

    // First bring the wall's loop to the front, then turn that loop so the wall leads.
    int32_t j = 0;
    int32_t loop = sectorLoopOfWall(sector, wall);
    // j becomes the offset of the first wall of the chosen loop; for the outer loop it stays 0.
    if (loop > 0)
        while (sectorLoopOfWall(sector, int16_t(s0 + j)) != loop) j++;
    int32_t k = ((wall - s0 - j) % n + n) % n;
    // With 8 walls at 0, an outer loop 0-3, a hole 4-7 and wall 6, j = 4, k = 2 and loopLength =
    // 4. Old 6 maps to 0, old 4 to 2, and old 0 to 4.
    auto newIndex = [&](int32_t old) {
        int32_t i = ((old - s0 - j) % n + n) % n;
        if (i < loopLength) i = ((i - k) % loopLength + loopLength) % loopLength;
        return s0 + i;
    };
    for (int32_t old = s0; old < s0 + n; old++) {
        int32_t to = newIndex(old);
        walls[to] = saved[old - s0];
        walls[to].nextpoint = int16_t(newIndex(saved[old - s0].nextpoint));
        int16_t back = saved[old - s0].nextwall;
        // Links to walls of this same sector are renumbered. Links to other sectors keep their
        // value and are repaired below.
        if (back >= s0 && back < s0 + n) walls[to].nextwall = int16_t(newIndex(back));
        // The room-over-room links belong to the walls and move with them.
        rorWallLinks[to][0] = savedLinks[old - s0][0];
        rorWallLinks[to][1] = savedLinks[old - s0][1];
    }

    // Partner walls in neighbouring sectors still point at the old indices, so each partner is
    // pointed back at the wall's new index.
    for (int32_t i = s0; i < s0 + n; i++)
        if (walls[i].nextwall >= 0 && walls[i].nextwall < wallCount) walls[walls[i].nextwall].nextwall = int16_t(i);

    if (rorGetSectorGroup(sector, 0) >= 0 || rorGetSectorGroup(sector, 1) >= 0)
        for (int32_t i = s0; i < s0 + n; i++) {
            int32_t up = rorGetNextWall(int16_t(i), 0);
            // The wall linked above points its floor-side link back down to this wall, and the
            // wall below points its ceiling-side link back up.
            if (up >= 0) rorSetWallLink(int16_t(up), 1, i);
            int32_t down = rorGetNextWall(int16_t(i), 1);
            if (down >= 0) rorSetWallLink(int16_t(down), 0, i);
        }

    free(savedLinks);
    free(saved);
}
