// spritetags_test.cpp: the map sprite table's world rows as a table of tag, tag2 and what
// the sprite became; the sector links that are refused; the water ambience pass.
#include <string>
#include <vector>

#include "anubis.h"
#include "bobsdrips.h"
#include "channels.h"
#include "gameanim.h"
#include "movesector.h"
#include "objects.h"
#include "queen.h"
#include "rat.h"
#include "rex.h"
#include "roach.h"
#include "scorp.h"
#include "setcreature.h"
#include "game_fixture.h"
#include "gameclock.h"
#include "gameglobals.h"
#include "levelload.h"
#include "lavacreature.h"
#include "lighting.h"
#include "maptags.h"
#include "sectortables.h"
#include "sound.h"
#include "sprite.h"
#include "traps.h"
#include "worldmap.h"

namespace {

// Each loadWith call writes three rooms with floor 0 and ceiling -16384, plus one tagged sprite,
// and loads them. The tests then read sprites[] at the map index that loadWith returns, which is
// the last slot of the map's sprite list.
class MapSpriteTest : public GameTest {
protected:
    GameLevelFolder folder;

    // Clears bNoCreatures, which NoCreaturesRemovesEveryCreatureKind sets to 1, so that later
    // tests load their creatures again.
    void TearDown() override
    {
        bNoCreatures      = 0;
        GameTest::TearDown();
    }
    // Loads the three-room level with one tagged sprite in room 1; returns its number.
    int32_t loadWith(int16_t tag, int16_t tag2, int16_t ang = 0)
    {
        MapWorld     w = gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384});
        // x 6000 lies in room 1; the other tests place sprites in room n at n * 4096 + 100.
        SpriteRecord s = mapTestSprite(6000, 2000, 1);
        // The comma operator sets all three fields in one statement.
        s.tag = tag, s.tag2 = tag2, s.ang = ang;
        w.sprites.push_back(s);
        writeGameLevel(folder.dir(), 1, w);
        EXPECT_EQ(LoadLevel(1), 1);
        return int32_t(w.sprites.size()) - 1;
    }
};

// Each row loads the level afresh with one sprite and checks two things. The first is whether the
// sprite stayed in the world, where a status below kMaxStatus counts as kept. The second is a
// predicate on whatever that row's tag filled in. kept false means the row used the sprite up.
TEST_F(MapSpriteTest, WorldRows)
{
    struct Case {
        int16_t                     tag, tag2;
        bool                        kept;
        // Receives the sprite number so that sprite rows can test its statnum or tag2; rows that
        // only fill sector tables ignore it.
        std::function<bool(int32_t)> check;
        const char                 *what;
        // Only the current rows set an angle, and their checks expect it in SectFlag[1]; for
        // example, 3079 with ang 700 expects 700.
        int16_t                     ang = 0;
    };
    // Worked numbers: 79 gives current speed 1, 2079 speed 2 and 3079 speed 3. Depth row 94 with
    // tag2 3 expects 3 << 8 = 768. Item 8 turns tag2 10 into 9 and -10 into -9. Link 98 with tag2
    // 1 is refused because it names the sprite's own sector, and 99 with tag2 40 names no sector.
    const Case kCases[] = {
        {905, 3, false,
         [](int32_t) {
             // The trail takes its key 3 from tag2; tag 905 gives the point order 5, and the point
             // keeps the sprite's x 6000.
             return nTrailCount == 1 && Trails[0].key == 3 && Trails[0].first == 0 && TrailPoints[0].order == 5 &&
                    TrailPoints[0].x == 6000;
         },
         "trail point"},
        {2079, 0, false, [](int32_t) { return SectSpeed[1] == 2; }, "current speed 2"},
        {79, 0, false, [](int32_t) { return SectSpeed[1] == 1; }, "current speed 1"},
        {3079, 0, false, [](int32_t) { return SectSpeed[1] == 3 && SectFlag[1] == 700; }, "current direction", 700},
        {2089, 0, false, [](int32_t) { return SectSpeed[1] == 2 && SectFlag[1] == 300; }, "second current row", 300},
        {6, 7, true, [](int32_t s) { return sprites[s].statnum == 906 && sprites[s].tag2 == 7; }, "item amount tag2"},
        {59, 4, true, [](int32_t s) { return sprites[s].statnum == 959; }, "item 59 outside a network game"},
        {104, 0, true, [](int32_t s) { return sprites[s].statnum == 105 && RoachList[99].action == 0; }, "resting roach"},
        {103, 0, true, [](int32_t s) { return sprites[s].statnum == 105 && RoachList[99].action == 1; }, "waiting roach"},
        {107, 9, true, [](int32_t s) { return sprites[s].statnum == 119; }, "rex"},
        {108, 9, true, [](int32_t s) { return sprites[s].statnum == 118; }, "lava creature"},
        {111, 9, true, [](int32_t s) { return sprites[s].statnum == 120; }, "set"},
        {113, 9, true, [](int32_t s) { return sprites[s].statnum == 121; }, "queen"},
        {115, 0, true, [](int32_t s) { return sprites[s].statnum == 108 && RatList[0].action == 2 && nCreaturesLeft == 0; }, "rat"},
        {116, 0, true, [](int32_t s) { return sprites[s].statnum == 108 && RatList[0].action == 4; }, "still rat"},
        {117, 0, true, [](int32_t s) { return sprites[s].statnum == 107 && nCreaturesLeft == 1; }, "wasp"},
        {118, 0, true, [](int32_t s) { return sprites[s].statnum == 101 && AnubisList[79].action == 7; }, "drummer"},
        {80, 0, false, [](int32_t) { return SectFlag[1] == kSectUnderwater; }, "under water"},
        {94, 3, false, [](int32_t) { return SectDepth[1] == 3 << 8; }, "depth"},
        {96, 10, false, [](int32_t) { return SectDamage[1] == 2 && (SectFlag[1] & kSectHurts); }, "hurting floor"},
        {96, 2, false, [](int32_t) { return SectDamage[1] == 1; }, "hurting floor, small"},
        {1071, 4, true, [](int32_t s) { return nTrapCount == 1 && Traps[0].type == 14 && Traps[0].sprite == s; }, "fire trap"},
        {77, 4, true, [](int32_t) { return nTrapCount == 1 && Traps[0].type == 15 && nTrapReload[0] == 62; }, "arrow trap"},
        {2078, 0, false, [](int32_t) { return nFlowCount == 1 && Flows[0].mode == 1 && (SectFlag[1] & kSectTrigger); }, "ceiling flow"},
        {88, 0, false, [](int32_t) { return nFlowCount == 1 && Flows[0].mode == 0 && Flows[0].index == 1; }, "floor flow"},
        {3998, 0, false, [](int32_t) { return nGlowCount == 1 && Glows[0].period == 3 && Glows[0].sector == 1; }, "glow"},
        {2999, 0, false, [](int32_t) { return nFlickerCount == 1 && Flickers[0].amount == 2; }, "flicker"},
        {62, 0, true, [](int32_t s) { return nRespawnCount == 1 && aRespawnSprites[0] == s; }, "respawn point"},
        {63, 0, true, [](int32_t s) { return sprites[s].statnum == 405 && sprites[s].flags == 0x8000; }, "marker"},
        {61, 0, true, [](int32_t s) { return nHeadSceneSprite == s; }, "scene sprite"},
        {98, 2, false, [](int32_t) { return SectBelow[1] == 2; }, "sector below"},
        {99, 0, false, [](int32_t) { return SectAbove[1] == 0 && (SectFlag[1] & kSectUnderwater); }, "sector above"},
        {98, 1, false, [](int32_t) { return SectBelow[1] == -1; }, "own sector refused"},
        {99, 40, false, [](int32_t) { return SectAbove[1] == -1 && SectFlag[1] == 0; }, "no such sector"},
        {112, 0, true, [](int32_t s) { return sprites[s].statnum == 122 && nCreaturesLeft == 1; }, "creature"},
        {8, 10, true, [](int32_t s) { return sprites[s].statnum == 908 && sprites[s].tag2 == 9; }, "item amount"},
        {8, -10, true, [](int32_t s) { return sprites[s].tag2 == -9; }, "item amount truncates toward zero"},
        {12, 3, true, [](int32_t s) { return sprites[s].statnum == 912 && sprites[s].tag2 == 40; }, "item 12"},
        {13, 3, true, [](int32_t s) { return sprites[s].statnum == 913 && sprites[s].tag2 == 160; }, "item 13"},
        {14, 3, true, [](int32_t s) { return sprites[s].statnum == 914 && sprites[s].tag2 == -200; }, "item 14"},
        {27, 3, true, [](int32_t s) { return sprites[s].statnum == 909 && sprites[s].tag2 == 1; }, "item 27"},
        {38, 7, true, [](int32_t s) { return sprites[s].statnum == 938 && !(sprites[s].flags & 0x101); }, "item 38"},
        {16, 3, false, [](int32_t) { return true; }, "item 16 removed"},
        {25, 3, true, [](int32_t s) { return sprites[s].statnum == 925; }, "item 25 outside a network game"},
        {70, 0, true, [](int32_t s) { return nDripCount == 1 && Drips[0].sprite == s && sprites[s].flags == 0x8000; }, "drip"},
        {75, 4, true, [](int32_t s) { return nObjectCount == 1 && sprites[s].statnum == 152 && ObjectList[0].link == -1; }, "pair object"},
        {76, 0, true, [](int32_t s) { return nObjectCount == 1 && sprites[s].statnum == 141 && ObjectList[0].health == 120; }, "firepot"},
        {90, 0, true, [](int32_t s) { return nObjectCount == 1 && sprites[s].statnum == 97 && ObjectList[0].health == 4; }, "fragile"},
        {93, 0, true, [](int32_t s) { return nBubbleMachineCount == 1 && BubbleMachines[0].sprite == s; }, "bubble machine"},
        {95, 2, false, [](int32_t) { return nBobCount == 1 && Bobs[0].sector == 1 && Bobs[0].ceiling == 0 && (SectFlag[1] & 0x10); }, "floor bob"},
        {97, 1, false, [](int32_t) { return nBobCount == 1 && Bobs[0].ceiling == 1 && Bobs[0].phase == 16; }, "ceiling bob"},
        {555, 0, false, [](int32_t) { return true; }, "no row"},
    };
    for (const Case &c : kCases) {
        const int32_t s = loadWith(c.tag, c.tag2, c.ang);
        EXPECT_EQ(sprites[s].statnum < kMaxStatus, c.kept) << c.what;
        // The row's what text names the failing row in both checks.
        EXPECT_TRUE(c.check(s)) << c.what;
    }
}

// The guardians get the channel of their map key: here key 9, the level's second channel
// (a trap took the first with key 3).
TEST_F(MapSpriteTest, GuardiansGetTheChannelOfTheirKey)
{
    // Six sprites are spaced 1800 apart from x 500 and placed in room x / 4096. That puts 500 and
    // 2300 in room 0, 4100, 5900 and 7700 in room 1, and 9500 in room 2. The tag-71 trap with key
    // 3 comes first and takes channel 0, so the five creatures with key 9 share channel 1.
    MapWorld w = gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384});
    int32_t  x = 500;
    for (const int16_t tag : {71, 107, 108, 111, 112, 113}) {
        SpriteRecord s = mapTestSprite(x, 2000, int16_t(x / 4096));
        s.tag = tag, s.tag2 = tag == 71 ? 3 : 9;
        w.sprites.push_back(s);
        x += 1800;
    }
    writeGameLevel(folder.dir(), 1, w);
    ASSERT_EQ(LoadLevel(1), 1);
    // Rex, set and scorp entries are read at the last index of their lists, while lava and queen
    // are read at index 0.
    EXPECT_EQ(RexChannels[kMaxRexes - 1], 1);
    EXPECT_EQ(LavaList[0].channel, 1);
    EXPECT_EQ(SetChannels[kMaxSets - 1], 1);
    EXPECT_EQ(ScorpChannels[kMaxScorps - 1], 1);
    EXPECT_EQ(QueenChannels[0], 1);
}

// With bNoCreatures set, each of the three creature tags loads to a freed sprite and none is
// counted; row 112 in WorldRows counts one when the flag is clear.
TEST_F(MapSpriteTest, NoCreaturesRemovesEveryCreatureKind)
{
    bNoCreatures = 1;
    for (int16_t tag : {101, 112, 118}) {
        const int32_t s = loadWith(tag, 0);
        EXPECT_EQ(sprites[s].statnum, kFreeStatus) << tag;
    }
    EXPECT_EQ(nCreaturesLeft, 0);
}

TEST_F(MapSpriteTest, LinkLoopsRefused)
{
    // 0 below 1 and 1 below 0 would make the fall through linked water never end.
    MapWorld w = gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384});
    // The pairs come in order: room 1 puts 0 below it, then room 0 would put 1 below it; room 2
    // puts 1 above it, then room 1 would put 2 above it. The second link of each pair would close
    // a loop.
    for (auto [sect, tag, tag2] : {std::tuple{1, 98, 0}, std::tuple{0, 98, 1}, std::tuple{2, 99, 1}, std::tuple{1, 99, 2}}) {
        SpriteRecord s = mapTestSprite(sect * 4096 + 100, 100, int16_t(sect));
        s.tag = int16_t(tag), s.tag2 = int16_t(tag2);
        w.sprites.push_back(s);
    }
    writeGameLevel(folder.dir(), 1, w);
    ASSERT_EQ(LoadLevel(1), 1);
    // The first link of each pair is kept.
    EXPECT_EQ(SectBelow[1], 0);
    EXPECT_EQ(SectBelow[0], -1) << "the loop-closing link is refused";
    EXPECT_EQ(SectAbove[2], 1);
    EXPECT_EQ(SectAbove[1], -1);
}

TEST_F(MapSpriteTest, WaterAmbience)
{
    // Room 1 has a current and a depth: its own source; rooms 0 and 2 hear it (first-wall x
    // 0 and 8192 are 4096 away); a hurting room hears nothing.
    MapWorld w = gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384});
    for (auto [tag, tag2, sect] : {std::tuple{2079, 0, 1}, std::tuple{94, 3, 1}, std::tuple{96, 8, 2}}) {
        SpriteRecord s = mapTestSprite(sect * 4096 + 100, 100, int16_t(sect));
        s.tag = int16_t(tag), s.tag2 = int16_t(tag2);
        w.sprites.push_back(s);
    }
    // Gives the sound slot a recognisable id, 17, for the checks; it is set back to 0 at the end
    // so later tests do not hear it.
    StaticSounds[43] = 17;
    writeGameLevel(folder.dir(), 1, w);
    ASSERT_EQ(LoadLevel(1), 1);
    EXPECT_EQ(SectSoundSect[1], 1);
    EXPECT_EQ(SectSound[1], 17);
    EXPECT_EQ(SectSoundSect[0], 1);
    EXPECT_EQ(SectSound[0], 17);
    // Room 2 holds the hurting floor, so it gets no source even though it lies 4096 from room 1.
    EXPECT_EQ(SectSoundSect[2], -1);
    EXPECT_EQ(SectSound[2], -1);
    StaticSounds[43] = 0;
}

// kMaxRespawns + 4 respawn sprites are placed 100 apart in room 0. The count stops at kMaxRespawns
// and the load still succeeds; ASSERT_EQ on the load requires that.
TEST_F(MapSpriteTest, RespawnListBounded)
{
    MapWorld w = gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384});
    for (int32_t i = 0; i < kMaxRespawns + 4; i++) {
        SpriteRecord s = mapTestSprite(100 + i * 100, 100, 0);
        s.tag = 62;
        w.sprites.push_back(s);
    }
    writeGameLevel(folder.dir(), 1, w);
    ASSERT_EQ(LoadLevel(1), 1);
    EXPECT_EQ(nRespawnCount, kMaxRespawns);
}

}  // namespace
