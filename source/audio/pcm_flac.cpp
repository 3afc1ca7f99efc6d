// pcm_flac.cpp: FLAC voices decoded from memory through libFLAC, a frame per piece, looping
// where the file's comments say. Samples of any depth reach the mixer as 8 or 16 bits.
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decodeplay.h"
#include "looptags.h"
#include "memsource.h"
#include "multivoc_local.h"

#include "log.h"

namespace {

// Per-voice decoder state, stored in the voice's rawdataptr block and passed as the user pointer
// to every libFLAC stream callback, so each callback reaches both the memory source and the owning
// voice.
struct FLACVoiceData {
    MemSource            src;
    FLAC__StreamDecoder *decoder;
    uint64_t             samplePos;   // first frame number of the last decoded frame
    uint8_t             *buffer;
    uint32_t             capacity;
    MixVoice            *owner;
    VoiceLoop            loop;
    // Sample count from STREAMINFO, zero when unknown; loopTagsApply receives it when the loop is
    // built.
    uint64_t             totalFrames;
    // The loop seek is made after the decode call returns, never inside the write callback.
    bool                 seekPending;
    bool                 ended;       // a frame the mixer cannot play
    bool                 gotPiece;
    bool                 seekLogged;  // a failing loop seek is reported once per voice
};

// --- memory callbacks ---------------------------------------------------------------------------

FLAC__StreamDecoderReadStatus readCb(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *user)
{
    // A zero-sized request is refused as an abort rather than answered with an empty read, which
    // the next line would report as end of stream.
    if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = memSourceRead(&static_cast<FLACVoiceData *>(user)->src, buffer, 1, *bytes);
    // Running out of source bytes is reported as end of stream, which MV_GetNextFLACBlock turns
    // into the loop or the voice's end.
    return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
FLAC__StreamDecoderSeekStatus seekCb(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *user)
{
    MemSource *s = &static_cast<FLACVoiceData *>(user)->src;
    // An offset past the end parks the position at the end instead of failing, so the next read
    // reports end of stream.
    s->pos = offset < s->length ? uint32_t(offset) : s->length;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
FLAC__StreamDecoderTellStatus tellCb(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *user)
{
    *offset = static_cast<FLACVoiceData *>(user)->src.pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus lengthCb(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *user)
{
    *length = static_cast<FLACVoiceData *>(user)->src.length;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool eofCb(const FLAC__StreamDecoder *, void *user)
{
    const MemSource &s = static_cast<FLACVoiceData *>(user)->src;
    return s.pos >= s.length;
}
void errorCb(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *)
{
    // Errors are only logged; the state checks in MV_GetNextFLACBlock decide whether the voice
    // stops.
    MV_Printf("%s\n", FLAC__StreamDecoderErrorStatusString[status]);
}

// These I/O callbacks serve only the metadata chain reader in readMetadata and work on the
// MemSource directly, not on FLACVoiceData.
size_t ioRead(void *ptr, size_t size, size_t n, FLAC__IOHandle h)
{
    return memSourceRead(static_cast<MemSource *>(h), ptr, size, n);
}
// The chain is only read, so writes always report zero items.
size_t ioWrite(const void *, size_t, size_t, FLAC__IOHandle) { return 0; }
int ioSeek(FLAC__IOHandle h, FLAC__int64 offset, int whence)
{
    return memSourceSeek(static_cast<MemSource *>(h), offset, whence);
}
FLAC__int64 ioTell(FLAC__IOHandle h) { return static_cast<MemSource *>(h)->pos; }
int ioEof(FLAC__IOHandle h)
{
    const MemSource *s = static_cast<MemSource *>(h);
    return s->pos >= s->length;
}
// The memory belongs to the caller, so closing releases nothing.
int ioClose(FLAC__IOHandle) { return 0; }

// --- frames -----------------------------------------------------------------------------------

// Stores one sample as the mixer reads it: 8-bit unsigned, or 16-bit little-endian.
template <int OutBits>
inline uint8_t *putSample(uint8_t *out, FLAC__int32 s, uint32_t inBits)
{
    // Clamps to the range the declared depth allows; for inBits 12 that is -2048..2047.
    const int32_t lo = -(int32_t(1) << (inBits - 1)), hi = (int32_t(1) << (inBits - 1)) - 1;
    if (s < lo) s = lo;
    if (s > hi) s = hi;
    // The 8-bit path is taken only for 8-bit streams, so adding 128 maps -128..127 onto 0..255.
    if constexpr (OutBits == 8) {
        *out++ = uint8_t(s + 128);
    } else {
        // Depths above 16 drop low bits and depths below are scaled up; 24-bit 0x123456 becomes
        // 0x1234, and 12-bit 2047 becomes 32752.
        const int32_t v = inBits >= 16 ? s >> (inBits - 16) : s * (1 << (16 - inBits));
        *out++ = uint8_t(v);
        *out++ = uint8_t(v >> 8);
    }
    return out;
}

template <int OutBits>
void interleave(uint8_t *out, const FLAC__int32 *const in[], uint32_t channels, uint32_t frames, uint32_t bits)
{
    // Frame-major order gives interleaved output, left then right for stereo.
    for (uint32_t f = 0; f < frames; f++)
        for (uint32_t c = 0; c < channels; c++) out = putSample<OutBits>(out, in[c][f], bits);
}

// Called by libFLAC for each decoded frame; converts it into the voice's current piece and cuts it
// at the loop end.
FLAC__StreamDecoderWriteStatus writeCb(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                       const FLAC__int32 *const buffer[], void *user)
{
    FLACVoiceData *d = static_cast<FLACVoiceData *>(user);
    MixVoice *voice = d->owner;
    const uint32_t channels = frame->header.channels;
    const uint32_t bits = frame->header.bits_per_sample;
    // A frame the mixer cannot play sets ended, which makes MV_GetNextFLACBlock end the voice
    // after the abort.
    if ((channels != 1 && channels != 2) || bits < 4 || bits > 32 || frame->header.sample_rate == 0) {
        d->ended = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Fixed-blocksize streams carry a frame number instead of a sample number; frame 3 with
    // blocksize 4096 starts at sample 12288.
    d->samplePos = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                       ? frame->header.number.sample_number
                       : uint64_t(frame->header.number.frame_number) * frame->header.blocksize;
    uint32_t frames = frame->header.blocksize;
    // A frame reaching the loop end is cut there; with loop end 10000, samplePos 8192 and 4096
    // frames, 1808 frames play and a seek is queued.
    if (d->loop.end && d->samplePos + frames >= d->loop.end) {
        frames = d->samplePos >= d->loop.end ? 0 : uint32_t(d->loop.end - d->samplePos);
        d->seekPending = true;
    }
    voice->channels = int32_t(channels);
    // Every depth except 8 reaches the mixer as 16 bits, matching putSample.
    voice->bits = bits == 8 ? 8 : 16;
    if (voice->SamplingRate != int32_t(frame->header.sample_rate)) MV_SetVoiceStep(voice, int32_t(frame->header.sample_rate));
    // Stereo 16-bit with 4096 frames needs 4 * 4096 = 16384 bytes.
    const uint32_t bytes = uint32_t(voice->bits / 8) * channels * frames;
    // The buffer only grows, so capacity tracks the largest frame seen.
    if (d->capacity < bytes) {
        d->buffer = static_cast<uint8_t *>(xrealloc(d->buffer, bytes));
        d->capacity = bytes;
    }
    if (voice->bits == 8) interleave<8>(d->buffer, buffer, channels, frames, bits);
    else interleave<16>(d->buffer, buffer, channels, frames, bits);
    MV_CarryPosition(voice);
    voice->sound = d->buffer;
    // The mixer's length is in 16.16 fixed point.
    voice->length = frames << 16;
    voice->NextBlock = d->buffer;
    MV_SetVoiceMixMode(voice);
    // A frame cut to nothing is not counted, so the caller decodes or seeks again.
    if (frames) d->gotPiece = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// seekPending is cleared first, so a failed seek is not retried automatically; a seek error is
// flushed so decoding can resume.
bool seekTo(FLACVoiceData *d, uint64_t sample)
{
    d->seekPending = false;
    if (FLAC__stream_decoder_seek_absolute(d->decoder, sample)) return true;
    if (FLAC__stream_decoder_get_state(d->decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush(d->decoder);
    return false;
}

// Seeks to the loop start; atEnd only picks which message a failure logs.
bool loopSeek(FLACVoiceData *d, bool atEnd)
{
    if (seekTo(d, d->loop.start)) return true;
    // Only the first failure for a voice is logged; later failures return false silently.
    if (d->seekLogged) return false;
    d->seekLogged = true;
    if (atEnd)
        MV_Printf("MV_GetNextFLACBlock FLAC__stream_decoder_seek_absolute: LOOP_START %ul\n", uint32_t(d->loop.start));
    else
        MV_Printf("MV_GetNextFLACBlock FLAC__stream_decoder_seek_absolute: LOOP_START %ul, LOOP_END %ul\n",
                  uint32_t(d->loop.start), uint32_t(d->loop.end));
    return false;
}

// Clears every field it frees, so a second call does nothing and the buffer can be reallocated
// from empty.
void freeDecoder(FLACVoiceData *d)
{
    if (d->decoder) {
        FLAC__stream_decoder_finish(d->decoder);
        FLAC__stream_decoder_delete(d->decoder);
        d->decoder = nullptr;
    }
    free(d->buffer);
    d->buffer = nullptr;
    d->capacity = 0;
}

// Frees the decoder, its buffer and then the voice's data block itself.
void releaseBlock(MixVoice *voice)
{
    if (voice->rawdataptr) freeDecoder(static_cast<FLACVoiceData *>(voice->rawdataptr));
    free(voice->rawdataptr);
}

// Keeps the FLACVoiceData block but drops the decoder; a non-lazy release also gives up the kept
// block.
void releaseFLAC(MixVoice *voice, int32_t lazy)
{
    if (voice->rawdataptr) freeDecoder(static_cast<FLACVoiceData *>(voice->rawdataptr));
    if (!lazy) mvReleaseKeptBlock(voice);
}

void positionFLAC(MixVoice *voice, int32_t position)
{
    FLACVoiceData *d = static_cast<FLACVoiceData *>(voice->rawdataptr);
    // Negative positions are ignored; gotPiece is cleared because the seek itself may decode the
    // target frame through writeCb.
    if (d && d->decoder && position >= 0) {
        d->gotPiece = false;
        seekTo(d, uint64_t(position));
    }
}
void tellFLAC(MixVoice *voice, int32_t *position)
{
    const FLACVoiceData *d = static_cast<FLACVoiceData *>(voice->rawdataptr);
    // Adds the integer part of the 16.16 play position to the first sample of the current piece.
    if (d) *position = int32_t(d->samplePos + (voice->position >> 16));
}

// Reads the stream information and the loop comments. Returns false for a stream the mixer
// cannot play; a chain that cannot be read leaves the voice without loop tags.
bool readMetadata(FLACVoiceData *d, MixVoice *voice, LoopTags *tags)
{
    // Failing to allocate or read the chain still returns true: the voice plays, only without loop
    // tags.
    FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
    if (!chain) {
        MV_Printf("Error allocating FLAC__Metadata_Chain!\n");
        return true;
    }
    const FLAC__IOCallbacks io = {ioRead, ioWrite, ioSeek, ioTell, ioEof, ioClose};
    bool ok = true;
    if (!FLAC__metadata_chain_read_with_callbacks(chain, &d->src, io)) {
        MV_Printf("%s\n", FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)]);
    } else if (FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new(); !it) {
        MV_Printf("Error allocating FLAC__Metadata_Iterator!\n");
    } else {
        FLAC__metadata_iterator_init(it, chain);
        do {
            const FLAC__StreamMetadata *block = FLAC__metadata_iterator_get_block(it);
            // Inside the do-while, continue jumps to the condition, so the iterator still
            // advances.
            if (!block) continue;
            if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
                const FLAC__StreamMetadata_StreamInfo &si = block->data.stream_info;
                // Setting ok false ends the loop through its condition and makes MV_PlayFLAC
                // refuse the voice.
                if (si.channels != 1 && si.channels != 2) ok = false;
                voice->channels = int32_t(si.channels);
                voice->bits = si.bits_per_sample == 8 ? 8 : 16;
                voice->SamplingRate = int32_t(si.sample_rate);
                d->totalFrames = si.total_samples;
            } else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
                const FLAC__StreamMetadata_VorbisComment &vc = block->data.vorbis_comment;
                for (uint32_t i = 0; i < vc.num_comments; i++)
                    if (vc.comments[i].entry)
                        loopTagsMatch(tags, reinterpret_cast<const char *>(vc.comments[i].entry), vc.comments[i].length);
            }
        } while (ok && FLAC__metadata_iterator_next(it));
        FLAC__metadata_iterator_delete(it);
    }
    FLAC__metadata_chain_delete(chain);
    return ok;
}

}  // namespace

// The mixer's per-format hooks for releasing, positioning and telling a FLAC voice.
const MixFormatOps MV_FLACFormatOps = {releaseFLAC, positionFLAC, tellFLAC};

// Returns 1 when writeCb has left a new piece in the voice and 0 to end the voice.
int32_t MV_GetNextFLACBlock(MixVoice *voice)
{
    FLACVoiceData *d = static_cast<FLACVoiceData *>(voice->rawdataptr);
    if (!d || !d->decoder) return 0;
    // Bounded: a stream that keeps yielding nothing (a failing loop seek at the end, frames
    // cut to nothing) ends the voice instead of spinning under the device lock.
    for (int32_t tries = 0; tries < 64; tries++) {
        // Reset each try so only a piece decoded during this try counts.
        d->gotPiece = false;
        if (d->seekPending) {
            // A failed seek leaves the decoder where it stands; without the loop end the frames
            // from there play instead of each being cut to nothing and seeking again.
            if (!loopSeek(d, false)) d->loop.end = 0;
            if (d->gotPiece) return 1;   // the seek decodes the frame holding the loop start
            continue;
        }
        // Decodes at most one frame, which arrives through writeCb.
        FLAC__stream_decoder_process_single(d->decoder);
        FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(d->decoder);
        // A seek error is flushed, and the state reread, so it is not taken for a fatal state
        // below.
        if (state == FLAC__STREAM_DECODER_SEEK_ERROR) {
            FLAC__stream_decoder_flush(d->decoder);
            state = FLAC__stream_decoder_get_state(d->decoder);
        }
        if (d->ended || state == FLAC__STREAM_DECODER_ABORTED ||
            state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR)
            return 0;
        if (d->gotPiece) return 1;
        // End of stream restarts at the loop start only when MV_PlayFLAC set LoopSize from the
        // loop tags.
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM) {
            if (!voice->LoopSize) return 0;
            // A seek that fails at the end would only fail again, each try a search of the
            // whole stream on the audio thread: the voice ends.
            if (!loopSeek(d, true)) return 0;
            if (d->gotPiece) return 1;
        }
    }
    return 0;
}

// The fourth parameter is unused; a loopstart of zero or more asks for looping, which the file's
// tags then shape.
int32_t MV_PlayFLAC(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t, int32_t pitchoffset,
                    int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    MixVoice *voice = MV_AllocVoice(priority, int32_t(sizeof(FLACVoiceData)), FMT_FLAC);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    voice->blockRelease = releaseBlock;
    FLACVoiceData *d = static_cast<FLACVoiceData *>(voice->rawdataptr);
    // Clears any decoder left in the reused block before the struct is zeroed, so nothing is
    // leaked.
    freeDecoder(d);   // a kept block holds nothing live, but be sure
    *d = FLACVoiceData{};
    // A null data pointer is treated as an empty stream.
    d->src = {data, data ? length : 0, 0};
    d->owner = voice;
    d->decoder = FLAC__stream_decoder_new();
    // Undoes everything done so far and returns the voice to the pool before reporting an invalid
    // file.
    auto refuse = [&](void) {
        freeDecoder(d);
        mvReleaseKeptBlock(voice);
        MV_FreeVoice(voice);
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    };
    if (!d->decoder) return refuse();
    // The decoder skips metadata because readMetadata reads it separately through the chain.
    FLAC__stream_decoder_set_metadata_ignore_all(d->decoder);
    // d is the client data, which every stream callback receives as user.
    if (FLAC__stream_decoder_init_stream(d->decoder, readCb, seekCb, tellCb, lengthCb, eofCb, writeCb, nullptr,
                                         errorCb, d) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        MV_Printf("MV_PlayFLAC: %s\n", FLAC__stream_decoder_get_resolved_state_string(d->decoder));
        return refuse();
    }

    voice->wavetype = FMT_FLAC;
    voice->GetSound = MV_GetNextFLACBlock;
    voice->NextBlock = nullptr;
    voice->sound = nullptr;
    voice->position = 0;
    voice->length = 0;
    voice->PitchScale = MV_GetPitchScale(pitchoffset);
    voice->priority = priority;
    voice->callbackval = callbackval;
    voice->Paused = 0;
    voice->LoopStart = voice->LoopEnd = nullptr;
    voice->LoopCount = 0;
    voice->channels = 1;
    voice->bits = 16;
    voice->SamplingRate = 0;

    LoopTags tags{};
    // readMetadata moves the source position, hence the rewind after it.
    if (!readMetadata(d, voice, &tags)) return refuse();
    // The decoder reads the stream from its start, so it knows where the frames begin and can
    // seek; the metadata it passes over is ignored.
    d->src.pos = 0;
    d->loop = loopTagsApply(tags, loopstart >= 0, d->totalFrames);
    // LoopSize serves only as a flag for MV_GetNextFLACBlock; the loop bounds themselves stay in
    // d->loop.
    voice->LoopSize = d->loop.looping ? 1 : 0;
    if (voice->SamplingRate > 0) MV_SetVoiceStep(voice, voice->SamplingRate);
    else voice->SamplingRate = 0;   // the first frame gives the rate
    MV_SetVoiceMixMode(voice);
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    const int32_t handle = voice->handle;
    MV_PlayVoice(voice);
    return handle;
}

// The 3D variant converts angle and distance through MV_PlayDecoded3D and plays through
// MV_PlayFLAC.
int32_t MV_PlayFLAC3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                      int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval)
{
    return MV_PlayDecoded3D(MV_PlayFLAC, data, length, loophow, pitchoffset, angle, distance, priority, volume, callbackval);
}
