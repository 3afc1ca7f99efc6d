// spriteorder.cpp: the flat copies of the sector sprite lists, kept in one pool. A copy
// that outgrows its place moves to the pool's end; when the pool is full every copy is
// dropped and rebuilt on its next use.
#include "spriteorder.h"

#include <cstring>

int16_t          sectorSpriteCopyPool[kSectorSpriteCopyPool];
SectorSpriteCopy sectorSpriteCopies[kMaxSectors + 1];
int16_t          sectorSpriteCandidates[kMaxSprites];

namespace {

int32_t poolUsed;

}  // namespace

const int16_t *sectorSpriteCopyHeld(int32_t s, int32_t *count)
{
    if (s < 0 || s > kMaxSectors) return nullptr;
    const SectorSpriteCopy &c = sectorSpriteCopies[s];
    if (!c.held) return nullptr;
    const int16_t *const ids = sectorSpriteCopyPool + c.start;
    if (sectorSpriteHead[s] != ids[0]) return nullptr;
    *count = c.count;
    return ids;
}

void sectorSpriteCopyStore(int32_t s, const int16_t *members, int32_t count, bool complete)
{
    if (s < 0 || s > kMaxSectors) return;
    SectorSpriteCopy &c = sectorSpriteCopies[s];
    if (!complete) {
        c.held = false;
        return;
    }
    int32_t const size = count + 1;
    if (!c.held || size > c.capacity) {
        if (size > kSectorSpriteCopyPool - poolUsed) sectorSpriteCopiesClear();
        c.start = poolUsed, c.capacity = size;
        poolUsed += size;
    }
    memcpy(sectorSpriteCopyPool + c.start, members, sizeof(int16_t) * size_t(count));
    sectorSpriteCopyPool[c.start + count] = -1;
    c.count = count;
    c.held = true;
}

void sectorSpriteCopiesClear(void)
{
    memset(sectorSpriteCopies, 0, sizeof sectorSpriteCopies);
    poolUsed = 0;
}
