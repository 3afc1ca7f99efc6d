// mainmenu.h: the main menu between games (five picture entries over a burning background),
// the fire background every menu screen draws first, the sound options screen, and the
// menu's own random-bit generator.
#pragma once
#include <cstdint>

#include "servicetable.h"

enum : int32_t {
    kMenuQuit = 0, kMenuNewGame = 1, kMenuLoadGame = 2, kMenuLevelZero = 3, kMenuTimedOut = 9,
    kMenuBackToGame = -1,
};
constexpr int32_t kMenuEntries = 5, kMenuIdleTicks = 2400;

extern int32_t nMenuTimeout;          // engine tick at which the idle menu starts the demo
extern int32_t nMenuZoom;             // 16.16 zoom of the entry pictures
extern int16_t MenuEntryEnabled[kMenuEntries];
extern const int32_t MenuHotKeys[kMenuEntries + 1];
extern uint32_t nMenuRandomState;
extern int32_t  nMenuRandomCount;

// 0 quit, 1 new game, 2 load game, 3 level 0, 9 idle (the attract demo), -1 back to the game
// (inGame only). The slot a slot screen chose is in nSaveSlot; a cancelled one leaves it as it was.
int32_t RunMainMenu(int32_t inGame);
void    ResetMenuTimeout(void);
// The shade of a selected picture: a pulse through -32..31 every 128 ticks.
int8_t  MenuPulseShade(void);
// The entry pictures grow in again with their sound (nothing calls it).
void    RestartMenuAnimation(void);
void    EditSoundOptions(void);

int32_t  MenuRandomBit(void);
uint32_t MenuRandom32(void);

// --- the fire background --------------------------------------------------------------------
enum : int16_t { kFirePageA = 4092, kFirePageB = 4093 };
constexpr int32_t kFireWidth = 320, kFireHeight = 80;
constexpr uint8_t kFireCold = 96, kSparkColour = 175;

struct MenuSpark {
    int32_t down;       // scan the logo column from the top (1) or from the bottom (0)
    int32_t velocity;   // 16.16 columns a frame
    int32_t x;          // 16.16 column
};
struct MenuBackground {
    int32_t   ready;
    int16_t   logoTile;
    int32_t   left, right, top, bottom;   // the logo's bounds on the fire pages
    MenuSpark sparks[5];
    int32_t   firePage;                   // the page computed this frame
};
extern MenuBackground menuBackground;

// Clears the screen, draws one frame of fire, the logo and the torches, and takes at least 4
// engine ticks.
void DrawMenuBackground(void);
// One step of the fire from page `source` into `destination` (both 320 x 80, column-major).
void StepMenuFire(const uint8_t *source, uint8_t *destination);
// Start the background afresh at its next use (tests, and after the tile cache was reset).
void ResetMenuBackground(void);
// Where the generator's seed comes from (the high-resolution counter; tests fix it).
#define MENU_SEED_COUNTER_ENTRIES(X) X(uint64_t, menuSeedCounter, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(MenuSeedCounter, MENU_SEED_COUNTER_ENTRIES)

// --- sounds the menu screens make (tests record them) -------------------------------------------
#define MENU_SOUND_OP_ENTRIES(X)                                                                            \
    X(void, playStatic, (int32_t staticSound), kServiceFilled)   /* a static sound on the local channel */     \
    X(void, playSound, (int32_t sound), kServiceFilled)          /* a sound by number, likewise */             \
    X(void, stopAll, (void), kServiceFilled)                                                                 \
    X(void, stopLocal, (void), kServiceFilled)                                                               \
    X(int32_t, localSound, (void), kServiceFilled)               /* the local channel's sound, -1 none */      \
    X(void, resetLocalVolume, (void), kServiceFilled)                                                        \
    X(void, setMusicVolume, (int32_t volume), kServiceFilled)                                                \
    X(void, setEffectsVolume, (int32_t volume), kServiceFilled)
DZ_SERVICE_TABLE(MenuSoundOps, MENU_SOUND_OP_ENTRIES)
extern MenuSoundOps menuSounds;
void SetDefaultMenuSounds(void);
