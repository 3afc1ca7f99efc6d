// sector.h: ceiling and floor heights (flat and sloped planes), which sector holds a
// point, following a moving point from sector to sector, and sector-level placement.
#pragma once
#include <cstdint>

#include "world.h"

// --- heights -----------------------------------------------------------------
int32_t sectorGetSlopedFloorZ(const SectorRecord *sec, int32_t x, int32_t y);
int32_t sectorGetSlopedCeilingZ(const SectorRecord *sec, int32_t x, int32_t y);
int32_t sectorGetFloorZAt(const SectorRecord *sec, int32_t x, int32_t y);
int32_t sectorGetCeilingZAt(const SectorRecord *sec, int32_t x, int32_t y);
void    sectorGetZsAt(const SectorRecord *sec, int32_t x, int32_t y, int32_t *ceiling, int32_t *floor);
void    sectorSetSlope(int32_t sector, int32_t which, int16_t slope);   // which: 0 ceiling, else floor
void    sectorAlignFloorSlope(int16_t sector, int32_t x, int32_t y, int32_t z);
void    sectorAlignCeilingSlope(int16_t sector, int32_t x, int32_t y, int32_t z);

// --- membership ----------------------------------------------------------------
int32_t sectorContainsPoint(int32_t x, int32_t y, int16_t sector);   // 1 in, 0 out, -1 bad sector
int32_t sectorLoopOfWall(int16_t sector, int16_t wall);              // 0 the outer loop, -1 not its wall
// 0 when inside; else the least |dx| + |dy| to the sector's walls, with that point.
int32_t sectorClosestPoint(int32_t x, int32_t y, int32_t sector, Vec2 *out);

void sectorUpdate(int32_t x, int32_t y, int16_t *sector);
void sectorUpdateNearby(int32_t x, int32_t y, int16_t *sector, int32_t startLimit, int32_t neighborLimit);
// Skips every sector whose bit (bit s & 7 of byte s >> 3) is set.
void sectorUpdateExcluding(int32_t x, int32_t y, int16_t *sector, const uint8_t *excluded);
// 4096 + s starts at s and accepts it without the height test.
void sectorUpdateZ(int32_t x, int32_t y, int32_t z, int16_t *sector);
void sectorUpdateZNearby(int32_t x, int32_t y, int32_t z, int16_t *sector, int32_t startLimit,
                         int32_t neighborLimit);

// --- placement -----------------------------------------------------------------
int32_t sectorFindSharedWall(int16_t sector1, int16_t sector2);
// plane 1 floor, else ceiling; direction 1 below (greater z), else above.
int32_t sectorNeighborByZ(int16_t sector, int32_t z, int16_t plane, int16_t direction);
void    sectorSetFirstWall(int16_t sector, int16_t wall);
