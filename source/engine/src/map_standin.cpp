// map_standin.cpp: the renderer's screen-tile stamp, which the map loader resets, until the
// renderer's own definition replaces this weak one.
#include <cstdint>

__attribute__((weak)) int32_t screenTileStamp;
