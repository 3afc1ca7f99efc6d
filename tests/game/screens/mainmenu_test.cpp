// mainmenu_test.cpp: the main menu's states under a fake clock and scripted keys, the sound
// options, where their pictures and arrows are drawn, the menu's random bits against a model of the generator, and the fire background:
// its invariants beside a golden page from a fixed seed.
#include <algorithm>
#include <cstring>

#include "gamecvars.h"
#include "gamedata.h"
#include "menu_fixture.h"
#include "tiles.h"

namespace {

enum : int32_t { kEsc = 1, kQ = 16, kN = 49, kEnter = 28, kSpace = 57, kUp = 200, kDown = 208, kLeft = 203, kRight = 205 };

TEST(MenuRandom, BitsRotateOutOfTheSeedThenMix)
{
    nMenuRandomState = 0x41C6167E;
    nMenuRandomCount = 31;
    const uint32_t seed = 0x41C6167E;
    // 30 rotations, then a mixing step in place of the 31st.
    for (int32_t i = 0; i < 31; i++) EXPECT_EQ(MenuRandomBit(), int32_t((seed >> i) & 1)) << i;
    uint32_t model = (seed >> 30) | (seed << 2);   // rotated right 30 times
    model ^= model >> 4;
    EXPECT_EQ(nMenuRandomState, model);
    EXPECT_EQ(nMenuRandomCount, 31);
    EXPECT_EQ(MenuRandomBit(), int32_t(model & 1));

    nMenuRandomState = seed;
    nMenuRandomCount = 31;
    uint32_t want = 0;
    for (int32_t i = 0; i < 31; i++) want = (want << 1) | ((seed >> i) & 1);
    want = (want << 1) | (model & 1);
    EXPECT_EQ(MenuRandom32(), want) << "the first bit ends up on top";
}

class MainMenuTest : public MenuTest {};

TEST_F(MainMenuTest, IdleOutsideAGameTimesOutAndKeysRestartTheCount)
{
    EXPECT_EQ(RunMainMenu(0), kMenuTimedOut);
    EXPECT_GE(StoryWorld::ticks, 2400);
    EXPECT_LE(StoryWorld::ticks, 2402);

    StoryWorld::reset();
    MenuWorld::reset();
    press(1000, kDown);
    EXPECT_EQ(RunMainMenu(0), kMenuTimedOut);
    EXPECT_GE(StoryWorld::ticks, 3400);
    EXPECT_LE(StoryWorld::ticks, 3402);

    // In a game the menu waits for ever (here: until Escape, which goes back at once).
    StoryWorld::reset();
    MenuWorld::reset();
    press(5000, kEsc);
    EXPECT_EQ(RunMainMenu(1), kMenuBackToGame);
    EXPECT_EQ(StoryWorld::ticks, 5001) << "Escape pumps the events once more";
    EXPECT_EQ(MenuWorld::events.back(), "window 0 0 639 479") << "the window the menu found comes back";
}

TEST_F(MainMenuTest, EntriesGrowInAndTheSelectedOnePulses)
{
    MenuWorld::guard = 20;
    RunMainMenu(1);
    ASSERT_GE(MenuWorld::zooms.size(), 5u * 18);
    for (int32_t frame = 0; frame < 18; frame++)
        EXPECT_EQ(MenuWorld::zooms[size_t(5 * frame)], std::min(4096 * (frame + 1), 65536)) << frame;
    // Entry i at y = 65 - h0 / 2 + 22 i + h_i, the selection pulsing, the others plain.
    const auto first = [](int32_t tile) { return StoryWorld::tilesOf(tile).front(); };
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(first(3460 + i).y, 65 - 8 + 22 * i + 16 + 2 * i) << i;
    EXPECT_EQ(first(3460).shade, sineTable[16] >> 9);
    EXPECT_EQ(first(3461).shade, 0);
    EXPECT_EQ(first(3468).x, 62);
    EXPECT_EQ(first(3468).y, 53);
    EXPECT_EQ(MenuWorld::statics.front(), 31) << "the pictures come with their sound";
}

TEST_F(MainMenuTest, ActivationHappensWhenEnterIsLetGo)
{
    press(10, kQ);
    press(20, kEnter, 300);
    EXPECT_EQ(RunMainMenu(0), kMenuQuit);
    EXPECT_EQ(StoryWorld::ticks, 300);
    EXPECT_EQ(std::count(MenuWorld::events.begin(), MenuWorld::events.end(), "stopAll"), 1 + 2);
    EXPECT_EQ(MenuWorld::statics.back(), 33);

    // Space works the same way.
    StoryWorld::reset();
    MenuWorld::reset();
    press(10, kUp);   // 0 -> 4, quit
    press(20, kSpace, 25);
    EXPECT_EQ(RunMainMenu(0), kMenuQuit);
    EXPECT_EQ(StoryWorld::ticks, 25);
}

TEST_F(MainMenuTest, EscapeAtTheTopOnlySelectsQuit)
{
    press(10, kEsc);
    MenuWorld::guard = 200;
    EXPECT_EQ(RunMainMenu(0), kMenuQuit) << "the window closing";
    EXPECT_EQ(StoryWorld::ticks, 201);
    EXPECT_EQ(drawnAt(3468, 30).front().y, 53 + 4 * 22);
    EXPECT_EQ(count(MenuWorld::statics, 33), 1 + 1);
    EXPECT_EQ(count(MenuWorld::statics, 35), 1);
}

TEST_F(MainMenuTest, HotKeysSelectWithoutActivating)
{
    press(10, 47);   // V: sound options
    press(20, 38);   // L: load game
    MenuWorld::guard = 40;
    RunMainMenu(0);
    EXPECT_EQ(drawnAt(3468, 15).front().y, 53 + 3 * 22);
    EXPECT_EQ(drawnAt(3468, 30).front().y, 53 + 1 * 22);
    EXPECT_EQ(count(MenuWorld::statics, 35), 2);
    EXPECT_TRUE(StoryWorld::tilesOf(3469).empty()) << "no sub-screen was opened";
}

TEST_F(MainMenuTest, NetworkGamesSkipNewGameAndCrowdsAreRefused)
{
    bNetGame         = 1;
    MenuWorld::guard = 10;
    RunMainMenu(1);
    EXPECT_EQ(drawnAt(3468, 1).front().y, 53 + 22) << "the selection skips entry 0";
    EXPECT_EQ(drawnAt(3460, 1).front().shade, 25);

    // Two players: new game, load game and level 0 do nothing but restart the pictures.
    StoryWorld::reset();
    MenuWorld::reset();
    bNetGame     = 0;
    nPlayerCount = 2;
    press(10, kEnter, 12);
    press(20, kDown);
    press(25, kEnter, 27);
    press(30, kDown);
    press(35, kEnter, 37);
    press(40, kQ);
    press(45, kEnter, 47);
    EXPECT_EQ(RunMainMenu(1), kMenuQuit);
    EXPECT_TRUE(StoryWorld::tilesOf(3469).empty());
    EXPECT_EQ(count(MenuWorld::statics, 31), 4) << "on entry and after each refusal";
    // The frame after a refusal draws the pictures small again.
    const auto &z = MenuWorld::zooms;
    EXPECT_EQ(z[size_t(5 * 12)], 4096);
}

TEST_F(MainMenuTest, NewGameAndLoadGameGoThroughTheirScreens)
{
    press(10, kEnter, 12);
    type(20, "AB\r");
    EXPECT_EQ(RunMainMenu(0), kMenuNewGame);
    EXPECT_EQ(nSaveSlot, 0);
    EXPECT_NE(std::find(MenuWorld::events.begin(), MenuWorld::events.end(), "fadeOut+music"), MenuWorld::events.end());
    EXPECT_EQ(readFileText(SlotFilePath()).size(), 641u);

    StoryWorld::reset();
    MenuWorld::reset();
    press(10, kDown);
    press(15, kEnter, 17);
    press(25, kEnter);
    EXPECT_EQ(RunMainMenu(0), kMenuLoadGame);
    EXPECT_EQ(nSaveSlot, 0);

    // A cancelled screen comes back to the menu with the pictures growing in again.
    StoryWorld::reset();
    MenuWorld::reset();
    press(10, kDown);
    press(15, kEnter, 17);
    press(25, kEsc);
    press(40, kDown);
    press(45, kDown);   // 1 -> 2 -> 3
    press(50, kEnter, 52);
    press(60, kEsc);
    press(70, kQ);
    press(75, kEnter, 77);
    EXPECT_EQ(RunMainMenu(0), kMenuQuit);
    EXPECT_EQ(nSaveSlot, 0) << "a cancelled screen leaves the slot as it was";

    StoryWorld::reset();
    MenuWorld::reset();
    press(10, 50);   // M: level 0
    press(15, kEnter, 17);
    EXPECT_EQ(RunMainMenu(0), kMenuLevelZero);
}

// In a running game (saving into slot 3), slot screens left with Escape change nothing: back
// in the game, or after level 0's question, the game's slot is still 3.
TEST_F(MainMenuTest, ACancelledSlotScreenKeepsTheRunningGamesSlot)
{
    struct Case {
        const char *what;
        int32_t     hotKey;   // the entry opened
        int32_t     cancel;   // how its screen is left
    };
    const Case kCases[] = {{"load game, Escape", 38, kEsc}, {"new game, Escape", kN, kEsc}};
    for (const Case &c : kCases) {
        StoryWorld::reset();
        MenuWorld::reset();
        nSaveSlot = 3;
        press(10, c.hotKey);
        press(15, kEnter, 17);
        press(25, c.cancel);
        press(40, kEsc);   // back to the game
        EXPECT_EQ(RunMainMenu(1), kMenuBackToGame) << c.what;
        EXPECT_EQ(nSaveSlot, 3) << c.what;
    }
    // Both screens cancelled, then quit from the menu: still the game's slot.
    StoryWorld::reset();
    MenuWorld::reset();
    nSaveSlot = 3;
    press(10, 38);
    press(15, kEnter, 17);
    press(25, kEsc);
    press(40, kN);
    press(45, kEnter, 47);
    press(55, kEsc);
    press(70, kQ);
    press(75, kEnter, 77);
    EXPECT_EQ(RunMainMenu(1), kMenuQuit);
    EXPECT_EQ(nSaveSlot, 3);
}

TEST_F(MainMenuTest, SoundOptionsMoveTheVolumesInStepsOfFour)
{
    mus_volume   = 100;
    snd_fxvolume = 253;
    StaticSounds[23] = 123;
    press(3, kRight, 20);    // effects: 253 stays, then 4 steps refused
    press(25, kLeft, 36);    // 253 -> 249 -> 245 -> 241
    press(40, kUp);
    press(45, kLeft, 51);    // music 100 -> 96 -> 92
    press(60, kEnter);
    MenuWorld::localSound = -1;
    EditSoundOptions();
    EXPECT_EQ(snd_fxvolume, 241);
    EXPECT_EQ(mus_volume, 92);
    std::vector<std::string> volumes;
    for (const auto &e : MenuWorld::events)
        if (e.rfind("music", 0) == 0 || e.rfind("effects", 0) == 0) volumes.push_back(e);
    const std::vector<std::string> want = {"effects 253", "effects 253", "effects 253", "effects 253",
                                           "effects 249", "effects 245", "effects 241", "music 96", "music 92"};
    EXPECT_EQ(volumes, want);
    EXPECT_EQ(count(MenuWorld::statics, 23), 7) << "a sample of each effects change";
    EXPECT_EQ(count(MenuWorld::statics, 35), 1);
    EXPECT_EQ(MenuWorld::statics.back(), 33);
    mus_volume = snd_fxvolume = 255;
}

TEST_F(MainMenuTest, TheSampleStopsWhenTheKeysAreLetGo)
{
    snd_fxvolume = 100;
    StaticSounds[23] = 123;
    MenuWorld::localSound = 123;   // the sample is playing
    press(3, kRight, 4);
    press(30, kEsc);
    EditSoundOptions();
    EXPECT_EQ(snd_fxvolume, 104);
    EXPECT_EQ(count(MenuWorld::statics, 23), 0) << "a playing sound has its volume reset instead";
    EXPECT_NE(std::find(MenuWorld::events.begin(), MenuWorld::events.end(), "resetLocal"), MenuWorld::events.end());
    EXPECT_NE(std::find(MenuWorld::events.begin(), MenuWorld::events.end(), "stopLocal"), MenuWorld::events.end());
    snd_fxvolume = 255;
}

// Every picture the menu screens place, with all that goes with it.
struct Placed {
    int32_t x, y, zoom, tile, shade, palette, flags, tick, x1, y1, x2, y2;
    bool    screenTile;   // the renderer's own call; else a HUD tile
};
std::vector<Placed> placed;
std::vector<Placed> placedAt(int32_t tile, int32_t tick)
{
    std::vector<Placed> out;
    for (const Placed &p : placed)
        if (p.tile == tile && p.tick == tick) out.push_back(p);
    return out;
}
void recordPlaced(void)
{
    placed.clear();
    storyServices.drawHudTile = [](int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette) {
        placed.push_back({x, y, 0, tile, shade, palette, flags, StoryWorld::ticks, 0, 0, 0, 0, false});
    };
    storyServices.drawScreenTile = [](int32_t x, int32_t y, int32_t zoom, int16_t, int16_t tile, int8_t shade,
                                      uint8_t palette, int32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        placed.push_back({x >> 16, y >> 16, zoom, tile, shade, palette, flags, StoryWorld::ticks, x1, y1, x2, y2, true});
    };
}

// The main menu with each entry selected in turn: the five pictures on the centre line 22
// rows apart, each standing on its own height, over the whole screen; the arrow pointing at
// the selection from the left (62) and, mirrored, from the right (208), both 53 + 22 rows per
// entry down.
TEST_F(MainMenuTest, PicturesAndArrowsWhereTheyBelong)
{
    recordPlaced();
    for (int32_t t : {10, 20, 30, 40}) press(t, kDown);
    press(50, kEsc);
    EXPECT_EQ(RunMainMenu(1), kMenuBackToGame);
    struct Case {
        int32_t tick, selected;
    };
    const Case kCases[] = {{5, 0}, {15, 1}, {25, 2}, {35, 3}, {45, 4}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selected);
        const std::vector<Placed> arrows = placedAt(3468, c.tick);
        ASSERT_EQ(arrows.size(), 2u);
        const int32_t y = 53 + 22 * c.selected;
        EXPECT_EQ(arrows[0].x, 62);
        EXPECT_EQ(arrows[0].y, y);
        EXPECT_EQ(arrows[0].flags, 2);
        EXPECT_EQ(arrows[1].x, 208);
        EXPECT_EQ(arrows[1].y, y);
        EXPECT_EQ(arrows[1].flags, 10) << "mirrored left-right";
        for (const Placed &a : arrows) {
            EXPECT_FALSE(a.screenTile);
            EXPECT_EQ(a.shade, 0);
            EXPECT_EQ(a.palette, 0);
        }
        for (int32_t i = 0; i < 5; i++) {
            const std::vector<Placed> entry = placedAt(3460 + i, c.tick);
            ASSERT_EQ(entry.size(), 1u) << i;
            const Placed &e = entry[0];
            EXPECT_TRUE(e.screenTile);
            EXPECT_EQ(e.x, 160);
            EXPECT_EQ(e.y, 65 - 16 / 2 + 22 * i + (16 + 2 * i)) << i;   // heights 16 + 2i
            EXPECT_EQ(e.flags, 2);
            EXPECT_EQ(e.palette, 0);
            EXPECT_EQ(e.shade, i == c.selected ? int8_t(sineTable[(c.tick * 16) & 2047] >> 9) : 0) << i;
            EXPECT_EQ(e.x1, 0);
            EXPECT_EQ(e.y1, 0);
            EXPECT_EQ(e.x2, xdim - 1);
            EXPECT_EQ(e.y2, ydim - 1);
        }
    }
}

// The sound options: the two titles and their frames, the selected row's title pulsing, and
// the arrow pair 60 rows apart per row (60 from the left, 206 mirrored from the right).
TEST_F(MainMenuTest, SoundOptionsPicturesAndArrows)
{
    recordPlaced();
    press(10, kUp);
    press(20, kEsc);
    EditSoundOptions();
    struct Case {
        int32_t tick, row;
    };
    for (const Case &c : {Case{5, 1}, Case{15, 0}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        const int8_t pulse = int8_t(sineTable[(c.tick * 16) & 2047] >> 9);
        const struct {
            int32_t tile, x, y, flags, shade;
        } kWant[] = {
            {3465, 80, 50, 2, c.row == 0 ? pulse : int8_t(0)},  {3469, 55, 75, 2, 0},
            {3466, 80, 110, 2, c.row == 1 ? pulse : int8_t(0)}, {3469, 55, 135, 2, 0},
            {3468, 60, 38 + 60 * c.row, 2, 0},                  {3468, 206, 38 + 60 * c.row, 10, 0},
        };
        for (const auto &w : kWant) {
            const std::vector<Placed> at = placedAt(w.tile, c.tick);
            const auto it = std::find_if(at.begin(), at.end(), [&](const Placed &p) { return p.x == w.x && p.y == w.y; });
            ASSERT_NE(it, at.end()) << w.tile << " at " << w.x << "," << w.y;
            EXPECT_EQ(it->flags, w.flags) << w.tile;
            EXPECT_EQ(it->shade, w.shade) << w.tile;
            EXPECT_EQ(it->palette, 0);
        }
        EXPECT_EQ(placedAt(3468, c.tick).size(), 2u);
    }
}

// --- the fire --------------------------------------------------------------------------------

uint64_t fixedCounter(void) { return 0x1234567887654321ull; }

class FireTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        StoryWorld::reset();   // a background that draws for real
        MenuWorld::reset();
        storyServices.drawMenuBackground = DrawMenuBackground;
        menuSeedCounter = fixedCounter;
        nMenuRandomCount = 31;   // the seed replaces only the state; the count goes on
        nGameFlags = 0;
        ResetMenuBackground();
        srand(7);
    }
    void TearDown() override
    {
        menuSeedCounter = timerGetCounter;
        ResetMenuBackground();
        MenuTest::TearDown();
    }
    // A ring-shaped logo, w x h, with see-through inside and outside.
    static void makeLogo(int32_t w, int32_t h)
    {
        uint8_t *p = tileCreate(3442, w, h);
        ASSERT_NE(p, nullptr);
        for (int32_t x = 0; x < w; x++)
            for (int32_t y = 0; y < h; y++) {
                const int32_t dx = 2 * x - w, dy = 2 * y - h;
                const int32_t r = dx * dx * h * h + dy * dy * w * w, R = w * w * h * h;
                p[x * h + y] = r <= R && r >= R / 2 ? uint8_t(40 + (x + y) % 20) : uint8_t(255);
            }
    }
    static void checkPage(const uint8_t *p)
    {
        for (int32_t c = 0; c < kFireWidth; c++)
            for (int32_t r = 0; r < kFireHeight; r++) {
                const uint8_t v = p[c * kFireHeight + r];
                if (c == 0 || c == kFireWidth - 1 || r == 0 || r == kFireHeight - 1) {
                    if (v != kFireCold) ADD_FAILURE() << "edge " << c << "," << r << " = " << int(v);
                }
                // Sparks set 175 anywhere inside; the fire only cools from there.
                if (v != kFireCold && (v < 158 || v > kSparkColour)) ADD_FAILURE() << c << "," << r << " = " << int(v);
            }
    }
    static uint64_t hashPage(const uint8_t *p)
    {
        uint64_t h = 1469598103934665603ull;
        for (int32_t i = 0; i < kFireWidth * kFireHeight; i++) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
};

TEST_F(FireTest, StepNeverHeatsAndNeverWritesTheEdges)
{
    std::vector<uint8_t> src(kFireWidth * kFireHeight), dst(src.size(), 7);
    uint32_t x = 12345;
    for (uint8_t &v : src) {
        x = x * 1103515245u + 12345u;
        const uint32_t k = (x >> 16) % 4;
        v = k == 0 ? uint8_t(150 + (x >> 8) % 30) : kFireCold;
    }
    StepMenuFire(src.data(), dst.data());
    for (int32_t c = 0; c < kFireWidth; c++)
        for (int32_t r = 0; r < kFireHeight; r++) {
            const int32_t at = c * kFireHeight + r;
            if (c == 0 || c == kFireWidth - 1 || r == 0 || r == kFireHeight - 1) {
                ASSERT_EQ(dst[at], 7) << c << "," << r;
                continue;
            }
            const uint8_t n = src[at];
            uint8_t m = 0;
            for (int32_t d : {1, -1, -80, 80, -79, -81}) m = std::max(m, src[at + d]);
            // Cold cells stay cold or catch from a hot neighbour; everything else cools.
            if (n == kFireCold) {
                const bool ok = dst[at] == kFireCold || (m > 159 && (dst[at] == m || dst[at] == m - 1));
                ASSERT_TRUE(ok) << c << "," << r << ": " << int(dst[at]) << " from " << int(m);
            } else {
                ASSERT_EQ(dst[at], n <= 158 ? kFireCold : n - 1) << c << "," << r;
            }
        }
}

TEST_F(FireTest, BackgroundBurnsFromTheLogoAndMatchesItsGoldenPage)
{
    makeLogo(120, 40);
    for (int32_t i = 0; i < 60; i++) {
        const int32_t before = StoryWorld::ticks;
        DrawMenuBackground();
        ASSERT_GE(StoryWorld::ticks - before, 4) << "each frame takes 4 ticks at least";
    }
    checkPage(tileData[kFirePageA]);
    checkPage(tileData[kFirePageB]);
    int32_t lit = 0;
    for (int32_t i = 0; i < kFireWidth * kFireHeight; i++) lit += tileData[kFirePageB][i] != kFireCold;
    EXPECT_GT(lit, 50) << "the sparks have lit the fire";
    // The last frame computed page B (frames alternate, A first).
    const auto pages = StoryWorld::tilesOf(kFirePageA).size() + StoryWorld::tilesOf(kFirePageB).size();
    EXPECT_EQ(pages, 60u);
    EXPECT_EQ(StoryWorld::tiles.back().tile >= 3512 && StoryWorld::tiles.back().tile < 3516, true);
    const auto logo = StoryWorld::tilesOf(3442);
    ASSERT_EQ(logo.size(), 60u);
    EXPECT_EQ(logo[0].x, 160);
    EXPECT_EQ(logo[0].flags, 3);
    EXPECT_EQ(hashPage(tileData[kFirePageB]), 15601547503017846724ull) << "golden page";
}

TEST_F(FireTest, MissingOrTallLogosAreSafe)
{
    for (int32_t i = 0; i < 10; i++) DrawMenuBackground();   // no logo tile: no sparks
    checkPage(tileData[kFirePageA]);
    for (int32_t i = 0; i < kFireWidth * kFireHeight; i++) ASSERT_EQ(tileData[kFirePageA][i], kFireCold);

    ResetMenuBackground();
    makeLogo(300, 140);
    for (int32_t i = 0; i < 40; i++) DrawMenuBackground();
    checkPage(tileData[kFirePageA]);
    checkPage(tileData[kFirePageB]);
}

}  // namespace
