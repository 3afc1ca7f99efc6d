// hitscan.h: the instant-hit query: the first wall, ceiling, floor or sprite a ray meets,
// followed through portals and room-over-room links.
#pragma once
#include <cstdint>

#include "world.h"

// What a trace hit: a wall (wall >= 0), a sprite (sprite >= 0) or a plane of sector
// (both -1). sector is -1 when nothing was hit.
struct HitInfo {
    int32_t x, y, z;
    int16_t sprite, wall, sector;
};

// Ray legs through room-over-room planes before the trace gives up: links that form a
// cycle would otherwise pass the ray around for ever.
constexpr int32_t kHitscanMaxLegs = 64;

// 0 with hit filled; -1 (sprite, wall, sector -1, the point untouched) for a sector
// outside the map.
int32_t clipHitscan(const Vec3 *pos, int16_t sector, int32_t vx, int32_t vy, int32_t vz, HitInfo *hit,
                    uint32_t cliptype);
// The ray against a ceiling (side -1) or floor (side +1) of sector, flat or sloped, outside
// the game's mode. 1 when the plane is sloped on a first wall of no length. With a clip-map
// shape placed (shape >= 0), a hit on the shape records shapeSprite instead of the sector.
int32_t clipHitscanPlane(const Vec3 *pos, int16_t sector, HitInfo *hit, int32_t vx, int32_t vy, int32_t vz,
                         uint16_t flags, int16_t slope, int32_t z, int32_t side, int32_t shape = -1,
                         int16_t shapeSprite = -1);
// 1 when the ray from (x, y, z) hits the face sprite nearer than (hit.x, hit.y) by at
// least bias; writes only the point.
int32_t clipHitscanFaceSprite(const SpriteRecord *spr, int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy,
                              int32_t vz, HitInfo *hit, int32_t bias);
