// voxel.h: voxel models tied to tile numbers; the mip levels of each model live in the tile
// cache, locked for as long as the model is defined.
#pragma once
#include <array>
#include <cstdint>

#include "tiles.h"

constexpr int32_t MAXVOXELS = 1024;
constexpr int32_t MAXVOXMIPS = 5;

extern std::array<int16_t, MAXTILES>  tileVoxels;   // slot per tile, -1 none
extern uint8_t                       *voxelData[MAXVOXELS][MAXVOXMIPS];
extern uint8_t                        voxelLocks[MAXVOXELS][MAXVOXMIPS];
extern std::array<int32_t, MAXVOXELS> voxelScales;  // 65536 = 1.0
extern uint8_t                        voxelFlagBits[MAXVOXELS / 8];

int32_t voxelLoadKvx(int32_t slot, const char *name);  // 0, or -1
void    voxelUndefine(int32_t tile);
