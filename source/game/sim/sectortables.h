// sectortables.h: the game's own per-sector tables beside the map's sector records:
// water, floor currents, hurting floors, sunk floors, water surfaces linked above and
// below, and the water ambience. The game handles maps of at most 1024 sectors.
#pragma once
#include <cstdint>

constexpr int32_t kMaxGameSectors = 1024;

enum : uint16_t {
    kSectCurrentAngle = 0x07FF,   // direction of the floor current (0x800 also acts above the floor)
    kSectCurrentAbove = 0x0800,
    kSectBob          = 0x0010,
    kSectSnap         = 0x1000,
    kSectUnderwater   = 0x2000,
    kSectHurts        = 0x4000,
    kSectTrigger      = 0x8000,
};

extern uint16_t SectFlag[kMaxGameSectors];
extern int16_t  SectSpeed[kMaxGameSectors];
extern int16_t  SectDamage[kMaxGameSectors];
extern int32_t  SectDepth[kMaxGameSectors];
extern int32_t  SectAbove[kMaxGameSectors];
extern int32_t  SectBelow[kMaxGameSectors];
extern int16_t  SectSoundSect[kMaxGameSectors];
extern int16_t  SectSound[kMaxGameSectors];

// Every entry to its set-up value (0, or -1 for the links and the ambience).
void InitSectorTables(void);
// The sector is one the tables hold (0..1023).
inline bool IsGameSector(int32_t sector) { return sector >= 0 && sector < kMaxGameSectors; }
