// worldobjects_run_test.cpp: the last level with every world object, run for 300 tics with the
// same shots and shoves at the same tics: the per-tic state hashes agree between two runs and
// do not depend on how many frames (energy-tile animations) were drawn between the tics.
#include <set>
#include <vector>

#include "bullet.h"
#include "energy.h"
#include "energytiles.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "levelload.h"
#include "movesector.h"
#include "objects.h"
#include "runlist.h"
#include "status.h"
#include "tiles.h"

namespace {

// Each call to run resets the game and reloads level 20, so the three runs compared below share no
// state and differ only in how many energy-tile frames are drawn per tic.
class WorldObjectsRunTest : public GameTest {
protected:
    GameLevelFolder folder;

    // Besides the per-tic hashes, a run keeps the largest spark count seen, the number of tics in
    // which push block 1 moved in x or sector 7's floor changed, and the state regions after tic 0
    // and at the end for naming a mismatch.
    struct Run {
        std::vector<uint64_t> hashes;
        int32_t               maxSparks = 0, trailMoves = 0, bobMoves = 0;
        std::vector<std::pair<std::string, uint64_t>> regions, first;
    };

    Run run(int32_t framesPerTic)
    {
        gameTestReset();
        loadpics("tiles%03i.art", 1 << 20);
        writeGameLevel(folder.dir(), 20, gameWorldObjectsLevel());
        EXPECT_EQ(LoadLevel(20), 1);
        StartLastLevelCountdown();
        EXPECT_NE(tileCreate(3604, 64, 64), nullptr);
        EXPECT_NE(tileCreate(3605, 64, 64), nullptr);
        // The energy bits are set to the same value on every run, so any later divergence cannot
        // come from this seed.
        energyBits = {0x41C6167Eu, 31};
        Run           r;
        // These baselines are updated each tic, so the counters count tics with a change, not the
        // size of the movement.
        int32_t       lastX = PushBlocks[1].x, lastFloor = sectors[7].floorz;
        const int32_t tower3 = sectors[3].extra, tower4 = sectors[4].extra;
        // Scripted events come at fixed tics: a light hit on tower3 at a set impact point at tic
        // 3, heavier hits at 10, 20 and 40, one point to object 4 at 30, and sector 1 pushed
        // during tics 50 to 59.
        runGameTics(300, [&](int32_t tic) {
            if (tic == 3) {
                nLastBulletHitSector = 0, nLastBulletHitX = 2000, nLastBulletHitY = 2600, nLastBulletHitZ = -512;
                runlist_DamageSprite(tower3, 100, 2);
            }
            if (tic == 10) runlist_DamageSprite(tower3, 0, 100);
            if (tic == 20) runlist_DamageSprite(ObjectList[0].sprite, -1, 120);
            if (tic == 30) runlist_DamageSprite(ObjectList[4].sprite, -1, 1);
            if (tic == 40) runlist_DamageSprite(tower4, 0, 100);
            if (tic >= 50 && tic < 60) {
                int32_t vx = 0, vy = 0;
                MoveSector(1, 512, &vx, &vy);
            }
            for (int32_t f = 0; f < framesPerTic; f++) AnimateEnergyTile();
            // The hash is taken after the frames are drawn, so frame-dependent state would show in
            // the same tic's hash.
            r.hashes.push_back(gameStateHash());
            if (tic == 0) r.first = gameStateRegions();
            r.maxSparks = std::max<int32_t>(r.maxSparks, nSparkCount);
            r.trailMoves += PushBlocks[1].x != lastX;
            r.bobMoves += sectors[7].floorz != lastFloor;
            lastX = PushBlocks[1].x, lastFloor = sectors[7].floorz;
        });
        r.regions = gameStateRegions();
        // The hit sector goes back to -1 so the scripted impact does not carry into the next run.
        nLastBulletHitSector = -1;
        return r;
    }
};

TEST_F(WorldObjectsRunTest, SameHashesTwiceAndWhateverTheFrameRate)
{
    const Run a = run(0);
    const Run b = run(0);
    const Run c = run(3);
    ASSERT_EQ(a.hashes.size(), 300u);
    for (const Run *other : {&b, &c}) {
        for (size_t i = 0; i < a.hashes.size(); i++) {
            // At the first differing tic the regions are compared to report which differ, then
            // FAIL ends the test.
            if (a.hashes[i] == other->hashes[i]) continue;
            for (size_t k = 0; k < a.first.size(); k++)
                EXPECT_EQ(a.first[k].second, other->first[k].second) << a.first[k].first;
            for (size_t k = 0; k < a.regions.size(); k++)
                EXPECT_EQ(a.regions[k].second, other->regions[k].second) << a.regions[k].first;
            FAIL() << "hashes differ from tic " << i << (other == &c ? " with frames drawn" : "");
        }
    }
    // The run did something: sparks lived (the plasma was drawn), the trail and the bob moved,
    // the state kept changing.
    EXPECT_GT(a.maxSparks, 0);
    EXPECT_GT(a.trailMoves, 20);
    EXPECT_GT(a.bobMoves, 200);
    EXPECT_GT(std::set<uint64_t>(a.hashes.begin(), a.hashes.end()).size(), 290u);
    EXPECT_EQ(nTowerCount, 2);
}

}  // namespace
