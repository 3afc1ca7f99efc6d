// Loading a full-size map (4096 sectors, 16384 walls, 16384 sprites) from memory, against
// copying the same records into the world arrays with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "log.h"
#include "map.h"
#include "mapfile.h"
#include "sprite.h"
#include "worldmap.h"

namespace {

// A 64 x 64 grid of square rooms, each joined to its right and lower neighbour, with
// four sprites in every room.
const std::vector<uint8_t> &bigMap()
{
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    worldTestReset();
    constexpr int32_t kSide = 64, kSize = 256;
    MapWorld world;
    for (int32_t gy = 0; gy < kSide; gy++)
        for (int32_t gx = 0; gx < kSide; gx++) {
            int32_t x = gx * kSize, y = gy * kSize;
            addSector({{{x, y}, {x + kSize, y}, {x + kSize, y + kSize}, {x, y + kSize}}});
        }
    // Walls run top, right, bottom, left; join right with the left wall of the next room
    // and bottom with the top wall of the room below.
    for (int32_t s = 0; s < sectorCount; s++) {
        int32_t gx = s % kSide, gy = s / kSide, first = sectors[s].firstwall;
        if (gx + 1 < kSide) {
            int32_t r = s + 1, a = first + 1, b = sectors[r].firstwall + 3;
            walls[a].nextwall = int16_t(b), walls[a].nextsector = int16_t(r);
            walls[b].nextwall = int16_t(a), walls[b].nextsector = int16_t(s);
        }
        if (gy + 1 < kSide) {
            int32_t d = s + kSide, a = first + 2, b = sectors[d].firstwall;
            walls[a].nextwall = int16_t(b), walls[a].nextsector = int16_t(d);
            walls[b].nextwall = int16_t(a), walls[b].nextsector = int16_t(s);
        }
    }
    world = mapWorldFromArrays();
    world.pos = {100, 100, 0};
    for (int32_t s = 0; s < sectorCount; s++)
        for (int32_t k = 0; k < 4; k++)
            world.sprites.push_back(mapTestSprite(walls[sectors[s].firstwall].x + 40 + k * 40,
                                                  walls[sectors[s].firstwall].y + 100, int16_t(s)));
    bytes = writeMapFile(world, 8);
    return bytes;
}

void BM_MapLoadBuffer(benchmark::State &state)
{
    const std::vector<uint8_t> &bytes = bigMap();
    Vec3    pos;
    int16_t ang, sect;
    for (auto _ : state) {
        int32_t r = mapLoadBuffer(bytes.data(), int32_t(bytes.size()), nullptr, 0, &pos, &ang, &sect);
        if (r != 0 || sectorCount != 4096 || wallCount != 16384 || spriteCount != 16384) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(sect);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MapLoadBuffer)->Unit(benchmark::kMillisecond);

// The floor: the records copied into place, nothing checked or linked.
void BM_MemcpyRecords(benchmark::State &state)
{
    const std::vector<uint8_t> &bytes = bigMap();
    for (auto _ : state) {
        const uint8_t *p = bytes.data() + 22;
        memcpy(sectors, p, 4096 * sizeof(SectorRecord));
        p += 4096 * sizeof(SectorRecord) + 2;
        memcpy(walls, p, 16384 * sizeof(WallRecord));
        p += 16384 * sizeof(WallRecord) + 2;
        memcpy(sprites, p, 16384 * sizeof(SpriteRecord));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyRecords)->Unit(benchmark::kMillisecond);

}  // namespace
