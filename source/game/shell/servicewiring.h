// servicewiring.h: the services of lower modules connected to the modules above them that
// provide them, as the program's start-up does: the player's (sounds, palette, lighting, view,
// keys), the sound listener's (the view camera), the sequences' (screen tiles, camera) and the
// screens' share of the tic, the level start and the music fade.
#pragma once
#include <cstdint>

// Fills the entries of playerServices, soundListener, seqServices and screenServices that the
// program fills at start-up (the status bar and the game flow connect their own).
void ConnectGameServices(void);
// The screenServices part of it: the screens' share of the tic, the level start and the music.
void ConnectScreenServices(void);
// The static sound of that name (the first of two with one name), -1 none.
int32_t StaticSoundIndex(const char *name);
