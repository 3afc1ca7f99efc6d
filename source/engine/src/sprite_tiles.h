// sprite_tiles.h: the two tile facts the sprite heights need (private to the world model).
#pragma once
#include <cstdint>

// STAND-IN until the tile tables land: no tile has a size or offset yet.
inline int32_t spriteTileHeight(int32_t) { return 0; }
inline int32_t spriteTileYOffset(int32_t) { return 0; }
