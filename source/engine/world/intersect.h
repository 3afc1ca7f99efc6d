// intersect.h: plan-view crossings of a ray or a segment with a wall segment, carrying
// a height along. The compatibility mode selects 32-bit or 64-bit products.
#pragma once
#include <cstdint>

// The 16.16 fraction along the wall (x3, y3)-(x4, y4) where the ray from (x1, y1) along
// (vx, vy) meets it, -1 when it does not; the point is written only on a hit.
int32_t rayIntersect(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3,
                     int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz);
int32_t rayIntersectOld(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3,
                        int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz);
int32_t rayIntersectTest(int32_t x1, int32_t y1, int32_t z1, int32_t vx, int32_t vy, int32_t vz, int32_t x3,
                         int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz);

// 1 when the segment (x1, y1)-(x2, y2) meets the wall (x3, y3)-(x4, y4), with the point.
int32_t segmentIntersect(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t x3,
                         int32_t y3, int32_t x4, int32_t y4, int32_t *ix, int32_t *iy, int32_t *iz);
