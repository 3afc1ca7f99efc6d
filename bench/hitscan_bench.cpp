// Hitscans and z-range queries per second on the 200-room maze, in both compatibility
// modes, against the baseline of one plain pass that crosses the shot's first 16384 units
// with every wall of the map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine.h"
#include "hitscan.h"
#include "intersect.h"
#include "renderkit.h"
#include "worldmap.h"
#include "zrange.h"

namespace {

struct Query { Vec3 pos; int16_t sect; int32_t vx, vy, vz; };

// The maze is built and the queries are filled only on the first call; later calls return the same
// 4096 queries, so every benchmark here shares one world.
const std::vector<Query> &mazeQueries()
{
    static std::vector<Query> queries;
    if (!queries.empty()) return queries;
    renderKitMaze(20, 10, 1);
    std::mt19937 rng(5);
    for (int32_t i = 0; i < 4096; i++) {
        int16_t const s = int16_t(rng() % uint32_t(sectorCount));
        const SectorRecord &sec = sectors[s];
        // Each start lies 20 to 1003 units from the corner at the sector's first wall, at a height
        // halfway between its ceiling and floor.
        Vec3 const pos{walls[sec.firstwall].x + 20 + int32_t(rng() % 984), walls[sec.firstwall].y + 20 + int32_t(rng() % 984),
                       (sec.ceilingz + sec.floorz) / 2};
        // The angle takes 2048 steps around the circle, the horizontal vector is 16384 long, and
        // vz lies between -10000 and 10000.
        double const a = (rng() % 2048) * M_PI / 1024;
        queries.push_back({pos, s, int32_t(16384 * std::cos(a)), int32_t(16384 * std::sin(a)),
                           int32_t(rng() % 20001) - 10000});
    }
    return queries;
}

void BM_Hitscan(benchmark::State &state)
{
    const std::vector<Query> &queries = mazeQueries();
    CompatMode mode(int32_t(state.range(0)));
    size_t i = 0;
    HitInfo hit{};
    for (auto _ : state) {
        // i & 4095 cycles through the 4096 queries, since 4096 is a power of two.
        const Query &q = queries[i++ & 4095];
        benchmark::DoNotOptimize(clipHitscan(&q.pos, q.sect, q.vx, q.vy, q.vz, &hit, 0x01000040));
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Hitscan)->Arg(kCompatGame)->Arg(kCompatCurrent);

void BM_ZRange(benchmark::State &state)
{
    const std::vector<Query> &queries = mazeQueries();
    CompatMode mode(int32_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const Query &q = queries[i++ & 4095];
        int32_t c, ch, f, fh;
        // The four results are summed so that one value is kept from being optimised away.
        clipGetZRange(&q.pos, q.sect, &c, &ch, &f, &fh, 128, 0x00010001);
        benchmark::DoNotOptimize(c + ch + f + fh);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ZRange)->Arg(kCompatGame)->Arg(kCompatCurrent);

// Baseline: the shot as a segment against every wall of the map, keeping the nearest.
void BM_EveryWallShot(benchmark::State &state)
{
    const std::vector<Query> &queries = mazeQueries();
    CompatMode mode(kCompatCurrent);
    size_t i = 0;
    for (auto _ : state) {
        const Query &q = queries[i++ & 4095];
        // The goal starts 16384 units out; each crossing moves it to the hit point, so a later
        // wall only counts if it crosses nearer. At the end, best holds the nearest wall, or -1 if
        // none.
        int32_t gx = q.pos.x + q.vx, gy = q.pos.y + q.vy, best = -1;
        for (int32_t w = 0; w < wallCount; w++) {
            // A wall runs from its own point to its nextpoint's.
            const WallRecord &a = walls[w], &b = walls[a.nextpoint];
            int32_t ix, iy, iz;
            // Both ends have z 0, so only the plan view is crossed.
            if (segmentIntersect(q.pos.x, q.pos.y, 0, gx, gy, 0, a.x, a.y, b.x, b.y, &ix, &iy, &iz))
                gx = ix, gy = iy, best = w;
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EveryWallShot);

}  // namespace
