// palette_closest.h: the palette index nearest to an RGB colour, for the derived colours,
// the fogged shade tables and the conversion of true-colour images into tiles.
#pragma once
#include <cstdint>

// Fills the three weight tables: entry d (-256..256) of a channel is weight * d * d.
void paletteSetClosestColorWeights(int32_t wr, int32_t wg, int32_t wb);
// Fills the neighbour-cell offsets and the distance-to-boundary table.
void paletteInitClosestColorCells(void);
// Records the 768-byte palette (8-bit components), refills the cell grid from it and
// empties the result cache; returns 0.
int32_t paletteFillClosestColorGrid(const uint8_t *palette);
// The nearest of the indices 0..lastIndex that are not in the 256-bit exclusion set
// (bit m & 7 of byte m >> 3; none when null); -1 when lastIndex is negative.
int32_t paletteFindClosestColor(int32_t r, int32_t g, int32_t b, int32_t lastIndex, const uint8_t *exclude);
// The same answer through the cache of recent queries.
int32_t paletteGetClosestColor(int32_t r, int32_t g, int32_t b, int32_t lastIndex, const uint8_t *exclude);
void    paletteFlushClosestColor(void);
