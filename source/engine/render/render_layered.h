// render_layered.h: room-over-room layered drawing. Rooms stacked through linked ceilings and
// floors are found level by level with scan-only 3D passes, drawn farthest level first each
// with its own sprites and masked walls, and the camera's room last. The hooks here are what
// the 3D pass, the sector visit and the bunch drawer call while a layer is scanned or drawn.
#pragma once
#include <cstdint>

#include "ror.h"
#include "world.h"

constexpr int32_t kLayerCount = 17;   // 8 above, the camera's (8), 8 below

extern uint8_t   layerFirstPassSectors[kMaxSectors / 8];
extern uint8_t   layerGroupsMet[kRorGroups / 8];
extern int16_t  *layerWindowTop, *layerWindowBottom;   // group * viewWidth + column
extern int32_t   layerWindowCapacity;
extern uint16_t  layerSprites[kLayerCount][kMaxViewSprites];
extern uint8_t   layerSpriteGroups[kLayerCount][kMaxViewSprites];
extern int16_t   layerSpriteCounts[kLayerCount];
// Per group, chosen by each level's scan: the start sector on the far side and its distance
// key (-1 and -1 when the group has no such sector).
extern int16_t   layerGroupStartSectors[kRorGroups];
extern int16_t   layerGroupDistanceKeys[kRorGroups];

// Turns the layer's view sprites into their drawn form: x, y, z, angle, smoothing.
typedef void (*LayerAnimateFunc)(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t smoothing);

// Arms the scan state at the start of a layered frame (nothing without groups).
void    classicResetLayerBuffers(void);
// After classicResetLayerBuffers and the camera's renderDrawSectors: scans and draws the
// layers above and below, then the camera's own layer (3D pass only; the caller runs its
// sprite animation and masked pass as in an ordinary frame).
void    renderDrawLayeredRooms(LayerAnimateFunc animate, int16_t sector, int32_t exact, int32_t smoothing);
// Appends the sprites of the current layerLevel to the view-sprite list.
void    rorCollectLevelSprites(void);
// Chooses group g's start sector and key for a level scanned in direction d (0 up, 1 down).
void    layerChooseStart(int32_t g, int32_t direction);
// qsort order of 16-bit group numbers: the farthest group first.
int     layerCompareDistance(const void *a, const void *b);

// --- hooks of the 3D pass ---------------------------------------------------------------------
// The group of a sector's ceiling (0) or floor (1) that layered drawing may use: -1 for none
// and for numbers at or past rorGroupCount, so that no damaged map indexes past the windows.
int32_t layerPlaneGroup(int32_t sector, int32_t side);
// classicAddViewSprite while layeredScanActive: files the sprite into the layer lists.
int32_t layerFileSprite(int16_t sprite, int16_t sector);
// The bunch drawer's scan-pass plane work: group windows of the bunch's ceiling and floor.
void    layerRecordPlaneWindows(int32_t sector, int32_t x1, int32_t x2, int32_t ceilingFlags, int32_t floorFlags);
// True when a plane of sector s with these flags is left undrawn in a layer's second pass.
bool    layerMasksPlane(int32_t sector, uint16_t planeFlags);
// Layered pass of renderDrawSectors: the group's window as the column limits, the group's
// sectors visited, their bunches kept as the first bunches; and the filter of picked bunches.
void    layerStartPass(void);
void    layerVisitGroup(void);
bool    layerBunchDrawable(int32_t bunch);
