// worldhooks.h: where the world's machinery reaches modules that come later: positioned
// sounds, stopping a sprite's sound and the status line. Null: nothing happens.
#pragma once
#include <cstdint>

#include "servicetable.h"

#define WORLD_HOOK_ENTRIES(X)                                                                        \
    X(void, playFXAtXYZ, (int32_t sound, int32_t x, int32_t y, int32_t z, int32_t sector), kServiceFilled) \
    X(void, stopSpriteSound, (int32_t sprite), kServiceFilled)                                       \
    X(void, showMessage, (int32_t ticks, const char *text), kServiceFilled)
DZ_SERVICE_TABLE(WorldHooks, WORLD_HOOK_ENTRIES)
extern WorldHooks worldHooks;

// Static sound i (an index into StaticSounds) at a sprite, or at a fixed point.
void PlayStaticAtSprite(int32_t staticSound, int32_t sprite);
void PlayStaticAtXYZ(int32_t staticSound, int32_t x, int32_t y, int32_t z, int32_t sector);
