// map.h: level map files. Versions 7 to 9 are read straight into the world arrays,
// versions 5 and 6 record by record; the writer produces versions 7 to 9. Map hacks
// (per-sprite model overrides) and the repair of lost back walls live here too.
#pragma once
#include <cstdint>

#include "servicetable.h"

#include "world.h"

// Flag bits of mapLoad beside the vfsOpen search mode in bits 0..1.
enum : int32_t { MAPLOAD_SEARCHMASK = 3, MAPLOAD_NOSCRIPT = 8 };

extern int32_t mapVersion;         // the version last read, 7 at start
extern int32_t loadedMapVersion;   // the version of the last map loaded, -1 at start
extern uint8_t mapDigest[16];      // MD4 of the last file read by mapLoadNative
// Set by the clip-map loader while it merges maps: the loader then keeps the sprite
// extension records and the wall blend bytes.
extern int32_t clipMapLoading;

// What the player has seen, for the overhead map: set by the renderer's visit, kept by the
// game's saves, forgotten with each map.
extern uint8_t automapSectorBits[4096 / 8];
extern uint8_t automapWallBits[16384 / 8];
extern uint8_t automapSpriteBits[16384 / 8];
// Copied into each screen-tile queue entry by the renderer; 0 on map load.
extern int32_t screenTileStamp;

typedef int32_t (*MapLoadHook)(const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect);
typedef int32_t (*MapSaveHook)(const char *name, const Vec3 *pos, int16_t ang, int16_t sect);
// Replace the built-in loader and writer when set; the game keeps the built-in ones.
#define MAP_FILE_HOOK_ENTRIES(X)                                                                                   \
    X(int32_t, mapLoadHook, (const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect),             \
      kServiceLeftEmpty)                                                                                           \
    X(int32_t, mapSaveHook, (const char *name, const Vec3 *pos, int16_t ang, int16_t sect), kServiceLeftEmpty)
//
// mapApplyVideoSettings runs after a map's own script, which may have changed the vsync
// setting: the video modes above this folder fill it (render_mode.cpp, as its object starts).
#define MAP_HOOK_ENTRIES(X)                                                                                       \
    MAP_FILE_HOOK_ENTRIES(X)                                                                                      \
    X(void, mapApplyVideoSettings, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(MapFileHooks, MAP_HOOK_ENTRIES)

// -1 not opened, -2 version not 7..9, -3 short file, a count over its limit or a broken
// structure (the world is then empty); else the number of sprites the checks removed.
int32_t mapLoad(const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect);
int32_t mapLoadNative(const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect);
// Versions 5 and 6: -1 not opened, short file, a count over its limit or a broken
// structure; -2 another version; else the number of sprites removed.
int32_t mapLoadOld(const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect);

// The same loaders over a file already in memory. name may be null: then, as with
// MAPLOAD_NOSCRIPT, no script, vsync refresh or per-map ART.
int32_t mapLoadBuffer(const uint8_t *data, int32_t length, const char *name, int32_t flags, Vec3 *pos,
                      int16_t *ang, int16_t *sect);
int32_t mapLoadOldBuffer(const uint8_t *data, int32_t length, Vec3 *pos, int16_t *ang, int16_t *sect);

// Resets the sprite lists and reads the 16 bytes after the version: 0, or -1 when short.
int32_t mapReadHeader(int32_t handle, Vec3 *pos, int16_t *ang, int16_t *sect);
// A 37-byte sector of versions 5 and 6 into the current record.
void    mapConvertOldSector(const uint8_t *old, SectorRecord *out);
// The load-time check of one sprite: repairs or removes it with a console line.
void    mapCheckSprite(int32_t sprite);
void    spriteSetRemoved(int32_t sprite);
// Checks the sectors' wall ranges, the wall loops and the two-sided links of the world
// just read. Broken links are cut with a console line; 0, or -1 for a structure that
// cannot be repaired (also reported).
int32_t mapCheckStructure(void);
// Links the sprites read, finds the start sector; returns the number of sprites removed.
int32_t mapFinishLoad(const Vec3 *pos, int16_t *sect, int32_t spritesRead);

// Writes the current world as version 7, 8 or 9 through a temporary file that replaces
// name only once everything is written: 0, or -1 (reported) with name untouched.
int32_t mapSave(const char *name, const Vec3 *pos, int16_t ang, int16_t sect);

// --- map hacks and wall relinking ---------------------------------------------------
// 0 read, -1 not opened (or no name given and none remembered).
int32_t mapHackLoad(const char *name);
// Repairs the back link of wall w of sector s (-2: only count candidates). 0 when the
// link is still valid, else the number of candidate back walls found.
int32_t wallRelink(int16_t wall, int16_t sector);
