// los.h: line of sight: whether the straight segment between two points passes through
// the map without meeting a solid wall, a ceiling or a floor.
#pragma once
#include <cstdint>

// 1 visible, 0 blocked; the form of the compatibility mode.
int32_t sectorCanSee(int32_t x1, int32_t y1, int32_t z1, int16_t sector1, int32_t x2, int32_t y2, int32_t z2,
                     int16_t sector2);
// The game's form (flat heights, walls from either side), whatever the mode.
int32_t sectorCanSeeOld(int32_t x1, int32_t y1, int32_t z1, int16_t sector1, int32_t x2, int32_t y2, int32_t z2,
                        int16_t sector2);
// The game's walk from the sector in entry 0 of the clip-sector list.
int32_t sectorCanSeeOldWalk(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int16_t sector2);
