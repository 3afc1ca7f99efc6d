// mv_voices.cpp: the mixer's voices: the pool with its free and playing lists, allocation with
// stealing, handles, the per-voice controls, pitch and pan tables, the mixer lock and errors.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_cvars.h"
#include "driver.h"
#include "fixed16.h"
#include "log.h"
#include "multivoc.h"
#include "multivoc_local.h"

// The one mixer state used by the rest of the mixer: its lists, pages, lock depth and settings are
// read both by the audio thread and by the calling thread.
MixerState   mv;
// Holds the last error. It reads as not installed until MV_Init succeeds, and MV_ErrorString turns
// it into text.
int32_t      MV_ErrorCode = MV_NotInstalled;
// Sink for the mixer's own messages. MV_SetPrintf replaces it, but only with a non-null function.
int32_t    (*MV_Printf)(const char *format, ...) = logPrintf;
// Indexed by angle step (0 to 127) and then by distance step (0 to 127). mvFillPanTable fills it
// during MV_Init, and MV_GetPan3D reads one entry.
PanEntry     MV_PanTable[128][128];
// One set of hooks per wave type, looked up by a voice's wavetype. A null hook means that format
// has no such step.
MixFormatOps MV_FormatOps[FMT_COUNT];

// Both lists start empty, before anything can ask the mixer about its voices.
static const struct EmptyLists {
    // A static object whose constructor runs during static initialisation, so both sentinels point
    // at themselves even if a query arrives before MV_Init.
    EmptyLists()
    {
        mvListInit(&mv.playing);
        mvListInit(&mv.freeList);
    }
} emptyLists;

// Entry i holds 2^(i/600) in 16.16 fixed point, so entry 0 is 65536 and entry 599 is just under
// 131072. The table spans one doubling, and MV_GetPitchScale shifts the entry for whole doublings.
static uint32_t pitchTable[600];
// Set by MV_CalcPitchTable; MV_GetPitchScale builds the table on its first call when this is still
// false.
static bool     pitchTableReady;

// --- lists -----------------------------------------------------------------------------------

void mvListInit(MixVoice *head) { head->next = head->prev = head; }
// Lists are circular with a sentinel head, so a list is empty exactly when its head links to
// itself.
bool mvListEmpty(const MixVoice *head) { return head->next == head; }

// The null checks make it harmless to unlink a voice that is already out of every list. The null
// links left behind are what those checks test.
void mvListUnlink(MixVoice *voice)
{
    if (voice->prev) voice->prev->next = voice->next;
    if (voice->next) voice->next->prev = voice->prev;
    voice->next = voice->prev = nullptr;
}

// Puts the voice just before at. With the sentinel as at, this appends at the tail; with a list
// member as at, it keeps the playing list in priority order.
void mvListInsertBefore(MixVoice *at, MixVoice *voice)
{
    voice->next = at;
    voice->prev = at->prev;
    at->prev->next = voice;
    at->prev = voice;
}

void mvListAppend(MixVoice *head, MixVoice *voice) { mvListInsertBefore(head, voice); }

// --- the lock --------------------------------------------------------------------------------

void MV_Lock(void)
{
    // The lock nests: only the outermost MV_Lock takes the device lock. That is what lets MV_Kill
    // call MV_StopVoice while it already holds the lock.
    if (mv.lockDepth++ == 0) AudioDriver_PCM_Lock();
}

void MV_Unlock(void)
{
    // Only the unlock that matches the outermost lock gives the device lock back.
    if (--mv.lockDepth == 0) {
        AudioDriver_PCM_Unlock();
    } else if (mv.lockDepth < 0) {
        MV_Printf("MV_Unlock(): lockdepth < 0!\n");
        // Left negative, the next MV_Lock would not take the device lock at all.
        mv.lockDepth = 0;
    }
}

// --- lookup ----------------------------------------------------------------------------------

// Call with the lock held.
static MixVoice *findPlaying(int32_t handle)
{
    // A linear walk of the playing list. Handles of free voices are never found, and before
    // MV_Init no handle is found.
    if (!mv.installed) return nullptr;
    for (MixVoice *v = mv.playing.next; v != &mv.playing; v = v->next)
        if (v->handle == handle) return v;
    return nullptr;
}

static bool handleInRange(int32_t handle)
{
    // Valid handles run from 1 to maxVoices; any other value is logged and rejected without taking
    // the lock.
    if (handle >= 1 && handle <= mv.maxVoices) return true;
    MV_Printf("MV_GetVoice(): bad handle (%d)!\n", handle);
    return false;
}

MixVoice *MV_GetVoice(int32_t handle)
{
    if (!handleInRange(handle)) return nullptr;
    MV_Lock();
    // The lock is dropped before returning, so the voice may end and be reused right afterwards.
    // MV_GetVoiceAndLock is the form that keeps it held.
    MixVoice *v = findPlaying(handle);
    MV_Unlock();
    if (!v) MV_ErrorCode = MV_VoiceNotFound;
    return v;
}

// Looks the voice up and returns it with the lock still held, so it cannot end between the
// lookup and the caller's use of it.
MixVoice *MV_GetVoiceAndLock(int32_t handle)
{
    if (!mv.installed) return nullptr;
    if (!handleInRange(handle)) {
        MV_ErrorCode = MV_VoiceNotFound;
        return nullptr;
    }
    MV_Lock();
    MixVoice *v = findPlaying(handle);
    if (!v) {
        MV_Unlock();
        MV_ErrorCode = MV_VoiceNotFound;
    }
    // On success the lock stays held, and the caller must call MV_Unlock once after using the
    // voice. On failure the lock has already been released.
    return v;
}

int32_t MV_VoicePlaying(int32_t handle) { return mv.installed && MV_GetVoice(handle) ? 1 : 0; }

int32_t MV_VoicesPlaying(void)
{
    if (!mv.installed) return 0;
    MV_Lock();
    int32_t n = 0;
    for (MixVoice *v = mv.playing.next; v != &mv.playing; v = v->next) n++;
    MV_Unlock();
    return n;
}

int32_t MV_VoiceAvailable(int32_t priority)
{
    MV_Lock();
    int32_t ok = 0;
    // The playing list is kept in rising priority, so its first voice is the one MV_AllocVoice
    // would steal. A voice is available when one is free, or when that first voice's priority is
    // at most the priority asked for.
    if (!mvListEmpty(&mv.freeList))
        ok = 1;
    else if (!mvListEmpty(&mv.playing) && mv.playing.next->priority <= priority)
        ok = 1;
    MV_Unlock();
    return ok;
}

// --- ending voices ---------------------------------------------------------------------------

static void freePlainBlock(MixVoice *voice) { free(voice->rawdataptr); }

// The release hook is called only when both a kind and a hook are set. The fields are then cleared
// so the slot holds no block.
void mvReleaseKeptBlock(MixVoice *voice)
{
    if (voice->blockKind && voice->blockRelease) voice->blockRelease(voice);
    voice->rawdataptr = nullptr;
    voice->rawdatasiz = 0;
    voice->blockKind = FMT_UNKNOWN;
    voice->blockRelease = nullptr;
}

// Runs on the audio thread for a voice that ends by itself, so it takes no lock.
void MV_CleanupVoice(MixVoice *voice)
{
    // The acquire pairs with the release store in MV_SetCallback, so a callback set on another
    // thread is seen whole. The callback receives the value the player stored for this voice.
    void (*cb)(uint32_t) = mv.callback.load(std::memory_order_acquire);
    if (cb) cb(voice->callbackval);

    // Read through an atomic view because the audio thread may reach this point while another
    // thread changes the setting. The value is passed on to the format's release hook.
    const int32_t lazy = std::atomic_ref<int32_t>(snd_lazyalloc).load(std::memory_order_relaxed);
    // Wave types outside the table get no hook. Without a hook, a voice with no kept block only
    // forgets its data, and a voice with a kept block keeps it for its next sound.
    const MixFormatOps *ops = voice->wavetype < FMT_COUNT ? &MV_FormatOps[voice->wavetype] : nullptr;
    if (ops && ops->release) {
        ops->release(voice, lazy);
    } else if (!voice->blockKind) {
        voice->rawdataptr = nullptr;   // borrowed: forgotten, never freed
        voice->rawdatasiz = 0;
    }
    // With the handle and length cleared, findPlaying no longer matches the slot.
    voice->handle = 0;
    voice->length = 0;
    voice->sound = nullptr;
    voice->wavetype = FMT_UNKNOWN;
}

// Wholly under the lock: the audio thread must never mix a voice that is half released.
void MV_StopVoice(MixVoice *voice)
{
    MV_Lock();
    MV_CleanupVoice(voice);
    // Appending at the tail of the free list means a stopped slot is handed out only after the
    // slots freed before it.
    mvListUnlink(voice);
    mvListAppend(&mv.freeList, voice);
    MV_Unlock();
}

void MV_FreeVoice(MixVoice *voice)
{
    MV_Lock();
    // Meant for a voice taken by MV_AllocVoice and never played. It resets only the handle, length
    // and type, and appends without unlinking, which relies on the voice's links being null.
    voice->handle = 0;
    voice->length = 0;
    voice->wavetype = FMT_UNKNOWN;
    mvListAppend(&mv.freeList, voice);
    MV_Unlock();
}

int32_t MV_Kill(int32_t handle)
{
    if (!mv.installed) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    // MV_GetVoiceAndLock leaves one lock level held. MV_StopVoice nests a second level, and the
    // final MV_Unlock releases the first.
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    MV_StopVoice(v);
    MV_Unlock();
    return MV_Ok;
}

int32_t MV_KillAllVoices(void)
{
    if (!mv.installed) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    MV_Lock();
    // Walks from the tail, which is the high-priority end. Music voices are stepped over. After
    // each stop the walk restarts from the tail, because the stopped voice's links are gone. The
    // loop ends when only music voices remain.
    MixVoice *v = mv.playing.prev;
    while (v != &mv.playing) {
        if (v->priority == MV_MUSIC_PRIORITY) {
            v = v->prev;
            continue;
        }
        MV_StopVoice(v);
        v = mv.playing.prev;
    }
    MV_Unlock();
    return MV_Ok;
}

// --- taking and starting voices ----------------------------------------------------------------

MixVoice *MV_AllocVoice(int32_t priority, int32_t blockSize, uint8_t blockKind)
{
    MV_Lock();
    // With no free slot, the lowest-priority playing voice is stolen. Among equals the first one
    // met is kept, which is the most recently started, since MV_PlayVoice places a new voice ahead
    // of its equals. No voice with a priority above the one asked for is ever stolen.
    if (mvListEmpty(&mv.freeList)) {
        MixVoice *candidate = nullptr;
        for (MixVoice *v = mv.playing.next; v != &mv.playing; v = v->next)
            if (!candidate || v->priority < candidate->priority) candidate = v;
        if (!candidate || candidate->priority > priority || candidate->handle < 1) {
            MV_Unlock();
            return nullptr;
        }
        MV_StopVoice(candidate);
    }
    if (mvListEmpty(&mv.freeList)) {
        MV_Unlock();
        return nullptr;
    }
    MixVoice *voice = mv.freeList.next;
    mvListUnlink(voice);

    // The new handle is the lowest value from 2 upward that no playing voice holds, falling back
    // to 1 when all are taken. For example, with maxVoices 4 and handles 2 and 3 playing, the
    // voice gets 4.
    int32_t handle = 1;
    for (int32_t h = 2; h <= mv.maxVoices; h++)
        if (!findPlaying(h)) {
            handle = h;
            break;
        }
    voice->length = 0;
    voice->BlockLength = 0;
    voice->handle = handle;
    // Links are nulled so the voice is outside every list until MV_PlayVoice or MV_FreeVoice
    // places it.
    voice->next = voice->prev = nullptr;
    MV_Unlock();

    if (blockSize == 0) {
        mvReleaseKeptBlock(voice);   // the player will lend its own data to the slot
        return voice;
    }
    if (blockSize == MV_MODULEBLOCK) {
        // A module player's context kept from an earlier module is taken over; anything else
        // is given up and the player makes a context of its own.
        if (!(voice->rawdataptr && voice->blockKind == blockKind && voice->rawdatasiz == blockSize))
            mvReleaseKeptBlock(voice);
        return voice;
    }
    // A kept block of the same kind and size is reused without a new allocation.
    if (voice->rawdataptr && voice->blockKind == blockKind && voice->rawdatasiz == blockSize) return voice;
    mvReleaseKeptBlock(voice);
    voice->rawdataptr = xcalloc(1, size_t(blockSize));
    voice->rawdatasiz = blockSize;
    voice->blockKind = blockKind;
    voice->blockRelease = freePlainBlock;   // a format with more inside replaces it
    return voice;
}

void MV_PlayVoice(MixVoice *voice)
{
    MV_Lock();
    // Inserts before the first voice of equal or higher priority. This keeps the list rising and
    // puts the new voice ahead of older equals. For example, with priorities 1, 5, 5, a new 5 goes
    // second.
    MixVoice *at = mv.playing.next;
    while (at != &mv.playing && at->priority < voice->priority) at = at->next;
    mvListInsertBefore(at, voice);
    voice->LeftVolume = voice->LeftVolumeDest;
    voice->RightVolume = voice->RightVolumeDest;
    voice->Paused = 0;
    MV_Unlock();
}

// --- levels and mix routine ------------------------------------------------------------------

static int32_t levelToFixed(int32_t level)
{
    // The 0 to 255 level is moved into the top 16 bits and then multiplied by 257 through
    // fixed16SatMul, giving the voice's fixed-point gain.
    return fixed16SatMul(int32_t(uint32_t(level) << 16), 257);
}

void MV_SetVoiceMixMode(MixVoice *voice)
{
    // Bit 0 marks mono output, bit 1 16-bit samples and bit 2 a stereo voice. For example, a
    // 16-bit mono voice on stereo output picks routine 2.
    const int32_t index = (mv.channels == 1 ? 1 : 0) + (voice->bits == 16 ? 2 : 0) + (voice->channels == 2 ? 4 : 0);
    voice->mix = mvMixRoutines[index];
}

void MV_SetVoiceVolume(MixVoice *voice, int32_t vol, int32_t left, int32_t right, int32_t volume)
{
    // Mono output ignores the side levels and uses vol for both sides.
    if (mv.channels == 1) left = right = vol;
    voice->LeftVolumeDest = levelToFixed(left);
    voice->RightVolumeDest = levelToFixed(right);
    voice->volume = volume;
    MV_SetVoiceMixMode(voice);
}

int32_t MV_SetPan(int32_t handle, int32_t vol, int32_t left, int32_t right)
{
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    MV_SetVoiceVolume(v, vol, left, right, v->volume);
    MV_Unlock();
    return MV_Ok;
}

// --- 3D positioning ----------------------------------------------------------------------------

void mvFillPanTable(void)
{
    // d is the distance step, and the full level falls from 255 at d 0 to 0 at d 127. For h from 0
    // to 32, the first member of each pair drops from that level to 0 while the second stays at
    // full level. This is mirrored about 32 and swapped for angles 64 to 127. For example, d 0 at
    // angle 16 gives 128 and 255.
    for (int32_t d = 0; d < 128; d++) {
        const int32_t level = 255 * (127 - d) / 127;
        for (int32_t h = 0; h <= 32; h++) {
            const uint8_t t = uint8_t(level - h * level / 32);
            const uint8_t l = uint8_t(level);
            MV_PanTable[h][d] = {t, l};
            MV_PanTable[64 - h][d] = {t, l};
            MV_PanTable[64 + h][d] = {l, t};
            MV_PanTable[127 - h][d] = {l, t};
        }
    }
}

void MV_GetPan3D(int32_t angle, int32_t distance, int32_t *vol, int32_t *left, int32_t *right)
{
    int64_t dist = distance;   // 64 bits, so the most negative distance turns positive too
    // A negative distance is taken by its size, with the angle turned by 64 of the 128 steps.
    if (dist < 0) {
        dist = -dist;
        angle += 64;
    }
    // Distances 0 to 255 map to steps 0 to 127 by halving (100 gives 50), and the volume falls
    // linearly to 0. Anything farther is silent and uses the last step.
    const int32_t step = dist > 255 ? 127 : int32_t(dist * 128 / 256);
    // Masking with 127 wraps any angle, negative ones included, onto the table.
    const PanEntry &e = MV_PanTable[angle & 127][step];
    *left = e.left;
    *right = e.right;
    *vol = dist > 255 ? 0 : int32_t(255 - dist);
}

int32_t MV_Pan3D(int32_t handle, int32_t angle, int32_t distance)
{
    int32_t vol, left, right;
    MV_GetPan3D(angle, distance, &vol, &left, &right);
    return MV_SetPan(handle, vol, left, right);
}

// --- pitch -------------------------------------------------------------------------------------

void MV_CalcPitchTable(void)
{
    for (int32_t i = 0; i < 600; i++) {
        const float power = powf(2.0f, float(i) / 600.0f);
        pitchTable[i] = uint32_t(double(power) * 65536.0);
    }
    pitchTableReady = true;
}

uint32_t MV_GetPitchScale(int32_t pitchoffset)
{
    if (!pitchTableReady) MV_CalcPitchTable();
    if (pitchoffset == 0) return 65536;
    const int64_t p = pitchoffset;
    // r is the offset within 1200, made non-negative so a negative offset floors to the next lower
    // doubling. The index takes 50 entries per 100 and one entry per 2 within that. For -100: r is
    // 1100, octaves is -1 and the index is 550. The entry is about 123700, which is halved to
    // about 61850, roughly 0.944 of normal.
    int64_t r = p % 1200;
    if (r < 0) r += 1200;
    const int64_t octaves = (p - r) / 1200;
    const uint64_t factor = pitchTable[(r / 100) * 50 + (r % 100) / 2];
    if (octaves >= 0) {
        // A shift up of 32 or more saturates, and a shift down of 32 or more gives 0.
        if (octaves >= 32) return UINT32_MAX;
        const uint64_t scaled = factor << octaves;
        return scaled > UINT32_MAX ? UINT32_MAX : uint32_t(scaled);
    }
    return -octaves >= 32 ? 0 : uint32_t(factor >> -octaves);
}

// A step of 0 never leaves the piece, and a step above MV_MAXSTEP wraps the run span.
uint32_t MV_StepFor(int32_t rate, uint32_t pitchScale)
{
    // A non-positive rate or mix rate yields the smallest step.
    if (rate <= 0 || mv.mixRate <= 0) return 1;
    // The step is rate times scale divided by mix rate, in 64 bits. For example, 22050 at scale
    // 65536 into a 44100 mix gives 32768, half a source frame per output frame.
    const uint64_t step = uint64_t(uint32_t(rate)) * pitchScale / uint64_t(mv.mixRate);
    if (step < 1) return 1;
    return step > MV_MAXSTEP ? MV_MAXSTEP : uint32_t(step);
}

void MV_SetVoiceStep(MixVoice *voice, int32_t rate)
{
    voice->SamplingRate = rate;
    voice->RateStep = MV_StepFor(rate, voice->PitchScale);
    // Recomputed together with RateStep so the two always match.
    voice->RateScale = voice->RateStep * 255u;
}

void MV_SetVoicePitch(MixVoice *voice, int32_t rate, int32_t pitchoffset)
{
    voice->PitchScale = MV_GetPitchScale(pitchoffset);
    MV_SetVoiceStep(voice, rate);
}

int32_t MV_SetFrequency(int32_t handle, int32_t rate)
{
    if (rate <= 0) return MV_Error;   // would leave the voice without a usable step
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    // Setting a frequency also resets any pitch offset to 0.
    MV_SetVoicePitch(v, rate, 0);
    MV_Unlock();
    return MV_Ok;
}

int32_t MV_GetFrequency(int32_t handle, int32_t *rate)
{
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    if (!rate) {
        MV_Unlock();
        return MV_Error;
    }
    // When the rate is 0, the voice's GetSound is called first, and whatever SamplingRate then
    // holds is reported.
    if (v->SamplingRate == 0) v->GetSound(v);
    *rate = v->SamplingRate;
    MV_Unlock();
    return MV_Ok;
}

int32_t MV_SetPitch(int32_t handle, int32_t pitchoffset)
{
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    // Keeps the stored rate and replaces only the pitch scale.
    MV_SetVoicePitch(v, v->SamplingRate, pitchoffset);
    MV_Unlock();
    return MV_Ok;
}

// --- loops, pause, position --------------------------------------------------------------------

int32_t MV_EndLooping(int32_t handle)
{
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    v->LoopStart = nullptr;
    v->LoopEnd = nullptr;
    v->LoopCount = 0;
    v->LoopSize = 0;
    MV_Unlock();
    return MV_Ok;
}

int32_t MV_PauseVoice(int32_t handle, int32_t paused)
{
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    // MV_Service skips a paused voice entirely, so it keeps its place and contributes nothing to
    // the page.
    v->Paused = paused;
    MV_Unlock();
    return MV_Ok;
}

int32_t MV_SetPosition(int32_t handle, int32_t position)
{
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    // Only formats with a position hook act on this. For others the call still returns MV_Ok.
    if (v->wavetype < FMT_COUNT && MV_FormatOps[v->wavetype].setPosition)
        MV_FormatOps[v->wavetype].setPosition(v, position);
    MV_Unlock();
    return MV_Ok;
}

int32_t MV_GetPosition(int32_t handle, int32_t *position)
{
    MixVoice *v = MV_GetVoiceAndLock(handle);
    if (!v) return MV_Error;
    // Without a hook, *position is left as the caller set it, yet MV_Ok is returned.
    if (v->wavetype < FMT_COUNT && MV_FormatOps[v->wavetype].getPosition)
        MV_FormatOps[v->wavetype].getPosition(v, position);
    MV_Unlock();
    return MV_Ok;
}

// For example, a position of 70000 after a piece of length 65536 carries 4464 into the next piece.
void MV_CarryPosition(MixVoice *voice)
{
    // A voice can stop within the margin before the piece's end; the carry is then 0, not a
    // wrapped-around position far past the next piece.
    voice->position = voice->position > voice->length ? voice->position - voice->length : 0;
}

// --- callback and errors -------------------------------------------------------------------------

void MV_SetCallback(void (*function)(uint32_t)) { mv.callback.store(function, std::memory_order_release); }
// The acquire pairs with the release store in MV_SetCallback.
void (*MV_GetCallback(void))(uint32_t) { return mv.callback.load(std::memory_order_acquire); }

const char *MV_ErrorString(int32_t code)
{
    switch (code) {
        // MV_Error means the stored code holds the reason, so the function recurses once on
        // MV_ErrorCode. The equality check stops the recursion when the stored code is itself
        // MV_Error.
        case MV_Error: return MV_ErrorCode == MV_Error ? "Unknown Corantel error code." : MV_ErrorString(MV_ErrorCode);
        case MV_Ok: return "Corantel ok.";
        case MV_NotInstalled: return "Corantel not installed.";
        // Driver errors use the driver's own message for its current error.
        case MV_DriverError: return AudioDriver_PCM_ErrorString(AudioDriver_PCM_GetError());
        case MV_NoVoices: return "No free voices available to Corantel.";
        case MV_VoiceNotFound: return "No voice with matching handle found.";
        case MV_InvalidFile: return "Invalid file passed in to Corantel.";
        default: return "Unknown Corantel error code.";
    }
}
