// musictrack.h: the one music track that plays as the mixer's music voice: its volume, its
// fade-out and stopping it.
#pragma once
#include <cstdint>

extern int32_t nMusicVoice;   // mixer handle; 0 or less when no track plays

void    StopMusicTrack(void);
int32_t MusicTrackPlaying(void);
void    SetMusicTrackVolume(int32_t volume);
void    ResetMusicFadeLevel(void);
int32_t StepMusicFade(void);
int32_t FadeOutMusic(void);
