// render_texture.cpp: the renderer's current texture state and the tile bookkeeping every
// surface drawer does.
#include "render_texture.h"

#include "render_loops.h"
#include "tiles.h"

int16_t        drawTile;
int32_t        drawStat;
int32_t        drawShade;
int32_t        drawPalette;
const uint8_t *drawShadeTables;
int32_t        drawVisibility;
int32_t        drawPanX, drawPanY;
int64_t        drawOffsetV;
int16_t        drawHeightShift;
int32_t        drawStepV;

const uint8_t *planeTexture;
uint8_t        planeShiftU, planeShiftV;
int32_t        planeStepU, planeStepV;
int32_t        planeColumnU, planeColumnV;

// The last entry is 2^31 - 1 because 2^31 does not fit in int32_t.
const int32_t powerOfTwoTable[32] = {
    1,       2,       4,        8,        16,       32,        64,        128,       256,       512,       1024,
    2048,    4096,    8192,     16384,    32768,    65536,     131072,    262144,    524288,    1048576,   2097152,
    4194304, 8388608, 16777216, 33554432, 67108864, 134217728, 268435456, 536870912, 1073741824, 2147483647,
};

void classicMarkTileDrawn(int32_t tile)
{
    // Locks already above 199 are left alone, so only lower locks are raised.
    if (tileLocks[tile] < 199) tileLocks[tile] = 199;
    // The bit for a tile is bit tile & 7 of byte tile >> 3; for example, tile 13 sets bit 5 of
    // byte 1.
    tileDrawnBits[tile >> 3] |= uint8_t(1 << (tile & 7));
}
