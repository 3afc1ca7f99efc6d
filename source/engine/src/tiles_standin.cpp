// tiles_standin.cpp: STAND-IN for the palette module's base palettes (see tiles_standin.h).
#include "tiles_standin.h"

static uint8_t standinPalette0[768];
uint8_t       *basePalettes[256] = {standinPalette0};
