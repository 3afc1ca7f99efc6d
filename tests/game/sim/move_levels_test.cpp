// move_levels_test.cpp: the clipped move on the test kit's levels loaded through LoadLevel:
// walking and falling in the open arena, water beside dry land (half speed, the current, the
// sunk floor and its splash), the linked water surface and a cycle of links.
#include "game_fixture.h"
#include "gamesprites.h"
#include "levelload.h"
#include "move.h"
#include "movement.h"
#include "physics.h"
#include "player.h"
#include "sectortables.h"
#include "sound.h"
#include "sprite.h"
#include "tiles.h"

namespace {

constexpr int16_t kTile = 600;   // 16 high: a sprite of yscale 64 is 4096 high

std::vector<std::pair<int32_t, int32_t>> gSplashes, gSounds;
void splash(int32_t sprite, int32_t sector) { gSplashes.push_back({sprite, sector}); }
void sound(int32_t staticSound, int32_t sprite) { gSounds.push_back({staticSound, sprite}); }

class MoveLevels : public GameTest {
protected:
    GameLevelFolder folder;

    void SetUp() override
    {
        GameTest::SetUp();
        tileSizes[kTile] = {16, 16};
        moveHooks = {splash, nullptr, sound};
        gSplashes.clear();
        gSounds.clear();
    }
    void TearDown() override
    {
        moveHooks = {nullptr, nullptr, PlayStaticSoundAtSprite};
        tileSizes[kTile] = {0, 0};
        GameTest::TearDown();
    }
    void load(const MapWorld &level)
    {
        writeGameLevel(folder.dir(), 1, level);
        ASSERT_EQ(LoadLevel(1), 1);
    }
    static int16_t addSprite(int32_t sector, int32_t statnum, int32_t x, int32_t y, int32_t z)
    {
        const int16_t s = InsertGameSprite(sector, statnum);
        SpriteRecord &r = sprites[s];
        r.x = x, r.y = y, r.z = z;
        r.picnum = kTile, r.xscale = r.yscale = 64, r.clipdist = 32;
        r.flags = 0, r.owner = -1, r.xvel = r.yvel = r.zvel = 0, r.tag2 = 0;
        return s;
    }
};

// A creature dropped in the open falls under gravity until it lands, then walks its velocity
// until the wall stops it short by its radius.
TEST_F(MoveLevels, ArenaFallWalkAndWall)
{
    load(gameArenaLevel());
    const int16_t s = addSprite(0, 101, 1000, 7000, -20000);
    int32_t landedAt = -1, r = 0;
    for (int32_t tic = 0; tic < 40 && landedAt < 0; tic++) {
        ApplyGravity(s);
        r = MoveByVelocity(s);
        if (r & kMoveHitFloor) landedAt = tic;
    }
    // Gravity adds 512 a tic: after n tics the fall is 512 n (n + 1) / 2, and 20000 is passed at n 9.
    EXPECT_EQ(landedAt, 8);
    EXPECT_EQ(sprites[s].z, 0);
    EXPECT_EQ(sprites[s].zvel, 0);
    EXPECT_EQ(bLandedOnFloor, 1);

    sprites[s].xvel = 4096;   // 64 map units a move
    for (int32_t i = 0; i < 10; i++) EXPECT_EQ(MoveByVelocity(s) & 0xFFFF, 0) << i;
    EXPECT_EQ(sprites[s].x, 1000 + 640);
    int32_t wallHit = 0;
    for (int32_t i = 0; i < 200 && !wallHit; i++) wallHit = MoveByVelocity(s) & 0xC000;
    EXPECT_EQ(wallHit, 0x8000);
    EXPECT_LE(sprites[s].x, 8192 - 32 * 4);
    EXPECT_GT(sprites[s].x, 8192 - 32 * 4 - 64);
    EXPECT_EQ(sprites[s].sectnum, 0);
}

TEST_F(MoveLevels, WaterBesideDry)
{
    load(gameWaterLevel());
    ASSERT_TRUE(SectFlag[1] & kSectUnderwater);
    ASSERT_NE(SectDepth[1], 0);

    // The ledge walk will not step into the water; the plain move does, at half speed there.
    const int16_t s = addSprite(0, 101, 4000, 1500, 0);
    sprites[s].xvel = 8192;
    EXPECT_EQ(MoveByVelocityOnLedge(s), 0);
    EXPECT_EQ(sprites[s].sectnum, 0);
    EXPECT_EQ(sprites[s].ang, 256);
    sprites[s].ang = 0, sprites[s].xvel = 8192, sprites[s].yvel = 0;
    MoveByVelocity(s);
    EXPECT_EQ(sprites[s].sectnum, 1);
    EXPECT_EQ(sprites[s].x, 4000 + 128);

    // In the water: half the move plus the floor current where it acts at the sprite's height.
    const int32_t x0 = sprites[s].x, y0 = sprites[s].y;
    int32_t       driftX = 0, driftY = 0;
    MoveByVelocity(s);
    ApplyFloorCurrent(1, sprites[s].z, &driftX, &driftY);
    EXPECT_EQ(sprites[s].x, x0 + (((8192 << 8) >> 1) + driftX) / 16384);
    EXPECT_EQ(sprites[s].y, y0 + driftY / 16384);

    // Sinking from above the floor's level into the sunk floor splashes and lands below it.
    const int16_t f = addSprite(1, 101, 6000, 3500, 4096 - 100);
    sprites[f].zvel = 1024;
    const int32_t r = MoveByVelocity(f);
    ASSERT_EQ(gSplashes.size(), 1u);
    EXPECT_EQ(gSplashes[0], std::make_pair(int32_t(f), 1));
    EXPECT_EQ(r & kMoveHitFloor, 0) << "only half the fall under water: 4096 - 100 + 512";
    EXPECT_EQ(sprites[f].z, 4096 - 100 + 512);
    sprites[f].zvel = 4096;
    EXPECT_EQ(MoveByVelocity(f) & kMoveHitFloor, kMoveHitFloor);
    EXPECT_EQ(sprites[f].z, 4096 + SectDepth[1]);
}

TEST_F(MoveLevels, LinkedWaterSurface)
{
    load(gameLinkedWaterLevel());
    ASSERT_EQ(SectBelow[0], 1);
    ASSERT_EQ(SectAbove[1], 0);

    // The local player sinks through the surface in one step and hears the bubble.
    const int16_t p = addSprite(0, 100, 2048, 2048, -200);
    PlayerList[0].sprite = p;
    sprites[p].zvel = 1024;
    MoveByVelocity(p);
    EXPECT_EQ(sprites[p].sectnum, 1);
    EXPECT_EQ(sprites[p].z, 824);
    ASSERT_EQ(gSounds.size(), 1u);
    EXPECT_EQ(gSounds[0], std::make_pair(kStaticSoundBubble, int32_t(p)));
    EXPECT_EQ(gSplashes.size(), 1u);

    // Under water a swimmer rises no higher than half its height below the surface.
    sprites[p].zvel = -2048;
    EXPECT_EQ(MoveByVelocity(p), 0);
    EXPECT_EQ(sprites[p].sectnum, 1);
    EXPECT_EQ(sprites[p].z, 4096 / 2);

    // A cycle of links: both sectors' floors above the sprite; the walk still ends.
    SectBelow[1] = 0;
    const int16_t s = addSprite(0, 101, 1000, 3000, 40000 - 512);
    sprites[s].zvel = 1024;
    MoveByVelocity(s);
    EXPECT_TRUE(sprites[s].sectnum == 0 || sprites[s].sectnum == 1);
}

}  // namespace
