// fx.h: the effects front end the rest of the program calls: starting and stopping sound
// output, playing sounds held in memory by their detected format, raw and demand-fed
// sounds, its error texts, and the audio console variables.
#pragma once
#include <cstdint>

#include "osd.h"
#include "pcmplay.h"

// The calls return FX_Ok, FX_Error or FX_Warning. FX_MultiVocError is only ever stored in
// FX_ErrorCode and is never returned.
enum FXError : int32_t {
    FX_Warning = -2,
    FX_Error   = -1,
    FX_Ok      = 0,
    FX_MultiVocError = 2,
};

// FX_ErrorString(FX_Error) or FX_ErrorString(FX_Warning) turns this value into text.
extern int32_t FX_ErrorCode;

// This may be called while already installed: it shuts the mixer down and starts it again. The
// console handler relies on this to switch SDL audio drivers.
int32_t     FX_Init(int32_t numvoices, int32_t numchannels, int32_t mixrate, void *initdata);
int32_t     FX_Shutdown(void);
const char *FX_ErrorString(int32_t code);
// FMT_UNKNOWN is returned for null data or for 11 bytes or fewer.
uint8_t     FX_DetectFormat(const uint8_t *data, uint32_t length);   // a WaveFormat

// Returns a voice handle above 0, or FX_Warning when the format is unknown or the mixer refuses
// the sound.
int32_t FX_Play(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
// This 3D form places the sound by angle and distance instead of vol, left and right, and takes a
// loophow instead of loop offsets.
int32_t FX_Play3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                  int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);
int32_t FX_PlayRaw(const uint8_t *data, uint32_t length, int32_t rate, int32_t pitchoffset, int32_t vol, int32_t left,
                   int32_t right, int32_t priority, int32_t volume, uint32_t callbackval);
// loopstart and loopend are pointers into data. Null for both means no loop, as FX_PlayRaw passes.
int32_t FX_PlayLoopedRaw(const uint8_t *data, uint32_t length, const uint8_t *loopstart, const uint8_t *loopend,
                         int32_t rate, int32_t pitchoffset, int32_t vol, int32_t left, int32_t right,
                         int32_t priority, int32_t volume, uint32_t callbackval);
// feed and user are handed to the mixer unchanged, and the handle is mapped as in FX_Play.
int32_t FX_StartStreamPlayback(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate, int32_t pitchoffset,
                               int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume,
                               uint32_t callbackval, void *user);
int32_t FX_StartStreamPlayback3D(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate,
                                 int32_t pitchoffset, int32_t angle, int32_t distance, int32_t priority,
                                 int32_t volume, uint32_t callbackval, void *user);

// The players behind FX_Play for unknown formats: MV_ErrorCode 5 and -1.
int32_t FX_PlayInvalid(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                       int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume,
                       uint32_t callbackval);
// Behaves like FX_PlayInvalid: it sets MV_InvalidFile and returns MV_Error, which FX_Play3D
// reports as FX_Warning.
int32_t FX_PlayInvalid3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                         int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval);

void    FX_InitCvars(void);
// Bound to every audio variable flagged CVAR_FUNCPTR.
int32_t FX_CvarCallback(const OsdFuncParm *parm);
int32_t FX_Installed(void);
