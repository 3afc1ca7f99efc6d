// beasts_run_test.cpp: an arena with one creature of every kind built from its map sprite and
// the player moving, turning, firing and changing weapons on a script, with hits and blasts
// dealt between the tics: 3000 tics must give the same per-tic state hash in two runs, and
// with 0, 1 or 3 drawing passes after every tic (drawing does not change the simulation).
#include <set>
#include <vector>

#include "beast_fixture.h"
#include "chunks.h"
#include "gameglobals.h"
#include "queen.h"
#include "wasp.h"
#include "weapons.h"

namespace {

constexpr int32_t kTics = 3000;

struct RunResult {
    std::vector<uint64_t> hashes;
    int32_t               queenStage = 0, wasps = 0, creaturesAtStart = 0, chunkCount = 0;
    bool                  headSeen = false;
    std::vector<std::pair<std::string, uint64_t>> regions;   // at regionTic
    int32_t                                       regionsAt = -1;
};

class BeastsRunTest : public BeastTest {
protected:
    int32_t regionTic = -1;   // a run keeps the regions of this tic, to name what differs

    RunResult run(int32_t drawPasses)
    {
        gameTestReset();
        start(beastArena(), 4096, 4096, 0);
        RunResult r;
        r.creaturesAtStart = nCreaturesLeft;
        GiveAllWeapons(0);
        runGameTics(kTics, [&](int32_t tic) {
            // The script: walk in a slow circle, turn, hold fire in bursts, change weapon.
            PlayerInput &in = aPlayerInputs[0];
            in.xVelocity   = (tic / 100) % 2 ? 20000 : -20000;
            in.yVelocity   = (tic / 150) % 2 ? 15000 : -15000;
            in.angleChange = ((tic / 60) % 3 - 1) << 18;
            in.buttons     = (tic % 40) < 25 ? kButtonFire : 0;
            if (tic % 250 == 0) ChangePlayerWeapon(0, (tic / 250) % 7);
            if (tic % 100 == 0 && PlayerList[0].health > 0) PlayerList[0].health = 800;
            hitBeasts(tic);
            // The tic's state, then the frames drawn from it before the next tic.
            r.hashes.push_back(gameStateHash());
            if (r.regionsAt < 0 && tic == regionTic) r.regions = gameStateRegions(), r.regionsAt = tic;
            for (int32_t p = 0; p < drawPasses; p++) drawPass();
            r.headSeen = r.headSeen || QueenHead.sprite >= 0;
        });
        r.queenStage = QueenList[0].stage;
        r.wasps      = WaspCount();
        r.chunkCount = nChunkCount;
        return r;
    }

    // The first tic whose hashes differ, -1 when none.
    static int32_t firstDifference(const RunResult &a, const RunResult &b)
    {
        for (size_t i = 0; i < a.hashes.size() && i < b.hashes.size(); i++)
            if (a.hashes[i] != b.hashes[i]) return int32_t(i);
        return a.hashes.size() == b.hashes.size() ? -1 : 0;
    }
    // Runs both again, keeping the regions at the first differing tic, and names them.
    void explain(int32_t tic, int32_t passesA, int32_t passesB, const char *what)
    {
        regionTic = tic;
        const RunResult a = run(passesA), b = run(passesB);
        for (size_t k = 0; k < a.regions.size() && k < b.regions.size(); k++)
            EXPECT_EQ(a.regions[k].second, b.regions[k].second) << what << ": " << a.regions[k].first;
        FAIL() << what << ": hashes differ from tic " << tic;
    }
};

TEST_F(BeastsRunTest, TwoRunsGiveTheSameHashes)
{
    const RunResult a = run(0);
    const RunResult b = run(0);
    ASSERT_EQ(a.hashes.size(), size_t(kTics));
    const int32_t differs = firstDifference(a, b);
    if (differs >= 0) explain(differs, 0, 0, "second run");
    // The run did something: the creatures were built, fought, died and bred.
    EXPECT_EQ(a.creaturesAtStart, 14) << "every kind but the rats counts";
    EXPECT_GE(a.queenStage, 1);
    EXPECT_GT(a.chunkCount, 0);
    EXPECT_GT(std::set<uint64_t>(a.hashes.begin(), a.hashes.end()).size(), size_t(kTics) * 9 / 10);
}

// Drawing (one pass, or three, after every tic) leaves the simulation as it was.
class BeastsDrawTest : public BeastsRunTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(BeastsDrawTest, DrawingDoesNotChangeTheSimulation)
{
    const int32_t   passes = GetParam();
    const RunResult none   = run(0);
    const RunResult drawn  = run(passes);
    const int32_t   differs = firstDifference(none, drawn);
    if (differs >= 0) explain(differs, 0, passes, "drawing passes");
}

INSTANTIATE_TEST_SUITE_P(Passes, BeastsDrawTest, ::testing::Values(1, 3));

}  // namespace
