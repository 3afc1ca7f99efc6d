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
int32_t                        voxelBytes[MAXVOXELS][MAXVOXMIPS];
uint8_t                        voxelLevelOk[MAXVOXELS][MAXVOXMIPS];

static constexpr int32_t kKvxPaletteBytes = 768;

static void voxelReleaseLevel(int32_t slot, int32_t level)
{
    voxelLocks[slot][level] = CACHE_LOCK_RELEASED;
    voxelData[slot][level] = nullptr;
    voxelBytes[slot][level] = 0;
    voxelLevelOk[slot][level] = 0;
}

static int32_t readInt32(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
static int32_t readInt16(const uint8_t *p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

int32_t voxelCheckLevel(const uint8_t *level, int32_t bytes)
{
    if (!level || bytes < kVoxelHeaderBytes) return -1;
    int32_t const xsize = readInt32(level), ysize = readInt32(level + 4), zsize = readInt32(level + 8);
    if (xsize < 1 || xsize > kVoxelMaxCells || ysize < 1 || ysize > kVoxelMaxCells || zsize < 0) return -1;
    int64_t const columns = kVoxelHeaderBytes, cells = columns + 4 * int64_t(xsize + 1);
    if (cells + 2 * int64_t(xsize) * (ysize + 1) > bytes) return -1;
    for (int32_t x = 0; x < xsize; ++x) {
        int64_t const base = columns + readInt32(level + columns + 4 * x);
        const uint8_t *const offsets = level + cells + 2 * int64_t(x) * (ysize + 1);
        for (int32_t y = 0; y < ysize; ++y) {
            int64_t p = base + readInt16(offsets + 2 * y), end = base + readInt16(offsets + 2 * y + 2);
            if (end < p) return -1;
            if (p == end) continue;   // an empty cell: its offsets are never followed
            if (p < 0 || end > bytes) return -1;
            while (p < end) {
                if (p + 3 > end || level[p + 1] == 0 || p + 3 + level[p + 1] > end) return -1;
                p += 3 + level[p + 1];
            }
        }
    }
    return 0;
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
        voxelBytes[slot][level] = n;
        voxelLevelOk[slot][level] = voxelCheckLevel(voxelData[slot][level], n) == 0;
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
