// zrange.h: how high and low a body of a given radius may go where it stands: the
// ceiling above and the floor below, each with what it belongs to (0x4000 + sector or
// 0xC000 + sprite).
#pragma once
#include <cstdint>

#include "world.h"

constexpr int32_t kClipMaxBoundSectors = 512;

// The sectors whose planes bound the body in the current pass, and as the first pass
// gathered them.
extern int16_t clipBoundSectors[kClipMaxBoundSectors];
extern int32_t clipBoundSectorCount;
extern int16_t clipFirstBoundSectors[kClipMaxBoundSectors];
extern int32_t clipFirstBoundSectorCount;

void clipGetZRange(const Vec3 *pos, int16_t sector, int32_t *ceilz, int32_t *ceilhit, int32_t *florz,
                   int32_t *florhit, int32_t walldist, uint32_t cliptype);
