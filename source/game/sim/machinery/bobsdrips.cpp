// bobsdrips.cpp: bobbing floors and ceilings and dripping sprites.
#include "bobsdrips.h"

#include <cstring>

#include "engine.h"
#include "fatalerror.h"
#include "random.h"
#include "sectortables.h"
#include "sequence.h"
#include "sprite.h"
#include "world.h"

// The pool of bobbing sectors; only the first nBobCount entries are live, and AddBob fills them in
// order until ResetBobsAndDrips empties the pool again.
BobRecord  Bobs[kMaxBobs];
int16_t    nBobCount;
DripRecord Drips[kMaxDrips];
int16_t    nDripCount;

namespace {

constexpr int16_t kSeqDrips = 62;

// Linear scan that returns the first bob on the sector, or -1 when none. If a sector was added
// twice, only its first bob is found.
int32_t findBob(int32_t sector)
{
    for (int32_t i = 0; i < nBobCount; i++)
        if (Bobs[i].sector == sector) return i;
    return -1;
}

void playDrip(const DripRecord &d)
{
    const SpriteRecord &s    = sprites[d.sprite];
    // A drip in a sector flagged kSectHurts uses the first sequence of the drip group, and any
    // other drip uses the one after it.
    const bool          lava = IsGameSector(s.sectnum) && (SectFlag[s.sectnum] & kSectHurts);
    const int16_t       seq  = int16_t(SeqBaseOfGroup[kSeqDrips] + (lava ? 0 : 1));
    const int16_t       n    = GetSeqFrameCount(seq);
    // The draw is made whether or not the sequence has frames, so the random sequence does
    // not depend on the loaded files.
    const int32_t r = RandomBits(2);
    // The frame is the 2-bit draw modulo the frame count, e.g. a draw of 3 with 2 frames plays
    // frame 1.
    if (n > 0) PlaySeqFrameSound(d.sprite, seq, int16_t(r % n));
}

}  // namespace

void ResetBobsAndDrips(void)
{
    nBobCount = nDripCount = 0;
    memset(Bobs, 0, sizeof Bobs);
    memset(Drips, 0, sizeof Drips);
}

void AddBob(int32_t sector, int32_t key, int32_t ceiling)
{
    // The pool-full check comes before the sector check, so a full pool ends the game even for an
    // out-of-range sector.
    if (nBobCount >= kMaxBobs) ExitWithError("Too many bobs!\n");
    if (sector < 0 || sector >= sectorCount) return;
    BobRecord &b = Bobs[nBobCount++];
    b.sector  = int16_t(sector);
    // The key is truncated to 8 bits after scaling: key 1 starts at phase 16, and key 16 wraps to
    // 0.
    b.phase   = uint8_t(key * 16);
    b.ceiling = uint8_t(ceiling ? 1 : 0);
    b.base    = ceiling ? sectors[sector].ceilingz : sectors[sector].floorz;
    if (IsGameSector(sector)) SectFlag[sector] |= 0x10;
}

void AddDrip(int32_t sprite)
{
    if (nDripCount >= kMaxDrips) ExitWithError("Too many drips!\n");
    DripRecord &d = Drips[nDripCount++];
    d.sprite    = int16_t(sprite);
    // Gives a delay of 90 to 345 updates.
    d.countdown = int16_t(RandomBits(8) + 90);
    sprites[sprite].flags = 0x8000;
}

void SyncBobPhase(int32_t a, int32_t b)
{
    const int32_t ba = findBob(a), bb = findBob(b);
    if (ba >= 0 && bb >= 0) Bobs[bb].phase = Bobs[ba].phase;
}

void UpdateDripsAndBobs(void)
{
    for (int32_t i = 0; i < nDripCount; i++) {
        DripRecord &d = Drips[i];
        // Post-decrement: a countdown of 90 is seen as 90, 89, ... 2 and skipped, and it fires on
        // the 90th update when it reads 1.
        if (d.countdown-- > 1) continue;
        if (d.sprite >= 0 && d.sprite < kMaxSprites && sprites[d.sprite].statnum < kMaxStatus) playDrip(d);
        // The countdown is re-armed even when the sprite is no longer in use, so the drip keeps
        // its place in the pool.
        d.countdown = int16_t(RandomBits(8) + 90);
    }
    for (int32_t i = 0; i < nBobCount; i++) {
        BobRecord &b = Bobs[i];
        // Adding 4 to an 8-bit phase wraps it every 64 updates; phase*8 then spans sine indices 0
        // to 2040 in steps of 32.
        b.phase = uint8_t(b.phase + 4);
        const int32_t offset = sineTable[b.phase * 8] >> 4;
        SectorRecord &sec    = sectors[b.sector];
        if (b.ceiling) {
            sec.ceilingz = b.base + offset;
            continue;
        }
        // The change is taken before floorz is overwritten, so sprites in the sector move by
        // exactly the floor's step; those with statnum 200 are left where they are.
        const int32_t change = b.base + offset - sec.floorz;
        sec.floorz           = b.base + offset;
        for (int32_t s = sectorSpriteHead[b.sector]; s >= 0; s = sectorSpriteNext[s])
            if (sprites[s].statnum != 200) sprites[s].z += change;
    }
}
