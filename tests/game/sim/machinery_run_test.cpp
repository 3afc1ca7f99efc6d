// machinery_run_test.cpp: a level with every kind of machinery run for 1000 tics twice from
// a fresh load, with the same uses at the same tics: the per-tic state hashes must agree,
// and the machinery must really have moved for the comparison to mean anything.
#include <set>
#include <vector>

#include "channels.h"
#include "elevator.h"
#include "game_fixture.h"
#include "levelload.h"
#include "lighting.h"
#include "traps.h"

namespace {

class MachineryRunTest : public GameTest {
protected:
    GameLevelFolder folder;

    struct Run {
        std::vector<uint64_t> hashes;
        std::set<int32_t>     doorHeights, crusherHeights, liftHeights;
        int32_t               slideMoves = 0;
    };

    Run run()
    {
        gameTestReset();
        writeGameLevel(folder.dir(), 1, gameMachineryLevel());
        EXPECT_EQ(LoadLevel(1), 1);
        Run r;
        const int16_t hubWall = sectors[0].firstwall;
        int32_t       lastSlideX = walls[sectors[6].firstwall].x;
        runGameTics(1000, [&](int32_t tic) {
            // Uses between the tics: the door every 150 tics, the hub's wall switch every 90
            // (it drives the traps, the face and the slide on key 9).
            if (tic % 150 == 10) runlist_SendMessage(sectors[1].tag - 1, kMessageUse | 0);
            if (tic % 90 == 5 && walls[hubWall].tag > 0) runlist_SendMessage(walls[hubWall].tag - 1, kMessageUse | 0);
            if (tic % 200 == 20) runlist_SendMessage(sectors[4].tag - 1, kMessageStand | 0);
            r.hashes.push_back(gameStateHash());
            r.doorHeights.insert(sectors[1].ceilingz);
            r.crusherHeights.insert(sectors[3].ceilingz);
            r.liftHeights.insert(sectors[2].floorz);
            const int32_t x = walls[sectors[6].firstwall].x;
            r.slideMoves += x != lastSlideX;
            lastSlideX = x;
        });
        return r;
    }
};

TEST_F(MachineryRunTest, ThousandTicsTwiceGiveTheSameHashes)
{
    const Run a = run();
    const auto regionsA = gameStateRegions();
    const Run b = run();
    ASSERT_EQ(a.hashes.size(), 1000u);
    for (size_t i = 0; i < a.hashes.size(); i++) {
        if (a.hashes[i] == b.hashes[i]) continue;
        const auto regionsB = gameStateRegions();
        for (size_t k = 0; k < regionsA.size(); k++)
            EXPECT_EQ(regionsA[k].second, regionsB[k].second) << regionsA[k].first;
        FAIL() << "hashes differ from tic " << i;
    }
    // The run did something: every mechanism moved and the state kept changing.
    EXPECT_GT(a.doorHeights.size(), 40u);
    EXPECT_GT(a.crusherHeights.size(), 10u);
    EXPECT_GT(a.liftHeights.size(), 3u);
    EXPECT_GT(a.slideMoves, 5);
    EXPECT_GT(std::set<uint64_t>(a.hashes.begin(), a.hashes.end()).size(), 900u);
    EXPECT_EQ(nElevatorCount, 4);
    EXPECT_EQ(nTrapCount, 2);
    EXPECT_GT(nFlowCount, 2);
}

}  // namespace
