// musictrack.h: the one music track that plays as the mixer's music voice: finding a track's
// FLAC or Ogg Vorbis file, playing it, its volume, its fade-out and stopping it.
#pragma once
#include <atomic>
#include <cstdint>

#include "servicetable.h"

// Mixer handle; 0 or less when no track plays. The voice-finished callback clears it from the
// audio thread when a one-shot track ends, so the handle never names a later sound's voice.
extern std::atomic<int32_t> nMusicVoice;
constexpr uint32_t kMusicCallbackValue = uint32_t(-65536);   // what the music voice reports

// 1 when the track plays; track 1 or lower plays nothing and leaves the current track alone.
int32_t PlayMusicTrack(int32_t track, int32_t loop);
// A game-filesystem handle for a music file: the name with ".flac" or ".ogg", under
// "music/<group>/" and then under "music/", else a file of exactly that name; -1 when none.
int32_t OpenMusicFile(const char *name, int32_t mode, int32_t tryExtensions);
void    StopMusicTrack(void);
int32_t MusicTrackPlaying(void);
void    SetMusicTrackVolume(int32_t volume);
void    ResetMusicFadeLevel(void);
int32_t StepMusicFade(void);
int32_t FadeOutMusic(void);

// Where the music module reaches the files and the mixer; tests put in their own.
#define MUSIC_TRACK_OP_ENTRIES(X)                                                                                  \
    X(int32_t, open, (const char *name, int32_t mode), kServiceFilled)   /* the game folder, then the groups */       \
    X(const char *, groupName, (int32_t handle), kServiceFilled)         /* null when not from a group file */        \
    X(int32_t, play,                                                                                                \
      (const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset, int32_t vol,  \
       int32_t left, int32_t right, int32_t priority, int32_t volume, uint32_t callbackval),                        \
      kServiceFilled)                                                                                               \
    X(int32_t, kill, (int32_t voice), kServiceFilled)                                                               \
    X(int32_t, playing, (int32_t voice), kServiceFilled)                                                            \
    X(int32_t, setPan, (int32_t voice, int32_t vol, int32_t left, int32_t right), kServiceFilled)
DZ_SERVICE_TABLE(MusicTrackOps, MUSIC_TRACK_OP_ENTRIES)
extern MusicTrackOps musicOps;
void SetDefaultMusicTrackOps(void);
