// render_alpha.h: an alpha (0 opaque .. 1 invisible) turned into a translucency bit, a
// reverse bit and a blend-table number, for sprites and screen tiles when alpha tables exist.
#pragma once
#include <cstdint>

// Sets translucentBit (and reverseBit for the upper half) in flags and the table in blend
// when the alpha needs one. Returns 0 when the item is drawn, reverseBit when it is not.
int32_t classicAlphaToBlend(uint32_t *flags, uint8_t *blend, uint32_t translucentBit, float alpha, uint32_t reverseBit);
