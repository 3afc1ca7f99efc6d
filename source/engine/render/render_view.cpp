// render_view.cpp: the view window, viewing range and aspect, camera angle, frame-row table
// and the per-resolution buffers. All working memory of the passes is allocated here once per
// video mode, sized for the whole frame, so that any view window fits and nothing is
// allocated per frame.
#include "render_view.h"

#include <complex>
#include <cstdlib>
#include <cstring>

#include "framelimit.h"
#include "log.h"
#include "render_state.h"
#include "softsurface.h"
#include "util.h"
#include "video.h"

int32_t viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2;
int32_t lineClipLeft, lineClipTop, lineClipRight, lineClipBottom;
int32_t viewWidth = -1;
int32_t viewHalfWidth;
int32_t viewHeight;
float   viewWidthFloat = -1.0f;
int32_t viewWidthRecip;

int32_t viewingRange, viewingRangeInverse;
int32_t viewYXAspect, viewXYAspect;
int32_t viewProjectionScale, viewClipScale;
int32_t renderAspectEnabled;

int32_t viewAngleQ16;
int16_t viewAngle;
int32_t viewCos, viewSin, viewCosRange, viewSinRange;


int16_t *spriteClipBuffer;
int16_t *columnCeilingLimit, *columnFloorLimit;
int16_t *viewColumnTop, *viewColumnBottom;
int16_t *viewColumnTopSave, *viewColumnBottomSave;
int16_t *ceilingEdgeRows, *floorEdgeRows, *nextFloorEdgeRows, *nextCeilingEdgeRows;
int32_t *skyColumnScale, *skyColumnTexX;
int32_t *wallColumnScale;
float   *spriteColumnSteps;
int32_t *wallColumnTexX;
int32_t *viewColumnAngle;
void   **polyRowRising, **polyRowFalling;
int32_t *planeRowStart;
int32_t *rowTableStorage;
int32_t *rowReciprocalTable, *rowDepthTable;
int32_t  rowTableBias;
int32_t  spriteClipCapacity;
int32_t  renderBufferColumns, renderBufferRows;
int32_t  screenXYRatio;

static void *allocatePageAligned(size_t size)
{
    void *p = nullptr;
    if (posix_memalign(&p, size_t(utilGetPageSize()), size ? size : 1)) utilOutOfMemory();
    // Zero-filled: a pass never reads an entry nobody wrote as whatever memory held.
    memset(p, 0, size ? size : 1);
    return p;
}

template <typename T>
static void reallocateBlock(T *&block, size_t size)
{
    free(block);
    block = static_cast<T *>(allocatePageAligned(size));
}

void renderAllocateBuffers(void)
{
    const size_t x = size_t(xdim > 0 ? xdim : 0), y = size_t(ydim > 0 ? ydim : 0);
    const size_t rows = y > 320 ? y : 320;

    reallocateBlock(spriteClipBuffer, x * 256);
    reallocateBlock(columnCeilingLimit, x * 2);
    reallocateBlock(columnFloorLimit, x * 2);
    reallocateBlock(viewColumnTop, x * 2);
    reallocateBlock(viewColumnBottom, x * 2);
    reallocateBlock(viewColumnTopSave, x * 2);
    reallocateBlock(viewColumnBottomSave, x * 2);
    reallocateBlock(ceilingEdgeRows, x * 2);
    reallocateBlock(floorEdgeRows, x * 2);
    reallocateBlock(nextFloorEdgeRows, x * 2);
    reallocateBlock(nextCeilingEdgeRows, x * 2);
    reallocateBlock(skyColumnScale, x * 4);
    reallocateBlock(skyColumnTexX, x * 4);
    reallocateBlock(wallColumnScale, x * 4);
    reallocateBlock(spriteColumnSteps, x * 4);
    reallocateBlock(wallColumnTexX, x * 4 + 16);
    reallocateBlock(viewColumnAngle, x * 4);
    // Row lists hold pointers, so they are sized by the pointer, not by four bytes.
    reallocateBlock(polyRowRising, rows * sizeof(void *));
    reallocateBlock(polyRowFalling, rows * sizeof(void *));
    reallocateBlock(planeRowStart, rows * 4);
    reallocateBlock(renderScratchFrame, x * y);
    reallocateBlock(rowTableStorage, y * 32);

    rowReciprocalTable = rowTableStorage;
    rowDepthTable = rowTableStorage + y * 4;
    rowTableBias = int32_t(2 * y);
    spriteClipCapacity = int32_t(x * 128);
    renderBufferColumns = int32_t(x);
    renderBufferRows = int32_t(y);
    screenXYRatio = ydim > 0 ? int32_t(x * 128) / ydim : 0;

    // The window kept from the frame before is brought inside the new one (and its columns
    // opened in the new limits) until its owner sets the window it wants.
    if (viewWidth > 0) renderSetViewWindow(viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2);

    softsurfaceInit(xdim, ydim, xres, yres);
}

// 2^32 / d in 64 bits, low 32 bits kept; 0 for a divisor the callers never pass.
static int32_t reciprocal32(int64_t d) { return d ? int32_t(uint32_t((int64_t(1) << 32) / d)) : 0; }

static int32_t clampInto(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Every pass writes only where the window lets it, so whatever a caller passes (a window kept
// from a larger frame, corners the wrong way round) the window is kept inside the frame and at
// least one pixel wide and high.
void renderSetViewWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (xdim > 0) {
        x1 = clampInto(x1, 0, xdim - 1);
        x2 = clampInto(x2, x1, xdim - 1);
    }
    if (ydim > 0) {
        y1 = clampInto(y1, 0, ydim - 1);
        y2 = clampInto(y2, y1, ydim - 1);
    }
    viewWindowX1 = x1;
    viewWindowY1 = y1;
    viewWindowX2 = x2;
    viewWindowY2 = y2;
    lineClipLeft = x1 << 12;
    lineClipTop = y1 << 12;
    lineClipRight = (x2 + 1) << 12;
    lineClipBottom = (y2 + 1) << 12;
    viewWidth = x2 - x1 + 1;
    viewHalfWidth = viewWidth >> 1;
    viewWidthRecip = reciprocal32(viewWidth);
    viewHeight = y2 - y1 + 1;
    viewWidthFloat = float(viewWidth);

    renderUpdateViewAspect();

    if (!viewColumnTop || !viewColumnBottom) return;
    for (int32_t c = 0; c < xdim; c++) {
        const bool open = c >= x1 && c <= x2;
        viewColumnTop[c] = int16_t(open ? y1 : 1);
        viewColumnBottom[c] = int16_t(open ? y2 + 1 : 0);
    }
}

void renderSetViewAspect(int32_t range, int32_t yxAspect)
{
    viewingRange = range;
    viewingRangeInverse = reciprocal32(range);
    viewYXAspect = yxAspect;
    viewXYAspect = reciprocal32(yxAspect);
    viewProjectionScale = int32_t(int64_t(viewWidth) * yxAspect / 320);
    viewClipScale = viewWidth ? int32_t(int64_t(viewXYAspect) * 320 / viewWidth) : 0;
}

void renderUpdateViewAspect(void)
{
    if (xdim <= 0 || ydim <= 0) return;
    if (!r_usenewaspect || !renderAspectEnabled) {
        renderSetViewAspect(65536, int32_t(((int64_t(ydim) * 320) << 16) / (int64_t(xdim) * 200)));
        return;
    }
    int64_t w = xdim, h = ydim;
    int32_t pixelAspect = 0x14000;
    if (fullscreen && r_screenaspect) {
        const int64_t xx = r_screenaspect / 100, yy = r_screenaspect % 100;
        if (xx && yy) {
            const int64_t q = ((int64_t(xdim) * yy) << 16) / (int64_t(ydim) * xx);
            if (q) pixelAspect = int32_t((int64_t(5) << 30) / q);
            w = xx;
            h = yy;
        }
    }
    renderSetViewAspect(int32_t(((3 * w) << 16) / (4 * h)), pixelAspect);
}

void classicSetViewAngle(int32_t angleQ16)
{
    const int32_t whole = angleQ16 >= 0 ? (angleQ16 + 32768) >> 16 : -((-angleQ16 + 32768) >> 16);
    viewAngle = int16_t(whole & 2047);
    viewAngleQ16 = angleQ16 & 0x7FFFFFF;

    const long double pi = 3.141592653589793238462643383279502884L;
    const float       theta = float(static_cast<long double>(angleQ16) * (1.0L / 65536) * pi * (1.0L / 1024));
    const std::complex<float> turn = std::exp(std::complex<float>(0.0f, theta));
    viewCos = int32_t(turn.real() * 16384.0f);
    viewSin = int32_t(turn.imag() * 16384.0f);
    viewCosRange = int32_t((int64_t(viewCos) * viewingRange) >> 16);
    viewSinRange = int32_t((int64_t(viewSin) * viewingRange) >> 16);
}
