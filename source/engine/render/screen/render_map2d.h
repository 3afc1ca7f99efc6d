// render_map2d.h: the flat editor-style map view drawn in the 2D video mode: grid, walls,
// sprites and the viewer's arrow, from above or from the side (rotated, tilted and lifted by
// the floor heights, drawn far to near). Lines go through the pattern line of the 2D area.
#pragma once
#include <cstdint>

#include "world.h"

constexpr int32_t kMap2dItems = 32768;   // walls 0..16383, sprites 16384 + index

// --- view settings ------------------------------------------------------------------------
extern int32_t map2dSideView;          // nonzero: the side view
extern int16_t map2dSideViewAngle;     // rotation of the side view, 2048 units per turn
extern int32_t map2dSideViewTilt;      // its tilt
extern int32_t map2dTiltSin, map2dTiltCos;
extern int32_t map2dDepthAxis[3];      // side-view depth factors for x, y and z
extern int32_t map2dExtent;            // the grid covers -extent..+extent on both axes
extern int16_t map2dShowFarSprites;    // > 0: seen sprites also at zooms below 256
extern int32_t map2dWallTickMode;      // 0 none, 1 two-sided walls whose floors differ, 2 every wall
extern int32_t wallFlagsAltLayout;     // the other meaning of wall and sprite flag bits

// --- editor state read by the view --------------------------------------------------------------
extern int16_t map2dHighlightWall;
extern int32_t map2dSelectedWall;
extern int32_t map2dFirstWallHighlight;
extern int16_t map2dHighlightPoint;    // wall index, or 16384 + sprite index
extern int16_t map2dHighlightOwner;

// --- per-item tables ------------------------------------------------------------------------------
extern int32_t map2dItemDepth[kMap2dItems];
extern int16_t map2dSortList[kMap2dItems];
extern int32_t map2dSortCount;
extern uint8_t map2dWallHiddenBits[kMaxWalls / 8];
extern int32_t map2dWallScreenPos[kMaxWalls][2];

// position: x, y, z of the viewer. Draws nothing while the game's 3D mode is on.
void    map2dDrawScreen(const int32_t *position, int16_t sector, int16_t angle, int32_t zoom, int16_t gridLevel);
void    map2dClearScreen(void);
void    map2dDrawGrid(int32_t x, int32_t y, int32_t z, int16_t sector, int32_t zoom, int16_t gridLevel);
void    map2dDrawGridDefault(int32_t x, int32_t y, int32_t z, int16_t sector, int32_t unused, int32_t zoom,
                             int16_t gridLevel);
// mode bit 0: a hidden wall; bit 1: every wall (else each two-sided pair once in the top view).
void    map2dDrawWall(int32_t wall, int32_t x, int32_t y, int32_t z, int32_t zoom, int32_t mode);
void    map2dDrawSprite(int32_t sprite, int32_t x, int32_t y, int32_t z, int32_t zoom);
// aspect 16384 draws a round circle point by point, anything else a 32-sided polygon.
void    map2dDrawCircle(int32_t x, int32_t y, int32_t radius, int32_t aspect, int32_t colour);
void    map2dDrawSpriteSymbol(int32_t x, int32_t y, int32_t colour);
void    map2dDrawLineStrip(const int32_t *xs, const int32_t *ys, int32_t count, int32_t colour);
uint8_t map2dTileColor(int32_t sprite);
void    map2dWorldToScreen(int32_t *column, int32_t *row, int32_t dx, int32_t dy, int32_t zoom);
void    map2dSideViewSetAngle(void);
void    map2dSideViewRefresh(void);
void    map2dSideViewDepth(int32_t item, int16_t sector);
int     map2dCompareDepth(const void *a, const void *b);
int32_t map2dSideViewOffsetZ(int32_t z, int32_t zoom);
// 1 when the tilt's sine is 0 (nothing written), else 0.
int32_t map2dSideViewInverse(int32_t *outX, int32_t *outY, int32_t screenHeight);
int32_t map2dScaleY(int32_t value);

// The pulse of blinking items, 0..16, from the engine clock.
int32_t map2dPulse(void);
