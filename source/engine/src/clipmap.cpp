// clipmap.cpp: the clip-map hooks of the clip queries. Until clip maps can be loaded the
// shape table is empty: nothing is claimed and there is no shape to place.
#include "clipmap.h"

int32_t clipMapClaimSprite(int16_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t clipMapNextShape(int16_t, int32_t) { return -1; }
