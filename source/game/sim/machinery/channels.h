// channels.h: the switch channels: small shared values that connect a map's triggers to its
// machinery. A change is queued and delivered to the channel's listeners at the start of
// the next tic, before the tick message, so objects see a value change before they move.
#pragma once
#include <cstdint>

constexpr int32_t kMaxChannels = 4096;

enum : int16_t { kChannelReady = 0x1, kChannelChanged = 0x2 };

struct RunChannel {
    int16_t head;    // head of the channel's run chain
    int16_t next;    // next queued channel; -1 none
    int16_t value;   // -1: free during level set-up
    int16_t flags;   // kChannelChanged, kChannelReady
};
static_assert(sizeof(RunChannel) == 8);

extern RunChannel RunChannels[kMaxChannels];
extern int16_t    nChangedChannels;   // first queued channel, -1 none

inline bool IsChannel(int32_t channel) { return channel >= 0 && channel < kMaxChannels; }

void    runlist_InitChannels(void);
// The channel of a map key (key 0 always a new one); running out ends the game.
int16_t runlist_AllocChannel(int32_t key);
void    runlist_ChangeChannel(int32_t channel, int32_t value);
void    runlist_ReadyChannel(int32_t channel);
void    runlist_ProcessChannels(void);
// One tic of the run-list: the channel messages, then the tick to the main run list.
void    runlist_ProcessTick(void);
