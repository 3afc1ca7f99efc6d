// sprite.h: the sprite lists (every sprite in use is in one status list and one
// sector list, every free sprite in the free list), sprite heights and placement.
#pragma once
#include <cstdint>

#include "servicetable.h"

#include "world.h"

constexpr int16_t kFreeStatus = kMaxStatus;    // status list 1024: the free list
constexpr int16_t kNoSector   = kMaxSectors;   // sector list 4096: sprites in no sector

extern int16_t sectorSpriteHead[kMaxSectors + 1];
extern int16_t sectorSpritePrev[kMaxSprites];
extern int16_t sectorSpriteNext[kMaxSprites];
extern int16_t statusSpriteHead[kMaxStatus + 1];
extern int16_t statusSpritePrev[kMaxSprites];
extern int16_t statusSpriteNext[kMaxSprites];
extern int16_t freeSpriteTail;   // kept in the current compatibility mode only

// Replacements of the list operations; null unless someone installs one (the game keeps the
// built-in lists).
#define SPRITE_LIST_HOOK_ENTRIES(X)                                                         \
    X(void, spriteListsInitHook, (void), kServiceLeftEmpty)                                 \
    X(int16_t, spriteInsertHook, (int16_t sectnum, int16_t statnum), kServiceLeftEmpty)     \
    X(int16_t, spriteDeleteHook, (int16_t sprite), kServiceLeftEmpty)                       \
    X(int16_t, spriteChangeSectorHook, (int16_t sprite, int16_t sectnum), kServiceLeftEmpty) \
    X(int16_t, spriteChangeStatusHook, (int16_t sprite, int16_t statnum), kServiceLeftEmpty)
DZ_SERVICE_GLOBALS(SpriteListHooks, SPRITE_LIST_HOOK_ENTRIES)

void    spriteListsInit(void);
void    spriteListsInitDefault(void);
int16_t spriteInsert(int16_t sectnum, int16_t statnum);   // sprite number, -1 refused
int16_t spriteDelete(int16_t sprite);                     // 0, -1 already free
int16_t spriteChangeSector(int16_t sprite, int16_t sectnum);
int16_t spriteChangeStatus(int16_t sprite, int16_t statnum);

// The distance from the sprite's z to its bottom; its height through height when given.
int32_t spriteGetHeightOffset(const SpriteRecord *sprite, int32_t *height, int32_t withYOffset);
// The height of a sloped floor view sprite at (x, y).
int32_t spriteGetSlopeZAt(const SpriteRecord *sprite, int32_t x, int32_t y);

// Moves the sprite and follows it into the sector of its new position; -1 when no
// sector holds the point (the position is stored all the same).
int32_t spriteSetPos(int16_t sprite, const Vec3 *pos);
int32_t spriteSetPosZ(int16_t sprite, const Vec3 *pos);
