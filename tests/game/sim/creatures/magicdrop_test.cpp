// magicdrop_test.cpp: the orbs kills leave (the first kill of a level, then every 1 to 3
// kills, none in the finale) and the chunk ring of bursting creatures.
#include <vector>

#include "beast_fixture.h"
#include "chunks.h"
#include "energy.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "queen.h"
#include "random.h"
#include "roach.h"

namespace {

class MagicDropTest : public BeastTest {
protected:
    static int32_t orbs()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kMaxGameSprites; i++) n += sprites[i].statnum == 950;
        return n;
    }
    // Kills n roaches one after the other; for each, whether an orb came with it.
    std::vector<bool> killRoaches(int32_t n)
    {
        std::vector<bool> dropped;
        for (int32_t i = 0; i < n; i++) {
            const int32_t r = BuildRoach(0, -1, 1000 + (i % 30) * 200, 3000 + (i / 30) * 400, 0, 0, 0) & 0xFFFF;
            const int32_t before = orbs();
            // No source: a player's kill would also draw for the player's taunt.
            runlist_DamageSprite(RoachList[r].sprite, -1, 1000);
            dropped.push_back(orbs() > before);
        }
        return dropped;
    }
};


// The countdown against a copy of the generator: the first kill drops, then the next drop
// comes RandomBits(2) + 1 kills later, at most 3 (a countdown of 0 or 1 drops on the next).
TEST_F(MagicDropTest, FirstKillThenEveryOneToThree)
{
    start();
    const uint32_t    seed    = randomState;
    const auto        dropped = killRoaches(60);
    std::vector<bool> expected;
    randomState       = seed;
    int32_t countdown = 0;
    for (int32_t i = 0; i < 60; i++) {
        const bool drop = countdown-- < 2;
        if (drop) countdown = RandomBits(2);
        expected.push_back(drop);
    }
    EXPECT_EQ(dropped, expected);
    EXPECT_TRUE(dropped[0]);
    int32_t gap = 0, longest = 0;
    for (bool d : dropped) {
        gap = d ? 0 : gap + 1;
        longest = std::max(longest, gap);
    }
    EXPECT_LE(longest, 2);
    EXPECT_GT(orbs(), 60 / 3);
}

TEST_F(MagicDropTest, NoneDuringTheFinale)
{
    start();
    nFinaleStart = 1;
    const auto dropped = killRoaches(10);
    for (bool d : dropped) EXPECT_FALSE(d);
    EXPECT_EQ(nMagicDropCountdown, 0);
    nFinaleStart = 0;
    EXPECT_TRUE(killRoaches(1)[0]);
}

// A burst of the queen's body while 60 chunks fly makes only the 15 the ring has room for;
// chunks at rest are then reused, the oldest slot first.
TEST_F(MagicDropTest, ChunkRingLimitsABurst)
{
    start();
    // Chunks thrown from a point in the open (the player's head would hold them up).
    const int16_t from = InsertGameSprite(0, 0);
    sprites[from].x = 2000, sprites[from].y = 6000, sprites[from].z = -2048;
    for (int32_t i = 0; i < 60; i++) ASSERT_GE(BuildCreatureChunk(from, 50), 0);
    const int32_t v = BuildQueen(-1, 6000, 6000, 0, 0, 0, 0);
    QueenList[v & 0xFFFF].stage  = 3;
    QueenList[v & 0xFFFF].action = 9;
    QueenList[v & 0xFFFF].countdown = 1;
    QueenList[v & 0xFFFF].frame  = int16_t(GetSeqFrameCount(int16_t(SeqBaseOfGroup[kSeqQueen] + 53)) - 1);
    runGameTics(1);
    ASSERT_EQ(QueenList[0].action, 10);
    EXPECT_EQ(nChunkCount, kMaxChunkSprites);
    EXPECT_EQ(BuildCreatureChunk(playerSprite(), 50), -1) << "the 76th chunk";
    // Once the first chunk lies still its slot is the next one taken.
    runGameTics(200);
    const int16_t oldest = ChunkSprites[0];
    EXPECT_EQ(sprites[oldest].statnum, 0);
    EXPECT_EQ(BuildCreatureChunk(playerSprite(), 50), (kRunKindChunk << 16) | oldest);
}

// A ring slot whose sprite was deleted and handed out again with status 0 is taken over;
// with no sprite free no chunk is made and the slot stays empty.
TEST_F(MagicDropTest, RingSlotRules)
{
    start();
    const int32_t first = BuildCreatureChunk(playerSprite(), 50) & 0xFFFF;
    nChunkRingPos = 0;
    mydeletesprite(first);
    const int16_t again = InsertGameSprite(0, 0);
    ASSERT_EQ(again, first);
    EXPECT_EQ(GetChunkSprite(), again);
    EXPECT_EQ(sprites[again].statnum, 899);

    std::vector<int16_t> filler;
    for (int16_t s = InsertGameSprite(0, 0); s >= 0; s = InsertGameSprite(0, 0)) filler.push_back(s);
    const int32_t pos = nChunkRingPos;
    EXPECT_EQ(GetChunkSprite(), -1);
    EXPECT_EQ(ChunkSprites[pos], -1);
    EXPECT_EQ(nChunkRingPos, pos);
    for (int16_t s : filler) mydeletesprite(s);
}

// A kill whose orb cannot be made (no sprite free) still starts the countdown again.
TEST_F(MagicDropTest, OrbWithNoSpriteFree)
{
    start();
    const int16_t dead = InsertGameSprite(0, 0);
    sprites[dead].x = 5000, sprites[dead].y = 5000;
    std::vector<int16_t> filler;
    for (int16_t s = InsertGameSprite(0, 0); s >= 0; s = InsertGameSprite(0, 0)) filler.push_back(s);
    SpawnMagicDrop(dead);
    for (int32_t i = 0; i < kMaxGameSprites; i++) EXPECT_NE(sprites[i].statnum, 950);
    EXPECT_GE(nMagicDropCountdown, 0);
    EXPECT_LE(nMagicDropCountdown, 3);
    for (int16_t s : filler) mydeletesprite(s);
}

}  // namespace
