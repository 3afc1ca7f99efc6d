// creature_fixture.h: a loaded level with the player standing in it and the game's sequence
// set read, for the creature tests; helpers to tick one creature, hurt it and find what it
// spawned.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "creature.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelload.h"
#include "player.h"
#include "runlist.h"
#include "seqfile.h"
#include "sequence.h"
#include "sprite.h"
#include "tiles.h"
#include "worldmap.h"

class CreatureTest : public GameTest {
protected:
    GameLevelFolder folder;

    std::vector<int32_t> sized;

    void TearDown() override
    {
        for (const int32_t t : sized) tileSizes[t] = {0, 0};
        ResetSequences();
        GameTest::TearDown();
    }
    // Loads the level with the player's start at (x, y) in the sector (no player when the
    // sector is negative) and reads a sequence set with the given event frames.
    void start(MapWorld level, int32_t x, int32_t y, int16_t sector, const SeqSetOptions &seqs = {})
    {
        level.pos = {x, y, 0};
        level.sect = sector < 0 ? 0 : sector;
        writeGameLevel(folder.dir(), 1, level);
        ASSERT_EQ(LoadLevel(1), 1);
        loadGameSequences(folder.dir(), seqs);
        RunHandlerTable[0] = loggingHandler;   // the level's set-up gave kind 0 to the lifts
        // Sprites need a height to meet each other (and to be seen from their eyes).
        for (int32_t t = 0; t < 5000; t++)
            if (tileSizes[t].height == 0) tileSizes[t] = {32, 64}, sized.push_back(t);
        if (sector >= 0) {
            gameStartPlayer();
            ASSERT_GE(PlayerList[0].sprite, 0);
        }
    }
    static int32_t player() { return PlayerList[0].sprite; }
    // Runs the tick of the creature record whose run value is value (kind << 16 | index).
    static void tick(int32_t value, int32_t n = 1)
    {
        for (int32_t i = 0; i < n; i++) {
            runlist_DispatchRecord(mainRecordOf(value), kMessageTick, 0);
            nGameTicCount++;
        }
    }
    // The creature's record in the main run list.
    static int32_t mainRecordOf(int32_t value)
    {
        for (int32_t r = RunRecords[nMainRunList].next; r >= 0; r = RunRecords[r].next)
            if (RunRecords[r].value == value) return r;
        return -1;
    }
    // A plain sprite that stands in for a target: blocking and hittable, its damage logged by
    // the fixture's kind 0 (the test levels have no lifts).
    static int16_t dummyTarget(int32_t x, int32_t y, int16_t sector, int16_t statnum = 100)
    {
        const int16_t s = InsertGameSprite(sector, statnum);
        SpriteRecord &t = sprites[s];
        t.x = x, t.y = y, t.z = sectors[sector].floorz;
        t.flags = 0x0101, t.picnum = 1, t.xscale = t.yscale = 40, t.clipdist = 40;
        const int16_t chain = runlist_NewChain();
        t.tag = int16_t(chain + 1);
        t.owner = runlist_Insert(chain, s);
        return s;
    }
    static int32_t damageLogged(int32_t target)
    {
        int32_t sum = 0;
        for (const Delivery &d : log())
            if ((d.message & kMessageMask) == kMessageDamage && RunRecords[d.record].value == target) sum += d.extra;
        return sum;
    }
    static std::vector<int32_t> spritesOfStatus(int32_t statnum)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < kMaxSprites; i++)
            if (sprites[i].statnum == statnum) out.push_back(i);
        return out;
    }
    // A sequence set whose listed frames (group, sequence, frame, flags) carry those flags.
    struct FrameFlag {
        int16_t group, sequence, frame, flags;
    };
    static SeqSetOptions events(std::initializer_list<FrameFlag> frames)
    {
        SeqSetOptions o;
        for (const FrameFlag &f : frames) {
            SeqSetFrameOverride over;
            over.group = f.group, over.sequence = f.sequence, over.frame = f.frame, over.flags = f.flags;
            o.frames.push_back(over);
        }
        return o;
    }
};

