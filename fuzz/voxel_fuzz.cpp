// voxel_fuzz.cpp: KVX voxel files loaded into a slot of a fresh tile cache; every level that
// loaded is read back, then the slot is released.
#include "cache1d.h"
#include "containers_common.h"
#include "fuzz_common.h"
#include "voxel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    fuzz::writeFile("fuzz.kvx", data, size);
    // One cache for the whole run: a released slot's blocks are evicted as new ones need room.
    static const int32_t once = loadpics("none%03i.art", 1 << 20);
    (void)once;

    const int32_t slot = 7;
    if (voxelLoadKvx(slot, "fuzz.kvx") == 0) {
        for (int32_t level = 0; level < MAXVOXMIPS; level++) {
            const uint8_t *p = voxelData[slot][level];
            if (!p) continue;
            uintptr_t at = reinterpret_cast<uintptr_t>(p);
            if (at < tileCache.base || at >= tileCache.base + uint64_t(tileCache.size)) abort();
            volatile uint8_t first = p[0];
            (void)first;
        }
    }
    tileVoxels[100] = int16_t(slot);
    voxelUndefine(100);
    fuzz::resetFilesystem();
    return 0;
}
