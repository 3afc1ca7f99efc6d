// worldhooks.cpp: the seams of the world machinery and its static-sound helpers.
#include "worldhooks.h"

#include "sound.h"

static void playAtXYZ(int32_t sound, int32_t x, int32_t y, int32_t z, int32_t sector)
{
    PlayFXAtXYZ(int16_t(sound), x, y, z, sector);
}

// The status line connects its messages at start-up.
WorldHooks worldHooks = {playAtXYZ, StopSpriteSound, nullptr};

static int32_t staticNumber(int32_t i)
{
    return i >= 0 && i < kStaticSoundCount ? StaticSounds[i] : -1;
}

void PlayStaticAtSprite(int32_t staticSound, int32_t sprite)
{
    const int32_t n = staticNumber(staticSound);
    if (n >= 0) PlayFX2(int16_t(n), sprite);
}

void PlayStaticAtXYZ(int32_t staticSound, int32_t x, int32_t y, int32_t z, int32_t sector)
{
    const int32_t n = staticNumber(staticSound);
    if (n >= 0 && worldHooks.playFXAtXYZ) worldHooks.playFXAtXYZ(n, x, y, z, sector);
}
