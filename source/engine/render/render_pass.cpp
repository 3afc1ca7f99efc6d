// render_pass.cpp: the 3D pass driver. Sets the per-frame view state, remakes the per-view
// tables when the view's shape changed, visits the start sector, then draws the nearest
// bunch until no bunch is left or every view column is closed.
#include "render_pass.h"

#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "log.h"
#include "render_bunch.h"
#include "render_layered.h"
#include "render_screen.h"
#include "render_state.h"
#include "render_view.h"
#include "render_visit.h"
#include "sector.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "world.h"

int32_t viewPosX, viewPosY, viewPosZ;
float   viewPosXFloat, viewPosYFloat, viewPosZFloat;
int32_t viewHorizonQ16;
int16_t viewSector;

int32_t  viewHorizon;
int32_t  viewTopClip, viewBottomClip;
int32_t  passVisibility, passSkyVisibility, passFlatVisibility, passPlaneVisibility;
uint8_t *viewWindowOrigin;

int16_t openColumnCount;
uint8_t bunchTested[kMaxWallScans];

int32_t  viewColumnAngleInvalid;
int32_t *voxelScaleTable;
int32_t  voxelNearLimit;
int32_t  lookupCacheStamp;

int32_t rotatedTileCursor = 30703;

int32_t maskedWallCount, spriteClipCount, spriteClipUsed;
int32_t mirrorColumnFirst, mirrorColumnLast, mirrorRowFirst, mirrorRowEnd;

void (*renderBunchDrawer)(int32_t bunch) = classicDrawBunch;

int32_t classicAnimatedTile(int32_t tile, int32_t key)
{
    if (uint32_t(tile) >= uint32_t(kMaxTiles)) return 0;
    int32_t const animated = tile + tileAnimOffset(tile, key);
    return uint32_t(animated) < uint32_t(kMaxTiles) ? animated : tile;
}

namespace {

constexpr int32_t kVoxelTableEntries = 131072;

// The row tables' entries for d = row - viewHorizon + 1 at the aspect they are made for;
// d = 0 is taken as 1/2, and has no reciprocal (0, as in new buffers).
int32_t rowReciprocal(int32_t d)
{
    return d ? int32_t((int64_t(1) << 28) / d) : 0;
}
int32_t rowDepth(int32_t d, int32_t xyAspect)
{
    int64_t const scale = 320 * int64_t(xyAspect);
    if (!scale) return 0;
    if (!d) return int32_t((int64_t(1) << 49) / scale);
    return int32_t((std::llabs(int64_t(rowReciprocal(d))) << 20) / scale);
}

// Made for the frame's height: their bias and length are the frame's, so a render target of
// another height needs tables of its own.
void makeRowTables()
{
    tablesXYAspect = viewXYAspect;
    rowTableBias = 2 * ydim;
    for (int32_t i = 0; i <= 4 * ydim - 2; ++i) {
        int32_t const d = i - rowTableBias + 1;
        rowReciprocalTable[i] = rowReciprocal(d);
        rowDepthTable[i] = rowDepth(d, viewXYAspect);
    }
}

void makeColumnAngles()
{
    viewColumnAngleInvalid = 0;
    tablesViewingRange = viewingRange;
    int32_t const range = int32_t(uint32_t(viewingRange) * 2560u);
    int32_t const step = int32_t((int64_t(range) * viewWidthRecip) >> 32);
    int32_t p = 0x14000000 - int32_t((int64_t(step) * viewWidth) >> 1);
    for (int32_t c = 0; c < viewWidth; ++c) {
        int32_t const i = p >> 16, f = p & 0xFFFF;
        p += step;
        if (uint32_t(i) > 10238u) {
            viewColumnAngleInvalid = 1;
            return;
        }
        int32_t a = atanTableQ16[i];
        if (f) a += int32_t((int64_t(atanTableQ16[i + 1] - a) * f) >> 16);
        viewColumnAngle[c] = a >> 6;
    }
}

// The voxel table of this width from the three-slot cache, filled on a miss into the
// least recently filled slot.
void makeVoxelTable()
{
    voxelScaleTable = nullptr;
    int32_t hit = -1;
    for (int32_t k = 0; k < 3; ++k)
        if (lookupCacheSlots[k].key == viewWidth) hit = k;
    if (hit >= 0 && lookupCacheSlots[hit].buffer) {
        voxelScaleTable = static_cast<int32_t *>(lookupCacheSlots[hit].buffer);
    } else {
        int32_t victim = 0;
        for (int32_t k = 1; k < 3; ++k)
            if (lookupCacheSlots[k].lastUse < lookupCacheSlots[victim].lastUse) victim = k;
        LookupCacheSlot &slot = lookupCacheSlots[victim];
        if (!slot.buffer) slot.buffer = xmalloc(kVoxelTableEntries * sizeof(int32_t));
        slot.lastUse = ++lookupCacheStamp;
        slot.key = viewWidth;
        int32_t *table = static_cast<int32_t *>(slot.buffer);
        for (int32_t d = 1; d < kVoxelTableEntries; ++d)
            table[d] = viewWidth > 2047 ? int32_t((int64_t(viewWidth) << 20) / d) : (viewWidth << 20) / d;
        voxelScaleTable = table;
    }
    voxelNearLimit = 2100 * viewWidth;
}

// Hands free tile slots to walls that draw their tile turned by 90 degrees.
void makeRotatedWallTiles()
{
    for (int32_t w = 0; w < wallCount; ++w) {
        if (!(walls[w].flags & 0x1000)) continue;
        int32_t const picnum = walls[w].picnum;
        if (uint32_t(picnum) >= uint32_t(kMaxTiles)) continue;
        int32_t const t = classicAnimatedTile(picnum, 0x4000);
        if (tileLink[t].replacement != -1 || tileLink[t].rotationSource != -1) continue;

        int32_t n = -1;
        if (rotatedTileCursor >= 0) {
            if (tileSizes[rotatedTileCursor].width == 0 && tileSizes[rotatedTileCursor].height == 0) {
                n = rotatedTileCursor;
            } else {
                int32_t k = rotatedTileCursor - 1;
                while (k >= 0 && (tileSizes[k].width != 0 || tileSizes[k].height != 0)) --k;
                rotatedTileCursor = k;
                n = k;
            }
        }
        if (n < 0) continue;
        tileLink[t].replacement = int16_t(n);
        tileLink[n].rotationSource = int16_t(t);
        tileSizes[n] = tileSizes[t];
        tileUpdatePicSize(n);
        tileLoad(int16_t(n));
    }
}

// The scan of bunch b that covers column m or lies right of it.
int32_t firstScanFrom(int32_t b, int32_t m)
{
    int32_t z = bunchStartScan[b];
    while (scanX2[z] < m && scanNext[z] >= 0) z = scanNext[z];
    return z;
}

// 0: b is nearer, 1: c is nearer, negative: undecided; -3 when they share no column.
int32_t compareBunches(int32_t b, int32_t c)
{
    int32_t const x1b = scanX1[bunchStartScan[b]], x2b = scanX2[bunchEndScan[b]];
    int32_t const x1c = scanX1[bunchStartScan[c]], x2c = scanX2[bunchEndScan[c]];
    if (x1b > x2c || x1c > x2b) return -3;
    if (x1b >= x1c) return classicWallInFront(bunchStartScan[b], firstScanFrom(c, x1b));
    return classicWallInFront(firstScanFrom(b, x1c), bunchStartScan[c]);
}

void closeColumn(int32_t x)
{
    if (columnCeilingLimit[x] <= columnFloorLimit[x]) {
        columnCeilingLimit[x] = 1;
        columnFloorLimit[x] = 0;
        --openColumnCount;
    }
}

void removeBunch(int32_t c)
{
    --bunchCount;
    bunchStartScan[c] = bunchStartScan[bunchCount];
    bunchEndScan[c] = bunchEndScan[bunchCount];
}

// Confines a mirror pass to the columns of the mirror's portal walls and draws the first
// bunch; false when there is nothing to draw.
bool prepareMirror()
{
    if (bunchCount == 0) {
        renderMirrorPass = 0;
        return false;
    }
    mirrorColumnFirst = viewWidth - 1;
    mirrorColumnLast = 0;
    for (int32_t z = 0; z < numscans; ++z) {
        if (walls[scanWall[z]].nextsector < 0) continue;
        if (scanX1[z] < mirrorColumnFirst) mirrorColumnFirst = scanX1[z];
        if (scanX2[z] > mirrorColumnLast) mirrorColumnLast = scanX2[z];
    }
    for (int32_t x = 0; x < mirrorColumnFirst; ++x) closeColumn(x);
    for (int32_t x = mirrorColumnLast + 1; x < viewWidth; ++x) closeColumn(x);
    renderBunchDrawer(0);
    removeBunch(0);
    int16_t const top1 = columnCeilingLimit[mirrorColumnFirst], top2 = columnCeilingLimit[mirrorColumnLast];
    int16_t const bot1 = columnFloorLimit[mirrorColumnFirst], bot2 = columnFloorLimit[mirrorColumnLast];
    mirrorRowFirst = top1 < top2 ? top1 : top2;
    mirrorRowEnd = bot1 > bot2 ? bot1 : bot2;
    return true;
}

}  // namespace

int32_t classicRowDepth(int32_t i)
{
    if (i >= 0 && i <= 2 * rowTableBias - 2) return rowDepthTable[i];
    return rowDepth(i - rowTableBias + 1, tablesXYAspect);
}

int32_t classicRowReciprocal(int32_t i)
{
    if (i >= 0 && i <= 2 * rowTableBias - 2) return rowReciprocalTable[i];
    return rowReciprocal(i - rowTableBias + 1);
}

int32_t classicNearestBunch(void)
{
    memset(bunchTested, 0, size_t(bunchCount));
    bunchTested[0] = 1;
    int32_t c = 0;
    // Compares bunch i with the candidate; true when i is nearer and took its place.
    auto nearer = [&c](int32_t i) {
        int32_t const r = compareBunches(i, c);
        if (r < 0) return false;
        bunchTested[i] = 1;
        if (r != 0) return false;
        bunchTested[c] = 1;
        c = i;
        return true;
    };
    for (int32_t i = 1; i < bunchCount; ++i) nearer(i);
    for (int32_t i = 1; i < bunchCount; ++i)
        if (!bunchTested[i] && nearer(i)) i = 0;   // start the second pass again
    return c;
}

uint8_t renderDrawSectors(int32_t x, int32_t y, int32_t z, int32_t angleQ16, int32_t horizonQ16, int16_t sector)
{
    renderNoSceneThisFrame = 0;
    viewPosX = x, viewPosY = y, viewPosZ = z;
    viewPosXFloat = float(x), viewPosYFloat = float(y), viewPosZFloat = float(z);
    classicSetViewAngle(angleQ16);
    viewHorizonQ16 = horizonQ16;

    int64_t const q = (int64_t(viewProjectionScale) << 16) / viewingRange;
    int32_t const h = ((viewHeight >> 1) << 16) + int32_t((q * (horizonQ16 - 6553600)) >> 16);
    viewHorizon = h >= 0 ? (h + 32768) >> 16 : -((32768 - h) >> 16);

    viewTopClip = -viewHorizon * viewClipScale;
    viewBottomClip = (viewHeight - viewHorizon) * viewClipScale;

    int32_t const k = int32_t((int64_t(viewingRangeInverse) * viewProjectionScale) >> 16);
    passSkyVisibility = int32_t((int64_t(k) * parallaxVisibility) >> 16);
    passVisibility = int32_t((int64_t(k) * sceneVisibility) >> 16);
    passFlatVisibility = int32_t((int64_t(passVisibility) * viewXYAspect) >> 16);
    passPlaneVisibility = int32_t((int64_t(passFlatVisibility) * 5) >> 2);

    viewSector = sector;
    tileAnimClock = engineClock.timerTickCount;   // one animation time for the whole frame

    if (viewXYAspect != tablesXYAspect || rowTableBias != 2 * ydim) makeRowTables();
    if (viewWidth != tablesViewWidth || viewingRange != tablesViewingRange) makeColumnAngles();
    if (viewWidth != tablesViewWidth) makeVoxelTable();
    tablesViewWidth = viewWidth;

    memset(visitedSectorBits, 0, sizeof visitedSectorBits);
    bool const layered = layerLevel != 8;   // a level of the layered drawing: the group's window
    for (int32_t c = 0; c < viewWidth && !layered; ++c) {
        columnCeilingLimit[c] = int16_t(viewColumnTop[viewWindowX1 + c] - viewWindowY1);
        columnFloorLimit[c] = int16_t(viewColumnBottom[viewWindowX1 + c] - viewWindowY1);
    }

    makeRotatedWallTiles();

    // The start sector: 4096 + s is taken as it is; anything else becomes the sector that
    // holds the camera, searched from it, and stays when none does. A sector outside the
    // map draws nothing.
    int32_t start = sector;
    if (start >= kMaxSectors) {
        start -= kMaxSectors;
    } else {
        int16_t found = sector;
        sectorUpdate(viewPosX, viewPosY, &found);
        if (found >= 0) start = found;
    }
    if (start < 0 || start >= sectorCount) return 0;
    viewSector = int16_t(start);

    videoBeginDrawing();
    // No frame to draw into (no mode set yet), or a row table that does not reach the window.
    if (!frameBuffer || viewWindowY1 >= frameRowsAddressed(ydim)) {
        videoEndDrawing();
        return 0;
    }
    // Through the row table: a pushed tile's rows are its height apart, not the screen's pitch.
    viewWindowOrigin = frameBuffer + frameRowOffsets[viewWindowY1] + viewWindowX1;
    openColumnCount = int16_t(viewWidth);
    numscans = 0;
    bunchCount = 0;
    maskedWallCount = 0;
    spriteClipCount = 0;
    spriteClipUsed = 0;
    viewSpriteCount = 0;

    if (layered) {
        layerStartPass();
        layerVisitGroup();
    } else {
        classicVisitSector(viewSector);
    }

    if (renderMirrorPass && !prepareMirror()) {
        videoEndDrawing();
        return 0;
    }

    while (bunchCount > 0 && openColumnCount > 0) {
        int32_t const c = classicNearestBunch();
        if (layered && !layerBunchDrawable(c)) {   // behind nothing of the group's own rooms
            removeBunch(c);
            continue;
        }
        renderBunchDrawer(c);
        if (automapEnabled)
            for (int32_t s = bunchStartScan[c]; s >= 0; s = scanNext[s]) renderBitSet(automapWallBits, scanWall[s]);
        removeBunch(c);
    }

    videoEndDrawing();
    return renderMirrorPass;
}
