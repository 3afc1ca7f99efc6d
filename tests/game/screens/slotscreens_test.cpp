// slotscreens_test.cpp: the new-game and load-game screens with scripted keys and typing:
// the file they make and name, the overwrite question, the limits of a name, write failures.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <sys/stat.h>

#include "episode_parts.h"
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

namespace {

// The layout columns a picture drawn with drawHudTile (flag 2, by its corner) covers with
// opaque pixels: from x on, or, mirrored (flag 8), across x .. x + width - 1 with its column i
// at x + width - 1 - i.
std::vector<int32_t> opaqueColumns(const ArtTileLayout &t, const StoryWorld::Tile &drawn)
{
    std::vector<int32_t> columns;
    for (int32_t i = 0; i < t.width; i++) {
        bool opaque = false;
        for (int32_t j = 0; j < t.height; j++) opaque |= t.pixels[size_t(i) * size_t(t.height) + size_t(j)] != 255;
        if (opaque) columns.push_back(drawn.flags & 8 ? drawn.x + t.width - 1 - i : drawn.x + i);
    }
    return columns;
}

}  // namespace

// The slot list where the screens put it: slot i's frame at (55, 90 + 22 i), its name from
// (63, 98 + 22 i), the arrows at (35, 78 + 22 sel) and mirrored at (233, 78 + 22 sel). The
// synthetic episode's arrows and frame, drawn there, leave the selected frame and every letter
// of its name clear, on the load screen and on the new-game screen.
TEST_F(SlotScreenTest, TheEpisodesArrowsLeaveTheSelectedFrameAndNameClear)
{
    const std::map<int32_t, ArtTileLayout> episode = episodeTiles();
    const ArtTileLayout &arrow = episode.at(3468), &frame = episode.at(3469);
    tileSizes[3468] = {arrow.width, arrow.height};
    tileSizes[3469] = {frame.width, frame.height};
    for (bool newGame : {false, true}) {
        SCOPED_TRACE(newGame ? "new game" : "load game");
        StoryWorld::reset();
        MenuWorld::reset();
        std::vector<uint8_t> f(kSlotFileSize, 0);
        memcpy(f.data(), "OLD", 3);
        memcpy(f.data() + 25, "ABCDEFGHIJKLMNOPQRSTUVWX", 24);   // the longest name
        f.back() = kSlotFileTail;
        scratch_.dir.write(kSlotFileName, f);
        press(3, kDown);
        press(8, kEsc);
        EXPECT_EQ(newGame ? ChooseNewGameSlot() : ChooseLoadGameSlot(), -1);

        constexpr int32_t kSelected = 1, kTick = 6;
        const auto frames = drawnAt(3469, kTick), arrows = drawnAt(3468, kTick);
        ASSERT_EQ(frames.size(), 5u);
        for (int32_t i = 0; i < 5; i++) {
            EXPECT_EQ(frames[size_t(i)].x, 55) << i;
            EXPECT_EQ(frames[size_t(i)].y, 90 + 22 * i) << i;
        }
        ASSERT_EQ(arrows.size(), 2u);
        EXPECT_EQ(arrows[0].x, 35);
        EXPECT_EQ(arrows[0].flags, 2);
        EXPECT_EQ(arrows[1].x, 233);
        EXPECT_EQ(arrows[1].flags, 10);
        for (const auto &a : arrows) EXPECT_EQ(a.y, 78 + 22 * kSelected);

        // The selected name's letters, and the columns each covers.
        std::vector<std::pair<int32_t, int32_t>> letters;
        for (const auto &t : StoryWorld::tiles)
            if (t.tick == kTick && t.tile >= kTestGlyphBase && t.tile < kTestGlyphBase + kTestGlyphs &&
                t.y == 98 + 22 * kSelected)
                letters.push_back({t.x, t.x + tileSizes[t.tile].width - 1});
        ASSERT_EQ(letters.size(), 24u);
        EXPECT_EQ(letters.front().first, 63);
        for (const auto &a : arrows) {
            const std::vector<int32_t> columns = opaqueColumns(arrow, a);
            ASSERT_FALSE(columns.empty());
            for (int32_t x : columns) {
                EXPECT_FALSE(x >= 55 && x < 55 + frame.width) << "the arrow at " << a.x << " covers column " << x
                                                               << " of the frame";
                for (const auto &[first, last] : letters)
                    EXPECT_FALSE(x >= first && x <= last) << "the arrow at " << a.x << " covers a letter at " << first;
            }
        }
    }
}
