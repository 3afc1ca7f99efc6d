// player_test.cpp: the player in a level: landing damage, air under water, jumping, the look
// keys, death and lives, blast chunks, pickups and their return, animations, bubble machines,
// the chunk ring, and a scripted run that must replay to the same state every tic.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chunks.h"
#include "engine.h"
#include "game_fixture.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "gamestate.h"
#include "items.h"
#include "levelload.h"
#include "movement.h"
#include "movesector.h"
#include "player.h"
#include "random.h"
#include "sectortables.h"
#include "seqfile.h"
#include "sequence.h"
#include "sprite.h"
#include "startup.h"
#include "weapons.h"
#include "worldmap.h"

namespace {

std::vector<std::string> gSounds;
std::map<int32_t, bool>  gKeys;
void recordSound(const char *name, int32_t, int32_t) { gSounds.push_back(name); }
int32_t keyDown(int32_t k) { return gKeys[k] ? 1 : 0; }

class PlayerTest : public GameTest {
protected:
    GameLevelFolder folder;

    void SetUp() override
    {
        GameTest::SetUp();
        gSounds.clear();
        gKeys.clear();
    }
    void TearDown() override
    {
        ResetSequences();
        GameTest::TearDown();
    }
    // Loads a level with the start at (x, y) in the sector and puts player 0 there.
    void start(MapWorld level, int32_t x, int32_t y, int16_t sector, int32_t levelNumber = 1)
    {
        level.pos = {x, y, 0};
        level.sect = sector;
        writeGameLevel(folder.dir(), levelNumber, level);
        ASSERT_EQ(LoadLevel(levelNumber), 1);
        loadGameSequences(folder.dir(), SeqSetOptions{});
        playerServices.playSound = recordSound;
        playerServices.buttonDown = keyDown;
        gameStartPlayer();
        ASSERT_GE(player().sprite, 0);
    }
    static PlayerRecord &player() { return PlayerList[0]; }
    static SpriteRecord &body() { return sprites[PlayerList[0].sprite]; }
    static bool heard(const std::string &name)
    {
        for (const std::string &s : gSounds)
            if (s == name) return true;
        return false;
    }
    static int16_t pickup(int32_t statnum, int32_t x, int32_t y, int32_t z, int16_t sector, int16_t tag2 = 0)
    {
        const int16_t s = InsertGameSprite(sector, int16_t(statnum));
        SpriteRecord &r = sprites[s];
        r.x = x, r.y = y, r.z = z;
        r.picnum = 50, r.xscale = r.yscale = 32, r.flags = 0, r.owner = -1, r.tag2 = tag2, r.shade = 0, r.pal = 0;
        return s;
    }
};

MapWorld arena() { return gameArenaLevel(); }

// The fall speed is capped at 8192 before the landing, so a landing costs at most 23 (92 in
// quarter units); a speed below 6500 after gravity costs nothing.
TEST_F(PlayerTest, LandingDamageIsCapped)
{
    struct Case { int16_t zvel; int32_t lost; bool hurtSound; };
    const Case kCases[] = {{5000, 0, false}, {7000, 4 * (((7512 - 6500) >> 7) + 10), true}, {8000, 92, true},
                           {16000, 92, true}};
    for (const Case &c : kCases) {
        gameTestReset();
        start(arena(), 4096, 4096, 0);
        gSounds.clear();
        body().z = -4000;
        body().zvel = c.zvel;
        runGameTics(1);
        EXPECT_EQ(800 - player().health, c.lost) << c.zvel;
        EXPECT_EQ(heard("jon_hlnd"), c.hurtSound) << c.zvel;
    }
}

// Air 100 lasts four air steps of 90 tics under water (the fourth reaches 0 and costs nothing);
// each later step costs 100 health. A mask keeps the air at 100.
TEST_F(PlayerTest, AirUnderWater)
{
    start(gameWaterLevel(), 6000, 2000, 1);
    ASSERT_TRUE(SectFlag[1] & kSectUnderwater);
    struct Step { int32_t tic; int16_t air, health; };
    const Step kSteps[] = {{89, 100, 800}, {90, 75, 800}, {180, 50, 800}, {270, 25, 800}, {360, 0, 800},
                           {449, 0, 800}, {450, 0, 700}, {540, 0, 600}};
    int32_t done = 0;
    for (const Step &s : kSteps) {
        runGameTics(s.tic - done);
        done = s.tic;
        EXPECT_EQ(player().air, s.air) << "tic " << s.tic;
        EXPECT_EQ(player().health, s.health) << "tic " << s.tic;
        EXPECT_EQ(bLocalUnderwater, s.tic >= 90 ? 1 : 0) << "tic " << s.tic;
    }
    player().maskTime = 1350;
    runGameTics(200);
    EXPECT_EQ(player().air, 100);
    EXPECT_EQ(player().health, 600);
    EXPECT_TRUE(heard("jon_scub"));
}

// A jump needs the floor under the player and no crouch.
TEST_F(PlayerTest, JumpRefusedInTheAirAndCrouching)
{
    struct Case { const char *what; int32_t z; int16_t action; bool jumps; };
    const Case kCases[] = {{"standing", 0, 0, true}, {"in the air", -20000, 0, false}, {"crouching", 0, 6, false}};
    for (const Case &c : kCases) {
        gameTestReset();
        start(arena(), 4096, 4096, 0);
        runGameTics(2);   // settle on the floor
        body().z = c.z;
        body().zvel = 0;
        player().action = c.action;
        aPlayerInputs[0].buttons = kButtonJump | (c.action == 6 ? kButtonCrouch : 0);
        if (c.action == 6) aPlayerInputs[0].buttons = kButtonJump;
        runGameTics(1);
        EXPECT_EQ(body().zvel == -3584, c.jumps) << c.what << " zvel " << body().zvel;
        EXPECT_EQ(player().action == 3, c.jumps) << c.what;
    }
}

// Look up stops at 180.0 and look down at 4.0; look straight brings it back to 92.0.
TEST_F(PlayerTest, LookKeysStopAtTheirLimits)
{
    start(arena(), 4096, 4096, 0);
    gKeys[kKeyLookUp] = true;
    runGameTics(40);
    EXPECT_EQ(nPlayerHorizon[0], 180 << 16);
    EXPECT_EQ(bPlayerLooking, 1);
    gKeys.clear();
    gKeys[kKeyLookDown] = true;
    runGameTics(60);
    EXPECT_EQ(nPlayerHorizon[0], 4 << 16);
    gKeys.clear();
    gKeys[kKeyLookStraight] = true;
    runGameTics(1);
    EXPECT_EQ(nPlayerHorizon[0], kHorizonLevel);
    EXPECT_EQ(bPlayerLooking, 0);
}

// Dying on level 0 costs no life, later levels one, and lives never go below 0.
TEST_F(PlayerTest, DeathAndLives)
{
    struct Case { int16_t level, livesBefore, livesAfter; int32_t blownUp; int16_t action; };
    const Case kCases[] = {{0, 3, 3, 0, 17}, {1, 3, 2, 0, 17}, {1, 0, 0, 0, 17}, {7, 1, 0, 1, 19}};
    for (const Case &c : kCases) {
        gameTestReset();
        start(arena(), 4096, 4096, 0);
        nCurrentLevel = c.level;
        nPlayerLives[0] = c.livesBefore;
        StartPlayerDeath(0, c.blownUp);
        EXPECT_EQ(nPlayerLives[0], c.livesAfter) << "level " << c.level;
        EXPECT_EQ(player().health, 0);
        EXPECT_EQ(player().action, c.action);
        EXPECT_EQ(player().weapon, -2);
        EXPECT_EQ(body().flags & 0x0101, 0);
    }
}

// A dead player ignores damage; deity mode survives a restart, a limited invincibility not.
TEST_F(PlayerTest, RestartKeepsDeityMode)
{
    struct Case { int16_t before, after; };
    for (const Case &c : {Case{-1, -1}, Case{500, 0}}) {
        gameTestReset();
        start(arena(), 4096, 4096, 0);
        player().invincibility = c.before;
        StartPlayerDeath(0, 0);
        runlist_DamageSprite(player().sprite, -1, 10);
        EXPECT_EQ(player().health, 0);
        RestartPlayer(0);
        EXPECT_EQ(player().invincibility, c.after);
        EXPECT_EQ(player().health, 800);
        EXPECT_STREQ(szPlayerNames[0], "JOE0");
    }
}

// A dead player's Open restarts it once the death has played, with a life fewer on level 1;
// the deity cheat toggles and says so.
TEST_F(PlayerTest, OpenRestartsTheDeadAndDeityToggles)
{
    std::vector<std::string> messages;
    static std::vector<std::string> *sink;
    sink = &messages;
    start(arena(), 4096, 4096, 0);
    playerServices.showMessage = [](int32_t, const char *text) { sink->push_back(text); };
    nPlayerLives[0] = 2;
    const int16_t corpse = player().sprite;
    StartPlayerDeath(0, 0);
    EXPECT_EQ(nPlayerLives[0], 1);
    EXPECT_EQ(player().action, 17);
    runGameTics(4);   // the dying sequence's four frames
    EXPECT_EQ(player().action, 18);
    aPlayerInputs[0].buttons = kButtonOpen;
    runGameTics(1);
    EXPECT_EQ(player().health, 800);
    EXPECT_NE(player().sprite, corpse);
    EXPECT_EQ(sprites[corpse].statnum, 0) << "the corpse stays";
    EXPECT_EQ(aPlayerInputs[0].buttons & kButtonOpen, 0);

    aPlayerInputs[0].buttons = kButtonDeity;
    runGameTics(1);
    EXPECT_EQ(player().invincibility, -1);
    EXPECT_EQ(aPlayerInputs[0].buttons & kButtonDeity, 0);
    aPlayerInputs[0].buttons = kButtonDeity;
    runGameTics(1);
    EXPECT_EQ(player().invincibility, 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Deity mode ON for player");
    EXPECT_EQ(messages[1], "Deity mode OFF for player");
}

// A blast that kills throws ten body chunks and blows the player up.
TEST_F(PlayerTest, BlastDeathThrowsTenChunks)
{
    start(arena(), 4096, 4096, 0);
    const int16_t bomb = InsertGameSprite(0, 0);
    sprites[bomb].x = 4200, sprites[bomb].y = 4096, sprites[bomb].z = -1000;
    sprites[bomb].picnum = 50, sprites[bomb].xscale = sprites[bomb].yscale = 32;
    nBlastSprite = bomb;
    nBlastDamage = 4000;
    nBlastRadius = 2000;
    nBlastOwner = 30000;   // not a sprite: the death has no source
    HandlePlayer(kMessageRadialDamage, 0, player().mainRunRecord);
    nBlastSprite = -1;
    EXPECT_EQ(player().health, 0);
    EXPECT_EQ(nChunkCount, 10);
    EXPECT_EQ(player().action, 19);
    EXPECT_EQ(nPlayerTally[0], -1);
    EXPECT_EQ(nPlayerDeathType[0], 1);
}

// Pickups found under the player: the life item heals once and stays with its next tile; the
// venom at exactly 200 health kills.
TEST_F(PlayerTest, HealthPickups)
{
    start(arena(), 4096, 4096, 0);
    player().health = 700;
    const int16_t life = pickup(912, 4100, 4096, 0, 0, 1);
    runGameTics(1);
    EXPECT_EQ(player().health, 740);
    EXPECT_EQ(sprites[life].statnum, 0);
    EXPECT_EQ(sprites[life].picnum, 51);
    EXPECT_EQ(sprites[life].tag2, 0);
    runGameTics(2);
    EXPECT_EQ(player().health, 740);

    struct Case { int16_t health, after; bool dead; };
    for (const Case &c : {Case{200, 0, true}, Case{201, 1, false}, Case{800, 600, false}}) {
        gameTestReset();
        start(arena(), 4096, 4096, 0);
        player().health = c.health;
        const int16_t venom = pickup(914, 4100, 4096, 0, 0);
        runGameTics(1);
        EXPECT_EQ(player().health, c.after) << c.health;
        EXPECT_EQ(player().action == 17, c.dead) << c.health;
        EXPECT_EQ(sprites[venom].statnum, kMaxStatus) << "taken on level 1";
    }
}

// On levels above 20 a taken pickup hides and returns 1350 tics later at its own size.
TEST_F(PlayerTest, PickupReturnsOnLevel21)
{
    start(arena(), 4096, 4096, 0, 21);
    ASSERT_EQ(nCurrentLevel, 21);
    player().health = 500;
    const int16_t blood = pickup(913, 4100, 4096, 0, 0);
    runGameTics(1);
    EXPECT_EQ(player().health, 660);
    EXPECT_EQ(sprites[blood].flags, 0x8000);
    EXPECT_EQ(sprites[blood].xscale, 1);
    EXPECT_EQ(nRegenCount, 1);
    for (int32_t i = 0; i < 1348; i++) TickItemRegeneration();
    EXPECT_EQ(sprites[blood].flags, 0x8000);
    TickItemRegeneration();
    EXPECT_EQ(sprites[blood].flags, 0);
    EXPECT_EQ(sprites[blood].xscale, 32);
    EXPECT_EQ(nRegenCount, 0);
    EXPECT_EQ(nRegenHead, -1);
}

// Items: a sixth of a kind is refused; using one costs magic and moves the selection on.
TEST_F(PlayerTest, InventoryItems)
{
    start(arena(), 4096, 4096, 0);
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(AddPlayerItem(0, 4), 1);
    EXPECT_EQ(AddPlayerItem(0, 4), 0);
    EXPECT_EQ(nPlayerItem[0], 4);
    player().magic = 1000;
    aPlayerInputs[0].itemToUse = 4;
    runGameTics(1);
    EXPECT_EQ(player().itemCount[4], 4);
    EXPECT_EQ(player().magic, 600);
    EXPECT_EQ(nPlayerInvisible[0], 899);
    EXPECT_EQ(aPlayerInputs[0].itemToUse, -1);
    // An item number from outside input that names no kind does nothing.
    aPlayerInputs[0].itemToUse = 9;
    runGameTics(1);
    EXPECT_EQ(player().magic, 600);
}

// Each pickup's amount in the player's counts, the player fresh from a restart on level 1 (or
// 21 where the row says): only the sword owned, no ammunition, 800 health, 100 air, 3 lives.
TEST_F(PlayerTest, EveryPickupGivesItsAmount)
{
    using Count = std::function<int32_t()>;
    const Count pistol = [] { return int32_t(player().ammo[1]); }, m60 = [] { return int32_t(player().ammo[2]); },
                flamer = [] { return int32_t(player().ammo[3]); }, grenades = [] { return int32_t(player().ammo[4]); },
                cobra = [] { return int32_t(player().ammo[5]); }, ravolt = [] { return int32_t(player().ammo[6]); },
                health = [] { return int32_t(player().health); }, air = [] { return int32_t(player().air); },
                magic = [] { return int32_t(player().magic); }, lives = [] { return int32_t(nPlayerLives[0]); },
                keys = [] { return int32_t(player().keys); }, weapons = [] { return int32_t(nPlayerWeaponBits[0]); },
                belt = [] { return int32_t(nPlayerM60Clip[0]); };
    const auto item = [](int32_t kind) { return Count([kind] { return int32_t(player().itemCount[kind]); }); };
    const auto owned = [](int32_t weapon, int16_t ammo, int32_t type) {
        return [=] {
            nPlayerWeaponBits[0] = int16_t(nPlayerWeaponBits[0] | (1 << weapon));
            player().ammo[type] = ammo;
        };
    };
    struct Case {
        int16_t               statnum, tag2;
        Count                 count;
        int32_t               want;
        std::function<void()> before = nullptr;
        int32_t               level  = 1;
    };
    const Case kCases[] = {
        {906, 7, pistol, 7},
        {907, 30, flamer, 30},
        {908, 40, m60, 40},
        {908, 40, belt, 40},   // an empty belt fills
        {909, 0, grenades, 1},
        {909, 0, weapons, 0x11},
        {927, 0, grenades, 1},
        {912, 1, health, 740, [] { player().health = 700; }},
        {912, 1, health, 800, [] { player().health = 790; }},
        {913, 0, health, 660, [] { player().health = 500; }},
        {913, 0, health, 800, [] { player().health = 700; }},
        {914, 0, health, 600},
        {917, 0, air, 60, [] { player().air = 50; }},
        {917, 0, air, 100, [] { player().air = 95; }},
        {918, 0, item(0), 1},
        {919, 0, item(1), 1},
        {922, 0, item(2), 1},
        {920, 0, item(3), 1},
        {921, 0, item(4), 1},
        {923, 0, item(5), 1},
        {925, 0, lives, 4},
        {925, 0, lives, 5, [] { nPlayerLives[0] = 5; }},
        {928, 0, pistol, 6},
        {928, 0, weapons, 0x3},
        {929, 0, m60, 24},
        {929, 0, belt, 24},
        {930, 0, flamer, 100},
        {932, 0, cobra, 20},
        {933, 0, ravolt, 2},
        {952, 0, pistol, 6},
        {953, 0, m60, 24},
        {954, 0, flamer, 100},
        {956, 0, cobra, 20},
        {957, 0, ravolt, 2},
        {930, 0, flamer, 10, owned(3, 10, 3)},        // a second copy gives nothing up to level 20
        {929, 0, m60, 10, owned(2, 10, 2)},
        {937, 0, cobra, 1},
        {938, 5, ravolt, 5},
        {945, 0, keys, 0x1000},
        {946, 0, keys, 0x2000},
        {947, 0, keys, 0x4000},
        {948, 0, keys, 0x8000},
        {949, 0, magic, 100},
        {950, 0, magic, 1000, [] { player().magic = 950; }},
        {930, 0, flamer, 110, owned(3, 10, 3), 21},   // above level 20 a copy gives ammunition again
        {929, 0, m60, 34, owned(2, 10, 2), 21},
    };
    int32_t level = -1;
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "statnum " << c.statnum << " level " << c.level);
        if (c.level != level) {
            gameTestReset();
            start(arena(), 4096, 4096, 0, level = c.level);
        } else {
            gameStartPlayer();
        }
        if (c.before) c.before();
        PickUpItem(0, pickup(c.statnum, 4096, 4096, 0, 0, c.tag2));
        EXPECT_EQ(c.count(), c.want);
    }
}

// A restart tops every owned weapon but the grenade up to its starting ammunition.
TEST_F(PlayerTest, RestartTopsOwnedWeaponsUp)
{
    start(arena(), 4096, 4096, 0);
    nPlayerWeaponBits[0] = 0x7F;
    for (int16_t &a : player().ammo) a = 0;
    TopUpOwnedWeapons(0);
    EXPECT_EQ(std::vector<int16_t>(player().ammo, player().ammo + 7), (std::vector<int16_t>{0, 24, 51, 50, 0, 0, 0}));
    for (int16_t &a : player().ammo) a = 60;
    TopUpOwnedWeapons(0);
    EXPECT_EQ(std::vector<int16_t>(player().ammo, player().ammo + 7), (std::vector<int16_t>(7, 60)));
}

// Ammunition is capped at 300; full is refused; weapon keys select owned weapons only.
TEST_F(PlayerTest, AmmunitionAndWeaponKeys)
{
    start(arena(), 4096, 4096, 0);
    struct Case { int16_t have; int32_t amount, ok; int16_t after; };
    const Case kCases[] = {{0, 0, 1, 1}, {299, 5, 1, 300}, {300, 5, 0, 300}, {300, 0, 0, 300}, {300, -1, 1, 299}};
    for (const Case &c : kCases) {
        player().ammo[2] = c.have;
        EXPECT_EQ(AddPlayerAmmo(0, 2, c.amount), c.ok) << c.have << " + " << c.amount;
        EXPECT_EQ(player().ammo[2], c.after);
    }
    player().weapon = 0;
    aPlayerInputs[0].buttons = uint16_t(2 << 13);   // weapon number 2: the pistol, not owned
    runGameTics(1);
    EXPECT_EQ(player().pendingWeapon, -1);
    nPlayerWeaponBits[0] |= 2;
    runGameTics(1);
    EXPECT_EQ(player().pendingWeapon, 1);
}

// A one-shot animation ends after its last frame, a looping one does not, and the chained
// pickup sequence moves on to its loop.
TEST_F(PlayerTest, Animations)
{
    start(arena(), 4096, 4096, 0);
    const int32_t once = BuildAnim(-1, 35, 0, 1000, 1000, 0, 0, 32, 0);
    const int32_t loop = BuildAnim(-1, 35, 0, 1000, 1200, 0, 0, 32, kAnimLoop);
    const int32_t chain = BuildAnim(-1, kSeqItems, 12, 1000, 1400, 0, 0, 32, 0);
    ASSERT_GE(once, 0);
    const int16_t onceSprite = AnimList[once].sprite;
    const int32_t frames = GetSeqFrameCount(AnimList[once].sequence);
    ASSERT_EQ(frames, 4);
    runGameTics(frames - 1);
    EXPECT_TRUE(IsAnimInUse(once));
    runGameTics(1);
    EXPECT_FALSE(IsAnimInUse(once));
    EXPECT_EQ(sprites[onceSprite].statnum, kMaxStatus);
    EXPECT_EQ(AnimList[chain].sequence, nItemsChainSeq + 1);
    runGameTics(3 * frames);
    EXPECT_TRUE(IsAnimInUse(loop));
    EXPECT_TRUE(IsAnimInUse(chain));
}

// A bubble machine lets its first bubble go after 75 tics.
TEST_F(PlayerTest, BubbleMachineFirstBubble)
{
    start(arena(), 4096, 4096, 0);
    const int16_t machine = InsertGameSprite(0, 0);
    sprites[machine].x = 1000, sprites[machine].y = 1000, sprites[machine].z = -100;
    AddBubbleMachine(machine);
    EXPECT_EQ(sprites[machine].flags, 0x8000);
    for (int32_t i = 0; i < 74; i++) TickBubbleMachines();
    EXPECT_EQ(statusSpriteHead[402], -1);
    TickBubbleMachines();
    EXPECT_GE(statusSpriteHead[402], 0);
    EXPECT_GE(BubbleMachines[0].countdown, 30);
    EXPECT_LT(BubbleMachines[0].countdown, 30 + 75);
}

// The level holds 125 bubble machines; the 126th stops the game.
using PlayerDeathTest = PlayerTest;
TEST_F(PlayerDeathTest, BubbleMachineTableHolds125)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start(arena(), 4096, 4096, 0);
    auto addMachines = [](int32_t n) {
        for (int32_t i = 0; i < n; i++) AddBubbleMachine(InsertGameSprite(0, 0));
    };
    EXPECT_EXIT(
        {
            addMachines(125);
            std::exit(nBubbleMachineCount == 125 && BubbleMachines[124].countdown == 75 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(addMachines(126), ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR),
                "too many bubble machines in level");
}

// Each burn adds 2 to the burning sprite's time, whether or not a fire picture can be made.
TEST_F(PlayerTest, SetOnFireAddsBurnTimeEvenWithoutAFreeAnimation)
{
    start(arena(), 4096, 4096, 0);
    const int16_t target = pickup(0, 1000, 1000, 0, 0, 20);
    SetSpriteOnFire(target);
    EXPECT_EQ(sprites[target].tag2, 22);
    ASSERT_GE(statusSpriteHead[404], 0);
    EXPECT_EQ(sprites[statusSpriteHead[404]].tag2, target) << "the fire follows the sprite";

    while (BuildAnim(-1, 35, 0, 1000, 1200, 0, 0, 32, kAnimLoop) >= 0) {}
    int32_t fires = 0;
    for (int16_t s = statusSpriteHead[404]; s >= 0; s = statusSpriteNext[s]) fires++;
    SetSpriteOnFire(target);
    EXPECT_EQ(sprites[target].tag2, 24);
    int32_t after = 0;
    for (int16_t s = statusSpriteHead[404]; s >= 0; s = statusSpriteNext[s]) after++;
    EXPECT_EQ(after, fires) << "no animation was free for a second fire";
}

// The ring holds 75 flying chunks; a 76th is not made while they all fly.
TEST_F(PlayerTest, ChunkRingFull)
{
    start(arena(), 4096, 4096, 0);
    for (int32_t i = 0; i < kMaxChunkSprites; i++) EXPECT_GE(BuildCreatureChunk(player().sprite, 50), 0) << i;
    const uint32_t before = randomState;
    EXPECT_EQ(BuildCreatureChunk(player().sprite, 50), -1);
    EXPECT_EQ(randomState, before);
    EXPECT_EQ(nChunkCount, kMaxChunkSprites);
}

// A builder that cannot get a sprite fails like a full pool, before taking anything.
TEST_F(PlayerTest, BuildersFailCleanlyWithoutSprites)
{
    start(arena(), 4096, 4096, 0);
    std::vector<int16_t> taken;
    for (int16_t s; (s = InsertGameSprite(0, 0)) >= 0;) taken.push_back(s);
    const uint32_t before = randomState;
    const int16_t  freeRecords = nRunFreeCount;
    EXPECT_EQ(BuildAnim(-1, 35, 0, 0, 0, 0, 0, 32, 0), -1);
    EXPECT_EQ(BuildBubble(100, 100, 0, 0), -1);
    EXPECT_EQ(randomState, before);
    EXPECT_EQ(nRunFreeCount, freeRecords);
    for (int16_t s : taken) mydeletesprite(s);
    const int32_t a = BuildAnim(-1, 35, 0, 0, 0, 0, 0, 32, 0);
    EXPECT_EQ(a, 0);   // the first animation of the pool was never taken
    // Clearing an item's animation twice destroys it once.
    const int16_t item = pickup(950, 200, 200, 0, 0);
    SetUpItemSprite(item);
    ASSERT_GE(sprites[item].owner, 0);
    ClearItemAnim(item);
    EXPECT_EQ(sprites[item].owner, -1);
    ClearItemAnim(item);
}

// The splash's size draws its random number even for a sprite of no width.
TEST_F(PlayerTest, SplashOfAZeroWidthSprite)
{
    start(gameWaterLevel(), 2000, 2000, 0);
    const int16_t s = InsertGameSprite(1, 0);
    sprites[s].x = 6000, sprites[s].y = 1000, sprites[s].xscale = 0;
    InitRandom();
    const int32_t splash = BuildSplash(s, 1);
    ASSERT_GE(splash, 0);
    EXPECT_EQ(sprites[splash].xscale, 0);
    InitRandom();
    RandomWord();
    const uint32_t expected = randomState;
    InitRandom();
    BuildSplash(s, 1);
    EXPECT_EQ(randomState, expected);
    EXPECT_TRUE(heard("spl_big"));
}

// A scripted input of 1000 tics replays to the same state at every tic.
TEST_F(PlayerTest, ScriptedRunIsDeterministic)
{
    auto run = [this]() {
        gameTestReset();
        start(gameWaterLevel(), 2000, 2000, 0);
        std::vector<uint64_t> hashes;
        static std::vector<std::pair<std::string, uint64_t>> firstRegions;
        const auto regions = gameStateRegions();
        if (firstRegions.empty()) firstRegions = regions;
        else
            for (size_t i = 0; i < regions.size(); i++) EXPECT_EQ(regions[i], firstRegions[i]);
        runGameTics(1000, [&](int32_t tic) {
            PlayerInput &in = aPlayerInputs[0];
            const int32_t phase = (tic / 50) % 6;
            in.xVelocity = phase < 3 ? 20 << 14 : -(18 << 14);
            in.yVelocity = (phase & 1) ? 9 << 14 : -(7 << 14);
            in.angleChange = (tic % 7) << 14;
            in.horizon = kHorizonLevel;
            in.buttons = uint16_t((tic % 37 == 0 ? kButtonJump : 0) | (tic % 53 < 5 ? kButtonCrouch : 0) |
                                  (tic % 11 == 0 ? kButtonFire : 0));
            hashes.push_back(gameStateHash());
        });
        return hashes;
    };
    const std::vector<uint64_t> first = run();
    const std::vector<uint64_t> second = run();
    ASSERT_EQ(first.size(), 1000u);
    for (size_t i = 0; i < first.size(); i++) ASSERT_EQ(first[i], second[i]) << "tic " << i;
    // The run did something: the player moved and the state changed along the way.
    EXPECT_NE(first.front(), first.back());
}

// A player found dead goes on at the end of its tic: the corpse tells the sector it lies in
// nothing (a step-on switch under it stays as it is), and the tic that restarts it neither
// takes the pickup lying at the start nor tells the sectors it left and entered; the next
// tic does.
TEST_F(PlayerTest, ADeadPlayersTicTellsTheSectorsNothingAndTakesNoPickup)
{
    const int32_t mode = engineCompatMode;
    worldTestReset();
    addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}}, -32768, 0);
    addSector({{{4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}}}, -32768, 0);
    linkPortals();
    MapWorld level = mapWorldFromArrays();
    engineCompatMode = mode;
    start(level, 1000, 1000, 0);
    const int16_t item = pickup(906, 1000, 1000, 0, 0, 10);   // pistol rounds at the start
    // Both rooms tell a logging record of theirs what the player does there.
    RunHandlerTable[0] = loggingHandler;
    for (int16_t s : {int16_t(0), int16_t(1)}) sectors[s].tag = int16_t(runlist_NewChain() + 1);
    for (int16_t s : {int16_t(0), int16_t(1)}) runlist_Insert(sectors[s].tag - 1, 0x77 + s);
    const auto messagesTo = [](int16_t sector) {
        std::vector<int32_t> got;
        for (const Delivery &d : log())
            if (RunRecords[d.record].value == 0x77 + sector) got.push_back(d.message & kMessageMask);
        return got;
    };
    // Taken to the other room, alive: it stands there every tic.
    SpriteRecord &me = body();
    me.x = 6000, me.y = 2000;
    ChangeSpriteSectorChecked(player().sprite, 1);
    runGameTics(1);   // the pickup is far now
    log().clear();
    runGameTics(3);
    EXPECT_EQ(messagesTo(1), (std::vector<int32_t>{kMessageStand, kMessageStand, kMessageStand}));

    StartPlayerDeath(0, 0);
    log().clear();
    runGameTics(4);
    EXPECT_EQ(messagesTo(1), std::vector<int32_t>{}) << "the corpse stands on nothing";

    // The restart: back at the start, over the rounds, which wait for the next tic.
    aPlayerInputs[0].buttons = kButtonOpen;
    log().clear();
    runGameTics(1);
    ASSERT_EQ(player().health, 800);
    EXPECT_EQ(sprites[player().sprite].sectnum, 0);
    EXPECT_EQ(messagesTo(0), std::vector<int32_t>{});
    EXPECT_EQ(messagesTo(1), std::vector<int32_t>{});
    EXPECT_EQ(sprites[item].statnum, 906) << "nothing is picked up on the restart's tic";
    EXPECT_EQ(player().ammo[1], 0);
    runGameTics(1);
    EXPECT_NE(sprites[item].statnum, 906);
    EXPECT_GT(player().ammo[1], 0);
    EXPECT_EQ(messagesTo(0), std::vector<int32_t>{kMessageStand});
}

// Pushing a push block grinds at the block, not at the player: the sound starts at the
// block's own sprite with the high priority and stops there when the push ends.
TEST_F(PlayerTest, ThePushBlockGrindsAtTheBlock)
{
    static std::vector<std::pair<std::string, int32_t>> played;
    static std::vector<int32_t>                        stopped;
    played.clear(), stopped.clear();
    const int32_t mode = engineCompatMode;
    worldTestReset();
    // A room with a block in it, too high to climb, one wall of it facing the start.
    addSector({{{0, 0}, {8192, 0}, {8192, 8192}, {0, 8192}}, {{4096, 3072}, {4096, 5120}, {6144, 5120}, {6144, 3072}}},
              -32768, 0);
    const int16_t block = addSector({{{4096, 3072}, {6144, 3072}, {6144, 5120}, {4096, 5120}}}, -32768, -16384);
    sectors[block].tag = 45;
    linkPortals();
    MapWorld level = mapWorldFromArrays();
    engineCompatMode = mode;
    level.ang = 0;   // facing the block, east
    start(level, 3000, 4096, 0);
    ASSERT_GE(sectors[block].extra, 0) << "the block was built";
    const int32_t blockSprite = PushBlocks[sectors[block].extra].sprite;
    ASSERT_GE(blockSprite, 0);
    playerServices.playSound = [](const char *name, int32_t sprite, int32_t) { played.push_back({name, sprite}); };
    playerServices.stopSpriteSound = [](int32_t sprite) { stopped.push_back(sprite); };
    runGameTics(60, [](int32_t) {
        aPlayerInputs[0].xVelocity = 20 << 14;
        aPlayerInputs[0].yVelocity = 0;
    });
    const auto grind = std::find_if(played.begin(), played.end(), [](const auto &p) { return p.first == "amb_ston"; });
    ASSERT_NE(grind, played.end()) << "no push";
    EXPECT_EQ(grind->second, blockSprite | 0x4000);
    EXPECT_EQ(std::count_if(played.begin(), played.end(), [](const auto &p) { return p.first == "amb_ston"; }), 1)
        << "one grinding sound for one push";
    EXPECT_TRUE(stopped.empty());
    runGameTics(5, [](int32_t) { aPlayerInputs[0].xVelocity = 0; });
    EXPECT_EQ(stopped, std::vector<int32_t>{blockSprite});
}

}  // namespace
