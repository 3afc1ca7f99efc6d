// render_bunch_flat.cpp: a plain bunch drawer that fills a bunch's ceiling, floor and wall
// rows with one colour each, narrows the column limits like the real drawer and visits the
// sectors behind portals, so the 3D pass runs end to end before textured drawing exists.
#include "render_edges.h"
#include "render_pass.h"
#include "render_view.h"
#include "render_visit.h"
#include "world.h"

namespace {

// Fills the rows from `from` up to, but not including, `to` in column x. `frameRowOffsets` gives
// each row's start in the view window, and `from >= to` writes nothing.
void fillRows(int32_t x, int32_t from, int32_t to, uint8_t colour)
{
    for (int32_t row = from; row < to; ++row) viewWindowOrigin[frameRowOffsets[row] + x] = colour;
}

int32_t clampRow(int32_t row, int32_t lo, int32_t hi) { return row < lo ? lo : row > hi ? hi : row; }

}  // namespace

void classicDrawBunchFlat(int32_t bunch)
{
    // Every wall of the bunch is drawn as a side of the sector that owns the bunch's first scan.
    int32_t const s = scanSector[bunchStartScan[bunch]];
    for (int32_t z = bunchStartScan[bunch]; z >= 0; z = scanNext[z]) {
        const WallRecord &wal = walls[scanWall[z]];
        int32_t const n = wal.nextsector;
        // A wall opens onto the sector behind it only when `nextsector` is a valid index and flag
        // bit 0x20 is clear.
        bool const portal = n >= 0 && n < sectorCount && !(wal.flags & 0x20);
        classicComputePlaneEdge(ceilingEdgeRows, z, s, 0);
        classicComputePlaneEdge(floorEdgeRows, z, s, 1);
        if (portal) {
            classicComputePlaneEdge(nextCeilingEdgeRows, z, n, 0);
            classicComputePlaneEdge(nextFloorEdgeRows, z, n, 1);
        }
        bool open = false;
        for (int32_t x = scanX1[z]; x <= scanX2[z]; ++x) {
            int32_t const top = columnCeilingLimit[x], bottom = columnFloorLimit[x];
            // A column whose ceiling limit lies below its floor limit is already closed and is
            // skipped.
            if (top > bottom) continue;
            int32_t const ceilingEdge = clampRow(ceilingEdgeRows[x], top, bottom);
            // Each edge is clamped into the column's remaining window, and the floor edge is kept
            // at or below the ceiling edge, so the ceiling, floor and wall fills never overlap.
            int32_t const floorEdge = clampRow(floorEdgeRows[x], ceilingEdge, bottom);
            fillRows(x, top, ceilingEdge, kFlatCeilingColour);
            fillRows(x, floorEdge, bottom, kFlatFloorColour);
            int32_t newTop = floorEdge, newBottom = floorEdge;
            if (portal) {
                newTop = clampRow(nextCeilingEdgeRows[x], ceilingEdge, floorEdge);
                newBottom = clampRow(nextFloorEdgeRows[x], newTop, floorEdge);
            }
            fillRows(x, ceilingEdge, newTop, kFlatWallColour);
            fillRows(x, newBottom, floorEdge, kFlatWallColour);
            // A closed column gets ceiling 1 and floor 0, so the `top > bottom` test skips it in
            // later bunches. A column that stays open narrows to the gap seen through the portal.
            if (newTop >= newBottom) {
                columnCeilingLimit[x] = 1;
                columnFloorLimit[x] = 0;
                --openColumnCount;
            } else {
                columnCeilingLimit[x] = int16_t(newTop);
                columnFloorLimit[x] = int16_t(newBottom);
                open = true;
            }
        }
        // The sector behind is visited only if at least one column stayed open and its bit in
        // `visitedSectorBits` is not yet set.
        if (portal && open && !renderBitTest(visitedSectorBits, n)) classicVisitSector(int16_t(n));
    }
}
