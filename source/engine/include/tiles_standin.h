// tiles_standin.h: STAND-IN for the palette module's base palettes, which the tile code's
// BGRA conversion reads; it goes as soon as the palette module is in.
#pragma once
#include <cstdint>

extern uint8_t *basePalettes[256];
