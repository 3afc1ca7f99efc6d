// beast_fixture.h: a level with the game's sequences loaded and player 0 standing in it, for
// the creature tests; every shot asked for is recorded, and a draw pass
// sends the draw message to every sprite's chain as the view does.
#pragma once
#include <algorithm>
#include <vector>

#include "bullet.h"
#include "game_fixture.h"
#include "gamesprites.h"
#include "levelload.h"
#include "player.h"
#include "render_state.h"
#include "runlist.h"
#include "seqfile.h"
#include "sequence.h"
#include "sprite.h"
#include "tiles.h"

// The creature rows of the map sprite table: every kind that builds a creature.
constexpr int16_t kBeastKinds[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 111, 112, 113, 115, 116, 117, 118};

// The arena level with one creature of every kind on a grid, each on its own channel.
inline MapWorld beastArena()
{
    MapWorld w = gameArenaLevel();
    int32_t  i = 0;
    for (const int16_t kind : kBeastKinds) {
        SpriteRecord s = mapTestSprite(1200 + (i % 4) * 1900, 1200 + (i / 4) * 1900, 0);
        s.tag  = kind;
        s.tag2 = int16_t(10 + i);
        s.ang  = int16_t((i * 300) & 2047);
        s.z    = kind == 117 ? -12000 : 0;   // the wasp keeps its height
        w.sprites.push_back(s);
        i++;
    }
    return w;
}

// Creature sprites in sprite order (statnums of the creature kinds and their brood).
inline std::vector<int16_t> creatureSprites()
{
    std::vector<int16_t> out;
    for (int32_t i = 0; i < kMaxGameSprites; i++) {
        const SpriteRecord &s = sprites[i];
        if (s.statnum >= 99 && s.statnum <= 122 && s.statnum != 100 && (s.flags & 0x0101)) out.push_back(int16_t(i));
    }
    return out;
}

// Hits and blasts between the tics, as shots would deal them: every 20 tics one creature in
// turn is hit, every 170 tics a blast goes off somewhere in the arena.
inline void hitBeasts(int32_t tic)
{
    if (tic % 20 == 0) {
        const std::vector<int16_t> targets = creatureSprites();
        if (!targets.empty())
            runlist_DamageSprite(targets[size_t(tic / 20) % targets.size()], PlayerList[0].sprite, 90);
    }
    if (tic % 170 == 0) {
        const int16_t bomb = InsertGameSprite(0, 0);
        if (bomb >= 0) {
            sprites[bomb].x = 1000 + (tic * 37) % 6000, sprites[bomb].y = 1000 + (tic * 53) % 6000;
            sprites[bomb].z = -1024;
            runlist_RadialDamage(bomb, 150, 80);
            mydeletesprite(bomb);
        }
    }
}

struct FiredBullet {
    int32_t sprite, type, angle, target;
};

class BeastTest : public GameTest {
protected:
    GameLevelFolder folder;

    static std::vector<FiredBullet> &bullets()
    {
        static std::vector<FiredBullet> fired;
        return fired;
    }
    static void recordBullet(int32_t sprite, int32_t type, int32_t angle, int32_t target)
    {
        bullets().push_back({sprite, type, angle, target});
    }

    void SetUp() override
    {
        GameTest::SetUp();
        bullets().clear();
        bulletFiredObserver = recordBullet;
        // Every tile 32 wide and 64 high, so sprites have a height to meet and to see over
        // (a walker clips 5120 above its feet).
        savedTiles.assign(tileSizes, tileSizes + MAXTILES);
        for (TileSize &t : tileSizes) t = {32, 64};
    }
    void TearDown() override
    {
        bulletFiredObserver = nullptr;
        std::copy(savedTiles.begin(), savedTiles.end(), tileSizes);
        ResetSequences();
        GameTest::TearDown();
    }
    // Loads the level with the start at (x, y) in the sector and player 0 standing there.
    void start(MapWorld level = gameArenaLevel(), int32_t x = 1024, int32_t y = 1024, int16_t sector = 0,
               const SeqSetOptions &options = SeqSetOptions{})
    {
        // The loads would try to read every tile that has a size.
        std::copy(savedTiles.begin(), savedTiles.end(), tileSizes);
        loadGameSequences(folder.dir(), options);
        level.pos  = {x, y, 0};
        level.sect = sector;
        writeGameLevel(folder.dir(), 1, level);
        ASSERT_EQ(LoadLevel(1), 1);
        // Every tile 32 wide and 64 high (set after the load, which would try to read them),
        // so sprites have a height to meet and to see over: a walker clips 5120 above its feet.
        for (TileSize &t : tileSizes) t = {32, 64};
        gameStartPlayer();
        ASSERT_GE(PlayerList[0].sprite, 0);
    }
    // Loads the level start() wrote once more, with the sequences already read, and starts
    // player 0 again: a fresh level for each case of a table.
    void reload()
    {
        std::copy(savedTiles.begin(), savedTiles.end(), tileSizes);
        ASSERT_EQ(LoadLevel(1), 1);
        for (TileSize &t : tileSizes) t = {32, 64};
        gameStartPlayer();
        ASSERT_GE(PlayerList[0].sprite, 0);
    }
    static SpriteRecord &body() { return sprites[PlayerList[0].sprite]; }
    // A blocking, hittable sprite to shoot or strike at, with a record of the test's kind 0 in
    // its chain, so that what reaches it is logged (set RunHandlerTable[0] back to the logging
    // handler after a load: the level's lifts take kind 0).
    static int16_t dummyTarget(int32_t x, int32_t y, int16_t sector = 0, int16_t statnum = 100)
    {
        const int16_t s = InsertGameSprite(sector, statnum);
        SpriteRecord &t = sprites[s];
        t.x = x, t.y = y, t.z = sectors[sector].floorz;
        t.flags = 0x0101, t.picnum = 1, t.xscale = t.yscale = 40, t.clipdist = 40;
        const int16_t chain = runlist_NewChain();
        t.tag   = int16_t(chain + 1);
        t.owner = runlist_Insert(chain, s);
        return s;
    }
    // What the logged deliveries of the damage message to the sprite's chain record add up to.
    static int32_t damageLogged(int32_t sprite)
    {
        int32_t sum = 0;
        for (const Delivery &d : log())
            if ((d.message & kMessageMask) == kMessageDamage && d.record == sprites[sprite].owner) sum += d.extra;
        return sum;
    }
    static int16_t       playerSprite() { return PlayerList[0].sprite; }

    // The view's part of a frame: every sprite in use becomes a view sprite and its run
    // chain gets the draw message with that view sprite's number.
    static void drawPass()
    {
        maxViewSprites  = kMaxViewSprites;
        viewSpriteCount = 0;
        for (int32_t i = 0; i < kMaxGameSprites && viewSpriteCount < kMaxViewSprites / 2; i++) {
            const SpriteRecord &s = sprites[i];
            if (s.statnum >= kMaxStatus || s.tag <= 0 || (s.flags & 0x8000)) continue;
            const int32_t view = viewSpriteCount++;
            viewSprites[view]  = s;
            viewSprites[view].owner = int16_t(i);
            runlist_SendMessage(s.tag - 1, kMessageDraw | view);
        }
    }

private:
    std::vector<TileSize> savedTiles;
};
