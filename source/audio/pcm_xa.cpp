// pcm_xa.cpp: CD-XA ADPCM audio from a RIFF "CDXA" file in memory, decoded a sector at a time
// into 16-bit PCM. Chunks start 24 bytes before each raw sector so the sector's audio lies at
// fixed offsets inside them.
#include <cstring>

#include "decodeplay.h"
#include "memsource.h"
#include "multivoc_local.h"

namespace {

constexpr uint32_t kFirstChunk = 20;
constexpr uint32_t kChunkBytes = 2352;
constexpr int32_t  kGroups = 18;
constexpr int32_t  kBlockBytes = 8064;   // 4032 mono samples or 2016 stereo frames

const int32_t kK0[4] = {0, 61440, 117760, 100352};
const int32_t kK1[4] = {0, 0, -53248, -56320};

struct XAVoiceData {
    MemSource src;
    int32_t   history[4];   // left s1, s2, right s1, s2 (twice the sample scale, unclamped)
    uint8_t   block[kBlockBytes];
    MixVoice *owner;
};

// x * k / 65536 rounded toward minus infinity, kept to 32 bits.
inline int32_t fixedProduct(int32_t x, int32_t k) { return int32_t(uint32_t(uint64_t(int64_t(x) * k >> 16))); }

// One sound unit of 28 samples into out (every stride-th sample).
void decodeUnit(const uint8_t *group, int32_t unit, int32_t *hist, int16_t *out, int32_t stride)
{
    const uint8_t param = group[4 + unit];
    const int32_t f = (param >> 4) & 3, range = param & 15;
    for (int32_t s = 0; s < 28; s++) {
        const uint8_t byte = group[16 + 4 * s + unit / 2];
        const int32_t nibble = int32_t(int8_t(uint8_t((unit & 1 ? byte >> 4 : byte & 15) << 4))) >> 4;
        // Ranges 13..15 would shift left by a negative count: they scale down instead.
        const int32_t scaled = range <= 12 ? nibble * (1 << (12 - range)) : nibble >> (range - 12);
        const int32_t t = int32_t(uint32_t(scaled * 2) + uint32_t(fixedProduct(hist[0], kK0[f])) +
                                  uint32_t(fixedProduct(hist[1], kK1[f])));
        int32_t v = t / 2;
        if (v < -32768) v = -32768;
        if (v > 32767) v = 32767;
        out[s * stride] = int16_t(v);
        hist[1] = hist[0];
        hist[0] = t;
    }
}

void releaseXA(MixVoice *voice, int32_t lazy)
{
    if (!lazy) mvReleaseKeptBlock(voice);
}

void positionXA(MixVoice *voice, int32_t position)
{
    XAVoiceData *d = static_cast<XAVoiceData *>(voice->rawdataptr);
    if (!d) return;
    if (position < int32_t(kFirstChunk) || uint32_t(position) >= d->src.length) {
        d->src.pos = kFirstChunk;
        memset(d->history, 0, sizeof d->history);
    } else {
        d->src.pos = uint32_t(position);
    }
}
void tellXA(MixVoice *voice, int32_t *position)
{
    const XAVoiceData *d = static_cast<XAVoiceData *>(voice->rawdataptr);
    if (d) *position = int32_t(d->src.pos);
}

}  // namespace

const MixFormatOps MV_XAFormatOps = {releaseXA, positionXA, tellXA};

int32_t MV_GetNextXABlock(MixVoice *voice)
{
    XAVoiceData *d = static_cast<XAVoiceData *>(voice->rawdataptr);
    if (!d) return 0;
    const uint8_t *chunk = nullptr;
    // Whole chunks only: a partial one at the end of the data holds no complete sector.
    while (d->src.pos <= d->src.length && d->src.length - d->src.pos >= kChunkBytes) {
        const uint8_t *at = d->src.data + d->src.pos;
        d->src.pos += kChunkBytes;
        if (at[46] == 0x64) {
            chunk = at;
            break;
        }
    }
    if (!chunk) return 0;

    const uint8_t coding = chunk[47];
    const bool stereo = (coding & 3) == 1;
    const int32_t rate = ((coding >> 2) & 3) == 1 ? 18900 : 37800;
    voice->channels = stereo ? 2 : 1;
    if (voice->SamplingRate != rate) MV_SetVoiceStep(voice, rate);
    MV_SetVoiceMixMode(voice);

    int16_t pcm[kBlockBytes / 2];
    for (int32_t g = 0; g < kGroups; g++) {
        const uint8_t *group = chunk + 48 + 128 * g;
        if (stereo) {
            for (int32_t p = 0; p < 4; p++) {
                int16_t *out = pcm + (g * 112 + p * 28) * 2;
                decodeUnit(group, 2 * p, d->history, out, 2);
                decodeUnit(group, 2 * p + 1, d->history + 2, out + 1, 2);
            }
        } else {
            for (int32_t u = 0; u < 8; u++) decodeUnit(group, u, d->history, pcm + g * 224 + u * 28, 1);
        }
    }
    memcpy(d->block, pcm, sizeof pcm);
    MV_CarryPosition(voice);
    voice->sound = d->block;
    voice->length = uint32_t(stereo ? 2016 : 4032) << 16;
    return 1;
}

int32_t MV_PlayXA(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t, int32_t pitchoffset, int32_t vol,
                  int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    MixVoice *voice = MV_AllocVoice(priority, int32_t(sizeof(XAVoiceData)), FMT_XA);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    XAVoiceData *d = static_cast<XAVoiceData *>(voice->rawdataptr);
    memset(d, 0, sizeof(*d));
    d->src = {data, data ? length : 0, kFirstChunk};
    d->owner = voice;
    voice->wavetype = FMT_XA;
    voice->bits = 16;
    voice->channels = 1;
    voice->GetSound = MV_GetNextXABlock;
    voice->NextBlock = d->block;
    voice->sound = nullptr;
    voice->position = 0;
    voice->length = 0;
    voice->PitchScale = MV_GetPitchScale(pitchoffset);
    voice->SamplingRate = 0;
    voice->priority = priority;
    voice->callbackval = callbackval;
    voice->Paused = 0;
    voice->LoopStart = voice->LoopEnd = nullptr;
    voice->LoopCount = 0;
    voice->LoopSize = loopstart >= 0 ? 1 : 0;   // kept for the record: CD-XA voices do not loop
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    const int32_t handle = voice->handle;
    MV_PlayVoice(voice);
    return handle;
}

int32_t MV_PlayXA3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                    int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval)
{
    return MV_PlayDecoded3D(MV_PlayXA, data, length, loophow, pitchoffset, angle, distance, priority, volume, callbackval);
}
