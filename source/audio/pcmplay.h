// pcmplay.h: players for sounds the mixer reads where they lie in the caller's memory (raw
// unsigned 8-bit, RIFF WAVE, Creative Voice File) and for demand-fed voices. The caller keeps
// the data alive while the voice plays; the voice borrows it and never frees it.
#pragma once
#include <cstdint>

#include "multivoc.h"

// Writes the next piece's start and its length in frames; called on the audio thread.
typedef void (*MV_StreamFeed)(const uint8_t **data, uint32_t *frames, void *user);

int32_t MV_PlayLoopedRaw(const uint8_t *data, uint32_t length, int32_t rate, const uint8_t *loopstart,
                         const uint8_t *loopend, int32_t pitchoffset, int32_t vol, int32_t left, int32_t right,
                         int32_t priority, int32_t volume, uint32_t callbackval);

int32_t MV_PlayWAV(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                   int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_PlayWAV3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                     int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);

int32_t MV_PlayVOC(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                   int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_PlayVOC3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                     int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);

int32_t MV_StartStreamPlayback(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate, int32_t pitchoffset,
                               int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume,
                               uint32_t callbackval, void *user);
int32_t MV_StartStreamPlayback3D(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate,
                                 int32_t pitchoffset, int32_t angle, int32_t distance, int32_t priority,
                                 int32_t volume, uint32_t callbackval, void *user);

// Next-block routines (audio thread).
int32_t MV_GetNextRawBlock(MixVoice *voice);
int32_t MV_GetNextWAVBlock(MixVoice *voice);
int32_t MV_GetNextVOCBlock(MixVoice *voice);
int32_t MV_GetNextStreamBlock(MixVoice *voice);
