// palfx.h: the game's palette lookups and the state its palette effects share: the twelve
// lookup files that give sectors their lighting styles, the background colour, the tint
// state and the waits between fade steps.
#pragma once
#include <cstdint>

#include "viewstate.h"   // nTorchState

extern int16_t nBackgroundColor;   // darkest entry of base palette 0
extern int16_t nTintMagnitude, nTintDecayDelay;
extern int32_t nTintRed, nTintGreen, nTintBlue;
extern int32_t bPaletteGreen;     // snake camera: everything green
extern uint8_t aFadePalette[768]; // the palette file LoadPaletteFile read, 8-bit values
extern const char *const kPaletteFileNames[16];

extern const char *const kRemapFileNames[12];

// Sets 64 shades and loads the lookup files; 1, or 0 at the first that cannot be read.
int32_t LoadRemapTables(void);
void    FindDarkestColor(int32_t palette);
void    ResetGamePalette(void);
// Palette file n (1..16) into aFadePalette: n - 1, or -2 (outside, missing or short).
int32_t LoadPaletteFile(int32_t n);
// A coloured flash on the shown palette, and its decay (one call every tic).
void    AddPaletteTint(int32_t r, int32_t g, int32_t b);
void    DecayPaletteTint(void);
// One step of the shown palette towards the target; the channels that still differed.
int32_t StepPaletteFade(void);
void    BlackPalette(void);
void    FadeInPalette(void);
void    FadeInFromBlack(void);
void    FadeOutToBlack(int32_t withMusic);
void    FadeUpToWhite(void);
// The palette number drawn for p under the snake camera or the lit torch.
int32_t RemapPaletteNumber(int32_t p);
int32_t IsPaletteRemapped(void);
// Waits n engine ticks, pumping events; the second only once the game timer runs.
void    WaitTics(int32_t n);
void    MaybeWaitTics(int32_t n);
