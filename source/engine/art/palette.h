// palette.h: the base palettes, the shade tables (palookup), the blend tables and the
// colours derived from them, as read from "palette.dat" and changed by the definition
// language and the game.
#pragma once
#include <cstdint>

#include "servicetable.h"

constexpr int32_t MAXBASEPALS = 256;
constexpr int32_t MAXPALOOKUPS = 256;
constexpr int32_t MAXBLENDTABS = 256;

// Base palettes of 256 {red, green, blue}, 8-bit components. Entry 0 is a static palette and
// never null; the others are allocated on demand.
extern uint8_t *basePalettes[MAXBASEPALS];
// Shade tables: numShades rows of 256 colours per palette number (row 0 unshaded), plus one
// spare zero row. An entry may share the table of entry 0.
extern uint8_t *palookup[MAXPALOOKUPS];
extern int16_t  numShades;
// Blend tables of 65536 bytes: offset a * 256 + b is colour b drawn over colour a.
extern uint8_t *blendtable[MAXBLENDTABS];
extern uint8_t  numAlphaTables;
// 0x1 base palette 0 read, 0x2 shade table 0 read, 0x4 blend table 0 read.
extern uint8_t  paletteLoadedFlags;
extern uint8_t  paletteNoFloorPal[MAXPALOOKUPS];
extern uint8_t  paletteIdentityRemap[256];
extern uint8_t  colorBlack, colorWhite, colorRed;
extern uint8_t  paletteFullbrightBits[32];   // bit c & 7 of byte c >> 3
// The 2D colours: {blue, green, red, 0}, whether the definition language fixed the index,
// and the palette index drawn for each.
extern uint8_t  color2dRgb[256][4];
extern uint8_t  color2dPinned[256];
extern uint8_t  color2dIndex[256];
extern int32_t  shadeFactor;
extern float    shadeFactorFloat;

// The drawing tables selected from the ones above, read by the renderer's drawing loops.
extern int32_t  drawPalNum;          // palette number of the surface being drawn
extern uint8_t *drawShadeTable[2];   // its shade table, one copy for each family of drawing loops
extern uint8_t *drawBlendTable;      // 64 KB blend table of the translucent drawers
extern int32_t  drawBlendReverse;    // 1: the drawers swap the two operands of the blend table
extern int32_t  curBlendTable;       // number of the selected blend table
// The overhead map's most frequent colour of each tile, 0 = not yet computed; forgotten
// with the palette and with each map.
extern uint8_t  map2dTileColors[30720];
// When set, paletteLoadFromDisk calls it instead of reading the file; the game reads the file.
#define PALETTE_LOAD_HOOK_ENTRIES(X) X(void, paletteLoadHook, (void), kServiceLeftEmpty)
DZ_SERVICE_GLOBALS(PaletteLoadHook, PALETTE_LOAD_HOOK_ENTRIES)

// Shade rows that the table of pal really holds, the spare row not counted (0 when it has
// none). Readers of a table go no further than min(numShades, this), so a table made before
// numShades grew is never read past its end.
int32_t paletteGetLookupShades(int32_t pal);

void paletteLoadFromDisk(void);
// Why the last paletteLoadFromDisk stopped before the end of the tables it needs (the file and
// what is wrong with it, one sentence), "" when it read them all. The engine reports the
// missing table; this says why it is missing.
const char *paletteLoadProblem(void);
void palettePostLoad(void);

void    paletteSetBasePal(int32_t n, const uint8_t *data);
int32_t paletteFreeBasePal(int32_t n);

void    maybe_alloc_palookup(int32_t pal);
int32_t paletteSetLookup(int32_t pal, const uint8_t *data);
void    paletteFreeLookup(int32_t pal);
void    paletteMakeLookup(int32_t pal, const uint8_t *remap, int32_t r, int32_t g, int32_t b, int32_t noFloorPal);
void    paletteMakeLookupChecked(int32_t pal, const uint8_t *remap, int32_t r, int32_t g, int32_t b,
                                 int32_t noFloorPal);
void    paletteFreeDuplicateLookups(void);
void    paletteMakeFogLookups(void);
// Reads a lookup file from an open handle: 0, -1 on a short read, -2 on a reserved palette.
int32_t paletteLoadLookupFile(int32_t handle);

void paletteSetBlendTable(int32_t n, const uint8_t *table);
void paletteFreeBlendTable(int32_t n);
void paletteSelectBlendTable(int32_t n, int32_t reverse);
void paletteFixTransparentIndex(void);
void paletteDimScreen(int32_t reverse);

// The palette step of engine shutdown: every table released, palette 0 kept.
void paletteShutdown(void);
