// neartag.h: what a point faces within a range: the nearest tagged wall, neighbouring
// sector and sprite along an angle, for switches and doors.
#pragma once
#include <cstdint>

// Search flags: 1 accepts a non-zero tag, 2 a non-zero tag2, 4 leaves sprites out. The
// filter, when given, skips every sprite for which it answers non-zero.
void mapNearTag(int32_t x, int32_t y, int32_t z, int16_t sector, int16_t angle, int16_t *outSector, int16_t *outWall,
                int16_t *outSprite, int32_t *outDistance, int32_t range, uint32_t flags,
                int32_t (*filter)(int32_t sprite));
