// render_layered.cpp: room-over-room layered drawing. The camera's scan pass records through
// which columns each linked plane was seen (the group windows); each level then scans the
// groups its nearer level saw, and the levels are drawn farthest first, every group through
// its own window with its own sprites, before the camera's room is drawn over them.
#include "render_layered.h"

#include <cstdlib>
#include <cstring>

#include "framelimit.h"
#include "geometry.h"
#include "log.h"
#include "palette.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_view.h"
#include "render_visit.h"
#include "sector.h"
#include "sprite.h"
#include "video.h"

// One bit per sector: the sectors visited by a group's linked pass (layerLinkedMode 1), saved by
// renderDrawLayeredRooms and tested by layerMasksPlane.
uint8_t  layerFirstPassSectors[kMaxSectors / 8];
// One bit per group, set by layerRecordPlaneWindows the first time it records a window for that
// group; takeGroups only takes groups with this bit set.
uint8_t  layerGroupsMet[kRorGroups / 8];
// The group windows, rorGroupCount rows of viewWidth entries each, with group g's row at g *
// viewWidth; top keeps the lowest and bottom the highest row recorded for a column.
int16_t *layerWindowTop, *layerWindowBottom;
// The size of each window array in entries; classicResetLayerBuffers only ever grows it.
int32_t  layerWindowCapacity;
// The sprites filed for each level: the low 14 bits hold the sprite number and the top two bits
// the kind. 0xC000 is filed by a group's pass, 0x4000 reaches up through a ceiling, 0x8000 reaches
// down through a floor, and 0 is filed outside any group.
uint16_t layerSprites[kLayerCount][kMaxViewSprites];
uint8_t  layerSpriteGroups[kLayerCount][kMaxViewSprites];
int16_t  layerSpriteCounts[kLayerCount];
// Per group: the start sector chosen by layerChooseStart, and its saturated distance; both are -1
// when no sector was found.
int16_t  layerGroupStartSectors[kRorGroups];
int16_t  layerGroupDistanceKeys[kRorGroups];

namespace {

// Levels run 0..7 outward in each direction; levelCode maps them to codes 7..0 upward (direction
// 0) and 9..16 downward, around kCameraLevel 8.
constexpr int32_t kLevelsPerDirection = 8;
constexpr int32_t kCameraLevel = 8;
constexpr int32_t kGroupListSize = kRorGroups;

// Working storage of one renderDrawLayeredRooms call.
uint8_t  savedVisited[kMaxSectors / 8];
// The union of the sectors visited by all groups of one level, used when a level has more than one
// group.
uint8_t  levelVisited[kMaxSectors / 8];
// Cleared once for each renderDrawLayeredRooms call, so a group is taken at most once across both
// directions.
uint8_t  groupTaken[kRorGroups / 8];
// The groups of each direction, level after level; level L occupies levelFirst[d][L] ..
// levelEnd[d][L] - 1.
int16_t  groupList[2][kGroupListSize];
int32_t  levelFirst[2][kLevelsPerDirection], levelEnd[2][kLevelsPerDirection];
// The deepest level with groups in each direction, or -1 when there is none.
int32_t  lastLevel[2];

// The first bunches of a layered pass: those of the group's own sectors.
int16_t firstBunchStart[kMaxWallScans], firstBunchEnd[kMaxWallScans];
int32_t firstBunchCount;

int32_t levelCode(int32_t direction, int32_t level)
{
    // For example, direction 0 level 0 gives 7, and direction 1 level 2 gives 11.
    return direction == 0 ? kCameraLevel - 1 - level : kCameraLevel + 1 + level;
}

int32_t layerCapacity()
{
    // The smaller of the runtime limit and the array size.
    return maxViewSprites < kMaxViewSprites ? maxViewSprites : kMaxViewSprites;
}

// Appends an entry to a layer list; false when the list is full.
bool fileEntry(int32_t level, uint16_t entry, int32_t group)
{
    if (level < 0 || level >= kLayerCount) return true;   // no layer beyond the last: nothing to file
    int32_t const n = layerSpriteCounts[level];
    if (n >= layerCapacity()) return false;
    layerSprites[level][n] = entry;
    // Negative groups are stored as 0; the group is read back only for 0xC000 entries.
    layerSpriteGroups[level][n] = uint8_t(group < 0 ? 0 : group);
    layerSpriteCounts[level] = int16_t(n + 1);
    return true;
}

// The distance key of a start sector: the 16-bit key saturates, so a far group never sorts
// as a near (or negative) one.
int16_t distanceKey(int64_t d)
{
    // Callers pass Manhattan distances, which are never negative.
    return int16_t(d > 32767 ? 32767 : d);
}

// A ceiling (direction 0) or floor (direction 1) counts when bit 2 of its flags is set, or when
// ceilingz <= viewPosZ, or when viewPosZ <= floorz, respectively.
bool planeSeeThrough(const SectorRecord &sec, int32_t direction)
{
    if (direction == 0) return (sec.ceilingflags & 2) || sec.ceilingz <= viewPosZ;
    return (sec.floorflags & 2) || viewPosZ <= sec.floorz;
}

// Takes the groups of one level from the visited sectors; the number taken.
int32_t takeGroups(int32_t direction, int32_t *count)
{
    // Only visited sectors are scanned. Their plane group must be not yet taken, already given a
    // window and see-through. count carries on across levels, and the scan stops once the list is
    // full.
    int32_t taken = 0;
    for (int32_t i = 0; i < sectorCount; ++i) {
        if (!renderBitTest(visitedSectorBits, i)) continue;
        int32_t const g = layerPlaneGroup(i, direction);
        if (g < 0 || renderBitTest(groupTaken, g) || !renderBitTest(layerGroupsMet, g)) continue;
        if (!planeSeeThrough(sectors[i], direction)) continue;
        if (*count >= kGroupListSize) break;
        renderBitSet(groupTaken, g);
        groupList[direction][(*count)++] = int16_t(g);
        ++taken;
    }
    return taken;
}

// Fills the undrawn parts of an editor frame with a ramp of colours.
void editorFill()
{
    const uint8_t *lut = palookup[0];
    if (!lut || numShades <= 0) return;
    // For example, numShades 10 uses row 9, and 40 shades use row 18.
    int32_t const row = numShades - 1 < 18 ? numShades - 1 : 18;   // the table may hold fewer rows
    const uint8_t *ramp = lut + row * 256;
    videoBeginDrawing();
    if (frameBuffer) {
        // Rows and their length from the row table, which a pushed tile makes its own.
        int32_t const rows = frameRowsAddressed(ydim), pitch = rows > 0 ? frameRowOffsets[1] : 0;
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t *out = frameBuffer + frameRowOffsets[y];
            // Each row is filled with the ramp's first 240 colours, repeated; a pitch of 640 takes
            // chunks of 240, 240 and 160.
            for (int32_t x = 0; x < pitch; x += 240) {
                int32_t const n = pitch - x < 240 ? pitch - x : 240;
                memcpy(out + x, ramp, size_t(n));
            }
        }
    }
    videoEndDrawing();
}

}  // namespace

// Chooses group g's start sector on the side opposite to the direction.
void layerChooseStart(int32_t g, int32_t direction)
{
    // The group's sectors are walked on side 1 - direction. A sector holding the camera wins at
    // once with distance 0. Otherwise the sector with the nearest wall point, by Manhattan
    // distance, wins, and on ties the first one stays. guard bounds the walk at kMaxSectors steps.
    int32_t const side = 1 - direction;
    int32_t const x = viewPosX, y = viewPosY;
    int32_t best = -1;
    int64_t bestDistance = 0x7FFFFFFF;
    int32_t guard = 0;
    for (int32_t k = rorGroupHeads[side][g]; k >= 0 && k < sectorCount && guard < kMaxSectors;
         k = rorGroupNext[side][k], ++guard) {
        if (sectorContainsPoint(x, y, int16_t(k)) == 1) {
            best = k;
            bestDistance = 0;
            break;
        }
        const SectorRecord &sec = sectors[k];
        int32_t const first = sec.firstwall < 0 ? 0 : sec.firstwall;
        // The wall range is clamped to the wall array.
        int32_t const end = sec.firstwall + sec.wallcount > wallCount ? wallCount : sec.firstwall + sec.wallcount;
        for (int32_t w = first; w < end; ++w) {
            Vec2 p;
            wallClosestPoint(x, y, int16_t(w), &p);
            int64_t const d = std::llabs(int64_t(p.x) - x) + std::llabs(int64_t(p.y) - y);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
    }
    layerGroupStartSectors[g] = int16_t(best);
    layerGroupDistanceKeys[g] = best < 0 ? int16_t(-1) : distanceKey(bestDistance);
}

// Side 0 is the ceiling and side 1 the floor. In editor mode the group is read from the sector's
// fields, otherwise from rorSectorGroups. Any group out of range gives -1.
int32_t layerPlaneGroup(int32_t sector, int32_t side)
{
    if (sector < 0 || sector >= sectorCount) return -1;
    int32_t const g = rorEditorMode ? rorGetSectorGroupFromFields(int16_t(sector), int16_t(side))
                                    : rorSectorGroups[sector][side ? 1 : 0];
    return g >= 0 && g < rorGroupCount && g < kRorGroups ? g : -1;
}

void classicResetLayerBuffers(void)
{
    // Without groups, layered scanning stays off. Otherwise the filed sprites and met bits are
    // cleared, and the windows grow to rorGroupCount * viewWidth entries; they are reset when a
    // group is first met.
    if (rorGroupCount <= 0) return;
    layeredScanActive = 1;
    memset(layerSpriteCounts, 0, sizeof layerSpriteCounts);
    memset(layerGroupsMet, 0, size_t((rorGroupCount + 7) / 8));
    int32_t const n = rorGroupCount * (viewWidth > 0 ? viewWidth : 0);
    if (n > layerWindowCapacity) {
        layerWindowCapacity = n;
        layerWindowTop = static_cast<int16_t *>(xrealloc(layerWindowTop, size_t(n) * sizeof(int16_t)));
        layerWindowBottom = static_cast<int16_t *>(xrealloc(layerWindowBottom, size_t(n) * sizeof(int16_t)));
    }
}

int32_t layerFileSprite(int16_t sprite, int16_t sector)
{
    // Nothing is filed in the linked pass. The return is 1 only when the current level's list is
    // full.
    if (layerLinkedMode) return 0;
    int32_t const level = layerLevel;
    uint16_t const number = uint16_t(sprite) & 0x3FFF;
    if (!fileEntry(level, uint16_t(number | (layerGroup >= 0 ? 0xC000 : 0)), layerGroup)) return 1;

    const SpriteRecord &spr = sprites[sprite];
    if ((spr.flags & 0x30) == 0x20 || sector < 0 || sector >= sectorCount) return 0;
    const SectorRecord &sec = sectors[sector];
    int32_t height = 0;
    // bottom is the sprite's lower z and bottom - height its upper z. A sprite rising above a
    // linked ceiling is also filed for level - 1, the next code upward, and one sinking below a
    // linked floor for level + 1. Those extra filings are dropped when full.
    int32_t const bottom = spr.z + spriteGetHeightOffset(&spr, &height, 1);
    if (bottom - height < sec.ceilingz && layerPlaneGroup(sector, 0) >= 0) fileEntry(level - 1, number | 0x4000, -1);
    if (bottom > sec.floorz && layerPlaneGroup(sector, 1) >= 0) fileEntry(level + 1, number | 0x8000, -1);
    return 0;
}

void layerRecordPlaneWindows(int32_t sector, int32_t x1, int32_t x2, int32_t ceilingFlags, int32_t floorFlags)
{
    // At the camera level both planes are recorded; at other levels only the plane in
    // layerDirection is.
    for (int32_t side = 0; side < 2; ++side) {
        int32_t const g = layerPlaneGroup(sector, side);
        if (g < 0) continue;
        if (layerLevel != kCameraLevel && side != layerDirection) continue;
        // Ceilings with both low flag bits set, and floors with both bits 4 and 8 set, give no
        // window.
        if (side == 0 && (ceilingFlags & 3) == 3) continue;
        if (side == 1 && (floorFlags & 12) == 12) continue;
        if (int64_t(g + 1) * viewWidth > layerWindowCapacity) continue;   // windows not made for this view
        int16_t *top = layerWindowTop + g * viewWidth, *bottom = layerWindowBottom + g * viewWidth;
        // The first meeting of a group in a frame empties its window: top viewHeight, bottom 0.
        if (!renderBitTest(layerGroupsMet, g)) {
            renderBitSet(layerGroupsMet, g);
            for (int32_t x = 0; x < viewWidth; ++x) top[x] = int16_t(viewHeight), bottom[x] = 0;
        }
        for (int32_t x = x1; x <= x2; ++x) {
            int16_t const cl = columnCeilingLimit[x], fl = columnFloorLimit[x];
            // A ceiling opens from the column's ceiling limit to its ceiling edge, capped at the
            // floor limit; for example limits 10 and 100 with edge 40 widen the window to rows
            // 10..40. A floor opens from its edge, raised to at least the ceiling limit, down to
            // the floor limit.
            if (side == 0) {
                int16_t const edge = ceilingEdgeRows[x] < fl ? ceilingEdgeRows[x] : fl;
                if (cl < top[x]) top[x] = cl;
                if (edge > bottom[x]) bottom[x] = edge;
            } else {
                int16_t const edge = floorEdgeRows[x] > cl ? floorEdgeRows[x] : cl;
                if (edge < top[x]) top[x] = edge;
                if (fl > bottom[x]) bottom[x] = fl;
            }
        }
    }
}

bool layerMasksPlane(int32_t sector, uint16_t planeFlags)
{
    // True only when r_tror_nomaskpass is set, the level is not the camera's, the plane has flag
    // 0x100, the pass is not the linked one, and the sector was seen in that linked pass.
    return r_tror_nomaskpass != 0 && layerLevel != kCameraLevel && (planeFlags & 0x100) && layerLinkedMode != 1 &&
           renderBitTest(layerFirstPassSectors, sector);
}

// Loads the current group's window as the column limits. Each column left with top > bottom is
// closed and decrements openColumnCount once.
void layerStartPass(void)
{
    int32_t const g = layerGroup;
    if (g < 0 || int64_t(g + 1) * viewWidth > layerWindowCapacity) {
        // No window for this group: nothing of it can show.
        for (int32_t x = 0; x < viewWidth; ++x) columnCeilingLimit[x] = 1, columnFloorLimit[x] = 0;
        openColumnCount = 0;
        return;
    }
    memcpy(columnCeilingLimit, layerWindowTop + g * viewWidth, size_t(viewWidth) * sizeof(int16_t));
    memcpy(columnFloorLimit, layerWindowBottom + g * viewWidth, size_t(viewWidth) * sizeof(int16_t));
    for (int32_t x = 0; x < viewWidth; ++x)
        if (columnCeilingLimit[x] > columnFloorLimit[x]) --openColumnCount;
}

// Visits every sector of the current group on the side opposite layerDirection. Then every bunch
// that exists afterwards is recorded, last first, as a first bunch for layerBunchDrawable.
void layerVisitGroup(void)
{
    firstBunchCount = 0;
    int32_t const g = layerGroup;
    if (g < 0 || g >= kRorGroups) return;
    int32_t const side = layerDirection == 0 ? 1 : 0;
    int32_t guard = 0;
    for (int32_t k = rorGroupHeads[side][g]; k >= 0 && k < sectorCount && guard < kMaxSectors;
         k = rorGroupNext[side][k], ++guard)
        classicVisitSector(int16_t(k));
    for (int32_t b = bunchCount - 1; b >= 0; --b) {
        firstBunchStart[firstBunchCount] = bunchStartScan[b];
        firstBunchEnd[firstBunchCount] = bunchEndScan[b];
        ++firstBunchCount;
    }
}

namespace {

int32_t firstScanReaching(int32_t start, int32_t m)
{
    // Walks the chain to the first scan whose right end reaches column m; the chain's last scan is
    // returned when none does.
    int32_t z = start;
    while (scanX2[z] < m && scanNext[z] >= 0) z = scanNext[z];
    return z;
}

}  // namespace

// A bunch is drawable when it is a first bunch, or when it overlaps some first bunch in columns
// and classicWallInFront returns 0. The scans compared are, in each bunch, the ones at the
// overlap's left edge. For example, a bunch at 100..200 and a first bunch at 150..300 compare the
// first bunch's start with the bunch's scan reaching column 150. With no first bunches the answer
// is false.
bool layerBunchDrawable(int32_t bunch)
{
    int32_t const start = bunchStartScan[bunch], end = bunchEndScan[bunch];
    int32_t const x1 = scanX1[start], x2 = scanX2[end];
    for (int32_t i = 0; i < firstBunchCount; ++i)
        if (firstBunchStart[i] == start) return true;
    for (int32_t i = 0; i < firstBunchCount; ++i) {
        int32_t const fs = firstBunchStart[i];
        int32_t const fx1 = scanX1[fs], fx2 = scanX2[firstBunchEnd[i]];
        if (fx1 > x2 || x1 > fx2) continue;
        int32_t a, b;
        if (fx1 >= x1) a = fs, b = firstScanReaching(start, fx1);
        else a = firstScanReaching(fs, x1), b = start;
        if (classicWallInFront(a, b) == 0) return true;
    }
    return false;
}

int layerCompareDistance(const void *a, const void *b)
{
    int32_t const ga = *static_cast<const int16_t *>(a), gb = *static_cast<const int16_t *>(b);
    // Descending keys, so qsort puts the farthest group first; keys are -1..32767, so the
    // difference cannot overflow.
    return layerGroupDistanceKeys[gb] - layerGroupDistanceKeys[ga];
}

void rorCollectLevelSprites(void)
{
    int32_t const level = layerLevel;
    if (level < 0 || level >= kLayerCount) return;
    // Entries of kind 0 are taken for any group; 0xC000 entries only for the group that filed
    // them.
    for (int32_t i = 0; i < layerSpriteCounts[level]; ++i) {
        uint16_t const entry = layerSprites[level][i];
        int32_t const s = entry & 0x3FFF, kind = entry & 0xC000;
        const SpriteRecord &spr = sprites[s];
        int32_t sector = spr.sectnum;
        if (sector < 0 || sector >= sectorCount) continue;
        if (kind == 0xC000 && layerSpriteGroups[level][i] != layerGroup) continue;
        if (kind == 0x4000 || kind == 0x8000) {
            int32_t const side = kind == 0x4000 ? 0 : 1, direction = kind == 0x4000 ? -1 : 1;
            // A ceiling or floor entry on a level beyond the camera in its own direction is kept
            // only when the sprite's sector links through that plane to the current group. Its
            // sector becomes the neighbour across the plane, and the entry is skipped when there
            // is none.
            if ((level - kCameraLevel) * direction > 0 && layerPlaneGroup(sector, side) != layerGroup) continue;
            sector = rorFindNeighborSector(spr.x, spr.y, int16_t(sector), side);
            if (sector < 0) continue;
        }
        // Collection stops when the view sprite list is full.
        if (viewSpriteCount >= maxViewSprites || viewSpriteCount >= kMaxViewSprites) return;
        SpriteRecord &copy = viewSprites[viewSpriteCount++];
        copy = spr;
        copy.sectnum = int16_t(sector);
        copy.owner = int16_t(s);
        copy.clipdist = 0;
        // The copy keeps the source sprite in owner; a sprite with both 0x30 bits set is drawn
        // with 0x20 and clipdist 0x10.
        if ((copy.flags & 0x30) == 0x30) {
            copy.flags = uint16_t((copy.flags & ~0x30) | 0x20);
            copy.clipdist = 0x10;
        }
    }
}

void renderDrawLayeredRooms(LayerAnimateFunc animate, int16_t sector, int32_t exact, int32_t smoothing)
{
    // The camera's visited sectors are saved, so the downward scan starts from them as the upward
    // one did.
    if (rorGroupCount <= 0) return;
    int32_t const camX = viewPosX, camY = viewPosY, camZ = viewPosZ, camAngle = viewAngleQ16;
    int32_t const horizon = viewHorizonQ16;
    memcpy(savedVisited, visitedSectorBits, sizeof savedVisited);
    memset(groupTaken, 0, sizeof groupTaken);
    layerDirection = 0;

    // Scan: level by level, the groups whose linking planes the nearer level saw.
    for (int32_t d = 0; d < 2; ++d) {
        if (d == 1) {
            layerDirection = 1;
            memcpy(visitedSectorBits, savedVisited, sizeof visitedSectorBits);
        }
        int32_t count = 0;
        lastLevel[d] = -1;
        for (int32_t L = 0; L < kLevelsPerDirection; ++L) {
            // Level L takes its groups from the sectors visited before it: the camera's at first,
            // then the previous level's.
            layerLevel = levelCode(d, L);
            levelFirst[d][L] = count;
            int32_t const taken = takeGroups(d, &count);
            levelEnd[d][L] = count;
            // A level with no groups ends the direction; the previous level becomes the deepest.
            if (taken == 0) {
                lastLevel[d] = L - 1;
                break;
            }
            int16_t *list = &groupList[d][levelFirst[d][L]];
            scanSpritesEnabled = 0;
            for (int32_t i = 0; i < taken; ++i) layerChooseStart(list[i], d);
            scanSpritesEnabled = 1;
            // Groups are scanned and later drawn farthest first.
            qsort(list, size_t(taken), sizeof(int16_t), layerCompareDistance);
            // The outermost level is not scanned, as no level lies beyond it.
            if (L == kLevelsPerDirection - 1) {
                lastLevel[d] = L;
                break;
            }
            memset(levelVisited, 0, sizeof levelVisited);
            for (int32_t i = 0; i < taken; ++i) {
                int32_t const g = list[i];
                if (layerGroupStartSectors[g] < 0) continue;
                layerGroup = g;
                renderDrawSectors(camX, camY, camZ, camAngle, horizon, int16_t(layerGroupStartSectors[g] + kMaxSectors));
                // With several groups, the union of their visited sectors feeds the next level's
                // takeGroups. With one group, its own visited bits already do.
                if (taken > 1)
                    for (size_t b = 0; b < sizeof levelVisited; ++b) levelVisited[b] |= visitedSectorBits[b];
            }
            if (taken > 1) memcpy(visitedSectorBits, levelVisited, sizeof visitedSectorBits);
        }
    }

    // Draw: farthest level first, each group through its window with its own sprites.
    layeredScanActive = 0;
    scanSpritesEnabled = 0;
    if (rorEditorMode == 1 && videoModeKind == 200) editorFill();
    for (int32_t d = 0; d < 2; ++d) {
        layerDirection = d;
        // Levels are drawn from the deepest inward; sprites are scanned only when the outermost
        // level is drawn, and otherwise the list is emptied first.
        for (int32_t L = lastLevel[d]; L >= 0; --L) {
            layerLevel = levelCode(d, L);
            scanSpritesEnabled = L == kLevelsPerDirection - 1;
            for (int32_t i = levelFirst[d][L]; i < levelEnd[d][L]; ++i) {
                int32_t const g = groupList[d][i];
                layerGroup = g;
                // Each group's swap with 0 is undone with 1 after the next nearer level is drawn,
                // or, for level 0, after the camera's room.
                rorSwapGroupPicnums(g, d, 0);
                int32_t const k = layerGroupStartSectors[g];
                if (k < 0) continue;
                layerLinkedWallSeen = 0;
                // Passes run from r_tror_nomaskpass down to 0. Pass 1 is followed by the others
                // only when it saw a linked wall, and its visited sectors are kept for
                // layerMasksPlane.
                for (int32_t p = r_tror_nomaskpass; p >= 0; --p) {
                    layerLinkedMode = p;
                    renderDrawSectors(camX, camY, camZ, camAngle, horizon, int16_t(k + kMaxSectors));
                    if (p == 1) {
                        if (!layerLinkedWallSeen) break;
                        memcpy(layerFirstPassSectors, visitedSectorBits, sizeof layerFirstPassSectors);
                    }
                }
                layerLinkedMode = 0;
                if (!scanSpritesEnabled) viewSpriteCount = 0;
                rorCollectLevelSprites();
                // The hook is given viewAngle and smoothing before the level's sprites and masked
                // walls are drawn.
                if (animate) animate(camX, camY, camZ, viewAngle, smoothing);
                renderDrawSpritesAndMaskedWalls();
            }
            if (L < lastLevel[d])
                for (int32_t i = levelFirst[d][L + 1]; i < levelEnd[d][L + 1]; ++i)
                    rorSwapGroupPicnums(groupList[d][i], d, 1);
        }
    }

    // The camera's own layer.
    layerDirection = -1;
    layerGroup = -1;
    layerLevel = kCameraLevel;
    scanSpritesEnabled = 0;
    // The camera's sector is offset by kMaxSectors only when exact is set; its level's sprites are
    // collected afterwards like any other level's.
    renderDrawSectors(camX, camY, camZ, camAngle, horizon, int16_t(sector + kMaxSectors * (exact ? 1 : 0)));
    rorCollectLevelSprites();
    scanSpritesEnabled = 1;
    for (int32_t d = 0; d < 2; ++d)
        if (lastLevel[d] >= 0)
            for (int32_t i = levelFirst[d][0]; i < levelEnd[d][0]; ++i) rorSwapGroupPicnums(groupList[d][i], d, 1);
}
