// world.h: the world of a level: sectors, walls and sprites as flat tables of plain
// records, shared by the engine and the game. The records are also the map file layout.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kMaxSectors     = 4096;
constexpr int32_t kMaxWalls       = 16384;
constexpr int32_t kMaxSprites     = 16384;
constexpr int32_t kMaxStatus      = 1024;
constexpr int32_t kMaxViewSprites = 2560;
constexpr int32_t kMaxTiles       = 30720;
constexpr int32_t kMaxSpriteExt   = kMaxSprites + 256;   // the last 256 are spare

// Plane flag bits (ceilingflags / floorflags) that the world model interprets.
enum : uint16_t {
    kPlaneParallax     = 0x1,
    kPlaneSloped       = 0x2,
    kPlaneKeepTile     = 0x180,   // keep the plane's tile while room placeholders show
    kPlaneRorStop      = 0x200,   // height queries stop here instead of following the link
    kPlaneRorGroup     = 0x400,   // the x-panning byte holds the room-over-room group
};
// Wall flag bits of the world model.
enum : uint16_t {
    kWallBlockSight    = 0x20,
    kWallRorCeiling    = 0x400,   // tag holds the ceiling link
    kWallRorFloor      = 0x800,   // extra holds the floor link
};
// Sprite flag bits of the world model.
enum : uint16_t {
    kSpriteKindMask    = 0x30,
    kSpriteWall        = 0x10,
    kSpriteFloor       = 0x20,
    kSpriteSloped      = 0x30,
    kSpriteCentered    = 0x80,
    kSpriteInvisible   = 0x8000,
};

#pragma pack(push, 1)
struct SectorRecord {
    int16_t  firstwall;
    int16_t  wallcount;
    int32_t  ceilingz;
    int32_t  floorz;
    uint16_t ceilingflags;
    uint16_t floorflags;
    int16_t  ceilingpicnum;
    int16_t  ceilingslope;
    int8_t   ceilingshade;
    uint8_t  ceilingpal;
    uint8_t  ceilingxpan;
    uint8_t  ceilingypan;
    int16_t  floorpicnum;
    int16_t  floorslope;
    int8_t   floorshade;
    uint8_t  floorpal;
    uint8_t  floorxpan;
    uint8_t  floorypan;
    uint8_t  visibility;
    uint8_t  fogpal;
    int16_t  tag;
    int16_t  tag2;
    int16_t  extra;
};

struct WallRecord {
    int32_t  x;
    int32_t  y;
    int16_t  nextpoint;
    int16_t  nextwall;
    int16_t  nextsector;
    uint16_t flags;
    int16_t  picnum;
    int16_t  overpicnum;
    int8_t   shade;
    uint8_t  pal;
    uint8_t  xscale;
    uint8_t  yscale;
    uint8_t  xpan;
    uint8_t  ypan;
    int16_t  tag;
    int16_t  tag2;
    int16_t  extra;
};

struct SpriteRecord {
    int32_t  x;
    int32_t  y;
    int32_t  z;
    uint16_t flags;
    int16_t  picnum;
    int8_t   shade;
    uint8_t  pal;
    uint8_t  clipdist;   // radius / 4; in a view sprite, its draw flags
    uint8_t  blend;
    uint8_t  xscale;
    uint8_t  yscale;
    int8_t   xoffset;    // low byte of a sloped sprite's slope
    int8_t   yoffset;    // high byte of a sloped sprite's slope
    int16_t  sectnum;
    int16_t  statnum;
    int16_t  ang;
    int16_t  owner;
    int16_t  xvel;
    int16_t  yvel;
    int16_t  zvel;
    int16_t  tag;
    int16_t  tag2;
    int16_t  extra;
};
#pragma pack(pop)

static_assert(sizeof(SectorRecord) == 40);
static_assert(offsetof(SectorRecord, firstwall) == 0 && offsetof(SectorRecord, wallcount) == 2);
static_assert(offsetof(SectorRecord, ceilingz) == 4 && offsetof(SectorRecord, floorz) == 8);
static_assert(offsetof(SectorRecord, ceilingflags) == 12 && offsetof(SectorRecord, floorflags) == 14);
static_assert(offsetof(SectorRecord, ceilingpicnum) == 16 && offsetof(SectorRecord, ceilingslope) == 18);
static_assert(offsetof(SectorRecord, ceilingshade) == 20 && offsetof(SectorRecord, ceilingpal) == 21);
static_assert(offsetof(SectorRecord, ceilingxpan) == 22 && offsetof(SectorRecord, ceilingypan) == 23);
static_assert(offsetof(SectorRecord, floorpicnum) == 24 && offsetof(SectorRecord, floorslope) == 26);
static_assert(offsetof(SectorRecord, floorshade) == 28 && offsetof(SectorRecord, floorpal) == 29);
static_assert(offsetof(SectorRecord, floorxpan) == 30 && offsetof(SectorRecord, floorypan) == 31);
static_assert(offsetof(SectorRecord, visibility) == 32 && offsetof(SectorRecord, fogpal) == 33);
static_assert(offsetof(SectorRecord, tag) == 34 && offsetof(SectorRecord, tag2) == 36);
static_assert(offsetof(SectorRecord, extra) == 38);

static_assert(sizeof(WallRecord) == 32);
static_assert(offsetof(WallRecord, x) == 0 && offsetof(WallRecord, y) == 4);
static_assert(offsetof(WallRecord, nextpoint) == 8 && offsetof(WallRecord, nextwall) == 10);
static_assert(offsetof(WallRecord, nextsector) == 12 && offsetof(WallRecord, flags) == 14);
static_assert(offsetof(WallRecord, picnum) == 16 && offsetof(WallRecord, overpicnum) == 18);
static_assert(offsetof(WallRecord, shade) == 20 && offsetof(WallRecord, pal) == 21);
static_assert(offsetof(WallRecord, xscale) == 22 && offsetof(WallRecord, yscale) == 23);
static_assert(offsetof(WallRecord, xpan) == 24 && offsetof(WallRecord, ypan) == 25);
static_assert(offsetof(WallRecord, tag) == 26 && offsetof(WallRecord, tag2) == 28);
static_assert(offsetof(WallRecord, extra) == 30);

static_assert(sizeof(SpriteRecord) == 44);
static_assert(offsetof(SpriteRecord, x) == 0 && offsetof(SpriteRecord, y) == 4 && offsetof(SpriteRecord, z) == 8);
static_assert(offsetof(SpriteRecord, flags) == 12 && offsetof(SpriteRecord, picnum) == 14);
static_assert(offsetof(SpriteRecord, shade) == 16 && offsetof(SpriteRecord, pal) == 17);
static_assert(offsetof(SpriteRecord, clipdist) == 18 && offsetof(SpriteRecord, blend) == 19);
static_assert(offsetof(SpriteRecord, xscale) == 20 && offsetof(SpriteRecord, yscale) == 21);
static_assert(offsetof(SpriteRecord, xoffset) == 22 && offsetof(SpriteRecord, yoffset) == 23);
static_assert(offsetof(SpriteRecord, sectnum) == 24 && offsetof(SpriteRecord, statnum) == 26);
static_assert(offsetof(SpriteRecord, ang) == 28 && offsetof(SpriteRecord, owner) == 30);
static_assert(offsetof(SpriteRecord, xvel) == 32 && offsetof(SpriteRecord, yvel) == 34);
static_assert(offsetof(SpriteRecord, zvel) == 36 && offsetof(SpriteRecord, tag) == 38);
static_assert(offsetof(SpriteRecord, tag2) == 40 && offsetof(SpriteRecord, extra) == 42);

// A point in plan view, and a position (z 16 times finer than x and y, growing downward).
struct Vec2 { int32_t x, y; };
struct Vec3 { int32_t x, y, z; };
// A position can stand in for the first three fields of a sprite.
static_assert(sizeof(Vec3) == 12);

// Per-sprite overrides for drawing sprites as models, filled by the map-hack reader.
struct SpriteExt {
    uint16_t flags;              // 1 not a model, 2 model animation off, 4 away1, 8 away2
    int16_t  angoff;
    int16_t  pitch;
    int16_t  roll;
    int32_t  mdpivxoff, mdpivyoff, mdpivzoff;
    int32_t  mdposxoff, mdposyoff, mdposzoff;
    float    alpha;              // renderer: 0 opaque .. 1 invisible
    uint8_t  xpan;               // renderer: texture offset of face and wall sprites
    uint8_t  pad[3];
};

// Per-sprite smoothing of model animation, cleared with the map-hack overrides.
struct SpriteSmooth {
    float   duration;
    int16_t currentFrame;
    int16_t oldFrame;
    int16_t currentSector;
    int16_t oldSector;
};

// The world arrays. enginePreInit points them at their static storage, which lives
// for the whole run.
extern SectorRecord *sectors;
extern WallRecord   *walls;
extern SpriteRecord *sprites;
extern SpriteRecord *viewSprites;
extern SpriteExt    *spriteExt;
extern SpriteSmooth *spriteSmooth;
extern uint8_t      *wallBlends;

extern int16_t sectorCount;
extern int16_t wallCount;
extern int32_t spriteCount;
extern int32_t viewSpriteCount;

// Points the arrays above at their storage (the world step of enginePreInit).
void worldPointArrays(void);
