// gamesprites.cpp: sprite insertion and deletion for the game, the checked sector change
// and the sector-list check.
#include "gamesprites.h"

#include "fatalerror.h"
#include "gameglobals.h"
#include "log.h"
#include "player.h"
#include "sectortables.h"
#include "sprite.h"
#include "tiles.h"

// Moves the first free sprite below 4096 to the front of the free list; false when there is
// none. In the game's compatibility mode freed sprites return to the front anyway and the
// map's sprites lie below 4096, so this walks only once all of 0..4095 are taken; the
// current mode appends freed sprites behind the unused ones above 4096.
static bool freeGameSpriteFirst(void)
{
    const int16_t head = statusSpriteHead[kFreeStatus];
    if (head < 0) return false;
    if (head < kMaxGameSprites) return true;
    int16_t s = statusSpriteNext[head];
    for (int32_t steps = 0; s >= 0 && s < kMaxSprites && steps < kMaxSprites; steps++, s = statusSpriteNext[s]) {
        if (s >= kMaxGameSprites) continue;
        const int16_t prev = statusSpritePrev[s], next = statusSpriteNext[s];
        if (prev >= 0) statusSpriteNext[prev] = next;
        if (next >= 0) statusSpritePrev[next] = prev;
        else if (freeSpriteTail == s) freeSpriteTail = prev;
        statusSpritePrev[s] = -1;
        statusSpriteNext[s] = head;
        statusSpritePrev[head] = s;
        statusSpriteHead[kFreeStatus] = s;
        return true;
    }
    return false;
}

int16_t InsertGameSprite(int32_t sector, int32_t statnum)
{
    if (!freeGameSpriteFirst()) return -1;
    return spriteInsert(int16_t(sector), int16_t(statnum));
}

void mydeletesprite(int32_t sprite)
{
    if (sprite < 0 || sprite >= kMaxGameSprites) ExitWithError("bad sprite value %d handed to mydeletesprite", sprite);
    spriteDelete(int16_t(sprite));
    if (sprite == nAimTarget) nAimTarget = -1;
}

void ChangeSpriteSectorChecked(int32_t sprite, int32_t sector)
{
    DoSpriteListTest();
    spriteChangeSector(int16_t(sprite), int16_t(sector));
    DoSpriteListTest();
}

void DoSpriteListTest(void)
{
    const int32_t sprite = PlayerList[0].sprite;
    if (sprite < 0 || sprite >= kMaxGameSprites) return;
    const int32_t sector = sprites[sprite].sectnum;
    if (sector < 0 || sector >= kMaxGameSectors) {
        logPrintf("DoSpriteListTest: (unsigned int)nSector >= kMaxSectors\n");
        return;
    }
    // The walk is bounded: a list longer than the sprite table has a cycle.
    int32_t s = sectorSpriteHead[sector];
    for (int32_t steps = 0; s >= 0 && s < kMaxSprites && steps < kMaxSprites; steps++) {
        if (sectorSpriteNext[s] == s) ExitWithError("ERROR in the sector sprite list!\n");
        s = sectorSpriteNext[s];
    }
}

int32_t GetSpriteHeight(int32_t sprite)
{
    if (sprite < 0 || sprite >= kMaxSprites) return 0;
    const SpriteRecord &s = sprites[sprite];
    if (s.picnum < 0 || s.picnum >= MAXTILES) return 0;
    return tileSizes[s.picnum].height * s.yscale * 4;
}
