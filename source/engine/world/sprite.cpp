// sprite.cpp: the sprite lists, sprite heights and sprite placement. The lists are
// doubly linked stacks through parallel arrays of 16-bit indices.
#include "sprite.h"

#include "engine_tables.h"
#include "sector.h"
#include "tiles.h"

// One head per sector plus one more at index kNoSector for sprites in no sector; -1 marks an empty
// list. The prev and next arrays are indexed by sprite number, and -1 ends a chain in either
// direction.
int16_t sectorSpriteHead[kMaxSectors + 1];
int16_t sectorSpritePrev[kMaxSprites];
int16_t sectorSpriteNext[kMaxSprites];
// The extra head at kFreeStatus is the free list: spriteInsert takes sprites from its head, and
// spriteDelete returns them to it.
int16_t statusSpriteHead[kMaxStatus + 1];
int16_t statusSpritePrev[kMaxSprites];
int16_t statusSpriteNext[kMaxSprites];
// The last sprite of the free list, so that spriteDelete can append in the current mode. Set to -1
// when spriteInsert takes the last free sprite.
int16_t freeSpriteTail;
int32_t spriteCount;

// When a hook is non-null, the matching operation returns the hook's result and skips its built-in
// code entirely.
void (*spriteListsInitHook)(void);
int16_t (*spriteInsertHook)(int16_t, int16_t);
int16_t (*spriteDeleteHook)(int16_t);
int16_t (*spriteChangeSectorHook)(int16_t, int16_t);
int16_t (*spriteChangeStatusHook)(int16_t, int16_t);

namespace {

// Bundles the three arrays of one family, so the same link and unlink code serves both the sector
// lists and the status lists.
struct SpriteList {
    int16_t *head, *prev, *next;
};
const SpriteList kSectorLists{sectorSpriteHead, sectorSpritePrev, sectorSpriteNext};
const SpriteList kStatusLists{statusSpriteHead, statusSpritePrev, statusSpriteNext};

// Expects s to be a member of list. It joins s's neighbours, and moves the head to the successor
// when s is first. The links of s itself are left for the caller to overwrite.
void unlinkSprite(const SpriteList &l, int32_t list, int16_t s)
{
    int16_t p = l.prev[s], n = l.next[s];
    if (l.head[list] == s) l.head[list] = n;
    if (p >= 0) l.next[p] = n;
    if (n >= 0) l.prev[n] = p;
}

// Pushes s at the front in constant time. Example: list 7 holding 3→5 becomes 9→3→5 after linking
// 9, with prev[3] set to 9 and prev[9] set to -1.
void linkSprite(const SpriteList &l, int32_t list, int16_t s)
{
    int16_t h = l.head[list];
    l.prev[s] = -1;
    l.next[s] = h;
    if (h >= 0) l.prev[h] = s;
    l.head[list] = s;
}

// A sprite whose list field the game overwrote out of range is still linked where it was:
// it leaves that list through its neighbours, or through the head it is found at.
void unlinkFromUnnamedList(const SpriteList &l, int32_t lists, int16_t s)
{
    int16_t p = l.prev[s], n = l.next[s];
    // The predecessor is rewired only if it still points back at s. With no usable predecessor, s
    // can only be a head, so the heads are searched and the first match moves on.
    if (p >= 0 && p < kMaxSprites) {
        if (l.next[p] == s) l.next[p] = n;
    } else {
        for (int32_t i = 0; i < lists; i++)
            if (l.head[i] == s) {
                l.head[i] = n;
                break;
            }
    }
    if (n >= 0 && n < kMaxSprites && l.prev[n] == s) l.prev[n] = p;
}

// A sprite is a member of a consistent list when it is the head or its predecessor
// points at it.
bool inList(const SpriteList &l, int32_t list, int16_t s)
{
    return l.head[list] == s || (l.prev[s] >= 0 && l.next[l.prev[s]] == s);
}

bool validSprite(int16_t s) { return s >= 0 && s < kMaxSprites; }

}  // namespace

void spriteListsInit(void)
{
    if (spriteListsInitHook) {
        spriteListsInitHook();
        return;
    }
    spriteListsInitDefault();
}

// Chains every sprite 0→1→…→kMaxSprites-1 in both families. That one chain is at once the free
// status list and the kNoSector sector list.
void spriteListsInitDefault(void)
{
    // These loops stop before the last head; the free list and the no-sector list get sprite 0 as
    // their head below.
    for (int32_t i = 0; i < kMaxSectors; i++) sectorSpriteHead[i] = -1;
    for (int32_t i = 0; i < kMaxStatus; i++) statusSpriteHead[i] = -1;
    for (int32_t i = 0; i < kMaxSprites; i++) {
        int16_t prev = int16_t(i - 1), next = int16_t(i + 1 < kMaxSprites ? i + 1 : -1);
        sectorSpritePrev[i] = statusSpritePrev[i] = prev;
        sectorSpriteNext[i] = statusSpriteNext[i] = next;
        sprites[i].sectnum = kNoSector;
        sprites[i].statnum = kFreeStatus;
    }
    sectorSpriteHead[kNoSector] = 0;
    statusSpriteHead[kFreeStatus] = 0;
    freeSpriteTail = kMaxSprites - 1;
    spriteCount = 0;
}

// Takes the head of the free list. A statnum of kFreeStatus is refused, so nothing is inserted as
// free; a sectnum of kNoSector is accepted.
int16_t spriteInsert(int16_t sectnum, int16_t statnum)
{
    if (spriteInsertHook) return spriteInsertHook(sectnum, statnum);
    // A sector number outside the lists would index past them; refuse it like a bad status.
    if (statnum < 0 || statnum >= kMaxStatus || sectnum < 0 || sectnum > kNoSector) return -1;
    int16_t s = statusSpriteHead[kFreeStatus];
    if (s < 0) return -1;

    // Pops the head. When the list empties in the current mode, the tail is cleared so that the
    // next spriteDelete starts a new list at the head.
    int16_t next = statusSpriteNext[s];
    statusSpriteHead[kFreeStatus] = next;
    if (next >= 0)
        statusSpritePrev[next] = -1;
    else if (engineCompatMode == kCompatCurrent)
        freeSpriteTail = -1;

    // Leave the sector list the sprite still sits in (list 4096 after a reset), so that
    // no list keeps a member that is linked elsewhere.
    int16_t oldSector = sprites[s].sectnum;
    if (oldSector >= 0 && oldSector <= kNoSector && inList(kSectorLists, oldSector, s))
        unlinkSprite(kSectorLists, oldSector, s);

    // The status list is linked first, then the sector list. Each field is written only after its
    // list holds the sprite.
    linkSprite(kStatusLists, statnum, s);
    sprites[s].statnum = statnum;
    linkSprite(kSectorLists, sectnum, s);
    sprites[s].sectnum = sectnum;
    spriteCount++;
    return s;
}

// Returns -1 for an index out of range or for a sprite already in the free list.
int16_t spriteDelete(int16_t s)
{
    if (spriteDeleteHook) return spriteDeleteHook(s);
    if (!validSprite(s)) return -1;
    SpriteRecord &spr = sprites[s];
    if (spr.statnum == kFreeStatus) return -1;

    // A list field out of range names no list head to index.
    if (spr.statnum >= 0 && spr.statnum < kFreeStatus)
        unlinkSprite(kStatusLists, spr.statnum, s);
    else
        unlinkFromUnnamedList(kStatusLists, kFreeStatus + 1, s);
    if (spr.sectnum >= 0 && spr.sectnum <= kNoSector)
        unlinkSprite(kSectorLists, spr.sectnum, s);
    else
        unlinkFromUnnamedList(kSectorLists, kNoSector + 1, s);
    // A free sprite sits in no sector list.
    sectorSpritePrev[s] = sectorSpriteNext[s] = -1;
    spr.sectnum = kNoSector;

    // In the current mode a freed sprite goes to the tail, so it is reused after every sprite
    // freed before it. Other modes push it at the head. Example: free list 4→8, delete 2: the
    // current mode gives 4→8→2, the others 2→4→8.
    if (engineCompatMode == kCompatCurrent) {
        statusSpritePrev[s] = freeSpriteTail;
        statusSpriteNext[s] = -1;
        if (freeSpriteTail >= 0)
            statusSpriteNext[freeSpriteTail] = s;
        else
            statusSpriteHead[kFreeStatus] = s;
        freeSpriteTail = s;
    } else {
        linkSprite(kStatusLists, kFreeStatus, s);
    }
    spr.statnum = kFreeStatus;
    spriteCount--;
    return 0;
}

int16_t spriteChangeSector(int16_t s, int16_t sectnum)
{
    if (spriteChangeSectorHook) return spriteChangeSectorHook(s, sectnum);
    if (!validSprite(s)) return -1;
    // The unsigned cast sends negatives above kNoSector; for example -1 becomes 65535. A sprite
    // sitting in kNoSector is refused, and the same sector returns 0 without relinking, which
    // keeps its place in the list.
    if (uint16_t(sectnum) > uint16_t(kNoSector) || sprites[s].sectnum == kNoSector) return -1;
    if (sprites[s].sectnum == sectnum) return 0;
    if (sprites[s].sectnum >= 0 && sprites[s].sectnum < kNoSector)
        unlinkSprite(kSectorLists, sprites[s].sectnum, s);
    linkSprite(kSectorLists, sectnum, s);
    sprites[s].sectnum = sectnum;
    return 0;
}

int16_t spriteChangeStatus(int16_t s, int16_t statnum)
{
    if (spriteChangeStatusHook) return spriteChangeStatusHook(s, statnum);
    if (!validSprite(s)) return -1;
    // The cast rejects negative status numbers, and any sprite already free is refused.
    if (uint16_t(statnum) > uint16_t(kFreeStatus) || sprites[s].statnum == kFreeStatus) return -1;
    if (sprites[s].statnum == statnum) return 0;
    if (sprites[s].statnum >= 0 && sprites[s].statnum < kFreeStatus)
        unlinkSprite(kStatusLists, sprites[s].statnum, s);
    linkSprite(kStatusLists, statnum, s);
    sprites[s].statnum = statnum;
    return 0;
}

// Height is the tile height × yscale × 4. Example: a 64-tall tile at yscale 64 gives 16384, and a
// centered sprite's offset is 8192. With withYOffset set, the tile's y offset × yscale × 4 is
// subtracted. An unknown tile yields height 0 and offset 0.
int32_t spriteGetHeightOffset(const SpriteRecord *spr, int32_t *height, int32_t withYOffset)
{
    // A tile number outside the tables has no size.
    bool known = uint16_t(spr->picnum) < uint16_t(MAXTILES);
    int32_t h = known ? tileSizes[spr->picnum].height * spr->yscale * 4 : 0;
    if (height) *height = h;
    int32_t offset = (spr->flags & kSpriteCentered) ? h >> 1 : 0;
    if (withYOffset && known) offset -= tileAnims[spr->picnum].yOffset * spr->yscale * 4;
    return offset;
}

int32_t spriteGetSlopeZAt(const SpriteRecord *spr, int32_t x, int32_t y)
{
    // The signed 16-bit slope is built from xoffset as the low byte and yoffset as the high byte.
    int16_t slope = int16_t(uint8_t(spr->xoffset) | uint8_t(spr->yoffset) << 8);
    // Only a sprite with clipdist bit 0x10 set and a nonzero slope is sloped; any other sprite
    // answers its own z.
    if (!(spr->clipdist & 0x10) || slope == 0) return spr->z;
    int32_t a = spr->ang;
    // Projects the offset of (x, y) from the sprite onto a direction taken from its angle, then
    // scales by the slope: (v × slope) >> 18.
    int32_t v = int32_t((-int64_t(sineTable[(a + 512) & 2047]) * (x - spr->x) +
                         int64_t(sineTable[(a + 1024) & 2047]) * (y - spr->y)) >> 4);
    return spr->z + int32_t((int64_t(v) * slope) >> 18);
}

static int32_t setPosition(int16_t s, const Vec3 *pos, bool withZ)
{
    SpriteRecord &spr = sprites[s];
    // A Vec3 can stand for the sprite's first three fields, so passing the sprite itself skips the
    // copy.
    if (pos != reinterpret_cast<const Vec3 *>(&spr)) {
        spr.x = pos->x;
        spr.y = pos->y;
        spr.z = pos->z;
    }
    // The sector search starts from the current sector. When no sector holds the point, -1 is
    // returned with the position stored and the sector left unchanged.
    int16_t sect = spr.sectnum;
    if (withZ)
        sectorUpdateZ(spr.x, spr.y, spr.z, &sect);
    else
        sectorUpdate(spr.x, spr.y, &sect);
    if (sect < 0) return -1;
    // A move goes through spriteChangeSector, so its hook and checks apply.
    if (sect != spr.sectnum) spriteChangeSector(s, sect);
    return 0;
}

int32_t spriteSetPos(int16_t s, const Vec3 *pos)
{
    if (!validSprite(s)) return -1;
    return setPosition(s, pos, false);
}

int32_t spriteSetPosZ(int16_t s, const Vec3 *pos)
{
    if (!validSprite(s)) return -1;
    return setPosition(s, pos, true);
}
