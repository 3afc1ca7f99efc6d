// clipmap_fuzz.cpp: clip maps from the input through the clip-map loader. The first byte
// picks the compatibility mode (bit 0) and whether the file is listed twice (bit 1); the
// rest is a map file. When shapes load, they are placed at sprites of every shaped tile
// in a plain room, and moves, rays and z ranges run around them.
#include <vector>

#include "clip.h"
#include "clipmap.h"
#include "engine.h"
#include "fuzz_common.h"
#include "hitscan.h"
#include "map.h"
#include "sprite.h"
#include "vfs.h"
#include "worldmap.h"
#include "zrange.h"

namespace {

void clearFiles()
{
    for (int32_t i = 0; i < clipMapFileCount; i++) free(clipMapFiles[i]);
    free(clipMapFiles);
    clipMapFiles = nullptr;
    clipMapFileCount = clipMapFileCapacity = 0;
}

// A room with one sprite of each shaped tile (both kinds, turned and flipped in turn).
void queryAround(uint8_t selector)
{
    worldTestReset();
    CompatMode mode((selector & 1) ? kCompatCurrent : kCompatGame);
    addSector({{{-20000, -20000}, {20000, -20000}, {20000, 20000}, {-20000, 20000}}}, -65536, 0);
    int32_t placedCount = 0;
    for (int32_t t = 0; t < kMaxTiles && placedCount < 8; t++) {
        if (clipMapTileShape[t] < 0) continue;
        for (int32_t k = 0; k < 2; k++) {
            int16_t const i = spriteInsert(0, 0);
            if (i < 0) return;
            SpriteRecord &s = sprites[i];
            s.x = -6000 + 3000 * placedCount, s.y = 3000 * k, s.z = -1024 * k;
            s.picnum = int16_t(t);
            s.flags = uint16_t(0x101 | (k ? 0x20 | 0x8 : 0) | ((placedCount & 1) ? 4 : 0) | ((t & 1) ? 0x80 : 0));
            s.ang = int16_t(placedCount * 300 + k * 512);
            s.xscale = uint8_t(32 + 16 * placedCount), s.yscale = uint8_t(64 - 4 * placedCount);
        }
        placedCount++;
    }
    for (int32_t p = 0; p < spriteCount; p++) {
        const SpriteRecord &s = sprites[p];
        for (int32_t d = 0; d < 4; d++) {
            int32_t const dx = (d & 1 ? 1 : -1) * (300 + 200 * d), dy = (d & 2 ? 1 : -1) * 250;
            Vec3    pos{s.x + dx, s.y + dy, s.z - 2048 * (d & 1)};
            int16_t sect = 0;
            clipMove(&pos, &sect, -dx * 2 * 16384, -dy * 2 * 16384, 64, 1024, 1024, 0x00010001);
            Vec3    eye{s.x + dx, s.y + dy, -4096};
            HitInfo hit{};
            clipHitscan(&eye, 0, -dx * 16, -dy * 16, d * 1000 - 1500, &hit, 0x01000141);
            int32_t c, ch, f, fh;
            Vec3    at{s.x + dx / 4, s.y + dy / 4, s.z - 4096};
            clipGetZRange(&at, 0, &c, &ch, &f, &fh, 128, 0x01000141);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t selector = fuzz::takeSelector(data, size);
    worldTestReset();
    mapLoadHook = nullptr;
    mapSaveHook = nullptr;
    clipMapLoading = 0;

    fuzz::writeFile("fuzz.map", data, size);
    clipMapAddFile("fuzz.map");
    if (selector & 2) clipMapAddFile("fuzz.map");
    if (clipMapLoad() == 0) queryAround(selector);
    clipMapReset();
    clearFiles();
    for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
    worldTestReset();
    return 0;
}
