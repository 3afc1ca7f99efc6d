// clipkit.h: floating-point references for the collision tests: distances and crossings
// of segments, a brute-force point-in-sector search, the walk of a straight segment
// through the portals of a map, and sprites placed in one call.
#pragma once
#include <cstdint>
#include <functional>

#include "world.h"

struct ClipKitCross { int32_t wall; double t; };   // wall -1 when nothing is crossed

double clipKitPointSegmentDistance(double px, double py, double ax, double ay, double bx, double by);
// The parameter along a->b (0..1) where it crosses c->d, or -1; false when they are parallel.
double clipKitSegmentCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                           double *along = nullptr);
// Every sector holding (x, y) by the even-odd rule over all its loops; the first of them, -1 none.
int16_t clipKitSectorOf(double x, double y);
// True when (x, y) lies within eps of some wall of the map (ties excluded by the tests).
bool    clipKitNearAnyWall(double x, double y, double eps);

// Walks the segment a->b from sector s through its portals. For each crossing,
// blocked(from, wall) decides whether the wall stops it. Returns the first stopping
// wall, or -1 with *end the sector reached.
int32_t clipKitWalk(double ax, double ay, double bx, double by, int16_t s,
                    const std::function<bool(int16_t, int32_t)> &blocked, int16_t *end);

// Inserts a sprite of tile picnum at (x, y, z) into sector s with the flags and sizes given.
int16_t clipKitSprite(int16_t s, int32_t x, int32_t y, int32_t z, uint16_t flags, int16_t picnum, int32_t ang = 0,
                      uint8_t xscale = 64, uint8_t yscale = 64, uint8_t clipdist = 0);
