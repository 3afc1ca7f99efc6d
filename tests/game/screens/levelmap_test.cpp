// levelmap_test.cpp: the travel screen's scroll positions, the scroll from one level to the
// next and its speeding up, the selection limits, the idle return and what is drawn for
// finished and unfinished levels, on the fake clock: the decorations' and pins' frames as the
// ticks go by, and the decorations kept inside a 4:3 area of a wide screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine.h"
#include "levelmap.h"
#include "story_fixture.h"
#include "video.h"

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

// Every screen tile the map draws, with its zoom and clip rectangle.
struct Decoration {
    int32_t x, y, zoom, tile, flags, tick, x1, y1, x2, y2;
};
std::vector<Decoration> decorations;
void recordDecoration(int32_t x, int32_t y, int32_t zoom, int16_t, int16_t tile, int8_t, uint8_t, int32_t flags,
                      int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    decorations.push_back({x >> 16, y >> 16, zoom, tile, flags, StoryWorld::ticks, x1, y1, x2, y2});
}

// The map's animations as the screen shows them: each frame's tile and its offset.
struct AnimFrame {
    int32_t tile, dx, dy;
};
constexpr AnimFrame kAnims[3][4] = {
    {{3484, 0, 3}, {3485, 0, 0}, {3486, 0, 3}, {3487, 0, 0}},
    {{3488, 1, 0}, {3489, 1, 0}, {3490, 0, 1}, {3491, 1, 1}},
    {{3492, 1, 2}, {3493, 1, 0}, {3494, 1, 2}, {3495, 1, 0}},
};

// Resting on level 3 (scroll 210) with levels 1..4 finished: every frame draws each finished
// level's decorations in the frame the ticks have reached (a new one every 16 ticks, four in
// turn) and each level's pin blinking between its two tiles at the same pace, at the places
// of their tables moved by the scroll and the level's page.
TEST(LevelMap, DecorationsAndPinsMoveEvery16Ticks)
{
    StoryScratch s;
    decorations.clear();
    storyServices.drawScreenTile = recordDecoration;
    StoryWorld::keysAt.insert({70, 28});
    EXPECT_EQ(ShowLevelMap(3, 3, 4), 3);
    struct Case {
        int32_t level, anim, x, y;   // a decoration of that level
    };
    const Case kCases[] = {
        {1, 0, 107, 95}, {1, 1, 58, 140}, {1, 2, 28, 38},   // page 0
        {4, 1, 82, 59},  {4, 2, 84, 16},                    // page 1
    };
    constexpr int32_t kScroll = 210;
    int32_t frames = 0;
    for (int32_t tick = 1; tick < 70; tick++) {
        std::vector<Decoration> at;
        for (const Decoration &d : decorations)
            if (d.tick == tick) at.push_back(d);
        if (at.empty()) continue;
        frames++;
        const int32_t f = (tick >> 4) & 3;
        for (const Case &c : kCases) {
            const AnimFrame &a = kAnims[c.anim][f];
            const int32_t    page = (c.level - 1) / 2;
            const auto it = std::find_if(at.begin(), at.end(), [&](const Decoration &d) {
                return d.x == c.x + a.dx && d.y == c.y + a.dy + kScroll - 200 * page;
            });
            ASSERT_NE(it, at.end()) << "level " << c.level << " anim " << c.anim << " at tick " << tick;
            EXPECT_EQ(it->tile, a.tile) << "level " << c.level << " at tick " << tick;
            EXPECT_EQ(it->zoom, 65536);
            EXPECT_EQ(it->flags, 18);
        }
        EXPECT_EQ(at.size(), 3u + 3u + 2u + 2u) << "levels 1..4 only, at tick " << tick;
        // Pins: levels 1 and 6 (whose two tiles are not neighbours).
        const struct {
            int32_t x, y, page, tiles[2];
        } kPins[] = {{100, 170, 0, {3376, 3377}}, {10, 110, 2, {3371, 3386}}};
        for (const auto &p : kPins) {
            int32_t found = 0;
            for (const StoryWorld::Tile &t : StoryWorld::tiles)
                if (t.tick == tick && t.x == p.x && t.y == p.y + kScroll - 200 * p.page) {
                    found++;
                    EXPECT_EQ(t.tile, p.tiles[(tick >> 4) & 1]) << "pin at tick " << tick;
                    EXPECT_EQ(t.flags, 2);
                    EXPECT_EQ(t.shade, 0);
                }
            EXPECT_EQ(found, 1) << "pin of page " << p.page << " at tick " << tick;
        }
    }
    EXPECT_GE(frames, 60);
}

// The decorations are clipped to the whole screen the map is drawn on, narrowed on both sides
// to a 4:3 area in the middle when the screen is wider than that.
TEST(LevelMap, DecorationsStayInsideA4By3Area)
{
    struct Case {
        int32_t width, height;
        int32_t x1, x2;   // the clip's columns; its rows are the screen's
    };
    const Case kCases[] = {
        {640, 480, 0, 639},     // 4:3 already
        {1280, 1024, 0, 1279},  // narrower than 4:3
        {854, 480, 107, 746},   // m = (854 - 640) / 2
        {1366, 768, 171, 1194}, // m = (1366 - 1024) / 2
        {320, 200, 27, 292},    // m = (320 - 800 / 3) / 2, each division truncating
    };
    const int32_t savedX = xdim, savedY = ydim;
    static int32_t window[4];
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        StoryScratch s;
        decorations.clear();
        xdim = c.width, ydim = c.height;
        // The game's window before the map: smaller than the screen and off its centre.
        window[0] = 8, window[1] = 4, window[2] = c.width / 2, window[3] = c.height / 2;
        storyServices.drawScreenTile    = recordDecoration;
        storyServices.setFullScreenView = [] { window[0] = 0, window[1] = 0, window[2] = xdim - 1, window[3] = ydim - 1; };
        storyServices.setViewWindow = [](int32_t a, int32_t b, int32_t cc, int32_t d) { window[0] = a, window[1] = b, window[2] = cc, window[3] = d; };
        storyServices.getViewWindow = [](int32_t *a, int32_t *b, int32_t *cc, int32_t *d) {
            *a = window[0], *b = window[1], *cc = window[2], *d = window[3];
        };
        StoryWorld::keysAt.insert({5, 28});
        EXPECT_EQ(ShowLevelMap(1, 1, 1), 1);
        ASSERT_FALSE(decorations.empty());
        for (const Decoration &d : decorations) {
            EXPECT_EQ(d.x1, c.x1);
            EXPECT_EQ(d.y1, 0);
            EXPECT_EQ(d.x2, c.x2);
            EXPECT_EQ(d.y2, c.height - 1);
        }
        EXPECT_EQ(window[0], 8) << "the game's window is back";
        EXPECT_EQ(window[2], c.width / 2);
    }
    xdim = savedX, ydim = savedY;
}

}  // namespace
