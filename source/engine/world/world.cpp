// world.cpp: static storage of the world arrays for the whole run.
#include "world.h"

// Fixed-size records that live for the whole run. The pointers below stay null until
// worldPointArrays runs.
static SectorRecord sectorStorage[kMaxSectors];
static WallRecord   wallStorage[kMaxWalls];
static SpriteRecord spriteStorage[kMaxSprites];
static SpriteRecord viewSpriteStorage[kMaxViewSprites];
static SpriteExt    spriteExtStorage[kMaxSpriteExt];
static SpriteSmooth spriteSmoothStorage[kMaxSpriteExt];
static uint8_t      wallBlendStorage[kMaxWalls];

SectorRecord *sectors;
WallRecord   *walls;
SpriteRecord *sprites;
SpriteRecord *viewSprites;
SpriteExt    *spriteExt;
SpriteSmooth *spriteSmooth;
uint8_t      *wallBlends;

int16_t sectorCount;
int16_t wallCount;
int32_t viewSpriteCount;

// Must run before any code indexes the arrays. It only assigns pointers and leaves the records
// untouched.
void worldPointArrays(void)
{
    sectors      = sectorStorage;
    walls        = wallStorage;
    sprites      = spriteStorage;
    viewSprites  = viewSpriteStorage;
    spriteExt    = spriteExtStorage;
    spriteSmooth = spriteSmoothStorage;
    wallBlends   = wallBlendStorage;
}
