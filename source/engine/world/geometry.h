// geometry.h: small integer geometry used everywhere: square roots, angles, rotation,
// the closest point of a wall and approximate distances. Table-driven, no floating point.
#pragma once
#include <cstdint>

#include "world.h"

int32_t mathSqrt(uint32_t n);          // the form of the compatibility mode
int32_t mathSqrtShifted(uint32_t n);   // the shift-table form, whatever the mode
int32_t mathSqrtOld(uint32_t n);       // the game's form, whatever the mode
int32_t mathGetAngle(int32_t dx, int32_t dy);       // 0..2047
int32_t mathGetAngleQ16(int32_t dx, int32_t dy);    // 16.16, 0..2048 * 65536 - 1
void    mathRotatePoint(int32_t pivotX, int32_t pivotY, int32_t x, int32_t y, int32_t angle, Vec2 *out);

void    wallClosestPoint(int32_t x, int32_t y, int16_t wall, Vec2 *out);
int32_t wallGetDistance(int32_t x, int32_t y, int16_t wall);   // |dx| + |dy| to the closest point
int32_t wallGetDistancePoint(int32_t x, int32_t y, int16_t wall, Vec2 *out);
int32_t wallFacesPoint(int32_t x, int32_t y, int16_t wall);

// The camera mirrored in a wall's line for the renderer's mirror pass.
void renderPrepareMirror(int32_t x, int32_t y, int32_t z, int32_t angle16, int32_t horizon, int16_t wall,
                         int32_t *outX, int32_t *outY, int32_t *outAngle16);

int32_t mathDistance2D(int32_t dx, int32_t dy);
int32_t mathDistance3D(int32_t dx, int32_t dy, int32_t dz);
int32_t mathPointDistance2D(const Vec2 *a, const Vec2 *b);
int32_t mathPointDistance3D(const Vec3 *a, const Vec3 *b);
