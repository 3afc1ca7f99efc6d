// render_overhead.h: the textured overhead map: the seen sectors' floors and the flat
// sprites in them, seen from above, inside the current view window.
#pragma once
#include <cstdint>

// Draws the map around (x, y), turned so that angle points up, zoom / 16384 pixels per map
// unit; nothing for a zoom of 0 or less. The view aspect is square during the call and
// restored (or reset to the screen's shape when r_usenewaspect is off) afterwards.
void renderDrawOverheadMap(int32_t x, int32_t y, int32_t zoom, int16_t angle);
