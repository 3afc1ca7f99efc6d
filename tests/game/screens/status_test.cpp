// status_test.cpp: the status bar: the rolling counter (jumps, wheel rolls and carries), the
// bars and the air gauge with their clamps and the zero-size mends, the animation list,
// choosing items, the refresh with its lives check, the message and the drawn overlay
// (through a recording stub of the screen-tile call): the bar, and the text lines over the
// view (the coordinates, the message, the command line).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "gamecvars.h"
#include "gamekeys.h"
#include "gamekit.h"
#include "levelload.h"
#include "lighting.h"
#include "gamestate.h"
#include "player.h"
#include "screentext.h"
#include "sequence.h"
#include "sprite.h"
#include "story_fixture.h"
#include "startup.h"
#include "status.h"
#include "switches.h"
#include "tiles.h"
#include "engine_tables.h"
#include "render_screen.h"
#include "render_state.h"
#include "render_view.h"
#include "renderkit.h"
#include "gameview.h"
#include "video.h"
#include "viewwindow.h"
#include "worldhooks.h"

namespace {

constexpr int32_t kStatusSequences = 167;
constexpr int16_t kFirstTile       = 1000;   // frame f of the whole table shows tile 1000 + f

struct TileCall {
    int16_t tile;
    int32_t x, y, flags;
};
std::vector<TileCall> drawn;
void recordTile(int32_t x, int32_t y, int32_t, int16_t, int16_t tile, int8_t, uint8_t, int32_t flags, uint8_t, uint8_t,
                int32_t, int32_t, int32_t, int32_t)
{
    drawn.push_back({tile, x >> 16, y >> 16, flags});
}

// The status group at sequence 0: every sequence has 4 one-chunk frames unless given.
void makeStatusSequences(const std::map<int32_t, int16_t> &frames)
{
    ResetSequences();
    SeqBaseOfGroup[kSeqStatus] = 0;
    int32_t f = 0;
    for (int32_t s = 0; s < kStatusSequences; s++) {
        const auto it      = frames.find(s);
        SeqFirstFrame[s]   = int16_t(f);
        SeqFrameCount[s]   = it != frames.end() ? it->second : 4;
        for (int32_t i = 0; i < SeqFrameCount[s]; i++, f++) {
            FrameFirstChunk[f] = int16_t(f);
            FrameChunkCount[f] = 1;
            FrameSound[f]      = -1;
            ChunkTile[f]       = int16_t(kFirstTile + f);
            ChunkX[f]          = int16_t(s);
            ChunkY[f]          = int16_t(i);
            ChunkFlags[f]      = 0;
            tileSizes[kFirstTile + f] = {8, 8};
        }
    }
    nSeqTotal   = kStatusSequences;
    nFrameTotal = nChunkTotal = int16_t(f);
}

int16_t statusTile(int32_t seq, int32_t frame) { return GetSeqPicnum(kSeqStatus, int16_t(seq), int16_t(frame)); }

class StatusTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        makeStatusSequences({{1, 3}, {129, 2}, {133, 5}, {91, 3}, {92, 2}, {93, 2}, {35, 8}, {44, 30}, {45, 30}, {46, 30}});
        barTile_ = statusTile(1, 0);
        tileSizes[barTile_].height = 40;   // health step 20, magic step 25
        nLocalPlayerNum = 0;
        ResetPlayer(0);
        PlayerList[0].health = 800;
        PlayerList[0].magic  = 1000;
        PlayerList[0].air    = 100;
        status_Init();
        drawn.clear();
    }
    void TearDown() override
    {
        hudScreenTileDrawer = renderDrawScreenTile;
        tileSizes[barTile_] = {8, 8};
        ResetSequences();
        GameTest::TearDown();
    }
    static std::vector<int16_t> listedAnims()
    {
        std::vector<int16_t> out;
        for (int32_t s = nStatusAnimHead; s >= 0; s = aStatusAnims[s].next) out.push_back(aStatusAnims[s].anim);
        return out;
    }
    static bool drewTile(int16_t tile)
    {
        for (const TileCall &c : drawn)
            if (c.tile == tile) return true;
        return false;
    }
    int16_t barTile_ = 0;
};

struct Wheels {
    int32_t value;
    int16_t ones, tens, hundreds;
    bool    operator==(const Wheels &o) const
    {
        return value == o.value && ones == o.ones && tens == o.tens && hundreds == o.hundreds;
    }
};
std::ostream &operator<<(std::ostream &os, const Wheels &w)
{
    return os << "{" << w.value << ": " << w.ones << "," << w.tens << "," << w.hundreds << "}";
}
Wheels wheels() { return {nCounterValue, aCounterDigitFrames[0], aCounterDigitFrames[1], aCounterDigitFrames[2]}; }

// The counter after every tic that changed it, from a settled start to the target.
std::vector<Wheels> roll(int32_t from, int32_t to, int32_t tics)
{
    status_SetCounterNow(from);
    status_Tick();   // settled: the delay is back at 3
    status_SetCounterTarget(to);
    std::vector<Wheels> seen;
    for (int32_t i = 0; i < tics; i++) {
        const Wheels before = wheels();
        status_Tick();
        if (!(wheels() == before)) seen.push_back(wheels());
    }
    return seen;
}

TEST_F(StatusTest, CounterJumpsRollsAndCarries)
{
    struct Case {
        const char         *what;
        int32_t             from, to, tics;
        std::vector<Wheels> want;
    };
    const Case kCases[] = {
        // More than 30 apart: half the way at once (rounding down), every tic once begun.
        {"31 up", 0, 31, 3, {{15, 15, 3, 0}}},
        {"31 down", 31, 0, 3, {{15, 15, 3, 0}}},
        {"100 down", 100, 0, 4, {{50, 0, 15, 0}, {25, 15, 6, 0}}},
        // 30 apart rolls frame by frame, every tic; the value moves when the ones wheel rests.
        {"30 up", 0, 30, 5, {{0, 1, 0, 0}, {0, 2, 0, 0}, {1, 3, 0, 0}}},
        // From 9 the ones wheel passes 28 and 29 while the tens wheel turns too.
        {"9 to 10", 9, 10, 12, {{9, 28, 1, 0}, {9, 29, 2, 0}, {10, 0, 3, 0}}},
        {"10 to 9", 10, 9, 12, {{10, 29, 2, 0}, {10, 28, 1, 0}, {9, 27, 0, 0}}},
        {"99 to 100", 99, 100, 12, {{99, 28, 28, 1}, {99, 29, 29, 2}, {100, 0, 0, 3}}},
        {"to itself", 7, 7, 6, {}},
    };
    for (const Case &c : kCases) EXPECT_EQ(roll(c.from, c.to, c.tics), c.want) << c.what;

    // Small steps wait 4 tics between rolls.
    status_SetCounterNow(0);
    status_Tick();
    status_SetCounterTarget(1);
    std::vector<int32_t> rolledAt;
    for (int32_t t = 0; t < 12; t++) {
        const int16_t before = aCounterDigitFrames[0];
        status_Tick();
        if (aCounterDigitFrames[0] != before) rolledAt.push_back(t);
    }
    EXPECT_EQ(rolledAt, (std::vector<int32_t>{2, 6, 10}));
    EXPECT_EQ(nCounterValue, 1);

    // Out-of-range values are clamped.
    status_SetCounterNow(1500);
    EXPECT_EQ(wheels(), (Wheels{999, 27, 27, 27}));
    status_SetCounterTarget(-4);
    EXPECT_EQ(nCounterTarget, 0);
}

TEST_F(StatusTest, BarsAndAirGaugeClampAndSurviveEmptyPictures)
{
    struct Case {
        int16_t health, magic, air;
        int16_t wantHealth, wantMagic, wantAir;
    };
    const Case kCases[] = {
        {800, 1000, 100, 0, 0, 4},      // full: no offset; the gauge's last frame
        {0, 0, 0, 39, 39, 0},          // 800 / 20 = 40 and 1000 / 25 = 40, clamped to 39
        {900, 1200, 150, 0, 0, 4},     // above full
        {781, 976, 39, 0, 0, 1},       // divisions truncate
        {780, 975, 40, 1, 1, 2},
        {-50, -10, -5, 39, 39, 0},
    };
    for (const Case &c : kCases) {
        PlayerList[0].health = c.health;
        PlayerList[0].magic  = c.magic;
        PlayerList[0].air    = c.air;
        status_UpdateHealthBar(0);
        status_UpdateMagicBar();
        status_UpdateAirBar();
        EXPECT_EQ(nHealthBarOffset, c.wantHealth) << c.health;
        EXPECT_EQ(nMagicBarOffset, c.wantMagic) << c.magic;
        EXPECT_EQ(nAirFrame, c.wantAir) << c.air;
    }
    // Negative low 16 bits start the hurt flash; 0x10000 does not.
    status_UpdateHealthBar(0x10000);
    EXPECT_EQ(listedAnims(), std::vector<int16_t>{});
    status_UpdateHealthBar(-1);
    EXPECT_EQ(listedAnims(), std::vector<int16_t>{4});

    // A bar picture without height and a gauge without frames: one row, one frame.
    tileSizes[barTile_].height = 0;
    SeqFrameCount[133]         = 0;
    status_Init();
    EXPECT_EQ(nBarHeight, 1);
    EXPECT_EQ(nHealthStep, 800);
    EXPECT_EQ(nAirFrames, 1);
    PlayerList[0].health = 0;
    PlayerList[0].air    = 100;
    status_UpdateHealthBar(0);
    status_UpdateAirBar();
    EXPECT_EQ(nHealthBarOffset, 0);
    EXPECT_EQ(nAirFrame, 0);
}

TEST_F(StatusTest, AnimationList)
{
    // Fifty slots; the fifty-first is refused.
    for (int16_t a = 0; a < kStatusAnimSlots; a++) ASSERT_GE(status_AddAnim(int16_t(100 + a), 0), 0);
    EXPECT_EQ(status_AddAnim(99, 0), -1);
    // Starting a running animation again moves it to the end, so a full list takes it.
    EXPECT_GE(status_AddAnim(100, 0), 0);
    std::vector<int16_t> anims = listedAnims();
    ASSERT_EQ(anims.size(), size_t(kStatusAnimSlots));
    EXPECT_EQ(anims.front(), 101);
    EXPECT_EQ(anims.back(), 100);

    // Removing from the middle, the head and the tail keeps the links.
    status_Init();
    const int32_t a = status_AddAnim(10, 0), b = status_AddAnim(11, kStatusAnimLoop), c = status_AddAnim(12, 0);
    status_RemoveAnim(int16_t(b));
    EXPECT_EQ(listedAnims(), (std::vector<int16_t>{10, 12}));
    status_RemoveAnim(int16_t(a));
    status_RemoveAnim(int16_t(c));
    EXPECT_EQ(listedAnims(), std::vector<int16_t>{});
    EXPECT_EQ(nStatusAnimTail, -1);
    EXPECT_EQ(nStatusFreeCount, kStatusAnimSlots);

    // A looping animation wraps, any other holds its last frame (sequence 92 has 2 frames).
    const int32_t once = status_AddAnim(92, 0), loop = status_AddAnim(93, kStatusAnimLoop);
    std::vector<std::pair<int16_t, int16_t>> frames;
    for (int32_t t = 0; t < 3; t++) {
        status_TickAnims();
        frames.push_back({aStatusAnims[once].frame, aStatusAnims[loop].frame});
    }
    EXPECT_EQ(frames, (std::vector<std::pair<int16_t, int16_t>>{{1, 1}, {1, 0}, {1, 1}}));
}

TEST_F(StatusTest, PreviousAndNextItem)
{
    PlayerRecord &p = PlayerList[0];
    const int8_t  kCounts[6] = {0, 2, 0, 0, 1, 0};
    memcpy(p.itemCount, kCounts, sizeof kCounts);
    nPlayerItem[0] = -1;
    status_PrevItem(0);
    EXPECT_EQ(nPlayerItem[0], -1) << "no item selected: nothing";

    struct Step {
        bool    next;
        int16_t want;
    };
    const Step kSteps[] = {{true, 1}, {true, 4}, {true, 1}, {false, 4}, {false, 1}, {false, 4}};
    for (const Step &s : kSteps) {
        if (s.next) status_NextItem(0);
        else status_PrevItem(0);
        EXPECT_EQ(nPlayerItem[0], s.want);
    }
    // The item's picture and its count's animation (156 + 2 * count).
    EXPECT_EQ(nItemAnim, aItemAnims[4]);
    EXPECT_EQ(listedAnims(), (std::vector<int16_t>{160, 158}));

    // Not enough magic shows the second variant; the glint comes on a multiple of 32 tics.
    p.magic = 100;
    status_SetItem(0, 1);   // costs 1000
    EXPECT_EQ(nItemAnim, aItemAnims[1] + 2);
    p.magic = 1000;
    status_SetItem(0, 0);   // sequence 91: 3 frames
    EXPECT_EQ(nItemAnim, 91);
    nGameTicCount = 31;
    for (int32_t t = 0; t < 3; t++) status_Tick();
    EXPECT_EQ(nItemAnim, 91) << "the picture ended off the glint tic";
    nGameTicCount = 64;
    for (int32_t t = 0; t < 3; t++) status_Tick();
    EXPECT_EQ(nItemAnim, 92);
    EXPECT_EQ(nItemAnimFrames, 2);

    // Another player's item changes nothing on the bar.
    status_SetItem(1, 3);
    EXPECT_EQ(nPlayerItem[1], 3);
    EXPECT_EQ(nItemAnim, 92);
    // None owned: no selection moves.
    memset(p.itemCount, 0, sizeof p.itemCount);
    status_NextItem(0);
    EXPECT_EQ(nPlayerItem[0], 0);
}

// The status sequence and frame behind a tile the fixture's table shows.
std::pair<int32_t, int32_t> sequenceOfTile(int16_t tile)
{
    int32_t const f = tile - kFirstTile;
    for (int32_t s = 0; s < kStatusSequences; s++)
        if (f >= SeqFirstFrame[s] && f < SeqFirstFrame[s] + SeqFrameCount[s]) return {s, f - SeqFirstFrame[s]};
    return {-1, -1};
}

// What the item box shows on the drawn bar: every sequence drawn that is neither one of the
// bar's own pictures nor a running animation, with its frame.
std::vector<std::pair<int32_t, int32_t>> drawnItemPictures(const std::vector<int16_t> &running)
{
    const int32_t kBarParts[] = {0, 1, 35, 44, 45, 46, 125, 127, 128, 129, 130, 131};
    drawn.clear();
    status_DrawOverlay();
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const TileCall &c : drawn) {
        std::pair<int32_t, int32_t> const sf = sequenceOfTile(c.tile);
        if (std::find(std::begin(kBarParts), std::end(kBarParts), sf.first) != std::end(kBarParts)) continue;
        if (std::find(running.begin(), running.end(), sf.first) != running.end()) continue;
        out.push_back(sf);
    }
    return out;
}

// Each item's picture: its base sequence with enough magic, two on when the magic falls one
// short of the item's cost, one on for the glint.
TEST_F(StatusTest, ItemBoxShowsEachItemsPicture)
{
    hudScreenTileDrawer = recordTile;
    const int32_t savedLimit = nTimeLimit, savedFull = bFullScreenView;
    nTimeLimit = -1;
    bFullScreenView = 0;
    struct Item {
        int16_t base, cost;
    };
    const Item kItems[kStatusItemKinds] = {{91, 500}, {72, 1000}, {76, 100}, {79, 500}, {68, 400}, {87, 200}};
    PlayerRecord &p = PlayerList[0];
    for (int16_t item = 0; item < kStatusItemKinds; item++) {
        using Pictures = std::vector<std::pair<int32_t, int32_t>>;
        const Item &it = kItems[item];
        memset(p.itemCount, 0, sizeof p.itemCount);
        p.itemCount[item] = 1;

        p.magic = it.cost;   // just enough
        status_SetItem(0, item);
        EXPECT_EQ(drawnItemPictures(listedAnims()), (Pictures{{it.base, 0}})) << "item " << item;

        // Using it leaves one short: the not-enough variant.
        p.magic = int16_t(it.cost - 1);
        status_UpdateMagicBar();
        EXPECT_EQ(drawnItemPictures(listedAnims()), (Pictures{{it.base + 2, 0}})) << "item " << item << " short";

        // Selected anew with the magic back, the picture glints once it has run through on a
        // tic that is a multiple of 32.
        p.magic = 1000;
        nPlayerItem[0] = -1;
        status_NextItem(0);
        EXPECT_EQ(nPlayerItem[0], item);
        EXPECT_EQ(drawnItemPictures(listedAnims()), (Pictures{{it.base, 0}})) << "item " << item << " chosen";
        nGameTicCount = 96;
        for (int32_t t = 0; t < SeqFrameCount[it.base]; t++) status_Tick();
        EXPECT_EQ(drawnItemPictures(listedAnims()), (Pictures{{it.base + 1, 0}})) << "item " << item << " glint";
    }
    nTimeLimit      = savedLimit;
    bFullScreenView = savedFull;
}

TEST_F(StatusTest, RefreshShowsLivesKeysAndItem)
{
    nPlayerLives[0]     = 2;
    PlayerList[0].keys  = 0x5000;   // keys 0 and 2
    PlayerList[0].itemCount[2] = 3;
    nPlayerItem[0]      = 2;
    PlayerList[0].health = 400;
    status_Refresh();
    EXPECT_EQ(listedAnims(), (std::vector<int16_t>{149, 37, 41, 162}));
    EXPECT_EQ(nItemAnim, aItemAnims[2]);
    EXPECT_EQ(nHealthBarOffset, 20);
    // Refreshing again starts the same animations again rather than adding more.
    status_Refresh();
    EXPECT_EQ(listedAnims().size(), size_t(4));
}

TEST_F(StatusTest, IllegalLivesEndTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    nLocalPlayerNum = 0;
    nPlayerLives[0] = 6;
    EXPECT_EXIT(status_Refresh(), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "illegal value for nPlayerLives #0");
    nPlayerLives[0] = -1;
    EXPECT_EXIT(status_Refresh(), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "illegal value for nPlayerLives #0");
}

TEST_F(StatusTest, MessagesAndTheirTime)
{
    status_ShowMessage(150, "Gamma level %d", 3);
    EXPECT_STREQ(szStatusMessage, "Gamma level 3");
    EXPECT_EQ(nStatusMessageTime, 150);
    // Plain text keeps its percent signs.
    status_ShowMessage("100% done", 6);
    EXPECT_STREQ(szStatusMessage, "100% done");
    std::vector<int16_t> times;
    for (int32_t t = 0; t < 3; t++) {
        status_Tick();
        times.push_back(nStatusMessageTime);
    }
    EXPECT_EQ(times, (std::vector<int16_t>{2, 0, 0}));
    // Cut to fit.
    status_ShowMessage(1, "%s", std::string(200, 'A').c_str());
    EXPECT_EQ(strlen(szStatusMessage), size_t(kStatusMessageSize - 1));
    status_ClearMessage();
    EXPECT_STREQ(szStatusMessage, "");
    EXPECT_EQ(nStatusMessageTime, 0);

    // The world's messages and the player's arrive here once connected.
    const WorldHooks     savedHooks    = worldHooks;
    const PlayerServices savedServices = playerServices;
    worldHooks.showMessage = nullptr;
    playerServices = PlayerServices{};
    status_ConnectHooks();
    worldHooks.showMessage(300, "YOU NEED THE KEY FOR THIS DOOR");
    EXPECT_STREQ(szStatusMessage, "YOU NEED THE KEY FOR THIS DOOR");
    EXPECT_EQ(nStatusMessageTime, 300);
    playerServices.setCounter(42);
    EXPECT_EQ(nCounterValue, 42);
    playerServices.statusAnim(7);
    EXPECT_EQ(listedAnims(), std::vector<int16_t>{7});
    worldHooks     = savedHooks;
    playerServices = savedServices;
}

TEST_F(StatusTest, OverlayDrawsTheBarUnlessFullScreenOrOutOfTime)
{
    hudScreenTileDrawer = recordTile;
    const int32_t savedLimit = nTimeLimit, savedFull = bFullScreenView;
    struct Case {
        int32_t timeLimit, fullScreen;
        bool    bar;
    };
    const Case kCases[] = {{-1, 0, true}, {1800, 0, true}, {0, 0, false}, {-1, 1, false}};
    bLocalUnderwater  = 0;
    nLocalPlayerAngle = 600;   // compass frame ((600 + 128) >> 8) & 7 = 2
    status_SetCounterNow(254);
    for (const Case &c : kCases) {
        drawn.clear();
        nTimeLimit      = c.timeLimit;
        bFullScreenView = c.fullScreen;
        status_DrawOverlay();
        EXPECT_EQ(drewTile(statusTile(0, 0)), c.bar) << c.timeLimit << " " << c.fullScreen;
        EXPECT_EQ(drewTile(statusTile(35, 2)), c.bar);
        EXPECT_EQ(drewTile(statusTile(44, 6)) && drewTile(statusTile(45, 15)) && drewTile(statusTile(46, 12)), c.bar)
            << "the wheels of 254";
        EXPECT_FALSE(drewTile(statusTile(133, nAirFrame))) << "no gauge out of water";
    }
    // Chunks are placed around the layout's centre, pushed down by the bar offset.
    drawn.clear();
    nTimeLimit = -1;
    bFullScreenView = 0;
    PlayerList[0].health = 400;
    status_UpdateHealthBar(0);
    status_DrawOverlay();
    for (const TileCall &c : drawn)
        if (c.tile == statusTile(1, 0)) {
            EXPECT_EQ(c.y, 100 + 20 - 40 / 2) << "chunk y 0, offset 20, centred on the 40-high bar";
        }
    nTimeLimit      = savedLimit;
    bFullScreenView = savedFull;
}

// The small-font lines over the view, on an 800 x 600 screen, where whole layout units fall on
// whole pixels: each character is the font tile's cell clipped to the character's place, so
// the clip's corner is where the line's character stands on the screen. The coordinates go
// under the top of the game window, centred on its middle column, "X" one layout row (3
// pixels) under the middle of the window's top pixel row and "Y" ten (47.5 / 3 + 1 = 16.83,
// on pixel 50; + 10 = 25.83, on pixel 77); the message and the open command line at the
// screen's corner.
struct TextCall {
    int32_t x, y, x1, y1;
    int16_t tile;
    int32_t flags;
    uint8_t palette;
};
std::vector<TextCall> textCalls;
void recordText(int32_t x, int32_t y, int32_t, int16_t, int16_t tile, int8_t, uint8_t palette, int32_t flags, uint8_t,
                uint8_t, int32_t x1, int32_t y1, int32_t, int32_t)
{
    textCalls.push_back({x, y, x1, y1, tile, flags, palette});
}
// The lines drawn, by the screen pixel of their first character: the text read back from the
// cells shown (on 800 x 600 a pixel column is 2/5 of a layout unit, a row 1/3).
std::map<std::pair<int32_t, int32_t>, std::string> textLines()
{
    std::map<std::pair<int32_t, int32_t>, std::string> lines;
    std::map<int32_t, std::pair<int32_t, int32_t>>     lineOfRow;   // top row -> first character
    for (const TextCall &t : textCalls) {
        EXPECT_EQ(t.tile, kSmallFontTile);
        EXPECT_EQ(t.flags, 0x9A);
        EXPECT_EQ(t.palette, 0);
        if (!lineOfRow.count(t.y1)) lineOfRow[t.y1] = {t.x1, t.y1};
        const int64_t placeX = int64_t(t.x1) * 2 * 65536 / 5, placeY = int64_t(t.y1) * 65536 / 3;
        const int64_t column = (placeX - t.x) / (8 * 65536), row = (placeY - t.y) / (8 * 65536);
        lines[lineOfRow[t.y1]] += char(row * 16 + column);
    }
    return lines;
}

TEST_F(StatusTest, TextLinesOverTheView)
{
    const int32_t savedX = xdim, savedY = ydim, savedAspect = screenTileYXAspect, savedOffset = screenTileYOffset;
    const int32_t savedLimit = nTimeLimit;
    const int16_t savedSnake = nSnakeCam;
    xdim = 800, ydim = 600;
    screenTileYXAspect = 65536, screenTileYOffset = 0;
    nTimeLimit = 0;   // no bar: only the text
    hudScreenTileDrawer = recordText;
    const int16_t me = spriteInsert(0, 100);
    sprites[me].x = 1234, sprites[me].y = -567;
    PlayerList[0].sprite = me;
    using Lines = std::map<std::pair<int32_t, int32_t>, std::string>;
    struct Case {
        const char *what;
        int16_t     x1, y1, x2, y2;   // the game window
        int16_t     coordinates, commandOpen, snake, messageTime;
        Lines       want;
    };
    const Case kCases[] = {
        {"coordinates", 100, 47, 700, 497, 1, 0, -1, 0, {{{400, 50}, "X 1234"}, {{400, 77}, "Y -567"}}},
        {"coordinates, another window", 50, 5, 770, 545, 1, 0, -1, 0, {{{410, 8}, "X 1234"}, {{410, 35}, "Y -567"}}},
        {"message", 100, 47, 700, 497, 0, 0, -1, 90, {{{0, 0}, "HELLO"}}},
        {"message and coordinates", 0, 2, 800, 598, 1, 0, -1, 90,
         {{{400, 5}, "X 1234"}, {{400, 32}, "Y -567"}, {{0, 0}, "HELLO"}}},
        {"message under the snake camera", 100, 47, 700, 497, 0, 0, 0, 90, {}},
        {"command line", 100, 47, 700, 497, 0, 1, -1, 90, {{{0, 0}, "PRANE: GOTO 5"}}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        nViewX1 = c.x1, nViewY1 = c.y1, nViewX2 = c.x2, nViewY2 = c.y2;
        bShowCoordinates = c.coordinates;
        bCommandLineOpen = c.commandOpen;
        snprintf(commandLine, sizeof commandLine, "GOTO 5");
        nSnakeCam = c.snake;
        status_ShowMessage(c.messageTime, "HELLO");
        textCalls.clear();
        status_DrawOverlay();
        EXPECT_EQ(textLines(), c.want);
    }
    bShowCoordinates = 0, bCommandLineOpen = 0, commandLine[0] = 0;
    status_ClearMessage();
    nSnakeCam = savedSnake;
    nTimeLimit = savedLimit;
    xdim = savedX, ydim = savedY, screenTileYXAspect = savedAspect, screenTileYOffset = savedOffset;
}

// The coordinates lines drawn by the real renderer on screens of every shape, from a font
// whose cell c is all colour c, so each screen row reads back as the characters it shows.
// The lines keep apart: every row shows "X 1234", "Y -567" or nothing, each line in as many
// rows as it has when drawn alone, the "X" line above the "Y" line. On a 200-line screen
// they stand where they always have: one and ten rows under the top of the view.
TEST_F(StatusTest, CoordinatesLinesKeepApartOnEveryScreenShape)
{
    struct Screen {
        int32_t w, h;
    };
    const Screen kScreens[] = {{1280, 1024}, {1280, 720}, {800, 800}, {600, 800}, {320, 200}, {640, 200}};
    const int32_t savedX = xdim, savedY = ydim, savedXres = xres, savedYres = yres;
    const int32_t savedAspect = screenTileYXAspect, savedOffset = screenTileYOffset;
    const int32_t savedRange = viewingRange, savedYX = viewYXAspect, savedLimit = nTimeLimit;
    const int32_t window[4] = {viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2};
    screenTileYXAspect = 65536, screenTileYOffset = 0;
    nTimeLimit = 0;   // no bar: only the text
    engineBuildTables();
    RenderTestPalette palette;
    RenderTestTiles   tiles;
    uint8_t          *font = tiles.add(kSmallFontTile, 128, 128);
    for (int32_t col = 0; col < 128; col++)
        for (int32_t row = 0; row < 128; row++) font[col * 128 + row] = uint8_t((row / 8) * 16 + col / 8);
    const int16_t me = spriteInsert(0, 100);
    sprites[me].x = 1234, sprites[me].y = -567;
    PlayerList[0].sprite = me;
    bShowCoordinates = 1, bCommandLineOpen = 0;
    status_ClearMessage();

    for (const Screen &screen : kScreens) {
        RenderKitFrame frame;
        frame.make(screen.w, screen.h);
        for (const int32_t yxAspect : {int32_t((int64_t(screen.h) << 19) / (int64_t(screen.w) * 5)), 65536}) {
            SCOPED_TRACE(testing::Message() << screen.w << "x" << screen.h << ", aspect " << yxAspect);
            renderSetViewAspect(65536, yxAspect);
            // Each row as the characters it shows, left to right, and where it starts.
            struct Row {
                std::string text;
                int32_t     x;
            };
            auto draw = [&](const std::function<void()> &fn) {
                std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(255));
                videoBeginDrawing();
                fn();
                videoEndDrawing();
                std::vector<Row> rows(size_t(screen.h), Row{"", -1});
                for (int32_t y = 0; y < screen.h; y++)
                    for (int32_t x = 0; x < screen.w; x++) {
                        const uint8_t c = frame.pixels[size_t(y) * size_t(screen.w) + size_t(x)];
                        if (c == 255) continue;
                        if (rows[y].x < 0) rows[y].x = x;
                        if (x == 0 || frame.pixels[size_t(y) * size_t(screen.w) + size_t(x) - 1] != c) rows[y].text += char(c);
                    }
                return rows;
            };
            const auto alone = draw([] { DrawSmallFontText(0, 0, "X 1234", kSmallFontTile); });
            const int32_t height = int32_t(std::count_if(alone.begin(), alone.end(), [](const Row &r) { return !r.text.empty(); }));
            ASSERT_GT(height, 0);

            nViewX1 = int16_t(screen.w / 8), nViewX2 = int16_t(screen.w - screen.w / 8);
            nViewY1 = int16_t(screen.h / 10), nViewY2 = int16_t(screen.h - screen.h / 10);
            const auto shown = draw([] { status_DrawOverlay(); });
            int32_t firstX = -1, firstY = -1, rowsX = 0, rowsY = 0, lastX = -1;
            for (int32_t y = 0; y < screen.h; y++) {
                const Row &r = shown[size_t(y)];
                if (r.text.empty()) continue;
                EXPECT_EQ(r.x, (nViewX1 + nViewX2) / 2) << "row " << y;
                if (r.text == "X 1234") {
                    if (firstX < 0) firstX = y;
                    lastX = y;
                    rowsX++;
                } else if (r.text == "Y -567") {
                    if (firstY < 0) firstY = y;
                    rowsY++;
                } else {
                    ADD_FAILURE() << "row " << y << " shows \"" << r.text << "\"";
                }
            }
            EXPECT_GE(rowsX, height - 1) << "the X line lost rows";
            EXPECT_LE(rowsX, height + 1);
            EXPECT_GE(rowsY, height - 1) << "the Y line lost rows";
            EXPECT_LE(rowsY, height + 1);
            EXPECT_EQ(lastX - firstX + 1, rowsX) << "the X line is broken up";
            EXPECT_GT(firstY, lastX) << "the Y line is not under the X line";
            if (screen.h == 200) {
                EXPECT_EQ(firstX, nViewY1 + 1);
                EXPECT_EQ(firstY, nViewY1 + 10);
            }
        }
        frame.release();
    }
    tiles.clear();
    bShowCoordinates = 0;
    nTimeLimit = savedLimit;
    xdim = savedX, ydim = savedY, xres = savedXres, yres = savedYres;
    screenTileYXAspect = savedAspect, screenTileYOffset = savedOffset;
    renderAllocateBuffers();
    renderSetViewWindow(window[0], window[1], window[2], window[3]);
    renderSetViewAspect(savedRange, savedYX);
}

// The last level's clock: the seconds left in base 16, least significant digit at column
// 49 and each next one 15 columns to the left, all centred on row 32; nothing at 0 seconds.
TEST_F(StatusTest, LastLevelClockDigits)
{
    std::vector<uint8_t> clock(64 * 64, 0);
    std::vector<std::vector<uint8_t>> glyphs(16);
    tileSizes[3603] = {64, 64};
    tileData[3603]  = clock.data();
    for (int32_t d = 0; d < 16; d++) {
        glyphs[d].assign(4 * 6, uint8_t(d + 1));
        tileSizes[3606 + d] = {4, 6};
        tileData[3606 + d]  = glyphs[d].data();
    }
    auto pixel = [&](int32_t column, int32_t row) { return clock[size_t(column) * 64 + row]; };

    nLastLevelCountdown = 0x1A3 * 30 + 29;   // 419 seconds
    DrawLastLevelClock();
    EXPECT_EQ(nClockSeconds, 0x1A3);
    const struct {
        int32_t column;
        uint8_t colour;
    } kDigits[] = {{49, 3 + 1}, {34, 0xA + 1}, {19, 1 + 1}};
    for (const auto &d : kDigits) {
        for (int32_t c = d.column - 2; c < d.column + 2; c++)
            for (int32_t r = 29; r < 35; r++) EXPECT_EQ(pixel(c, r), d.colour) << c << "," << r;
        EXPECT_EQ(pixel(d.column - 3, 32), 255);
        EXPECT_EQ(pixel(d.column, 28), 255);
    }
    EXPECT_EQ(pixel(4, 32), 255) << "no fourth digit";

    nLastLevelCountdown = 29;   // 0 seconds: an empty tile
    DrawLastLevelClock();
    EXPECT_EQ(std::count(clock.begin(), clock.end(), 255), 64 * 64);

    for (int32_t t = 3603; t < 3622; t++) tileData[t] = nullptr;
}

// The countdown's tic: down by one with the clock drawn, the sprites flashing every 30
// tics; run out, every life is gone, the finale starts, level 100 is asked for and the
// world stands still.
TEST_F(StatusTest, LastLevelCountdownTic)
{
    GameLevelFolder folder;
    writeGameLevel(folder.dir(), 20, gameArenaLevel());
    ASSERT_EQ(LoadLevel(20), 1);
    const int16_t flasher = spriteInsert(0, 405);
    ASSERT_GE(flasher, 0);
    sprites[flasher].x = sprites[flasher].y = 4096;

    StartLastLevelCountdown();
    EXPECT_EQ(nLastLevelCountdown, 81000);
    nLastLevelEffectCountdown = 2;
    const int16_t flashesBefore = nFlashCount;
    EXPECT_EQ(TickLastLevelCountdown(), 1);
    EXPECT_EQ(nLastLevelCountdown, 80999);
    EXPECT_EQ(nLastLevelEffectCountdown, 1);
    EXPECT_EQ(TickLastLevelCountdown(), 1);
    EXPECT_EQ(nLastLevelFlashCountdown, 69);
    EXPECT_EQ(nLastLevelEffectCountdown, 30);
    EXPECT_GT(nFlashCount, flashesBefore) << "the countdown sprite flashed its sector";
    EXPECT_EQ(TickLastLevelCountdown(), 1);
    EXPECT_EQ(nLastLevelFlashCountdown, 68);
    FlashCountdownSprites(0);
    EXPECT_EQ(nLastLevelFlashCountdown, 68) << "flag 0 does nothing";

    StoryWorld::reset();
    nPlayerCount        = 2;
    nPlayerLives[0]     = nPlayerLives[1] = 3;
    nLastLevelCountdown = 0;
    nNextLevel          = -1;
    EXPECT_EQ(TickLastLevelCountdown(), 0);
    EXPECT_EQ(nPlayerLives[0], 0);
    EXPECT_EQ(nPlayerLives[1], 0);
    EXPECT_EQ(nNextLevel, 100);
    ASSERT_FALSE(StoryWorld::calls.empty());
    EXPECT_EQ(StoryWorld::calls.front(), "white") << "the finale begins";
    SetDefaultStoryServices();
    nPlayerCount = 1;
}

}  // namespace
