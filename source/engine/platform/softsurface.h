// softsurface.h: the 8-bit frame the renderer draws into, and its conversion through a
// 256-entry colour look-up, with integer upscaling, into the pixels of the window surface.
#pragma once
#include <cstdint>

struct SurfaceSize {
    int32_t width, height;
};

// One destination pixel per palette index, in the window surface's format.
extern uint32_t surfaceLut[256];

// Re-creates the surface for a frame of frameWidth x frameHeight bytes shown in
// destWidth x destHeight pixels; 1, or -1 (and no surface) when a size is not positive.
// The frame's contents are undefined until drawn.
int32_t softsurfaceInit(int32_t frameWidth, int32_t frameHeight, int32_t destWidth, int32_t destHeight);
void    softsurfaceDestroy(void);

// palette: 256 entries of red, green, blue and an ignored fourth byte. Fills surfaceLut for
// the colour masks of the destination. Nothing without a surface or palette.
void softsurfaceSetPalette(const uint8_t *palette, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

// Converts the frame into the destination: width x height pixels of bpp bits (15 and 16 use
// 2-byte pixels, 24 three bytes, 32 four bytes; other depths are left alone), rows pitch
// bytes apart. When the size is not the one the surface was made for, the column mapping is
// made anew for it first, so the destination is never written outside its own size.
void softsurfaceBlit(void *pixels, int32_t bpp, int32_t pitch, int32_t width, int32_t height);

// How 15-, 16- and 32-bit rows are converted; every path gives the same pixels.
enum {
    SOFTSURFACE_PATH_SCALAR = 0,   // one look-up per pixel, on any processor
    SOFTSURFACE_PATH_VBMI = 1,     // 64 pixels at a time with 64-byte byte permutes (AVX-512 VBMI)
};
// Forces a path (-1: the fastest this processor has, as the first surface picks by itself);
// returns the path now used, or -1, changing nothing, for one the processor cannot run.
int32_t softsurfaceSetPath(int32_t path);
int32_t softsurfaceGetPath(void);   // -1 until the first surface or softsurfaceSetPath

uint8_t    *softsurfaceGetBuffer(void);      // the frame, none without a surface
SurfaceSize softsurfaceGetFrameSize(void);   // 0 x 0 without a surface
SurfaceSize softsurfaceGetDestSize(void);
