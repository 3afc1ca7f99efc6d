// musictrack.cpp: the music voice and its buffer, which stays allocated until the track is
// stopped because the mixer reads the file's bytes in place.
#include "musictrack.h"

#include <cstdlib>

#include "fx.h"
#include "gamecvars.h"
#include "multivoc.h"
#include "palfx.h"

int32_t        nMusicVoice = -1;
static void   *musicBuffer;
static int32_t nFadeLevel;

void StopMusicTrack(void)
{
    if (nMusicVoice > 0) {
        if (MV_Kill(nMusicVoice)) FX_ErrorCode = FX_MultiVocError;
        nMusicVoice = -1;
    }
    free(musicBuffer);
    musicBuffer = nullptr;
}

int32_t MusicTrackPlaying(void) { return nMusicVoice > 0 && MV_VoicePlaying(nMusicVoice); }

void SetMusicTrackVolume(int32_t volume)
{
    if (nMusicVoice > 0) MV_SetPan(nMusicVoice, volume, volume, volume);
}

void ResetMusicFadeLevel(void)
{
    if (MusicTrackPlaying()) nFadeLevel = mus_volume;
}

int32_t StepMusicFade(void)
{
    if (!MusicTrackPlaying() || nFadeLevel <= 0) return 0;
    nFadeLevel = nFadeLevel < 9 ? 0 : nFadeLevel - 8;
    SetMusicTrackVolume(nFadeLevel);
    if (nFadeLevel == 0) StopMusicTrack();
    return 1;
}

int32_t FadeOutMusic(void)
{
    ResetMusicFadeLevel();
    while (StepMusicFade()) MaybeWaitTics(4);
    return 1;
}
