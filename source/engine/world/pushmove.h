// pushmove.h: pushing a body that overlaps walls back out of them.
#pragma once
#include <cstdint>

#include "world.h"

// 0 when the body is clear of the walls that block it; -1 for an invalid sector, when 32
// pushes did not free it, or (current mode) when it ended in no sector. With newList 0
// the passes walk the sector list the previous clip query left.
int32_t clipPushMove(Vec3 *pos, int16_t *sector, int32_t walldist, int32_t ceildist, int32_t flordist,
                     uint32_t cliptype, uint8_t newList);
