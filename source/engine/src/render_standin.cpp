// render_standin.cpp: STAND-IN definitions for render_standin.h; each goes as soon as
// its own module is in.
#include "render_standin.h"

SectorRecord *sectors;
WallRecord   *walls;
SpriteRecord *sprites;
SpriteRecord *viewSprites;
int16_t sectorCount;
int16_t wallCount;
int32_t viewSpriteCount;
int16_t sectorSpriteHead[kMaxSectors + 1];
int16_t sectorSpriteNext[kMaxSprites];
int16_t sineTable[2048];
int32_t atanTableQ16[10240];
int32_t reciprocalTable[2048];
// `classicDrawSlopeRun` indexes this table at `(z >> 6) + 16384`, which centres signed depths
// within its 32768 entries.
int32_t reciprocalTableFloat[32768];
int32_t rorGroupCount;
// Integer square root found by counting up: the largest r with r*r <= n, so n 10 gives 3. The
// 64-bit product keeps (r+1)^2 from wrapping near the top of the range.
int32_t mathSqrtShifted(uint32_t n)
{
    uint32_t r = 0;
    while (uint64_t(r + 1) * (r + 1) <= n) ++r;
    return int32_t(r);
}
// The position is ignored. Only an index outside 0..`sectorCount`-1 is changed, and it becomes -1.
void sectorUpdate(int32_t, int32_t, int16_t *sector)
{
    if (*sector < 0 || *sector >= sectorCount) *sector = -1;
}
// Returns the sector's stored heights whatever the position, so slopes have no effect on the
// result.
void sectorGetZsAt(const SectorRecord *sec, int32_t, int32_t, int32_t *ceiling, int32_t *floor)
{
    *ceiling = sec->ceilingz;
    *floor = sec->floorz;
}

uint8_t showInvisibleSprites;
int32_t sceneVisibility = 512;
int32_t parallaxVisibility = 512;
int32_t maxViewSprites = 2560;
LookupCacheSlot lookupCacheSlots[3];

uint8_t *palookup[256];
int16_t  numShades;
uint8_t *drawBlendTable;
int32_t  drawBlendReverse;

int32_t  xdim, ydim;
uint8_t *frameBuffer;
int32_t  bytesPerLine;
void videoBeginDrawing(void) {}
void videoEndDrawing(void) {}

uint8_t renderTargetIsTile;
uint8_t renderMirrorPass;
int32_t tablesXYAspect = -1, tablesViewWidth = -1, tablesViewingRange = -1;
int32_t loopBytesPerLine;

int32_t viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2;
int32_t viewWidth = -1, viewHalfWidth, viewHeight, viewWidthRecip;
int32_t viewingRange, viewingRangeInverse, viewYXAspect, viewXYAspect;
int32_t viewProjectionScale, viewClipScale;
int32_t viewAngleQ16;
int16_t viewAngle;
int32_t viewCos, viewSin, viewCosRange, viewSinRange;
int32_t *frameRowOffsets;
int16_t *columnCeilingLimit, *columnFloorLimit;
int16_t *viewColumnTop, *viewColumnBottom;
int16_t *ceilingEdgeRows, *floorEdgeRows, *nextFloorEdgeRows, *nextCeilingEdgeRows;
int32_t *viewColumnAngle;
int32_t *rowReciprocalTable, *rowDepthTable;
int32_t  rowTableBias;
// Ignores the angle, so the view angle globals keep whatever values they had before.
void classicSetViewAngle(int32_t) {}

EngineClock engineClock;
// Always returns -1, so callers never see a neighbouring sector.
int32_t rorGetWallNeighborSector(int16_t, int32_t) { return -1; }
