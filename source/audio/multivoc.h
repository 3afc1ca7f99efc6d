// multivoc.h: the software mixer. Voices with handles and priorities, the mixer lock, the
// pitch and pan tables, and the mixing service that the PCM driver runs once per page.
#pragma once
#include <cstddef>
#include <cstdint>

enum WaveFormat : uint8_t {
    FMT_UNKNOWN = 0,
    FMT_RAW     = 1,   // unsigned 8-bit mono samples
    FMT_VOC     = 2,
    FMT_WAV     = 3,
    FMT_VORBIS  = 4,
    FMT_FLAC    = 5,
    FMT_XA      = 6,
    FMT_XMP     = 7,
    FMT_COUNT   = 8,
};

enum MVError : int32_t {
    MV_Error         = -1,
    MV_Ok            = 0,
    MV_NotInstalled  = 1,
    MV_DriverError   = 2,
    MV_NoVoices      = 3,
    MV_VoiceNotFound = 4,
    MV_InvalidFile   = 5,
};

enum : int32_t {
    MV_MUSIC_PRIORITY = INT32_MAX,   // the music voice: never stolen by a lower request, mixed apart
    MV_MIXFRAMES      = 256,         // frames per mix page
    MV_MAXPIECE       = 32768,       // frames a next-block routine hands out at most
    MV_RINGBYTES      = 8192,        // bytes of the ring of mix pages
    MV_MAXPAGES       = 64,
    MV_MODULEBLOCK    = 0x1337,      // block-slot size marking a module-player context
};

// The largest step whose run span (step x 255) still fits in 32 bits.
constexpr uint32_t MV_MAXSTEP = 0xFFFFFFFFu / 255u;

struct MixVoice;
typedef int32_t (*MixNextBlock)(MixVoice *voice);      // low 8 bits: keep playing
typedef uint32_t (*MixRoutine)(MixVoice *voice, int32_t frames);

struct MixVoice {
    MixVoice       *next, *prev;
    MixNextBlock    GetSound;
    MixRoutine      mix;
    const uint8_t  *sound;          // first frame of the current piece
    void           *rawdataptr;     // borrowed data, a decoder block or a module context
    const void     *NextBlock;      // where the next piece starts (format-dependent)
    const uint8_t  *LoopStart;
    const uint8_t  *LoopEnd;
    int32_t         LoopCount;
    uint32_t        LoopSize;
    uint32_t        callbackval;
    int32_t         LeftVolume, RightVolume;              // current levels, 16.16
    int32_t         LeftVolumeDest, RightVolumeDest;      // targets the current levels ramp to
    uint8_t         wavetype;       // WaveFormat
    int32_t         bits;
    int32_t         channels;
    int32_t         volume;         // multiplier, 16.16, 65536 unity
    uint32_t        BlockLength;    // frames of the current source block not yet handed out
    int32_t         rawdatasiz;     // bytes behind rawdataptr
    uint32_t        PitchScale;     // 16.16
    uint32_t        RateScale;      // step x 255
    uint32_t        length;         // current piece, frames in 16.16
    int32_t         SamplingRate;
    uint32_t        RateStep;       // source frames per output frame, 16.16
    uint32_t        position;       // into the current piece, 16.16
    int32_t         Paused;
    int32_t         handle;
    int32_t         priority;

    // A decoder block kept in the slot for reuse: the format that owns it (0 when the slot
    // holds borrowed data or nothing) and how to give it up.
    uint8_t         blockKind;
    void          (*blockRelease)(MixVoice *voice);
};

struct PanEntry { uint8_t left, right; };
extern PanEntry MV_PanTable[128][128];

// Per-format hooks that the decoding readers fill in: release of what the slot holds when the
// voice ends (lazy: keep the block for reuse), and seeking. Empty entries do nothing.
struct MixFormatOps {
    void (*release)(MixVoice *voice, int32_t lazy);
    void (*setPosition)(MixVoice *voice, int32_t position);
    void (*getPosition)(MixVoice *voice, int32_t *position);
};
extern MixFormatOps MV_FormatOps[FMT_COUNT];

extern int32_t MV_ErrorCode;
extern int32_t (*MV_Printf)(const char *format, ...);

// --- voices (main thread) --------------------------------------------------------------
void        MV_Lock(void);
void        MV_Unlock(void);
MixVoice   *MV_AllocVoice(int32_t priority, int32_t blockSize, uint8_t blockKind = FMT_UNKNOWN);
void        MV_PlayVoice(MixVoice *voice);
void        MV_StopVoice(MixVoice *voice);
void        MV_CleanupVoice(MixVoice *voice);
void        MV_FreeVoice(MixVoice *voice);     // a detached voice a player gives back
int32_t     MV_Kill(int32_t handle);
int32_t     MV_KillAllVoices(void);
MixVoice   *MV_GetVoice(int32_t handle);
MixVoice   *MV_GetVoiceAndLock(int32_t handle);
int32_t     MV_VoicePlaying(int32_t handle);
int32_t     MV_VoicesPlaying(void);
int32_t     MV_VoiceAvailable(int32_t priority);
int32_t     MV_SetPan(int32_t handle, int32_t vol, int32_t left, int32_t right);
int32_t     MV_Pan3D(int32_t handle, int32_t angle, int32_t distance);
void        MV_GetPan3D(int32_t angle, int32_t distance, int32_t *vol, int32_t *left, int32_t *right);
void        MV_SetVoiceVolume(MixVoice *voice, int32_t vol, int32_t left, int32_t right, int32_t volume);
void        MV_SetVoiceMixMode(MixVoice *voice);
int32_t     MV_SetFrequency(int32_t handle, int32_t rate);
int32_t     MV_GetFrequency(int32_t handle, int32_t *rate);
int32_t     MV_SetPitch(int32_t handle, int32_t pitchoffset);
void        MV_SetVoicePitch(MixVoice *voice, int32_t rate, int32_t pitchoffset);
uint32_t    MV_GetPitchScale(int32_t pitchoffset);
void        MV_CalcPitchTable(void);
uint32_t    MV_StepFor(int32_t rate, uint32_t pitchScale);   // clamped to 1..MV_MAXSTEP
void        MV_SetVoiceStep(MixVoice *voice, int32_t rate);  // rate > 0; keeps the pitch scale
int32_t     MV_EndLooping(int32_t handle);
int32_t     MV_PauseVoice(int32_t handle, int32_t paused);
int32_t     MV_SetPosition(int32_t handle, int32_t position);
int32_t     MV_GetPosition(int32_t handle, int32_t *position);
void        MV_SetCallback(void (*function)(uint32_t));
void      (*MV_GetCallback(void))(uint32_t);
const char *MV_ErrorString(int32_t code);
void        MV_CarryPosition(MixVoice *voice);   // position -= length, never below 0

// --- the mixing service ------------------------------------------------------------------
int32_t  MV_Init(int32_t soundcard, int32_t mixrate, int32_t voices, int32_t numchannels, void *initdata);
int32_t  MV_Shutdown(void);
void     MV_Service(void);
bool     MV_Mix(MixVoice *voice, int32_t page);
void     MV_SetVolume(int32_t volume);
int32_t  MV_GetVolume(void);
void     MV_SetReverb(int32_t reverb);
void     MV_SetReverbDelay(int32_t delay);
int32_t  MV_GetReverbDelay(void);
int32_t  MV_GetMaxReverbDelay(void);
void     MV_ScaleSamples16(const int16_t *src, int16_t *dst, int32_t gain, int32_t count);
int32_t  MV_HookMusicRoutine(void (*routine)(void));
int32_t  MV_UnhookMusicRoutine(void);
void     MV_GetMusicBuffer(int16_t **buffer, int32_t *bytes);
int32_t  MV_SetPrintf(int32_t (*function)(const char *, ...));

// Mixer settings as obtained from the driver.
int32_t  MV_Installed(void);
int32_t  MV_GetMixRate(void);
int32_t  MV_GetChannels(void);
int32_t  MV_GetMaxVoices(void);
void    *MV_GetInitData(void);
