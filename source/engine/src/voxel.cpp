// voxel.cpp: KVX voxel files loaded into numbered slots. The mip levels are kept as stored
// for the renderer, each in a cache block locked at 255 until the voxel is removed.
#include "voxel.h"

#include <cstring>

#include "cache1d.h"
#include "filebuf.h"
#include "vfs.h"

static constexpr std::array<int16_t, MAXTILES> noVoxels()
{
    std::array<int16_t, MAXTILES> a{};
    a.fill(-1);
    return a;
}
static constexpr std::array<int32_t, MAXVOXELS> unitScales()
{
    std::array<int32_t, MAXVOXELS> a{};
    a.fill(65536);
    return a;
}

std::array<int16_t, MAXTILES>  tileVoxels = noVoxels();
uint8_t                       *voxelData[MAXVOXELS][MAXVOXMIPS];
uint8_t                        voxelLocks[MAXVOXELS][MAXVOXMIPS];
std::array<int32_t, MAXVOXELS> voxelScales = unitScales();
uint8_t                        voxelFlagBits[MAXVOXELS / 8];

static constexpr int32_t kKvxPaletteBytes = 768;

static void voxelReleaseLevel(int32_t slot, int32_t level)
{
    voxelLocks[slot][level] = CACHE_LOCK_RELEASED;
    voxelData[slot][level] = nullptr;
}

int32_t voxelLoadKvx(int32_t slot, const char *name)
{
    if (uint32_t(slot) >= uint32_t(MAXVOXELS)) return -1;
    int32_t handle = vfsOpen(name, 0);
    if (handle < 0) return -1;

    // Every level is a 32-bit byte count and that many bytes, before the closing palette. A
    // count that is negative or runs past the bytes left means the file is damaged: what this
    // call loaded is released and the load fails.
    int64_t levelBytes = int64_t(vfsLength(handle)) - kKvxPaletteBytes;
    int64_t total = 0;
    int32_t level = 0, result = 0;
    for (; level < MAXVOXMIPS; level++) {
        int32_t n = 0;
        int64_t left = levelBytes - total - 4;
        if (left < 0 || vfsRead(handle, &n, 4) != 4 || n < 0 || n > left) {
            result = -1;
            break;
        }
        // The level is read before the cache gives it room: a container that claims more than
        // it holds costs only the bytes that arrive.
        FileBuffer bytes;
        if (fileReadPart(handle, n, &bytes) != FILEBUF_OK) {
            fileBufferFree(&bytes);
            result = -1;
            break;
        }
        voxelLocks[slot][level] = CACHE_LOCK_PERMANENT;
        tileCache.allocateBlock(reinterpret_cast<void **>(&voxelData[slot][level]), n, &voxelLocks[slot][level]);
        if (n > 0) memcpy(voxelData[slot][level], bytes.data, size_t(n));
        fileBufferFree(&bytes);
        total += int64_t(n) + 4;
        if (total >= levelBytes) break;
    }
    vfsClose(handle);
    if (result < 0)
        while (--level >= 0) voxelReleaseLevel(slot, level);
    return result;
}

void voxelUndefine(int32_t tile)
{
    if (uint32_t(tile) >= uint32_t(MAXTILES)) return;
    int32_t slot = tileVoxels[tile];
    if (slot < 0) return;
    for (int32_t level = 0; level < MAXVOXMIPS; level++) voxelReleaseLevel(slot, level);
    voxelScales[slot] = 65536;
    voxelFlagBits[slot >> 3] &= uint8_t(~(1 << (slot & 7)));
    tileVoxels[tile] = -1;
}
