// render_loops.h: the innermost drawing loops of the 8-bit renderer (columns, spans,
// slope runs, screen-tile columns, voxel slabs), the loop state they read, its setters
// and the shade-from-depth rule. The loops never check bounds: callers pass valid runs.
#pragma once
#include <cstdint>

#include "servicetable.h"

// --- loop state ---------------------------------------------------------------------
// Bytes from one frame row to the next is loopBytesPerLine; the blend table and its
// operand order are drawBlendTable and drawBlendReverse (all in render_state.h), which
// paletteSelectBlendTable keeps current.
extern const uint8_t *loopShadeTable;    // tile columns, voxel slab, masked spans, pair column 1
extern const uint8_t *loopShadeTable2;   // pair column 2
extern int32_t        loopHeightShift;   // row shift of columns (0: exact height), log2 height of
                                         // spans, or the tile height of screen-tile columns
extern int32_t        loopClampMask;     // 0 or -1, ORed into a masked column passing its end
extern uint32_t       loopTexHeight;     // exact-height column path
extern int32_t        loopWidthShift;    // log2 width of spans and slope runs
extern const uint8_t *loopTexture;
extern int32_t        loopStepU, loopStepV;
// Pointer-sized words: plane steps, and the translucent pair's end address on entry.
extern intptr_t       spanStepU, spanStepV;
extern intptr_t       spanShadeTable;    // masked span shade table; start depth of a slope run
extern const uint8_t *spanShadeBase;
extern int32_t        slopeDestStep;
extern int32_t        slopeScaleU, slopeScaleV;

extern uint32_t       quadColumnPos[4];
extern const uint8_t *quadColumnTexture[4];
extern int32_t        quadColumnStep[4];
extern const uint8_t *quadColumnShade[4];

// Replaces the default shade-from-depth rule when set; its row is used as returned. The game
// keeps the default rule.
#define RENDER_SHADE_HOOK_ENTRIES(X) X(int32_t, renderShadeHook, (int32_t depth, int32_t shade), kServiceLeftEmpty)
DZ_SERVICE_GLOBALS(RenderShadeHook, RENDER_SHADE_HOOK_ENTRIES)

// --- shade rule -----------------------------------------------------------------------
// Shade row for a scaled depth and a surface shade: (depth >> 8) + shade, clamped to
// 0..numShades - 1, or the hook's answer.
int32_t classicShadeRow(int32_t depth, int32_t shade);
// The same within the first rows rows of a table.
int32_t classicShadeRowLimited(int32_t depth, int32_t shade, int32_t rows);
// The shade tables of a palette; a palette without tables uses palette 0's.
const uint8_t *classicPaletteShades(int32_t palette);
// Rows of those tables a reader may use: numShades, or fewer when the table holds fewer.
int32_t classicPaletteShadeRows(int32_t palette);
// palette's shade tables at the row of the shade rule, kept within the table's rows.
const uint8_t *classicShadeTable(int32_t palette, int32_t depth, int32_t shade);

// --- setters ------------------------------------------------------------------------
void classicSetLoopBytesPerLine(int32_t bytesPerLine);
void classicSetVoxelSlabState(int32_t bytesPerLine, const uint8_t *shade);
void classicSetOpaqueTileColumnState(const uint8_t *shade, int32_t stepU, int32_t stepV, int32_t tileHeight);
void classicSetMaskedTileColumnState(const uint8_t *shade, int32_t stepU, int32_t stepV, int32_t tileHeight);
void classicSetBlendedTileColumnState(const uint8_t *shade, int32_t stepU, int32_t stepV, int32_t tileHeight);
void classicSetMaskedSpanShifts(int32_t widthShift, int32_t heightShift);
void classicSetBlendedSpanShifts(int32_t widthShift, int32_t heightShift);
void classicSetSpanTexture(int32_t widthShift, int32_t heightShift, const uint8_t *texture);
void classicSetSpanSteps(int32_t stepU, int32_t stepV);
void classicSetSpanShadeBase(const uint8_t *base);
void classicSetWallColumnShift(int32_t heightShift);
void classicSetColumnHeightShift(int32_t heightShift, int32_t clamp);
void classicSetColumnPairState(int32_t heightShift, const uint8_t *shade1, const uint8_t *shade2);
void classicSetBlendTable(const uint8_t *table);
void classicSetBlendReverse(void);
void classicClearBlendReverse(void);

// --- loops ------------------------------------------------------------------------------
// Single columns draw countMinus1 + 1 pixels downward and return the position after them.
uint32_t classicDrawWallColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                               const uint8_t *texColumn, uint8_t *dest);
uint32_t classicDrawMaskedColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                                 const uint8_t *texColumn, uint8_t *dest);
uint32_t classicDrawBlendedColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                                  const uint8_t *texColumn, uint8_t *dest);
// Four adjacent columns from the quad arrays, count rows; positions are written back.
void classicDrawWallColumnQuad(int32_t count, uint8_t *dest);
void classicDrawMaskedColumnQuad(int32_t count, uint8_t *dest);
// Two adjacent translucent columns down to the end address held in spanStepV; column 2's
// step comes from spanStepU. Leaves the two end positions in spanStepU and spanStepV.
void classicDrawBlendedColumnPair(uint32_t pos2, int32_t step1, const uint8_t *tex1, const uint8_t *tex2,
                                  uint32_t pos1, uint8_t *dest);
// count + 1 pixels from dest leftwards; a negative count draws nothing.
void classicDrawSpan(int32_t count, int32_t keepSteps, intptr_t shadeOffset, uint32_t v, uint32_t u, uint8_t *dest);
// (count << 16) + 1 pixels from dest rightwards.
void classicDrawMaskedSpan(const uint8_t *texture, uint32_t u, int32_t countHigh, int32_t unused, uint32_t v,
                           uint8_t *dest);
void classicDrawBlendedSpan(const uint8_t *texture, uint32_t u, int32_t countHigh, int32_t unused, uint32_t v,
                            uint8_t *dest);
// count pixels of a sloped plane, one shade table per pixel taken from *shades downward
// (render_loops_slope.cpp). The masked run skips texel 255; the blended run blends through
// drawBlendTable in the order of drawBlendReverse and skips 255.
void classicDrawSlopeRun(uint8_t *dest, int32_t unused, const uint8_t *const *shades, int32_t count,
                         uint32_t columnBase, uint32_t rowBase);
void classicDrawMaskedSlopeRun(uint8_t *dest, const uint8_t *const *shades, int32_t count, uint32_t columnBase,
                               uint32_t rowBase);
void classicDrawBlendedSlopeRun(uint8_t *dest, const uint8_t *const *shades, int32_t count, uint32_t columnBase,
                                uint32_t rowBase);
// The floating-point sloped column: count pixels upward from dest (slopeDestStep per
// pixel), an exact quotient per pixel. depth is the depth at dest, depthStep its change per
// pixel; nu, nv the column's numerators; ub, vb the texture bases with 16 fraction bits.
// mode: 0 opaque, 0x80 masked, else blended.
struct SlopeColumnFloat {
    float depth, depthStep, nu, nv;
    uint32_t ub, vb;
};
void classicDrawSlopeColumnFloat(int32_t mode, uint8_t *dest, const uint8_t *const *shades, int32_t count,
                                 const SlopeColumnFloat &col);
// Nearest integer of a quotient, kept inside int32 (an infinite or undefined quotient gives
// the nearest bound or 0).
int32_t classicSlopeNearest(float q);
// count - 1 pixels of a screen tile (16.16 coordinates, any direction).
void classicDrawOpaqueTileColumn(int32_t u, int32_t v, int32_t count, const uint8_t *texture, uint8_t *dest);
void classicDrawMaskedTileColumn(int32_t u, int32_t v, int32_t count, const uint8_t *texture, uint8_t *dest);
void classicDrawBlendedTileColumn(int32_t u, int32_t v, int32_t count, const uint8_t *texture, uint8_t *dest);
// rows rows (at least one) of width bytes, colour colourColumn[pos >> 16] per row.
void classicDrawVoxelSlab(int32_t width, int32_t colourPos, int32_t rows, int32_t colourStep,
                          const uint8_t *colourColumn, uint8_t *dest);

// --- instances -------------------------------------------------------------------------
// Nonzero makes the loops that have fixed-shape instances use their general instance
// for every shape (the two are byte-identical; tests compare them).
void classicUseGeneralLoops(int32_t general);
int32_t classicGeneralLoopsWanted(void);
