// decodeplay.h: players for compressed music and sounds decoded on the audio thread: FLAC and
// Ogg Vorbis (with loop tags from their comments), CD-XA ADPCM and tracker modules. The caller
// keeps the file's memory alive while the voice plays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "multivoc.h"

// Release and seek hooks of the decoded formats, which the mixer puts into MV_FormatOps once
// when it starts, before the audio thread can end a voice.
extern const MixFormatOps MV_FLACFormatOps, MV_VorbisFormatOps, MV_XAFormatOps, MV_XMPFormatOps;

// The 2D player every format has, and their shared 3D form: pan and volume from the angle and
// distance, no loop end.
typedef int32_t (*MV_DecodedPlayer)(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend,
                                    int32_t pitchoffset, int32_t vol, int32_t left, int32_t right, int32_t priority,
                                    int32_t volume, uint32_t callbackval);
int32_t MV_PlayDecoded3D(MV_DecodedPlayer play, const uint8_t *data, uint32_t length, int32_t loophow,
                         int32_t pitchoffset, int32_t angle, int32_t distance, int32_t priority, int32_t volume,
                         uint32_t callbackval);

int32_t MV_PlayFLAC(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                    int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_PlayFLAC3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                      int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_GetNextFLACBlock(MixVoice *voice);

int32_t MV_PlayVorbis(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                      int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_PlayVorbis3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                        int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_GetNextVorbisBlock(MixVoice *voice);

int32_t MV_PlayXA(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                  int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_PlayXA3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                    int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_GetNextXABlock(MixVoice *voice);

extern int32_t MV_XMPInterpolation;
int32_t MV_IdentifyModule(const uint8_t *data, size_t length);
int32_t MV_PlayXMP(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                   int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_PlayXMP3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                     int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t MV_GetNextXMPBlock(MixVoice *voice);
void    MV_SetXMPInterpolation(void);
