// render_pass.h: the 3D pass driver: the per-frame view state every 3D drawing step reads,
// the per-view tables, the start sector and the nearest-bunch loop.
#pragma once
#include <cstdint>

#include "servicetable.h"

#include "render_visit.h"

// Camera of the pass.
extern int32_t viewPosX, viewPosY, viewPosZ;
extern float   viewPosXFloat, viewPosYFloat, viewPosZFloat;
extern int32_t viewHorizonQ16;
extern int16_t viewSector;

// Per-pass values derived from the view.
extern int32_t  viewHorizon;          // horizon row inside the view window
extern int32_t  viewTopClip, viewBottomClip;
extern int32_t  passVisibility, passSkyVisibility, passFlatVisibility, passPlaneVisibility;
extern uint8_t *viewWindowOrigin;     // frame address of the window's top-left pixel

extern int16_t openColumnCount;       // view columns still open
extern uint8_t bunchTested[kMaxWallScans];

// Per-view tables beyond the row tables and column angles of the renderer's buffers.
extern int32_t  viewColumnAngleInvalid;   // 1 when the angle fill stopped early
extern int32_t *voxelScaleTable;          // entry d: (viewWidth << 20) / d
extern int32_t  voxelNearLimit;
extern int32_t  lookupCacheStamp;

extern int32_t rotatedTileCursor;         // highest tile still free for a rotated wall copy

// Counts of the bunch drawing that every pass starts from zero.
extern int32_t maskedWallCount, spriteClipCount, spriteClipUsed;
// Column and row range of a mirror pass.
extern int32_t mirrorColumnFirst, mirrorColumnLast, mirrorRowFirst, mirrorRowEnd;

// Draws one bunch: classicDrawBunch; tests put their own drawers here.
#define RENDER_BUNCH_DRAWER_ENTRIES(X) X(void, renderBunchDrawer, (int32_t bunch), kServiceFilled)
DZ_SERVICE_GLOBALS(RenderBunchDrawer, RENDER_BUNCH_DRAWER_ENTRIES)

// Draws the opaque world seen from (x, y, z); the result is renderMirrorPass at the end.
uint8_t renderDrawSectors(int32_t x, int32_t y, int32_t z, int32_t angleQ16, int32_t horizonQ16, int16_t sector);
// The row tables' entries at i = row - viewHorizon + rowTableBias. A row past their ends (a
// horizon far outside a frame that is short for it) gets the entry the tables' rule gives it.
int32_t classicRowDepth(int32_t i);
int32_t classicRowReciprocal(int32_t i);
// Index of the bunch to draw next (bunchCount > 0).
int32_t classicNearestBunch(void);
// A tile number after its animation; the unanimated tile when the offset leaves the tile
// range, tile 0 for a tile number outside it.
int32_t classicAnimatedTile(int32_t tile, int32_t key);
