// multivoc_local.h: the mixer state that its voice, service and mix-routine files share.
#pragma once
#include <atomic>
#include <cstdint>

#include "multivoc.h"

struct MixerState {
    int32_t   installed;
    int32_t   maxVoices = 1;
    MixVoice *pool;
    MixVoice  playing;          // sentinels of the two circular lists
    MixVoice  freeList;
    int32_t   lockDepth;        // main thread only
    int32_t   channels;
    int32_t   mixRate;
    int32_t   bytesPerFrame;
    int32_t   pageSize;
    int32_t   numPages;
    void     *block;            // voices, pages, twins and the music page in one allocation
    int16_t  *pages[MV_MAXPAGES];
    int16_t  *musicBuffer;
    uint8_t   clean[MV_MAXPAGES];
    int32_t   currentPage;
    int32_t   rampFactor = 65536;   // 16.16
    void     *initData;
    void    (*musicRoutine)(void);
    // Words the main thread stores without the lock and the audio thread reads.
    std::atomic<int32_t> globalVolume{65536};
    std::atomic<int32_t> reverbLevel{0};
    std::atomic<int32_t> reverbGain{0};
    std::atomic<int32_t> reverbDelay{0};   // bytes
    std::atomic<void (*)(uint32_t)> callback{nullptr};
};
extern MixerState mv;

// Voice list helpers (call with the lock held, or from the service).
void mvListInit(MixVoice *head);
void mvListUnlink(MixVoice *voice);
void mvListAppend(MixVoice *head, MixVoice *voice);
void mvListInsertBefore(MixVoice *at, MixVoice *voice);
bool mvListEmpty(const MixVoice *head);

// The mix routine table (index rule in MV_SetVoiceMixMode) and the per-call mixing target.
extern const MixRoutine mvMixRoutines[8];
struct MixTarget {
    int16_t *dest;              // next output frame
    int32_t  globalVolume;      // 16.16, unity for the music voice
};
extern MixTarget mvTarget;   // written and read only while mixing, under the device lock

void mvFillPanTable(void);
void mvReleaseKeptBlock(MixVoice *voice);
