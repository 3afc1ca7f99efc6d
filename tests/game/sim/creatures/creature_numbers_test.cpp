// creature_numbers_test.cpp: the numbers of every creature kind where a wrong one shows: death
// after exactly its health in quarter units and not one before, the melee reach and one unit
// past it with the strike's damage, the search range, and the sequence each action draws (its
// offset in the kind's group, and whether it turns with the view), and the bullet each shooter
// fires.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "anubis.h"
#include "beast_fixture.h"
#include "fish.h"
#include "gameglobals.h"
#include "geometry.h"
#include "lavacreature.h"
#include "lion.h"
#include "mummy.h"
#include "queen.h"
#include "ra.h"
#include "rat.h"
#include "rex.h"
#include "roach.h"
#include "scorp.h"
#include "setcreature.h"
#include "spider.h"
#include "wasp.h"

namespace {

// What a test needs of one creature's record, whatever its kind's record looks like.
struct Beast {
    int16_t *health = nullptr;   // none for the rat
    int16_t *frame, *action, *target;
    int32_t  sprite;
};
template <class R> Beast beastOf(R &r)
{
    return Beast{&r.health, &r.frame, &r.action, &r.target, r.sprite};
}

// One builder per kind, at (x, y) on the floor of sector 0 facing angle 0.
using Builder = Beast (*)(int32_t x, int32_t y);
Beast anubis(int32_t x, int32_t y) { return beastOf(AnubisList[BuildAnubis(-1, x, y, 0, 0, 0, 0) & 0xFFFF]); }
Beast mummy(int32_t x, int32_t y) { return beastOf(MummyList[BuildMummy(-1, x, y, 0, 0, 0) & 0xFFFF]); }
Beast lion(int32_t x, int32_t y) { return beastOf(LionList[BuildLion(-1, x, y, 0, 0, 0) & 0xFFFF]); }
Beast spider(int32_t x, int32_t y) { return beastOf(SpiderList[BuildSpider(-1, x, y, 0, 0, 0) & 0xFFFF]); }
Beast setBeast(int32_t x, int32_t y) { return beastOf(SetList[BuildSet(-1, x, y, 0, 0, 0, 5) & 0xFFFF]); }
Beast scorp(int32_t x, int32_t y) { return beastOf(ScorpList[BuildScorp(-1, x, y, 0, 0, 0, 6) & 0xFFFF]); }
Beast fish(int32_t x, int32_t y) { return beastOf(FishList[BuildFish(-1, x, y, 0, 0, 0) & 0xFFFF]); }
Beast roach(int32_t x, int32_t y) { return beastOf(RoachList[BuildRoach(0, -1, x, y, 0, 0, 0) & 0xFFFF]); }
Beast restingRoach(int32_t x, int32_t y) { return beastOf(RoachList[BuildRoach(1, -1, x, y, 0, 0, 0) & 0xFFFF]); }
Beast rex(int32_t x, int32_t y) { return beastOf(RexList[BuildRex(-1, x, y, 0, 0, 0, 7) & 0xFFFF]); }
Beast lava(int32_t x, int32_t y) { return beastOf(LavaList[BuildLavaCreature(-1, x, y, 0, 0, 0, 8) & 0xFFFF]); }
Beast queen(int32_t x, int32_t y) { return beastOf(QueenList[BuildQueen(-1, x, y, 0, 0, 0, 9) & 0xFFFF]); }
Beast wasp(int32_t x, int32_t y)
{
    BuildWasp(-1, x, y, 0, 0, 0);   // answers the sprite; the record is the last one taken
    return beastOf(WaspList[nWaspPool.next - 1]);
}
Beast rat(int32_t x, int32_t y)
{
    BuildRat(-1, x, y, 0, 0, 0);
    RatRecord &r = RatList[nRatPool.next - 1];
    return Beast{nullptr, &r.frame, &r.action, &r.target, r.sprite};
}
Beast queenHead(int32_t x, int32_t y)
{
    BuildQueen(-1, x, y, 0, 0, 0, 9);
    BuildQueenHead(0);
    sprites[QueenHead.sprite].ang = 0;
    return beastOf(QueenHead);
}
Beast queenEgg(int32_t x, int32_t y)
{
    BuildQueen(-1, x, y, 0, 0, 0, 9);
    BuildQueenEgg(0, 1);
    QueenEggRecord &e = QueenEggs[QueenEggFree[nQueenEggFree]];
    sprites[e.sprite].ang = 0;
    return beastOf(e);
}
// The player's striker of the ravolt, built when the player starts.
Beast ra(int32_t x, int32_t y)
{
    RaRecord &r = RaList[0];
    SpriteRecord &s = sprites[r.sprite];
    s.x = x, s.y = y, s.ang = 0;
    return Beast{nullptr, &r.frame, &r.action, &r.target, r.sprite};
}

// Where the camera stands for the draw: in front of the creature (every kind draws the
// action's own sequence) or behind it (eight-view actions draw their fifth view).
int32_t gCameraX, gCameraY;
void    testCamera(int32_t *x, int32_t *y)
{
    *x = gCameraX;
    *y = gCameraY;
}

class CreatureNumbersTest : public BeastTest {
protected:
    static constexpr int32_t kX = 12000, kY = 12000;

    void TearDown() override
    {
        SetDefaultSequenceServices();
        BeastTest::TearDown();
    }
    bool started = false;

    // A fresh open level (no walls near), player 0 far off.
    void fresh()
    {
        if (started) {
            reload();
        } else {
            start(gameOpenLevel(), 2000, 2000, 0, strikeFrames());
            started = true;
        }
        RunHandlerTable[0] = loggingHandler;
        log().clear();
    }
    static void send(const Beast &b, int32_t message, int32_t extra = 0)
    {
        runlist_DispatchRecord(sprites[b.sprite].owner, message, extra);
    }
    // One tic of the creature.
    static void tick(const Beast &b)
    {
        send(b, kMessageTick);
        nGameTicCount++;
    }
    // A hit of amount quarter units that names no source.
    static void hit(const Beast &b, int32_t amount) { send(b, kMessageDamage | 0xFFFF, amount); }
    static void pose(const Beast &b, int32_t action)
    {
        *b.action = int16_t(action);
        *b.frame  = 0;
    }
    // The tile the creature's draw message puts in the view with the camera at (cx, cy).
    static int16_t drawnTile(const Beast &b, int32_t cx, int32_t cy)
    {
        gCameraX = cx, gCameraY = cy;
        seqServices.cameraXY = testCamera;
        maxViewSprites  = kMaxViewSprites;
        viewSpriteCount = 1;
        viewSprites[0]  = sprites[b.sprite];
        viewSprites[0].owner = int16_t(b.sprite);
        send(b, kMessageDraw | 0);
        return viewSpriteCount > 1 ? viewSprites[1].picnum : int16_t(-1);
    }
    static int16_t groupOf(const char *name)
    {
        for (int16_t g = 0; g < kSequenceGroups; g++)
            if (std::strcmp(SeqNames[g], name) == 0) return g;
        ADD_FAILURE() << "no group " << name;
        return 0;
    }
    // Every frame of the melee and shooting sequences strikes or fires.
    static SeqSetOptions strikeFrames()
    {
        SeqSetOptions o;
        const std::pair<const char *, int16_t> kMelee[] = {
            {"anubis", 16}, {"mummy", 16}, {"lion", 10}, {"set", 9},   {"scorp", 29}, {"rex", 9},     {"spider", 32},
            {"anubis", 24}, {"mummy", 24}, {"set", 45},  {"scorp", 19}, {"roach", 16}, {"queen", 18}, {"lavag", 10}};
        for (const auto &[group, seq] : kMelee)
            for (int16_t f = 0; f < o.framesPerSequence; f++) o.frames.push_back({groupOf(group), seq, f, kFrameAction, "", 0});
        return o;
    }
};

// Damage in quarter units: health - 1 leaves the creature standing with 1, the next unit
// kills it (counted once in the creatures left, or the kind's own sign of death).
TEST_F(CreatureNumbersTest, EachKindDiesAfterExactlyItsHealth)
{
    struct Case {
        const char *name;
        Builder     build;
        int32_t     health;
        int16_t     poseAction;   // -1: as built
        std::function<void()> prepare;
        std::function<bool(const Beast &, int16_t creaturesBefore)> dead;
    };
    const auto counted = [](const Beast &, int16_t before) { return nCreaturesLeft == before - 1; };
    const Case kCases[] = {
        {"anubis", anubis, 540, -1, nullptr, counted},
        {"mummy", mummy, 640, -1, nullptr, counted},
        {"lion", lion, 500, -1, nullptr, counted},
        {"spider", spider, 160, -1, nullptr, counted},
        {"set, awake", setBeast, 8000, 0, nullptr, counted},   // a dormant set only wakes
        {"scorp", scorp, 20000, -1, nullptr, counted},
        {"fish", fish, 200, -1, nullptr, counted},
        {"wasp", wasp, 800, -1, nullptr, counted},
        {"roach", roach, 600, -1, nullptr, counted},
        {"rex, roaring", rex, 4000, 5, nullptr, counted},      // hurt only while it roars
        {"lava creature", lava, 4000, -1, nullptr, counted},
        {"queen, third body", queen, 4000, -1, [] { QueenList[0].stage = 2; }, counted},
        {"queen head without a tail", queenHead, 800, -1, nullptr,
         [](const Beast &b, int16_t) { return *b.action == 5; }},
        {"queen egg", queenEgg, 200, -1, nullptr,
         [](const Beast &b, int16_t) { return sprites[b.sprite].statnum >= kMaxStatus; }},
        // The rat has no health: nothing for 0, dead at any damage.
        {"rat", rat, 1, -1, nullptr, [](const Beast &b, int16_t) { return *b.action == 3; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        const Beast b = c.build(kX, kY);
        if (c.poseAction >= 0) pose(b, c.poseAction);
        if (c.prepare) c.prepare();
        const int16_t before = nCreaturesLeft;
        hit(b, c.health - 1);
        EXPECT_FALSE(c.dead(b, before));
        if (b.health) {
            EXPECT_EQ(*b.health, 1);
        }
        hit(b, 1);
        EXPECT_TRUE(c.dead(b, before));
        if (b.health) {
            EXPECT_LE(*b.health, 0);
        }
    }
}

// The distance a creature reads to its target is the game's table square root of dx² + dy²,
// which is not exact (767² reads 766): an offset that reads exactly d.
Vec2 offsetReading(int32_t d)
{
    for (int32_t dy = 0; dy < 256; dy++)
        for (int32_t dx = d - 8; dx <= d + 8; dx++)
            if (mathSqrt(uint32_t(dx * dx + dy * dy)) == d) return Vec2{dx, dy};
    ADD_FAILURE() << "no offset reads " << d;
    return Vec2{d, 0};
}

// In its melee action a creature strikes its target (every frame of these sequences is a
// strike) while the target is within reach, and walks again once it is one unit beyond; the
// spider's bite comes before its distance test, so it bites once more on its way.
TEST_F(CreatureNumbersTest, MeleeReachEndsOneUnitPastItsRange)
{
    struct Case {
        const char *name;
        Builder     build;
        int16_t     melee, walk;
        int32_t     reach;   // the farthest distance that keeps the melee
        int32_t     damage;
        bool        bitesBeyond;
    };
    const Case kCases[] = {
        {"anubis", anubis, 2, 1, 767, 7, false}, {"mummy", mummy, 2, 1, 1023, 5, false},
        {"lion", lion, 3, 2, 767, 10, false},    {"set", setBeast, 4, 3, 767, 5, false},
        {"scorp", scorp, 2, 1, 767, 7, false},   {"rex", rex, 4, 1, 767, 15, false},
        {"spider", spider, 2, 1, 1023, 3, true},
    };
    for (const Case &c : kCases) {
        for (const int32_t d : {c.reach, c.reach + 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << d);
            fresh();
            const Vec2    o = offsetReading(d);
            const Beast   b = c.build(kX, kY);
            const int16_t t = dummyTarget(kX + o.x, kY + o.y);
            *b.target = t;
            pose(b, c.melee);
            sprites[b.sprite].xvel = sprites[b.sprite].yvel = 0;
            tick(b);
            const bool inReach = d <= c.reach;
            EXPECT_EQ(*b.action, inReach ? c.melee : c.walk);
            EXPECT_EQ(damageLogged(t), inReach || c.bitesBeyond ? c.damage * 4 : 0);
            EXPECT_EQ(sprites[b.sprite].x, kX) << "a striking creature stands";
        }
    }
}

// In its shooting action a creature fires on its first event frame the bullet type its kind
// throws, at its target.
TEST_F(CreatureNumbersTest, EachShooterFiresItsBulletType)
{
    struct Case {
        const char *name;
        Builder     build;
        int16_t     action, type;
    };
    const Case kCases[] = {
        {"anubis", anubis, 3, 8}, {"mummy", mummy, 3, 9},  {"set", setBeast, 6, 11},      {"scorp", scorp, 3, 16},
        {"roach", roach, 3, 13},  {"queen", queen, 4, 12}, {"lava creature", lava, 3, 10},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        const Beast   b = c.build(kX, kY);
        const int16_t t = dummyTarget(kX + 3000, kY);
        *b.target = t;
        pose(b, c.action);
        bullets().clear();
        tick(b);
        ASSERT_EQ(bullets().size(), 1u);
        EXPECT_EQ(bullets()[0].type, c.type);
        EXPECT_EQ(bullets()[0].sprite, b.sprite);
        EXPECT_EQ(bullets()[0].target, t + 10000);
    }
}

// A walking creature that meets nothing looks for a line of fire when its wait has run out
// and then waits again, 60 tics for the anubis and 45 for the scorp: after a shot it shoots
// again on the 61st (46th) tic of walking. (The scorp's shot count is drawn, 0 in one case of
// 32; the level's fixed random state draws shots both times.)
TEST_F(CreatureNumbersTest, AWalkingShooterLooksForALineOfFireOncePerWait)
{
    struct Case {
        const char *name;
        Builder     build;
        int16_t     walk, shoot;
        int32_t     period;
    };
    const Case kCases[] = {{"anubis", anubis, 1, 3, 61}, {"scorp", scorp, 1, 3, 46}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        const Beast   b = c.build(kX, kY);
        const int16_t t = dummyTarget(kX + 20000, kY);
        *b.target = t;
        pose(b, c.walk);
        tick(b);
        ASSERT_EQ(*b.action, c.shoot) << "the first look shoots";
        pose(b, c.walk);
        int32_t tics = 0;
        while (*b.action == c.walk && tics < 100) tick(b), tics++;
        EXPECT_EQ(*b.action, c.shoot);
        EXPECT_EQ(tics, c.period);
    }
}

// What a creature deals by running or flying into the player, in the player's health
// (quarter units): the queen walking in her third body, her hatchling, her head, the charging
// rex. Each starts 700 west of the player, heading for it.
TEST_F(CreatureNumbersTest, EachContactStrikeDealsItsDamage)
{
    struct Case {
        const char           *name;
        Builder               build;
        int16_t               action;
        int32_t               damage;
        std::function<void()> prepare;
    };
    // The head and the egg come out of the queen; she stands aside.
    const auto queenAside = [] { sprites[QueenList[0].sprite].flags = 0; };
    const Case kCases[] = {
        {"queen, third body", queen, 3, 5,
         [] {
             QueenList[0].stage = 2, QueenList[0].countdown = 100;
             sprites[QueenList[0].sprite].xvel = 16384;
         }},
        {"queen egg hatchling", queenEgg, 2, 5,
         [&] {
             queenAside();
             sprites[QueenEggs[QueenEggFree[nQueenEggFree]].sprite].zvel = 0;
         }},
        {"queen head", queenHead, 4, 10, queenAside},
        {"rex charging", rex, 2, 15, [] { RexList[kMaxRexes - 1].countdown = 100; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        const Beast b = c.build(kX, kY);
        body().x = kX + 700, body().y = kY;
        *b.target = playerSprite();
        pose(b, c.action);
        if (c.prepare) c.prepare();
        const int16_t before = PlayerList[0].health;
        for (int32_t i = 0; i < 40 && PlayerList[0].health == before; i++) tick(b);
        EXPECT_EQ(before - PlayerList[0].health, c.damage * 4);
    }
}

// An idle creature sees a player less than its range (in units of 256) away in x and y, on
// the first tic of its search, and not one at the range. (The set's 1000, the scorp's 500 and
// the lava creature's 76800 reach past any room of the test maps.)
TEST_F(CreatureNumbersTest, SearchRangeEndsAtItsEdge)
{
    struct Case {
        const char           *name;
        Builder               build;
        int32_t               range;
        std::function<void()> prepare = nullptr;
    };
    const Case kCases[] = {
        {"anubis", anubis, 100}, {"mummy", mummy, 100}, {"lion", lion, 40}, {"spider", spider, 100},
        {"wasp", wasp, 60},      {"rex", rex, 60},      {"queen", queen, 60},
        {"roach, waiting", roach, 100}, {"roach, resting", restingRoach, 50},
        {"fish", fish, 60, [] { FishList[fishPool.next - 1].countdown = 1; }},
    };
    constexpr int32_t kSX = 3000, kSY = 16000;
    for (const Case &c : kCases) {
        for (const int32_t dx : {c.range * 256 - 1, c.range * 256}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << dx);
            fresh();
            const Beast b = c.build(kSX, kSY);
            if (c.prepare) c.prepare();
            body().x = kSX + dx, body().y = kSY;
            for (int32_t i = 0; i < 32 && *b.target < 0; i++) tick(b);
            EXPECT_EQ(*b.target, dx < c.range * 256 ? playerSprite() : -1);
        }
    }
}

// An idle creature looks for players once in its kind's period of tics, always at the same
// phase: after one sighting, put back to idle without a target, it sees the player again a
// whole period later (the queen looks on every tic).
TEST_F(CreatureNumbersTest, SearchComesOncePerPeriod)
{
    struct Case {
        const char *name;
        Builder     build;
        int16_t     idle;
        int32_t     period;
    };
    const Case kCases[] = {
        {"anubis", anubis, 0, 32}, {"mummy", mummy, 0, 32},   {"lion", lion, 0, 32},
        {"spider", spider, 0, 32}, {"set", setBeast, 0, 32},  {"scorp", scorp, 0, 32},
        {"wasp", wasp, 0, 32},     {"roach", roach, 1, 16},   {"queen", queen, 0, 1},
    };
    constexpr int32_t kSX = 3000, kSY = 16000;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        const Beast b = c.build(kSX, kSY);
        body().x = kSX + 2560, body().y = kSY;
        pose(b, c.idle);
        for (int32_t i = 0; i < 64 && *b.target < 0; i++) tick(b);
        ASSERT_EQ(*b.target, playerSprite());
        pose(b, c.idle);
        *b.target = -1;
        sprites[b.sprite].xvel = sprites[b.sprite].yvel = 0;
        int32_t tics = 0;
        while (*b.target < 0 && tics < 64) tick(b), tics++;
        EXPECT_EQ(tics, c.period);
    }
}

// Each action draws its sequence of the kind's group at its frame 0: seen from the front
// the action's offset itself, from behind the fifth view when the action has eight.
TEST_F(CreatureNumbersTest, EachActionDrawsItsSequence)
{
    struct Row {
        int16_t action, seq, views;
    };
    struct Case {
        const char      *group;
        Builder          build;
        std::vector<Row> rows;
    };
    const Case kCases[] = {
        {"anubis", anubis,
         {{0, 0, 8}, {1, 8, 8}, {2, 16, 8}, {3, 24, 8}, {4, 32, 8}, {6, 46, 1}, {7, 46, 1}, {8, 47, 1}, {9, 49, 1},
          {10, 49, 1}, {11, 40, 1}, {12, 42, 1}, {13, 41, 1}, {14, 43, 1}}},
        {"fish", fish, {{0, 8, 8}, {2, 0, 8}, {3, 24, 8}, {4, 8, 8}, {9, 39, 1}}},
        {"mummy", mummy, {{0, 8, 8}, {1, 0, 8}, {2, 16, 8}, {3, 24, 8}, {4, 32, 1}, {5, 40, 1}, {6, 48, 1}, {7, 50, 8}}},
        {"lion", lion,
         {{0, 54, 1}, {1, 18, 8}, {2, 0, 8}, {3, 10, 8}, {4, 44, 8}, {5, 18, 8}, {6, 26, 8}, {7, 34, 8}, {8, 8, 1},
          {9, 9, 1}, {10, 52, 1}, {11, 53, 1}}},
        {"spider", spider, {{0, 16, 8}, {1, 8, 8}, {2, 32, 8}, {3, 24, 8}, {4, 0, 8}, {5, 40, 1}}},
        {"set", setBeast,
         {{0, 0, 8}, {1, 77, 1}, {2, 78, 1}, {3, 0, 8}, {4, 9, 8}, {6, 45, 8}, {7, 18, 8}, {8, 27, 8}, {9, 36, 8},
          {10, 72, 1}, {11, 74, 1}}},
        {"scorp", scorp,
         {{0, 0, 8}, {1, 8, 8}, {2, 29, 8}, {3, 19, 8}, {4, 45, 1}, {5, 46, 1}, {6, 47, 1}, {7, 48, 1}, {8, 50, 1},
          {9, 53, 1}}},
        {"wasp", wasp, {{0, 0, 8}, {1, 0, 8}, {2, 9, 8}, {3, 18, 8}, {4, 27, 1}, {5, 28, 1}, {6, 29, 1}}},
        {"roach", roach, {{0, 24, 8}, {1, 0, 8}, {2, 0, 8}, {3, 16, 8}, {4, 8, 8}, {5, 32, 1}, {6, 42, 1}}},
        {"rat", rat, {{0, 0, 1}, {1, 1, 8}, {2, 1, 8}, {3, 9, 1}, {4, 0, 1}}},
        {"rex", rex, {{0, 29, 8}, {1, 0, 8}, {2, 0, 8}, {3, 37, 8}, {4, 9, 8}, {5, 18, 8}, {6, 27, 1}, {7, 28, 1}}},
        {"queen", queen,
         {{0, 0, 8}, {1, 0, 8}, {2, 9, 8}, {3, 36, 8}, {4, 18, 8}, {5, 27, 8}, {6, 45, 8}, {7, 45, 8}, {8, 54, 1},
          {9, 53, 1}, {10, 55, 1}}},
        {"queen", queenHead, {{0, 56, 1}, {1, 65, 8}, {4, 65, 8}, {5, 65, 8}, {6, 74, 8}, {7, 82, 8}, {8, 90, 8}}},
        {"queenegg", queenEgg, {{0, 19, 1}, {1, 18, 1}, {2, 0, 8}, {3, 9, 8}, {4, 23, 1}}},
        {"lavag", lava, {{0, 0, 1}, {2, 1, 8}, {3, 10, 8}, {4, 19, 8}, {5, 28, 1}, {7, 33, 8}, {8, 42, 1}}},
        {"eyehit", ra, {{0, 2, 1}, {1, 0, 1}, {2, 1, 1}, {3, 2, 1}}},
    };
    for (const Case &c : kCases) {
        fresh();
        const int16_t group = groupOf(c.group);
        const Beast   b     = c.build(kX, kY);
        for (const Row &r : c.rows) {
            SCOPED_TRACE(testing::Message() << c.group << " action " << r.action);
            pose(b, r.action);
            EXPECT_EQ(drawnTile(b, kX + 4000, kY), GetSeqPicnum(group, r.seq, 0)) << "from the front";
            EXPECT_EQ(drawnTile(b, kX - 4000, kY), GetSeqPicnum(group, int16_t(r.seq + (r.views == 8 ? 4 : 0)), 0))
                << "from behind";
        }
    }
}

}  // namespace
