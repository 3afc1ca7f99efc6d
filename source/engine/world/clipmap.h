// clipmap.h: clip maps, collision shapes of chosen tiles made of small sector groups read
// from their own map files. Each pivot sprite of a clip map records one shape; the clip
// queries place a tile's shapes at the sprites of that tile near them (scaled, flipped and
// turned like the sprite), so that the shape's walls block as walls do.
#pragma once
#include <cstdint>

#include "world.h"

constexpr int32_t kClipMapMaxShapes = 256;
constexpr int32_t kClipMapMaxSectors = kMaxSectors, kClipMapMaxWalls = kMaxWalls, kClipMapMaxSprites = kMaxSprites;

// A shape: its sectors clipMapShapeSectors[first..last], the pivot's own sector first and
// the outer sector last; radius is the farthest inner wall point from the pivot.
struct ClipMapShape {
    int16_t first, last;
    int16_t picnum;
    int16_t next;     // the next shape of the same tile, -1 ends the chain
    int32_t radius;
};

// A set of sector and wall arrays with their counts: the clip-map world, or the world a
// clip-map pass saves while the clip-map world is installed.
struct ClipMapWorld {
    int16_t       sectorCount, wallCount;
    SectorRecord *sectors;
    WallRecord   *walls;
};

extern char       **clipMapFiles;
extern int32_t      clipMapFileCount, clipMapFileCapacity;
extern ClipMapShape clipMapShapes[kClipMapMaxShapes];
extern int32_t      clipMapShapeCount;
// Every inner sector belongs to one shape and each shape adds its outer sector once.
extern int16_t      clipMapShapeSectors[kClipMapMaxSectors + kClipMapMaxShapes];
extern int32_t      clipMapShapeSectorCount;
extern int16_t      clipMapTileShape[kMaxTiles];   // the tile's first shape, -1 none
extern ClipMapWorld clipMapWorld;
extern WallRecord  *clipMapMirroredWalls;   // clipMapWorld's walls with every loop reversed

void    clipMapAddFile(const char *name);
// 0 loaded; -1 nothing loaded; 2 a tile chained into a taken sector, 3 two outer sectors,
// 4 a sector of another shape, 5 no outer sector (the tables are then reset).
int32_t clipMapLoad(void);
// Frees the clip-map arrays, empties the tables; the engine's sector and wall counts become 0.
void    clipMapReset(void);

// 1 when a clip map takes over the sprite (listed for the clip-map pass when near the
// box), else 0: the sprite is then clipped by its own kind.
int32_t clipMapClaimSprite(int16_t sprite, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
// The same, asked of every sprite near every move: with no clip map loaded no sprite is
// claimed, which the queries learn here without a call.
inline int32_t clipMapClaims(int16_t sprite, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax)
{
    return clipMapShapeCount != 0 && clipMapClaimSprite(sprite, xmin, ymin, xmax, ymax);
}
// The next shape of the sprite's tile after previous (-1 starts) whose kind matches, else -1.
int32_t clipMapNextShape(int16_t sprite, int32_t previous);
// Places the shape at the sprite in the installed clip-map world and makes its sectors
// that hold the mover (else its outer sector) the clip-sector list; *cursor becomes 0.
// +1, or -1 when the placement mirrors (the mirrored walls are then installed).
int32_t clipMapPlaceShape(int32_t shape, int16_t sprite, int32_t *cursor, const Vec3 *mover);
// Copies the engine's sector and wall arrays and counts into save (when given), then
// installs those of load (when given).
void    clipMapSwapWorld(ClipMapWorld *save, const ClipMapWorld *load);

// The clip-sector state a clip-map pass keeps aside while it runs.
struct ClipMapPassState {
    ClipMapWorld world;
    int32_t      sectorCount;
    int16_t      sectorList[kMaxSectors];
    uint8_t      sectorMap[kMaxSectors / 8];
};
void clipMapPassBegin(ClipMapPassState *state);   // saves the state, installs clipMapWorld
void clipMapPassEnd(const ClipMapPassState *state);
