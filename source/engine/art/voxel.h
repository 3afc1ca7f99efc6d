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
// Bytes each loaded level holds, and 1 where the level passed voxelCheckLevel: the renderer
// draws only checked levels.
extern int32_t                        voxelBytes[MAXVOXELS][MAXVOXMIPS];
extern uint8_t                        voxelLevelOk[MAXVOXELS][MAXVOXMIPS];

// Cells a level may have along x and y: the renderer's per-level step tables hold one
// entry more.
constexpr int32_t kVoxelMaxCells = 263;
// Byte offsets of a level's header fields and tables.
constexpr int32_t kVoxelHeaderBytes = 24;

// 0 when the bytes hold a drawable level: a header with sizes of 1..kVoxelMaxCells cells
// along x and y (z 0 or more), both offset tables inside the bytes, and every cell's slabs
// (non-decreasing offsets, each slab with at least one colour) ending inside them; else -1.
int32_t voxelCheckLevel(const uint8_t *level, int32_t bytes);

int32_t voxelLoadKvx(int32_t slot, const char *name);  // 0, or -1
void    voxelUndefine(int32_t tile);
