// pcm_voc.cpp: Creative Voice Files, played block by block from the caller's buffer: 8-bit
// sound blocks with their time constants, the extended stereo block, the new-form block with
// 8-bit unsigned or 16-bit signed samples, repeats and the caller's loop.
#include <cstring>

#include "multivoc.h"
#include "multivoc_local.h"
#include "pcmplay.h"

static inline uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
static inline uint32_t le24(const uint8_t *p) { return p[0] | p[1] << 8 | uint32_t(p[2]) << 16; }
static inline uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

static const char kSignature[] = "Creative Voice File";

// Smallest data of each block type that the walk reads fields from.
static uint32_t minimumSize(uint8_t type)
{
    switch (type) {
        case 1: return 2;
        case 6: return 2;
        case 8: return 4;
        case 9: return 12;
        default: return 0;
    }
}

// Makes the block at data the current piece; false for a block with nothing to play.
static bool startBlock(MixVoice *voice, const uint8_t *data, uint32_t size, int32_t rate)
{
    const uint32_t frameSize = uint32_t(voice->channels * voice->bits / 8);
    if (rate <= 0 || frameSize == 0) return false;
    const uint32_t frames = size / frameSize;
    if (frames == 0) return false;
    voice->NextBlock = data + size;
    voice->sound = data;
    MV_SetVoiceStep(voice, rate);
    voice->position = 0;
    const uint32_t piece = frames < uint32_t(MV_MAXPIECE) ? frames : uint32_t(MV_MAXPIECE);
    voice->BlockLength = frames - piece;
    voice->length = piece << 16;
    MV_SetVoiceMixMode(voice);
    return true;
}

int32_t MV_GetNextVOCBlock(MixVoice *voice)
{
    if (voice->BlockLength > 0) {
        MV_CarryPosition(voice);
        voice->sound += size_t(voice->length >> 16) * uint32_t(voice->channels * voice->bits / 8);
        const uint32_t piece = voice->BlockLength < uint32_t(MV_MAXPIECE) ? voice->BlockLength : uint32_t(MV_MAXPIECE);
        voice->BlockLength -= piece;
        voice->length = piece << 16;
        return 1;
    }

    const uint8_t *base = static_cast<const uint8_t *>(voice->rawdataptr);
    const uint32_t total = uint32_t(voice->rawdatasiz);
    const uint8_t *ptr = static_cast<const uint8_t *>(voice->NextBlock);
    if (!ptr || !base) return 0;
    voice->Paused = 0;

    int32_t timeConstant = 0, packMethod = 0, mode = 0;
    int32_t lastType = -1;
    // Where this walk last jumped back to: coming back to it again without a sample means a
    // whole pass over the loop held nothing to play.
    const uint8_t *jumpedTo = nullptr;
    // Each block is at least 4 bytes and is passed a few times at most; the bound is a guard.
    const uint64_t maxSteps = 8 * (uint64_t(total) / 4) + 64;

    for (uint64_t steps = 0; steps < maxSteps; steps++) {
        const size_t at = size_t(ptr - base);
        uint8_t type = 0;
        uint32_t size = 0;
        // A block whose header or data would reach past the sound counts as the end of the data.
        bool end = at >= total || base[at] == 0 || at + 4 > total;
        if (!end) {
            type = base[at];
            size = le24(base + at + 1);
            end = uint64_t(at) + 4 + size > total || size < minimumSize(type);
        }
        if (end) {
            if (voice->LoopStart && voice->LoopStart < ptr) {
                if (voice->LoopStart == jumpedTo) return 0;
                jumpedTo = voice->LoopStart;
                voice->position = 0;
                voice->BlockLength = 0;
                ptr = voice->LoopStart;
                lastType = 0;
                continue;
            }
            return 0;
        }

        const uint8_t *data = ptr + 4;
        const uint8_t *after = data + size;
        switch (type) {
            case 8:
                voice->bits = 8;
                voice->channels = 1;
                timeConstant = le16(data);
                packMethod = data[2];
                mode = data[3];
                break;
            case 1:
                voice->bits = 8;
                voice->channels = mode + 1;
                if (lastType != 8) {
                    timeConstant = data[0] << 8;
                    packMethod = data[1];
                }
                if (packMethod == 0 && (mode == 0 || mode == 1)) {
                    const int32_t rate = 256000000 / ((65536 - timeConstant) * voice->channels);
                    if (startBlock(voice, data + 2, size - 2, rate)) return 1;
                }
                break;
            case 2:
                if (startBlock(voice, data, size, voice->SamplingRate)) return 1;
                break;
            case 3:
            case 4:
            case 5: break;
            case 6:
                if (!voice->LoopEnd) {
                    voice->LoopCount = le16(data);
                    voice->LoopStart = after;
                }
                break;
            case 7:
                if (lastType == 6) {
                    voice->LoopCount = 0;
                } else if (voice->LoopCount > 0 && voice->LoopStart) {
                    const uint8_t *target = voice->LoopStart;
                    if (target == jumpedTo) {
                        if (voice->LoopCount >= 65535) return 0;   // an endless repeat of nothing
                        voice->LoopCount = 0;                     // a finite one plays nothing either
                        voice->LoopStart = nullptr;
                        break;
                    }
                    if (voice->LoopCount < 65535 && --voice->LoopCount == 0) voice->LoopStart = nullptr;
                    jumpedTo = target;
                    lastType = type;
                    ptr = target;
                    continue;
                }
                break;
            case 9: {
                const int32_t rate = int32_t(le32(data));
                const int32_t bits = data[4], channels = data[5], codec = le16(data + 6);
                if (((bits == 8 && codec == 0) || (bits == 16 && codec == 4)) && (channels == 1 || channels == 2)) {
                    voice->bits = bits;
                    voice->channels = channels;
                    if (startBlock(voice, data + 12, size - 12, rate)) return 1;
                }
                break;
            }
            default: return 0;
        }
        lastType = type;
        ptr = after;
    }
    return 0;
}

int32_t MV_PlayVOC(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                   int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) return MV_Error;
    if (!data || length < 22 || memcmp(data, kSignature, 19)) {
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    }
    MixVoice *voice = MV_AllocVoice(priority, 0);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    uint32_t first = le16(data + 20);
    if (first > length) first = length;   // the walk then finds the end of the data at once
    voice->rawdataptr = const_cast<uint8_t *>(data);
    voice->rawdatasiz = int32_t(length);
    voice->wavetype = FMT_VOC;
    voice->bits = 8;
    voice->channels = 1;
    voice->GetSound = MV_GetNextVOCBlock;
    voice->NextBlock = data + first;
    voice->PitchScale = MV_GetPitchScale(pitchoffset);
    voice->SamplingRate = 0;
    voice->RateStep = 0;
    voice->RateScale = 0;
    voice->position = 0;
    voice->LoopStart = loopstart >= 0 ? data + first : nullptr;
    voice->LoopEnd = nullptr;
    voice->LoopCount = 0;
    voice->LoopSize = uint32_t(int64_t(loopend) - loopstart + 1);
    voice->callbackval = callbackval;
    voice->priority = priority;
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    const int32_t handle = voice->handle;
    MV_PlayVoice(voice);
    return handle;
}

int32_t MV_PlayVOC3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                     int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) return MV_Error;
    int32_t vol, left, right;
    MV_GetPan3D(angle, distance, &vol, &left, &right);
    return MV_PlayVOC(data, length, loophow, -1, pitchoffset, vol, left, right, priority, volume, callbackval);
}
