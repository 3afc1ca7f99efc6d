// move.h: the one clipped move every moving thing of the game goes through (with the vertical
// step that follows water and open space through the sector links, hurting floors and floor
// currents), and the helpers creatures share to face, chase and find their targets.
#pragma once
#include <cstdint>

#include "servicetable.h"

// Move results: the low 16 bits are the horizontal hit code (0x8000 | wall, 0xC000 | sprite).
enum : int32_t { kMoveHitCeiling = 0x10000, kMoveHitFloor = 0x20000 };

// Moves by (dx, dy) in map units << 14 and dz; floorDist is the floor distance of the clip
// and the highest step up. ceilDist is not used.
int32_t MoveSpriteClipped(int32_t sprite, int32_t dx, int32_t dy, int32_t dz, int32_t ceilDist, int32_t floorDist,
                          uint32_t clipMask);
// The vertical step alone (floorDist is not used).
int32_t MoveSpriteZ(int32_t sprite, int32_t dz, int32_t height, int32_t floorDist, int32_t wallDist);
// The sectors whose walls lie within range of (x, y), flooding out from sector.
void    CollectNearSectors(int32_t x, int32_t y, int32_t range, int32_t sector);
int32_t MoveByVelocity(int32_t sprite);
// As MoveByVelocity, but a creature will not walk off a ledge higher than 15360, into water,
// over a linked water surface or onto a hurting floor: it turns away and 0 is returned.
int32_t MoveByVelocityOnLedge(int32_t sprite);

// Turns sprite to face target; the distance between them, -1 when either is negative.
int32_t PlotCourseToSprite(int32_t sprite, int32_t target);
// The first player (in player order) the seeker sees within range (< 0: 25600, else << 8);
// a negative seeker is -seeker and is not turned.
int16_t FindPlayerInSight(int32_t seeker, int32_t range);
// The homing flight of wasps, the snake and homing bullets; target -1 flies straight on.
int32_t AngleChase(int32_t sprite, int32_t target, int32_t speed, int32_t liftAngle, int32_t turnLimit);
int32_t GetAngleToSprite(int32_t a, int32_t b);
int32_t GetPitchToSprite(int32_t a, int32_t heightOffset, int32_t b, int32_t bias);
// The angle a wall faces (its direction plus a quarter turn); the wall part of a hit code.
int32_t GetWallNormal(int32_t wall);
// A target that can no longer be hit (neither blocking nor hittable) becomes -1.
int16_t ValidateTarget(int16_t *target);

// Velocity from the sprite's angle.
extern int16_t nWaspSpeedShift;        // set by the wasps
extern int16_t nQueenHeadSpeedShift;   // set by the queen's head
void SetVelocityFromAngle(int32_t sprite);
void SetVelocityFromAngleShift(int32_t sprite, int32_t n);
void SetRoachVelocity(int32_t sprite);
void SetWaspVelocity(int32_t sprite);
void SetQueenHeadVelocity(int32_t sprite);

// Where the move reaches modules that come later: the splash of something entering water or
// a sunk floor, fire catching a sprite on a hurting floor, and the splash sound a player
// hears going under. Null: nothing happens.
#define MOVE_HOOK_ENTRIES(X)                                                          \
    X(void, buildSplash, (int32_t sprite, int32_t sector), kServiceFilled)            \
    X(void, setSpriteOnFire, (int32_t sprite), kServiceFilled)                        \
    X(void, playStaticSoundAtSprite, (int32_t staticSound, int32_t sprite), kServiceFilled)
DZ_SERVICE_TABLE(MoveHooks, MOVE_HOOK_ENTRIES)
extern MoveHooks moveHooks;
constexpr int32_t kStaticSoundBubble = 2;   // "bubble_l"
