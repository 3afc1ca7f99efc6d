// switches_test.cpp: the six switch kinds and their link maps, on a loaded level so that
// sectors and walls have their chains: key checks with the message, the stand hold-off of
// a not-on-pause switch, a pause timer shared by two doors, a one-way wall switch.
#include <string>
#include <vector>

#include "channels.h"
#include "gameglobals.h"
#include "game_fixture.h"
#include "levelload.h"
#include "player.h"
#include "sound.h"
#include "startup.h"
#include "switches.h"
#include "worldhooks.h"

namespace {

constexpr int16_t kCh = 100;   // a channel no map key took

std::vector<std::string> messages;

class SwitchTest : public GameTest {
protected:
    GameLevelFolder folder;

    void SetUp() override
    {
        GameTest::SetUp();
        savedHooks_ = worldHooks;
        writeGameLevel(folder.dir(), 1, gameThreeRoomLevel(0, 5, {0, -16384}, {0, -16384}, {0, -16384}));
        ASSERT_EQ(LoadLevel(1), 1);
        messages.clear();
        worldHooks.showMessage = [](int32_t ticks, const char *text) {
            messages.push_back(std::to_string(ticks) + " " + text);
        };
        runGameTics(1);
    }
    void TearDown() override
    {
        // Put the hooks back as they were: later tests rely on the world's default ones.
        worldHooks = savedHooks_;
        GameTest::TearDown();
    }
    WorldHooks savedHooks_{};
    static void setValue(int32_t v)
    {
        runlist_ChangeChannel(kCh, v);
        runlist_ProcessChannels();
    }
    static int16_t at(int32_t sector) { return int16_t(sectors[sector].tag - 1); }
};

TEST_F(SwitchTest, LinkMapsAndOutOfRangeValues)
{
    const int16_t m = BuildLinkMap(2, 1, 0);
    EXPECT_EQ(m, kMaxLinkMaps - 1 - 0 - 0) << "maps are taken from the top (set-up took none)";
    RunChannels[kCh].value = 0;
    EXPECT_EQ(SwitchNextValue(m, kCh), 1);
    RunChannels[kCh].value = 1;
    EXPECT_EQ(SwitchNextValue(m, kCh), 0);
    for (int16_t v : {int16_t(2), int16_t(7), int16_t(8), int16_t(-1), int16_t(300)}) {
        RunChannels[kCh].value = v;
        EXPECT_EQ(SwitchNextValue(m, kCh), -1) << v;
    }
}

TEST_F(SwitchTest, PressSectorNeedsAllKeys)
{
    runlist_Insert(RunChannels[kCh].head, BuildSwitchPressSector(kCh, BuildLinkMap(1, 1), 1, 0x3000));
    setValue(0);   // arms in sector 1's chain
    PlayerList[0].keys = 0x2000;
    runlist_SendMessage(at(1), kMessageUse | 0);
    EXPECT_EQ(RunChannels[kCh].value, 0);
    EXPECT_EQ(messages, std::vector<std::string>{"300 YOU NEED THE KEY FOR THIS DOOR"});
    PlayerList[0].keys = 0x3000 | 0x10;
    runlist_SendMessage(at(1), kMessageUse | 0);
    EXPECT_EQ(RunChannels[kCh].value, 1);
    runlist_ProcessChannels();   // value 1 has no next value: disarmed
    RunChannels[kCh].value = 0;
    runlist_SendMessage(at(1), kMessageUse | 0);
    EXPECT_EQ(RunChannels[kCh].value, 0) << "disarmed switches hear nothing";
}

TEST_F(SwitchTest, NotOnPauseHeldOffByStanding)
{
    runlist_Insert(RunChannels[kCh].head, BuildSwitchNotOnPause(kCh, BuildLinkMap(2, -1, 0), 1, 8));
    setValue(1);
    runlist_ReadyChannel(kCh);
    runlist_ProcessChannels();
    for (int32_t t = 0; t < 50; t++) {
        runlist_SendMessage(at(1), kMessageStand | 0);
        runGameTics(1);
        ASSERT_EQ(RunChannels[kCh].value, 1) << t;
    }
    // The last stand reset it to 8 and that tic's tick took it to 4: the next tick fires.
    runGameTics(1);
    EXPECT_EQ(RunChannels[kCh].value, 0);
}

// A step-on switch with the map of sector kind 6 (0->1, 1->1): standing on it at value 0 plays
// the switch sound at the sector's first wall point and floor height and sets 1; standing
// again at 1, whose next value is 1 itself, neither sounds nor changes the channel.
TEST_F(SwitchTest, StepOnSoundsAtTheFirstCornerAndKeepsAnEqualValue)
{
    struct Heard {
        int32_t sound, x, y, z, sector;
        bool    operator==(const Heard &o) const
        {
            return sound == o.sound && x == o.x && y == o.y && z == o.z && sector == o.sector;
        }
    };
    static std::vector<Heard> heard;
    heard.clear();
    worldHooks.playFXAtXYZ = [](int32_t sound, int32_t x, int32_t y, int32_t z, int32_t sector) {
        heard.push_back({sound, x, y, z, sector});
    };
    const int16_t savedSound = StaticSounds[nSwitchSound];
    StaticSounds[nSwitchSound] = 77;
    sectors[1].floorz = -1024;
    const WallRecord &first = walls[sectors[1].firstwall];
    runlist_Insert(RunChannels[kCh].head, BuildSwitchStepOn(kCh, BuildLinkMap(2, 1, 1), 1));
    setValue(0);   // arms in sector 1's chain

    runlist_SendMessage(at(1), kMessageStand | 0);
    EXPECT_EQ(RunChannels[kCh].value, 1);
    EXPECT_EQ(heard, (std::vector<Heard>{{77, first.x, first.y, -1024, 1}}));
    runlist_ProcessChannels();   // re-armed: 1 has a next value

    heard.clear();
    ASSERT_EQ(nChangedChannels, -1);
    runlist_SendMessage(at(1), kMessageStand | 0);
    EXPECT_EQ(RunChannels[kCh].value, 1);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(nChangedChannels, -1) << "no change queued";
    StaticSounds[nSwitchSound] = savedSound;
}

TEST_F(SwitchTest, PauseSharedAndCancelled)
{
    const int32_t a = BuildSwitchPause(kCh, BuildLinkMap(2, -1, 0), 3);
    const int32_t b = BuildSwitchPause(kCh, BuildLinkMap(2, -1, 0), 60);
    EXPECT_EQ(a, b) << "one timer per channel";
    runlist_Insert(RunChannels[kCh].head, a);
    runlist_Insert(RunChannels[kCh].head, b);
    setValue(1);
    runlist_ReadyChannel(kCh);
    runGameTics(2);
    EXPECT_EQ(RunChannels[kCh].value, 1);
    runGameTics(1);
    EXPECT_EQ(RunChannels[kCh].value, 0) << "fires on the third tick";

    // A change during the wait cancels it.
    setValue(1);
    runlist_ReadyChannel(kCh);
    runGameTics(1);
    runlist_ChangeChannel(kCh, 1);
    runGameTics(5);
    EXPECT_EQ(RunChannels[kCh].value, 1);
}

TEST_F(SwitchTest, OneWayWallSwitchDisarms)
{
    const int16_t wall = sectors[1].firstwall;
    walls[wall].tag    = int16_t(runlist_NewChain() + 1);
    runlist_Insert(RunChannels[kCh].head, BuildSwitchPressWall(kCh, BuildLinkMap(1, 1), wall));
    RunChannels[kCh].value = 0;
    runlist_ReadyChannel(kCh);
    runlist_ProcessChannels();
    runlist_SendMessage(walls[wall].tag - 1, kMessageUse | 0);
    EXPECT_EQ(RunChannels[kCh].value, 1);
    RunChannels[kCh].value = 0;
    runlist_SendMessage(walls[wall].tag - 1, kMessageUse | 0);
    EXPECT_EQ(RunChannels[kCh].value, 0) << "pressed once for good";
}

TEST_F(SwitchTest, ReadySwitchFlips)
{
    runlist_Insert(RunChannels[kCh].head, BuildSwitchReady(kCh, BuildLinkMap(2, 1, 0)));
    RunChannels[kCh].value = 0;
    runlist_ReadyChannel(kCh);
    runlist_ProcessChannels();
    EXPECT_EQ(RunChannels[kCh].value, 1);
}

using SwitchDeathTest = SwitchTest;
TEST_F(SwitchDeathTest, PoolsEndTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (;;) BuildSwitchStepOn(kCh, 0, 1);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many switches!");
    EXPECT_EXIT(BuildSwitchStepOn(kCh, -1, 1), ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR),
                "Too many switches!");
    EXPECT_EXIT(
        {
            for (;;) BuildSwitchReady(kCh, 0);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many switch readys!");
}

}  // namespace
