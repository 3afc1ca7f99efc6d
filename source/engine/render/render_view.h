// render_view.h: the renderer's view: the window of the frame the 3D view occupies, its
// viewing range and pixel aspect, the camera angle, the frame-row table and the
// per-resolution working memory of every pass, made anew at each video mode change.
#pragma once
#include <cstdint>

#include "framerows.h"
#include "video.h"   // renderScratchFrame

// --- view window (corners inclusive, frame pixels) ---------------------------------------------
extern int32_t viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2;
// The window's edges in 1/4096 pixel for the line drawer; right and bottom one pixel past.
extern int32_t lineClipLeft, lineClipTop, lineClipRight, lineClipBottom;
extern int32_t viewWidth;        // -1 before the first window
extern int32_t viewHalfWidth;
extern int32_t viewHeight;
extern float   viewWidthFloat;   // -1 before the first window
extern int32_t viewWidthRecip;   // 2^32 / viewWidth, low 32 bits

// --- viewing range and aspect (16.16) -----------------------------------------------------------
extern int32_t viewingRange;          // 65536 shows 90 degrees across the view's width
extern int32_t viewingRangeInverse;   // 2^32 / viewingRange
extern int32_t viewYXAspect;          // height of a pixel relative to its width
extern int32_t viewXYAspect;          // 2^32 / viewYXAspect
extern int32_t viewProjectionScale;   // viewWidth * viewYXAspect / 320
extern int32_t viewClipScale;         // viewXYAspect * 320 / viewWidth
extern int32_t renderAspectEnabled;   // 1 while the game asks for the screen-shaped aspect

// --- camera angle ---------------------------------------------------------------------------------
extern int32_t viewAngleQ16;   // 1/65536 angle units, 27 bits
extern int16_t viewAngle;      // 0..2047
extern int32_t viewCos, viewSin;             // x 16384
extern int32_t viewCosRange, viewSinRange;   // scaled by viewingRange

// --- frame rows: framerows.h, with the draw lock that remakes them ----------------------------------

// --- per-resolution buffers (xdim columns, ydim rows; zero-filled when allocated) ----------------
extern int16_t *spriteClipBuffer;   // xdim * 128 entries
extern int16_t *columnCeilingLimit, *columnFloorLimit;
extern int16_t *viewColumnTop, *viewColumnBottom;   // per frame column; top > bottom is closed
extern int16_t *viewColumnTopSave, *viewColumnBottomSave;
extern int16_t *ceilingEdgeRows, *floorEdgeRows, *nextFloorEdgeRows, *nextCeilingEdgeRows;
extern int32_t *skyColumnScale, *skyColumnTexX;
extern int32_t *wallColumnScale;
extern float   *spriteColumnSteps;
extern int32_t *wallColumnTexX;   // xdim + 4 entries
extern int32_t *viewColumnAngle;
extern void   **polyRowRising, **polyRowFalling;   // max(ydim, 320) rows each
extern int32_t *planeRowStart;
extern int32_t *rowTableStorage;      // ydim * 8 entries
// Derived from the blocks above.
extern int32_t *rowReciprocalTable, *rowDepthTable;   // 4 * ydim entries each
extern int32_t  rowTableBias;                         // 2 * ydim
extern int32_t  spriteClipCapacity;                   // entries of spriteClipBuffer
extern int32_t  screenXYRatio;                        // xdim * 128 / ydim
extern int32_t  renderBufferColumns, renderBufferRows;   // the xdim and ydim the buffers were made for

// Re-allocates every per-resolution buffer for xdim and ydim, brings the view window inside
// the new frame, then re-creates the software surface for the frame and the window. Out of
// memory ends the program.
void renderAllocateBuffers(void);
// Sets the view window (0 <= x1 <= x2 < xdim, 0 <= y1 <= y2 < ydim; corners outside the frame
// are brought inside it), its aspect, and opens exactly its columns.
void renderSetViewWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void renderSetViewAspect(int32_t range, int32_t yxAspect);
// Range and aspect from the frame's shape and the aspect settings.
void renderUpdateViewAspect(void);
void classicSetViewAngle(int32_t angleQ16);
