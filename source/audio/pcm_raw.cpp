// pcm_raw.cpp: raw unsigned 8-bit sounds and RIFF WAVE (PCM) sounds, played from the caller's
// buffer in pieces of at most 32768 frames, with an optional loop.
#include <cstring>

#include "multivoc.h"
#include "multivoc_local.h"
#include "pcmplay.h"

static inline uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
static inline uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Raw and WAV voices cut their sound the same way.
static int32_t nextPcmPiece(MixVoice *voice)
{
    const uint32_t frameSize = uint32_t(voice->channels * voice->bits / 8);
    if (voice->BlockLength == 0) {
        // An empty loop would hand out empty pieces for ever.
        if (!voice->LoopStart || voice->LoopSize == 0) return 0;
        voice->BlockLength = voice->LoopSize;
        voice->NextBlock = voice->LoopStart;
        voice->length = 0;
        voice->position = 0;
    } else {
        MV_CarryPosition(voice);
    }
    const uint8_t *at = static_cast<const uint8_t *>(voice->NextBlock);
    const uint32_t piece = voice->BlockLength < uint32_t(MV_MAXPIECE) ? voice->BlockLength : uint32_t(MV_MAXPIECE);
    voice->sound = at;
    voice->NextBlock = at + size_t(piece) * frameSize;
    voice->BlockLength -= piece;
    voice->length = piece << 16;
    return 1;
}

int32_t MV_GetNextRawBlock(MixVoice *voice) { return nextPcmPiece(voice); }
int32_t MV_GetNextWAVBlock(MixVoice *voice) { return nextPcmPiece(voice); }

int32_t MV_PlayLoopedRaw(const uint8_t *data, uint32_t length, int32_t rate, const uint8_t *loopstart,
                         const uint8_t *loopend, int32_t pitchoffset, int32_t vol, int32_t left, int32_t right,
                         int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) return MV_Error;
    // The loop must lie inside the data: a start outside it is refused, an end outside it (or
    // none) is the data's last byte.
    if (!data || rate <= 0 || (loopstart && (loopstart < data || loopstart >= data + length))) {
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    }
    if (loopstart && (!loopend || loopend < loopstart || loopend >= data + length)) loopend = data + length - 1;

    MixVoice *voice = MV_AllocVoice(priority, 0);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    voice->rawdataptr = const_cast<uint8_t *>(data);
    voice->rawdatasiz = int32_t(length);
    voice->wavetype = FMT_RAW;
    voice->bits = 8;
    voice->channels = 1;
    voice->GetSound = MV_GetNextRawBlock;
    voice->NextBlock = data;
    voice->position = 0;
    voice->BlockLength = length;
    voice->LoopStart = loopstart;
    voice->LoopEnd = loopstart ? loopend : nullptr;
    voice->LoopCount = 0;
    voice->LoopSize = loopstart ? uint32_t(loopend - loopstart + 1) : 0;
    voice->callbackval = callbackval;
    voice->priority = priority;
    MV_SetVoicePitch(voice, rate, pitchoffset);
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    const int32_t handle = voice->handle;   // the voice may end on the audio thread at once
    MV_PlayVoice(voice);
    return handle;
}

struct WavInfo {
    int32_t  channels, bits, rate;
    uint32_t dataOffset, frames;
};

// Accepts PCM files whose "fmt " chunk comes first and whose "data" chunk follows it directly.
static bool readWavHeader(const uint8_t *p, uint32_t length, WavInfo *w)
{
    if (!p || length < 36) return false;
    if (memcmp(p, "RIFF", 4) || memcmp(p + 8, "WAVE", 4) || memcmp(p + 12, "fmt ", 4)) return false;
    const uint32_t f = le32(p + 16);
    if (f < 16) return false;   // the fields below would lie in the data chunk
    if (le16(p + 20) != 1) return false;
    w->channels = le16(p + 22);
    w->rate = int32_t(le32(p + 24));
    w->bits = le16(p + 34);
    if ((w->channels != 1 && w->channels != 2) || (w->bits != 8 && w->bits != 16) || w->rate <= 0) return false;
    const uint64_t dataChunk = 20 + uint64_t(f);
    if (dataChunk + 8 > length || memcmp(p + dataChunk, "data", 4)) return false;
    w->dataOffset = uint32_t(dataChunk + 8);
    const uint32_t frameSize = uint32_t(w->channels * w->bits / 8);
    const uint32_t claimed = le32(p + dataChunk + 4) / frameSize;
    const uint32_t held = (length - w->dataOffset) / frameSize;
    w->frames = claimed < held ? claimed : held;
    return true;
}

int32_t MV_PlayWAV(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                   int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) return MV_Error;
    WavInfo w;
    if (!readWavHeader(data, length, &w)) {
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    }
    MixVoice *voice = MV_AllocVoice(priority, 0);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    voice->wavetype = FMT_WAV;
    voice->bits = w.bits;
    voice->channels = w.channels;
    voice->GetSound = MV_GetNextWAVBlock;
    voice->rawdataptr = const_cast<uint8_t *>(data);
    voice->rawdatasiz = int32_t(length);
    voice->position = 0;
    voice->BlockLength = w.frames;
    voice->NextBlock = data + w.dataOffset;
    voice->LoopStart = loopstart >= 0 ? data + w.dataOffset : nullptr;
    voice->LoopEnd = nullptr;
    voice->LoopCount = 0;
    // The loop runs from the first sample; its end is kept inside the data.
    int64_t loopFrames = loopend > 0 ? int64_t(loopend) - loopstart + 1 : int64_t(w.frames);
    if (loopFrames <= 0 || loopFrames > int64_t(w.frames)) loopFrames = w.frames;
    voice->LoopSize = uint32_t(loopFrames);
    voice->callbackval = callbackval;
    voice->priority = priority;
    MV_SetVoicePitch(voice, w.rate, pitchoffset);
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    const int32_t handle = voice->handle;
    MV_PlayVoice(voice);
    return handle;
}

int32_t MV_PlayWAV3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                     int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) return MV_Error;
    int32_t vol, left, right;
    MV_GetPan3D(angle, distance, &vol, &left, &right);
    return MV_PlayWAV(data, length, loophow, -1, pitchoffset, vol, left, right, priority, volume, callbackval);
}
