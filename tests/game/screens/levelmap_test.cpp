// levelmap_test.cpp: the travel screen's scroll positions, the scroll from one level to the
// next and its speeding up, the selection limits, the idle return and what is drawn for
// finished and unfinished levels, on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine.h"
#include "levelmap.h"
#include "story_fixture.h"

namespace {

// The scroll of each presented frame, read from where the first map tile was drawn.
std::vector<int32_t> scrolls()
{
    std::vector<int32_t> out;
    for (const StoryWorld::Tile &t : StoryWorld::tilesOf(3353)) out.push_back(t.y);
    return out;
}

TEST(LevelMap, Positions)
{
    const struct {
        int32_t level, want;
    } kCases[] = {{1, 0}, {2, 50}, {4, 220}, {5, 400}, {7, 580}, {11, 990}, {14, 1180}, {20, 1800}};
    for (const auto &c : kCases) EXPECT_EQ(LevelMapPosition(c.level - 1), c.want) << c.level;
}

TEST(LevelMap, FirstGameStaysAndReturnsWhenIdle)
{
    StoryScratch s;
    StoryWorld::keysAt.insert({50, 200});   // Up: level 2 is not reached yet
    EXPECT_EQ(ShowLevelMap(0, 1, 0), 1);
    const std::vector<int32_t> sc = scrolls();
    EXPECT_EQ(std::set<int32_t>(sc.begin(), sc.end()), std::set<int32_t>{0});
    // Twelve whole idle seconds at rest.
    EXPECT_GE(StoryWorld::ticks, 12 * 120);
    EXPECT_LE(StoryWorld::ticks, 12 * 121 + 2);
    EXPECT_EQ(StoryWorld::fadeIns, 1);
    EXPECT_EQ(ShowLevelMap(22, 1, 0), -1);
    EXPECT_EQ(ShowLevelMap(1, 21, 0), -1);
    // Up from the last level with a highest beyond it stays on level 20.
    StoryWorld::reset();
    StoryWorld::keysAt.insert({5, 200});
    StoryWorld::keysAt.insert({10, 28});
    EXPECT_EQ(ShowLevelMap(20, 20, 25), 20);
    EXPECT_EQ(scrolls().back(), 1800);
}

TEST(LevelMap, ScrollSpeedsUpAndDoesNotConfirm)
{
    StoryScratch s;
    for (int32_t t : {30, 40, 50, 60}) StoryWorld::keysAt.insert({t, 28});
    StoryWorld::keysAt.insert({200, 200});   // Up: refused, level 5 is one beyond the highest
    StoryWorld::keysAt.insert({210, 208});   // Down: back to level 4
    StoryWorld::keysAt.insert({700, 57});    // Space at rest confirms
    EXPECT_EQ(ShowLevelMap(4, 5, 4), 4);
    const std::vector<int32_t> sc = scrolls();
    ASSERT_FALSE(sc.empty());
    EXPECT_EQ(sc.front(), 220);
    std::vector<int32_t> steps;
    for (size_t i = 1; i < sc.size(); i++)
        if (sc[i] != sc[i - 1] && (steps.empty() || steps.back() != sc[i] - sc[i - 1])) steps.push_back(sc[i] - sc[i - 1]);
    // 2, then doubled by each press to 16; the last step is cut at the target, then back down by 2s.
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(std::vector<int32_t>(steps.begin(), steps.begin() + 4), (std::vector<int32_t>{2, 4, 8, 16}));
    EXPECT_EQ(steps.back(), -2);
    EXPECT_NE(std::find(sc.begin(), sc.end(), 400), sc.end());
    EXPECT_EQ(sc.back(), 220);
    EXPECT_LT(StoryWorld::ticks, 720);   // confirmed, not the idle return
    // Every step waits more than two ticks.
    const std::vector<StoryWorld::Tile> map = StoryWorld::tilesOf(3353);
    int32_t lastChange = 0;
    for (size_t i = 1; i < map.size(); i++)
        if (map[i].y != map[i - 1].y && map[i].y != 400) {
            if (lastChange) {
                EXPECT_GE(map[i].tick - lastChange, 3) << i;
            }
            lastChange = map[i].tick;
        }
}

TEST(LevelMap, FinishedLevelsShowDecorationsAndBrighterLabels)
{
    StoryScratch s;
    StoryWorld::keysAt.insert({5, 28});
    EXPECT_EQ(ShowLevelMap(3, 3, 4), 3);   // levels 1..4 finished (indices 0..3)
    std::set<int32_t> animTiles;
    int32_t decorations = 0;
    for (const StoryWorld::Tile &t : StoryWorld::tiles)
        if (t.tile >= 3484 && t.tile <= 3495 && t.tick == StoryWorld::tiles.front().tick) {
            decorations++;
            EXPECT_EQ(t.flags, 18);
        }
    EXPECT_EQ(decorations, 3 + 3 + 2 + 2);
    const struct {
        int32_t tile, shade;
    } kLabels[] = {{3411, 31}, {3420, 31}, {3423, 96}, {3421, 96}};
    for (const auto &l : kLabels) EXPECT_EQ(StoryWorld::tilesOf(l.tile).front().shade, l.shade) << l.tile;
    const StoryWorld::Tile sel = StoryWorld::tilesOf(3417).front();   // level 3, selected
    EXPECT_EQ(sel.shade, int8_t((sineTable[(sel.tick * 16) & 2047] + 31) >> 8));
    // Level 3's pin at (180, 125) on page 1: y = 125 + scroll(level 3 = 210) - 200.
    EXPECT_EQ(StoryWorld::tilesOf(3380).front().y, 135);
}

}  // namespace
