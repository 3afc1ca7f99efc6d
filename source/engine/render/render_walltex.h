// render_walltex.h: a wall part's texture (tile, flags, panning, shade, palette) and its
// vertical mapping (period, step per height unit, origin at the eye).
#pragma once
#include <cstdint>

#include "world.h"

void classicSetupWallTexture(const WallRecord *wall, int32_t tile);
// Must follow classicSetupWallTexture. The texture is pinned to firstZ, or to secondZ when
// the wall has flag 0x04.
void classicSetupWallSteps(const WallRecord *wall, int32_t visibility, int32_t firstZ, int32_t secondZ);
