// introscreens_test.cpp: the credits' pages and their timing, F12 and the wait for the
// music; the noise box and how the message screen's box opens; the message's timing and
// sounds; the intro's order and the logo's mouth following its time table, and where the
// notice's two lines are written under the logo, on the fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "gamekit.h"
#include "gametexts.h"
#include "introscreens.h"
#include "sequence.h"
#include "story_fixture.h"

namespace {

TEST(IntroScreens, CreditsShow28PagesOfFiveSeconds)
{
    StoryScratch s;
    ShowCredits();
    EXPECT_EQ(StoryWorld::presents, 28);
    EXPECT_EQ(StoryWorld::fadeIns, 28);
    EXPECT_GE(StoryWorld::ticks, 28 * 600);
    EXPECT_LE(StoryWorld::ticks, 28 * 600 + 28);
    EXPECT_EQ(StoryWorld::music, (std::vector<std::pair<int32_t, int32_t>>{{19, 0}}));

    // After the last page it waits for the music whatever is typed.
    StoryWorld::reset();
    StoryWorld::musicUntil = 20000;
    StoryWorld::charsAt.insert({17500, 'a'});
    ShowCredits();
    EXPECT_EQ(StoryWorld::ticks, 20000);

    // F12 six times ends them at once.
    StoryWorld::reset();
    for (int32_t t : {100, 200, 300, 700, 800, 900}) StoryWorld::keysAt.insert({t, 88});
    ShowCredits();
    EXPECT_EQ(StoryWorld::ticks, 900);
    EXPECT_EQ(StoryWorld::presents, 2);
}

TEST(IntroScreens, CreditsStopAtTheTableEnd)
{
    StoryScratch s;
    const char *saved = GameTexts[316];
    GameTexts[316] = "";   // no END: the pages run into the codes and stop at EOF
    ShowCredits();
    GameTexts[316] = saved;
    EXPECT_GT(StoryWorld::presents, 28);
    EXPECT_LT(StoryWorld::presents, 40);
}

// The box of noise drawn at each presentation of the message tile: the extent of the pixels
// that are no longer the fill.
struct Box {
    int32_t x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
    int32_t w() const { return x2 - x1 + 1; }
    int32_t h() const { return y2 - y1 + 1; }
};
Box changedBox()
{
    Box b;
    const uint8_t *p = tileData[kMessageTile];
    for (int32_t x = 0; x < 320; x++)
        for (int32_t y = 0; y < 200; y++)
            if (p[x * 200 + y] != 0xEE) b.x1 = std::min(b.x1, x), b.x2 = std::max(b.x2, x), b.y1 = std::min(b.y1, y), b.y2 = std::max(b.y2, y);
    return b;
}

TEST(IntroScreens, NoiseBox)
{
    StoryScratch s;
    ASSERT_NE(tileCreate(kMessageTile, 320, 200), nullptr);
    memset(tileData[kMessageTile], 0xEE, 64000);
    DrawNoiseBox(41, 21);
    const Box b = changedBox();
    EXPECT_EQ(b.x1, 140);
    EXPECT_EQ(b.w(), 41);
    EXPECT_EQ(b.y1, 71);
    EXPECT_EQ(b.h(), 21);
    int32_t counts[256] = {};
    for (int32_t x = 140; x < 181; x++)
        for (int32_t y = 71; y < 92; y++) counts[tileData[kMessageTile][x * 200 + y]]++;
    EXPECT_EQ(counts[0] + counts[16], 41 * 21);
    EXPECT_GT(counts[0], 100);
    EXPECT_GT(counts[16], 100);
    EXPECT_EQ(StoryWorld::tilesOf(kMessageTile).size(), 1u);

    // A box wider than the tile is clipped to it.
    DrawNoiseBox(400, 300);
    EXPECT_EQ(changedBox().w(), 320);

    // A tile smaller than the screen is made whole before it is drawn into.
    ASSERT_NE(tileCreate(kMessageTile, 16, 16), nullptr);
    DrawNoiseBox(20, 20);
    EXPECT_EQ(tileSizes[kMessageTile].width, 320);
    EXPECT_EQ(tileSizes[kMessageTile].height, 200);
}

TEST(IntroScreens, MessageBoxOpensThenTypesAndCloses)
{
    StoryScratch s;
    ASSERT_NE(tileCreate(kMessageTile, 320, 200), nullptr);
    memset(tileData[kMessageTile], 0xEE, 64000);
    static std::vector<std::pair<int32_t, int32_t>> sizes;
    sizes.clear();
    storyServices.drawHudTile = [](int32_t, int32_t, int16_t tile, int8_t, uint8_t, uint8_t) {
        if (tile == kMessageTile && sizes.size() < 14) {
            const Box b = changedBox();
            sizes.push_back({b.w(), b.h()});
        }
    };
    const uint8_t lockBefore = tileLocks[kMessageTile];
    ShowLastLevelScreen();
    // Height first, 16 to 116 by 20, then width, 12 to 192.
    const std::vector<std::pair<int32_t, int32_t>> want = {{12, 36},  {12, 56},  {12, 76},  {12, 96},  {12, 116},
                                                           {32, 116}, {52, 116}, {72, 116}, {92, 116}, {112, 116},
                                                           {132, 116}, {152, 116}, {172, 116}, {192, 116}};
    EXPECT_EQ(sizes, want);

    // The sound of the box at both ends and a click for every letter that is not a blank.
    int32_t letters = 0, chars = 0;
    for (int32_t i = 165; i < 189; i++)
        for (const char *c = GameTexts[i]; *c; c++) letters += *c != ' ', chars++;
    int32_t clicks = 0;
    for (auto [n, c] : StoryWorld::sounds) clicks += n == 71;
    EXPECT_EQ(clicks, letters);
    EXPECT_EQ(StoryWorld::sounds.front().first, 75);
    EXPECT_EQ(StoryWorld::sounds.back().first, 75);
    // Each paragraph stays (lines + 2) seconds after it is typed: 3 + 14 + 11.
    EXPECT_GE(StoryWorld::ticks, 240 + 28 * 120 + 4 * chars);
    EXPECT_LE(StoryWorld::ticks, 240 + 28 * 120 + 5 * chars + 260);
    EXPECT_EQ(tileLocks[kMessageTile], lockBefore);
}

TEST(IntroScreens, EscapeEndsTheMessage)
{
    StoryScratch s;
    StoryWorld::charsAt.insert({400, 27});
    ShowLastLevelScreen();
    EXPECT_LT(StoryWorld::ticks, 400 + 260);
    // Any other key only cuts a paragraph's wait short: the first one ends at 400 instead
    // of three seconds after its line was typed.
    StoryWorld::reset();
    ShowLastLevelScreen();
    const int32_t whole = StoryWorld::ticks;
    StoryWorld::reset();
    StoryWorld::charsAt.insert({400, 'k'});
    ShowLastLevelScreen();
    EXPECT_GT(whole - StoryWorld::ticks, 50);
    EXPECT_LT(whole - StoryWorld::ticks, 360);
}

TEST(IntroScreens, IntroRunsInOrderAndTheMouthFollowsItsTimes)
{
    StoryScratch s;
    StoryWorld::localSoundUntil = 9000;
    PlayIntro();
    // Two title screens of two seconds, the notice held two, the spoken sound, one more.
    EXPECT_EQ(StoryWorld::tilesOf(3349).size(), 1u);
    EXPECT_EQ(StoryWorld::sounds[0], (std::pair<int32_t, int32_t>{28, 7000}));
    EXPECT_EQ(StoryWorld::sounds[1], (std::pair<int32_t, int32_t>{59, 1}));
    EXPECT_TRUE(StoryWorld::sounds[2].first == 28 || StoryWorld::sounds[2].first == 61);
    EXPECT_EQ(StoryWorld::music, (std::vector<std::pair<int32_t, int32_t>>{{19, 1}}));
    EXPECT_GE(StoryWorld::ticks, 9000 + 120);

    // The open mouth (3583) appears once per open period: flips at the 13 times, the last
    // at 6000 leaves it open, and none after it.
    int32_t periods = 0, lastOpen = 0;
    bool wasOpen = false;
    int32_t lastFrameTick = -1;
    bool frameOpen = false;
    for (const StoryWorld::Tile &t : StoryWorld::tiles) {
        if (t.tile != 3583 && t.tile != 3437) continue;
        if (t.tick != lastFrameTick) {
            if (frameOpen && !wasOpen) periods++;
            wasOpen = frameOpen;
            frameOpen = false;
            lastFrameTick = t.tick;
        }
        if (t.tile == 3583) frameOpen = true, lastOpen = t.tick;
    }
    EXPECT_EQ(periods, 7);
    EXPECT_GE(lastOpen, 8900);
}

TEST(IntroScreens, TypedKeyEndsTheNotice)
{
    StoryScratch s;
    StoryWorld::localSoundUntil = 100000;
    StoryWorld::charsAt.insert({2000, 'z'});
    PlayIntro();
    EXPECT_GE(StoryWorld::ticks, 2000 + 120);
    EXPECT_LE(StoryWorld::ticks, 2000 + 125);
}

// The notice under the speaking logo: the first two lines of the "COPYRIGHT" block in the game
// font, each centred on the layout's middle column, at rows 176 and 184.
TEST(IntroScreens, NoticeLinesUnderTheLogo)
{
    StoryScratch s;
    constexpr int16_t kGlyphBase = 1000;   // glyph tiles: 1000 + (c - 32), width 3 + c % 4
    constexpr int32_t kGlyphs    = 64;     // characters 32..95
    installTestFont(kGlyphBase, kGlyphs);
    SeqBaseOfGroup[59] = 1;   // the second title screen: none here, not the font
    StoryWorld::localSoundUntil = 900;
    PlayIntro();

    const int32_t block = FindTextBlock("COPYRIGHT");
    ASSERT_GE(block, 0);
    const std::string lines[2] = {GameTexts[block], GameTexts[block + 1]};   // the block's first lines
    ASSERT_FALSE(lines[0].empty() || lines[1].empty());
    // The text of each row of each frame, and where each row's first glyph went.
    std::map<std::pair<int32_t, int32_t>, std::string> text;
    std::map<std::pair<int32_t, int32_t>, int32_t>     firstX;
    for (const StoryWorld::Tile &t : StoryWorld::tiles)
        if (t.tile >= kGlyphBase && t.tile < kGlyphBase + kGlyphs) {
            const auto key = std::make_pair(t.tick, t.y);
            if (!firstX.count(key)) firstX[key] = t.x;
            text[key] += char(t.tile - kGlyphBase + 32);
            EXPECT_EQ(t.flags, 2) << "placed in the layout";
            EXPECT_EQ(t.shade, 0);
        }
    ResetSequences();
    for (int32_t i = 0; i < kGlyphs; i++) tileSizes[kGlyphBase + i] = {0, 0};

    int32_t frames = 0;
    for (const auto &[key, line] : text) {
        const int32_t row = key.second == 176 ? 0 : key.second == 184 ? 1 : -1;
        ASSERT_GE(row, 0) << "a notice line at row " << key.second;
        EXPECT_EQ(line, lines[row]);
        int32_t width = 0;
        for (char c : lines[row]) width += 3 + uint8_t(c) % 4 + 1;
        EXPECT_EQ(firstX[key], 160 - width / 2) << "row " << key.second;
        frames += row == 0;
        EXPECT_TRUE(text.count({key.first, row == 0 ? 184 : 176})) << "both lines in every frame";
        // Over the logo's upper part, centred at (160, 100).
        int32_t logos = 0;
        for (const StoryWorld::Tile &t : StoryWorld::tiles)
            if (t.tick == key.first && t.tile == 3582) {
                logos++;
                EXPECT_EQ(t.x, 160);
                EXPECT_EQ(t.y, 100);
                EXPECT_EQ(t.flags, 3);
            }
        EXPECT_EQ(logos, 1);
    }
    EXPECT_GT(frames, 100) << "a frame of the notice each tick while the sound plays";
}

}  // namespace
