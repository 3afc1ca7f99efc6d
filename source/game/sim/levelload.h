// levelload.h: loading a level: the map file, the reset of every game module, and the set-up
// pass that turns the tags of sectors and walls into run chains, channels and objects.
//
// After set-up a sector's or wall's tag holds its run chain + 1 (0: none), a sector's tag2
// its map tag, and every extra -1.
#pragma once
#include <cstdint>

struct LevelStart {
    int32_t x, y, z;
    int16_t angle, sector;
};
extern LevelStart levelStart;          // the start position the map gave
extern LevelStart levelInitialStart;   // copied from it at the end of set-up

// 1 when the level is loaded and set up; 0 for a negative level (after the resets) and for
// a map that cannot be read or that the game cannot hold (logged, the world left empty).
int32_t LoadLevel(int32_t level);
void    SetUpSectorsAndWalls(void);
void    SetUpTaggedWall(int32_t wall, int32_t tag, int32_t tag2);
// The speed factor of a wall tag: 4 per thousand of the tag, 4 below a thousand.
int32_t WallTagSpeed(int32_t tag);
// Loads every tile the level shows, with the frames of animated ones.
void    Precache(void);
