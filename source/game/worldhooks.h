// worldhooks.h: where the world's machinery reaches modules that come later: positioned
// sounds, stopping a sprite's sound, the status line and the bullets that traps fire.
// Null: nothing happens (a bullet hook that is null fails, so the trap does not fire).
#pragma once
#include <cstdint>

struct WorldHooks {
    void (*playFXAtXYZ)(int32_t sound, int32_t x, int32_t y, int32_t z, int32_t sector);
    void (*stopSpriteSound)(int32_t sprite);
    void (*showMessage)(int32_t ticks, const char *text);
    // kind << 16 | record, with the bullet's sprite in the low 16 bits; -1 when none was made.
    int32_t (*buildBullet)(int32_t sprite, int32_t type, int32_t a, int32_t b, int32_t c, int32_t angle,
                           int32_t target, int32_t d);
};
extern WorldHooks worldHooks;

// Static sound i (an index into StaticSounds) at a sprite, or at a fixed point.
void PlayStaticAtSprite(int32_t staticSound, int32_t sprite);
void PlayStaticAtXYZ(int32_t staticSound, int32_t x, int32_t y, int32_t z, int32_t sector);
