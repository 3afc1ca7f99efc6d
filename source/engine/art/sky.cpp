// sky.cpp: parallax sky records, kept for the whole run in creation order.
#include "sky.h"

#include <cstring>

#include "log.h"

// Parallel arrays of parallaxSkyCount entries: parallaxSkyTiles[i] is the tile that
// parallaxSkies[i] belongs to.
ParallaxSky *parallaxSkies;
int32_t     *parallaxSkyTiles;
int32_t      parallaxSkyCount;

// Linear search by tile; an unknown tile gets a new record appended, so each tile has at most one.
ParallaxSky *skyGetParallax(int32_t tile)
{
    for (int32_t i = 0; i < parallaxSkyCount; i++)
        if (parallaxSkyTiles[i] == tile) return &parallaxSkies[i];

    int32_t n = parallaxSkyCount + 1;
    parallaxSkies = static_cast<ParallaxSky *>(xrealloc(parallaxSkies, sizeof(ParallaxSky) * size_t(n)));
    parallaxSkyTiles = static_cast<int32_t *>(xrealloc(parallaxSkyTiles, sizeof(int32_t) * size_t(n)));
    ParallaxSky *sky = &parallaxSkies[parallaxSkyCount];
    // A new record starts all zero except yscale.
    memset(sky, 0, sizeof *sky);
    sky->yscale = 65536;
    parallaxSkyTiles[parallaxSkyCount] = tile;
    parallaxSkyCount = n;
    return sky;
}
