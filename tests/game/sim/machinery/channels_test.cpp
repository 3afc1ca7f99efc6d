// channels_test.cpp: channel allocation by key, the queue of changed channels and the order
// of the changed and ready messages, including listeners that change channels themselves.
#include "capture.h"
#include "channels.h"
#include "game_fixture.h"
#include "log.h"
#include "startup.h"

namespace {

class ChannelTest : public GameTest {
protected:
    // A listener of kind 0 whose object index is the channel it listens on.
    int16_t listen(int32_t channel) { return runlist_Insert(RunChannels[channel].head, channel); }
    static bool queueEmpty()
    {
        if (nChangedChannels != -1) return false;
        for (const RunChannel &c : RunChannels)
            if (c.next != -1) return false;
        return true;
    }
};
using ChannelDeathTest = ChannelTest;

TEST_F(ChannelTest, ListenerChangingAnotherChannel)
{
    const int16_t a = listen(0), b = listen(1);
    react() = [](int32_t message, int32_t, int32_t) {
        if (message == (kMessageChannel | 0)) runlist_ChangeChannel(1, 7);
    };
    runlist_ChangeChannel(0, 3);
    runlist_ProcessChannels();
    EXPECT_EQ(log(), (std::vector<Delivery>{{a, kMessageChannel | 0, 0}, {b, kMessageChannel | 1, 0}}));
    EXPECT_EQ(RunChannels[0].value, 3);
    EXPECT_EQ(RunChannels[1].value, 7);
    EXPECT_TRUE(queueEmpty());
    // With a ready request pending, the ready bit of the channel the change message queued is
    // toggled instead: that channel gets a ready message at once and, its bit now set, one
    // more after its change message in the next pass; the first channel's own ready bit
    // goes out when the walk comes back to it.
    log().clear();
    react() = [](int32_t message, int32_t, int32_t) {
        if (message == (kMessageChannel | 0)) runlist_ChangeChannel(1, 8);
    };
    runlist_ChangeChannel(0, 4);
    runlist_ReadyChannel(0);
    runlist_ProcessChannels();
    EXPECT_EQ(log(), (std::vector<Delivery>{{a, kMessageChannel | 0, 0},
                                            {b, kMessageReady, 0},
                                            {a, kMessageReady, 0},
                                            {b, kMessageChannel | 1, 0},
                                            {b, kMessageReady, 0}}));
    EXPECT_TRUE(queueEmpty());
}

TEST_F(ChannelTest, ChangesBeforeTheTicMerge)
{
    const int16_t a = listen(2);
    runlist_ChangeChannel(2, 3);
    runlist_ChangeChannel(2, 5);
    runlist_ProcessChannels();
    EXPECT_EQ(log(), (std::vector<Delivery>{{a, kMessageChannel | 2, 0}}));
    EXPECT_EQ(RunChannels[2].value, 5);

    log().clear();
    runlist_ReadyChannel(2);
    runlist_ChangeChannel(2, 1);
    runlist_ProcessChannels();
    EXPECT_EQ(log(), (std::vector<Delivery>{{a, kMessageChannel | 2, 0}, {a, kMessageReady, 0}}));
    EXPECT_TRUE(queueEmpty());
}

TEST_F(ChannelTest, QueueOrderIsLastChangedFirst)
{
    const int16_t r0 = listen(0), r1 = listen(1), r2 = listen(2);
    runlist_ChangeChannel(1, 1);
    runlist_ChangeChannel(0, 1);
    runlist_ChangeChannel(2, 1);
    runlist_ChangeChannel(0, 2);   // queued in the middle: keeps its place
    runlist_ProcessTick();
    EXPECT_EQ(log(), (std::vector<Delivery>{{r2, kMessageChannel | 2, 0},
                                            {r0, kMessageChannel | 0, 0},
                                            {r1, kMessageChannel | 1, 0}}));
    EXPECT_EQ(RunChannels[0].value, 2);

    // The last channel of the queue has no next and counts as not queued: changed again it
    // goes to the front, and the walk that comes back round to it finds nothing left to send.
    log().clear();
    runlist_ChangeChannel(1, 1);
    runlist_ChangeChannel(0, 1);
    runlist_ChangeChannel(2, 1);
    runlist_ChangeChannel(1, 2);
    runlist_ProcessTick();
    EXPECT_EQ(log(), (std::vector<Delivery>{{r1, kMessageChannel | 1, 0},
                                            {r2, kMessageChannel | 2, 0},
                                            {r0, kMessageChannel | 0, 0}}));
    EXPECT_TRUE(queueEmpty());
}

TEST_F(ChannelTest, ChannelsBeforeTheTick)
{
    const int16_t listener = listen(9);
    const int16_t mover = runlist_Insert(nMainRunList, 42);
    runlist_ChangeChannel(9, 1);
    runlist_ProcessTick();
    EXPECT_EQ(log(), (std::vector<Delivery>{{listener, kMessageChannel | 9, 0}, {mover, kMessageTick, 0}}));
}

TEST_F(ChannelTest, AllocationByKey)
{
    const int16_t a = runlist_AllocChannel(5), b = runlist_AllocChannel(5);
    const int16_t c = runlist_AllocChannel(0), d = runlist_AllocChannel(0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(runlist_AllocChannel(7), 3);
    // Key -1 finds the first free channel without taking it.
    EXPECT_EQ(runlist_AllocChannel(-1), 4);
    EXPECT_EQ(runlist_AllocChannel(-1), 4);
    EXPECT_EQ(RunChannels[4].value, -1);
}

TEST_F(ChannelTest, ChannelsOutsideTheTableAreIgnored)
{
    const RunChannel first = RunChannels[0], last = RunChannels[kMaxChannels - 1];
    for (int32_t bad : {-1, kMaxChannels, 40000}) {
        runlist_ChangeChannel(bad, 3);
        runlist_ReadyChannel(bad);
    }
    EXPECT_EQ(nChangedChannels, -1);
    EXPECT_EQ(RunChannels[0].next, first.next);
    EXPECT_EQ(RunChannels[kMaxChannels - 1].value, last.value);
}

TEST_F(ChannelTest, ARunawayListenerIsCutOff)
{
    listen(3);
    react() = [](int32_t message, int32_t, int32_t) {
        if (message == (kMessageChannel | 3)) runlist_ChangeChannel(3, RunChannels[3].value + 1);
    };
    const std::string text = captureLogText([] {
        runlist_ChangeChannel(3, 0);
        runlist_ProcessChannels();
    });
    EXPECT_NE(text.find("runlist_ProcessChannels"), std::string::npos) << text;
    EXPECT_TRUE(queueEmpty());
    // The channel can be queued again afterwards.
    react() = nullptr;
    log().clear();
    runlist_ChangeChannel(3, 1);
    runlist_ProcessChannels();
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(ChannelDeathTest, RunningOutOfChannelsIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= kMaxChannels; i++) runlist_AllocChannel(0);
        },
        testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many channels");
}

}  // namespace
