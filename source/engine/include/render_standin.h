// render_standin.h: STAND-IN declarations of the world, tile, palette, video and clock
// services the renderer reads, until their own modules are in. Goes as they land.
#pragma once
#include <cstddef>
#include <cstdint>

// --- world ---------------------------------------------------------------------------
#pragma pack(push, 1)
struct SectorRecord {
    // Packed to 1 byte, so each record is exactly the sum of its fields with no padding: 40 bytes,
    // laid out in declaration order, which matters wherever records are read or written as raw
    // bytes.
    int16_t  firstwall;
    int16_t  wallcount;
    int32_t  ceilingz;
    int32_t  floorz;
    uint16_t ceilingflags;
    uint16_t floorflags;
    int16_t  ceilingpicnum;
    int16_t  ceilingslope;
    int8_t   ceilingshade;
    uint8_t  ceilingpal;
    uint8_t  ceilingxpan;
    uint8_t  ceilingypan;
    int16_t  floorpicnum;
    int16_t  floorslope;
    int8_t   floorshade;
    uint8_t  floorpal;
    uint8_t  floorxpan;
    uint8_t  floorypan;
    uint8_t  visibility;
    uint8_t  fogpal;
    int16_t  tag;
    int16_t  tag2;
    int16_t  extra;
};
// Packed like SectorRecord: 32 bytes, fields in this order.
struct WallRecord {
    int32_t  x;
    int32_t  y;
    int16_t  nextpoint;
    int16_t  nextwall;
    int16_t  nextsector;
    uint16_t flags;
    int16_t  picnum;
    int16_t  overpicnum;
    int8_t   shade;
    uint8_t  pal;
    uint8_t  xscale;
    uint8_t  yscale;
    uint8_t  xpan;
    uint8_t  ypan;
    int16_t  tag;
    int16_t  tag2;
    int16_t  extra;
};
// Packed too: 44 bytes in this order.
struct SpriteRecord {
    int32_t  x;
    int32_t  y;
    int32_t  z;
    uint16_t flags;
    int16_t  picnum;
    int8_t   shade;
    uint8_t  pal;
    uint8_t  clipdist;
    uint8_t  blend;
    uint8_t  xscale;
    uint8_t  yscale;
    int8_t   xoffset;
    int8_t   yoffset;
    int16_t  sectnum;
    int16_t  statnum;
    int16_t  ang;
    int16_t  owner;
    int16_t  xvel;
    int16_t  yvel;
    int16_t  zvel;
    int16_t  tag;
    int16_t  tag2;
    int16_t  extra;
};
#pragma pack(pop)
struct Vec2 { int32_t x, y; };
// Array limits; the int16_t counts and links below can hold them, since 16384 is under 32767.
constexpr int32_t kMaxSectors = 4096;
constexpr int32_t kMaxWalls   = 16384;
constexpr int32_t kMaxSprites = 16384;
// The same 30720 entries as map2dTileColors in render_state.h.
constexpr int32_t kMaxTiles   = 30720;

extern SectorRecord *sectors;
extern WallRecord   *walls;
extern SpriteRecord *sprites;
extern SpriteRecord *viewSprites;
extern int16_t sectorCount;
extern int16_t wallCount;
extern int32_t viewSpriteCount;
// Sized kMaxSectors + 1, one entry more than there are sectors, against kMaxSprites entries in
// sectorSpriteNext.
extern int16_t sectorSpriteHead[kMaxSectors + 1];
extern int16_t sectorSpriteNext[kMaxSprites];
// Declared the same way in osd_standins.h, whose note gives 16384 as 1.0.
extern int16_t  sineTable[2048];
extern int32_t  atanTableQ16[10240];
extern int32_t  reciprocalTable[2048];
extern int32_t  reciprocalTableFloat[32768];
extern int32_t  rorGroupCount;
int32_t mathSqrtShifted(uint32_t n);
void    sectorUpdate(int32_t x, int32_t y, int16_t *sector);
void    sectorGetZsAt(const SectorRecord *sec, int32_t x, int32_t y, int32_t *ceiling, int32_t *floor);

extern uint8_t showInvisibleSprites;
extern int32_t sceneVisibility;
extern int32_t parallaxVisibility;
extern int32_t maxViewSprites;
// Three slots, each a buffer tagged with a key and a last-use value.
struct LookupCacheSlot {
    void   *buffer;
    int32_t key;
    int32_t lastUse;
};
extern LookupCacheSlot lookupCacheSlots[3];

// --- tiles: tiles.h
#include "tiles.h"

// --- palette -----------------------------------------------------------------------------
extern uint8_t *palookup[256];
extern int16_t  numShades;
// As in render_state.h: a 64 KB blend table, and a flag that makes the drawers swap its two
// operands.
extern uint8_t *drawBlendTable;
extern int32_t  drawBlendReverse;

// --- video and the renderer's view ---------------------------------------------------------
extern int32_t  xdim, ydim;
// Valid only between videoBeginDrawing and videoEndDrawing, the draw lock that video.h describes.
extern uint8_t *frameBuffer;
extern int32_t  bytesPerLine;
void videoBeginDrawing(void);
void videoEndDrawing(void);

extern uint8_t renderTargetIsTile;
extern uint8_t renderMirrorPass;
extern int32_t tablesXYAspect, tablesViewWidth, tablesViewingRange;
extern int32_t loopBytesPerLine;

extern int32_t viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2;
extern int32_t viewWidth, viewHalfWidth, viewHeight, viewWidthRecip;
extern int32_t viewingRange, viewingRangeInverse, viewYXAspect, viewXYAspect;
extern int32_t viewProjectionScale, viewClipScale;
extern int32_t viewAngleQ16;
extern int16_t viewAngle;
extern int32_t viewCos, viewSin, viewCosRange, viewSinRange;
extern int32_t *frameRowOffsets;
extern int16_t *columnCeilingLimit, *columnFloorLimit;
extern int16_t *viewColumnTop, *viewColumnBottom;
extern int16_t *ceilingEdgeRows, *floorEdgeRows, *nextFloorEdgeRows, *nextCeilingEdgeRows;
extern int32_t *viewColumnAngle;
extern int32_t *rowReciprocalTable, *rowDepthTable;
extern int32_t  rowTableBias;
void classicSetViewAngle(int32_t angleQ16);

// --- clock ---------------------------------------------------------------------------------
struct EngineClock {
    // Counters of the engine clock, which timer.h describes as ticking at a fixed rate from the
    // monotonic clock.
    int32_t timerTickCount;
    int64_t timerFixedCount;
};
extern EngineClock engineClock;
int32_t rorGetWallNeighborSector(int16_t wall, int32_t side);
