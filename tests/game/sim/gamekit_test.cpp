// gamekit_test.cpp: the headless tic driver and the state hash: a tagged level run for 500
// tics with objects that draw random numbers, move, fall, change channels, blast, die and
// spawn gives the same hash after every tic in two runs; each part of the state shows up in
// its own region of the hash.
#include <set>

#include "channels.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "gametic.h"
#include "levelload.h"
#include "physics.h"
#include "random.h"
#include "sectortables.h"
#include "sprite.h"
#include "timer.h"

namespace {

class GameKitTest : public GameTest {
protected:
    GameLevelFolder folder;

    // Kind 0: a wandering object with a sprite. Kind 1: a channel listener that moves the
    // floor of its sector and readies its channel.
    static void wanderer(int32_t message, int32_t, int32_t record)
    {
        const int32_t sprite = RunRecords[record].value & 0xFFFF;
        SpriteRecord &s = sprites[sprite];
        switch (message & kMessageMask) {
        case kMessageTick: {
            s.x += RandomBits(5) - 16;
            s.y += RandomBits(5) - 16;
            s.z += ApplyGravity(sprite) >> 4;
            if (s.z > sectors[s.sectnum].floorz) s.z = sectors[s.sectnum].floorz, s.zvel = 0;
            const int32_t pick = RandomBits(8);
            if (pick == 1) runlist_ChangeChannel(RandomBits(2), RandomBits(3));
            if (pick == 2) runlist_RadialDamage(sprite, 30, 40);
            if (pick == 3) runlist_SendMessage(nMainRunList, kMessageDraw | sprite);   // deferred
            if (pick == 4 && nCreaturesLeft < 12) spawn(s.sectnum, s.x, s.y);
            if (pick == 5 && nCreaturesLeft > 2) {
                runlist_FlagDead(record);
                runlist_Remove(s.owner);
                nCreaturesLeft--;
                mydeletesprite(sprite);
            }
            break;
        }
        case kMessageRadialDamage: s.extra = int16_t(s.extra + runlist_CheckRadialDamage(sprite)); break;
        case kMessageDraw: s.shade = int8_t(s.shade + 1); break;
        default: break;
        }
    }
    static void listener(int32_t message, int32_t, int32_t record)
    {
        const int32_t channel = RunRecords[record].value & 0xFFFF;
        if ((message & kMessageMask) == kMessageChannel) {
            const int32_t sector = channel % sectorCount;
            sectors[sector].ceilingz -= RunChannels[channel].value * 16;
            runlist_ReadyChannel(channel);
        }
    }
    static void spawn(int32_t sector, int32_t x, int32_t y)
    {
        const int16_t s = InsertGameSprite(sector, 200);
        if (s < 0) return;
        sprites[s].x = x, sprites[s].y = y, sprites[s].z = sectors[sector].floorz;
        sprites[s].flags = 0x101;
        sprites[s].picnum = 1, sprites[s].yscale = 64;
        const int16_t chain = runlist_NewChain();
        sprites[s].tag = int16_t(chain + 1);
        sprites[s].owner = runlist_Insert(chain, 0 << 16 | s);
        runlist_Insert(nMainRunList, 0 << 16 | s);
        nCreaturesLeft++;
    }

    void startLevel()
    {
        // What the game flow does at a level start besides LoadLevel.
        InitRandom();
        ASSERT_EQ(LoadLevel(1), 1);
        nGameTicCount = 0;
        nPendingMoves = 0;
        nViewBob = nPrevViewBob = 0;
        RunHandlerTable[0] = wanderer;
        RunHandlerTable[1] = listener;
        std::vector<int32_t> mapSprites;
        for (int32_t i = 0; i < kMaxGameSprites; i++)
            if (sprites[i].statnum == 0) mapSprites.push_back(i);
        ASSERT_EQ(mapSprites.size(), 4u);
        for (int32_t i : mapSprites) spawn(sprites[i].sectnum, sprites[i].x, sprites[i].y);
        for (int32_t c = 0; c < 4; c++) runlist_Insert(RunChannels[c].head, 1 << 16 | c);
    }
    // The regions after every tic; the whole hash is made from them.
    using Regions = std::vector<std::pair<std::string, uint64_t>>;
    std::vector<Regions> run(int32_t tics)
    {
        std::vector<Regions> ticks;
        runGameTics(tics, [&ticks](int32_t) {
            ticks.push_back(gameStateRegions());
        });
        return ticks;
    }
};

TEST_F(GameKitTest, SameLevelSameHashesEveryTic)
{
    writeGameLevel(folder.dir(), 1, gameTaggedLevel());
    startLevel();
    const int32_t         clockBefore = engineClock.timerTickCount;
    const auto            first = run(500);
    EXPECT_EQ(engineClock.timerTickCount - clockBefore, 500 * 4);
    EXPECT_EQ(nGameTicCount, 500);
    startLevel();
    const auto second = run(500);
    ASSERT_EQ(first.size(), 500u);
    for (size_t i = 0; i < first.size(); i++)
        for (size_t r = 0; r < first[i].size(); r++)
            ASSERT_EQ(first[i][r], second[i][r]) << "tic " << i;
    // The state really moves: hardly a tic leaves the random state or the sprites as they were.
    std::set<uint64_t> randoms, spriteStates;
    for (const Regions &t : first)
        for (const auto &[name, h] : t) {
            if (name == "random") randoms.insert(h);
            if (name == "sprites") spriteStates.insert(h);
        }
    EXPECT_EQ(randoms.size(), 500u);
    EXPECT_GT(spriteStates.size(), 490u);
    // Objects died and were born over the run.
    EXPECT_GT(nCreaturesLeft, 0);
}

TEST_F(GameKitTest, EachPartShowsInItsRegion)
{
    writeGameLevel(folder.dir(), 1, gameTaggedLevel());
    startLevel();
    struct Case {
        const char           *region;
        std::function<void()> change;
    };
    int16_t used = -1;
    for (int32_t i = 0; i < kMaxSprites && used < 0; i++)
        if (sprites[i].statnum == 200) used = int16_t(i);
    const Case kCases[] = {
        {"random", [] { RandomBit(); }},
        {"tics", [] { nGameTicCount++; }},
        {"run records", [] { RunRecords[100].value ^= 1; }},
        {"free stack", [] { runlist_NewChain(); }},
        {"move stack", [] { runlist_PushMoveRun(5); }},
        {"channels", [] { runlist_ChangeChannel(7, 3); }},
        {"sectors", [] { sectors[1].floorpal++; }},
        {"walls", [] { walls[2].shade++; }},
        {"sprites", [used] { sprites[used].ang++; }},
        {"status lists", [used] { spriteChangeStatus(used, 5); }},
        {"sector tables", [] { SectDamage[2]++; }},
        {"level", [] { nStopSound++; }},
    };
    for (const Case &c : kCases) {
        const auto before = gameStateRegions();
        const uint64_t whole = gameStateHash();
        c.change();
        const auto after = gameStateRegions();
        ASSERT_EQ(before.size(), after.size());
        EXPECT_NE(gameStateHash(), whole) << c.region;
        for (size_t i = 0; i < before.size(); i++) {
            const bool expectChange = before[i].first == c.region ||
                                      (std::string(c.region) == "status lists" && before[i].first == "sprites");
            EXPECT_EQ(before[i].second != after[i].second, expectChange) << c.region << " / " << before[i].first;
        }
    }
    // A free sprite's fields are nobody's state.
    const uint64_t whole = gameStateHash();
    sprites[kMaxSprites - 1].x++;
    EXPECT_EQ(gameStateHash(), whole);
}

}  // namespace
