// The game tic: the synthetic episode's bestiary (every creature kind and every pickup), the
// test kit's horde (120 creatures hunting the player, with sequences whose frames carry
// actions so they strike, cast and shoot) and, as the baseline, a room with the player alone,
// each run from its load for the same number of tics. The figure is the time of one tic
// ("per_tic"); the player is kept alive so the creatures go on hunting.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "containers.h"
#include "creature.h"
#include "episode.h"
#include "gameanim.h"
#include "gamedata.h"
#include "gameglobals.h"
#include "gamekit.h"
#include "levelload.h"
#include "log.h"
#include "player.h"
#include "seqfile.h"
#include "sequence.h"
#include "sprite.h"
#include "tiles.h"
#include "vfs.h"

namespace {

constexpr int32_t kTicsPerRun = 900;   // half a minute of play at 30 tics a second
// Level numbers of the files written beside the episode's own four.
constexpr int32_t kHordeLevel = 5, kEmptyLevel = 6;

void quiet(const char *, int32_t) {}

// The episode's group mounted from a folder that is current for the whole program, its tiles
// read, and the kit's two levels written beside it.
class Episode {
public:
    Episode()
    {
        logSetOutput(quiet);
        const Bytes group = grpFile(episodeMembers());
        folder_.dir().write(kEpisodeGroupName, group);
        folder_.dir().write(kEpisodeInfoName, episodeDescription(group));
        writeGameLevel(folder_.dir(), kHordeLevel, gameHordeLevel());
        writeGameLevel(folder_.dir(), kEmptyLevel, gameOpenLevel());
        gameTestReset();
        ScanGameData();
        SelectMainDataFile();
        if (chosenGroup < 0 || LoadGroupWithDependencies(chosenGroup) < 0) abort();
        loadpics("tiles%03i.art", 16 << 20);
        tileSizes_.assign(tileSizes, tileSizes + MAXTILES);
    }
    // The episode's own sequences, or the kit's with action frames (from a folder of their own).
    void useSequences(bool kit)
    {
        std::copy(tileSizes_.begin(), tileSizes_.end(), tileSizes);
        if (kit) {
            loadGameSequences(kitSequences_, gameActionSequenceOptions());
        } else {
            ResetSequences();
            LoadSequences();
            InitAnims();
        }
    }

private:
    GameLevelFolder       folder_;
    TempDir               kitSequences_;
    std::vector<TileSize> tileSizes_;
};

// The level from its load with player 0 at its start. The kit's levels are played as the
// creature tests play them: every tile 32 x 64 (set after the load, which would read them),
// so sprites have a height to meet and to see over.
void start(int32_t level, bool kit)
{
    static std::unique_ptr<Episode> episode = std::make_unique<Episode>();
    episode->useSequences(kit);
    gameTestReset();
    InitCreatureSetUp();
    nNextLevel = -1;
    if (LoadLevel(level) != 1) abort();
    if (kit)
        for (TileSize &t : tileSizes) t = {32, 64};
    gameStartPlayer();
    if (PlayerList[0].sprite < 0) abort();
}

int32_t creaturesLeft()
{
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxSprites; i++) {
        const SpriteRecord &s = sprites[i];
        if (s.statnum >= 99 && s.statnum <= 122 && s.statnum != 100 && (s.flags & 0x0101)) n++;
    }
    return n;
}

void runTics(benchmark::State &state, int32_t level, bool kit)
{
    int64_t tics = 0, hurt = 0;
    int32_t atStart = 0, atEnd = 0;
    for (auto _ : state) {
        state.PauseTiming();
        start(level, kit);
        atStart = creaturesLeft();
        state.ResumeTiming();
        for (int32_t i = 0; i < kTicsPerRun; i++) {
            runGameTics(1);
            hurt += PlayerList[0].health < 800;
            PlayerList[0].health = 800;
        }
        tics += kTicsPerRun;
        state.PauseTiming();
        atEnd = creaturesLeft();
        state.ResumeTiming();
    }
    state.counters["per_tic"] = benchmark::Counter(double(tics), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["creatures_start"] = atStart;
    state.counters["creatures_end"] = atEnd;
    state.counters["hurt_tics"] = benchmark::Counter(double(hurt), benchmark::Counter::kAvgIterations);
}

void BM_TicEmptyRoom(benchmark::State &state) { runTics(state, kEmptyLevel, true); }
void BM_TicBestiary(benchmark::State &state) { runTics(state, 4, false); }
void BM_TicHorde(benchmark::State &state) { runTics(state, kHordeLevel, true); }

BENCHMARK(BM_TicEmptyRoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicBestiary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicHorde)->Unit(benchmark::kMillisecond);

}  // namespace
