// move_test.cpp: the clipped move with its vertical step (water, links, landings on floors,
// hurting floors and creatures, ceilings), the ledge walk, the near sectors and the targeting
// helpers, on small rooms built straight into the world arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine.h"
#include "gamemath.h"
#include "geometry.h"
#include "log.h"
#include "move.h"
#include "movement.h"
#include "player.h"
#include "runlist.h"
#include "sectortables.h"
#include "sound.h"
#include "sprite.h"
#include "tiles.h"
#include "worldmap.h"

namespace {

constexpr int16_t kTallTile = 500;   // 64 high: with yscale 64 a sprite is 16384 high
constexpr int32_t kTallHeight = 64 * 64 * 4;
constexpr int32_t kDamageKind = 5;

struct Damage {
    int32_t message, extra;
};
std::vector<Damage> gDamage;
void recordDamage(int32_t message, int32_t extra, int32_t) { gDamage.push_back({message, extra}); }

std::vector<std::pair<int32_t, int32_t>> gSplashes, gSounds;
std::vector<int32_t>                     gFires;
void splash(int32_t sprite, int32_t sector) { gSplashes.push_back({sprite, sector}); }
void fire(int32_t sprite) { gFires.push_back(sprite); }
void staticSound(int32_t sound, int32_t sprite) { gSounds.push_back({sound, sprite}); }


class Movement : public testing::Test {
protected:
    CompatMode compat{kCompatGame};

    void SetUp() override
    {
        worldTestReset();
        InitSectorTables();
        runlist_Init();
        for (RunHandler &h : RunHandlerTable) h = nullptr;
        RunHandlerTable[kDamageKind] = recordDamage;
        nPlayerCount    = 1;
        nLocalPlayerNum = 0;
        for (PlayerRecord &p : PlayerList) p = PlayerRecord{}, p.sprite = -1;
        for (int32_t i = 0; i < kMaxPlayers; i++) playerDriftX[i] = playerDriftY[i] = nPlayerQuake[i] = 0;
        tileSizes[kTallTile] = {32, 64};
        moveHooks = {splash, fire, staticSound};
        gDamage.clear(), gSplashes.clear(), gSounds.clear(), gFires.clear();
    }
    void TearDown() override
    {
        tileSizes[kTallTile] = {0, 0};
        moveHooks = {nullptr, nullptr, PlayStaticSoundAtSprite};
        RunHandlerTable[kDamageKind] = nullptr;
    }

    // A room x0..x1 by 0..4096.
    static int16_t room(int32_t x0, int32_t x1, int32_t floorz, int32_t ceilingz = -65536)
    {
        return addSector({{{x0, 0}, {x1, 0}, {x1, 4096}, {x0, 4096}}}, ceilingz, floorz);
    }
    static int16_t addSprite(int16_t sector, int16_t statnum, int32_t x, int32_t y, int32_t z)
    {
        const int16_t s = spriteInsert(sector, statnum);
        SpriteRecord &r = sprites[s];
        r.x = x, r.y = y, r.z = z;
        r.picnum = kTallTile, r.xscale = 64, r.yscale = 64, r.clipdist = 16;
        r.owner = -1, r.flags = 0;
        return s;
    }
    // Gives the sprite a run record whose damage messages are recorded.
    static void hearsDamage(int16_t sprite)
    {
        const int16_t chain = runlist_NewChain();
        sprites[sprite].owner = runlist_Insert(chain, kDamageKind << 16);
    }
    static int16_t addPlayer(int16_t sector, int32_t x, int32_t y, int32_t z)
    {
        const int16_t s = addSprite(sector, 100, x, y, z);
        PlayerList[0].sprite = s;
        return s;
    }
};

// The ledge walk takes a drop of 15360 and refuses 15361, water, linked water and hurting floors.
TEST_F(Movement, LedgeWalkStopsAtTheEdge)
{
    struct Case {
        const char *what;
        int32_t     drop;
        uint16_t    flag;
        int16_t     damage;
        int32_t     belowFlag;   // -1: no link below
        bool        taken;
    };
    const Case cases[] = {
        {"drop 15360", 15360, 0, 0, -1, true},
        {"drop 15361", 15361, 0, 0, -1, false},
        {"climb 15361", -15361, 0, 0, -1, false},
        {"water", 0, kSectUnderwater, 0, -1, false},
        {"hurting floor", 0, 0, 40, -1, false},
        {"linked dry floor", 0, 0, 0, 0, true},
        {"linked water", 0, 0, 0, kSectUnderwater, false},
    };
    for (const Case &c : cases) {
        SetUp();
        const int16_t a = room(0, 4096, 0), b = room(4096, 8192, c.drop);
        const int16_t below = room(20000, 24096, 100000);
        linkPortals();
        SectFlag[b] = c.flag;
        SectDamage[b] = c.damage;
        if (c.belowFlag >= 0) {
            SectBelow[b] = below;
            SectFlag[below] = uint16_t(c.belowFlag);
        }
        const int16_t s = addSprite(a, 101, 4026, 2048, std::min(0, c.drop));
        sprites[s].xvel = 8192;   // 128 map units a move
        const int32_t r = MoveByVelocityOnLedge(s);
        if (c.taken) {
            EXPECT_EQ(sprites[s].sectnum, b) << c.what;
            EXPECT_EQ(sprites[s].x, 4026 + 128) << c.what;
            EXPECT_EQ(sprites[s].ang, 0) << c.what;
        } else {
            EXPECT_EQ(r, 0) << c.what;
            EXPECT_EQ(sprites[s].sectnum, a) << c.what;
            EXPECT_EQ(sprites[s].x, 4026) << c.what;
            EXPECT_EQ(sprites[s].z, std::min(0, c.drop)) << c.what;
            EXPECT_EQ(sprites[s].ang, 256) << c.what;
            EXPECT_EQ(sprites[s].xvel, sineTable[768] >> 2) << c.what;
            EXPECT_EQ(sprites[s].yvel, sineTable[256] >> 2) << c.what;
        }
    }
}

// A floor ahead more than the step limit above the sprite sends it back; z keeps its step.
TEST_F(Movement, StepUpLimit)
{
    for (int32_t rise : {5120, 5121}) {
        SetUp();
        const int16_t a = room(0, 4096, 0), b = room(4096, 8192, -rise);
        linkPortals();
        const int16_t s = addSprite(a, 101, 4026, 2048, 0);
        MoveSpriteClipped(s, 128 << 14, 0, 0, 0, -5120, 0x10001);
        if (rise == 5120) {
            EXPECT_EQ(sprites[s].sectnum, b);
            EXPECT_EQ(sprites[s].x, 4026 + 128);
        } else {
            EXPECT_EQ(sprites[s].sectnum, a);
            EXPECT_LT(sprites[s].x, 4096);
        }
    }
}

// A player coming down on a creature: hard enough, it hurts it and bounces; else it stands.
TEST_F(Movement, PlayerLandingOnACreature)
{
    struct Case {
        int32_t dz, result, zvel, damage;
    };
    for (const Case &c : {Case{1024, 0, -1024, 16}, Case{511, -1, 0, -1}}) {
        SetUp();
        const int16_t a = room(0, 8192, 0);
        const int16_t creature = addSprite(a, 50, 2048, 2048, 0);
        sprites[creature].flags = 1;
        hearsDamage(creature);
        const int16_t player = addPlayer(a, 2048, 2048, -kTallHeight - 256);
        sprites[player].yscale = 16;   // 4096 high
        const int32_t r = MoveSpriteClipped(player, 0, 0, c.dz, 0, -5120, 0x10001);
        EXPECT_EQ(r, c.result < 0 ? (0xC000 | creature) : c.result) << c.dz;
        EXPECT_EQ(sprites[player].zvel, c.zvel) << c.dz;
        EXPECT_EQ(sprites[player].z, -kTallHeight) << c.dz;
        EXPECT_EQ(bLandedOnFloor, 1);
        if (c.damage < 0) {
            EXPECT_TRUE(gDamage.empty()) << c.dz;
        } else {
            ASSERT_EQ(gDamage.size(), 1u);
            EXPECT_EQ(gDamage[0].message, kMessageDamage | player);
            EXPECT_EQ(gDamage[0].extra, c.damage);
        }
    }
}

// Landing on sprites and floors of every kind, and hitting a ceiling.
TEST_F(Movement, LandingsAndCeilings)
{
    struct Case {
        const char *what;
        int16_t     floorStatnum;   // -1: the sector floor
        int16_t     damage, tag2;
        int32_t     dz;
        int32_t     result;         // -1: 0xC000 | the floor sprite
        bool        burns;
    };
    const Case cases[] = {
        {"plain sprite", 0, 0, 0, 1024, kMoveHitFloor, false},
        {"bullet", 200, 0, 0, 1024, kMoveHitFloor, false},
        {"creature under a creature", 150, 0, 0, 1024, -1, false},
        {"floor", -1, 0, 0, 1024, kMoveHitFloor, false},
        {"hurting floor", -1, 40, 5, 1024, kMoveHitFloor, true},
        {"hurting floor, burning", -1, 40, 15, 1024, kMoveHitFloor, false},
        {"rising onto a floor", -1, 0, 0, -100, 0, false},
    };
    for (const Case &c : cases) {
        SetUp();
        const int16_t a = room(0, 8192, 0);
        SectDamage[a] = c.damage;
        int32_t floorZ = 0;
        int16_t under = -1;
        if (c.floorStatnum >= 0) {
            under = addSprite(a, c.floorStatnum, 2048, 2048, 0);
            sprites[under].flags = 1;
            floorZ = -kTallHeight;
        }
        // Falling from just above the floor, or rising from just below it.
        const int16_t s = addSprite(a, 101, 2048, 2048, floorZ + (c.dz > 0 ? -300 : 300));
        hearsDamage(s);
        sprites[s].yscale = 16;
        sprites[s].tag2 = c.tag2;
        sprites[s].zvel = 777;
        const int32_t r = MoveSpriteClipped(s, 0, 0, c.dz, 0, -5120, 0x10001);
        EXPECT_EQ(r, c.result < 0 ? (0xC000 | under) : c.result) << c.what;
        EXPECT_EQ(sprites[s].z, floorZ) << c.what;
        EXPECT_EQ(sprites[s].zvel, c.dz > 0 ? 0 : 777) << c.what;
        EXPECT_EQ(bLandedOnFloor, c.dz > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(gFires.size(), c.burns ? 1u : 0u) << c.what;
        if (c.damage) {
            EXPECT_EQ(sprites[s].tag2, c.burns ? 20 : c.tag2) << c.what;
            ASSERT_EQ(gDamage.size(), 1u) << c.what;
            EXPECT_EQ(gDamage[0].extra, ((40 >> 2) - (40 >> 4)) * 4);
            EXPECT_EQ(gDamage[0].message, kMessageDamage | 0xFFFF);
        }
        EXPECT_EQ(sprites[s].flags, 0) << c.what;   // bit 0 is back as it was
    }

    // A ceiling stops a rising sprite at its height below it, unless open space is linked above.
    for (bool linked : {false, true}) {
        SetUp();
        const int16_t a = room(0, 8192, 0, -20000);
        const int16_t above = room(20000, 28192, -20000, -40000);
        if (linked) SectAbove[a] = above;
        const int16_t s = addSprite(a, 101, 2048, 2048, -19500);
        sprites[s].yscale = 16;
        const int32_t r = MoveSpriteClipped(s, 0, 0, -1000, 0, -5120, 0x10001);
        if (linked) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(sprites[s].sectnum, above);
            EXPECT_EQ(sprites[s].z, -20500);
        } else {
            EXPECT_EQ(r, kMoveHitCeiling);
            EXPECT_EQ(sprites[s].z, -20000 + 4096);
        }
    }
}

TEST_F(Movement, WaterSlowsTheMove)
{
    const int16_t dry = room(0, 4096, 0), wet = room(10000, 14096, 0, -40000);
    SectFlag[wet] = kSectUnderwater;
    const int16_t a = addSprite(dry, 101, 1000, 2048, 0), b = addSprite(wet, 101, 11000, 2048, -10000);
    sprites[a].yscale = sprites[b].yscale = 16;
    MoveSpriteClipped(a, 200 << 14, 0, 0, 0, -5120, 0x10001);
    MoveSpriteClipped(b, 200 << 14, 0, 2000, 0, -5120, 0x10001);
    EXPECT_EQ(sprites[a].x, 1200);
    EXPECT_EQ(sprites[b].x, 11100);
    EXPECT_EQ(sprites[b].z, -10000 + 1000);
    // Rising fast under water stops half the sprite's height below a surface linked above,
    // and a whole height below a closed ceiling.
    SectAbove[wet] = dry;
    MoveSpriteClipped(b, 0, 0, -60000, 0, -5120, 0x10001);
    EXPECT_EQ(sprites[b].z, -40000 + 4096 / 2);
    SectAbove[wet] = -1;
    EXPECT_EQ(MoveSpriteClipped(b, 0, 0, -60000, 0, -5120, 0x10001), kMoveHitCeiling);
    EXPECT_EQ(sprites[b].z, -40000 + 4096);
    // Below its sector's floor (sunk into it) a sprite also moves at half speed.
    sprites[a].z = 100;
    SectDepth[dry] = 512;
    MoveSpriteClipped(a, 200 << 14, 0, 0, 0, -5120, 0x10001);
    EXPECT_EQ(sprites[a].x, 1300);
}

// Sinking through a water surface: into the linked sector in the same step, with the splash,
// the fire put out and, for the local player, the bubble sound.
TEST_F(Movement, FallingThroughALinkedWaterSurface)
{
    for (bool player : {false, true}) {
        SetUp();
        const int16_t surface = room(0, 4096, 0, -40000), water = room(0, 4096, 65536, 0);
        SectBelow[surface] = water;
        SectAbove[water] = surface;
        SectFlag[water] = kSectUnderwater;
        const int16_t s = player ? addPlayer(surface, 2048, 2048, -100) : addSprite(surface, 101, 2048, 2048, -100);
        sprites[s].yscale = 16;
        sprites[s].tag2 = 18;
        MoveSpriteClipped(s, 0, 0, 512, 0, -5120, 0x10001);
        EXPECT_EQ(sprites[s].sectnum, water);
        EXPECT_EQ(sprites[s].z, 412);
        EXPECT_EQ(sprites[s].tag2, 0);
        ASSERT_EQ(gSplashes.size(), 1u);
        EXPECT_EQ(gSplashes[0], std::make_pair(int32_t(s), int32_t(surface)));
        EXPECT_EQ(gSounds.size(), player ? 1u : 0u);
        if (player) {
            EXPECT_EQ(gSounds[0], std::make_pair(kStaticSoundBubble, int32_t(s)));
            EXPECT_EQ(NearSectors[0], water);
        }
    }
}

// Links that form a cycle end the walk after one step per sector.
TEST_F(Movement, LinkCyclesEnd)
{
    const int16_t a = room(0, 4096, -5000, -40000), b = room(0, 4096, -6000, -40000);
    SectBelow[a] = b;
    SectBelow[b] = a;
    const int16_t s = addSprite(a, 101, 2048, 2048, -7000);
    sprites[s].yscale = 4;
    MoveSpriteClipped(s, 0, 0, 6000, 0, -5120, 0x10001);
    EXPECT_TRUE(sprites[s].sectnum == a || sprites[s].sectnum == b);

    SectBelow[a] = SectBelow[b] = -1;
    SectAbove[a] = b;
    SectAbove[b] = a;
    sprites[s].z = -41000 + 256;   // above both ceilings after the step
    MoveSpriteClipped(s, 0, 0, -2000, 0, -5120, 0x10001);
    EXPECT_TRUE(sprites[s].sectnum == a || sprites[s].sectnum == b);
}

TEST_F(Movement, FloorCurrentsDrift)
{
    const int16_t a = room(0, 8192, 0);
    SectSpeed[a] = 2;
    SectFlag[a] = 0;   // angle 0: along +x
    const int16_t s = addSprite(a, 101, 2048, 2048, 0);
    sprites[s].yscale = 16;
    MoveSpriteClipped(s, 0, 0, 0, 0, -5120, 0x10001);
    EXPECT_EQ(sprites[s].x, 2048 + (16384 * 8 * 2 >> 14));

    // A player keeps the last drift while the current is still.
    const int16_t p = addPlayer(a, 4096, 2048, 0);
    sprites[p].yscale = 16;
    MoveSpriteClipped(p, 0, 0, 0, 0, -5120, 0x10001);
    EXPECT_EQ(sprites[p].x, 4096 + 16);
    EXPECT_EQ(playerDriftX[0], 16384 * 8 * 2);
    SectSpeed[a] = 0;
    MoveSpriteClipped(p, 0, 0, 0, 0, -5120, 0x10001);
    EXPECT_EQ(sprites[p].x, 4096 + 32);
    MoveSpriteClipped(s, 0, 0, 0, 0, -5120, 0x10001);
    EXPECT_EQ(sprites[s].x, 2048 + 16);
}

// The flood from the given sector through portals whose walls lie within range.
TEST_F(Movement, NearSectors)
{
    buildThreeRooms();
    struct Case {
        int32_t x, y, range;
        std::set<int16_t> want;
    };
    const Case cases[] = {
        {50, 50, 10, {0}}, {95, 50, 10, {0, 1}}, {95, 95, 10, {0, 1, 2}}, {150, 50, 10, {0}}, {50, 95, 4, {0}},
        {50, 97, 4, {0, 2}},
    };
    for (const Case &c : cases) {
        CollectNearSectors(c.x, c.y, c.range, 0);
        const std::set<int16_t> got(NearSectors, NearSectors + nNearSectorCount);
        EXPECT_EQ(got.size(), size_t(nNearSectorCount)) << "no sector twice";
        EXPECT_EQ(NearSectors[0], 0);
        EXPECT_EQ(got, c.want) << c.x << "," << c.y;
    }
}

TEST_F(Movement, FindPlayerInSight)
{
    const int16_t a = room(0, 16384, 0);
    addSprite(a, 0, 0, 0, 0);   // sprite 0 cannot be passed negated
    const int16_t seeker = addSprite(a, 101, 1000, 2048, 0);
    nPlayerCount = 3;
    PlayerList[0].sprite = -1;   // a player without a sprite is skipped
    const int16_t hidden = addSprite(a, 100, 3000, 2048, 0), seen = addSprite(a, 100, 5000, 3048, 0);
    sprites[hidden].flags = 0x8001;
    sprites[seen].flags = 0x0100;
    PlayerList[1].sprite = hidden;
    PlayerList[2].sprite = seen;
    sprites[seeker].ang = 100;
    EXPECT_EQ(FindPlayerInSight(-seeker, -1), seen);
    EXPECT_EQ(sprites[seeker].ang, 100);   // negated: not turned
    EXPECT_EQ(FindPlayerInSight(seeker, 15), -1);   // 4000 is not within 15 << 8
    EXPECT_EQ(FindPlayerInSight(seeker, 16), seen);
    EXPECT_EQ(sprites[seeker].ang, AngleOfVector(4000, 1000));
    sprites[hidden].flags = 0x0001;   // visible now, and first in order
    EXPECT_EQ(FindPlayerInSight(seeker, 16), hidden);
    sprites[hidden].flags = 0;        // neither blocking nor hittable
    EXPECT_EQ(FindPlayerInSight(seeker, 16), seen);
}

// The sight line runs from 7680 above the player's feet to the top of the seeker: here both
// ends at 7680 up, over a raised floor in the room between; a floor just below the line lets
// it through, one just above blocks it.
TEST_F(Movement, FindPlayerInSightLooksFromThePlayersEye)
{
    struct Case {
        int32_t middleFloor;
        bool    seen;
    };
    for (const Case c : {Case{-7600, true}, Case{-7760, false}}) {
        SCOPED_TRACE(c.middleFloor);
        worldTestReset();
        // The seeker is 64 * 64 * 4 = 16384 tall: standing at 8704 its top is at -7680.
        const int16_t a = room(0, 4096, 0), b = room(4096, 8192, c.middleFloor), d = room(8192, 12288, 8704);
        (void)b;
        linkPortals();
        const int16_t player = addPlayer(a, 2048, 2048, 0);
        sprites[player].flags = 0x0001;
        const int16_t seeker = addSprite(d, 101, 10240, 2048, 8704);
        EXPECT_EQ(FindPlayerInSight(-seeker, -1), c.seen ? player : -1);
    }
}

TEST_F(Movement, CoursesAnglesAndOverflow)
{
    const int16_t a = room(0, 16384, 0);
    const int16_t s = addSprite(a, 101, 0, 0, 0), t = addSprite(a, 101, 3000, 4000, 0);
    EXPECT_EQ(PlotCourseToSprite(s, t), mathSqrt(25000000));
    EXPECT_EQ(sprites[s].ang, AngleOfVector(3000, 4000));
    EXPECT_EQ(PlotCourseToSprite(-1, t), -1);
    EXPECT_EQ(PlotCourseToSprite(s, -1), -1);
    EXPECT_EQ(GetAngleToSprite(t, s), AngleOfVector(-3000, -4000));
    EXPECT_EQ(GetAngleToSprite(-1, s), -1);

    // 50000² + 40000² does not fit in 32 bits.
    sprites[t].x = 50000, sprites[t].y = 40000;
    EXPECT_EQ(PlotCourseToSprite(s, t), mathSqrt(0x7FFFFFFF));
    logMessagesLock();
    const std::string printed = logMessagesCount() ? logMessagesAt(logMessagesCount() - 1) : "";
    logMessagesUnlock();
    EXPECT_EQ(printed, "PlotCourseToSprite 694: overflow\n");

    // Pitch: the height difference over the distance.
    sprites[t].x = 3000, sprites[t].y = 4000, sprites[t].z = 16 * 1000;
    EXPECT_EQ(GetPitchToSprite(s, 0, t, 0), AngleOfVector(5000, -(16000 >> 4) - (16000 >> 8)));

    // Walls face a quarter turn off their direction; only the hit code's wall part counts.
    buildSquareRoom();
    EXPECT_EQ(GetWallNormal(0), 512);
    EXPECT_EQ(GetWallNormal(0x8000 | 1), 1024);

    // A target that is neither blocking nor hittable is dropped.
    int16_t target = t;
    sprites[t].flags = 0x0100;
    EXPECT_EQ(ValidateTarget(&target), t);
    sprites[t].flags = 0;
    EXPECT_EQ(ValidateTarget(&target), -1);
    EXPECT_EQ(target, -1);
    EXPECT_EQ(ValidateTarget(&target), -1);
}

TEST_F(Movement, VelocityFromAngle)
{
    const int16_t a = room(0, 16384, 0);
    const int16_t s = addSprite(a, 101, 0, 0, 0);
    sprites[s].ang = 300;
    const int32_t c = sineTable[812], si = sineTable[300];
    struct Case {
        void (*set)(int32_t);
        int16_t shift;
        int32_t wantX, wantY;
    };
    nWaspSpeedShift = -1;
    nQueenHeadSpeedShift = 2;
    const Case cases[] = {
        {SetVelocityFromAngle, 0, c >> 2, si >> 2},
        {SetRoachVelocity, 0, (c >> 1) - (c >> 3), (si >> 1) - (si >> 3)},
        {SetWaspVelocity, 0, int16_t(c << 1), int16_t(si << 1)},
        {SetQueenHeadVelocity, 0, c >> 2, si >> 2},
    };
    for (const Case &k : cases) {
        k.set(s);
        EXPECT_EQ(sprites[s].xvel, k.wantX);
        EXPECT_EQ(sprites[s].yvel, k.wantY);
    }
    SetVelocityFromAngleShift(s, 1);
    EXPECT_EQ(sprites[s].xvel, c >> 1);
    nWaspSpeedShift = nQueenHeadSpeedShift = 0;
}

// Homing flight: straight on without a target; with one, the turn is limited and the pitch
// eases toward the target by at most 24 a move.
TEST_F(Movement, AngleChase)
{
    const int16_t a = room(0, 65536, 0, -200000);
    const int16_t s = addSprite(a, 107, 10000, 2000, -50000);
    sprites[s].yscale = 4;
    sprites[s].ang = 0;
    sprites[s].zvel = 77;
    AngleChase(s, -1, 1000, 0, 64);
    EXPECT_EQ(sprites[s].zvel, 0);
    EXPECT_EQ(sprites[s].ang, 0);
    // vx = ((16384 * 1000) >> 14) * 16384, moved by vx >> 2 in units << 14.
    EXPECT_EQ(sprites[s].x, 10000 + ((1000 * 16384) >> 2 >> 14));
    EXPECT_EQ(sprites[s].y, 2000);

    const int16_t t = addSprite(a, 101, sprites[s].x, 30000, -50000);   // a quarter turn left
    sprites[t].yscale = 4;
    const int32_t x0 = sprites[s].x;
    AngleChase(s, t, 1000, 0, 64);
    EXPECT_EQ(sprites[s].ang, 64);
    EXPECT_NE(sprites[s].x, x0);
    const int32_t want = AngleOfVector(mathSqrt(uint32_t(int64_t(28000) * 28000)), (-50000 - 4 * 4 * 64 / 2 + 50000) >> 8);
    EXPECT_EQ(sprites[s].zvel, (AngleDeltaClamped(0, want, 24)) & 2047);

    // A target too far for the 32-bit square sum: reported, and chased all the same.
    sprites[t].x = sprites[s].x + 50000, sprites[t].y = sprites[s].y + 40000;
    AngleChase(s, t, 1000, 0, 64);
    logMessagesLock();
    const std::string printed = logMessagesCount() ? logMessagesAt(logMessagesCount() - 1) : "";
    logMessagesUnlock();
    EXPECT_EQ(printed, "AngleChase 1191: overflow\n");
}

}  // namespace
