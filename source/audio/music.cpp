// music.cpp: the MUSIC front end over the MIDI player and the MIDI rows of the driver table.
#include "music.h"

#include "driver.h"
#include "midi.h"
#include "multivoc.h"

namespace {

// Static storage, so the pointer passed to the driver's init and then to MIDI_SetMidiFuncs stays
// valid after startDriver returns.
MidiCallbacks callbacks;
// The detail behind the last MUSIC_Warning or MUSIC_Error; MUSIC_ErrorString reads it.
int32_t       musicErrorCode = MUSIC_Ok;

constexpr int32_t kFallbackDriver = 2;   // "AdLib OPL3 emulation"

// Returns -1 without handing the callbacks to the player when the driver's init fails, and without
// ending the printed line, so a following "failed!" lands after the driver name.
int32_t startDriver(int32_t driver)
{
    AudioDriver_SetMIDIIndex(driver);
    MV_Printf("%s", AudioDriver_GetName(driver));
    if (AudioDriver_MIDI_Init(&callbacks) != 0) return -1;
    MV_Printf("\n");
    MIDI_SetMidiFuncs(&callbacks);
    return 0;
}

}   // namespace

int32_t MUSIC_Init(int32_t driver)
{
    // With -2, the requested-driver step is skipped and only the fallback is tried.
    if (driver != -2) {
        MV_Printf("Initializing MIDI driver: ");
        if (driver < 0 || driver > 5) {
            MV_Printf("failed!\n");
            musicErrorCode = MUSIC_MidiError;
            return MUSIC_Error;
        }
        if (AudioDriver_IsMIDISupported(driver)) {
            if (startDriver(driver) == 0) return MUSIC_Ok;
        } else {
            MV_Printf("%s MIDI output not supported!\n", AudioDriver_GetName(driver));
        }
    }
    // A requested driver that is unsupported or fails to start also ends up here, so it can take
    // up to three init attempts.
    for (int32_t attempt = 0; attempt < 2; attempt++) {
        MV_Printf("Initializing MIDI driver: ");
        if (startDriver(kFallbackDriver) == 0) return MUSIC_Ok;
    }
    MV_Printf("failed!\n");
    musicErrorCode = MUSIC_MidiError;
    return MUSIC_Error;
}

int32_t MUSIC_Shutdown(void)
{
    MIDI_StopIfLoaded();
    musicErrorCode = MUSIC_Ok;
    return MUSIC_Ok;
}

int32_t MUSIC_PlaySong(const uint8_t *song, int32_t length, int32_t loopflag)
{
    musicErrorCode = MUSIC_Ok;
    // A rejected song is a warning, not an error; MUSIC_ErrorString then reports the MIDI error.
    if (MIDI_PlaySong(song, length, loopflag) != 0) {
        musicErrorCode = MUSIC_MidiError;
        return MUSIC_Warning;
    }
    return MUSIC_Ok;
}

int32_t MUSIC_StopSong(void)
{
    MIDI_StopIfLoaded();
    return MUSIC_Ok;
}

void    MUSIC_Pause(void) { MIDI_PauseSong(); }
void    MUSIC_Continue(void) { MIDI_ContinueSong(); }
int32_t MUSIC_GetVolume(void) { return MIDI_GetVolume(); }

void MUSIC_SetVolume(int32_t volume)
{
    // Clamped to 0..255: for example, 300 becomes 255 and -5 becomes 0.
    MIDI_SetVolume(volume < 0 ? 0 : volume > 255 ? 255 : volume);
}

void MUSIC_SetLoopFlag(int32_t loopflag) { MIDI_SetLoopFlag(loopflag); }

const char *MUSIC_ErrorString(int32_t code)
{
    if (code == MUSIC_Warning || code == MUSIC_Error) code = musicErrorCode;
    switch (code) {
    case MUSIC_Ok: return "Music ok.";
    case MUSIC_MidiError: return "Error playing MIDI file.";
    default: return "Unknown Music error code.";
    }
}

void MUSIC_Update(void) {}
