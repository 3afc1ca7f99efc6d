// def.h: definition (DEF) files: loading the main file, its includes and the modules, the
// statement loop with the keyword table, the shared tile-number checks, and what the
// statements keep: map information records and tile fonts.
#pragma once
#include <cstdint>

#include "tiles.h"

struct Tokenizer;

// One map's information: its map-hack file and title (either may be none) and MD4 digest.
struct MapInfoRecord {
    char   *mhkFile;
    char   *title;
    uint8_t md4[16];
};
extern MapInfoRecord *mapInfoRecords;   // sorted by digest after each load
extern int32_t        mapInfoCount;

// The pixel scratch buffer the tile statements share; freed at the end of each load.
extern uint8_t *defTileScratch;
extern int32_t  defTileScratchSize;

// Highest tile number the statements accept.
constexpr int32_t DEF_MAXTILE = 30703;

// The bounds on includes that every reader of DEF files keeps: a file already being read is
// not included again, includes nest at most this deep below the main file, and one load
// opens at most this many included files.
constexpr int32_t DEF_MAXINCLUDEDEPTH = 16;
constexpr int32_t DEF_MAXINCLUDEDFILES = 1024;

void    defSetFileName(const char *name);   // a copy cut to 255 characters
void    defFreeFileName(void);
const char *defGetFileName(void);           // none until defSetFileName
void    defAddModule(const char *name);
int32_t defModuleCount(void);

// 0 when the main file was read, -1 when it could not be opened (the modules load anyway).
// A file named with defSetFileName that opens is said as "Using DEF file" first.
int32_t defLoadDefinitions(const char *fileName);
// Parses one file: for an include with the including tokenizer and the keyword's position,
// for a module with neither. Always 0.
int32_t defIncludeModule(const char *fileName, Tokenizer *including, const char *keyword);
// The statement loop over an open tokenizer; returns at the end or when a quit is requested.
int32_t defParse(Tokenizer *t);

// The tile checks every statement shares: messages name the statement, the file and the
// line of the keyword. defCheckTile always reports and returns 1; defCheckTileRange swaps a
// backwards range (with a warning) and returns 1 for a range outside 0..30703, else 0.
int32_t defCheckTile(const char *statement, const Tokenizer *t, const char *keyword);
int32_t defCheckTileRange(const char *statement, int32_t *first, int32_t *last, const Tokenizer *t,
                          const char *keyword);

// --- tiles ---------------------------------------------------------------------------------
// Setup sizes and offsets per tile (kept for the game; nothing here reads them) and the two
// 2D map colours of each tile.
extern int16_t tileSetupWidth[MAXTILES];
extern int16_t tileSetupHeight[MAXTILES];
extern int8_t  tileSetupOffsetX[MAXTILES];
extern int8_t  tileSetupOffsetY[MAXTILES];
extern uint8_t spriteColor2d[MAXTILES][2];

// Imports a picture or a single-tile ART file into the tile: 0 picture, 1 ART copied, 2 ART of
// size 0 deleted the tile, 3 ART too short made a dummy; -1 no such file, -2 no usable pixels,
// -3 no base palette, -256/-512/-768 the ART check failed (too short, bad header, not one tile).
int32_t defImportImageTile(const char *file, int32_t tile, int32_t alphaCut);
// Loads the tile's pixels into defTileScratch; the pixel count, 0 for an empty tile.
int32_t defLoadTileToBuffer(int32_t tile);

// --- voxels ----------------------------------------------------------------------------------
extern int32_t defVoxelNextSlot;      // the slot the next voxel statement loads into
extern int32_t defVoxelLastDefined;   // the last definevoxel's slot, -1 none

// Tile fonts: the tile a font tile maps a character code to (UTF-8 bytes packed little-endian);
// 1 found, 0 not.
int32_t tileFontFind(int32_t fontTile, uint32_t code, int32_t *tile);
int32_t tileFontCount(void);

// The event pump the statement loop runs between statements (handleEvents unless replaced);
// returns the previous one.
typedef int32_t (*DefEventPump)(void);
DefEventPump defSetEventPump(DefEventPump pump);

// Frees what the loader keeps until shutdown: the map information, the tile fonts, the module
// list and the main file name; the voxel statements start again at slot 0.
void defShutdown(void);
