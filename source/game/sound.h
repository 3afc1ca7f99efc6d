// sound.h: the game's sound start: the effects layer started from the configuration, the
// table of loaded VOC sounds held in the cache, the static sounds every level uses, and the
// eight sound channels with the voice-finished callback that frees them.
#pragma once
#include <cstdint>

enum : int32_t {
    kMaxSounds        = 200,
    kStaticSoundCount = 80,
    kSoundChannels    = 8,   // channel 0 is the local channel
};

struct SoundChannel {
    int16_t sprite, sound, volume, pan, fullVolume, flags, priority;
    int32_t voice;   // mixer handle, -1 when none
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
