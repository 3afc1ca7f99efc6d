// musictrack.cpp: the music voice and its buffer, which stays allocated until the track is
// stopped because the mixer reads the file's bytes in place.
#include "musictrack.h"

#include <cstdlib>
#include <string>

#include "fx.h"
#include "grp.h"
#include "log.h"
#include "multivoc.h"
#include "osd.h"
#include "screenservices.h"
#include "sound.h"
#include "soundsettings.h"
#include "vfs.h"

std::atomic<int32_t> nMusicVoice{-1};
static void   *musicBuffer;
static int32_t nFadeLevel;

static int32_t mixerPlay(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                         int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume,
                         uint32_t callbackval)
{
    return FX_Play(data, length, loopstart, loopend, pitchoffset, vol, left, right, priority, volume, callbackval);
}

MusicTrackOps musicOps = {vfsOpenInGameDir, vfsGetGroupName, mixerPlay, MV_Kill, MV_VoicePlaying, MV_SetPan};

void SetDefaultMusicTrackOps(void)
{
    musicOps = {vfsOpenInGameDir, vfsGetGroupName, mixerPlay, MV_Kill, MV_VoicePlaying, MV_SetPan};
}

void StopMusicTrack(void)
{
    // The voice goes before the buffer it reads. The handle is read once, as the audio thread
    // may clear it meanwhile.
    const int32_t voice = nMusicVoice.exchange(-1);
    if (voice > 0 && musicOps.kill(voice)) FX_ErrorCode = FX_MultiVocError;
    free(musicBuffer);
    musicBuffer = nullptr;
}

int32_t MusicTrackPlaying(void)
{
    const int32_t voice = nMusicVoice;
    return voice > 0 && musicOps.playing(voice);
}

void SetMusicTrackVolume(int32_t volume)
{
    const int32_t voice = nMusicVoice;
    if (voice > 0) musicOps.setPan(voice, volume, volume, volume);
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
    while (StepMusicFade())
        if (screenServices.waitTics) screenServices.waitTics(4);
    return 1;
}

// The candidate's FLAC and then Ogg Vorbis form; -1 when neither opens.
static int32_t openWithExtensions(const std::string &name, int32_t mode, int32_t tryExtensions)
{
    static const char *const kExtensions[2] = {".flac", ".ogg"};
    const size_t             dot            = name.rfind('.');
    if (dot == std::string::npos) {
        if (!tryExtensions) return -1;
        for (const char *ext : kExtensions) {
            const int32_t h = musicOps.open((name + ext).c_str(), mode);
            if (h >= 0) return h;
        }
        return -1;
    }
    // "a.mid" is looked for as "a_mid.flac", then as "a.flac".
    const std::string kept = name.substr(0, dot) + "_" + name.substr(dot + 1);
    for (const char *ext : kExtensions) {
        const int32_t h = musicOps.open((kept + ext).c_str(), mode);
        if (h >= 0) return h;
    }
    for (const char *ext : kExtensions) {
        const int32_t h = musicOps.open((name.substr(0, dot) + ext).c_str(), mode);
        if (h >= 0) return h;
    }
    return -1;
}

int32_t OpenMusicFile(const char *name, int32_t mode, int32_t tryExtensions)
{
    const int32_t h0    = musicOps.open(name, mode);
    const char   *group = h0 >= 0 ? musicOps.groupName(h0) : nullptr;

    int32_t h = openWithExtensions(name, mode, tryExtensions);
    if (h < 0 && group) {
        const std::string g   = group;
        const size_t      dot = g.rfind('.');
        h = openWithExtensions("music/" + g.substr(0, dot) + "/" + name, mode, tryExtensions);
    }
    if (h < 0) h = openWithExtensions(std::string("music/") + name, mode, tryExtensions);
    if (h < 0) return h0;
    if (h0 >= 0 && h0 != h) vfsClose(h0);
    return h;
}

int32_t PlayMusicTrack(int32_t track, int32_t loop)
{
    if (track <= 1) return 0;
    StopMusicTrack();
    static const char *const kPatterns[3] = {"Track%02d", "sarnoth%02d", "track%02d"};
    for (const char *pattern : kPatterns) {
        char name[256];
        snprintf(name, sizeof name, pattern, track);
        const int32_t h = OpenMusicFile(name, 0, 1);
        if (h < 0) continue;

        const int32_t size = vfsLength(h);
        if (size <= 0) {
            OSD_Printf("Error reading music track data for %s\n", name);
            vfsClose(h);
            return 0;
        }
        // Page-aligned, as the decoders like to read the whole file in place.
        const size_t rounded = (size_t(size) + 4095) & ~size_t(4095);
        musicBuffer          = aligned_alloc(4096, rounded);
        if (!musicBuffer) utilOutOfMemory();
        const int32_t got = vfsRead(h, musicBuffer, size);
        vfsClose(h);
        if (got != size) {
            OSD_Printf("Error reading music track data for %s\n", name);
            free(musicBuffer);
            musicBuffer = nullptr;
            return 0;
        }
        const int32_t v     = mus_volume;
        const int32_t voice = musicOps.play(static_cast<const uint8_t *>(musicBuffer), uint32_t(size), loop ? 0 : -1,
                                            0, 0, v, v, v, 0x7FFFFFFF, 0x10000, kMusicCallbackValue);
        if (voice > 0) {
            // A very short track may have ended already, finding no handle to clear: keep the
            // handle only while the voice still plays, under the lock that keeps it playing.
            MV_Lock();
            if (musicOps.playing(voice)) nMusicVoice = voice;
            MV_Unlock();
            return 1;
        }
        // Without sound no track plays: start-up said so once, so no line for each track.
        if (bSoundUp) OSD_Printf("Error playing music track %s\n", name);
        free(musicBuffer);
        musicBuffer = nullptr;
        return 0;
    }
    OSD_Printf("Error opening music track %02d\n", track);
    return 0;
}
