// tiles.h: the tile tables (sizes, animation, where each tile's pixels come from), the ART
// file reader, tiles made resident in the tile cache on demand, per-map ART and the tile
// operations the renderer and the definition files use.
#pragma once
#include <cstdint>

constexpr int32_t MAXTILES = 30720;
constexpr int32_t MAXARTTILES = 30704;     // ART files define tiles 0..30703 only
constexpr int32_t MAXARTFILES = 200;       // numbered ART files 0..199
constexpr int32_t MAXPERMAPARTFILES = 20;  // per-map ART files, numbered 200..219
constexpr uint8_t ARTFILE_INMEMORY = 220;  // file number of tiles kept LZ4-compressed in memory

struct TileSize {
    int16_t width, height;
};

// Animation types in the top two bits of speedType; the speed is its low four bits.
enum : uint8_t { TILEANIM_OSCILLATE = 0x40, TILEANIM_FORWARD = 0x80, TILEANIM_BACKWARD = 0xC0 };

struct TileAnim {
    uint8_t frameCount;  // 0..63
    int8_t  xOffset;
    int8_t  yOffset;
    uint8_t speedType;
    uint8_t spare;       // bits set by the definition files only (TILESPARE_*)
    uint8_t extra;       // the top four bits of the ART animation word
};
static_assert(sizeof(TileAnim) == 6);

// Bit of TileAnim::spare: map the tile's height exactly, even where old maps repeat it at the
// next power of two ("truenpot" in a definition file).
constexpr uint8_t TILESPARE_TRUENPOT = 2;

struct TileLink {
    int16_t replacement;     // drawn in place of this tile when the surface asks for it
    int16_t rotationSource;  // this tile is a 90-degree turned copy of that one; -1 none
};

// The 16 bytes after the optional magic of an ART file, little-endian.
struct ArtHeader {
    int32_t version;
    int32_t numTiles;
    int32_t firstTile;
    int32_t lastTile;
};
static_assert(sizeof(ArtHeader) == 16);

extern TileSize tileSizes[MAXTILES];
extern uint8_t *tileData[MAXTILES];          // resident pixels, column-major, tileOverrunBytes
                                             // more after them; null when not resident
extern uint8_t  tileLocks[MAXTILES];         // cache lock byte of each tile's block
extern TileAnim tileAnims[MAXTILES];
extern uint8_t  tilePicSizes[MAXTILES];      // low nibble log2 width, high nibble log2 height
extern uint8_t  tileFileNums[MAXTILES];
extern int64_t  tileFileOffsets[MAXTILES];
extern uint8_t *tileCompressedData[MAXTILES];
extern int32_t  tileCompressedSizes[MAXTILES];
extern uint8_t  tileInMemoryBits[MAXTILES / 8];
extern uint8_t  tileDrawnBits[MAXTILES / 8];
extern TileLink tileLink[MAXTILES];
extern int32_t  tileAnimClock;

int32_t  loadpics(const char *pattern, int64_t cacheSize);  // -1: the default size
// ART files the last loadpics read; 0 means no tiles were found at all.
extern int32_t artFilesRead;
// Why the first numbered ART file the last loadpics could not use was refused (the file and
// what is wrong with it, one sentence); when no file was found at all, that. "" otherwise.
const char *artLoadProblem(void);
int32_t  tileLoad(int16_t tile);
int32_t  tileLoadResident(int32_t tile);
void     tileLoadData(int32_t tile, int32_t size, uint8_t *buffer);
uint8_t *tileCreate(int32_t tile, int32_t width, int32_t height);
// Bytes kept after a tile's pixels. Walls of maps before version 10 repeat a tile whose
// height is not a power of two (up to 511) at the next power of two, so a column reads on
// past its end: into the next column, and past the tile at the last one. Either side may
// be the height (a turned copy swaps them); 0 for powers of two, at most 255.
int32_t  tileOverrunBytes(int32_t width, int32_t height);
// Fills the bytes after a tile's pixels with the pixels from their start, so the last
// column reads on into the first as every other column reads into the next.
void     tileFillOverrun(uint8_t *pixels, int32_t width, int32_t height);
int32_t  tileGetSize(int32_t tile);
uint32_t tileGetCRC32(int32_t tile);
int32_t  tileAnimOffset(int32_t tile, int32_t context);
void     tileSetSize(int32_t tile, int32_t width, int32_t height);
void     tileUpdatePicSize(int32_t tile);
void     tileSetData(int32_t tile, int32_t size, const uint8_t *pixels);
void     tileSetDummy(int32_t tile);
void     tileSoftDelete(int32_t tile);
void     tileDelete(int32_t tile);
int32_t  tileIsInMemory(int32_t tile);

const char *artFileName(int32_t fileNum);
int32_t     artReadHeader(int32_t handle, const char *name, ArtHeader *header);
void        artReadTileInfo(int32_t handle, const ArtHeader *header);
void        artReadTilePixels(int32_t handle, const ArtHeader *header, int32_t fileNum);
void        artUnpackAnim(int32_t tile, uint32_t word);
int32_t     artCheckHeaderBuffer(const uint8_t *header, int32_t *firstTile, int32_t *lastTile);
int32_t     artCheckUnitBuffer(const uint8_t *buffer, int32_t length);
int32_t     artLoadFile(int32_t fileNum);  // 0 loaded, -1 not found, 1 bad header, -3 refused per-map file
void        artLoadPerMapArt(const char *mapName);
void        artRestorePerMapTiles(void);
void        artClearPerMapArt(void);
void        artShutdown(void);

void tileCopyRotated(int32_t tile);
void tileCopySection(int32_t source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dest, int32_t dx,
                     int32_t dy);
void tileToBgra(uint32_t *out, const uint8_t *pixels, int32_t pitch, int32_t width, int32_t height);
void tileTranspose(int32_t tile);
