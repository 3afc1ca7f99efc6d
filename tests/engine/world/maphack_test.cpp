/*
 * Tests two map-editing routines. The first is mapHackLoad, which reads a text file in which
 * "sprite N" selects a sprite and the words after it set that sprite's spriteExt overrides. Before
 * applying a file it clears the old overrides, and it reports each bad number or missing sprite to
 * the log as file:line. Called with nullptr, it reads the remembered file again without applying
 * it. The second is wallRelink, which searches the sectors behind a wall for back walls and links
 * the one with the largest shared opening.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "map_fixture.h"

using ::testing::HasSubstr;

using MapHackTest = MapTest;

namespace {

// Compares only the bytes of the record before alpha with a zero-initialised record, so alpha and
// any field after it never count as an override.
bool extEmpty(int32_t sprite)
{
    static const SpriteExt zero{};
    return memcmp(&spriteExt[sprite], &zero, offsetof(SpriteExt, alpha)) == 0;
}

}  // namespace

TEST_F(MapHackTest, DirectivesSetTheCurrentSpritesOverrides)
{
    // A single line selects sprite 5 and sets two of its fields; every other field of that record
    // must stay zero.
    dir.write("a.mhk", std::string("sprite 5 pitch 100 roll -20\n"));
    ASSERT_EQ(mapHackLoad("a.mhk"), 0);
    EXPECT_EQ(spriteExt[5].pitch, 100);
    EXPECT_EQ(spriteExt[5].roll, -20);
    EXPECT_EQ(spriteExt[5].angoff, 0);
    EXPECT_EQ(spriteExt[5].flags, 0);
    EXPECT_EQ(spriteExt[5].mdposzoff, 0);
    // An empty log means the loader raised no warning or error.
    EXPECT_EQ(LogCapture::text(), "");

    // Every keyword with its synonyms, case-insensitively.
    struct Case {
        const char *text;
        std::function<int32_t(const SpriteExt &)> field;
        int32_t want;
    };
    // Flag bits are 1 for notmd, 2 for nomdanim, 4 for away1 and 8 for away2. Numbers accept a 0x
    // prefix (0x20 gives 32), but a leading zero is read as decimal (010 gives 10, not octal 8).
    const Case cases[] = {
        {"angleoff 12", [](const SpriteExt &e) { return e.angoff; }, 12},
        {"ANGOFF -3", [](const SpriteExt &e) { return e.angoff; }, -3},
        {"notmd", [](const SpriteExt &e) { return e.flags; }, 1},
        {"NotMd2", [](const SpriteExt &e) { return e.flags; }, 1},
        {"notmd3", [](const SpriteExt &e) { return e.flags; }, 1},
        {"nomdanim", [](const SpriteExt &e) { return e.flags; }, 2},
        {"nomd2anim", [](const SpriteExt &e) { return e.flags; }, 2},
        {"nomd3anim", [](const SpriteExt &e) { return e.flags; }, 2},
        {"away1", [](const SpriteExt &e) { return e.flags; }, 4},
        {"away2", [](const SpriteExt &e) { return e.flags; }, 8},
        {"pitch 0x20", [](const SpriteExt &e) { return e.pitch; }, 32},
        {"roll 010", [](const SpriteExt &e) { return e.roll; }, 10},
        {"mdxoff 1", [](const SpriteExt &e) { return e.mdpivxoff; }, 1},
        {"mdpivxoff 2", [](const SpriteExt &e) { return e.mdpivxoff; }, 2},
        {"mdpivotxoff 3", [](const SpriteExt &e) { return e.mdpivxoff; }, 3},
        {"mdyoff 4", [](const SpriteExt &e) { return e.mdpivyoff; }, 4},
        {"mdpivyoff 5", [](const SpriteExt &e) { return e.mdpivyoff; }, 5},
        {"mdpivotyoff 6", [](const SpriteExt &e) { return e.mdpivyoff; }, 6},
        {"mdzoff 7", [](const SpriteExt &e) { return e.mdpivzoff; }, 7},
        {"mdpivzoff 8", [](const SpriteExt &e) { return e.mdpivzoff; }, 8},
        {"mdpivotzoff -9", [](const SpriteExt &e) { return e.mdpivzoff; }, -9},
        {"mdposxoff 100000", [](const SpriteExt &e) { return e.mdposxoff; }, 100000},
        {"mdpositionxoff 11", [](const SpriteExt &e) { return e.mdposxoff; }, 11},
        {"mdposyoff 12", [](const SpriteExt &e) { return e.mdposyoff; }, 12},
        {"mdpositionyoff 13", [](const SpriteExt &e) { return e.mdposyoff; }, 13},
        {"mdposzoff 14", [](const SpriteExt &e) { return e.mdposzoff; }, 14},
        {"mdpositionzoff 15", [](const SpriteExt &e) { return e.mdposzoff; }, 15},
    };
    for (const Case &c : cases) {
        // The capitalised "Sprite" checks that the selector word is case-insensitive too; each
        // pass rewrites k.mhk with one directive.
        dir.write("k.mhk", std::string("Sprite 7 ") + c.text + "\n");
        ASSERT_EQ(mapHackLoad("k.mhk"), 0);
        EXPECT_EQ(c.field(spriteExt[7]), c.want) << c.text;
        // Sprite 5 was set only by a.mhk, so loading k.mhk must have zeroed it.
        EXPECT_TRUE(extEmpty(5)) << "a new file clears the old overrides";
    }
    EXPECT_EQ(LogCapture::text(), "");
}

TEST_F(MapHackTest, ResetLightCommentsAndUnknownWords)
{
    dir.write("r.mhk", std::string("// comment sprite 1 pitch 5\n"
                                   "sprite 2 away1 nomdanim pitch 4 roll 3 angoff 2 mdxoff 1 mdposzoff 9\n"
                                   "mhkreset away2 light 1 2 3 frobnicate\n"
                                   "/* sprite 3\n pitch 7 */ sprite 4 \"notmd\"\n"));
    ASSERT_EQ(mapHackLoad("r.mhk"), 0);
    // 8 is away2 alone, so mhkreset must also have cleared away1 (4) and nomdanim (2).
    EXPECT_EQ(spriteExt[2].flags, 8);
    EXPECT_EQ(spriteExt[2].pitch, 0);
    EXPECT_EQ(spriteExt[2].roll, 0);
    EXPECT_EQ(spriteExt[2].angoff, 0);
    EXPECT_EQ(spriteExt[2].mdpivxoff, 0);
    EXPECT_EQ(spriteExt[2].mdposzoff, 0);
    EXPECT_TRUE(extEmpty(1));
    EXPECT_TRUE(extEmpty(3));
    EXPECT_EQ(spriteExt[4].flags, 1);
}

TEST_F(MapHackTest, DirectivesWithoutAValidSpriteAreReported)
{
    // 20000 is above 16383, so the selection is rejected and the following notmd has no sprite to
    // act on.
    dir.write("n.mhk", std::string("sprite 20000 notmd\n"));
    ASSERT_EQ(mapHackLoad("n.mhk"), 0);
    EXPECT_EQ(LogCapture::text(),
              "Sprite number out of range 0-16383 on line n.mhk:1\n"
              "Ignoring not-MD2/MD3 directive because of absent/invalid sprite number on line n.mhk:1\n");
    // Sampling every 97th record shows that the rejected directive wrote nowhere.
    for (int32_t s = 0; s < kMaxSprites; s += 97) ASSERT_TRUE(extEmpty(s)) << s;

    struct Case { const char *text, *what; };
    const Case cases[] = {
        {"angoff 1", "angle offset"},        {"notmd", "not-MD2/MD3"},      {"nomdanim", "no-MD2/MD3-anim"},
        {"pitch 1", "pitch"},                {"roll 1", "roll"},            {"mdpivotxoff 1", "mdxoff/mdpivxoff"},
        {"mdyoff 1", "mdyoff/mdpivyoff"},    {"mdzoff 1", "mdzoff/mdpivzoff"}, {"mdposxoff 1", "mdposxoff"},
        {"mdpositionyoff 1", "mdposyoff"},   {"mdposzoff 1", "mdposzoff"},  {"away1", "moving away"},
        {"away2", "moving away"},            {"mhkreset", "mhkreset"},
    };
    for (const Case &c : cases) {
        dir.write("m.mhk", std::string("\n\n") + c.text + "\n");
        // Clearing the log before each load leaves only this case's message to compare.
        LogCapture::text().clear();
        ASSERT_EQ(mapHackLoad("m.mhk"), 0);
        EXPECT_EQ(LogCapture::text(), std::string("Ignoring ") + c.what +
                                          " directive because of absent/invalid sprite number on line m.mhk:3\n");
    }
}

TEST_F(MapHackTest, BadNumbersSkipTheirDirective)
{
    dir.write("b.mhk", std::string("sprite 3\npitch 12x\nroll 9\nsprite -1 roll 4\nsprite 3 angoff"));
    ASSERT_EQ(mapHackLoad("b.mhk"), 0);
    EXPECT_EQ(spriteExt[3].pitch, 0);
    EXPECT_EQ(spriteExt[3].roll, 9);
    EXPECT_THAT(LogCapture::text(), HasSubstr("Error on line b.mhk:2: expecting int32_t, got \"x\"\n"));
    EXPECT_THAT(LogCapture::text(), HasSubstr("Ignoring roll directive because of absent/invalid sprite number on line b.mhk:4\n"));
    EXPECT_THAT(LogCapture::text(), HasSubstr("Error on line b.mhk:5: unexpected eof\n"));

    // Lines are counted as every text reader counts them: any break form, comments included.
    dir.write("l.mhk", std::string("sprite 20000\r\n/* two\n\rlines */ notmd\rsprite 1 pitch 0x\n"));
    LogCapture::text().clear();
    ASSERT_EQ(mapHackLoad("l.mhk"), 0);
    EXPECT_EQ(LogCapture::text(),
              "Sprite number out of range 0-16383 on line l.mhk:1\n"
              "Ignoring not-MD2/MD3 directive because of absent/invalid sprite number on line l.mhk:3\n"
              "Error on line l.mhk:4: expecting int32_t, got \"x\"\n");
}

TEST_F(MapHackTest, ReloadingReadsTheRememberedFileWithoutApplyingIt)
{
    // A missing file fails with -1.
    EXPECT_EQ(mapHackLoad("missing.mhk"), -1);
    EXPECT_EQ(mapHackLoad(nullptr), -1);   // the failed name is forgotten

    dir.write("a.mhk", std::string("sprite 1 pitch 5\n"));
    ASSERT_EQ(mapHackLoad("a.mhk"), 0);
    // Changes the file after it has been applied, so a reread can be told apart from an apply.
    dir.write("a.mhk", std::string("sprite 1 pitch 6 sprite 2 roll 1\n"));
    // A marker that shows whether a load resets sprite smoothing.
    spriteSmooth[9].oldFrame = 4;
    // The reread succeeds, but sprite 1 keeps pitch 5, sprite 2 stays empty and the smoothing
    // marker survives.
    EXPECT_EQ(mapHackLoad(nullptr), 0);
    EXPECT_EQ(spriteExt[1].pitch, 5);
    EXPECT_TRUE(extEmpty(2));
    EXPECT_EQ(spriteSmooth[9].oldFrame, 4);
    // Loading by name applies the new text and clears the smoothing state.
    ASSERT_EQ(mapHackLoad("a.mhk"), 0);
    EXPECT_EQ(spriteSmooth[9].oldFrame, 0);
    EXPECT_EQ(spriteExt[1].pitch, 6);
}

// --- wall relinking ---------------------------------------------------------------------------

class RelinkTest : public MapTest {
protected:
    // Sector 0 (x 0..100) with the wall (100,0)-(100,100); two sectors behind it on the
    // same ground, with openings of 256 and 512 units against sector 0's 1024.
    void build()
    {
        // Resetting first lets build be called again within one test and start from the same three
        // sectors 0, 1 and 2.
        worldTestReset();
        // Arguments after the points are ceiling then floor, so sector 0 is open from -1024 to 0.
        addSector({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, -1024, 0);
        addSector({{{100, 0}, {200, 0}, {200, 100}, {100, 100}}}, -256, 0);
        addSector({{{100, 0}, {200, 0}, {200, 100}, {100, 100}}}, -512, 0);
        // The front wall runs from (100,0) to (100,100); the back walls run the other way, so they
        // start at (100,100).
        w = wallAt(0, 100, 0);
        back1 = wallAt(1, 100, 100);
        back2 = wallAt(2, 100, 100);
    }
    // The indices stay -1 until build looks them up.
    int16_t w = -1, back1 = -1, back2 = -1;
};

TEST_F(RelinkTest, LinksTheWallWithTheLargestSharedOpening)
{
    build();
    // Both back walls are counted, and back2's 512 opening beats back1's 256.
    EXPECT_EQ(wallRelink(w, 0), 2);
    EXPECT_EQ(walls[w].nextwall, back2);
    EXPECT_EQ(walls[w].nextsector, 2);
    EXPECT_EQ(walls[back2].nextwall, w);
    EXPECT_EQ(walls[back2].nextsector, 0);
    // The losing candidate keeps no link.
    EXPECT_EQ(walls[back1].nextwall, -1);

    // Now the link mirrors itself: nothing to do.
    EXPECT_EQ(wallRelink(w, 0), 0);
    EXPECT_EQ(walls[w].nextwall, back2);
}

TEST_F(RelinkTest, EqualScoresKeepTheFirstAndCountingOnlyLinksNothing)
{
    build();
    // Both openings are now 512, so the scores tie.
    sectors[1].ceilingz = -512;
    // Mode -2 returns the candidate count but writes no link.
    EXPECT_EQ(wallRelink(w, -2), 2);
    EXPECT_EQ(walls[w].nextwall, -1);
    EXPECT_EQ(walls[back1].nextwall, -1);
    EXPECT_EQ(wallRelink(w, 0), 2);
    // On a tie, the first candidate found is kept.
    EXPECT_EQ(walls[w].nextwall, back1);
}

TEST_F(RelinkTest, ABrokenBackWallIsCutAndReplaced)
{
    build();
    // A wall of sector 1 that does not lie on the shared edge.
    int16_t stray = wallAt(1, 200, 0);
    walls[w].nextwall = stray, walls[w].nextsector = 1;
    walls[stray].nextwall = w, walls[stray].nextsector = 0;
    EXPECT_EQ(wallRelink(w, 0), 2);
    // The old partner is unlinked on both fields before the real back wall is linked.
    EXPECT_EQ(walls[stray].nextwall, -1);
    EXPECT_EQ(walls[stray].nextsector, -1);
    EXPECT_EQ(walls[w].nextwall, back2);

    // A wall with only a back sector searches that sector alone.
    build();
    // With only nextsector set, the search is limited to sector 1, so the count is 1.
    walls[w].nextsector = 1;
    EXPECT_EQ(wallRelink(w, 0), 1);
    EXPECT_EQ(walls[w].nextwall, back1);
    EXPECT_EQ(walls[back1].nextsector, 0);

    // Walls that already have another back wall are no candidates.
    build();
    // Each back wall already points at the other, so neither is a candidate and the count is 0.
    walls[back1].nextwall = back2, walls[back2].nextwall = back1;
    EXPECT_EQ(wallRelink(w, 0), 0);
    EXPECT_EQ(walls[w].nextwall, -1);
}

TEST_F(RelinkTest, LinkedLevelsAndHiddenSectors)
{
    build();
    // Sector 1 shares sector 0's floor group: it wins whatever the heights.
    rorSetSectorGroup(0, 1, 3);
    rorSetSectorGroup(1, 1, 3);
    // Both walls are still counted, but back1 wins despite its smaller opening.
    EXPECT_EQ(wallRelink(w, 0), 2);
    EXPECT_EQ(walls[w].nextwall, back1);

    // A wall with a link to another level takes no back wall without a shared opening.
    build();
    // Both back sectors now lie from 100 to 200, so their openings do not overlap sector 0's range
    // from -1024 to 0.
    sectors[1].ceilingz = sectors[2].ceilingz = 100;
    sectors[1].floorz = sectors[2].floorz = 200;
    rorSetWallLink(w, 0, 3);
    EXPECT_EQ(wallRelink(w, 0), 2);
    EXPECT_EQ(walls[w].nextwall, -1);
    // Once the level link is cleared, the two zero scores tie and the first, back1, is kept.
    rorSetWallLink(w, 0, -1);
    EXPECT_EQ(wallRelink(w, 0), 2);
    EXPECT_EQ(walls[w].nextwall, back1);

    // Sectors hidden by the editor's z-range are not searched.
    build();
    // Bit 2 of word 0 hides sector 2, leaving only back1 to search.
    rorHiddenSectorBits[0] |= 1 << 2;
    EXPECT_EQ(wallRelink(w, 0), 1);
    EXPECT_EQ(walls[w].nextwall, back1);
    // The hidden bits are global state, so they are restored for later tests.
    rorHiddenSectorBits[0] = 0;
}
