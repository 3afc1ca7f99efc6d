// mv_service.cpp: the mixer's start and stop, the ring of mix pages with their output twins,
// the per-page service on the audio thread, one voice's mixing into a page, the global
// volume, reverb and the music hook.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decodeplay.h"
#include "driver.h"
#include "fixed16.h"
#include "log.h"
#include "multivoc.h"
#include "multivoc_local.h"

// Empty pieces a voice may hand out in a row before it is left for the next page.
static constexpr int32_t kMaxEmptyPieces = 16;

// --- mixing one voice ------------------------------------------------------------------------

static inline bool keepPlaying(MixVoice *voice) { return (voice->GetSound(voice) & 0xFF) != 0; }

bool MV_Mix(MixVoice *voice, int32_t page)
{
    for (int32_t tries = 0; voice->length == 0; tries++) {
        if (tries == kMaxEmptyPieces) return true;   // nothing to mix this page
        if (!keepPlaying(voice)) return false;
    }

    mvTarget.dest = mv.pages[page];
    mvTarget.globalVolume =
        voice->priority == MV_MUSIC_PRIORITY ? 65536 : mv.globalVolume.load(std::memory_order_relaxed);

    // 64-bit arithmetic throughout: a piece shorter than the margin, a long carry or a large
    // step must neither wrap nor let a run read past the piece or write past the page.
    int64_t remaining = MV_MIXFRAMES;
    while (remaining > 0) {
        const int64_t len = voice->length;
        const int64_t pos = voice->position;
        const int64_t step = voice->RateStep;
        const int64_t end = len - voice->channels;   // the last c/65536 of a piece count as its end
        const int64_t span = (remaining - 1) * step;

        if (pos + span < len) {   // the whole run fits in this piece
            voice->position = voice->mix(voice, int32_t(remaining));
            if (int64_t(voice->position) < end) return true;
            return keepPlaying(voice);
        }
        if (pos >= end) return keepPlaying(voice);

        int64_t k = (step + end - pos) / step;   // frames up to the piece's end, at least 1
        if (k > remaining) k = remaining;
        remaining -= k;
        voice->position = voice->mix(voice, int32_t(k));
        if (int64_t(voice->position) < end) continue;
        if (!keepPlaying(voice)) return false;
    }
    return true;
}

static void retire(MixVoice *voice)
{
    MV_CleanupVoice(voice);
    mvListUnlink(voice);
    mvListAppend(&mv.freeList, voice);
}

void MV_ScaleSamples16(const int16_t *src, int16_t *dst, int32_t gain, int32_t count)
{
    for (int32_t i = 0; i < count; i++) dst[i] = int16_t((int32_t(src[i]) * gain) >> 16);
}

// Runs on the audio thread with the device lock held: no lock, no allocation, no logging.
void MV_Service(void)
{
    const int32_t n = mv.numPages;
    if (n <= 0) return;
    const int32_t page = mv.currentPage = (mv.currentPage + 1) & (n - 1);
    int16_t *dst = mv.pages[page];
    const int32_t samples = mv.pageSize / 2;

    if (mv.reverbLevel.load(std::memory_order_relaxed)) {
        const int32_t gain = mv.reverbGain.load(std::memory_order_relaxed);
        const int32_t delay = mv.reverbDelay.load(std::memory_order_relaxed) / 2;   // in samples
        const int32_t ringSamples = MV_RINGBYTES / 2;
        int16_t *ring = mv.pages[0];
        int32_t from = int32_t(dst - ring) - delay;
        if (from < 0) from += ringSamples;
        int32_t first = ringSamples - from;
        if (first > samples) first = samples;
        MV_ScaleSamples16(ring + from, dst, gain, first);
        if (first < samples) MV_ScaleSamples16(ring, dst + first, gain, samples - first);
        mv.clean[page] = 0;
    } else if (!mv.clean[page]) {
        memset(dst, 0, size_t(mv.pageSize));
        mv.clean[page] = 1;
    }

    MixVoice *music = nullptr;
    for (MixVoice *v = mv.playing.next, *next; v != &mv.playing; v = next) {
        next = v->next;
        if (v->Paused) continue;
        if (v->priority == MV_MUSIC_PRIORITY) {
            music = v;   // the last met is the oldest
            continue;
        }
        mv.clean[page] = 0;
        if (!MV_Mix(v, page)) retire(v);
    }

    int16_t *twin = mv.pages[n + page];
    memcpy(twin, dst, size_t(mv.pageSize));

    if (mv.musicRoutine) {
        mv.musicRoutine();
        for (int32_t i = 0; i < samples; i++) {
            const int32_t s = twin[i] + mv.musicBuffer[i];
            twin[i] = int16_t(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
        }
    }
    if (music && !MV_Mix(music, n + page)) retire(music);
}

// --- start and stop ----------------------------------------------------------------------------

static void MV_DoShutdown(void)
{
    MV_KillAllVoices();
    mv.installed = 0;
    AudioDriver_PCM_StopPlayback();
    MV_Lock();
    for (MixVoice *v = mv.playing.next; v != &mv.playing; v = mv.playing.next) MV_StopVoice(v);
    MV_Unlock();
    AudioDriver_PCM_Shutdown();
    // Decoder blocks kept for reuse live only as long as the pool.
    for (int32_t i = 0; i < mv.maxVoices && mv.pool; i++) mvReleaseKeptBlock(&mv.pool[i]);
    free(mv.block);
    mv.block = nullptr;
    mv.pool = nullptr;
    mvListInit(&mv.playing);
    mvListInit(&mv.freeList);
    mv.maxVoices = 1;
    for (int16_t *&p : mv.pages) p = nullptr;
    mv.musicBuffer = nullptr;
    mv.numPages = 0;
    MV_ErrorCode = MV_NotInstalled;
}

int32_t MV_Init(int32_t soundcard, int32_t mixrate, int32_t voices, int32_t numchannels, void *initdata)
{
    if (mv.installed) MV_DoShutdown();
    MV_ErrorCode = MV_Ok;
    if (voices < 0) voices = 0;

    // Voice records, then 2 x 8192 bytes of pages and twins, then the music page (at most
    // 1024 bytes), all in one zero-filled page-aligned block.
    const size_t voiceBytes = (size_t(voices) * sizeof(MixVoice) + 63) & ~size_t(63);
    const size_t total = (voiceBytes + 2 * MV_RINGBYTES + 1024 + 4095) & ~size_t(4095);
    mv.block = aligned_alloc(4096, total);
    if (!mv.block) utilOutOfMemory();
    memset(mv.block, 0, total);
    mv.pool = static_cast<MixVoice *>(mv.block);
    mv.maxVoices = voices;
    mvListInit(&mv.playing);
    mvListInit(&mv.freeList);
    for (int32_t i = 0; i < voices; i++) mvListAppend(&mv.freeList, &mv.pool[i]);

    AudioDriver_SetPCMIndex(soundcard);
    if (AudioDriver_PCM_Init(&mixrate, &numchannels, initdata)) {
        MV_ErrorCode = MV_DriverError;
        free(mv.block);
        mv.block = nullptr;
        mv.pool = nullptr;
        mv.maxVoices = 1;
        mvListInit(&mv.playing);
        mvListInit(&mv.freeList);
        return MV_Error;
    }

    mv.installed = 1;
    mv.initData = initdata;
    mv.callback.store(nullptr);
    mv.reverbLevel = 0;
    mv.reverbGain = 0;
    mv.mixRate = mixrate;

    if (numchannels == 2) {
        mv.channels = 2;
        mv.pageSize = MV_MIXFRAMES * 4;
        mv.bytesPerFrame = 4;
    } else {
        mv.channels = 1;
        mv.pageSize = MV_MIXFRAMES * 2;
        mv.bytesPerFrame = 2;
    }
    mv.reverbDelay = mv.pageSize * 3;
    mv.numPages = MV_RINGBYTES / mv.pageSize;

    uint8_t *pages = static_cast<uint8_t *>(mv.block) + voiceBytes;
    for (int32_t i = 0; i < 2 * mv.numPages; i++) mv.pages[i] = reinterpret_cast<int16_t *>(pages + i * mv.pageSize);
    mv.musicBuffer = reinterpret_cast<int16_t *>(pages + 2 * MV_RINGBYTES);
    mvFillPanTable();
    // The audio thread reads the hooks when a voice ends: they are set here, while it is not
    // running, and never by a play.
    MV_FormatOps[FMT_VORBIS] = MV_VorbisFormatOps;
    MV_FormatOps[FMT_FLAC] = MV_FLACFormatOps;
    MV_FormatOps[FMT_XA] = MV_XAFormatOps;
    MV_FormatOps[FMT_XMP] = MV_XMPFormatOps;

    // Nine tenths of the way to a new level in 1/30 second.
    const float keep = powf(0.1f, 30.0f / float(mixrate));
    mv.rampFactor = int32_t(lroundf((1.0f - keep) * 65536.0f));

    for (int32_t i = 0; i < mv.numPages; i++) mv.clean[i] = 1;
    mv.currentPage = 1;

    if (AudioDriver_PCM_BeginPlayback(reinterpret_cast<uint8_t *>(mv.pages[mv.numPages]), mv.pageSize, mv.numPages,
                                      MV_Service)) {
        MV_ErrorCode = MV_DriverError;
        MV_DoShutdown();
        MV_ErrorCode = MV_DriverError;
        return MV_Error;
    }
    return MV_Ok;
}

int32_t MV_Shutdown(void)
{
    if (mv.installed) MV_DoShutdown();
    return MV_Ok;
}

// --- settings ----------------------------------------------------------------------------------

void MV_SetVolume(int32_t volume)
{
    mv.globalVolume.store(fixed16SatMul(int32_t(uint32_t(volume) << 16), 257), std::memory_order_relaxed);
}

int32_t MV_GetVolume(void)
{
    return int32_t(nearbyint(double(mv.globalVolume.load()) * 255.0 / 65536.0));
}

void MV_SetReverb(int32_t reverb)
{
    const int32_t level = reverb <= 0 ? 0 : reverb > 255 ? 127 : reverb * 128 / 256;
    mv.reverbGain.store(fixed16SatMul(int32_t(uint32_t(level) << 16), 516), std::memory_order_relaxed);
    mv.reverbLevel.store(level, std::memory_order_relaxed);
}

void MV_SetReverbDelay(int32_t delay)
{
    const int32_t most = MV_GetMaxReverbDelay();
    if (delay > most) delay = most;
    if (delay < MV_MIXFRAMES) delay = MV_MIXFRAMES;
    mv.reverbDelay.store(delay * mv.bytesPerFrame, std::memory_order_relaxed);
}

int32_t MV_GetReverbDelay(void) { return mv.bytesPerFrame ? mv.reverbDelay.load() / mv.bytesPerFrame : 0; }
int32_t MV_GetMaxReverbDelay(void) { return mv.numPages * MV_MIXFRAMES; }

int32_t MV_HookMusicRoutine(void (*routine)(void))
{
    MV_Lock();
    mv.musicRoutine = routine;
    MV_Unlock();
    return MV_Ok;
}

int32_t MV_UnhookMusicRoutine(void)
{
    if (mv.musicRoutine) {
        MV_Lock();
        mv.musicRoutine = nullptr;
        MV_Unlock();
    }
    return MV_Ok;
}

void MV_GetMusicBuffer(int16_t **buffer, int32_t *bytes)
{
    *buffer = mv.musicBuffer;
    *bytes = mv.pageSize;
}

int32_t MV_SetPrintf(int32_t (*function)(const char *, ...))
{
    if (function) MV_Printf = function;
    return 0;
}

int32_t MV_Installed(void) { return mv.installed; }
int32_t MV_GetMixRate(void) { return mv.mixRate; }
int32_t MV_GetChannels(void) { return mv.channels; }
int32_t MV_GetMaxVoices(void) { return mv.maxVoices; }
void   *MV_GetInitData(void) { return mv.initData; }
