// creaturesaves_test.cpp: the full save's records of the creatures, the run-list, the queen,
// the ra, the snakes and the bubbles. An arena with one creature of every kind, a bubble
// machine and the player firing is played for a few hundred tics; each participant's record
// must have the size its layout gives, bring the module's state back after the module was
// scrambled, save again to the same bytes, and refuse every kind of bad number. All of them
// saved and loaded together, the game must go on exactly as an unsaved run does.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anubis.h"
#include "beast_fixture.h"
#include "capture.h"
#include "channels.h"
#include "fish.h"
#include "gameanim.h"
#include "gamesprites.h"
#include "lavacreature.h"
#include "lion.h"
#include "move.h"
#include "mummy.h"
#include "queen.h"
#include "ra.h"
#include "rat.h"
#include "rex.h"
#include "roach.h"
#include "saveregistry.h"
#include "savekit.h"
#include "scorp.h"
#include "setcreature.h"
#include "snake.h"
#include "spider.h"
#include "wasp.h"
#include "weapons.h"
#include "world.h"

namespace {

// Starts from the beast arena and adds one sprite tagged 93, so the play in the tests below has a
// machine to count (the first test asserts nBubbleMachineCount is above zero) and the bubbles
// record holds at least one machine entry.
MapWorld saveArena()
{
    MapWorld w = beastArena();
    SpriteRecord machine = mapTestSprite(7000, 7000, 0);
    machine.tag = 93;   // a bubble machine
    w.sprites.push_back(machine);
    return w;
}

// Fills every byte of v with 0x5A, so a restore check cannot pass just because the module's init
// happened to leave a field at the value the save held; the cast to void * lets the same call take
// arrays and structs.
template <class T> void scramble(T &v) { memset(static_cast<void *>(&v), 0x5A, sizeof v); }

// Writes one participant's record alone: the writer is pointed at bytes between SaveBeginWrite and
// SaveEndWrite, so the vector holds only what this Save appended, and its size can be compared
// with the layout.
std::vector<uint8_t> saveOf(SaveParticipant *p)
{
    std::vector<uint8_t> bytes;
    SaveBeginWrite(&bytes);
    p->Save();
    SaveEndWrite();
    return bytes;
}

// Reads one record and returns SaveEndRead's verdict; the tests expect 1 for an accepted record
// and 0 for one cut short or holding a bad number.
int32_t loadOf(SaveParticipant *p, const std::vector<uint8_t> &bytes)
{
    SaveBeginRead(bytes.data(), bytes.size());
    p->Load();
    return SaveEndRead();
}

// Folds the values of the named regions into one hash, in the order gameStateRegions lists them,
// not the order of names; a name it does not list adds nothing, and an empty list gives 0.
uint64_t regionHash(const std::vector<std::string> &names)
{
    uint64_t h = 0;
    for (const auto &[name, value] : gameStateRegions())
        for (const std::string &n : names)
            if (n == name) h = h * 1000003u ^ value;
    return h;
}

// One row per save participant; size must be called before the module is reset, since it reads the
// pool counters the saved record was made from.
struct Case {
    const char *name;
    SaveParticipant *(*factory)(void);
    std::function<int32_t()> size;                 // the record's size from the layout, at save time
    std::vector<std::string> regions;              // the test kit's state regions it restores
    std::function<uint64_t()> more;                // what it restores that no region holds
    std::function<void()>     reset;               // scrambles and resets the module
};

// Only the anubis case reads its pool through this; its size formula counts kMaxAnubis - next
// records, the ones from next up to the pool's end.
int32_t countDownFrom(const CreaturePool &pool) { return pool.next; }

std::vector<Case> cases()
{
    // Each size is the fixed header plus one fixed-width entry per record in use. For example,
    // spider with three spiders gives 2 + 3 * 12 = 38 bytes. The run-list has 28 header bytes,
    // four per deferred move, a 51200-byte free stack, 4096 channels of 8 bytes and 25600 run
    // records of 8 bytes. The bad-number offsets below rely on that order. Fish has 4 bytes of
    // counts, 128 limb stack entries of 4 bytes, 2048 bytes of fish and 128 limbs of 8 bytes.
    return {
        {"anubis", NewAnubisSaver, [] { return 4 + (kMaxAnubis - countDownFrom(anubisPool)) * 16; }, {"anubis"}, nullptr,
         [] { scramble(AnubisList), InitAnubis(), nAnubisDrummerCycle = 3; }},
        {"spider", NewSpiderSaver, [] { return 2 + spiderPool.next * 12; }, {"spiders"}, nullptr,
         [] { scramble(SpiderList), InitSpiders(); }},
        {"wasp", NewWaspSaver, [] { return 4 + nWaspPool.next * 24; }, {"wasps"}, [] { return uint64_t(nWaspSpeedShift); },
         [] { InitWasps(), nWaspSpeedShift = 77; }},
        {"run-list", NewRunListSaver,
         [] { return 12 + 12 + 4 + nMoveRunCount * 4 + 51200 + 32768 + 204800; },
         {"run records", "free stack", "move stack", "blast", "channels"}, nullptr,
         [] {
             // The players' main run records are copied aside and put back after the re-init; they
             // are not in this record, so the load must not be counted on to bring them back.
             int16_t mains[kMaxPlayers];
             for (int32_t p = 0; p < kMaxPlayers; p++) mains[p] = PlayerList[p].mainRunRecord;
             runlist_Init();
             runlist_InitChannels();
             // The blast fields get values of their own, so the reset changes the blast region and
             // the restore check has something to undo.
             nBlastOwner = 4321, nBlastRadius = 9, nBlastDamage = 99;
             for (int32_t p = 0; p < kMaxPlayers; p++) PlayerList[p].mainRunRecord = mains[p];
         }},
        {"rat", NewRatSaver, [] { return 8 + nRatPool.next * 14; }, {"rats"}, [] { return uint64_t(nRatFoodTile); },
         [] { InitRats(), nRatFoodTile = 999; }},
        {"mummy", NewMummySaver, [] { return 2 + mummyPool.next * 16; }, {"mummies"}, nullptr,
         [] { scramble(MummyList), InitMummies(); }},
        {"lion", NewLionSaver, [] { return 2 + 80 + (kMaxLions - lionPool.next) * 14; }, {"lions"},
         [] { return uint64_t(LionMainRecord[0]) << 16 ^ uint64_t(LionMainRecord[kMaxLions - 1]); },
         [] { scramble(LionList), scramble(LionMainRecord), InitLions(); }},
        {"fish", NewFishSaver, [] { return 4 + 512 + 2048 + 1024; }, {"fish"}, nullptr,
         [] { scramble(FishList), scramble(FishLimbs), InitFish(); }},
        {"lava creature", NewLavaCreatureSaver, [] { return 2 + nLavaPool.next * 14; }, {"lava creatures"}, nullptr,
         [] { InitLavaCreatures(); }},
        {"rex", NewRexSaver, [] { return 2 + 100 + (kMaxRexes - nRexPool.next) * 12; }, {"rexes"}, nullptr,
         [] { InitRexes(); }},
        {"roach", NewRoachSaver, [] { return 2 + (kMaxRoaches - nRoachPool.next) * 16; }, {"roaches"}, nullptr,
         [] { InitRoaches(); }},
        {"scorp", NewScorpSaver, [] { return 2 + (kMaxScorps - scorpPool.next) * 16 + 10; }, {"scorps"},
         [] { return uint64_t(uint16_t(ScorpChannels[0])) << 16 ^ uint16_t(ScorpChannels[4]); },
         [] { scramble(ScorpList), scramble(ScorpChannels), InitScorps(); }},
        {"set", NewSetSaver, [] { return 2 + (kMaxSets - setPool.next) * 18 + 20; }, {"sets"},
         [] { return uint64_t(uint16_t(SetChannels[0])) << 16 ^ uint16_t(SetChannels[9]); },
         [] { scramble(SetList), scramble(SetChannels), InitSets(); }},
        {"queen", NewQueenSaver, [] { return 2 + 4 + 2 + 2 + 2 + 14 + 20 + 2 + 160 + 20 + 16 + 300 + 100; }, {"queen"},
         [] { return uint64_t(nQueenHeadSpeedShift); }, [] { InitQueen(), nQueenHeadSpeedShift = 55, nQueenSpeed = 1; }},
        {"ra", NewRaSaver, [] { return 128; }, {"ra"}, nullptr, [] { InitRa(); }},
        {"snake", NewSnakeSaver, [] { return 4 + 4 + 100 + 16 + 1600 + 100; }, {"snakes"}, nullptr,
         [] {
             const int16_t cam = nSnakeCam;   // the camera's snake is the world record's
             InitSnakes();
             // Put back after InitSnakes, so the only snake state that changes is what the snake
             // record itself must restore.
             nSnakeCam = cam;
         }},
        {"bubbles", NewBubblesSaver, [] { return 2 + 2 + 2 + 200 + nBubbleMachineCount * 6 + 1600; }, {"bubbles"}, nullptr,
         [] { InitBubbles(); }},
    };
}

// Plays one scripted game that depends only on the tic number, so two runs from the same start
// give the same hashes tic for tic; GameGoesOnAfterTheLoad relies on that.
class CreatureSavesTest : public BeastTest {
protected:
    // Plays the arena for n tics: the player walks, turns and fires the cobra, then the ravolt;
    // creatures are hit and blasted between the tics. Each tic's state hash goes to hashes.
    void play(int32_t from, int32_t n, std::vector<uint64_t> *hashes = nullptr)
    {
        runGameTics(n, [&](int32_t i) {
            const int32_t tic = from + i;
            PlayerInput  &in  = aPlayerInputs[0];
            // The sign flips every 100 tics: tics 0 to 99 move at -20000 and tics 100 to 199 at
            // +20000. The y velocity does the same every 150 tics.
            in.xVelocity   = (tic / 100) % 2 ? 20000 : -20000;
            in.yVelocity   = (tic / 150) % 2 ? 15000 : -15000;
            // (tic / 60) % 3 - 1 cycles through -1, 0 and 1, so the player turns one way, holds
            // still, then turns the other way, each for 60 tics.
            in.angleChange = ((tic / 60) % 3 - 1) << 18;
            // Fire is held for 25 tics out of every 40.
            in.buttons     = (tic % 40) < 25 ? kButtonFire : 0;
            if (tic == 0) ChangePlayerWeapon(0, 5);
            if (tic == 200) ChangePlayerWeapon(0, 6);
            // Fires at tics 40, 110, 180, 250 and 320; tic 180 is the last tic before kSaveTic, so
            // a snake is in flight when the game is saved.
            if (tic % 70 == 40) BuildSnake(0, -4096);   // more snakes than the cobra fires
            // Health is topped up only while it is above zero, so a player already dead stays
            // dead.
            if (PlayerList[0].health > 0) PlayerList[0].health = 800;   // the player lives on
            hitBeasts(tic);
            if (hashes) hashes->push_back(gameStateHash());
        });
    }
    void startArena()
    {
        start(saveArena(), 4096, 5950, 0);   // clear of the arena's plain sprites
        // Every weapon is given, so the switches to weapons 5 and 6 during play have something to
        // select.
        GiveAllWeapons(0);
    }
};

// Each record has its layout's size, restores its module and saves again to the same bytes.
TEST_F(CreatureSavesTest, EachRecordRestoresItsModule)
{
    startArena();
    play(0, 400);
    // The play reached what the records hold.
    ASSERT_LT(anubisPool.next, kMaxAnubis);
    ASSERT_GT(nWaspPool.next, 0);
    ASSERT_GT(nBubbleMachineCount, 0);
    ASSERT_NE(nPlayerSnake[0], 0) << "no snake was fired";

    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        SaveParticipant *p = creatureSaver(c.factory);
        ASSERT_NE(p, nullptr);
        // The expected size is read before saving, from the same state the record is made from.
        const int32_t              want  = c.size();
        const std::vector<uint8_t> saved = saveOf(p);
        EXPECT_EQ(int32_t(saved.size()), want);
        const uint64_t hash = regionHash(c.regions), more = c.more ? c.more() : 0;

        // If the reset left the hash unchanged, the equality checks after the load would prove
        // nothing; the regions and the extra value are XORed together for this check.
        c.reset();
        EXPECT_NE(regionHash(c.regions) ^ (c.more ? c.more() : 0), hash ^ more) << "the reset changed nothing";

        EXPECT_EQ(loadOf(p, saved), 1);
        EXPECT_EQ(regionHash(c.regions), hash);
        if (c.more) {
            EXPECT_EQ(c.more(), more);
        }
        // Saving again after the load must give the same bytes, so every field the save writes
        // must come back from the load.
        EXPECT_EQ(saveOf(p), saved);

        // Cut short, the record is refused.
        const std::vector<uint8_t> cut(saved.begin(), saved.end() - 1);
        // A record one byte short is refused. The full record is then loaded again, because a
        // refused load can leave half-read values in the module for the next case.
        EXPECT_EQ(loadOf(p, cut), 0);
        EXPECT_EQ(loadOf(p, saved), 1);
    }
}

// A level may hold the full table of 125 bubble machines, so a save of one loads back.
TEST_F(CreatureSavesTest, FullBubbleMachineTableLoads)
{
    startArena();
    // Fills the table up to kMaxBubbleMachines, giving each machine a fresh sprite, so the count
    // saved is the table's limit.
    while (nBubbleMachineCount < kMaxBubbleMachines) {
        const int16_t s = InsertGameSprite(0, 0);
        ASSERT_GE(s, 0);
        const int16_t n = nBubbleMachineCount++;
        BubbleMachines[n] = BubbleMachine{int16_t(n + 30), s, 75};
    }
    SaveParticipant *p = creatureSaver(NewBubblesSaver);
    const std::vector<uint8_t> saved = saveOf(p);
    // With 125 machines the record is 206 + 125 * 6 + 1600 = 2556 bytes.
    EXPECT_EQ(int32_t(saved.size()), 2 + 2 + 2 + 200 + 125 * 6 + 1600);
    const BubbleMachine last = BubbleMachines[kMaxBubbleMachines - 1];
    // InitBubbles clears the table, so the count and the last entry checked below can only come
    // from the load.
    InitBubbles();
    ASSERT_EQ(loadOf(p, saved), 1);
    EXPECT_EQ(nBubbleMachineCount, kMaxBubbleMachines);
    EXPECT_EQ(BubbleMachines[kMaxBubbleMachines - 1].sprite, last.sprite);
    EXPECT_EQ(BubbleMachines[kMaxBubbleMachines - 1].countdown, last.countdown);
}

// All records saved and loaded over scrambled modules: the game goes on as if nothing happened.
TEST_F(CreatureSavesTest, GameGoesOnAfterTheLoad)
{
    constexpr int32_t kSaveTic = 181;   // a snake was fired after the last tic
    startArena();
    std::vector<uint64_t> plain;
    // The unsaved run: 181 tics of play, then the hashes of the next 200 tics as the reference.
    play(0, kSaveTic);
    play(kSaveTic, 200, &plain);

    // Replays the same first 181 tics from a fresh start; because play is deterministic, this
    // reaches the same state the reference run had at kSaveTic.
    gameTestReset();
    startArena();
    play(0, kSaveTic);
    // A free-stack top below kMaxSnakes means at least one snake is taken from the pool when the
    // game is saved.
    ASSERT_LT(nSnakeFreeTop, kMaxSnakes) << "a snake is in flight";
    std::vector<SaveParticipant *> ps;
    for (const Case &c : cases()) ps.push_back(creatureSaver(c.factory));
    std::vector<uint8_t> bytes;
    // All records go into one stream in cases() order, and are read back in the same order under a
    // single SaveEndRead, as a full save would be.
    SaveBeginWrite(&bytes);
    for (SaveParticipant *p : ps) p->Save();
    SaveEndWrite();
    // Every module is scrambled or reset before the load, so the continued game can only match if
    // the load restores everything the tics depend on.
    for (const Case &c : cases()) c.reset();
    SaveBeginRead(bytes.data(), bytes.size());
    for (SaveParticipant *p : ps) p->Load();
    ASSERT_EQ(SaveEndRead(), 1);

    std::vector<uint64_t> loaded;
    play(kSaveTic, 200, &loaded);
    ASSERT_EQ(loaded.size(), plain.size());
    // Stops at the first tic whose hash differs and names it.
    for (size_t i = 0; i < plain.size(); i++) ASSERT_EQ(loaded[i], plain[i]) << "tic " << kSaveTic + int32_t(i);
}

// One bad number of each kind a record holds is refused.
TEST_F(CreatureSavesTest, BadNumbersAreRefused)
{
    startArena();
    play(0, 400);
    struct Bad {
        const char *what;
        SaveParticipant *(*factory)(void);
        std::function<int32_t()> offset;   // where in the record, from the state at save time
        int32_t                  width, value;
        const char              *says;   // in the refusal's log line
    };
    // A sector index equal to the count is one past the last sector.
    const int32_t sectorsNow = sectorCount;
    // The run-list header is 12 + 12 + 4 = 28 bytes, followed by the move stack at four bytes per
    // deferred move.
    const int32_t freeStack  = 28 + nMoveRunCount * 4;        // the run-list's free stack
    const int32_t channels   = freeStack + 51200;             // its channel table
    const int32_t records    = channels + 32768;              // its record pool
    const int32_t anubis0    = 4;                             // the first anubis record in use
    // The queen's header fields sum to 48 bytes, and history is 48 + 160 + 20 + 16 = 244. The
    // tail-history sector checked below, at 244 + 300 = 544, is in the final 100-byte part of the
    // 644-byte record.
    const int32_t queenEggs  = 2 + 4 + 2 + 2 + 2 + 14 + 20 + 2;
    const int32_t history    = queenEggs + 160 + 20 + 16;
    // The bubble records follow the 206 header bytes and six bytes per machine; the free stack
    // before them has 200 one-byte entries, so entry 200 is one past the pool.
    const int32_t bubbleRecs = 206 + nBubbleMachineCount * 6;
    const int32_t scorpChans = 2 + (kMaxScorps - scorpPool.next) * 16;
    // Each row names a field by its byte offset in a good record, the number of low bytes to
    // overwrite and a value that is out of range. For example, LionMainRecord holds two bytes per
    // lion after the 2-byte count, so lion 39's entry is at 2 + 2 * 39 = 80.
    const std::vector<Bad> bads = {
        {"anubis first record one past the pool", NewAnubisSaver, [] { return 0; }, 2, kMaxAnubis + 1, "anubis first record"},
        {"anubis drummer cycle", NewAnubisSaver, [] { return 2; }, 2, 5, "anubis drummer cycle"},
        {"anubis sprite 16384", NewAnubisSaver, [=] { return anubis0 + 6; }, 2, 16384, "sprite 16384"},
        {"anubis target 4096", NewAnubisSaver, [=] { return anubis0 + 8; }, 2, 4096, "target 4096"},
        {"anubis action past its table", NewAnubisSaver, [=] { return anubis0 + 4; }, 2, 15, "action 15"},
        {"spider count one over", NewSpiderSaver, [] { return 0; }, 2, kMaxSpiders + 1, "spider count"},
        {"wasp count one over", NewWaspSaver, [] { return 2; }, 2, kMaxWasps + 1, "wasp count"},
        {"wasp main record past the pool", NewWaspSaver, [] { return 4 + 8; }, 2, kMaxRunRecords, "wasp 0: main record 25600"},
        {"run-list free count one over", NewRunListSaver, [] { return 0; }, 2, kMaxRunRecords + 1, "run-list free count"},
        {"blast sprite 16384", NewRunListSaver, [] { return 2; }, 2, 16384, "blast sprite"},
        {"deferred messages one over", NewRunListSaver, [] { return 4; }, 2, kMaxMoveRuns + 1, "deferred message count"},
        {"first changed channel past the table", NewRunListSaver, [] { return 8; }, 2, kMaxChannels, "first changed channel"},
        {"main run list past the pool", NewRunListSaver, [] { return 24; }, 2, kMaxRunRecords, "main run list"},
        {"free stack entry past the pool", NewRunListSaver, [=] { return freeStack; }, 2, kMaxRunRecords, "run-list free stack 0: entry 25600"},
        {"free stack entry repeated", NewRunListSaver, [=] { return freeStack + 2; }, 2, RunFreeStack[0], "run-list free stack 1: repeated entry"},
        {"channel head past the pool", NewRunListSaver, [=] { return channels + 8 * 7; }, 2, kMaxRunRecords, "channel 7: head 25600"},
        {"channel link past the table", NewRunListSaver, [=] { return channels + 8 * 7 + 2; }, 2, kMaxChannels, "channel 7: next 4096"},
        {"run record link past the pool", NewRunListSaver, [=] { return records + 8 * 100 + 4; }, 2, kMaxRunRecords, "run record 100: next 25600"},
        {"run record back link past the pool", NewRunListSaver, [=] { return records + 8 * 100 + 6; }, 2, -2, "run record 100: prev -2"},
        {"rat food tile", NewRatSaver, [] { return 2; }, 2, -1, "rat food tile"},
        {"rat count one over", NewRatSaver, [] { return 4; }, 2, kMaxRats + 1, "rat count"},
        {"mummy count one over", NewMummySaver, [] { return 0; }, 2, kMaxMummies + 1, "mummy count"},
        {"lion first record one past the pool", NewLionSaver, [] { return 0; }, 2, kMaxLions + 1, "lion first record"},
        {"lion main record past the pool", NewLionSaver, [] { return 2 + 2 * 39; }, 2, kMaxRunRecords, "lion 39: main record 25600"},
        {"fish count one over", NewFishSaver, [] { return 0; }, 2, kMaxFish + 1, "fish count"},
        {"fish limbs free one over", NewFishSaver, [] { return 2; }, 2, kMaxFishLimbs + 1, "fish limb free count"},
        {"fish limb stack entry past the pool", NewFishSaver, [] { return 4 + 4 * 127; }, 4, kMaxFishLimbs, "fish limb stack 127: entry 128"},
        {"fish sprite 16384", NewFishSaver, [] { return 516 + 6; }, 2, 16384, "fish 0: sprite 16384"},
        {"fish limb sprite 16384", NewFishSaver, [] { return 516 + 2048 + 8 * 127; }, 2, 16384, "fish limb 127: sprite 16384"},
        {"lava creature count one over", NewLavaCreatureSaver, [] { return 0; }, 2, kMaxLavaCreatures + 1, "lava creature count"},
        {"lava creature channel past the table", NewLavaCreatureSaver, [] { return 2 + 12; }, 2, kMaxChannels, "lava creature 0: channel 4096"},
        {"rex first record one past the pool", NewRexSaver, [] { return 0; }, 2, kMaxRexes + 1, "rex first record"},
        {"rex channel past the table", NewRexSaver, [] { return 2 + 2 * 49; }, 2, kMaxChannels, "rex 49: channel 4096"},
        {"roach first record one past the pool", NewRoachSaver, [] { return 0; }, 2, kMaxRoaches + 1, "roach first record"},
        {"roach main record past the pool", NewRoachSaver, [] { return 2 + 10; }, 2, kMaxRunRecords, "main record 25600"},
        {"scorp first record one past the pool", NewScorpSaver, [] { return 0; }, 2, kMaxScorps + 1, "scorp first record"},
        {"scorp channel past the table", NewScorpSaver, [=] { return scorpChans; }, 2, kMaxChannels, "scorp 0: channel 4096"},
        {"set first record one past the pool", NewSetSaver, [] { return 0; }, 2, kMaxSets + 1, "set first record"},
        {"set sprite 16384", NewSetSaver, [] { return 2 + 6; }, 2, 16384, "sprite 16384"},
        {"queen counter one over", NewQueenSaver, [] { return 0; }, 2, 2, "queen counter"},
        {"queen tail position past the ring", NewQueenSaver, [] { return 2; }, 4, kQueenTailHistory, "queen tail position"},
        {"queen eggs free one over", NewQueenSaver, [] { return 6; }, 2, kMaxQueenEggs + 1, "queen egg free count"},
        {"queen stage", NewQueenSaver, [] { return 26 + 10; }, 2, 4, "queen 0: stage 4"},
        {"queen channel past the table", NewQueenSaver, [=] { return queenEggs - 2; }, 2, kMaxChannels, "queen 0: channel 4096"},
        {"queen egg main record past the pool", NewQueenSaver, [=] { return queenEggs + 8; }, 2, kMaxRunRecords, "queen egg 0: main record 25600"},
        {"queen egg free entry repeated", NewQueenSaver, [=] { return queenEggs + 160 + 2; }, 2, QueenEggFree[0], "queen egg free count 1: repeated entry"},
        {"queen tail history sector", NewQueenSaver, [=] { return history + 300; }, 2, sectorsNow, "queen tail history sector"},
        {"ra player", NewRaSaver, [] { return 12; }, 2, 8, "ra 0: player 8"},
        {"ra sprite 16384", NewRaSaver, [] { return 16 + 6; }, 2, 16384, "ra 1: sprite 16384"},
        {"snake free count one over", NewSnakeSaver, [] { return 4; }, 4, kMaxSnakes + 1, "snake free count"},
        {"snake free entry past the pool", NewSnakeSaver, [] { return 8; }, 2, kMaxSnakes, "snake free stack 0: entry 50"},
        {"player's snake past the pool", NewSnakeSaver, [] { return 108; }, 2, kMaxSnakes, "player 0: snake 50"},
        {"snake segment 16384", NewSnakeSaver, [] { return 124 + 2; }, 2, 16384, "snake 0: segment 16384"},
        {"snake owner", NewSnakeSaver, [] { return 124 + 1600; }, 2, 8, "snake 0: owner 8"},
        {"bubble machines one over", NewBubblesSaver, [] { return 4; }, 2, kMaxBubbleMachines + 1, "bubble machine count"},
        {"bubble free entry past the pool", NewBubblesSaver, [] { return 6 + 199; }, 1, kMaxBubbles, "bubble free stack 199: entry 200"},
        {"bubble sprite 16384", NewBubblesSaver, [=] { return bubbleRecs + 4; }, 2, 16384, "bubble 0: sprite 16384"},
    };
    // Every record saved before any refused load has touched a module.
    std::vector<std::vector<uint8_t>> saved;
    for (const Bad &b : bads) {
        SaveParticipant *p = creatureSaver(b.factory);
        saved.push_back(saveOf(p));
        // Every good record loads back, so a refusal below can only come from the one patched
        // value.
        ASSERT_EQ(loadOf(p, saved.back()), 1) << b.what;
    }
    for (size_t i = 0; i < bads.size(); i++) {
        const Bad &b = bads[i];
        std::vector<uint8_t> bytes = saved[i];
        const int32_t at = b.offset();
        // The patched bytes must lie inside the record; otherwise the refusal would be for a short
        // record, not for the value.
        ASSERT_LE(at + b.width, int32_t(bytes.size())) << b.what;
        const int32_t v = b.value;
        // For example, the value -2 with width 2 writes the bytes FE FF, which is -2 as an int16.
        memcpy(bytes.data() + at, &v, size_t(b.width));   // little-endian: the low bytes
        SaveParticipant *p = creatureSaver(b.factory);
        // Starts at -1, so the check below fails if the capture never ran the load.
        int32_t loaded = -1;
        const std::string logged = captureLogText([&] { loaded = loadOf(p, bytes); });
        EXPECT_EQ(loaded, 0) << b.what;
        // The log must name the refused field, so a refusal for some other reason does not pass as
        // this one.
        EXPECT_NE(logged.find(b.says), std::string::npos) << b.what << ": " << logged;
        // A participant's refused load leaves what it read (the full load's roll-back undoes it in
        // the game); put the good record back so no later test meets the bad value.
        ASSERT_EQ(loadOf(p, saved[i]), 1) << b.what;
    }
}

}  // namespace
