// render_masked.h: the masked pass: view sprites projected, sorted and drawn back to front
// with the masked and translucent walls, the column runs both draw with, and the sprite
// drawers (face sprites, wall-aligned sprites; the flat and voxel ones in render_floorsprite.h).
#pragma once
#include "render_alpha.h"
#include <cstdint>

#include "world.h"

// --- projection and order ---------------------------------------------------------------------
struct ViewSpriteProjection {
    int32_t screenX;     // 1/256 pixel from the window's left column (face sprites)
    int32_t depth;       // along the view direction, the sort key
    int32_t tieHeight;   // orders sprites of equal depth
};
extern SpriteRecord        *viewSpriteOrder[kMaxViewSprites];
extern ViewSpriteProjection viewSpriteProjections[kMaxViewSprites];

// Draws the view sprites and the masked walls of the last 3D pass, back to front; empties
// both lists.
void renderDrawSpritesAndMaskedWalls(void);
// Sorts entries start..end - 1 by depth, equal depths by status, owner and tie height.
void classicSortDrawList(int32_t start, int32_t end);

// --- column runs --------------------------------------------------------------------------------
// 1 while a sprite's columns are drawn: each column's step comes from spriteColumnSteps.
extern int32_t spriteColumnStepsActive;
// Columns x1..x2 of the current draw tile between nextFloorEdgeRows and nextCeilingEdgeRows
// and the window's column limits; index 255 is transparent. clampToEnd stops the texture at
// its last texel instead of wrapping.
void classicDrawMaskedWallColumns(int32_t x1, int32_t x2, int32_t clampToEnd);
// The same through the current blend table.
void classicDrawTranslucentWallColumns(int32_t x1, int32_t x2, int32_t clampToEnd);
void classicDrawTranslucentColumn(int32_t x);

// --- sprites --------------------------------------------------------------------------------------
// Draws entry i of viewSpriteOrder.
void    classicDrawSprite(int32_t i);
// Loads the texture state for a sprite's tile; its top and bottom heights.
void    classicSetupSpriteTile(int32_t z, uint8_t yscale, int16_t owner, uint8_t sectorVisibility, int32_t tileHeight,
                               int32_t yOffset, int32_t tile, uint32_t flags, int32_t *top, int32_t *bottom);
// Clips the sprite's columns first..last (the two edge arrays) against the sprite clip
// records, the last first; 0 when a wall hides them all. inFront(scan, X1, X2, context)
// says whether the scan's wall is nearer over X1..X2, which it may narrow. useMask lets a
// record spanning every column make later records of its kind redundant.
using SpriteClipTest = int32_t (*)(int32_t scan, int32_t *X1, int32_t *X2, void *context);
int32_t classicClipSpriteColumns(int32_t first, int32_t last, int32_t useMask, SpriteClipTest inFront, void *context);
// Draws a face or wall-aligned sprite's prepared columns.
void    classicDrawSpriteColumns(int32_t first, int32_t last, uint32_t flags);
// Kind-specific drawers; 1 when the sprite was drawn (for the automap bit).
int32_t classicDrawFaceSprite(SpriteRecord *s, int32_t xs, int32_t d, uint32_t flags, int32_t ox, int32_t oy);
int32_t classicDrawWallSprite(SpriteRecord *s, uint32_t flags, int32_t ox, int32_t oy);
// Floor-aligned, sloped and voxel sprites: render_floorsprite.h.
