// traps_test.cpp: trap firing times and reloads, fire-trap pictures, slides dragging their
// door's points and readying the channel, wall faces, and the pool messages.
#include <set>
#include <vector>

#include "bullet.h"
#include "channels.h"
#include "game_fixture.h"
#include "gamesprites.h"
#include "levelload.h"
#include "sprite.h"
#include "startup.h"
#include "traps.h"
#include "worldhooks.h"

namespace {

constexpr int16_t kCh = 100;   // a channel no map key took

// Filled by noteNewBullets with currentTic once for each new bullet sprite; load clears it.
std::vector<int32_t> shots;   // tic of each bullet
// The bullet sprites seen after the previous tic, used to tell new shots from bullets still in
// flight.
std::set<int32_t>    seenBullets;
int32_t              currentTic;

// A bullet sprite (statnum 200) that was not there after the last tic is a new shot.
void noteNewBullets()
{
    // Collects every sprite on the bullet status list by following statusSpriteNext from the
    // list's head; each number not seen the tic before counts as one shot.
    std::set<int32_t> now;
    for (int32_t s = statusSpriteHead[kStatBullet]; s >= 0; s = statusSpriteNext[s]) now.insert(s);
    for (int32_t s : now)
        if (!seenBullets.count(s)) shots.push_back(currentTic);
    seenBullets = now;
}

class TrapTest : public GameTest {
protected:
    GameLevelFolder folder;

    // Clears the shot tracking after the load, so that bullets of an earlier level are neither
    // counted nor remembered.
    void load(const MapWorld &w)
    {
        writeGameLevel(folder.dir(), 1, w);
        ASSERT_EQ(LoadLevel(1), 1);
        shots.clear();
        seenBullets.clear();
    }
    // Runs one game tic per step from from to to inclusive. before is called with the tic number
    // ahead of that tic's update, and the shots found afterwards are recorded under the same
    // number.
    static void tics(int32_t from, int32_t to, const std::function<void(int32_t)> &before = {})
    {
        for (currentTic = from; currentTic <= to; currentTic++) {
            if (before) before(currentTic);
            runGameTics(1);
            noteNewBullets();
        }
    }
    // Inserts a sprite into sector 1 with status 0 at 6000,2000 and flags 0x101; building a trap
    // on it sets its flags to 0x8000.
    static int16_t trapSprite()
    {
        const int16_t s = InsertGameSprite(1, 0);
        sprites[s].x = 6000, sprites[s].y = 2000, sprites[s].flags = 0x101;
        return s;
    }
};

// The trap is built with 1, and the value's high half 31 gives a reload of 2 * 31 = 62. The
// channel is switched on before tic 1; the first shot comes at tic 7 and the next at 7 + 62 = 69.
// The sprite's owner is the run record that holds the trap's value.
TEST_F(TrapTest, FiresAtSevenThenEveryReload)
{
    load(gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384}));
    runGameTics(1);
    const int16_t s = trapSprite();
    const int32_t v = BuildArrowTrap(s, 1);   // reload 2 * 31 = 62
    EXPECT_EQ(v >> 16, 31);
    EXPECT_EQ(sprites[s].flags, 0x8000);
    EXPECT_EQ(RunRecords[sprites[s].owner].value, v);
    runlist_Insert(RunChannels[kCh].head, v);
    tics(1, 80, [](int32_t t) {
        if (t == 1) runlist_ChangeChannel(kCh, 1);
    });
    EXPECT_EQ(shots, (std::vector<int32_t>{7, 69}));
}

// The channel is switched off before tic 7's update, so the shot due at tic 7 never happens.
TEST_F(TrapTest, OnAndOffWithinSixTicsNeverFires)
{
    load(gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384}));
    runGameTics(1);
    runlist_Insert(RunChannels[kCh].head, BuildArrowTrap(trapSprite(), 1));
    tics(1, 40, [](int32_t t) {
        if (t == 1) runlist_ChangeChannel(kCh, 1);
        if (t == 7) runlist_ChangeChannel(kCh, 0);
    });
    EXPECT_TRUE(shots.empty());
}

// Here a reload of 5 gives no second shot within 60 tics, only the one at tic 7 after activation.
TEST_F(TrapTest, ShortReloadFiresOncePerActivation)
{
    load(gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384}));
    runGameTics(1);
    const int32_t v = BuildArrowTrap(trapSprite(), 30);   // 2 * 2 = 4: reload 5
    EXPECT_EQ(nTrapReload[v & 0xFFFF], 5);
    runlist_Insert(RunChannels[kCh].head, v);
    tics(1, 60, [](int32_t t) {
        if (t == 1) runlist_ChangeChannel(kCh, 1);
    });
    EXPECT_EQ(shots, std::vector<int32_t>{7});
}

// Two walls of sector 1 carry tag2 44 and the fire trap is built with 44, yet only the first
// wall's picture changes. pics holds the picture before each of tics 2 to 14 and once after tic
// 14, so entry i is the picture after tic i + 1. Entries 6 to 10 (after tics 7 to 11) show 301.
TEST_F(TrapTest, FireTrapShowsNextPictureWhileFiring)
{
    MapWorld w = gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384});
    load(w);
    runGameTics(1);
    const int16_t w1 = sectors[1].firstwall + 1, w2 = sectors[1].firstwall + 3;
    walls[w1].tag2 = 44, walls[w1].picnum = 300;
    walls[w2].tag2 = 44, walls[w2].picnum = 310;
    const int16_t s = trapSprite();
    runlist_Insert(RunChannels[kCh].head, BuildFireTrap(s, 44, 31));   // reload 5
    std::vector<int16_t> pics;
    tics(1, 14, [&](int32_t t) {
        if (t == 1) runlist_ChangeChannel(kCh, 1);
        if (t > 1) pics.push_back(walls[w1].picnum);
    });
    pics.push_back(walls[w1].picnum);
    // After tics 1..14: fired at tic 7 (picture 301), back to 300 when the count reaches 0 at 12.
    const std::vector<int16_t> want = {300, 300, 300, 300, 300, 300, 301, 301, 301, 301, 301, 300, 300, 300};
    EXPECT_EQ(pics, want);
    EXPECT_EQ(walls[w2].picnum, 310);
    EXPECT_EQ(sprites[s].clipdist, 0) << "the bullet, not the trap, gets clipdist 50";
}

// x0[t] holds wall 0's x after tic t. Its x drops by 20 per tic, from 100 to 0 over tics 1 to 5,
// and wall 7 ends at -100. Walls 1 and 2 stay at 300 and 400. The ready flag is seen before tic t
// runs, so readyTic is t - 1, the tic that set it.
TEST_F(TrapTest, SlideOpensTwentyPerTicAndReadies)
{
    load(gameSlideLevel(12, 5));
    const int16_t w0 = 0;   // the tagged wall; its loop's first wall
    ASSERT_EQ(walls[w0].x, 100);
    runGameTics(2);   // closes at once (already closed) and readies
    ASSERT_EQ(nSlideCount, 1);
    const int16_t ch = Slides[0].channel;
    std::vector<int32_t> x0, x1;
    bool                 readied = false;
    int32_t              readyTic = 0;
    tics(1, 8, [&](int32_t t) {
        if (t == 1) runlist_ChangeChannel(ch, 1);
        if (!readied && (RunChannels[ch].flags & kChannelReady) && t > 1) readied = true, readyTic = t - 1;
        x0.push_back(walls[w0].x), x1.push_back(walls[7].x);
    });
    x0.push_back(walls[w0].x), x1.push_back(walls[7].x);
    // After tics 1..5 the first edge moved 20 each; tic 6 sees both edges home and readies.
    EXPECT_EQ(x0[5], 0);
    EXPECT_EQ(x1[5], -100);
    for (int32_t t = 1; t <= 5; t++) EXPECT_EQ(x0[size_t(t)], 100 - 20 * t) << t;
    EXPECT_EQ(walls[2].x, 400);
    EXPECT_EQ(walls[1].x, 300);
    EXPECT_EQ(readyTic, 6);
}

// The face has two pictures, 50 and 51. Value 1 shows 51, 2 keeps 51, 0 shows 50, 7 and -1 keep
// 50, and 1 shows 51 again.
TEST_F(TrapTest, WallFaceIgnoresValuesPastItsPictures)
{
    load(gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384}));
    runGameTics(1);
    const int16_t w = sectors[1].firstwall;
    runlist_Insert(RunChannels[kCh].head, BuildWallFace(kCh, w, 2, 50, 51));
    const int32_t kValues[] = {1, 2, 0, 7, -1, 1};
    const int16_t kWant[]   = {51, 51, 50, 50, 50, 51};
    for (size_t i = 0; i < std::size(kValues); i++) {
        runlist_ChangeChannel(kCh, kValues[i]);
        runlist_ProcessChannels();
        EXPECT_EQ(walls[w].picnum, kWant[i]) << kValues[i];
    }
}

using TrapDeathTest = TrapTest;
// Each EXPECT_EXIT runs its body in a child process that builds until the pool runs out; the game
// must then exit with EXIT_STATUS_GAME_ERROR and print that pool's message. With the threadsafe
// style, gtest re-runs the test binary for each child.
TEST_F(TrapDeathTest, PoolsEndTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    load(gameThreeRoomLevel(0, 0, {0, -16384}, {0, -16384}, {0, -16384}));
    EXPECT_EXIT(
        {
            for (;;) BuildArrowTrap(trapSprite(), 1);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many traps!");
    EXPECT_EXIT(
        {
            for (;;) BuildWallFace(kCh, 0, 1, 5);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many wall faces!");
    EXPECT_EXIT(
        {
            for (;;) BuildSlide(kCh, 0, 3, 2, 1, 2, 3);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many slides!");
}

}  // namespace
