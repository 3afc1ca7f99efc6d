// sdlaudio.cpp: the SDL2 audio driver. The device runs signed 16-bit samples at the mixer's
// rate (SDL may change only the rate); the callback plays the ring and has the mixer fill it.
#include "sdlaudio.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "audio_cvars.h"
#include "log.h"
#include "util.h"
#include "multivoc.h"
#include "pcmring.h"

static int32_t           errorCode = SDLAudio_Ok;
static bool              initialised;
static bool              playing;
static SDL_AudioDeviceID device;
static uint32_t          startedMask;
static PcmRing           ring;
static char             *savedDriverName;
static bool              savedDriverTried;
static std::string       diskFileRefusal;   // why the disk driver was not started, as said

int32_t (*SDLAudio_OpenDiskFile)(const char *name, std::string *why);

int32_t SDLAudio_GetError(void) { return errorCode; }

const char *SDLAudio_ErrorString(int32_t code)
{
    switch (code) {
        case SDLAudio_Error: return code == errorCode ? "Unknown SDL Audio error code." : SDLAudio_ErrorString(errorCode);
        case SDLAudio_Ok: return "SDL Audio ok.";
        case SDLAudio_Uninitialised: return "SDL Audio uninitialized.";
        case SDLAudio_InitFailed: return "SDL Audio: error in Init or InitSubSystem.";
        case SDLAudio_OpenFailed: return "SDL Audio: error in OpenAudio.";
        case SDLAudio_DiskFileRefused: return diskFileRefusal.c_str();
        default: return "Unknown SDL Audio error code.";
    }
}

static void SDLAudio_FreeSavedDriverName(void)
{
    free(savedDriverName);
    savedDriverName = nullptr;
}

static void SDLAudio_QuitSubsystem(void)
{
    // Our device is closed even when the audio subsystem was someone else's to stop:
    // left open it would keep calling back into a ring that is about to be freed.
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
    if (startedMask) SDL_QuitSubSystem(startedMask);
    startedMask = 0;
    initialised = false;
    playing = false;
    ring = PcmRing{};
}

void SDLAudio_AudioCallback(void *, uint8_t *stream, int32_t length) { pcmRingRead(&ring, stream, length); }

// The disk driver's file, made by the program's opener: its descriptor, or -1 with the reason
// kept for the error string.
static int openDiskFile(void)
{
    const char *named = getenv("SDL_DISKAUDIOFILE");
    const char *name  = named && named[0] ? named : "sdlaudio.raw";
    std::string why   = "no file can be made for it";
    const int   fd    = SDLAudio_OpenDiskFile ? SDLAudio_OpenDiskFile(name, &why) : -1;
    if (fd < 0) diskFileRefusal = "SDL Audio: the disk driver is not started: " + why;
    return fd;
}

// Opens the device; for the disk driver, SDL opens the file made for it through the descriptor
// (a name that leads to that very file, whatever is put at its own name meanwhile), and the
// name it would otherwise have taken is put back.
static SDL_AudioDeviceID openDevice(const SDL_AudioSpec *want, SDL_AudioSpec *have, int diskFd)
{
    if (diskFd < 0) return SDL_OpenAudioDevice(nullptr, 0, want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    const char       *named = getenv("SDL_DISKAUDIOFILE");
    const std::string saved = named ? named : "";
    char              handed[48];
    snprintf(handed, sizeof handed, "/proc/self/fd/%d", diskFd);
    setenv("SDL_DISKAUDIOFILE", handed, 1);
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (named) setenv("SDL_DISKAUDIOFILE", saved.c_str(), 1);
    else unsetenv("SDL_DISKAUDIOFILE");
    close(diskFd);   // SDL holds the file open itself
    return opened;
}

// A device name "words (inner words)" is shown as the inner words alone.
static void shownDeviceName(const char *name, char *out, size_t size)
{
    if (!name) name = "";
    const char *open = strchr(name, '(');
    if (!open) {
        SDL_strlcpy(out, name, size);
        return;
    }
    const char *close = strchr(open + 1, ')');
    size_t len = close ? size_t(close - open - 1) : strlen(open + 1);
    if (len >= size) len = size - 1;
    memcpy(out, open + 1, len);
    out[len] = 0;
}

int32_t SDLAudio_PCM_Init(int32_t *mixrate, int32_t *numchannels, void *)
{
    if (initialised) {
        SDLAudio_QuitSubsystem();
    } else if (!savedDriverName && !savedDriverTried) {
        const char *env = getenv("SDL_AUDIODRIVER");
        if (env) savedDriverName = xstrdup(env);
        atexit(SDLAudio_FreeSavedDriverName);
        savedDriverTried = true;
    }
    if (snd_sdl_audiodriver[0]) setenv("SDL_AUDIODRIVER", snd_sdl_audiodriver, 1);

    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO)) {
            errorCode = SDLAudio_InitFailed;
            return -1;
        }
        startedMask = SDL_WasInit(SDL_INIT_AUDIO);
    }

    // The driver in force is known once the subsystem runs, whichever way it was named.
    const char *chosen = SDL_GetCurrentAudioDriver();
    const bool  disk   = chosen && !strcasecmp(chosen, "disk");
    const int   diskFd = disk ? openDiskFile() : -1;
    if (disk && diskFd < 0) {
        if (savedDriverName) setenv("SDL_AUDIODRIVER", savedDriverName, 1);
        SDLAudio_QuitSubsystem();   // a later start with another driver starts afresh
        errorCode = SDLAudio_DiskFileRefused;
        return -1;
    }

    SDL_AudioSpec want = {}, have = {};
    want.freq = *mixrate <= 0 ? 0 : *mixrate < kSDLAudioLowestRate ? kSDLAudioLowestRate : *mixrate;
    want.format = AUDIO_S16LSB;
    want.channels = uint8_t(*numchannels);
    want.samples = 512;
    want.callback = SDLAudio_AudioCallback;
    device = openDevice(&want, &have, diskFd);

    if (savedDriverName) setenv("SDL_AUDIODRIVER", savedDriverName, 1);

    if (!device) {
        errorCode = SDLAudio_OpenFailed;
        return -1;
    }

    char driverName[64] = {};
    const char *current = SDL_GetCurrentAudioDriver();
    SDL_strlcpy(driverName, current ? current : "", sizeof driverName);
    utilStrUpper(driverName);
    char deviceName[256];
    shownDeviceName(SDL_GetAudioDeviceName(0, 0), deviceName, sizeof deviceName);
    MV_Printf("SDL %s driver on %s", driverName, deviceName);

    *mixrate = have.freq;
    *numchannels = have.channels;
    // SDL converts everything but the rate; a rate of 0 or less would leave the mixer
    // without a step, so it counts as a device that cannot be used.
    if ((have.format & ~SDL_AUDIO_MASK_SIGNED) == 8 || (have.channels != 1 && have.channels != 2) || have.freq <= 0) {
        errorCode = SDLAudio_OpenFailed;
        SDL_CloseAudioDevice(device);
        device = 0;
        return -1;
    }
    initialised = true;
    return 0;
}

void SDLAudio_PCM_Shutdown(void)
{
    if (initialised) SDLAudio_QuitSubsystem();
}

int32_t SDLAudio_PCM_BeginPlayback(uint8_t *buffer, int32_t buffersize, int32_t numbuffers, void (*service)(void))
{
    if (!initialised) {
        errorCode = SDLAudio_Uninitialised;
        return -1;
    }
    if (playing) SDL_PauseAudioDevice(device, 1);
    ring = PcmRing{buffer, buffersize, numbuffers, 0, 0, service};
    service();
    SDL_PauseAudioDevice(device, 0);
    playing = true;
    return 0;
}

void SDLAudio_PCM_StopPlayback(void)
{
    if (!initialised || !playing) return;
    SDL_PauseAudioDevice(device, 1);
    playing = false;
}

void SDLAudio_PCM_Lock(void)
{
    if (device) SDL_LockAudioDevice(device);
}

void SDLAudio_PCM_Unlock(void)
{
    if (device) SDL_UnlockAudioDevice(device);
}

int32_t SDLAudio_IsValidDriverName(const char *name)
{
    if (!name) return 0;
    for (int32_t i = 0, n = SDL_GetNumAudioDrivers(); i < n; i++)
        if (!strcasecmp(SDL_GetAudioDriver(i), name)) return 1;
    return 0;
}

void SDLAudio_PrintDrivers(void)
{
    MV_Printf("Available audio drivers: ");
    for (int32_t i = 0, n = SDL_GetNumAudioDrivers(); i < n; i++) MV_Printf("%s ", SDL_GetAudioDriver(i));
    MV_Printf("\n");
}

const char *SDLAudio_GetCurrentDriverName(void) { return SDL_GetCurrentAudioDriver(); }
