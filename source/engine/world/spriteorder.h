// spriteorder.h: the sprites of a sector in list order for the clip queries. Walking a
// long sector list waits on every link's load in turn; a flat copy of the list lets the
// loads of many sprites overlap. Each use checks every link of the copy against the list
// itself, so the copy is followed only while it matches the list exactly, however the list
// was changed (the list functions, a load, a restore or a direct write); on a mismatch the
// list is walked as it stands and copied anew.
#pragma once
#include <cstdint>

#include "sprite.h"
#include "world.h"

struct SectorSpriteCopy {
    int32_t start;      // into sectorSpriteCopyPool
    int32_t count;      // members
    int32_t capacity;   // members and the -1 after them
    bool    held;
};
// Each copy ends with a -1 after its members: the link out of the last member.
constexpr int32_t kSectorSpriteCopyPool = 2 * kMaxSprites + kMaxSectors + 1;
extern int16_t          sectorSpriteCopyPool[kSectorSpriteCopyPool];
extern SectorSpriteCopy sectorSpriteCopies[kMaxSectors + 1];
extern int16_t          sectorSpriteCandidates[kMaxSprites];

// The copy of sector s's list (its members, then -1) when one is held and starts at the
// list's head, else null. Its links are the caller's to check.
const int16_t *sectorSpriteCopyHeld(int32_t s, int32_t *count);
// Records the list of s as walked (members in order, count of them); not complete (the list
// did not end within kMaxSprites members, or named a sprite out of range) drops the copy.
void           sectorSpriteCopyStore(int32_t s, const int16_t *members, int32_t count, bool complete);
// Drops every copy (they are rebuilt on use).
void           sectorSpriteCopiesClear(void);

// Calls visit(p) for the sprites p of sector s in list order, as the plain walk
//   for (p = sectorSpriteHead[s]; p >= 0; p = sectorSpriteNext[p]) visit(p);
// does, except that a sprite for which mayMatter(sprites[p]) is false is skipped: mayMatter
// must hold for every sprite that visit would act on. visit must not change the sprite
// lists. Not reentrant (the clip queries share one candidate buffer).
template <class MayMatter, class Visit>
void sectorSpritesForEach(int32_t s, MayMatter mayMatter, Visit visit)
{
    int32_t        count = 0;
    const int16_t *ids = sectorSpriteCopyHeld(s, &count);
    if (ids) {
        // The candidates and, alongside, every link of the copy checked against the list.
        const SpriteRecord *const spr = sprites;
        const int16_t *const      next = sectorSpriteNext;
        int16_t *const            candidates = sectorSpriteCandidates;
        uint32_t                  differs = 0;
        int32_t                   n = 0;
        for (int32_t k = 0; k < count; k++) {
            int32_t const p = ids[k];
            differs |= uint16_t(next[p] ^ ids[k + 1]);
            if (mayMatter(spr[p])) candidates[n++] = int16_t(p);
        }
        if (!differs) {
            for (int32_t k = 0; k < n; k++) visit(int32_t(candidates[k]));
            return;
        }
    }
    // The plain walk, copying the list as it goes.
    int16_t *const record = sectorSpriteCandidates;
    int32_t        recorded = 0;
    bool           complete = true;
    for (int32_t p = sectorSpriteHead[s]; p >= 0; p = sectorSpriteNext[p]) {
        if (complete && recorded < kMaxSprites && p < kMaxSprites)
            record[recorded++] = int16_t(p);
        else
            complete = false;
        visit(p);
    }
    sectorSpriteCopyStore(s, record, recorded, complete);
}
