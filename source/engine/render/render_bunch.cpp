// render_bunch.cpp: drawing the nearest bunch. Planes first, then each wall left to right;
// every part drawn moves the column limits towards each other, a column whose limits cross
// is closed and counted, and the limits at steps in the ceiling or floor are saved for the
// sprites drawn later.
#include "render_bunch.h"

#include <cstring>

#include "render_edges.h"
#include "render_layered.h"
#include "render_pass.h"
#include "render_planes.h"
#include "render_sky.h"
#include "render_slopes.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_walls.h"
#include "render_walltex.h"
#include "ror.h"
#include "sector.h"
#include "world.h"

// Filled in drawPortalWall with the scan number of each portal wall whose flags have 0x10 set and
// 0x20 clear; once maskedWallCount reaches kMaxWallScans, further walls are not recorded.
int16_t maskedWallScans[kMaxWallScans];
// The three record arrays run in parallel, indexed by record number up to spriteClipCount;
// spriteClipStarts is set only for kClipUpper and kClipLower records, which have rows in
// spriteClipBuffer.
int32_t spriteClipScans[kMaxWallScans];
uint8_t spriteClipKinds[kMaxWallScans];
int32_t spriteClipStarts[kMaxWallScans];


namespace {

// A column draws only while its ceiling limit is a smaller row than its floor limit; the helpers
// below count a column as closed only once the limits cross (ceiling > floor).
bool columnOpen(int32_t x) { return columnCeilingLimit[x] < columnFloorLimit[x]; }

// Scans from the right end and stops at the first open column; an empty range (x1 > x2) gives
// false.
bool anyColumnOpen(int32_t x1, int32_t x2)
{
    for (int32_t x = x2; x >= x1; --x)
        if (columnOpen(x)) return true;
    return false;
}

// Only moves the ceiling limit down the screen and leaves crossed columns alone, so
// openColumnCount drops once per column. Example: limits 10 and 40, row 50: the ceiling becomes
// 50, crosses 40, and the count drops by one; a later call returns at once.
void raiseCeiling(int32_t x, int32_t row)
{
    if (columnCeilingLimit[x] > columnFloorLimit[x] || row <= columnCeilingLimit[x]) return;
    columnCeilingLimit[x] = int16_t(row);
    if (columnCeilingLimit[x] > columnFloorLimit[x]) --openColumnCount;
}

// Mirror of raiseCeiling: only moves the floor limit up the screen, and counts the crossing once.
void lowerFloor(int32_t x, int32_t row)
{
    if (columnCeilingLimit[x] > columnFloorLimit[x] || row >= columnFloorLimit[x]) return;
    columnFloorLimit[x] = int16_t(row);
    if (columnCeilingLimit[x] > columnFloorLimit[x]) --openColumnCount;
}

// Forces the crossed pair 1 / 0; an already crossed column is skipped so it is not counted twice.
void closeColumn(int32_t x)
{
    if (columnCeilingLimit[x] > columnFloorLimit[x]) return;
    columnCeilingLimit[x] = 1;
    columnFloorLimit[x] = 0;
    --openColumnCount;
}

// The record arrays end at kMaxWallScans records; past that no record is made.
void recordHidesAll(int32_t z)
{
    int32_t const n = spriteClipCount;
    if (n >= kMaxWallScans) return;
    // A hides-all record has no rows in spriteClipBuffer, so spriteClipStarts is left unset for
    // it.
    spriteClipScans[n] = z;
    spriteClipKinds[n] = kClipHidesAll;
    spriteClipCount = n + 1;
}

// Copies the scan's limits for columns x1 .. x2 into the shared buffer. Example: x1 5, x2 9 gives
// m 5 and copies limits[5 .. 9]. The record is skipped when spriteClipUsed + m would reach
// spriteClipCapacity.
void recordLimits(int32_t z, uint8_t kind, const int16_t *limits)
{
    int32_t const n = spriteClipCount;
    int32_t const x1 = scanX1[z], m = scanX2[z] - x1 + 1;
    if (n >= kMaxWallScans || spriteClipUsed + m >= spriteClipCapacity) return;
    spriteClipStarts[n] = spriteClipUsed;
    spriteClipScans[n] = z;
    spriteClipKinds[n] = kind;
    spriteClipCount = n + 1;
    memcpy(spriteClipBuffer + spriteClipUsed, limits + x1, size_t(m) * sizeof(int16_t));
    spriteClipUsed += m;
}

// Eye not above the ceiling / not below the floor, slopes included.
bool eyeNotAboveCeiling(const SectorRecord &sec)
{
    // Flag bit 2 selects the sloped ceiling height under the eye; otherwise the level ceilingz is
    // used.
    int32_t const z = (sec.ceilingflags & 2) ? sectorGetSlopedCeilingZ(&sec, viewPosX, viewPosY) : sec.ceilingz;
    return viewPosZ >= z;
}

bool eyeNotBelowFloor(const SectorRecord &sec)
{
    int32_t const z = (sec.floorflags & 2) ? sectorGetSlopedFloorZ(&sec, viewPosX, viewPosY) : sec.floorz;
    return viewPosZ <= z;
}

// Bits 1 and 2 choose the drawer: bit 2 alone goes to grouscan over the bunch's column range, bit
// 1 to the parallax sky, neither to the flat plane.
void drawPlane(int32_t bunch, int32_t isFloor, uint16_t flags)
{
    if ((flags & 3) == 2)
        grouscan(scanX1[bunchStartScan[bunch]], scanX2[bunchEndScan[bunch]], scanSector[bunchStartScan[bunch]], isFloor);
    else if (flags & 1)
        classicDrawParallaxSky(isFloor, bunch);
    else
        classicDrawFlatPlane(bunch, isFloor);
}

// One scan of the bunch. prepare() runs at most once per ScanDraw, so a portal drawing both an
// upper and a lower part prepares the wall columns once. Each part still sets up its own texture
// and steps.
struct ScanDraw {
    int32_t z, x1, x2, s;
    int16_t w;
    bool prepared = false;

    void prepare()
    {
        if (prepared) return;
        classicPrepareWallColumns(z, &walls[w].flags, walls[w].xscale);
        prepared = true;
    }
    void drawColumns(const int16_t *top, const int16_t *bottom)
    {
        prepare();
        classicDrawWallColumns(x1, x2, top, bottom, wallColumnScale, wallColumnTexX);
    }
};

// When the floor is below the eye's z and the wall has a neighbour sector in direction 1, only the
// ceiling limits move down to the floor edge. The ceiling case mirrors this. Otherwise every
// column is closed. Sprites then get a hides-all record for the scan.
void solidEnding(const ScanDraw &d)
{
    const SectorRecord &sec = sectors[d.s];
    if (sec.floorz < viewPosZ && rorGetWallNeighborSector(d.w, 1) >= 0) {
        for (int32_t x = d.x1; x <= d.x2; ++x) raiseCeiling(x, floorEdgeRows[x]);
    } else if (viewPosZ < sec.ceilingz && rorGetWallNeighborSector(d.w, 0) >= 0) {
        for (int32_t x = d.x1; x <= d.x2; ++x) lowerFloor(x, ceilingEdgeRows[x]);
    } else {
        for (int32_t x = d.x1; x <= d.x2; ++x) closeColumn(x);
    }
    recordHidesAll(d.z);
}

// The wall fills its sector's ceiling-to-floor edges, with steps from the sector's own ceiling and
// floor heights.
void drawSolidWall(ScanDraw &d)
{
    const WallRecord &wal = walls[d.w];
    const SectorRecord &sec = sectors[d.s];
    classicSetupWallTexture(&wal, wal.picnum);
    classicSetupWallSteps(&wal, sec.visibility, sec.ceilingz, sec.floorz);
    d.drawColumns(ceilingEdgeRows, floorEdgeRows);
    solidEnding(d);
}

// Draws the overpicnum over the full ceiling-to-floor edges, with steps from the next sector's
// ceiling height to this one's. It then ends the columns like a solid wall, so the next sector is
// not entered.
void drawOpeningSolid(ScanDraw &d)
{
    const WallRecord &wal = walls[d.w];
    const SectorRecord &sec = sectors[d.s];
    classicSetupWallTexture(&wal, wal.overpicnum);
    classicSetupWallSteps(&wal, sec.visibility, sectors[wal.nextsector].ceilingz, sec.ceilingz);
    d.drawColumns(ceilingEdgeRows, floorEdgeRows);
    solidEnding(d);
}

// Returns false when the bunch must end (openColumnCount below 0).
bool drawPortalWall(ScanDraw &d)
{
    const WallRecord &wal = walls[d.w];
    const WallRecord &wal2 = walls[wal.nextpoint];
    int32_t const n = wal.nextsector;
    const SectorRecord &sec = sectors[d.s];
    const SectorRecord &nsec = sectors[n];
    // Saved so that records made for this scan can be dropped if the next sector turns out not to
    // be entered.
    int32_t const savedCount = spriteClipCount, savedUsed = spriteClipUsed;

    int32_t c0, f0, c1, f1, nc0, nf0, nc1, nf1, ncv, nfv;
    // Both sectors' ceiling and floor heights at both wall ends, then the next sector's at the
    // eye; ncv and nfv decide whether sprites need the limits even where no step is drawn.
    sectorGetZsAt(&sec, wal.x, wal.y, &c0, &f0);
    sectorGetZsAt(&sec, wal2.x, wal2.y, &c1, &f1);
    sectorGetZsAt(&nsec, wal.x, wal.y, &nc0, &nf0);
    sectorGetZsAt(&nsec, wal2.x, wal2.y, &nc1, &nf1);
    sectorGetZsAt(&nsec, viewPosX, viewPosY, &ncv, &nfv);

    // A masked middle is queued for the masked pass.
    if ((wal.flags & 0x30) == 0x10 && maskedWallCount < kMaxWallScans) maskedWallScans[maskedWallCount++] = int16_t(d.z);

    // The upper part is skipped when both ceilings have bit 1 set, the bit drawPlane sends to the
    // parallax sky.
    if (!((sec.ceilingflags & 1) && (nsec.ceilingflags & 1))) {
        // The next ceiling is lower at either end, so a step is visible; its edge is computed for
        // the next sector.
        if (nc0 > c0 || nc1 > c1) {
            classicComputePlaneEdge(nextCeilingEdgeRows, d.z, n, 0);
            // When the next ceiling also passes below this sector's floor, the step's edge is
            // clamped to this floor's edge, column by column.
            if (nc0 > f0 || nc1 > f1)
                for (int32_t x = d.x1; x <= d.x2; ++x)
                    if (nextCeilingEdgeRows[x] > floorEdgeRows[x]) nextCeilingEdgeRows[x] = floorEdgeRows[x];
            classicSetupWallTexture(&wal, wal.picnum);
            classicSetupWallSteps(&wal, sec.visibility, nsec.ceilingz, sec.ceilingz);
            d.drawColumns(ceilingEdgeRows, nextCeilingEdgeRows);
            // With layerLevel above 8 and classicFloorColumnsOpen false for the range, the step is
            // not used as a limit; only this sector's ceiling edge is, and only when the eye is
            // not above the ceiling.
            if (layerLevel > 8 && !classicFloorColumnsOpen(d.x1, d.x2)) {
                if (eyeNotAboveCeiling(sec))
                    for (int32_t x = d.x1; x <= d.x2; ++x) raiseCeiling(x, ceilingEdgeRows[x]);
            } else if (nc0 < c0 || nc1 < c1) {
                // Where the next ceiling is higher at one end, each column takes the larger row of
                // the two edges. Example: edges 20 and 25 give a limit of 25.
                for (int32_t x = d.x1; x <= d.x2; ++x)
                    raiseCeiling(x, ceilingEdgeRows[x] > nextCeilingEdgeRows[x] ? ceilingEdgeRows[x]
                                                                                : nextCeilingEdgeRows[x]);
            } else {
                for (int32_t x = d.x1; x <= d.x2; ++x) raiseCeiling(x, nextCeilingEdgeRows[x]);
            }
        } else if (eyeNotAboveCeiling(sec)) {
            for (int32_t x = d.x1; x <= d.x2; ++x) raiseCeiling(x, ceilingEdgeRows[x]);
        }
        // Sprites get the upper limits when the next ceiling rises at either end or lies below the
        // eye.
        if (nc0 < c0 || nc1 < c1 || ncv > viewPosZ) recordLimits(d.z, kClipUpper, columnCeilingLimit);
    }

    // The lower part mirrors the upper one, with floors and edges swapped, and rows taken as
    // minima.
    if (!((sec.floorflags & 1) && (nsec.floorflags & 1))) {
        if (nf0 < f0 || nf1 < f1) {
            classicComputePlaneEdge(nextFloorEdgeRows, d.z, n, 1);
            if (nf0 < c0 || nf1 < c1)
                for (int32_t x = d.x1; x <= d.x2; ++x)
                    if (nextFloorEdgeRows[x] < ceilingEdgeRows[x]) nextFloorEdgeRows[x] = ceilingEdgeRows[x];
            // With flag 0x02 and a wall on the other side, the texture is that wall's picnum; the
            // steps are still set from this wall.
            if ((wal.flags & 0x02) && wal.nextwall >= 0) {
                const WallRecord &other = walls[wal.nextwall];
                classicSetupWallTexture(&other, other.picnum);
            } else {
                classicSetupWallTexture(&wal, wal.picnum);
            }
            classicSetupWallSteps(&wal, sec.visibility, nsec.floorz, sec.ceilingz);
            d.drawColumns(nextFloorEdgeRows, floorEdgeRows);
            if (layerLevel < 8 && !classicCeilingColumnsOpen(d.x1, d.x2)) {
                if (eyeNotBelowFloor(sec))
                    for (int32_t x = d.x1; x <= d.x2; ++x) lowerFloor(x, floorEdgeRows[x]);
            } else if (nf0 > f0 || nf1 > f1) {
                // Where the next floor is lower at one end, each column takes the smaller row of
                // the two edges.
                for (int32_t x = d.x1; x <= d.x2; ++x)
                    lowerFloor(x, floorEdgeRows[x] < nextFloorEdgeRows[x] ? floorEdgeRows[x] : nextFloorEdgeRows[x]);
            } else {
                for (int32_t x = d.x1; x <= d.x2; ++x) lowerFloor(x, nextFloorEdgeRows[x]);
            }
        } else if (eyeNotBelowFloor(sec)) {
            for (int32_t x = d.x1; x <= d.x2; ++x) lowerFloor(x, floorEdgeRows[x]);
        }
        if (nf0 > f0 || nf1 > f1 || nfv < viewPosZ) recordLimits(d.z, kClipLower, columnFloorLimit);
    }

    // A negative count makes classicDrawBunch return at once, skipping the bunch's remaining
    // walls.
    if (openColumnCount < 0) return false;

    // Flag 0x20 closes the opening with the overpicnum; the next sector is not entered.
    if (wal.flags & 0x20) {
        drawOpeningSolid(d);
    } else if (!renderBitTest(visitedSectorBits, n)) {
        if (anyColumnOpen(d.x1, d.x2)) {
            classicVisitSector(int16_t(n));
        } else {
            spriteClipUsed = savedUsed;
            spriteClipCount = savedCount;
            recordHidesAll(d.z);
        }
    }
    return true;
}

}  // namespace

void classicDrawBunch(int32_t bunch)
{
    int32_t const first = bunchStartScan[bunch];
    // A negative start scan is an empty bunch; nothing is drawn or recorded.
    if (first < 0) return;
    int32_t const s = scanSector[first];
    const SectorRecord &sec = sectors[s];

    // The flags start with all four bits and are ANDed over every scan. A bit survives only if
    // each scan's edge has it. Example: scans giving 3 and 1 leave 1, so the ceiling is still
    // drawn.
    int32_t ceilingFlags = 15, floorFlags = 15;
    for (int32_t z = first; z >= 0; z = scanNext[z]) {
        // Every scan's edge is filled before any plane is drawn, because the plane drawers read
        // these arrays across the whole bunch.
        ceilingFlags &= classicComputePlaneEdge(ceilingEdgeRows, z, s, 0);
        floorFlags &= classicComputePlaneEdge(floorEdgeRows, z, s, 1);
    }

    // While layers are scanned, the plane windows are recorded instead of drawn.
    if (layeredScanActive) {
        layerRecordPlaneWindows(s, scanX1[first], scanX2[bunchEndScan[bunch]], ceilingFlags, floorFlags);
    } else {
        if ((ceilingFlags & 3) != 3 && !layerMasksPlane(s, sec.ceilingflags)) drawPlane(bunch, 0, sec.ceilingflags);
        if ((floorFlags & 12) != 12 && !layerMasksPlane(s, sec.floorflags)) drawPlane(bunch, 1, sec.floorflags);
    }

    for (int32_t z = first; z >= 0; z = scanNext[z]) {
        ScanDraw d;
        d.z = z;
        d.x1 = scanX1[z];
        d.x2 = scanX2[z];
        d.s = s;
        d.w = scanWall[z];
        // A scan with no open column is not drawn, but sprites still get a hides-all record for
        // it.
        if (!anyColumnOpen(d.x1, d.x2)) {
            recordHidesAll(z);
            continue;
        }
        const WallRecord &wal = walls[d.w];
        // In linked mode, a wall with a neighbour sector opposite layerDirection draws only its
        // solid parts; portals are neither drawn nor entered.
        if (layerLinkedMode && rorGetWallNeighborSector(d.w, layerDirection == 0 ? 1 : 0) >= 0) {
            layerLinkedWallSeen = 1;
            if (wal.nextsector < 0)
                drawSolidWall(d);
            else if (wal.flags & 0x20)
                drawOpeningSolid(d);
            continue;
        }
        if (wal.nextsector < 0) {
            drawSolidWall(d);
        } else if (!drawPortalWall(d)) {
            return;
        }
    }
}
