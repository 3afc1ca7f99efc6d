// lighting.h: the game's dynamic lighting on the shade and palette bytes of sectors, walls
// and sprites: flashes that fade back, flickers and glows of sectors, scrolling floors,
// ceilings and walls, and dimming. The level reset makes the 25 flicker patterns from the
// random generator, so the random sequence after a load depends on it.
#pragma once
#include <cstdint>

constexpr int32_t kMaxFlashes        = 2000;
constexpr int32_t kFlickerPatterns   = 25;
constexpr int32_t kMaxFlickers       = 100;
constexpr int32_t kMaxGlows          = 50;
constexpr int32_t kMaxFlows          = 375;

enum : uint8_t { kFlashFloor = 1, kFlashWall = 2, kFlashCeiling = 3, kFlashSprite = 4, kFlashFade = 0x80 };
enum : int32_t { kFlashFull = 0x40, kFlashGradual = 0x80 };

struct FlashEntry {
    int16_t index;
    int16_t next;    // next in the active list, -1 last
    uint8_t type;
    int8_t  shade;   // the shade before the flash
};
static_assert(sizeof(FlashEntry) == 6);
struct Flicker {
    int16_t  amount, sector;
    uint32_t pattern;
};
struct Glow {
    int16_t step, counter, sector, period;
};
struct Flow {
    int16_t index, mode;   // mode 0 floor, 1 ceiling, 2 and 3 a wall moving one way or the other
    int32_t x, y, vx, vy, wrapX, wrapY;
};

extern uint32_t   nFlickerPatterns[kFlickerPatterns];
extern int16_t    nFlickerCount, nGlowCount, nFlowCount, nFlashCount;
extern int16_t    nFlashFreeStack[kMaxFlashes];
extern int16_t    nFlashFreeCount;
extern int16_t    nFlashFirst;   // first entry of the active list, -1 none
extern int16_t    nFlashLast;    // last entry, -1 none
extern int16_t    bFlickerTic, nGlowTic;
extern int16_t    nFlashDepth;   // how many sector levels a flash spreads through
extern FlashEntry Flashes[kMaxFlashes];
extern Flicker    Flickers[kMaxFlickers];
extern Glow       Glows[kMaxGlows];
extern Flow       Flows[kMaxFlows];

// Level reset: no flickers, glows, flows or flashes; new flicker patterns.
void InitLights(void);
// flags: kFlashFull, kFlashGradual, the spreading depth from bit 8 (0 for a caller).
void AddFlash(int32_t sector, int32_t x, int32_t y, int32_t z, int32_t flags);
void UndoFlashes(void);
void AddFlicker(int32_t sector, int32_t amount);
void AddGlow(int32_t sector, int32_t period);
// Modes 0 and 1 take a sprite (the flow runs on its sector, in its direction); 2 and 3 a wall.
void AddFlow(int32_t index, int32_t speed, int32_t mode);
void UpdateLights(void);
void DimSector(int32_t sector);
void DarkenAllSectors(void);
