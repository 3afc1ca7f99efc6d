// ror.cpp: room-over-room groups and wall links, their tables and the queries that
// follow them. A link is followed only when it names an existing wall.
#include "ror.h"

#include <bitset>
#include <climits>
#include <cstring>

#include "sector.h"

// Per sector, the ceiling [0] and floor [1] group, -1 for none; read in place of the sector fields
// outside editor mode.
int16_t rorSectorGroups[kMaxSectors][2];
// Per wall, the wall linked through the ceiling [0] and the floor [1]. Any number below kMaxWalls
// is kept, and whether the wall exists is checked when the link is read.
int16_t rorWallLinks[kMaxWalls][2];
// Heads and next links of one list per side and group, ended by -1; rorUpdate builds them in
// ascending sector order.
int16_t rorGroupHeads[2][kRorGroups];
int16_t rorGroupNext[2][kMaxSectors];
// Counted by rorUpdate's full rebuild, once for each group that some ceiling belongs to.
int32_t rorGroupCount;
// Tiles kept by rorSwapGroupPicnums mode 0 for the later restore.
int16_t rorSavedPicnums[2][kMaxSectors];
// When non-zero, queries and setters work on the sector and wall fields themselves rather than on
// the tables.
int16_t rorEditorMode;

int32_t rorEditorZRangeOn;
// The editor's height band; these two bounds with rorEditorZRangeOn at 0 mean no filtering.
int32_t rorEditorZRange[2] = {INT32_MIN, INT32_MAX};
// One bit per sector and per wall, set by rorEditorUpdateVisibility; wallRelink skips the hidden
// sectors.
uint8_t rorHiddenSectorBits[kMaxSectors / 8];
uint8_t rorHiddenWallBits[kMaxWalls / 8];
int32_t rorHiddenSectorCount;

namespace {

constexpr uint16_t kWallLinkBit[2] = {kWallRorCeiling, kWallRorFloor};

bool validWall(int32_t w) { return w >= 0 && w < wallCount; }

// The walls of a sector that exist, so that a damaged record never indexes past the table.
void wallRange(int32_t s, int32_t *begin, int32_t *end)
{
    int32_t b = sectors[s].firstwall, e = b + sectors[s].wallcount;
    *begin = b < 0 ? 0 : b;
    *end = e > wallCount ? wallCount : e;
}

uint16_t &planeFlags(SectorRecord &sec, int32_t side) { return side ? sec.floorflags : sec.ceilingflags; }
uint8_t  &planeXpan(SectorRecord &sec, int32_t side) { return side ? sec.floorxpan : sec.ceilingxpan; }
int16_t  &planePicnum(SectorRecord &sec, int32_t side) { return side ? sec.floorpicnum : sec.ceilingpicnum; }
// Ceiling links live in tag and floor links in extra; when unlinked they are reset to 0 and -1.
int16_t  &wallLinkField(WallRecord &w, int32_t side) { return side ? w.extra : w.tag; }

// Only walls below the current wallCount pass here, so every query that follows a link can index
// walls.
int16_t linkOrNone(int32_t link) { return validWall(link) ? int16_t(link) : -1; }

// A link as the table keeps it: any wall number the table can hold. Whether that wall
// exists is asked when the link is followed, so a link is kept through a load and a save
// whatever the wall count was when it was read.
int16_t linkInTable(int32_t link) { return link >= 0 && link < kMaxWalls ? int16_t(link) : -1; }

void clearTables()
{
    rorGroupCount = 0;
    for (auto &g : rorSectorGroups) g[0] = g[1] = -1;
    for (auto &l : rorWallLinks) l[0] = l[1] = -1;
    for (auto &side : rorGroupHeads)
        for (int16_t &h : side) h = -1;
    for (auto &side : rorGroupNext)
        for (int16_t &n : side) n = -1;
}

// Pushes at the head, so walking the sectors from last to first leaves each list ascending.
void pushOnGroup(int32_t side, int32_t group, int16_t s)
{
    rorGroupNext[side][s] = rorGroupHeads[side][group];
    rorGroupHeads[side][group] = s;
}

// Follows a plane's links level by level, never through a sector twice.
int16_t lastLevel(int16_t s, int32_t x, int32_t y, int32_t side)
{
    // Example: floor links lead from A to B and from B back to A. A is seen, B is new, then A is
    // seen again, so B is returned.
    std::bitset<kMaxSectors> seen;
    seen.set(s);
    for (;;) {
        int32_t n = rorFindNeighborSector(x, y, s, side);
        if (n < 0 || seen.test(n)) return s;
        seen.set(n);
        s = int16_t(n);
    }
}

int32_t floorThroughLinks(int16_t sector, int32_t x, int32_t y)
{
    // A plane with kPlaneRorStop is not followed.
    int16_t s = (sectors[sector].floorflags & kPlaneRorStop) ? sector : lastLevel(sector, x, y, 1);
    Vec2 p;
    // The point is first moved to the nearest point of sector s, so a point outside it still gives
    // that sector's height.
    sectorClosestPoint(x, y, s, &p);
    return sectorGetFloorZAt(&sectors[s], p.x, p.y);
}

int32_t ceilingThroughLinks(int16_t sector, int32_t x, int32_t y)
{
    int16_t s = (sectors[sector].ceilingflags & kPlaneRorStop) ? sector : lastLevel(sector, x, y, 0);
    Vec2 p;
    sectorClosestPoint(x, y, s, &p);
    return sectorGetCeilingZAt(&sectors[s], p.x, p.y);
}

}  // namespace

int32_t rorGetSectorGroupFromFields(int16_t sector, int16_t which)
{
    SectorRecord &sec = sectors[sector];
    // The group is the plane's xpan, 0 to 255, when the group flag is set.
    return (planeFlags(sec, which) & kPlaneRorGroup) ? planeXpan(sec, which) : -1;
}

int32_t rorGetNextWallFromFields(int16_t wall, int16_t which)
{
    WallRecord &w = walls[wall];
    // The stored field is read as unsigned, giving 0 to 65535.
    return (w.flags & kWallLinkBit[which ? 1 : 0]) ? uint16_t(wallLinkField(w, which)) : -1;
}

void rorUpdate(int32_t mode)
{
    // Mode 2 rebuilds only the lists from the tables. It clears table entries past the current
    // counts and leaves the sector and wall fields alone.
    if (mode == 2) {
        for (int32_t s = sectorCount; s < kMaxSectors; s++) rorSectorGroups[s][0] = rorSectorGroups[s][1] = -1;
        for (int32_t w = wallCount; w < kMaxWalls; w++) rorWallLinks[w][0] = rorWallLinks[w][1] = -1;
        for (auto &side : rorGroupHeads)
            for (int16_t &h : side) h = -1;
        for (auto &side : rorGroupNext)
            for (int16_t &n : side) n = -1;
        int16_t saved = rorEditorMode;
        rorEditorMode = 0;
        for (int32_t s = sectorCount - 1; s >= 0; s--)
            for (int32_t side = 0; side < 2; side++) {
                int32_t g = rorSectorGroups[s][side];
                // Groups outside 0..kRorGroups-1 are left off the lists.
                if (g >= 0 && g < kRorGroups) pushOnGroup(side, g, int16_t(s));
            }
        rorEditorMode = saved;
        return;
    }

    // Any other mode clears everything; mode 1 stops there, and the rest reread the fields.
    clearTables();
    if (mode == 1) return;

    int16_t saved = rorEditorMode;
    rorEditorMode = 1;

    // Number the groups in use densely, keeping their order.
    std::bitset<kRorGroups> used;
    for (int32_t s = 0; s < sectorCount; s++)
        for (int16_t side = 0; side < 2; side++) {
            int32_t g = rorGetSectorGroupFromFields(int16_t(s), side);
            if (g >= 0) used.set(g);
        }
    // Example: if groups 0, 2 and 5 are in use, they become 0, 1 and 2, because each is lowered by
    // the count of unused groups below it.
    uint8_t renumbered[kRorGroups];
    for (int32_t g = 0, unused = 0; g < kRorGroups; g++) {
        if (!used.test(g)) unused++;
        renumbered[g] = uint8_t(g - unused);
    }
    for (int32_t s = 0; s < sectorCount; s++)
        for (int32_t side = 0; side < 2; side++)
            if (planeFlags(sectors[s], side) & kPlaneRorGroup)
                planeXpan(sectors[s], side) = renumbered[planeXpan(sectors[s], side)];

    // Walks the sectors in descending order so pushOnGroup leaves the lists ascending.
    for (int32_t s = sectorCount - 1; s >= 0; s--) {
        int32_t begin, end;
        wallRange(s, &begin, &end);
        for (int16_t side = 0; side < 2; side++) {
            int32_t g = rorGetSectorGroupFromFields(int16_t(s), side);
            rorSectorGroups[s][side] = int16_t(g);
            if (g < 0) continue;
            for (int32_t w = begin; w < end; w++) {
                if (!(walls[w].flags & kWallLinkBit[side])) continue;
                rorWallLinks[w][side] = linkInTable(rorGetNextWallFromFields(int16_t(w), side));
                // Outside the editor the link field is reset once copied, while the flag bit
                // stays; the map writer puts the table value back into the field for saving.
                if (!saved) wallLinkField(walls[w], side) = side ? -1 : 0;
            }
            // Counted the first time a group's ceiling list gets a sector.
            if (side == 0 && rorGroupHeads[0][g] < 0) rorGroupCount++;
            pushOnGroup(side, g, int16_t(s));
        }
    }
    rorEditorMode = saved;
}

int32_t rorGetSectorGroup(int16_t sector, int32_t side)
{
    if (sector < 0 || sector >= kMaxSectors) return -1;
    if (rorEditorMode) return rorGetSectorGroupFromFields(sector, int16_t(side));
    return rorSectorGroups[sector][side ? 1 : 0];
}

int32_t rorGetNextWall(int16_t wall, int32_t side)
{
    if (wall < 0 || wall >= kMaxWalls) return -1;
    // Both paths filter through linkOrNone, so only an existing wall is returned.
    if (rorEditorMode) return linkOrNone(rorGetNextWallFromFields(wall, int16_t(side)));
    return linkOrNone(rorWallLinks[wall][side ? 1 : 0]);
}

int32_t rorGetWallNeighborSector(int16_t wall, int32_t side)
{
    int32_t link = rorGetNextWall(wall, side);
    // The nextsector of the linked wall, or -1 when the wall has no link on that plane.
    return link < 0 ? -1 : walls[link].nextsector;
}

int32_t rorFindNeighborSector(int32_t x, int32_t y, int16_t sector, int32_t side)
{
    // A ceiling group is matched against floors, and the reverse. The first sector holding the
    // point wins; outside the editor that is in ascending list order, while the editor path scans
    // every sector.
    int32_t g = rorGetSectorGroup(sector, side);
    if (g < 0) return -1;
    int32_t other = side ? 0 : 1;
    if (rorEditorMode) {
        for (int32_t s = 0; s < sectorCount; s++)
            if (rorGetSectorGroupFromFields(int16_t(s), int16_t(other)) == g &&
                sectorContainsPoint(x, y, int16_t(s)) == 1)
                return s;
        return -1;
    }
    for (int32_t s = rorGroupHeads[other][g]; s >= 0; s = rorGroupNext[other][s])
        if (sectorContainsPoint(x, y, int16_t(s)) == 1) return s;
    return -1;
}

void rorSetWallLink(int16_t wall, int32_t side, int32_t link)
{
    if (wall < 0 || wall >= kMaxWalls) return;
    side = side ? 1 : 0;
    if (!rorEditorMode) {
        // Outside the editor, a link to a wall that does not exist is stored as -1.
        rorWallLinks[wall][side] = linkOrNone(link);
        return;
    }
    WallRecord &w = walls[wall];
    if (link >= 0) {
        w.flags |= kWallLinkBit[side];
        wallLinkField(w, side) = int16_t(link);
    } else {
        w.flags &= uint16_t(~kWallLinkBit[side]);
        wallLinkField(w, side) = side ? -1 : 0;
    }
}

void rorSetSectorGroup(int16_t sector, int32_t side, int32_t group)
{
    if (sector < 0 || sector >= kMaxSectors) return;
    side = side ? 1 : 0;
    if (!rorEditorMode) {
        // Out-of-range groups become -1 in the table; the walls' links are left as they are.
        rorSectorGroups[sector][side] = int16_t(group >= 0 && group < kRorGroups ? group : -1);
        return;
    }
    SectorRecord &sec = sectors[sector];
    if (group >= 0) {
        planeFlags(sec, side) |= kPlaneRorGroup;
        planeXpan(sec, side) = uint8_t(group);
        return;
    }
    // -1 also unlinks the partner walls' opposite plane, and -2 only this sector's walls; any
    // other negative value clears just the group flag.
    if (group == -1 || group == -2) {
        int32_t begin, end;
        wallRange(sector, &begin, &end);
        for (int32_t w = begin; w < end; w++) {
            int32_t link = rorGetNextWall(int16_t(w), side);
            if (link < 0) continue;
            // A wall linked through this floor is reached through the partner's ceiling, hence 1 -
            // side.
            if (group == -1) rorSetWallLink(int16_t(link), 1 - side, -1);
            rorSetWallLink(int16_t(w), side, -1);
        }
    }
    planeFlags(sec, side) &= uint16_t(~kPlaneRorGroup);
}

void rorSetSectorGroups(int16_t sector, int32_t ceilingGroup, int32_t floorGroup)
{
    rorSetSectorGroup(sector, 0, ceilingGroup);
    rorSetSectorGroup(sector, 1, floorGroup);
}

void rorSwapGroupPicnums(int32_t group, int32_t side, int32_t mode)
{
    if (group < 0 || group >= kRorGroups) return;
    side = side ? 1 : 0;
    for (int32_t s = rorGroupHeads[side][group]; s >= 0; s = rorGroupNext[side][s]) {
        SectorRecord &sec = sectors[s];
        // Planes with kPlaneKeepTile are not swapped by mode 0.
        bool keep = planeFlags(sec, side) & kPlaneKeepTile;
        int16_t &saved = rorSavedPicnums[side][s];
        // Mode 0 must come first: it saves each tile and puts tile 13 in its place. Modes 1 and 2
        // copy the saved values back, and mode 1 also restores kept planes whose saved value is
        // negative.
        if (mode == 0) {
            if (keep) continue;
            saved = planePicnum(sec, side);
            planePicnum(sec, side) = 13;
        } else if (mode == 1) {
            if (!keep || saved < 0) planePicnum(sec, side) = saved;
        } else if (!keep) {
            planePicnum(sec, side) = saved;
        }
    }
}

int32_t rorZRangeActive(void)
{
    // Active when the restriction is switched on or either bound has been moved.
    return rorEditorZRangeOn || rorEditorZRange[0] != INT32_MIN || rorEditorZRange[1] != INT32_MAX;
}

void rorEditorUpdateVisibility(int32_t z)
{
    // Cleared first, so with no active band nothing is hidden.
    memset(rorHiddenSectorBits, 0, sizeof rorHiddenSectorBits);
    memset(rorHiddenWallBits, 0, sizeof rorHiddenWallBits);
    rorHiddenSectorCount = 0;
    if (!rorZRangeActive()) return;
    for (int32_t s = 0; s < sectorCount; s++) {
        const SectorRecord &sec = sectors[s];
        // Outside the band, or (with the restriction switched on) not the level at z.
        bool hidden = sec.floorz < rorEditorZRange[0] || sec.ceilingz > rorEditorZRange[1] ||
                      (rorEditorZRangeOn && (z < sec.ceilingz || z > sec.floorz));
        if (!hidden) continue;
        rorHiddenSectorBits[s >> 3] |= uint8_t(1 << (s & 7));
        rorHiddenSectorCount++;
        int32_t begin, end;
        wallRange(s, &begin, &end);
        // A hidden sector's walls are hidden with it, within the clamped wall range.
        for (int32_t w = begin; w < end; w++) rorHiddenWallBits[w >> 3] |= uint8_t(1 << (w & 7));
    }
}

int32_t rorGetFloorZThroughLinks(int16_t sector, int32_t x, int32_t y)
{
    return floorThroughLinks(sector, x, y);
}

int32_t rorGetCeilingZThroughLinks(int16_t sector, int32_t x, int32_t y)
{
    return ceilingThroughLinks(sector, x, y);
}

// Each side walks its own chain of links, so the ceiling may come from a different sector than the
// floor.
void rorGetZsThroughLinks(int16_t sector, int32_t x, int32_t y, int32_t *ceiling, int32_t *floor)
{
    *ceiling = ceilingThroughLinks(sector, x, y);
    *floor = floorThroughLinks(sector, x, y);
}
