// pcm_vorbis.cpp: Ogg Vorbis voices decoded from memory through libvorbisfile in blocks of 256
// bytes, looping where the file's comments say; chained streams may change rate and channels.
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

#include "decodeplay.h"
#include "looptags.h"
#include "memsource.h"
#include "multivoc_local.h"

namespace {

// With 16-bit samples, one block holds 128 mono frames or 64 stereo frames.
constexpr int32_t kBlockBytes = 256;
// Reads, holes and loop seeks that yield nothing before a block gives up: a loop or a stream
// that produces no sound must not keep the audio thread inside the device lock.
constexpr int32_t kMaxStalls = 16;

// Per-voice state, kept in the block MV_AllocVoice sizes for it and reached through rawdataptr.
// src is the memory reader the callbacks below share. lastBitstream is the link whose rate and
// channels the voice is set to.
struct VorbisVoiceData {
    MemSource      src;
    OggVorbis_File vf;
    uint8_t        block[kBlockBytes];
    int32_t        lastBitstream;
    VoiceLoop      loop;
    bool           open;
    bool           seekLogged;   // a failing loop seek is reported once per voice
    // Frames of the next link read while filling a block of the previous one.
    uint8_t        carry[kBlockBytes];
    // A nonzero carryBytes makes the next block start with the carry bytes instead of a fresh
    // read.
    int32_t        carryBytes;
    int32_t        carryBitstream;
};

size_t readCb(void *ptr, size_t size, size_t n, void *src) { return memSourceRead(static_cast<MemSource *>(src), ptr, size, n); }
int seekCb(void *src, ogg_int64_t offset, int whence) { return memSourceSeek(static_cast<MemSource *>(src), offset, whence); }
// Closing has nothing to release, because the data stays the caller's.
int closeCb(void *) { return 0; }
long tellCb(void *src) { return long(static_cast<MemSource *>(src)->pos); }

// The open flag keeps ov_clear to one call, so the release paths and the error paths may all call
// this.
void clearStream(VorbisVoiceData *d)
{
    if (d->open) ov_clear(&d->vf);
    d->open = false;
}

void releaseBlock(MixVoice *voice)
{
    if (voice->rawdataptr) clearStream(static_cast<VorbisVoiceData *>(voice->rawdataptr));
    free(voice->rawdataptr);
}

// A lazy release closes the stream but keeps the block.
void releaseVorbis(MixVoice *voice, int32_t lazy)
{
    if (voice->rawdataptr) clearStream(static_cast<VorbisVoiceData *>(voice->rawdataptr));
    if (!lazy) mvReleaseKeptBlock(voice);
}

void positionVorbis(MixVoice *voice, int32_t position)
{
    VorbisVoiceData *d = static_cast<VorbisVoiceData *>(voice->rawdataptr);
    if (d && d->open && position >= 0) {
        // Carried frames belong to the old position, so they are dropped before seeking.
        d->carryBytes = 0;
        ov_pcm_seek(&d->vf, position);
    }
}
void tellVorbis(MixVoice *voice, int32_t *position)
{
    VorbisVoiceData *d = static_cast<VorbisVoiceData *>(voice->rawdataptr);
    if (d && d->open) *position = int32_t(ov_pcm_tell(&d->vf));
}

void loopSeek(VorbisVoiceData *d)
{
    const int r = ov_pcm_seek(&d->vf, ogg_int64_t(d->loop.start));
    if (r && !d->seekLogged) {
        d->seekLogged = true;
        MV_Printf("MV_GetNextVorbisBlock ov_pcm_seek: LOOP_START %u: err %d\n", uint32_t(d->loop.start), r);
    }
}

// Returns 0 for a link the decoder has no info on; callers refuse anything but 1 or 2 channels.
int32_t channelsOf(VorbisVoiceData *d, int32_t bitstream)
{
    const vorbis_info *vi = ov_info(&d->vf, bitstream);
    return vi ? vi->channels : 0;
}

}  // namespace

const MixFormatOps MV_VorbisFormatOps = {releaseVorbis, positionVorbis, tellVorbis};

// Fills one block from one link, then sets the voice's rate and channels when that link differs
// from the last one played. Stalls are counted from holes, empty loop seeks and reads trimmed to
// nothing. Any real read resets the count.
int32_t MV_GetNextVorbisBlock(MixVoice *voice)
{
    VorbisVoiceData *d = static_cast<VorbisVoiceData *>(voice->rawdataptr);
    if (!d || !d->open) return 0;
    int32_t fill = 0, blockBitstream = d->lastBitstream;
    if (d->carryBytes) {
        memcpy(d->block, d->carry, size_t(d->carryBytes));
        fill = d->carryBytes;
        blockBitstream = d->carryBitstream;
        d->carryBytes = 0;
    }
    for (int32_t stalls = 0; fill < kBlockBytes && stalls < kMaxStalls;) {
        int bitstream = 0;
        // Asks for little-endian (0), 16-bit (2), signed (1) samples; r is the number of bytes
        // read.
        const long r = ov_read(&d->vf, reinterpret_cast<char *>(d->block + fill), kBlockBytes - fill, 0, 2, 1, &bitstream);
        if (r == OV_HOLE) {
            stalls++;
            continue;
        }
        if (r < 0) {
            MV_Printf("MV_GetNextVorbisBlock ov_read: err %d\n", int32_t(r));
            clearStream(d);
            return 0;
        }
        // A read of zero bytes means the end of the stream: stop, or seek to the loop start when
        // looping.
        if (r == 0) {
            if (!d->loop.looping) break;
            loopSeek(d);
            stalls++;
            continue;
        }
        const int32_t channels = channelsOf(d, bitstream);
        if (channels != 1 && channels != 2) {
            clearStream(d);
            return 0;
        }
        int32_t keep = int32_t(r);
        bool wrap = false;
        if (d->loop.end) {
            const ogg_int64_t at = ov_pcm_tell(&d->vf);
            if (at >= 0 && uint64_t(at) >= d->loop.end) {
                // Trims the frames read past the loop end. With loop.end 1000 and stereo, a tell
                // of 1010 gives over = 10 × 2 × 2 = 40 bytes. A 256-byte read then keeps 216
                // bytes.
                const uint64_t over = (uint64_t(at) - d->loop.end) * uint64_t(channels) * 2;
                keep = over >= uint64_t(r) ? 0 : int32_t(uint64_t(r) - over);
                wrap = true;
            }
        }
        // The frames are read in place past fill and moved to carry, so the block keeps only
        // frames of one link.
        if (fill > 0 && bitstream != blockBitstream) {
            // A new link: its frames start the next block, at its own rate.
            memcpy(d->carry, d->block + fill, size_t(keep));
            d->carryBytes = keep;
            d->carryBitstream = bitstream;
            if (wrap) loopSeek(d);
            break;
        }
        blockBitstream = bitstream;
        fill += keep;
        if (keep) stalls = 0;
        else stalls++;
        if (wrap) loopSeek(d);
    }
    if (fill == 0) {
        if (d->carryBytes) return 1;   // nothing of the old link: the next call plays the new one
        return 0;
    }
    // This runs before length is computed, so length divides by the new link's channels.
    if (blockBitstream != d->lastBitstream) {
        const vorbis_info *vi = ov_info(&d->vf, blockBitstream);
        if (!vi || (vi->channels != 1 && vi->channels != 2) || vi->rate <= 0) {
            clearStream(d);
            return 0;
        }
        voice->channels = vi->channels;
        MV_SetVoiceStep(voice, int32_t(vi->rate));
        d->lastBitstream = blockBitstream;
        MV_SetVoiceMixMode(voice);
    }
    MV_CarryPosition(voice);
    voice->sound = d->block;
    // 256 stereo bytes give 256 / 4 = 64 frames, stored as 64 << 16.
    voice->length = uint32_t(fill / (2 * voice->channels)) << 16;
    return 1;
}

int32_t MV_PlayVorbis(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t, int32_t pitchoffset,
                      int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    // The voice's block is sized to hold a VorbisVoiceData.
    MixVoice *voice = MV_AllocVoice(priority, int32_t(sizeof(VorbisVoiceData)), FMT_VORBIS);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    voice->blockRelease = releaseBlock;
    VorbisVoiceData *d = static_cast<VorbisVoiceData *>(voice->rawdataptr);
    // Closes any stream still open in the block before memset, which would otherwise lose the open
    // flag and the state ov_clear needs.
    clearStream(d);
    memset(d, 0, sizeof(*d));
    d->src = {data, data ? length : 0, 0};
    d->lastBitstream = -1;
    // Undoes the setup in the reverse order and frees the voice, so a refused file leaves no voice
    // behind.
    auto refuse = [&](void) {
        clearStream(d);
        mvReleaseKeptBlock(voice);
        MV_FreeVoice(voice);
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    };
    const ov_callbacks io = {readCb, seekCb, closeCb, tellCb};
    const int err = ov_open_callbacks(&d->src, &d->vf, nullptr, 0, io);
    if (err < 0) {
        MV_Printf("MV_PlayVorbis: err %d\n", err);
        return refuse();
    }
    d->open = true;
    const vorbis_info *vi = ov_info(&d->vf, 0);
    if (!vi || (vi->channels != 1 && vi->channels != 2) || vi->rate <= 0) return refuse();
    // Opening a chained stream can leave it past the first link when that link's sound lies
    // on one page (short clips): start reading at the first frame.
    ov_pcm_seek(&d->vf, 0);

    voice->wavetype = FMT_VORBIS;
    voice->bits = 16;
    voice->channels = vi->channels;
    voice->GetSound = MV_GetNextVorbisBlock;
    // NextBlock only points at the block here; each piece is taken from d->block.
    voice->NextBlock = d->block;
    voice->sound = nullptr;
    voice->position = 0;
    voice->length = 0;
    voice->priority = priority;
    voice->callbackval = callbackval;
    voice->Paused = 0;
    voice->LoopStart = voice->LoopEnd = nullptr;
    voice->LoopCount = 0;

    // Loop points come from tags in the first link's comments. total counts frames across all
    // links (-1).
    LoopTags tags{};
    if (const vorbis_comment *vc = ov_comment(&d->vf, 0))
        for (int i = 0; i < vc->comments; i++)
            if (vc->user_comments[i]) loopTagsMatch(&tags, vc->user_comments[i], size_t(vc->comment_lengths[i]));
    const ogg_int64_t total = ov_pcm_total(&d->vf, -1);
    // A loopstart of zero or more asks for looping; loopTagsApply turns the tags into the loop
    // start and end.
    d->loop = loopTagsApply(tags, loopstart >= 0, total > 0 ? uint64_t(total) : 0);
    // LoopSize here only marks whether the voice loops, 1 or 0; it is not a frame count.
    voice->LoopSize = d->loop.looping ? 1 : 0;
    MV_SetVoicePitch(voice, int32_t(vi->rate), pitchoffset);
    MV_SetVoiceMixMode(voice);
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    const int32_t handle = voice->handle;
    MV_PlayVoice(voice);
    return handle;
}

int32_t MV_PlayVorbis3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                        int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval)
{
    // Panning and the start of the voice are left to MV_PlayDecoded3D, with MV_PlayVorbis as the
    // player.
    return MV_PlayDecoded3D(MV_PlayVorbis, data, length, loophow, pitchoffset, angle, distance, priority, volume, callbackval);
}
