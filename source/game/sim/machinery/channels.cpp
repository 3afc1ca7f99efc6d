// channels.cpp: the channel table, the queue of changed channels and its processing, and
// the run-list step of one tic.
#include "channels.h"

#include "fatalerror.h"
#include "log.h"
#include "runlist.h"

RunChannel RunChannels[kMaxChannels];
int16_t    nChangedChannels = -1;

// Handlers may requeue channels while they are processed; a map whose listeners keep
// feeding each other must not hold the tic forever.
constexpr int32_t kMaxChannelPasses = 256;
constexpr int32_t kMaxChannelSteps  = kMaxChannels * 4;

void runlist_InitChannels(void)
{
    nChangedChannels = -1;
    // Channel i takes the i-th record handed out, so the heads lie just below the main head.
    for (int32_t i = 0; i < kMaxChannels; i++) {
        RunChannels[i].head = runlist_NewChain();
        RunChannels[i].next = -1;
        RunChannels[i].value = -1;
        RunChannels[i].flags = 0;
    }
}

int16_t runlist_AllocChannel(int32_t key)
{
    if (key != 0)
        for (int32_t i = 0; i < kMaxChannels; i++)
            if (RunChannels[i].value == key) return int16_t(i);
    for (int32_t i = 0; i < kMaxChannels; i++)
        if (RunChannels[i].value == -1) {
            RunChannels[i].value = int16_t(key);
            return int16_t(i);
        }
    ExitWithError("Too many channels\n");
}

static void enqueue(int32_t channel)
{
    if (RunChannels[channel].next < 0) {
        RunChannels[channel].next = nChangedChannels;
        nChangedChannels = int16_t(channel);
    }
}

void runlist_ChangeChannel(int32_t channel, int32_t value)
{
    if (!IsChannel(channel)) return;
    enqueue(channel);
    RunChannels[channel].value = int16_t(value);
    RunChannels[channel].flags |= kChannelChanged;
}

void runlist_ReadyChannel(int32_t channel)
{
    if (!IsChannel(channel)) return;
    enqueue(channel);
    RunChannels[channel].flags |= kChannelReady;
}

// After a runaway the queue is dropped whole; a channel counts as queued while its next is
// set, so every link is cleared or the channel could never be queued again.
static void dropQueue(void)
{
    logPrintf("runlist_ProcessChannels: channels still changing after %d passes, queue dropped\n",
              kMaxChannelPasses);
    for (int32_t i = 0; i < kMaxChannels; i++) RunChannels[i].next = -1;
    nChangedChannels = -1;
}

void runlist_ProcessChannels(void)
{
    for (int32_t pass = 0; IsChannel(nChangedChannels); pass++) {
        if (pass == kMaxChannelPasses) return dropQueue();
        int16_t first = -1, last = -1;
        int32_t b = nChangedChannels;
        for (int32_t steps = 0; IsChannel(b); steps++) {
            if (steps == kMaxChannelSteps) return dropQueue();
            const int16_t nxt = RunChannels[b].next, f = RunChannels[b].flags;
            if (f & kChannelChanged) {
                RunChannels[b].flags &= ~kChannelChanged;
                runlist_SendMessage(RunChannels[b].head, kMessageChannel | b);
            }
            // A handler that queued another channel during the change message makes that
            // channel the one readied and requeued here.
            int32_t e = nChangedChannels;
            if (!IsChannel(e)) e = b;
            if (f & kChannelReady) {
                RunChannels[e].flags ^= kChannelReady;
                runlist_SendMessage(RunChannels[e].head, kMessageReady);
                e = nChangedChannels;
                if (!IsChannel(e)) e = b;
            }
            if (RunChannels[e].flags == 0) {
                RunChannels[e].next = -1;
            } else if (last < 0) {
                first = last = int16_t(e);
            } else {
                RunChannels[last].next = int16_t(e);
                last = int16_t(e);
            }
            nChangedChannels = nxt;
            b = nxt;
        }
        nChangedChannels = first;
    }
    nChangedChannels = -1;
}

void runlist_ProcessTick(void)
{
    runlist_ProcessChannels();
    runlist_SendMessage(nMainRunList, kMessageTick);
}
