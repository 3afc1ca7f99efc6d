// sound.h: the game's sound start: the effects layer started from the configuration, the
// table of loaded VOC sounds held in the cache, the static sounds every level uses, and the
// eight sound channels with the voice-finished callback that frees them.
#pragma once
#include <atomic>
#include <cstdint>

#include "servicetable.h"

enum : int32_t {
    kMaxSounds        = 200,
    kStaticSoundCount = 80,
    kSoundChannels    = 8,   // channel 0 is the local channel
};

struct SoundChannel {
    int16_t sprite, sound, volume, pan, fullVolume, flags, priority;
    // Mixer handle, -1 when none; the voice-finished callback writes it from the audio thread.
    std::atomic<int32_t> voice;
    int32_t pitch, basePitch, started;
    int32_t x, y;
    int16_t sector;
};

extern int16_t      bNoSound;      // "-nosound"
extern int32_t      bSoundUp;      // the effects layer started
extern int16_t      StaticSounds[kStaticSoundCount];
extern SoundChannel soundChannels[kSoundChannels];
extern int32_t      nAmbientChannel;
extern int32_t      nLocalChannel;
extern int32_t      nAmbientCountdown;
extern int32_t      nLoadedSounds;
extern const char  *const kStaticSoundNames[kStaticSoundCount];

void    InitSound(void);
// The number of the sound with that name, loading "<name>.voc" the first time.
int32_t LoadSound(const char *name);
void    LoadStaticSounds(void);
// 1 when the sound's VOC data starts with a repeat block (it plays looped).
int32_t SoundLoops(int32_t sound);
const uint8_t *SoundData(int32_t sound, int32_t *length);
void    OnSoundFinished(uint32_t value);
void    SetSoundVolume(int32_t volume);
void    StopAllSounds(void);
void    StopLocalSound(void);

// What the sounds reach through a seam: the mixer calls (tests record them instead), and
// the listener, which the game view moves to its camera at start-up (until then the listener
// stands at the local player's sprite).
#define SOUND_MIXER_ENTRIES(X)                                                                                      \
    X(int32_t, play,                                                                                                \
      (const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset, int32_t vol,  \
       int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval),                        \
      kServiceFilled)                                                                                               \
    X(int32_t, kill, (int32_t voice), kServiceFilled)                                                               \
    X(int32_t, playing, (int32_t voice), kServiceFilled)                                                            \
    X(int32_t, setPan, (int32_t voice, int32_t vol, int32_t left, int32_t right), kServiceFilled)                   \
    X(int32_t, getFrequency, (int32_t voice, int32_t *rate), kServiceFilled)                                        \
    X(int32_t, setFrequency, (int32_t voice, int32_t rate), kServiceFilled)
DZ_SERVICE_TABLE(SoundMixerOps, SOUND_MIXER_ENTRIES)
#define SOUND_LISTENER_ENTRIES(X)                                                                                   \
    X(void, listener, (int32_t *x, int32_t *y, int32_t *angle), kServiceFilled)   /* the view position and angle */ \
    X(int32_t, viewSector, (void), kServiceFilled)   /* the local player's view sector */                           \
    X(int32_t, finalePitch, (void), kServiceFilled)  /* the finale's pitch level */
DZ_SERVICE_TABLE(SoundListenerHooks, SOUND_LISTENER_ENTRIES)
extern SoundMixerOps      soundMixer;
extern SoundListenerHooks soundListener;
void SetDefaultSoundSeams(void);

// The last request's position, set by PlayFX2 from its sprite or by PlayFXAtXYZ.
extern int32_t nSoundX, nSoundY, nSoundZ;
extern int16_t nSoundSect;

// Positioned sounds (the sound's flags above bit 8, the sprite's above bit 11); the result is
// -1 when refused, else sound & 0x4000.
int16_t PlayFX2(int16_t sound, int32_t spriteAndFlags);
int16_t PlayFXAtXYZ(int16_t sound, int32_t x, int32_t y, int32_t z, int32_t sector);
int16_t PlayFXAtSprite(int16_t sound, int32_t sprite);
void    PlayStaticSoundAtSprite(int32_t staticSound, int32_t sprite);
void    PlaySound(int32_t sound);
void    PlayLocalSound(int32_t sound, int32_t pitch);
void    PlayLocalSoundIfEnabled(int32_t sound, int32_t pitch);
void    PlayLaughSound(void);
void    PlayLaughSoundHigh(void);
int32_t GetLocalSound(void);
int32_t LocalSoundPlaying(void);
void    ResetLocalVolume(void);
void    StopSpriteSound(int32_t sprite);
void    UpdateSounds(void);

// Ambience: the random creepy sounds, the water of the player's sector, the talking-head
// scene's swirl and chord, and the finale's pitch.
void PlayRandomAmbientSound(void);
void UpdateSectorAmbience(int32_t sector);
void StartSwirlSounds(void);
void UpdateSwirlSounds(void);
void StartSwirlChord(void);
void UpdateLocalPitch(void);

// The index into the pan curve for a relative angle, and the curve itself.
int32_t SoundPanIndex(int32_t pan);
extern const uint8_t kPanCurve[128];
