// music.h: the MUSIC front end: chooses and starts a MIDI driver of the driver table
// (falling back to the OPL3 emulation) and forwards song and volume calls to the player.
#pragma once
#include <cstdint>

enum MusicError : int32_t {
    MUSIC_Warning = -2,
    MUSIC_Error = -1,
    MUSIC_Ok = 0,
    MUSIC_MidiError = 1,
};

int32_t     MUSIC_Init(int32_t driver);   // 0..5 of the driver table, or -2 for automatic
int32_t     MUSIC_Shutdown(void);
int32_t     MUSIC_PlaySong(const uint8_t *song, int32_t length, int32_t loopflag);
int32_t     MUSIC_StopSong(void);
void        MUSIC_Pause(void);
void        MUSIC_Continue(void);
int32_t     MUSIC_GetVolume(void);
void        MUSIC_SetVolume(int32_t volume);
void        MUSIC_SetLoopFlag(int32_t loopflag);
const char *MUSIC_ErrorString(int32_t code);
void        MUSIC_Update(void);   // nothing to do: the driver's renderer drives the player
