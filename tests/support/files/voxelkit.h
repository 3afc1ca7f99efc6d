// voxelkit.h: voxel models for tests: a grid of coloured cells written as one KVX level
// (column offsets, cell offsets, slabs with their visible faces), and installing such a
// level into a voxel slot as the loader would.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

struct VoxelKitModel {
    int32_t xsize = 0, ysize = 0, zsize = 0;
    int32_t xpivot = 0, ypivot = 0, zpivot = 0;   // 1/256 cell
    std::vector<uint8_t> cells;                   // colour per cell, 255 empty; x, then y, then z
    uint8_t at(int32_t x, int32_t y, int32_t z) const
    {
        if (x < 0 || y < 0 || z < 0 || x >= xsize || y >= ysize || z >= zsize) return 255;
        return cells[size_t((x * ysize + y) * zsize + z)];
    }
};

// A model of the given size whose cell colours come from colour(x, y, z) (255: empty);
// the pivot is the centre of the footprint, and the model stands on the sprite's z.
VoxelKitModel voxelKitModel(int32_t xsize, int32_t ysize, int32_t zsize,
                            const std::function<uint8_t(int32_t, int32_t, int32_t)> &colour);
// The KVX bytes of one level: runs of filled cells in z become slabs, each with the faces
// that border empty cells.
std::vector<uint8_t> voxelKitLevel(const VoxelKitModel &m);
// Puts level bytes into slot's level 0 (the bytes must outlive the use) and checks them
// as the loader does; the check's result.
int32_t voxelKitInstall(int32_t slot, std::vector<uint8_t> &level);
