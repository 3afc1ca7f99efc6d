// physics_test.cpp: gravity in and out of water, floor currents and the player's landing on
// near, sunk and linked floors, on synthetic levels loaded through LoadLevel.
#include "game_fixture.h"
#include "levelload.h"
#include "movement.h"
#include "physics.h"
#include "sectortables.h"
#include "sprite.h"

namespace {

class PhysicsTest : public GameTest {
protected:
    GameLevelFolder folder;

    void load(const MapWorld &level)
    {
        writeGameLevel(folder.dir(), 1, level);
        ASSERT_EQ(LoadLevel(1), 1);
    }
    int16_t addSprite(int32_t sector, int32_t statnum, int32_t z)
    {
        const int16_t s = spriteInsert(int16_t(sector), int16_t(statnum));
        sprites[s].x = sprites[s].y = 1024;   // the rules read the sector field, not the point
        sprites[s].z = z;
        sprites[s].zvel = 0;
        return s;
    }
};

TEST_F(PhysicsTest, GravityOutOfWater)
{
    load(gameArenaLevel());
    const int16_t s = addSprite(0, 0, 0);
    EXPECT_EQ(ApplyGravity(s), 512);
    EXPECT_EQ(ApplyGravity(s), 1024);
    sprites[s].zvel = 16000;
    EXPECT_EQ(ApplyGravity(s), 16384);
    EXPECT_EQ(ApplyGravity(s), 16384);
    EXPECT_EQ(sprites[s].zvel, 16384);
}

TEST_F(PhysicsTest, GravityUnderWater)
{
    load(gameWaterLevel());
    ASSERT_TRUE(SectFlag[1] & kSectUnderwater);
    const int16_t creature = addSprite(1, 120, 0);
    sprites[creature].zvel = 1024;
    const int32_t kWant[] = {1536, 1472, 1408, 1344};
    for (int32_t want : kWant) EXPECT_EQ(ApplyGravity(creature), want);
    sprites[creature].zvel = -3000;
    EXPECT_EQ(ApplyGravity(creature), -2488);

    // A player drifts toward 0 by 64 and stops there.
    const int16_t player = addSprite(1, 100, 0);
    struct Case {
        int16_t from, to;
    };
    const Case kCases[] = {{200, 136}, {64, 0}, {63, 0}, {0, 0}, {-63, 0}, {-64, 0}, {-65, -1}, {-1000, -936}};
    for (const Case &c : kCases) {
        sprites[player].zvel = c.from;
        EXPECT_EQ(ApplyGravity(player), c.to) << c.from;
    }
}

TEST_F(PhysicsTest, FloorCurrent)
{
    load(gameWaterLevel());
    ASSERT_EQ(SectSpeed[1], 2);
    const int32_t floor = sectors[1].floorz;
    struct Case {
        uint16_t flagAngle;
        int32_t  z;
        int32_t  wantX, wantY;
    };
    const Case kCases[] = {
        {0, floor, 2 * 8 * 16384, 0},              // on the floor, angle 0
        {0, floor - 1, 0, 0},                      // above it: nothing
        {0x800, floor - 1, 2 * 16 * 16384, 0},     // a current that reaches up
        {0x800, floor + 100, 2 * 8 * 16384, 0},    // sunk into the floor counts as on it
        {512, floor, 0, 2 * 8 * 16384},            // angle 512 pushes along +y
        {1024, floor, -2 * 8 * 16384, 0},
    };
    for (const Case &c : kCases) {
        SectFlag[1] = uint16_t(kSectUnderwater | c.flagAngle);
        int32_t vx = 5, vy = -5;
        ApplyFloorCurrent(1, c.z, &vx, &vy);
        EXPECT_EQ(vx, 5 + c.wantX) << c.flagAngle << " " << c.z;
        EXPECT_EQ(vy, -5 + c.wantY) << c.flagAngle << " " << c.z;
    }
    int32_t vx = 1, vy = 1;
    ApplyFloorCurrent(0, 0, &vx, &vy);   // no current in the dry sector
    ApplyFloorCurrent(-1, 0, &vx, &vy);
    ApplyFloorCurrent(5000, 0, &vx, &vy);
    EXPECT_EQ(vx, 1);
    EXPECT_EQ(vy, 1);
}

TEST_F(PhysicsTest, LandingOnNearFloors)
{
    load(gameLedgeLevel());
    const int16_t player = addSprite(0, 100, 0);
    struct Case {
        int16_t near;
        int32_t z;
        int32_t wantResult, wantZ, wantSector;
    };
    const Case kCases[] = {
        {1, 0, 0x20000, -5120, 1},     // 5120 below the ledge: lifted onto it
        {2, 0, 0, 0, -1},              // 5121 below: stays (its own floor is at its z)
        {2, 100, 0x20000, 0, 0},       // sunk below its own floor: back on top of it
        {1, 6000, 0x20000, 0, 0},      // too far below the ledge: its own floor
    };
    for (const Case &c : kCases) {
        sprites[player].z = c.z;
        sprites[player].zvel = 700;
        nMoveFloorHit = 0x4000;
        nMoveSector = -1;
        bLandedOnFloor = 0;
        nNearSectorCount = 2;
        NearSectors[0] = 0;
        NearSectors[1] = c.near;
        EXPECT_EQ(CheckFloorLanding(player), c.wantResult) << c.near << " " << c.z;
        EXPECT_EQ(sprites[player].z, c.wantZ) << c.near << " " << c.z;
        EXPECT_EQ(nMoveSector, c.wantSector) << c.near << " " << c.z;
        EXPECT_EQ(sprites[player].zvel, c.wantResult ? 0 : 700);
        EXPECT_EQ(bLandedOnFloor, c.wantResult ? 1 : 0);
    }
}

TEST_F(PhysicsTest, LandingFollowsLinksBelowAndSprites)
{
    load(gameLinkedWaterLevel());
    ASSERT_EQ(SectBelow[0], 1);
    const int16_t player = addSprite(0, 100, 36000);
    nMoveFloorHit = 0x4000;
    nNearSectorCount = 1;
    NearSectors[0] = 0;
    EXPECT_EQ(CheckFloorLanding(player), 0x20000);
    EXPECT_EQ(sprites[player].z, 32768);   // the floor at the end of the link
    EXPECT_EQ(nMoveSector, 1);

    // Standing on a sprite: its z is the floor, its sector the landing sector.
    const int16_t platform = addSprite(1, 0, 20000);
    sprites[player].z = 20500;
    nMoveFloorHit = 0xC000 | platform;
    EXPECT_EQ(CheckFloorLanding(player), 0xC000);
    EXPECT_EQ(sprites[player].z, 20000);
    EXPECT_EQ(nMoveSector, 1);
}

TEST_F(PhysicsTest, SunkFloorsCount)
{
    load(gameWaterLevel());
    ASSERT_EQ(SectDepth[1], 3 << 8);
    const int16_t player = addSprite(1, 100, sectors[1].floorz + 1000);
    nMoveFloorHit = 0x4000 | 1;
    nNearSectorCount = 1;
    NearSectors[0] = 1;
    EXPECT_EQ(CheckFloorLanding(player), 0x20000);
    EXPECT_EQ(sprites[player].z, sectors[1].floorz + 768);
    sprites[player].z = sectors[1].floorz + 768;
    EXPECT_EQ(CheckFloorLanding(player), 0);
}

}  // namespace
