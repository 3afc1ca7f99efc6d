// weapons_test.cpp: the weapon machine of every weapon (a table of cases), bullets and their
// damage, the flame's life, grenades on hurting floors, bullets crossing water, the snake and
// the ra, and a scripted run firing every weapon that must replay to the same state every tic.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bullet.h"
#include "game_fixture.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "gamekeys.h"
#include "gameview.h"
#include "gamesprites.h"
#include "levelload.h"
#include "movement.h"
#include "player.h"
#include "ra.h"
#include "seqfile.h"
#include "sequence.h"
#include "screentext.h"
#include "sectortables.h"
#include "snake.h"
#include "sprite.h"
#include "tiles.h"
#include "weapons.h"

namespace {

std::vector<int32_t> gStatics;   // static sounds played, in order
int32_t              gTic;       // the tic being run
std::vector<int32_t> gClickTics;
void recordStatic(int32_t sound, int32_t)
{
    gStatics.push_back(sound);
    if (sound == kStaticClick) gClickTics.push_back(gTic);
}

// Every weapon's shot frames: frame 1 of the fire sequences (all four frames of the flamer's).
SeqSetOptions weaponSequences()
{
    SeqSetOptions o;
    auto shot = [&](int16_t g, int16_t s, int16_t f) { o.frames.push_back({g, s, f, kFrameAction, "", 0}); };
    shot(1, 3, 1);   // sword, first swing
    shot(1, 7, 1);   // sword, second swing
    shot(2, 2, 1);   // pistol
    shot(3, 6, 1);   // M-60
    for (int16_t f = 0; f < 4; f++) shot(4, 5, f);   // flamer
    shot(5, 4, 1);   // grenade throw
    shot(6, 2, 1);   // cobra
    shot(0, 2, 1);   // mummy hands
    return o;
}

class WeaponTest : public GameTest {
protected:
    GameLevelFolder       folder;
    std::vector<TileSize> savedSizes;

    void SetUp() override
    {
        GameTest::SetUp();
        gStatics.clear();
        gClickTics.clear();
        gTic = 0;
        savedSizes.assign(tileSizes, tileSizes + MAXTILES);
    }
    void TearDown() override
    {
        std::copy(savedSizes.begin(), savedSizes.end(), tileSizes);
        bSnakeCam = 0;
        ResetSequences();
        GameTest::TearDown();
    }
    // Loads the level with player 0 at (x, y) facing +x; every tile is 32 x 64 so sprites can
    // be hit.
    void start(MapWorld level, int32_t x, int32_t y, int16_t sector)
    {
        level.pos = {x, y, 0};
        level.sect = sector;
        level.ang = 0;
        writeGameLevel(folder.dir(), 1, level);
        ASSERT_EQ(LoadLevel(1), 1);
        loadGameSequences(folder.dir(), weaponSequences());
        // (The players' map-colour tiles stay as they are: the kit has no art for them.)
        for (int32_t t = 0; t < MAXTILES; t++)
            if (t < 3571 || t > 3578) tileSizes[t] = TileSize{32, 64};
        playerServices.playStaticSound = recordStatic;
        gameStartPlayer();
        ASSERT_GE(me().sprite, 0);
    }
    // Player slot 1 stands in as the creature to shoot at.
    static int16_t target(int32_t x, int32_t y, int16_t sector)
    {
        aPlayerStarts[1] = PlayerStart{x, y, 0, sector, 1024};
        ResetPlayer(1);
        RestartPlayer(1);
        return PlayerList[1].sprite;
    }
    static PlayerRecord &me() { return PlayerList[0]; }
    static void arm(int32_t weapon, int32_t ammo)
    {
        nPlayerWeaponBits[0] = int16_t(nPlayerWeaponBits[0] | (1 << weapon));
        if (weapon <= 6) me().ammo[WeaponTable[weapon][kWeaponColAmmo]] = int16_t(ammo);
        ForcePlayerWeapon(0, weapon);
    }
    static void fire(bool on)
    {
        aPlayerInputs[0].buttons = on ? kButtonFire : 0;
        aPlayerInputs[0].horizon = kHorizonLevel;
    }
    // Runs tics until the condition holds after one (at most limit); the tics run.
    static int32_t runUntil(const std::function<bool()> &done, int32_t limit = 600)
    {
        for (int32_t i = 0; i < limit; i++) {
            runGameTics(1);
            gTic++;
            if (done()) return i + 1;
        }
        return -1;
    }
    static int32_t liveBullets()
    {
        int32_t n = 0;
        for (int32_t s = statusSpriteHead[kStatBullet]; s >= 0; s = statusSpriteNext[s]) n++;
        return n;
    }
};

struct WeaponCase {
    const char                         *name;
    std::function<void(WeaponTest *t)>  run;
};

// A protected-member shim so the table's lambdas can drive the fixture.
class WeaponTableTest : public WeaponTest {
public:
    using WeaponTest::arm;
    using WeaponTest::fire;
    using WeaponTest::me;
    using WeaponTest::runUntil;
    using WeaponTest::start;
    using WeaponTest::target;
};

TEST_F(WeaponTableTest, EveryWeapon)
{
    using T = WeaponTableTest;
    const WeaponCase cases[] = {
        {"pistol: six shots, then a reload to what is left",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::target(4000, 6000, 0);
             T::arm(1, 8);
             nPlayerPistolClip[0] = 6;
             T::fire(true);
             ASSERT_GT(T::runUntil([] { return T::me().weaponState == kWeaponSecond; }), 0);
             EXPECT_EQ(T::me().ammo[1], 2);
             EXPECT_EQ(nPlayerPistolClip[0], 2) << "the clip holds what is left";
             EXPECT_EQ(PlayerList[1].health, 800 - 6 * 100);
         }},
        {"M-60: a belt round a shot, reloaded to at most 99",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::target(4000, 6000, 0);
             T::arm(2, 150);
             nPlayerM60Clip[0] = 3;
             T::fire(true);
             ASSERT_GT(T::runUntil([] { return T::me().weaponState == kWeaponSecond; }), 0);
             EXPECT_EQ(nPlayerM60Clip[0], 0);
             EXPECT_EQ(T::me().ammo[2], 147);
             EXPECT_EQ(PlayerList[1].health, 800 - 3 * 60);
             ASSERT_GT(T::runUntil([] { return T::me().weaponState == kWeaponReady; }), 0);
             EXPECT_EQ(nPlayerM60Clip[0], 99);
         }},
        {"one round a shot: the last round of each weapon fires",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             for (const int32_t weapon : {1, 2, 3, 5}) {
                 SCOPED_TRACE(testing::Message() << "weapon " << weapon);
                 t->start(gameArenaLevel(), 1000, 6000, 0);
                 T::arm(weapon, 1);
                 nPlayerPistolClip[0] = 1;
                 nPlayerM60Clip[0]    = 1;
                 T::fire(true);
                 EXPECT_GT(T::runUntil([weapon] { return T::me().ammo[WeaponTable[weapon][kWeaponColAmmo]] == 0; }, 200), 0);
             }
         }},
        {"flamer: the 51st flame frame in a row is the last",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::arm(3, 100);
             T::fire(true);
             ASSERT_GT(T::runUntil([] { return T::me().weaponState == kWeaponStop; }), 0);
             EXPECT_EQ(100 - T::me().ammo[3], 51);
             EXPECT_EQ(nFlamerBurst[0], 0);
         }},
        {"under water the pistol, M-60 and flamer click every fifteenth ready loop",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameWaterLevel(), 5000, 2500, 1);
             for (int32_t weapon = 1; weapon <= 3; weapon++) {
                 T::arm(weapon, 50);
                 nPlayerPistolClip[0] = 6;
                 nPlayerM60Clip[0] = 50;
                 gClickTics.clear();
                 T::fire(true);
                 T::runUntil([] { return false; }, 400);
                 // The machine runs on every second tic under water: 15 loops of 4 frames.
                 ASSERT_GE(gClickTics.size(), 3u) << "weapon " << weapon;
                 for (size_t i = 1; i < gClickTics.size(); i++)
                     EXPECT_EQ(gClickTics[i] - gClickTics[i - 1], 120) << "weapon " << weapon;
                 EXPECT_EQ(T::me().ammo[WeaponTable[weapon][kWeaponColAmmo]], 50) << "weapon " << weapon;
             }
         }},
        {"ammunition is capped at 300",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::me().ammo[2] = 290;
             EXPECT_EQ(AddPlayerAmmo(0, 2, 50), 1);
             EXPECT_EQ(T::me().ammo[2], 300);
             EXPECT_EQ(AddPlayerAmmo(0, 2, 1), 0);
             EXPECT_EQ(AddPlayerAmmo(0, 2, 0), 0);
             EXPECT_EQ(AddPlayerAmmo(0, 2, -5), 1);
             EXPECT_EQ(T::me().ammo[2], 295);
             EXPECT_EQ(AddPlayerAmmo(0, 2, 0), 1);
             EXPECT_EQ(T::me().ammo[2], 296);
         }},
        {"weapon power: two steps a tic and double damage",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::target(4000, 6000, 0);
             T::arm(1, 50);
             nPlayerPistolClip[0] = 6;
             nPlayerWeaponPower[0] = 1000;
             T::fire(true);
             std::vector<int32_t> hitTics, drops;
             int32_t              last = PlayerList[1].health;
             for (int32_t i = 0; i < 40 && PlayerList[1].health > 0; i++) {
                 runGameTics(1);
                 if (PlayerList[1].health != last) hitTics.push_back(i), drops.push_back(last - PlayerList[1].health);
                 last = PlayerList[1].health;
             }
             ASSERT_GE(hitTics.size(), 3u);
             for (size_t i = 0; i < drops.size(); i++) EXPECT_EQ(drops[i], 200);
             for (size_t i = 1; i < hitTics.size(); i++) EXPECT_EQ(hitTics[i] - hitTics[i - 1], 2);
         }},
        {"cobra: the snake and the recoil",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::arm(5, 10);
             T::fire(true);
             ASSERT_GT(T::runUntil([] { return T::me().ammo[5] == 9; }), 0);
             EXPECT_EQ(playerDriftX[0], -16384 * 512);
             EXPECT_EQ(playerDriftY[0], 0);
             EXPECT_EQ(nPlayerQuake[0], 512);
             EXPECT_GE(nPlayerSnake[0], 0);
             EXPECT_EQ(nSnakeFreeTop, kMaxSnakes - 1);
         }},
        {"grenade: held through its 90-tic fuse it goes off in the hand",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::arm(4, 3);
             T::fire(true);
             const int32_t built = T::runUntil([] { return nPlayerHeldGrenade[0] >= 0; });
             ASSERT_GT(built, 0);
             EXPECT_EQ(T::me().ammo[4], 2);
             int32_t healthBefore = 0;
             const int32_t held = T::runUntil([&] {
                 if (nPlayerHeldGrenade[0] >= 0) healthBefore = T::me().health;
                 return nPlayerHeldGrenade[0] < 0;
             });
             EXPECT_EQ(held, 90);
             EXPECT_EQ(healthBefore, 800);
             EXPECT_LE(T::me().health, 0) << "left at 1 before the blast, which kills";
             EXPECT_EQ(nGrenadesFree, kMaxGrenades);
         }},
        {"sword: a creature in reach is hit",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::target(1500, 6000, 0);
             T::arm(0, 0);
             T::fire(true);
             ASSERT_GT(T::runUntil([] { return T::me().weaponState >= 6; }), 0);
             EXPECT_EQ(T::me().weaponState, 7);
             EXPECT_EQ(PlayerList[1].health, 800 - 25 * 4);
         }},
        {"sword: a wall in reach is hit",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 7600, 6000, 0);
             T::arm(0, 0);
             T::fire(true);
             ASSERT_GT(T::runUntil([] { return T::me().weaponState >= 6; }), 0);
             EXPECT_EQ(T::me().weaponState, 8);
         }},
        {"sword: nothing in reach is a miss",
         [](WeaponTest *w) {
             auto *t = static_cast<T *>(w);
             t->start(gameArenaLevel(), 1000, 6000, 0);
             T::arm(0, 0);
             T::fire(true);
             ASSERT_GT(T::runUntil([] { return T::me().weaponState >= 6; }), 0);
             EXPECT_EQ(T::me().weaponState, 6);
         }},
    };
    for (const WeaponCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.run(this);
    }
}

// Pistol and M-60 shots are hitscans: the hit lands in the tic of the shot and no bullet sprite
// is left; their damage is 25 and 15, four quarter units each, doubled under weapon power.
TEST_F(WeaponTest, InstantShotsHitInTheirTic)
{
    struct Case { int32_t weapon, power, drop; };
    const Case cases[] = {{1, 0, 100}, {2, 0, 60}, {1, 500, 200}, {2, 500, 120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "weapon " << c.weapon << " power " << c.power);
        TearDown();
        SetUp();
        start(gameArenaLevel(), 1000, 6000, 0);
        target(4000, 6000, 0);
        arm(c.weapon, 20);
        nPlayerPistolClip[0] = 6;
        nPlayerM60Clip[0] = 20;
        nPlayerWeaponPower[0] = int16_t(c.power);
        fire(true);
        ASSERT_GT(runUntil([] { return me().ammo[1] + me().ammo[2] < 20; }), 0);
        EXPECT_EQ(PlayerList[1].health, 800 - c.drop);
        EXPECT_EQ(liveBullets(), 0);
        EXPECT_EQ(nBulletsFree, kMaxBullets);
        EXPECT_EQ(nLastBulletHitSprite, PlayerList[1].sprite);
    }
}

// A flame lives 15 tics: it grows for 8 steps, then shrinks, rises and darkens, and turns to
// smoke with 3 tics left.
TEST_F(WeaponTest, FlameLivesFifteenTics)
{
    start(gameArenaLevel(), 1000, 6000, 0);
    const int32_t b = BuildBullet(me().sprite, 3, 0, 0, -5000, 0, 0, 1);
    ASSERT_GE(b, 0);
    const int32_t sprite = b & 0xFFFF, bullet = b >> 16;
    EXPECT_EQ(sprites[sprite].xscale, 3 + 4);
    std::vector<int32_t> xscale, group, shade, z;
    int32_t              gone = -1;
    for (int32_t tic = 1; tic <= 20 && gone < 0; tic++) {
        runGameTics(1);
        if (BulletList[bullet].sprite != sprite || sprites[sprite].statnum != kStatBullet) {
            gone = tic;
            break;
        }
        xscale.push_back(sprites[sprite].xscale);
        group.push_back(BulletList[bullet].group);
        shade.push_back(sprites[sprite].shade);
        z.push_back(sprites[sprite].z);
    }
    EXPECT_EQ(gone, 15);
    ASSERT_EQ(xscale.size(), 14u);
    EXPECT_EQ(xscale[6], 3 + 4 * 8) << "eight steps of growth";
    EXPECT_EQ(xscale[7], 3 + 4 * 8 - 1) << "then it shrinks";
    EXPECT_GT(shade[7], shade[6]);
    EXPECT_EQ(group[10], 14);
    EXPECT_EQ(group[11], 45) << "smoke at 3 tics left";
    EXPECT_EQ(xscale[11], 40);
    EXPECT_EQ(shade[11], 0);
    EXPECT_LT(z[10], z[0]) << "the flame rises";
}

// A grenade landing on a hurting floor explodes at once; on a plain floor it bounces.
TEST_F(WeaponTest, GrenadeOnAHurtingFloorExplodes)
{
    struct Case { int32_t x, y; int16_t sector; bool explodes; };
    const Case cases[] = {{1024, 5000, 3, true}, {1024, 1024, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sector " << c.sector);
        TearDown();
        SetUp();
        start(gameLedgeLevel(), c.x, c.y, c.sector);
        me().invincibility = -1;
        me().ammo[4] = 1;
        ASSERT_GE(BuildGrenade(0), 0);
        const int32_t g = nPlayerHeldGrenade[0];
        ASSERT_GE(ThrowGrenade(0, 0, 0, 0, 0), 0);
        const int32_t tics = runUntil([] { return nGrenadesFree == kMaxGrenades; }, 40);
        if (c.explodes) {
            EXPECT_GT(tics, 0);
            EXPECT_LT(tics, 40);
        } else {
            EXPECT_EQ(tics, -1);
            EXPECT_EQ(GrenadeList[g].exploded, 0);
            EXPECT_NE(std::find(gStatics.begin(), gStatics.end(), kStaticGrenadeDrop), gStatics.end());
        }
    }
}

// A bullet leaving dry air for water (or the other way) is gone at the surface.
TEST_F(WeaponTest, CrossingWaterDestroysABullet)
{
    struct Case { bool water; };
    for (const Case &c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.water ? "into water" : "dry");
        TearDown();
        SetUp();
        if (c.water) start(gameWaterLevel(), 1000, 2000, 0);
        else start(gameOpenLevel(), 1000, 2000, 0);
        const int32_t b = BuildBullet(me().sprite, 15, 0, 0, -5000, 0, 0, 1);
        ASSERT_GE(b, 0);
        const int32_t sprite = b & 0xFFFF, bullet = b >> 16;
        int32_t maxX = 0, gone = -1;
        for (int32_t tic = 1; tic <= 16; tic++) {
            runGameTics(1);
            if (BulletList[bullet].sprite != sprite || sprites[sprite].statnum != kStatBullet) {
                gone = tic;
                break;
            }
            maxX = std::max(maxX, sprites[sprite].x);
        }
        if (c.water) {
            EXPECT_GT(gone, 0);
            EXPECT_LT(maxX, 4096);
        } else {
            EXPECT_EQ(gone, -1);
            EXPECT_GT(maxX, 4096);
        }
    }
}

// A wall nearer than 1024 ahead: the snake goes off there and then, and no snake is made.
TEST_F(WeaponTest, SnakeAtAWallExplodesAtOnce)
{
    start(gameArenaLevel(), 7500, 6000, 0);
    EXPECT_EQ(BuildSnake(0, -6912), -1);
    EXPECT_EQ(nSnakeFreeTop, kMaxSnakes);
    bool blast = false;
    for (int32_t a = 0; a < kMaxAnims; a++)
        if (IsAnimInUse(a) && AnimList[a].sequence == SeqBaseOfGroup[23]) blast = true;
    EXPECT_TRUE(blast);
    int32_t snakeSprites = 0;
    for (int32_t s = statusSpriteHead[kStatSnake]; s >= 0; s = statusSpriteNext[s]) snakeSprites++;
    EXPECT_EQ(snakeSprites, 0);
}

// With nothing to chase the snake counts the tics down and after 25 turns on its owner.
TEST_F(WeaponTest, SnakeWithoutATargetTurnsOnItsOwner)
{
    start(gameOpenLevel(), 1000, 16384, 0);
    runGameTics(1);   // the player's link sprite is hidden by its first tick
    ASSERT_GE(BuildSnake(0, -6912), 0);
    const int32_t snake = nPlayerSnake[0];
    ASSERT_GE(snake, 0);
    EXPECT_EQ(SnakeList[snake].target, -1);
    int32_t turned = -1;
    for (int32_t tic = 1; tic <= 40 && turned < 0; tic++) {
        runGameTics(1);
        ASSERT_EQ(nPlayerSnake[0], snake) << "the snake flew into something at tic " << tic;
        if (SnakeList[snake].target == me().sprite) turned = tic;
        else EXPECT_EQ(SnakeList[snake].target, -1 - tic);
    }
    EXPECT_EQ(turned, 25);
}

// A snake carrying the camera clears it and its owner's snake when it explodes.
TEST_F(WeaponTest, ExplodingSnakeClearsTheCamera)
{
    start(gameArenaLevel(), 1000, 6000, 0);
    bSnakeCam = 1;
    runGameTics(1);
    ASSERT_GE(BuildSnake(0, -6912), 0);
    const int32_t snake = nPlayerSnake[0];
    EXPECT_EQ(nSnakeCam, snake);
    ASSERT_GT(runUntil([] { return nSnakeCam == -1; }, 60), 0);
    EXPECT_EQ(nPlayerSnake[0], -1);
    EXPECT_EQ(nSnakeFreeTop, kMaxSnakes);
    EXPECT_EQ(statusSpriteHead[kStatSnake], -1);
}

// The ra: hidden without a target; with the ravolt firing at an aimed-at creature it sits on
// the creature's top and strikes once per strike sequence, a round each time.
TEST_F(WeaponTest, RaStrikesTheAimedAtCreature)
{
    start(gameArenaLevel(), 1000, 6000, 0);
    const int16_t t = target(3000, 6000, 0);
    PlayerList[1].invincibility = -1;
    arm(6, 30);
    fire(true);
    const int32_t ra = RaList[0].sprite;
    ASSERT_GE(ra, 0);
    runUntil([] { return false; }, 40);
    EXPECT_TRUE(sprites[ra].flags & 0x8000) << "no target: the ra never shows";
    EXPECT_EQ(me().ammo[6], 30);

    aPlayerInputs[0].aimTarget = t;
    std::vector<int32_t> strikes;
    for (int32_t tic = 0; tic < 60; tic++) {
        const int32_t before = me().ammo[6];
        runGameTics(1);
        aPlayerInputs[0].aimTarget = t;
        if (me().ammo[6] != before) strikes.push_back(tic);
    }
    ASSERT_GE(strikes.size(), 5u);
    for (size_t i = 1; i < strikes.size(); i++) EXPECT_EQ(strikes[i] - strikes[i - 1], 4);
    EXPECT_EQ(me().ammo[6], 30 - int32_t(strikes.size()));
    EXPECT_FALSE(sprites[ra].flags & 0x8000);
    EXPECT_EQ(sprites[ra].x, sprites[t].x);
    EXPECT_EQ(sprites[ra].z, sprites[t].z - GetSpriteHeight(t));
}

std::vector<int16_t> gHudTiles, gOverlayTiles;
void recordHudTile(int32_t, int32_t, int16_t tile, int8_t, uint8_t, uint8_t) { gHudTiles.push_back(tile); }
void recordScreenTile(int32_t, int32_t, int32_t, int16_t, int16_t tile, int8_t, uint8_t, int32_t, uint8_t, uint8_t,
                      int32_t, int32_t, int32_t, int32_t)
{
    gOverlayTiles.push_back(tile);
}

// The drawn weapon: nothing without one; the M-60's belt shows what is left (a count past the
// belt sequence's frames shows its last frame); the flamer's pilot flame burns only out of water.
TEST_F(WeaponTest, DrawnWeaponBeltAndPilotFlame)
{
    start(gameArenaLevel(), 1000, 6000, 0);
    seqServices.drawHudTile = recordHudTile;
    const HudScreenTileDrawer savedDrawer = hudScreenTileDrawer;
    hudScreenTileDrawer = recordScreenTile;
    const int16_t e = SeqBaseOfGroup[3];

    me().weapon = -1;
    DrawPlayerWeapon(0);
    EXPECT_TRUE(gHudTiles.empty());

    struct Case { int32_t clip; std::vector<int16_t> want; };
    const Case cases[] = {
        {0, {GetFramePicnum(int16_t(e + 5), 0)}},
        {2, {GetFramePicnum(int16_t(e + 5), 0), GetFramePicnum(int16_t(e + 8), 3)}},   // frame 8: the last
        {30, {GetFramePicnum(int16_t(e + 5), 0), GetFramePicnum(int16_t(e + 8), 0), GetFramePicnum(int16_t(e + 9), 0),
              GetFramePicnum(int16_t(e + 10), 0), GetFramePicnum(int16_t(e + 11), 0)}},
    };
    for (const Case &c : cases) {
        me().weapon = 2;
        me().weaponState = kWeaponReady;
        me().weaponFrame = 0;
        nPlayerM60Clip[0] = int16_t(c.clip);
        gHudTiles.clear();
        DrawPlayerWeapon(0);
        EXPECT_EQ(gHudTiles, c.want) << "clip " << c.clip;
    }

    me().weapon = 3;
    me().weaponState = kWeaponReady;
    nWeaponOverlayFrame = int16_t(nWeaponOverlayFrames + 5);   // past the overlay: its last frame
    gHudTiles.clear();
    gOverlayTiles.clear();
    DrawPlayerWeapon(0);
    const int16_t overlay = int16_t(SeqBaseOfGroup[4] + 3);
    EXPECT_EQ(gOverlayTiles, std::vector<int16_t>{GetFramePicnum(overlay, int16_t(nWeaponOverlayFrames - 1))});
    EXPECT_EQ(gHudTiles.size(), 1u);
    SectFlag[nPlayerViewSector[0]] |= kSectUnderwater;
    gOverlayTiles.clear();
    DrawPlayerWeapon(0);
    EXPECT_TRUE(gOverlayTiles.empty());
    SectFlag[nPlayerViewSector[0]] &= uint16_t(~kSectUnderwater);

    hudScreenTileDrawer = savedDrawer;
    SetDefaultSequenceServices();
}

// Values a saved game may hold: a weapon or state past the table is brought back inside it;
// no weapon (-1), or -2 with nothing pending, runs nothing.
TEST_F(WeaponTest, OutOfRangeWeaponValuesAreClamped)
{
    start(gameArenaLevel(), 1000, 6000, 0);
    struct Case { int16_t weapon, state, pending, wantWeapon; };
    const Case cases[] = {{57, 99, -1, 10}, {-9, 0, -1, -2}, {-1, 3, -1, -1}, {-2, 0, -1, -2}, {-2, 0, 3, 3}};
    for (const Case &c : cases) {
        me().weapon = c.weapon;
        me().weaponState = c.state;
        me().weaponFrame = 0;
        me().pendingWeapon = c.pending;
        UpdatePlayerWeapon(0);
        EXPECT_EQ(me().weapon, c.wantWeapon) << "weapon " << c.weapon;
        EXPECT_GE(me().weaponState, 0);
        EXPECT_LE(me().weaponState, 11);
        DrawPlayerWeapon(0);
    }
}

// Next and previous weapon: from the weapon above (below) the current one, wrapping between
// 6 and 0, the first owned one with ammunition or needing none. No weapon (-1) searches from
// 0 upward or from 6 downward; a held trigger or a death (-2) changes nothing.
TEST_F(WeaponTest, NextAndPreviousWeaponSearch)
{
    start(gameArenaLevel(), 1000, 6000, 0);
    struct Case { int16_t weapon, bits; int32_t dir; uint8_t fireHeld; int16_t wantPending; };
    // Owned in most rows: sword 0, M-60 2, flamer 3 without fuel, cobra 5.
    constexpr int16_t kOwned = 0x2D, kSwordOnly = 0x01;
    static const Case kCases[] = {
        {2, kOwned, 1, 0, 5},      {2, kOwned, -1, 0, 0},     {5, kOwned, 1, 0, 0},
        {0, kOwned, -1, 0, 5},     {-1, kOwned, 1, 0, 0},     {-1, kOwned, -1, 0, 5},
        {-1, kSwordOnly, 1, 0, 0}, {-1, kSwordOnly, -1, 0, 0}, {0, kSwordOnly, 1, 0, -1},
        {-1, kOwned, 1, 1, -1},    {-2, kOwned, 1, 0, -1},
    };
    for (const Case &c : kCases) {
        nPlayerWeaponBits[0] = c.bits;
        me().ammo[2] = 40, me().ammo[3] = 0, me().ammo[5] = 3;
        me().weapon = c.weapon;
        me().pendingWeapon = -1;
        me().fireHeld = c.fireHeld;
        if (c.dir > 0) NextPlayerWeapon();
        else PreviousPlayerWeapon();
        EXPECT_EQ(me().pendingWeapon, c.wantPending)
            << "weapon " << c.weapon << " owned 0x" << std::hex << c.bits << std::dec << " dir " << c.dir;
    }
}

// A snake needs eight sprites: with fewer free, none is taken and nothing is fired.
TEST_F(WeaponTest, SnakeWithoutEightSpritesTakesNone)
{
    start(gameArenaLevel(), 1000, 6000, 0);
    runGameTics(1);
    std::vector<int16_t> filler;
    for (int16_t s; (s = InsertGameSprite(0, 0)) >= 0;) filler.push_back(s);
    for (int32_t i = 0; i < 5; i++) {
        mydeletesprite(filler.back());
        filler.pop_back();
    }
    EXPECT_EQ(BuildSnake(0, -6912), -1);
    EXPECT_EQ(nSnakeFreeTop, kMaxSnakes);
    EXPECT_EQ(statusSpriteHead[kStatSnake], -1);
    int32_t freeNow = 0;
    for (int16_t s; (s = InsertGameSprite(0, 0)) >= 0;) freeNow++, filler.push_back(s);
    EXPECT_EQ(freeNow, 5) << "the half-built snake gave its sprites back";
}

// A scripted game of 900 tics that changes to every weapon in turn and fires it replays to the
// same state at every tic, and every kind of shot really happened along the way.
TEST_F(WeaponTest, ScriptedFiringRunIsDeterministic)
{
    struct Seen { int32_t bullets = 0, grenades = 0, snakes = 0, strikes = 0; };
    auto run = [this](Seen &seen) {
        TearDown();
        SetUp();
        start(gameArenaLevel(), 1000, 6000, 0);
        const int16_t t = target(5000, 6000, 0);
        PlayerList[1].invincibility = -1;
        me().invincibility = -1;
        GiveAllWeapons(0);
        nPlayerPistolClip[0] = 6;
        std::vector<uint64_t> hashes;
        runGameTics(900, [&](int32_t tic) {
            PlayerInput &in = aPlayerInputs[0];
            // Weapons 1..7 in turn (the input names weapon w - 1 as w), 120 tics each.
            const int32_t weapon = (tic / 120) % 7;
            const int32_t phase = tic % 120;
            in.buttons = uint16_t(phase == 0 ? (weapon + 1) << 13 : 0);
            if (phase > 20 && phase % 40 < 30) in.buttons |= kButtonFire;
            in.angleChange = ((tic / 30) & 1 ? 3 : -3) << 16;
            in.horizon = kHorizonLevel + ((tic % 50) << 14);
            in.aimTarget = weapon == 6 ? t : -1;
            seen.bullets += liveBullets() > 0;
            seen.grenades += nGrenadesFree < kMaxGrenades;
            seen.snakes += nSnakeFreeTop < kMaxSnakes;
            seen.strikes += RaList[0].action == 2;
            hashes.push_back(gameStateHash());
        });
        return hashes;
    };
    Seen a, b;
    const std::vector<uint64_t> first = run(a);
    const auto                  regions = gameStateRegions();
    const std::vector<uint64_t> second = run(b);
    ASSERT_EQ(first.size(), 900u);
    for (size_t i = 0; i < first.size(); i++) {
        if (first[i] == second[i]) continue;
        const auto now = gameStateRegions();
        for (size_t k = 0; k < regions.size(); k++) EXPECT_EQ(regions[k].second, now[k].second) << regions[k].first;
        FAIL() << "hashes differ from tic " << i;
    }
    EXPECT_GT(a.bullets, 5);
    EXPECT_GT(a.grenades, 5);
    EXPECT_GT(a.snakes, 5);
    EXPECT_GT(a.strikes, 5);
    EXPECT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 800u);
}

}  // namespace
