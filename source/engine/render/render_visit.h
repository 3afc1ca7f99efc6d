// render_visit.h: the sector visit of the 3D pass: wall scans (walls clipped to the view
// with their columns and depths), bunches of adjacent scans, the wall-in-front rule, the
// view-sprite list and the visited and automap bits.
#pragma once
#include <cstdint>

#include "map.h"
#include "world.h"

// A sector is scanned once per pass and each wall gives at most one scan, so with a slot
// per wall a map whose sectors own their walls never fills the list (the visit still
// checks); the one more at the top is left to wall-aligned sprites.
constexpr int32_t kMaxWallScans = kMaxWalls + 1;
constexpr int32_t kSectorQueueSize = 256;

// Wall scans, by scan index.
extern int16_t scanWall[kMaxWallScans];
extern int16_t scanSector[kMaxWallScans];
extern int32_t scanX1[kMaxWallScans], scanX2[kMaxWallScans];             // view columns, inclusive
extern int32_t scanDepth1[kMaxWallScans], scanDepth2[kMaxWallScans];     // clipped depths, >= 256
extern int32_t scanViewX1[kMaxWallScans], scanViewY1[kMaxWallScans];     // first point (lateral, depth)
extern int32_t scanViewX2[kMaxWallScans], scanViewY2[kMaxWallScans];     // second point
extern int16_t scanNext[kMaxWallScans];                                  // -1 at a bunch's end
extern int16_t numscans;

extern int16_t bunchStartScan[kMaxWallScans], bunchEndScan[kMaxWallScans];
extern int16_t bunchCount;

extern uint8_t visitedSectorBits[4096 / 8];
extern int16_t scanSectorQueue[kSectorQueueSize];
// The automap bits (map.h) are written while automapEnabled is set.
extern int32_t automapEnabled;        // the game's switch
extern int32_t scanSpritesEnabled;    // 1: the visit collects sprites

// Layered (room-over-room) drawing state at its idle values outside layered drawing.
extern int32_t layeredScanActive;
extern int32_t layerLinkedMode;
extern int32_t layerLinkedWallSeen;
extern int32_t layerLevel;            // 8: no layer being drawn
extern int32_t layerDirection;
extern int32_t layerGroup;

// Adds the scans, bunches and sprites of a valid sector and of the sectors right behind
// the portals the camera stands almost on.
void    classicVisitSector(int16_t sector);
// Clips the view-space segment (x1, y1)-(x2, y2) to the view; 1 and the columns and depths
// when part of it shows, else 0 with the outputs untouched.
int32_t classicProjectSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *sx1, int32_t *depth1,
                              int32_t *sx2, int32_t *depth2);
// 1 when scanB's wall is in front of scanA's, 0 when scanA's is, -1 when one lies on the
// other's line, -2 when each crosses the other's line.
int32_t classicWallInFront(int32_t scanA, int32_t scanB);
// 1 when the view-sprite list is full, else 0.
int32_t classicAddViewSprite(int16_t sprite, int16_t sector);

static inline int32_t renderBitTest(const uint8_t *bits, int32_t n) { return (bits[n >> 3] >> (n & 7)) & 1; }
static inline void renderBitSet(uint8_t *bits, int32_t n) { bits[n >> 3] |= uint8_t(1 << (n & 7)); }
