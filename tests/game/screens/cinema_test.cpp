// cinema_test.cpp: the cinema text's layout and scroll timing, skipping and waiting for the
// music, which cinema plays on the way to or after which level, travel through the map, the
// end of a level, game over and the key waits, all on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "cinema.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "gametexts.h"
#include "story_fixture.h"

namespace {

TEST(Cinema, LayoutOfTexts)
{
    StoryScratch s;
    const struct {
        int32_t n, first, count;
    } kCases[] = {{0, 1, 41}, {1, 43, 16}, {2, 60, 7}, {4, 74, 7}, {8, 120, 9}};
    for (const auto &c : kCases) {
        SelectCinemaText(c.n);
        EXPECT_EQ(nCinemaFirstLine, c.first) << c.n;
        EXPECT_EQ(nCinemaLineCount, c.count) << c.n;
        EXPECT_EQ(nCinemaTextY, 199);
        EXPECT_EQ(nCinemaTextHeight, 10 * c.count);
    }
    // A text that runs on for more than 64 lines is laid out for its first 64.
    LayoutCinemaText(131);
    EXPECT_EQ(nCinemaLineCount, 64);
    // A text that reaches the table's end without END stops there.
    LayoutCinemaText(340);
    EXPECT_EQ(nCinemaLineCount, 3);
}

TEST(Cinema, TextScrollsOffThenWaitsForTheMusic)
{
    StoryScratch s;
    nCinemaTile = 3454;
    ShowCinemaText(0);
    // 41 lines: (199 + 410) steps of 15 ticks.
    EXPECT_EQ(StoryWorld::ticks, 9135);
    EXPECT_EQ(nCinemaTextY, -410);
    // The first line is drawn at y 199 first, at -10 last.
    EXPECT_EQ(StoryWorld::tilesOf(3454).size(), size_t(StoryWorld::presents));

    // Skipped with Space; with the music still playing after the text has gone, it waits.
    for (int32_t key : {1, 28, 57}) {
        StoryWorld::reset();
        StoryWorld::keysAt.insert({300, key});
        ShowCinemaText(3);
        EXPECT_EQ(StoryWorld::ticks, 300) << key;
    }
    StoryWorld::reset();
    StoryWorld::musicUntil = 5000;
    ShowCinemaText(3);   // 5 lines: 249 steps
    EXPECT_GE(StoryWorld::ticks, 5000);
    EXPECT_LE(StoryWorld::ticks, 5015);
}

TEST(Cinema, StartCinemasPlayOncePerGame)
{
    StoryScratch s;
    ResetCinemaSeenFlags();
    PlayLevelStartCinema(5);
    PlayLevelStartCinema(5);
    PlayLevelStartCinema(4);
    EXPECT_EQ(StoryWorld::palettes, std::vector<int32_t>{3});
    EXPECT_EQ(StoryWorld::music, (std::vector<std::pair<int32_t, int32_t>>{{4, 0}}));
    ResetCinemaSeenFlags();
    PlayLevelStartCinema(5);
    EXPECT_EQ(StoryWorld::palettes, (std::vector<int32_t>{3, 3}));

    // End cinemas play every time; other levels and out-of-range numbers have none.
    StoryWorld::palettes.clear();
    for (int32_t level : {10, 10, 15, 20, 3, -1, 21, 400}) PlayLevelEndCinema(level);
    EXPECT_EQ(StoryWorld::palettes, (std::vector<int32_t>{5, 5, 7, 6}));
    PlayCinema(0);
    PlayCinema(8);
    EXPECT_EQ(StoryWorld::palettes.size(), 4u);
}

TEST(Cinema, TravelPlaysLevel11AfterTheMap)
{
    StoryScratch s;
    ResetCinemaSeenFlags();
    // From level 10 to 11, confirmed at once: the map, then cinema 1.
    StoryWorld::keysAt.insert({400, 28});
    EXPECT_EQ(TravelToLevel(10, 11, 10), 11);
    EXPECT_EQ(StoryWorld::palettes, std::vector<int32_t>{1});
    EXPECT_FALSE(StoryWorld::tilesOf(3353).empty());
    const auto &t = StoryWorld::tiles;
    const auto lastMap = std::find_if(t.rbegin(), t.rend(), [](const StoryWorld::Tile &x) { return x.tile == 3353; });
    const auto firstCinema = std::find_if(t.begin(), t.end(), [](const StoryWorld::Tile &x) { return x.tile == 3454; });
    EXPECT_LT(t.rend() - lastMap - 1, firstCinema - t.begin());

    // Choosing level 10 instead skips it.
    StoryWorld::reset();
    ResetCinemaSeenFlags();
    StoryWorld::keysAt.insert({400, 208});
    StoryWorld::keysAt.insert({800, 28});
    EXPECT_EQ(TravelToLevel(10, 11, 10), 10);
    EXPECT_TRUE(StoryWorld::palettes.empty());

    // The map refuses levels beyond it: the level asked for is played.
    StoryWorld::reset();
    EXPECT_EQ(TravelToLevel(25, 3, 2), 3);
    EXPECT_EQ(TravelToLevel(2, 23, 2), 23);
}

TEST(Cinema, FinishingLevels)
{
    StoryScratch s;
    const int16_t savedCurrent = nCurrentLevel, savedNext = nNextLevel, savedHighest = nHighestLevel;
    nCurrentLevel = 0;
    nPlayerLives[0] = 3;
    FinishLevel();
    EXPECT_EQ(nNextLevel, 100);
    EXPECT_EQ(nPlayerLives[0], 0);
    EXPECT_TRUE(StoryWorld::palettes.empty());
    EXPECT_EQ(StoryWorld::sounds, (std::vector<std::pair<int32_t, int32_t>>{{59, 1}}));

    StoryWorld::reset();
    nCurrentLevel = 10;
    nHighestLevel = 3;
    nPlayerLives[0] = 3;
    FinishLevel();
    EXPECT_EQ(nNextLevel, 11);
    EXPECT_EQ(nHighestLevel, 9);
    EXPECT_EQ(nPlayerLives[0], 3);
    EXPECT_EQ(StoryWorld::palettes, std::vector<int32_t>{5});

    // Level 20: no static, cinema 6, then the credits (music 19), and back to the menu.
    StoryWorld::reset();
    nCurrentLevel = 20;
    FinishLevel();
    EXPECT_TRUE(StoryWorld::sounds.empty());
    EXPECT_EQ(StoryWorld::palettes, std::vector<int32_t>{6});
    EXPECT_EQ(StoryWorld::music, (std::vector<std::pair<int32_t, int32_t>>{{10, 0}, {19, 0}}));
    EXPECT_EQ(nPlayerLives[0], 0);
    nCurrentLevel = savedCurrent, nNextLevel = savedNext, nHighestLevel = savedHighest;
}

TEST(Cinema, GameOverAndFinale)
{
    StoryScratch s;
    StoryWorld::keysAt.insert({100, 30});
    ShowGameOver();
    EXPECT_EQ(StoryWorld::palettes, std::vector<int32_t>{16});
    EXPECT_EQ(StoryWorld::tilesOf(3591).size(), 1u);
    EXPECT_EQ(StoryWorld::ticks, 100);   // a key ends the three seconds early
    EXPECT_EQ(StoryWorld::sounds, (std::vector<std::pair<int32_t, int32_t>>{{28, 0}}));

    StoryWorld::reset();
    StoryWorld::loadPaletteFileFails = true;
    ShowGameOver();
    EXPECT_TRUE(StoryWorld::tilesOf(3591).empty());

    StoryWorld::reset();
    StoryWorld::keysAt.insert({10, 1});
    StartFinale();
    EXPECT_EQ(StoryWorld::music.front(), (std::pair<int32_t, int32_t>{9, 0}));
    EXPECT_EQ(StoryWorld::palettes, std::vector<int32_t>{4});
}

TEST(Cinema, KeyWaits)
{
    StoryScratch s;
    EXPECT_EQ(WaitKeyOrTimeout(-1), -1);
    EXPECT_EQ(StoryWorld::ticks, 1);
    EXPECT_EQ(WaitKeyOrTimeout(2), -1);
    EXPECT_EQ(StoryWorld::ticks, 241);
    StoryWorld::keysAt.insert({260, 57});
    StoryWorld::keysAt.insert({260, 200});   // beyond the keys looked at
    EXPECT_EQ(WaitKeyOrTimeout(5), 57);
    EXPECT_EQ(keyStatus[57], 0);
    EXPECT_EQ(StoryWorld::ticks, 260);
    StoryWorld::quitAt = 300;
    EXPECT_EQ(WaitKeyOrTimeout(5), -1);
    EXPECT_EQ(StoryWorld::ticks, 300);

    static int32_t redraws;
    redraws = 0;
    StoryWorld::reset();
    WaitKeyWithRedraw(1, [] { redraws++; });
    EXPECT_EQ(redraws, 120);
    keyCharQueuePut(27);
    EXPECT_EQ(TypedEscapeNext(), 1);
    EXPECT_EQ(TypedEscapeNext(), 0);
}

}  // namespace
