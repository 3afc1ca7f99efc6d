// palfx.h: the game's palette lookups and the state its palette effects share: the twelve
// lookup files that give sectors their lighting styles, the background colour, the tint
// state and the waits between fade steps.
#pragma once
#include <cstdint>

extern int16_t nBackgroundColor;   // darkest entry of base palette 0
extern int16_t nTintMagnitude, nTintDecayDelay;
extern int32_t nTintRed, nTintGreen, nTintBlue;
extern int32_t bPaletteGreen;

extern const char *const kRemapFileNames[12];

// Sets 64 shades and loads the lookup files; 1, or 0 at the first that cannot be read.
int32_t LoadRemapTables(void);
void    FindDarkestColor(int32_t palette);
void    ResetGamePalette(void);
// Waits n engine ticks, pumping events; the second only once the game timer runs.
void    WaitTics(int32_t n);
void    MaybeWaitTics(int32_t n);
