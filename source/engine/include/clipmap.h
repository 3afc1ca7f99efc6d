// clipmap.h: the clip queries' hooks into clip maps (collision shapes of chosen tiles made
// of small sector groups). No clip map is loaded yet, so no sprite is ever claimed and
// no shape is ever placed: the queries clip every sprite by its own kind.
#pragma once
#include <cstdint>

// 1 when a clip map takes over the sprite (and lists it for the clip-map pass), else 0.
int32_t clipMapClaimSprite(int16_t sprite, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
// The next shape of the sprite's tile after previous (-1 starts), negative when none.
int32_t clipMapNextShape(int16_t sprite, int32_t previous);
