// sdlaudio.h: the SDL2 audio driver: opens the output device, plays the mixer's ring of pages
// from SDL's audio callback and supplies the device lock under the mixer lock.
#pragma once
#include <cstdint>
#include <string>

#include "servicetable.h"

enum SDLAudioError : int32_t {
    SDLAudio_Warning      = -2,
    SDLAudio_Error        = -1,
    SDLAudio_Ok           = 0,
    SDLAudio_Uninitialised = 1,
    SDLAudio_InitFailed   = 2,
    SDLAudio_OpenFailed   = 3,
    SDLAudio_DiskFileRefused = 4,   // the disk driver's file could not be had: not started
};

// SDL's disk driver writes what would be played into a file it opens by name, following links
// and emptying whatever stands there. So the program makes that file itself, by its own rule for
// a file written in place, and SDL is handed the file made, never the name. The opener takes the
// name (SDL_DISKAUDIOFILE, else "sdlaudio.raw") and gives a descriptor open for writing, or -1
// with why the file cannot be had and what helps in *why, as words that follow "the disk driver
// is not started: ". Without an opener the disk driver is not started.
#define SDL_AUDIO_DISK_FILE_ENTRIES(X) \
    X(int32_t, SDLAudio_OpenDiskFile, (const char *name, std::string *why), kServiceFilled)
DZ_SERVICE_GLOBALS(SDLAudioDiskFile, SDL_AUDIO_DISK_FILE_ENTRIES)

// The lowest rate the device is asked for. A device period is 512 frames: at a rate of a few
// hertz one period lasts minutes, and closing the device waits for the period to end.
constexpr int32_t kSDLAudioLowestRate = 8000;

int32_t     SDLAudio_GetError(void);
const char *SDLAudio_ErrorString(int32_t code);
// A requested rate of 1..7999 is raised to kSDLAudioLowestRate; 0 or less asks SDL for its
// default. The rate obtained is written back.
int32_t     SDLAudio_PCM_Init(int32_t *mixrate, int32_t *numchannels, void *initdata);
void        SDLAudio_PCM_Shutdown(void);
int32_t     SDLAudio_PCM_BeginPlayback(uint8_t *buffer, int32_t buffersize, int32_t numbuffers, void (*service)(void));
void        SDLAudio_PCM_StopPlayback(void);
void        SDLAudio_PCM_Lock(void);
void        SDLAudio_PCM_Unlock(void);
void        SDLAudio_AudioCallback(void *userdata, uint8_t *stream, int32_t length);
int32_t     SDLAudio_IsValidDriverName(const char *name);
void        SDLAudio_PrintDrivers(void);
const char *SDLAudio_GetCurrentDriverName(void);
