// Clip moves per second on the 200-room maze with 64 sprites of every kind, in both
// compatibility modes, against the baseline of one plain pass that crosses the move with
// every wall of the map (what any clipping must at least beat once the map grows).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "clip.h"
#include "engine.h"
#include "intersect.h"
#include "renderkit.h"
#include "sprite.h"
#include "tiles.h"
#include "worldmap.h"

namespace {

struct Move { Vec3 pos; int16_t sect; int32_t xv, yv; };

const std::vector<Move> &mazeMoves()
{
    static std::vector<Move> moves;
    if (!moves.empty()) return moves;
    renderKitMaze(20, 10, 1);
    tileSizes[1] = {32, 64};
    std::mt19937 rng(2);
    const uint16_t kinds[] = {1, 0x11, 0x21, 0x31};
    for (int32_t i = 0; i < 64; i++) {
        int16_t const s = int16_t(rng() % uint32_t(sectorCount));
        int16_t const p = spriteInsert(s, 0);
        SpriteRecord &spr = sprites[p];
        spr.x = walls[sectors[s].firstwall].x + 200 + int32_t(rng() % 600);
        spr.y = walls[sectors[s].firstwall].y + 200 + int32_t(rng() % 600);
        spr.z = -4000, spr.flags = kinds[i % 4], spr.picnum = 1, spr.xscale = spr.yscale = 64, spr.clipdist = 32;
        spr.ang = int16_t(rng() % 2048);
        if ((spr.flags & 0x30) == 0x30) spr.xoffset = 40;
    }
    for (int32_t i = 0; i < 4096; i++) {
        int16_t const s = int16_t(rng() % uint32_t(sectorCount));
        Vec3 const pos{walls[sectors[s].firstwall].x + 150 + int32_t(rng() % 700),
                       walls[sectors[s].firstwall].y + 150 + int32_t(rng() % 700), -4000};
        moves.push_back({pos, s, (int32_t(rng() % 1024) - 512) << 14, (int32_t(rng() % 1024) - 512) << 14});
    }
    return moves;
}

void BM_ClipMove(benchmark::State &state)
{
    const std::vector<Move> &moves = mazeMoves();
    CompatMode mode(int32_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        Move m = moves[i++ & 4095];
        benchmark::DoNotOptimize(clipMove(&m.pos, &m.sect, m.xv, m.yv, 164, 1024, 1024, 0x00010001));
        benchmark::DoNotOptimize(m.pos);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ClipMove)->Arg(kCompatGame)->Arg(kCompatCurrent);

// Baseline: the move's segment against every wall of the map, keeping the nearest crossing.
void BM_EveryWallCrossing(benchmark::State &state)
{
    const std::vector<Move> &moves = mazeMoves();
    CompatMode mode(kCompatCurrent);
    size_t i = 0;
    for (auto _ : state) {
        const Move &m = moves[i++ & 4095];
        int32_t gx = m.pos.x + (m.xv >> 14), gy = m.pos.y + (m.yv >> 14), best = -1;
        for (int32_t w = 0; w < wallCount; w++) {
            const WallRecord &a = walls[w], &b = walls[a.nextpoint];
            int32_t ix, iy, iz;
            if (segmentIntersect(m.pos.x, m.pos.y, 0, gx, gy, 0, a.x, a.y, b.x, b.y, &ix, &iy, &iz))
                gx = ix, gy = iy, best = w;
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EveryWallCrossing);

}  // namespace
