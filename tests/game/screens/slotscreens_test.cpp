// slotscreens_test.cpp: the new-game and load-game screens with scripted keys and typing:
// the file they make and name, the overwrite question, the limits of a name, write failures.
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "menu_fixture.h"
#include "safefile.h"

namespace {

enum : int32_t { kEsc = 1, kEnter = 28, kUp = 200, kDown = 208 };

std::vector<uint8_t> slotBytes(void)
{
    const std::string s = readFileText(SlotFilePath());
    return std::vector<uint8_t>(s.begin(), s.end());
}

class SlotScreenTest : public MenuTest {
protected:
    // A file with slot 0 named "OLD" and a record of level 7.
    void writeUsedFile(void)
    {
        std::vector<uint8_t> f(kSlotFileSize, 0);
        memcpy(f.data(), "OLD", 3);
        f[125] = 7;
        f[125 + 9] = 0x55;
        f[125 + 103] = 9;   // slot 1's record, untouched by slot 0's name
        f.back() = kSlotFileTail;
        scratch_.dir.write(kSlotFileName, f);
        used_ = f;
    }
    std::vector<uint8_t> used_;
};

TEST_F(SlotScreenTest, ANewNameInSlotTwoMakesTheFileAndItsRecord)
{
    press(5, kDown);
    press(10, kDown);
    type(20, "ab");
    type(30, "\r");
    EXPECT_EQ(ChooseNewGameSlot(), 2);
    const auto f = slotBytes();
    ASSERT_EQ(f.size(), 641u);
    std::vector<uint8_t> want(641, 0);
    want[50] = 'A', want[51] = 'B';
    want[331] = 1, want[332] = 1;   // level 1, the first weapon
    want[640] = 15;
    EXPECT_EQ(f, want);
    EXPECT_EQ(MenuWorld::questions, 0) << "a new name asks nothing";
    EXPECT_EQ(+SlotRecordBuffer.level, 1);
    EXPECT_EQ(count(MenuWorld::statics, 35), 2);
    // The title sits below the frame height's three quarters; the list and arrows at slot 2.
    ASSERT_FALSE(StoryWorld::tilesOf(3460).empty());
    EXPECT_EQ(StoryWorld::tilesOf(3460)[0].y, 65 + 20 - 5);
    EXPECT_EQ(drawnAt(3468, 1).size(), 2u);
    EXPECT_EQ(drawnAt(3468, 1)[0].y, 78);
    const auto arrows = StoryWorld::tilesOf(3468);
    EXPECT_EQ(arrows.back().y, 78 + 44);
    EXPECT_EQ(arrows.back().flags, 10);
}

TEST_F(SlotScreenTest, OverwritingAUsedSlotAsksFirst)
{
    const struct { int32_t answer; bool overwrite; } cases[] = {{'Y', true}, {13, true}, {'N', false}, {27, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        StoryWorld::reset();
        MenuWorld::reset();
        writeUsedFile();
        MenuWorld::answerChar = c.answer;
        type(5, "new\r");
        const int32_t got = ChooseNewGameSlot();
        EXPECT_EQ(MenuWorld::questions, 1);
        EXPECT_EQ(MenuWorld::questionLines, (std::vector<std::string>{"Overwrite existing game?", "Y/N"}));
        EXPECT_EQ(MenuWorld::questionKeys, (std::vector<int32_t>{'Y', 13, 'N', 27}));
        const auto f = slotBytes();
        if (c.overwrite) {
            EXPECT_EQ(got, 0);
            ASSERT_EQ(f.size(), 641u);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.data())), "NEW");
            EXPECT_EQ(f[125], 1);
            EXPECT_EQ(f[125 + 9], 0) << "the record is reset";
            EXPECT_EQ(f[125 + 103], 9) << "the other records stay";
            EXPECT_EQ(f[640], 15);
        } else {
            EXPECT_EQ(got, -1);
            EXPECT_EQ(f, used_);
        }
    }
}

TEST_F(SlotScreenTest, AnEmptyNameOrEscapeLeavesTheFileAlone)
{
    writeUsedFile();
    press(5, kEnter, 8);   // Enter starts the entry and does not end it
    type(12, "\r");
    EXPECT_EQ(ChooseNewGameSlot(), -1);
    EXPECT_EQ(MenuWorld::questions, 0);
    EXPECT_EQ(slotBytes(), used_);

    StoryWorld::reset();
    MenuWorld::reset();
    type(5, "ZZ\x1b");
    EXPECT_EQ(ChooseNewGameSlot(), -1);
    EXPECT_EQ(slotBytes(), used_);

    StoryWorld::reset();
    MenuWorld::reset();
    press(5, kEsc);
    EXPECT_EQ(ChooseNewGameSlot(), -1);
    EXPECT_EQ(slotBytes(), used_);
}

TEST_F(SlotScreenTest, NamesStopAt24CharactersAndAtTheFrameWidth)
{
    // 30 characters: the 25th and later are ignored; others than letters, digits and blanks too.
    type(5, "abcdefghij-klmnopqrstuvwxyz0123\r", 2);
    tileSizes[3469] = {1000, 20};
    EXPECT_EQ(ChooseNewGameSlot(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(slotBytes().data())), "ABCDEFGHIJKLMNOPQRSTUVWX");

    // Frame 40 wide: the limit is 30 pixels; a 'W' takes 7 (6 and its gap), so a fifth is refused.
    StoryWorld::reset();
    MenuWorld::reset();
    tileSizes[3469] = {40, 20};
    type(5, "WWWWWWW\r");
    EXPECT_EQ(ChooseNewGameSlot(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(slotBytes().data())), "WWWW");

    // Backspace takes back the last character.
    StoryWorld::reset();
    MenuWorld::reset();
    tileSizes[3469] = {210, 20};
    type(5, "AB\bC\r");
    EXPECT_EQ(ChooseNewGameSlot(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(slotBytes().data())), "AC");
    EXPECT_GE(count(MenuWorld::numbered, 4), 4) << "each typed key clicks";
}

size_t failingWrite(const void *, size_t, size_t, FILE *) { return 0; }

TEST_F(SlotScreenTest, AFailedWriteKeepsTheOldFile)
{
    writeUsedFile();
    fileSaveWriteCall = failingWrite;
    press(5, kDown);
    type(10, "X\r");
    EXPECT_EQ(ChooseNewGameSlot(), -1);
    fileSaveWriteCall = fwrite;
    EXPECT_EQ(slotBytes(), used_);
    // The player is told the game was not saved, with the reason.
    ASSERT_EQ(MenuWorld::notices.size(), 1u);
    EXPECT_EQ(MenuWorld::notices[0], std::string("Game not saved|") + SlotFileProblem());

    // No file and a folder that cannot take one: the screen still works, the name fails.
    StoryWorld::reset();
    MenuWorld::reset();
    SetSlotFolder(scratch_.dir.file("none").c_str());
    type(5, "X\r");
    EXPECT_EQ(ChooseNewGameSlot(), -1);
    SetSlotFolder("");
    EXPECT_EQ(MenuWorld::notices, std::vector<std::string>{"Game not saved|No such file or directory"});
}

TEST_F(SlotScreenTest, ACorruptHeaderIsClearedAndNamesAreSafe)
{
    // Shorter than a header: every name is cleared (the file is not replaced until a name is typed).
    scratch_.dir.write(kSlotFileName, std::string("HALFNAME"));
    press(3, kEsc);
    EXPECT_EQ(ChooseNewGameSlot(), -1);
    EXPECT_EQ(readFileText(SlotFilePath()), "HALFNAME");
    for (const auto &t : StoryWorld::tiles)
        EXPECT_FALSE(t.tile >= kTestGlyphBase && t.tile < kTestGlyphBase + kTestGlyphs) << "no name is drawn";
}

TEST_F(SlotScreenTest, LoadScreenPicksOnlyNamedSlots)
{
    writeUsedFile();
    press(5, kDown);
    press(10, kEnter);        // slot 1 is empty: a click, and the screen stays
    press(15, kUp);
    press(20, kEnter);
    EXPECT_EQ(ChooseLoadGameSlot(), 0);
    EXPECT_EQ(MenuWorld::numbered, std::vector<int32_t>{4});
    EXPECT_EQ(count(MenuWorld::statics, 33), 3) << "a select for each Enter, and one more for the pick";
    EXPECT_EQ(StoryWorld::tilesOf(3461).front().x, 80);
    // The selected frame pulses; the others are dark.
    const auto frames = drawnAt(3469, 1);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].shade, sineTable[16] >> 9);
    EXPECT_EQ(frames[1].shade, 31);

    StoryWorld::reset();
    MenuWorld::reset();
    press(5, kUp);   // 0 -> 4
    press(8, kEnter);
    press(12, kEsc);
    EXPECT_EQ(ChooseLoadGameSlot(), -1);
    remove(SlotFilePath());
    StoryWorld::reset();
    MenuWorld::reset();
    press(5, kEnter);
    press(9, kEsc);
    EXPECT_EQ(ChooseLoadGameSlot(), -1) << "a missing file shows five empty slots";
    EXPECT_EQ(MenuWorld::numbered, std::vector<int32_t>{4});
}

}  // namespace
