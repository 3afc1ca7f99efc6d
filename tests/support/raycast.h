// raycast.h: a floating-point ray caster through maps of convex sectors, the reference of
// the renderer's frames and of hitscan: the first wall, ceiling or floor a ray meets.
#pragma once
#include <cstdint>

enum class RayHitKind { Nothing, Wall, Ceiling, Floor };

struct RayHit {
    RayHitKind kind = RayHitKind::Nothing;
    int32_t    wall = -1, sector = -1;   // the wall hit, and the sector the hit lies in
    double     x = 0, y = 0, z = 0;      // the hit point
    double     along = 0;                // the wall crossing's fraction along the wall
    double     zAtWall = 0;              // the ray's height where it met the last wall it crossed
};

// From (ex, ey, ez) in sector along (dx, dy, dz) (z in z units, growing downward). A
// portal stops the ray when the ray's height there lies outside the neighbour's heights.
// With throughLinks, a ceiling or floor that belongs to a room-over-room group lets the ray
// on into the room beyond it (the sector of the group's other side that holds the point).
RayHit rayCast(double ex, double ey, double ez, double dx, double dy, double dz, int32_t sector,
               bool throughLinks = false);
