// mapfile.h: writes an in-memory world as the bytes of a map file of version 5, 6, 7, 8
// or 9, field by field, for the map loader's tests (independent of the engine's writer).
#pragma once
#include <cstdint>
#include <vector>

#include "world.h"

struct MapWorld {
    Vec3                      pos{0, 0, 0};
    int16_t                   ang = 0;
    int16_t                   sect = 0;
    std::vector<SectorRecord> sectors;
    std::vector<WallRecord>   walls;
    std::vector<SpriteRecord> sprites;
};

// The sectors and walls now in the world arrays (sectorCount, wallCount), no sprites.
MapWorld mapWorldFromArrays();

// A sprite with the usual defaults (status 0, tile 1, scale 64, clip distance 32).
SpriteRecord mapTestSprite(int32_t x, int32_t y, int16_t sectnum);

// Version 5 and 6 files store slopes 32 times coarser (the value is divided by 32);
// version 5 drops the palettes of walls and sprites, and the clip distance, blend and
// offsets of sprites; versions 5 and 6 drop the fog palette.
std::vector<uint8_t> writeMapFile(const MapWorld &world, int32_t version);

// Offsets of the three counts of a file written for world.
struct MapLayout {
    size_t sectorCount, wallCount, spriteCount, end;
    size_t sectorSize, wallSize, spriteSize;
};
MapLayout mapFileLayout(const MapWorld &world, int32_t version);
