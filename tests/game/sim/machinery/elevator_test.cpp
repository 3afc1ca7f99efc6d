// elevator_test.cpp: doors, lifts and crushers on synthetic levels, tic by tic: the exact
// heights of a door's cycle, reopening on a blocking sprite, a lift driven by its switches
// with a key, crushers and the attached-sprite chain.
#include <vector>

#include "channels.h"
#include "elevator.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelload.h"
#include "player.h"
#include "sprite.h"
#include "switches.h"
#include "tiles.h"

namespace {

constexpr RoomHeights kHub{0, -16384};
// A channel no map key took: after set-up every channel holds 0.
constexpr int16_t kSpareChannel = 100;

class ElevatorTest : public GameTest {
protected:
    GameLevelFolder folder;

    void load(const MapWorld &world)
    {
        writeGameLevel(folder.dir(), 1, world);
        ASSERT_EQ(LoadLevel(1), 1);
    }
    static void use(int32_t sector, int32_t player = 0)
    {
        runlist_SendMessage(sectors[sector].tag - 1, kMessageUse | player);
    }
    // The heights of a surface after each of n tics (index 0 is tic 1).
    static std::vector<int32_t> track(int32_t n, const int32_t &z,
                                      const std::function<void(int32_t)> &before = {})
    {
        std::vector<int32_t> out;
        for (int32_t t = 1; t <= n; t++) {
            if (before) before(t);
            runGameTics(1);
            out.push_back(z);
        }
        return out;
    }
    // A sprite standing in a sector, tall enough to be squeezed by any gap below 4096.
    static int16_t standIn(int32_t sector, uint16_t flags)
    {
        const int16_t s = InsertGameSprite(sector, 0);
        sprites[s].x = 4096 + 2048, sprites[s].y = 2048, sprites[s].z = sectors[sector].floorz;
        sprites[s].flags = flags;
        sprites[s].picnum = 1;
        sprites[s].yscale = 32;
        tileSizes[1] = {32, 32};   // height 32 * 32 * 4 = 4096
        sprites[s].owner = -1;
        return s;
    }
};

TEST_F(ElevatorTest, DoorCycleTimeline)
{
    load(gameThreeRoomLevel(1, 0, kHub, {0, 0}, kHub));
    runGameTics(2);
    const std::vector<int32_t> z = track(143, sectors[1].ceilingz, [](int32_t t) {
        if (t == 1 || t == 50) use(1);   // the use at 50 is while it waits open: ignored
    });
    struct Point { int32_t tic, z; };
    const Point kTimeline[] = {{1, -400}, {40, -16000}, {41, -16384}, {102, -16384}, {103, -15984},
                               {142, -384}, {143, 0}};
    for (const Point &p : kTimeline) EXPECT_EQ(z[size_t(p.tic - 1)], p.z) << "tic " << p.tic;
    for (int32_t t = 1; t <= 41; t++) EXPECT_EQ(z[size_t(t - 1)], std::max(-400 * t, -16384)) << t;
}

TEST_F(ElevatorTest, UseWhileClosingReopens)
{
    load(gameThreeRoomLevel(1, 0, kHub, {0, 0}, kHub));
    runGameTics(2);
    const std::vector<int32_t> z = track(140, sectors[1].ceilingz, [](int32_t t) {
        if (t == 1 || t == 120) use(1);
    });
    // Closing from tic 103 at 400 a tic; the use before tic 120 turns it back up in that tic.
    EXPECT_EQ(z[118], -16384 + 400 * 17);
    EXPECT_EQ(z[119], z[118] - 400);
    EXPECT_EQ(z[139], -16384);
}

TEST_F(ElevatorTest, BlockingSpriteReopensClosingDoor)
{
    load(gameThreeRoomLevel(1, 0, kHub, {0, 0}, kHub));
    runGameTics(2);
    use(1);
    runGameTics(110);   // open, waited, closing since tic 103
    const int32_t closing = sectors[1].ceilingz;
    EXPECT_GT(closing, -16384);
    standIn(1, 0x101);
    runGameTics(1);   // sees the sprite: stays and changes its channel
    EXPECT_EQ(sectors[1].ceilingz, closing);
    runGameTics(1);
    EXPECT_EQ(sectors[1].ceilingz, closing - 400) << "opening again";
}

TEST_F(ElevatorTest, LiftWithKeyedSwitchAndPause)
{
    // Floor lift 0 -> 2048 at 400, a press switch that needs keys 0x3000 (tag2 3007) and a
    // pause switch that sends it back after one tic.
    load(gameThreeRoomLevel(0, 0, kHub, {0, -16384}, {2048, -16384}));
    const int16_t ch   = kSpareChannel;
    const int32_t head = RunChannels[ch].head;
    const int16_t keys = (3007 / 1000) << 12;
    EXPECT_EQ(keys, 0x3000);
    sectors[1].tag = int16_t(runlist_NewChain() + 1);
    runlist_Insert(head, BuildElevatorFloor(ch, 1, FindLiftSprites(1), 400, 400, 2, 0, 2048));
    runlist_Insert(head, BuildSwitchPressSector(ch, BuildLinkMap(1, 1), 1, keys));
    runlist_Insert(head, BuildSwitchPause(ch, BuildLinkMap(2, -1, 0), 1));
    runlist_ChangeChannel(ch, 0);
    runlist_ReadyChannel(ch);
    runGameTics(2);

    PlayerList[0].keys = 0x1000;   // one of the two keys: nothing happens
    use(1);
    runGameTics(3);
    EXPECT_EQ(sectors[1].floorz, 0);

    PlayerList[0].keys = 0x3000;
    std::vector<int32_t> readyAt;
    const std::vector<int32_t> z = track(16, sectors[1].floorz, [&](int32_t t) {
        if (t == 1) use(1);
    });
    const int32_t kWant[] = {400, 800, 1200, 1600, 2000, 2048, 2048, 2048, 1648, 1248, 848, 448, 48, 0, 0, 0};
    for (size_t i = 0; i < std::size(kWant); i++) EXPECT_EQ(z[i], kWant[i]) << "tic " << i + 1;
}

TEST_F(ElevatorTest, CrusherHurtsAndHolds)
{
    load(gameThreeRoomLevel(0, 0, kHub, {0, -8192}, kHub));
    const int16_t ch = kSpareChannel;
    runlist_Insert(RunChannels[ch].head, BuildElevator(kElevatorCrusher, ch, 1, -1, 800, 800, 2, -8192, -2048));
    EXPECT_EQ(Elevators[0].speedUp, 400) << "a crusher rises at half speed";

    // A player-like sprite whose record logs damage.
    static std::vector<int32_t> damage;
    damage.clear();
    RunHandlerTable[20] = [](int32_t message, int32_t extra, int32_t) {
        if ((message & kMessageMask) == kMessageDamage) damage.push_back(extra);
    };
    const int16_t s = standIn(1, 0x101);
    sprites[s].owner = runlist_Insert(runlist_NewChain(), 20 << 16);
    runlist_ChangeChannel(ch, 1);
    // The ceiling falls 800 a tic; once the gap is below the sprite's 4096 it holds and
    // hurts each tic (the squeeze is judged on the gap before the step).
    const std::vector<int32_t> z = track(10, sectors[1].ceilingz);
    const int32_t kWant[] = {-7392, -6592, -5792, -4992, -4192, -3392, -3392, -3392, -3392, -3392};
    for (size_t i = 0; i < std::size(kWant); i++) EXPECT_EQ(z[i], kWant[i]) << "tic " << i + 1;
    EXPECT_EQ(damage, std::vector<int32_t>(4, 20)) << "5 points (20 quarter units) per held tic";
}

TEST_F(ElevatorTest, RisingFloorIntoTallSpriteTurnsBack)
{
    load(gameThreeRoomLevel(0, 0, kHub, {4096, -2048}, {0, -16384}));
    const int16_t ch = kSpareChannel;
    runlist_Insert(RunChannels[ch].head, BuildElevatorFloor(ch, 1, -1, 1000, 1000, 2, 4096, 0));
    standIn(1, 0x101);   // 4096 tall; gap 6144
    runlist_ChangeChannel(ch, 1);
    runGameTics(3);
    // 5096 gap after tic 2 is still enough? 6144 - 1000 = 5144, - 1000 = 4144, - 1000 = 3144:
    // the third step is kept, then it turns.
    EXPECT_EQ(sectors[1].floorz, 1096);
    EXPECT_EQ(RunChannels[ch].value, 0);
    runGameTics(1);
    EXPECT_EQ(sectors[1].floorz, 2096) << "moving back to stop 0";
}

TEST_F(ElevatorTest, LiftSpritesOnlyInUseAndChained)
{
    load(gameThreeRoomLevel(0, 0, kHub, {0, -16384}, kHub));
    // Two flat wall sprites inside the box (one just outside x by 5), one outside, one free.
    auto wallSprite = [](int32_t x) {
        const int16_t s = InsertGameSprite(1, 0);
        sprites[s].x = x, sprites[s].y = 100, sprites[s].flags = 0x50, sprites[s].tag = 0;
        return s;
    };
    const int16_t a = wallSprite(4096 - 5), b = wallSprite(8192 + 5), outside = wallSprite(8192 + 6);
    const int16_t freed = wallSprite(5000);
    mydeletesprite(freed);
    sprites[freed].flags = 0x50;   // a free slot that still looks like a wall sprite
    const int16_t last = FindLiftSprites(1);
    EXPECT_EQ(last, std::max(a, b));
    EXPECT_EQ(sprites[last].owner, std::min(a, b));
    EXPECT_EQ(sprites[std::min(a, b)].owner, -1);
    EXPECT_NE(sprites[outside].owner, last);

    // No wall sprite: an invisible marker at the box centre on the floor.
    load(gameThreeRoomLevel(0, 0, kHub, {512, -16384}, kHub));
    const int16_t m = FindLiftSprites(1);
    ASSERT_GE(m, 0);
    EXPECT_EQ(sprites[m].statnum, 401);
    EXPECT_EQ(sprites[m].x, 6144);
    EXPECT_EQ(sprites[m].y, 2048);
    EXPECT_EQ(sprites[m].z, 512);
    EXPECT_EQ(sprites[m].flags, 0x8000);
}

TEST_F(ElevatorTest, BuildLimits)
{
    load(gameThreeRoomLevel(0, 0, kHub, {0, -16384}, kHub));
    const int32_t stops[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const int16_t e = BuildElevatorStops(kElevatorFloor, 0, 1, -1, 10, 10, 10, stops);
    EXPECT_EQ(Elevators[e].count, 8) << "at most 8 stops";
    while (nElevatorCount < kMaxElevators) BuildElevatorStops(0, 0, 1, 0, 1, 1, 1, stops);
    EXPECT_EQ(BuildElevatorStops(0, 0, 1, 0, 1, 1, 1, stops), -1);
}

TEST_F(ElevatorTest, BouncingCeilingAndFastLift)
{
    load(gameThreeRoomLevel(0, 0, kHub, {0, -16384}, kHub));
    const int16_t ch = kSpareChannel;
    runlist_Insert(RunChannels[ch].head, BuildElevator(kElevatorBounce, ch, 1, -1, 32767, 32767, 2, -16384, -8192));
    runlist_ChangeChannel(ch, 5);
    const std::vector<int32_t> z = track(6, sectors[1].ceilingz);
    // Already at stop 0: turns at once, reaches -8192 in one tic (speed 32767), turns, back.
    const int32_t kWant[] = {-16384, -8192, -8192, -16384, -16384, -8192};
    for (size_t i = 0; i < std::size(kWant); i++) EXPECT_EQ(z[i], kWant[i]) << "tic " << i + 1;
    EXPECT_FALSE(RunChannels[ch].flags & kChannelReady) << "a bouncing lift never readies";
    runlist_ChangeChannel(ch, 6);
    runGameTics(1);
    EXPECT_EQ(Elevators[0].run, -1);
    const int32_t at = sectors[1].ceilingz;
    runGameTics(3);
    EXPECT_EQ(sectors[1].ceilingz, at) << "a second change stops it";
}

}  // namespace
