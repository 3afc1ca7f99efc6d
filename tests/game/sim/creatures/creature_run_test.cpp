// creature_run_test.cpp: a level with one creature of each kind and a player played from a
// script, hurt and blasted at fixed tics, run for 3000 tics twice from a fresh load: the
// per-tic state hashes must agree, and the creatures must really have lived for the
// comparison to mean anything.
#include <set>
#include <utility>
#include <vector>

#include "anubis.h"
#include "creature_fixture.h"
#include "fish.h"
#include "lion.h"
#include "mummy.h"
#include "scorp.h"
#include "setcreature.h"
#include "spider.h"

namespace {

// Runs one scripted level twice from a fresh reset and requires the per-tic state hashes of the
// two runs to match. run() resets the game, puts loggingHandler in slot 0 of the handler table,
// and loads level() with eight placed creatures and a fixed list of sequence events. It then
// drives 3000 tics of scripted player input. Every 97 tics it hits one creature in turn, and every
// 331 tics it blasts one. On each tic it records the state hash, the creature count and every
// (statnum, action) pair in use. The test compares the two Runs tic by tic and then checks that
// each kind changed action and that the count moved.
class CreatureRunTest : public CreatureTest {
protected:
    // What one run observes. hashes holds one entry per tic, in order. The two sets keep only
    // distinct values, so a pair or a count seen on many tics is stored once.
    struct Run {
        std::vector<uint64_t>              hashes;
        std::set<std::pair<int32_t, int32_t>> kindActions;   // (statnum, action) seen
        std::set<int32_t>                  creatureCounts;
    };

    static MapWorld level()
    {
        MapWorld w = gameCreatureLevel();
        struct Placed {
            int16_t tag, sector;
            int32_t x, y;
        };
        // By the dispatcher test in creature_test.cpp these tags make two anubis (100, 118), a
        // mummy (101), a lion (102), a spider (105), a fish (106), a set (111) and a scorp (112).
        // That gives eight creatures, the count expected at 59.
        const Placed kPlaced[] = {{100, 0, 1500, 1500}, {118, 0, 1500, 6500}, {101, 0, 3000, 7000},
                                  {102, 0, 6500, 6500}, {105, 0, 4000, 2000}, {106, 1, 10000, 2000},
                                  {111, 0, 2000, 4000}, {112, 0, 6500, 1500}};
        for (const Placed &p : kPlaced) {
            SpriteRecord s = mapTestSprite(p.x, p.y, p.sector);
            // Every sprite gets tag2 7. The only sector-1 sprite, the fish, is lifted to z 4000
            // and the rest stand at z 0.
            s.tag = p.tag, s.tag2 = 7, s.z = p.sector ? 4000 : 0;
            w.sprites.push_back(s);
        }
        return w;
    }

    Run run()
    {
        gameTestReset();
        // The handler is installed after gameTestReset, so both runs start with the same table.
        RunHandlerTable[0] = loggingHandler;
        // The player starts at 4096, 4096. The event list is built the same way in both runs, so
        // only the simulation itself can make the hashes differ.
        start(level(), 4096, 4096, 0, events({{kSeqAnubis, 16, 1, 0x80}, {kSeqAnubis, 24, 2, 0x80}, {kSeqMummy, 16, 0, 0x80},
                                              {kSeqMummy, 24, 0, 0x80}, {kSeqLion, 10, 1, 0x80}, {kSeqSpider, 32, 1, 0x80},
                                              {kSeqSet, 9, 1, 0x80}, {kSeqSet, 0, 2, 0x10}, {kSeqSet, 45, 1, 0x80},
                                              {kSeqSet, 72, 1, 0x80}, {kSeqScorp, 29, 1, 0x80}, {kSeqScorp, 19, 1, 0x80}}));
        // Zeroing the tic count after start gives both runs the same origin for the tic-driven
        // script below.
        nGameTicCount = 0;
        std::vector<int32_t> creatures;
        // Every sprite slot with a statnum from 99 to 122, except 100, is taken as a creature. The
        // indices are fixed here, before any damage, so the rotation below always picks from the
        // same eight.
        for (int32_t i = 0; i < kMaxSprites; i++)
            if (sprites[i].statnum >= 99 && sprites[i].statnum <= 122 && sprites[i].statnum != 100) creatures.push_back(i);
        EXPECT_EQ(creatures.size(), 8u);
        Run r;
        runGameTics(3000, [&](int32_t tic) {
            // The player walks to and fro and turns.
            PlayerInput &in = aPlayerInputs[0];
            // x velocity flips sign every 150 tics: tics 0 to 149 go at -0x30000 and tics 150 to
            // 299 at +0x30000. y velocity flips every 220 tics, and the player turns during the
            // first 40 tics of each 300.
            in.xVelocity = (tic / 150) % 2 ? 0x30000 : -0x30000;
            in.yVelocity = (tic / 220) % 2 ? 0x20000 : -0x20000;
            in.angleChange = (tic % 300) < 40 ? 12 << 16 : 0;
            // The player's shots, and blasts among the creatures.
            if (tic % 97 == 3) {
                // On tic 3 the hit goes to creature 0, on tic 100 to creature 1, and so on around
                // all eight. A sprite whose statnum is not below kMaxStatus is skipped.
                const int32_t c = creatures[size_t(tic / 97) % creatures.size()];
                if (sprites[c].statnum < kMaxStatus) runlist_DamageSprite(c, player(), 90);
            }
            if (tic % 331 == 7) {
                // On tic 7 the blast is centred on creature 0, on tic 338 on creature 1, with the
                // same statnum guard.
                const int32_t c = creatures[size_t(tic / 331) % creatures.size()];
                if (sprites[c].statnum < kMaxStatus) runlist_RadialDamage(c, 150, 20);
            }
            r.hashes.push_back(gameStateHash());
            r.creatureCounts.insert(nCreaturesLeft);
            // Anubis, lion, set and scorp records are read from the top of their lists (79, 39, 9,
            // 4 downward), because those pools hand out records counting down. Mummy, fish and
            // spider pools count up from 0.
            for (int32_t i = 0; i < CreaturePoolUsed(anubisPool); i++) r.kindActions.insert({101, AnubisList[79 - i].action});
            for (int32_t i = 0; i < CreaturePoolUsed(mummyPool); i++) r.kindActions.insert({102, MummyList[i].action});
            for (int32_t i = 0; i < CreaturePoolUsed(lionPool); i++) r.kindActions.insert({104, LionList[39 - i].action});
            for (int32_t i = 0; i < CreaturePoolUsed(fishPool); i++) r.kindActions.insert({103, FishList[i].action});
            for (int32_t i = 0; i < CreaturePoolUsed(spiderPool); i++) r.kindActions.insert({99, SpiderList[i].action});
            for (int32_t i = 0; i < CreaturePoolUsed(setPool); i++) r.kindActions.insert({120, SetList[9 - i].action});
            for (int32_t i = 0; i < CreaturePoolUsed(scorpPool); i++) r.kindActions.insert({122, ScorpList[4 - i].action});
        });
        return r;
    }
};

TEST_F(CreatureRunTest, ThreeThousandTicsTwiceGiveTheSameHashes)
{
    const Run a = run();
    // These regions are captured before the second run resets the game, so they hold the first
    // run's final state.
    const auto regionsA = gameStateRegions();
    const Run b = run();
    ASSERT_EQ(a.hashes.size(), 3000u);
    for (size_t i = 0; i < a.hashes.size(); i++) {
        // On the first tic whose hashes differ, the end-of-run regions of both runs are compared,
        // labelled with that tic. FAIL then returns from the test, so only the first difference is
        // reported.
        if (a.hashes[i] == b.hashes[i]) continue;
        const auto regionsB = gameStateRegions();
        for (size_t k = 0; k < regionsA.size(); k++)
            EXPECT_EQ(regionsA[k], regionsB[k]) << "first difference at tic " << i;
        FAIL() << "hashes differ at tic " << i;
    }
    // The creatures lived: every kind left its first action, and the count went up and down.
    for (const int32_t statnum : {101, 102, 103, 104, 99, 120, 122}) {
        int32_t actions = 0;
        // This counts the distinct actions recorded for this statnum. Two or more means the kind
        // left the action it started in.
        for (const auto &[k, action] : a.kindActions) actions += k == statnum;
        EXPECT_GE(actions, 2) << statnum;
    }
    // At least three distinct creature counts means the count both fell and rose, or fell more
    // than once.
    EXPECT_GE(a.creatureCounts.size(), 3u);
}

}  // namespace
