// sky.h: the parallax sky record of each tile used as a sky, made on first request.
#pragma once
#include <cstddef>
#include <cstdint>

struct ParallaxSky {
    int32_t horizfrac;         // 16.16 horizon factor
    int32_t yoffset;           // texel rows
    int8_t  lognumtiles;       // log2 of the pieces per turn
    int8_t  tileOffsets[16];   // tile offset of each piece
    int32_t yscale;            // 16.16
};
static_assert(sizeof(ParallaxSky) == 32);
static_assert(offsetof(ParallaxSky, lognumtiles) == 8);
static_assert(offsetof(ParallaxSky, tileOffsets) == 9);
static_assert(offsetof(ParallaxSky, yscale) == 28);

// Two parallel arrays: a record's address stays valid only until the next record is added.
extern ParallaxSky *parallaxSkies;
extern int32_t     *parallaxSkyTiles;
extern int32_t      parallaxSkyCount;

ParallaxSky *skyGetParallax(int32_t tile);  // tile -1 is the default sky
