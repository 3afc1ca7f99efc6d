// sectortables.cpp: the game's per-sector tables.
#include "sectortables.h"

uint16_t SectFlag[kMaxGameSectors];
int16_t  SectSpeed[kMaxGameSectors];
int16_t  SectDamage[kMaxGameSectors];
int32_t  SectDepth[kMaxGameSectors];
int32_t  SectAbove[kMaxGameSectors];
int32_t  SectBelow[kMaxGameSectors];
int16_t  SectSoundSect[kMaxGameSectors];
int16_t  SectSound[kMaxGameSectors];

// Fills all 1024 slots, not only the sectors of the loaded map; the links and the ambience start
// at -1 because 0 is itself a valid sector or sound.
void InitSectorTables(void)
{
    for (int32_t i = 0; i < kMaxGameSectors; i++) {
        SectFlag[i] = 0;
        SectSpeed[i] = 0;
        SectDamage[i] = 0;
        SectDepth[i] = 0;
        SectAbove[i] = -1;
        SectBelow[i] = -1;
        SectSoundSect[i] = -1;
        SectSound[i] = -1;
    }
}
