// pcm_stream.cpp: demand-fed voices: whenever the current piece runs out, the caller's feed
// function (called on the audio thread) hands over the next one.
#include "multivoc.h"
#include "multivoc_local.h"
#include "pcmplay.h"

// Hands the mixer its next piece of a fed stream. While frames of the last fed block remain, it
// moves sound past the piece just played and cuts the next one. Once they are used up, it asks the
// feed for a new block. With a cap of 32768 frames, a 70000-frame block plays as 32768, 32768 and
// 4464 frames, and only then is the feed called again.
int32_t MV_GetNextStreamBlock(MixVoice *voice)
{
    const uint32_t frameSize = uint32_t(voice->channels * voice->bits / 8);
    if (voice->BlockLength > 0) {
        MV_CarryPosition(voice);
        // The step uses length before it is overwritten below, so length must still hold the piece
        // that has just finished.
        voice->sound += size_t(voice->length >> 16) * frameSize;
    } else {
        // For stream voices NextBlock stores the feed function, not a data pointer;
        // MV_StartStreamPlayback puts it there.
        MV_StreamFeed feed = reinterpret_cast<MV_StreamFeed>(const_cast<void *>(voice->NextBlock));
        if (!feed) return 0;
        voice->position = 0;
        const uint8_t *data = nullptr;
        uint32_t frames = 0;
        // The feed gets the user pointer kept in rawdataptr. The returned buffer is read through
        // later pieces, so it must stay valid until the feed is called again.
        feed(&data, &frames, voice->rawdataptr);
        voice->sound = data;
        voice->BlockLength = frames;
        // BlockLength and sound are already stored, so an empty or null answer leaves the voice
        // with nothing left to cut.
        if (frames == 0 || !data) return 0;
    }
    const uint32_t piece = voice->BlockLength < uint32_t(MV_MAXPIECE) ? voice->BlockLength : uint32_t(MV_MAXPIECE);
    voice->BlockLength -= piece;
    // length counts frames in 16.16 fixed point.
    voice->length = piece << 16;
    return 1;
}

// Starts with sound null and length and BlockLength zero, so the mixer's first request goes
// straight to the feed. No data is read before then.
int32_t MV_StartStreamPlayback(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate, int32_t pitchoffset,
                               int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume,
                               uint32_t callbackval, void *user)
{
    if (!MV_Installed()) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    if (rate <= 0) {   // no step could be made from it
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    }
    MixVoice *voice = MV_AllocVoice(priority, 0);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    voice->wavetype = FMT_UNKNOWN;
    voice->bits = bits;
    voice->channels = channels;
    voice->GetSound = MV_GetNextStreamBlock;
    voice->NextBlock = reinterpret_cast<const void *>(feed);
    voice->position = 0;
    voice->sound = nullptr;
    voice->length = 0;
    voice->BlockLength = 0;
    voice->rawdataptr = user;
    voice->rawdatasiz = 0;
    voice->LoopStart = voice->LoopEnd = nullptr;
    voice->LoopCount = 0;
    voice->LoopSize = 0;
    voice->callbackval = callbackval;
    voice->priority = priority;
    MV_SetVoicePitch(voice, rate, pitchoffset);
    MV_SetVoiceMixMode(voice);
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    // The handle is taken before MV_PlayVoice because the voice may end on the audio thread at
    // once.
    const int32_t handle = voice->handle;
    MV_PlayVoice(voice);
    return handle;
}

// Turns angle and distance into volume and pan with MV_GetPan3D, then starts the voice the same
// way as the 2D call.
int32_t MV_StartStreamPlayback3D(MV_StreamFeed feed, int32_t bits, int32_t channels, int32_t rate,
                                 int32_t pitchoffset, int32_t angle, int32_t distance, int32_t priority,
                                 int32_t volume, uint32_t callbackval, void *user)
{
    if (!MV_Installed()) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    int32_t vol, left, right;
    MV_GetPan3D(angle, distance, &vol, &left, &right);
    return MV_StartStreamPlayback(feed, bits, channels, rate, pitchoffset, vol, left, right, priority, volume,
                                  callbackval, user);
}
