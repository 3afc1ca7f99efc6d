// pcm_xmp.cpp: tracker modules (IT, MOD, S3M, XM, MTM) rendered by libxmp one player frame at
// a time at the mix rate, 16-bit stereo; and the signature test the front end detects them by.
#include <xmp.h>

#include <cstring>

#include "decodeplay.h"
#include "multivoc_local.h"

// Nearest neighbour; no console variable reaches it.
int32_t MV_XMPInterpolation = XMP_INTERP_NEAREST;

namespace {

inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Set as the slot's blockRelease when MV_PlayXMP creates a context, so the context belongs to the
// voice slot rather than to one module.
void freeContext(MixVoice *voice) { xmp_free_context(static_cast<xmp_context>(voice->rawdataptr)); }

// Ends playback and releases the module but keeps the context in the slot for the next module
// voice. The blockKind test makes sure rawdataptr really is a libxmp context and not another
// format's block. Only a non-lazy release also lets the kept block go.
void releaseXMP(MixVoice *voice, int32_t lazy)
{
    if (voice->rawdataptr && voice->blockKind == FMT_XMP) {
        xmp_context ctx = static_cast<xmp_context>(voice->rawdataptr);
        xmp_end_player(ctx);
        xmp_release_module(ctx);
        if (!lazy) mvReleaseKeptBlock(voice);
    }
}

// The replay time of the last rendered frame is kept in BlockLength, which module voices
// do not otherwise use.
void positionXMP(MixVoice *voice, int32_t position)
{
    // Positions are libxmp replay time in milliseconds; negative ones are ignored rather than
    // clamped.
    if (voice->rawdataptr && position >= 0) xmp_seek_time(static_cast<xmp_context>(voice->rawdataptr), position);
}
// Reports the time of the last frame MV_GetNextXMPBlock rendered, not the mixer's place inside
// that frame.
void tellXMP(MixVoice *voice, int32_t *position) { *position = int32_t(voice->BlockLength); }

}  // namespace

const MixFormatOps MV_XMPFormatOps = {releaseXMP, positionXMP, tellXMP};

// Returns 1 at the first signature that matches, and 0 for null data or no match. Each test checks
// the length before it reads.
int32_t MV_IdentifyModule(const uint8_t *data, size_t length)
{
    if (!data) return 0;
    if (length >= 4 && !memcmp(data, "IMPM", 4)) return 1;
    if (length >= 1084) {
        const uint8_t *m = data + 1080;
        // Two digits then "CH" at offset 1080, read as 1 to 32: "16CH" passes, while "00CH" and
        // "64CH" do not.
        if (isDigit(m[0]) && isDigit(m[1]) && m[2] == 'C' && m[3] == 'H') {
            const int32_t n = (m[0] - '0') * 10 + (m[1] - '0');
            if (n >= 1 && n <= 32) return 1;
        }
        if (isDigit(m[0]) && !memcmp(m + 1, "CHN", 3)) return 1;
        if (!memcmp(m, "M.K.", 4)) return 1;
    }
    // Needs both "SCRM" at offset 44 and byte 29 equal to 16.
    if (length >= 48 && !memcmp(data + 44, "SCRM", 4) && data[29] == 16) return 1;
    if (length >= 17 && !memcmp(data, "Extended Module: ", 17)) return 1;
    if (length >= 4 && !memcmp(data, "MTM", 3) && data[3] == 16) return 1;
    return 0;
}

int32_t MV_GetNextXMPBlock(MixVoice *voice)
{
    // A slot holding another format's block yields no context, and the voice stops.
    xmp_context ctx = voice->blockKind == FMT_XMP ? static_cast<xmp_context>(voice->rawdataptr) : nullptr;
    if (!ctx) {
        MV_Printf("MV_GetNextXMPBlock(): no XMP context!\n");
        return 0;
    }
    // Frames that render nothing are skipped, a bounded number of them.
    for (int32_t tries = 0; tries < 16; tries++) {
        // Any nonzero result from libxmp, as at the module's end, ends the voice.
        if (xmp_play_frame(ctx) != 0) return 0;
        xmp_frame_info fi;
        xmp_get_frame_info(ctx, &fi);
        // Set before the empty-buffer test so the reported time still advances across skipped
        // frames.
        voice->BlockLength = uint32_t(fi.time);
        // Under 4 bytes is less than one 16-bit stereo frame.
        if (fi.buffer_size < 4 || !fi.buffer) continue;
        MV_CarryPosition(voice);
        voice->sound = static_cast<const uint8_t *>(fi.buffer);
        // Frames in 16.16 fixed point at four bytes per frame: a 3528-byte buffer gives 882
        // frames, stored as 882 << 16.
        voice->length = uint32_t(fi.buffer_size / 4) << 16;
        MV_SetVoiceMixMode(voice);
        return 1;
    }
    return 0;
}

int32_t MV_PlayXMP(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t, int32_t pitchoffset, int32_t vol,
                   int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval)
{
    if (!MV_Installed()) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    MixVoice *voice = MV_AllocVoice(priority, MV_MODULEBLOCK, FMT_XMP);
    if (!voice) {
        MV_ErrorCode = MV_NoVoices;
        return MV_Error;
    }
    // A context left in the slot by an earlier module voice is reused; a new one is made and tied
    // to the slot only when none is there.
    xmp_context ctx = static_cast<xmp_context>(voice->rawdataptr);
    if (!ctx) {
        ctx = xmp_create_context();
        if (!ctx) {
            MV_Printf("MV_PlayXMP: xmp_create_context failed\n");
            MV_FreeVoice(voice);
            MV_ErrorCode = MV_InvalidFile;
            return MV_Error;
        }
        voice->rawdataptr = ctx;
        voice->rawdatasiz = MV_MODULEBLOCK;
        voice->blockKind = FMT_XMP;
        voice->blockRelease = freeContext;
    }
    // Null data is handled like an unrecognised format, so it takes the same failure path.
    const int r = data ? xmp_load_module_from_memory(ctx, data, long(length)) : -XMP_ERROR_FORMAT;
    if (r != 0) {
        // The context goes with the slot: freeing it here and leaving it in the slot would
        // free it again when the voice is next taken.
        mvReleaseKeptBlock(voice);
        MV_Printf("MV_PlayXMP: xmp_load_module_from_memory failed (%i)\n", r);
        MV_FreeVoice(voice);
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    }
    const int32_t rate = MV_GetMixRate();
    voice->wavetype = FMT_XMP;
    voice->GetSound = MV_GetNextXMPBlock;
    voice->NextBlock = nullptr;
    voice->sound = nullptr;
    voice->position = 0;
    voice->length = 0;
    voice->BlockLength = 0;
    voice->priority = priority;
    voice->callbackval = callbackval;
    voice->Paused = 0;
    voice->bits = 16;
    voice->channels = 2;
    voice->LoopStart = voice->LoopEnd = nullptr;
    voice->LoopCount = 0;
    voice->LoopSize = loopstart >= 0 ? 1 : 0;
    // On failure the loaded module is released before the slot's context, the reverse of the order
    // in which they were set up.
    if (xmp_start_player(ctx, rate, 0) != 0) {
        xmp_release_module(ctx);
        mvReleaseKeptBlock(voice);
        MV_Printf("MV_PlayXMP: xmp_load_module_from_memory failed (%i)\n", -XMP_ERROR_INTERNAL);
        MV_FreeVoice(voice);
        MV_ErrorCode = MV_InvalidFile;
        return MV_Error;
    }
    // A new voice takes the interpolation setting in force when it starts; MV_SetXMPInterpolation
    // carries a later change to voices already playing.
    xmp_set_player(ctx, XMP_PLAYER_INTERP, MV_XMPInterpolation);
    // Rendered at the mix rate: the step is the pitch scale alone.
    MV_SetVoicePitch(voice, rate, pitchoffset);
    MV_SetVoiceMixMode(voice);
    MV_SetVoiceVolume(voice, vol, left, right, volume);
    const int32_t handle = voice->handle;
    MV_PlayVoice(voice);
    return handle;
}

int32_t MV_PlayXMP3D(const uint8_t *data, uint32_t length, int32_t loophow, int32_t pitchoffset, int32_t angle,
                     int32_t distance, int32_t priority, int32_t volume, uint32_t callbackval)
{
    return MV_PlayDecoded3D(MV_PlayXMP, data, length, loophow, pitchoffset, angle, distance, priority, volume, callbackval);
}

void MV_SetXMPInterpolation(void)
{
    if (!MV_Installed()) return;
    // Walks the circular playing list, whose head mv.playing is a sentinel, stopping on return to
    // it.
    for (MixVoice *v = mv.playing.next; v != &mv.playing; v = v->next)
        if (v->wavetype == FMT_XMP && v->rawdataptr)
            xmp_set_player(static_cast<xmp_context>(v->rawdataptr), XMP_PLAYER_INTERP, MV_XMPInterpolation);
}
