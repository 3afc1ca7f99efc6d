// fx.cpp: the effects front end: sound start and stop on the SDL driver, format detection and
// the play tables that hand a sound to its format's player.
#include "fx.h"

#include <cstring>

#include "decodeplay.h"
#include "driver.h"
#include "multivoc.h"

// This holds the reason for the last FX_Error or FX_Warning. Failures in this file only set it to
// FX_MultiVocError, and FX_ErrorString(FX_Error) reads it.
int32_t FX_ErrorCode = FX_Ok;
// Set to 1 when FX_Init succeeds. It is cleared by FX_Shutdown, and by FX_Init before it
// reinitializes.
static int32_t installed;

// This type has FX_Play's parameter list, so FX_Play forwards its arguments to the chosen player
// unchanged.
typedef int32_t (*FxPlayer)(const uint8_t *, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, uint32_t);
typedef int32_t (*FxPlayer3D)(const uint8_t *, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              uint32_t);

// MV_Error is not above 0, so answer() turns this result into FX_Warning with FX_ErrorCode set to
// FX_MultiVocError.
int32_t FX_PlayInvalid(const uint8_t *, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, uint32_t)
{
    MV_ErrorCode = MV_InvalidFile;
    return MV_Error;
}

int32_t FX_PlayInvalid3D(const uint8_t *, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t)
{
    MV_ErrorCode = MV_InvalidFile;
    return MV_Error;
}

// Indexed by WaveFormat. Raw sounds are never detected.
static const FxPlayer playTable[FMT_COUNT] = {
    FX_PlayInvalid,   // unknown
    nullptr,          // raw
    MV_PlayVOC,       MV_PlayWAV,
    MV_PlayVorbis,    // Ogg Vorbis
    MV_PlayFLAC,      // FLAC
    MV_PlayXA,        // CD-XA
    MV_PlayXMP,       // tracker module
};
// Entries follow the same WaveFormat order as playTable. Index 1 is null here too, and
// FX_DetectFormat never returns that index.
static const FxPlayer3D playTable3D[FMT_COUNT] = {
    FX_PlayInvalid3D, nullptr,          MV_PlayVOC3D,     MV_PlayWAV3D,
    MV_PlayVorbis3D,  MV_PlayFLAC3D,    MV_PlayXA3D,      MV_PlayXMP3D,
};

int32_t FX_Installed(void) { return installed; }

int32_t FX_Init(int32_t numvoices, int32_t numchannels, int32_t mixrate, void *initdata)
{
    // A second FX_Init shuts the mixer down first. A failing shutdown records FX_MultiVocError,
    // but initialization still goes ahead.
    if (installed) {
        if (MV_Shutdown()) FX_ErrorCode = FX_MultiVocError;
        installed = 0;
    }
    MV_Printf("Initializing sound: ");
    // The PCM driver is always the SDL row, whatever the driver indices hold.
    if (MV_Init(ASS_SDL, mixrate, numvoices, numchannels, initdata)) {
        FX_ErrorCode = FX_MultiVocError;
        MV_Printf("failed! %s\n", MV_ErrorString(MV_DriverError));
        return FX_Error;
    }
    // This prints the rate the mixer reports, not the mixrate asked for; for example, 48000 prints
    // as "48.0 KHz". A numchannels of 1 prints "mono", and any other value prints "stereo".
    MV_Printf(": %.1f KHz %s with %d voices\n", MV_GetMixRate() / 1000.0, numchannels == 1 ? "mono" : "stereo",
              numvoices);
    installed = 1;
    return FX_Ok;
}

int32_t FX_Shutdown(void)
{
    // Shutting down twice is harmless. installed is cleared before MV_Shutdown, so the front end
    // counts as uninstalled even when the mixer's shutdown fails.
    if (!installed) return FX_Ok;
    installed = 0;
    if (MV_Shutdown()) {
        FX_ErrorCode = FX_MultiVocError;
        return FX_Error;
    }
    return FX_Ok;
}

const char *FX_ErrorString(int32_t code)
{
    switch (code) {
        case FX_Warning:
        // The stored code is looked up through a second call. A negative FX_ErrorCode such as
        // FX_Error would land in this case again and recurse without end, so it maps to the
        // unknown text instead.
        case FX_Error: return FX_ErrorCode < 0 ? "Unknown Fx error code." : FX_ErrorString(FX_ErrorCode);
        case FX_Ok: return "Fx ok.";
        case FX_MultiVocError: return MV_ErrorString(MV_Error);
        default: return "Unknown Fx error code.";
    }
}

uint8_t FX_DetectFormat(const uint8_t *data, uint32_t length)
{
    // Twelve bytes are needed so the RIFF form type at offsets 8 to 11 can be read. Every memcmp
    // below therefore stays inside the buffer.
    if (!data || length <= 11) return FMT_UNKNOWN;
    if (!memcmp(data, "fLaC", 4)) return FMT_FLAC;
    // A RIFF file with any form type other than WAVE or CDXA is unknown. It does not fall through
    // to the checks below.
    if (!memcmp(data, "RIFF", 4)) {
        if (!memcmp(data + 8, "WAVE", 4)) return FMT_WAV;
        if (!memcmp(data + 8, "CDXA", 4)) return FMT_XA;
        return FMT_UNKNOWN;
    }
    if (!memcmp(data, "OggS", 4)) return FMT_VORBIS;
    if (!memcmp(data, "Crea", 4)) return FMT_VOC;
    // Module identification runs only after all the fixed-tag checks have failed.
    if (MV_IdentifyModule(data, length)) return FMT_XMP;
    return FMT_UNKNOWN;
}

static int32_t answer(int32_t handle)
{
    // A handle above 0 is a voice. Zero or a negative result becomes FX_Warning, with the reason
    // left in FX_ErrorCode.
    if (handle > 0) return handle;
    FX_ErrorCode = FX_MultiVocError;
    return FX_Warning;
}

int32_t FX_Play(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    // A short, null or unrecognized buffer gives FMT_UNKNOWN, which selects FX_PlayInvalid.
    const FxPlayer play = playTable[FX_DetectFormat(data, length)];
    return answer(play(data, length, loopstart, loopend, pitchoffset, vol, left, right, priority, volume, callbackval));
}

int32_t FX_Play3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                  int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval)
{
    const FxPlayer3D play = playTable3D[FX_DetectFormat(data, length)];
    return answer(play(data, length, loophow, pitchoffset, angle, distance, priority, volume, callbackval));
}

int32_t FX_PlayRaw(const uint8_t *data, uint32_t length, int32_t rate, int32_t pitchoffset, int32_t vol, int32_t left,
                   int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    // A plain raw sound is the looped call with null loop points.
    return answer(MV_PlayLoopedRaw(data, length, rate, nullptr, nullptr, pitchoffset, vol, left, right, priority,
                                   volume, callbackval));
}

int32_t FX_PlayLoopedRaw(const uint8_t *data, uint32_t length, const uint8_t *loopstart, const uint8_t *loopend,
                         int32_t rate, int32_t pitchoffset, int32_t vol, int32_t left, int32_t right,
                         int32_t priority, int32_t volume, uint32_t callbackval)
{
    return answer(MV_PlayLoopedRaw(data, length, rate, loopstart, loopend, pitchoffset, vol, left, right, priority,
                                   volume, callbackval));
}

int32_t FX_StartStreamPlayback(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate, int32_t pitchoffset,
                               int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume,
                               uint32_t callbackval, void *user)
{
    return answer(MV_StartStreamPlayback(feed, bits, channels, rate, pitchoffset, vol, left, right, priority, volume,
                                         callbackval, user));
}

int32_t FX_StartStreamPlayback3D(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate,
                                 int32_t pitchoffset, int32_t angle, int32_t distance, int32_t priority,
                                 int32_t volume, uint32_t callbackval, void *user)
{
    return answer(MV_StartStreamPlayback3D(feed, bits, channels, rate, pitchoffset, angle, distance, priority, volume,
                                           callbackval, user));
}
