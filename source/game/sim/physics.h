// physics.h: the rules every moving sprite goes through: gravity (slower under water), the
// push of a floor current, and the player's landing on a sunk or linked floor.
#pragma once
#include <cstdint>

// Updates the sprite's zvel and returns it.
int32_t ApplyGravity(int32_t sprite);
// Adds the sector's floor current to (vx, vy): factor 8 on the floor, 16 above it when the
// current reaches up (angle bit 0x800), nothing above it otherwise.
void    ApplyFloorCurrent(int32_t sector, int32_t z, int32_t *vx, int32_t *vy);
// Puts a player that sank below a floor back on it, stepping up onto a near floor within
// 5120; 0 when nothing changed, else 0x20000 (a sector floor) or 0xC000 (a sprite).
int32_t CheckFloorLanding(int32_t sprite);
