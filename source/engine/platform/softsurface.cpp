// softsurface.cpp: the 8-bit frame and its conversion into the window surface. One column
// table maps every destination column to its source column, so converting a row is one
// look-up per pixel; rows that repeat under upscaling are block copies of the row above.
// Where the processor has 64-byte byte permutes, 16- and 32-bit rows go through them instead
// (lutrows); the loops here are the fall-back and the reference the others must match.
#include "softsurface.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "divide.h"
#include "log.h"
#include "lutrows.h"
#include "syscpuid.h"
#include "util.h"

uint32_t surfaceLut[256];

static struct {
    uint8_t  *buffer;      // the frame, rows of frameWidth bytes
    uint16_t *columns;     // per destination column, the source column shown in it
    size_t    mapLength;   // the one mapping that holds both
    int32_t   frameWidth, frameHeight;
    int32_t   destWidth, destHeight;
    int32_t   xStep;    // 16.16 source columns per destination column
    int32_t   columnsFit;   // the column table suits the permuting scaled rows (lutRowsColumnsFit)
} surface;

// Chosen once, at the first surface, unless a caller forced one.
static int32_t conversionPath = -1;

static int32_t fastestPath(void)
{
    return (sysCpuFeatures() & SYS_CPU_AVX512VBMI) ? SOFTSURFACE_PATH_VBMI : SOFTSURFACE_PATH_SCALAR;
}

int32_t softsurfaceSetPath(int32_t path)
{
    if (path == -1) path = fastestPath();
    else if (path == SOFTSURFACE_PATH_VBMI && !(sysCpuFeatures() & SYS_CPU_AVX512VBMI)) return -1;
    else if (path != SOFTSURFACE_PATH_SCALAR && path != SOFTSURFACE_PATH_VBMI) return -1;
    conversionPath = path;
    return path;
}

int32_t softsurfaceGetPath(void) { return conversionPath; }

static size_t frameBytes(int32_t width, int32_t height) { return (size_t(width) * size_t(height) + 15) & ~size_t(15); }

// Maps room for the frame and a column table of destWidth entries.
static void mapSurface(int32_t destWidth)
{
    const size_t length = frameBytes(surface.frameWidth, surface.frameHeight) + size_t(destWidth) * 2;
    MemPair      m = utilMapAnonymous(nullptr, length);
    if (!m.address) utilOutOfMemory();
    surface.buffer = static_cast<uint8_t *>(m.address);
    surface.columns = reinterpret_cast<uint16_t *>(surface.buffer + frameBytes(surface.frameWidth, surface.frameHeight));
    surface.mapLength = length;
}

// Destination size, scale factors and column table for the current frame size.
static void setDestination(int32_t destWidth, int32_t destHeight)
{
    surface.destWidth = destWidth;
    surface.destHeight = destHeight;
    surface.xStep = int32_t(tableDivide64(int64_t(surface.frameWidth) << 16, destWidth));
    const int32_t last = surface.frameWidth - 1;
    for (int32_t c = 0; c < destWidth; c++) {
        const int64_t column = (int64_t(c) * surface.xStep) >> 16;
        surface.columns[c] = uint16_t(column < last ? column : last);
    }
    surface.columnsFit = lutRowsColumnsFit(surface.columns, destWidth);
}

int32_t softsurfaceInit(int32_t frameWidth, int32_t frameHeight, int32_t destWidth, int32_t destHeight)
{
    softsurfaceDestroy();
    if (frameWidth <= 0 || frameHeight <= 0 || destWidth <= 0 || destHeight <= 0) return -1;
    if (conversionPath < 0) conversionPath = fastestPath();
    surface.frameWidth = frameWidth;
    surface.frameHeight = frameHeight;
    mapSurface(destWidth);
    setDestination(destWidth, destHeight);
    return 1;
}

void softsurfaceDestroy(void)
{
    if (surface.buffer) utilUnmap(surface.buffer, surface.mapLength);
    memset(&surface, 0, sizeof surface);
}

// The window surface changed size under us: a new mapping with a column table for the new
// width, the frame carried over.
static void retarget(int32_t destWidth, int32_t destHeight)
{
    uint8_t *const oldBuffer = surface.buffer;
    const size_t   oldLength = surface.mapLength;
    mapSurface(destWidth);
    memcpy(surface.buffer, oldBuffer, size_t(surface.frameWidth) * size_t(surface.frameHeight));
    utilUnmap(oldBuffer, oldLength);
    setDestination(destWidth, destHeight);
}

// Lowest set bit and the run of set bits from there.
static void maskShape(uint32_t mask, int32_t *shift, int32_t *loss)
{
    int32_t s = 0, width = 0;
    if (mask) {
        while (!(mask & (1u << s))) s++;
        while (s + width < 32 && (mask & (1u << (s + width)))) width++;
    }
    *shift = s;
    *loss = width < 8 ? 8 - width : 0;
}

void softsurfaceSetPalette(const uint8_t *palette, uint32_t redMask, uint32_t greenMask, uint32_t blueMask)
{
    if (!surface.buffer || !palette) return;
    int32_t rs, rl, gs, gl, bs, bl;
    maskShape(redMask, &rs, &rl);
    maskShape(greenMask, &gs, &gl);
    maskShape(blueMask, &bs, &bl);
    for (int32_t i = 0; i < 256; i++) {
        const uint8_t *c = palette + i * 4;
        surfaceLut[i] = ((uint32_t(c[0] >> rl) << rs) & redMask) | ((uint32_t(c[1] >> gl) << gs) & greenMask) |
                        ((uint32_t(c[2] >> bl) << bs) & blueMask);
    }
    lutRowsSetLut(surfaceLut);
}

// The row loops step pointers rather than int32 indices: with the build's wrapping signed
// arithmetic every index would be re-widened per pixel. They start on a 64-byte boundary so
// that their speed does not follow wherever the linker puts them.
template <typename Pixel>
__attribute__((aligned(64))) static void convertRow(void *row, const uint8_t *src, const uint16_t *columns, int32_t width)
{
    Pixel             *dst = static_cast<Pixel *>(row);
    const Pixel *const end = dst + width;
    for (; end - dst >= 64; dst += 64, columns += 64) {
#pragma GCC unroll 64
        for (int32_t k = 0; k < 64; k++) dst[k] = Pixel(surfaceLut[src[columns[k]]]);
    }
    for (; dst < end; dst++, columns++) *dst = Pixel(surfaceLut[src[*columns]]);
}

// Unscaled (the frame as wide as the destination): the column table is the identity, so
// the row goes straight through the palette look-up.
template <typename Pixel>
__attribute__((aligned(64))) static void convertRowDirect(void *row, const uint8_t *src, const uint16_t *, int32_t width)
{
    Pixel               *dst = static_cast<Pixel *>(row);
    const uint8_t *const end = src + width;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight indices in one load: the look-ups, not the reads, are left to the load ports.
        for (; end - src >= 8; src += 8, dst += 8) {
            uint64_t eight;
            memcpy(&eight, src, 8);
#pragma GCC unroll 8
            for (int32_t k = 0; k < 8; k++) dst[k] = Pixel(surfaceLut[(eight >> (8 * k)) & 0xFF]);
        }
    }
    for (; src < end; src++, dst++) *dst = Pixel(surfaceLut[*src]);
}

// Three-byte pixels, low byte first, as the colour masks of such a surface describe them.
static void convertRow24(void *row, const uint8_t *src, const uint16_t *columns, int32_t width)
{
    uint8_t *dst = static_cast<uint8_t *>(row);
    for (int32_t c = 0; c < width; c++, dst += 3) {
        const uint32_t v = surfaceLut[src[columns[c]]];
        dst[0] = uint8_t(v);
        dst[1] = uint8_t(v >> 8);
        dst[2] = uint8_t(v >> 16);
    }
}

void softsurfaceBlit(void *pixels, int32_t bpp, int32_t pitch, int32_t width, int32_t height)
{
    if (!surface.buffer || !pixels || width <= 0 || height <= 0) return;

    void (*convert)(void *, const uint8_t *, const uint16_t *, int32_t);
    int32_t bytesPerPixel;
    switch (bpp) {
        case 15:
        case 16: convert = convertRow<uint16_t>, bytesPerPixel = 2; break;
        case 24: convert = convertRow24, bytesPerPixel = 3; break;
        case 32: convert = convertRow<uint32_t>, bytesPerPixel = 4; break;
        default: return;
    }
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    if (pitch < 0 || size_t(pitch) < rowBytes) return;

    if (width != surface.destWidth || height != surface.destHeight) retarget(width, height);
    const bool direct = width == surface.frameWidth;
    if (bytesPerPixel != 3 && conversionPath == SOFTSURFACE_PATH_VBMI && (direct || surface.columnsFit)) {
        if (direct) convert = bytesPerPixel == 2 ? lutRowDirect16 : lutRowDirect32;
        else convert = bytesPerPixel == 2 ? lutRowScaled16 : lutRowScaled32;
    } else if (direct && bytesPerPixel != 3) {
        convert = bytesPerPixel == 2 ? convertRowDirect<uint16_t> : convertRowDirect<uint32_t>;
    }

    // Each source row covers the destination rows its share of the scale reaches: source row
    // y ends at row (y + 1) * height / frameHeight. Counted in whole numbers, the last source
    // row ends on the last destination row whatever the two heights (a truncated 16.16 scale
    // falls a row short where they are no whole multiple). The first row of each share is
    // converted, the others copied from it.
    uint8_t       *dst = static_cast<uint8_t *>(pixels);
    const uint8_t *src = surface.buffer;
    const int64_t  frameHeight = surface.frameHeight;
    int64_t        reached = 0;   // destination rows filled so far
    for (int64_t y = 0; y < frameHeight && reached < height; y++, src += surface.frameWidth) {
        const int64_t end = (y + 1) * height / frameHeight;
        const int64_t count = end - reached;
        if (count <= 0) continue;   // only when the destination is shorter than the frame
        convert(dst, src, surface.columns, width);
        for (int64_t k = 1; k < count; k++) memcpy(dst + k * pitch, dst, rowBytes);
        dst += count * pitch;
        reached = end;
    }
}

uint8_t    *softsurfaceGetBuffer(void) { return surface.buffer; }
SurfaceSize softsurfaceGetFrameSize(void) { return {surface.frameWidth, surface.frameHeight}; }
SurfaceSize softsurfaceGetDestSize(void) { return {surface.destWidth, surface.destHeight}; }
