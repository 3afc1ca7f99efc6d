// shellstandins.h: weak stand-ins for what the status bar module and the cvar module
// provide; their own definitions replace these once they are linked in.
#pragma once
#include <cstdint>

#include "gamecvars.h"

// Shows a line on the status area for that many engine ticks.
void status_ShowMessage(const char *text, int32_t ticks);

// Bullets and grenades (the weapons module): a bullet fired by a sprite, sprite | bullet << 16
// or -1; target is a sprite + 10000 or a vertical aim. SetBulletTarget makes it home on a sprite.
int32_t BuildBullet(int32_t sprite, int32_t type, int32_t xOffset, int32_t yOffset, int32_t zOffset, int32_t angle,
                    int32_t target, int32_t multiplier);
void    SetBulletTarget(int32_t bullet, int32_t sprite);

// Objects (the world objects module): the sprite made an object of that type.
int32_t BuildObject(int32_t sprite, int32_t type, int32_t tag2);
