// tiles_standin.cpp: STAND-IN for the palette module's base palettes (see tiles_standin.h).
// Weak, so the palette module's own definition replaces it without a clash; remove this file
// and tiles_standin.h once the palette module is in.
#include "tiles_standin.h"

static uint8_t                  standinPalette0[768];
__attribute__((weak)) uint8_t *basePalettes[256] = {standinPalette0};
