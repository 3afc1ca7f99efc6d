// chunks.cpp: flying body chunks (run kind 13) in their ring of 75 sprites, and magic drops.
#include "chunks.h"

#include "gameanim.h"
#include "energy.h"
#include "engine.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "move.h"
#include "physics.h"
#include "player.h"
#include "random.h"
#include "runlist.h"
#include "sprite.h"
#include "world.h"

// Each ring slot keeps one sprite that is reused for chunk after chunk, or -1 before it first gets
// one. nChunkRingPos is the next slot to hand out. nChunkCount counts slots handed out, capped at
// the ring's 75.
int16_t ChunkSprites[kMaxChunkSprites];
int16_t nChunkRingPos, nChunkCount;
// Counts down the kills left before the next orb; see SpawnMagicDrop.
int16_t nMagicDropCountdown;

// In range and in use: a sprite whose status is kMaxStatus or above counts as freed.
static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

void InitChunks(void)
{
    for (int16_t &c : ChunkSprites) c = -1;
    nChunkRingPos = 0;
    nChunkCount = 0;
}

// A slot whose sprite is gone gets a new one. A slot whose sprite is not back in status 0
// (restChunk puts it there) still flies, and the call fails without advancing the ring. Every
// later call then fails too, until that chunk rests.
int32_t GetChunkSprite(void)
{
    int16_t &slot = ChunkSprites[nChunkRingPos];
    if (!validSprite(slot)) {
        const int16_t s = InsertGameSprite(0, 899);
        if (s < 0) return -1;
        slot = s;
    } else if (sprites[slot].statnum != 0) {
        return -1;
    }
    spriteChangeStatus(slot, 899);
    // Wraps from slot 74 back to 0.
    nChunkRingPos = int16_t(nChunkRingPos >= kMaxChunkSprites - 1 ? 0 : nChunkRingPos + 1);
    if (nChunkCount < kMaxChunkSprites) nChunkCount++;
    sprites[slot].flags = 0x80;
    return slot;
}

int32_t BuildCreatureChunk(int32_t source, int32_t tile)
{
    // A violent source carries kChunkViolent over the sprite number, which the low 14 bits give
    // back: 0x4000|123 gives sprite 123.
    const int32_t from = (source & kChunkViolent) ? (source & 0x3FFF) : source;
    if (!validSprite(from)) return -1;
    const int32_t s = GetChunkSprite();
    if (s < 0) return -1;
    SpriteRecord &c = sprites[s];
    const SpriteRecord &f = sprites[from];
    c.x = f.x, c.y = f.y, c.z = f.z;
    ChangeSpriteSectorChecked(s, f.sectnum);
    c.flags = 0x80;
    c.shade = -12, c.pal = 0;
    // RandomBits(5) - 16 gives -16..15, so the horizontal speeds fall in -2048..1920. The vertical
    // speed is always negative, -6136..-4096. A violent death multiplies the horizontal speeds by
    // four and doubles the vertical one.
    int32_t xv = (RandomBits(5) - 16) << 7;
    int32_t yv = (RandomBits(5) - 16) << 7;
    int32_t zv = (-RandomBits(8) - 512) << 3;
    if (source & kChunkViolent) xv <<= 2, yv <<= 2, zv *= 2;
    c.xvel = int16_t(xv), c.yvel = int16_t(yv), c.zvel = int16_t(zv);
    c.xscale = c.yscale = 64;
    c.picnum = int16_t(tile);
    c.clipdist = 40;
    c.extra = -1;
    // Two run records: one in a chain of the chunk's own, whose number is kept plus one in tag,
    // and one in the main run list. restChunk undoes both.
    const int16_t chain = runlist_NewChain();
    c.tag = int16_t(chain + 1);
    c.owner = runlist_Insert(chain, (kRunKindChunk << 16) | s);
    c.tag2 = runlist_Insert(nMainRunList, (kRunKindChunk << 16) | s);
    return (kRunKindChunk << 16) | s;
}

// Detaches the chunk from both run lists and returns its sprite to status 0. That status is what
// lets GetChunkSprite hand the slot out again.
static void restChunk(int32_t s)
{
    SpriteRecord &c = sprites[s];
    if (IsRunRecord(c.owner)) runlist_Remove(c.owner);
    if (IsRunRecord(c.tag - 1)) runlist_FreeRecord(c.tag - 1);
    if (IsRunRecord(c.tag2)) runlist_FlagDead(c.tag2);
    spriteChangeStatus(int16_t(s), 0);
    c.tag = 0, c.tag2 = 0;
}

// Only tick messages move a chunk.
void HandleCreatureChunk(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record) || (message & kMessageMask) != kMessageTick) return;
    const int32_t s = RunRecords[record].value & 0xFFFF;
    if (!validSprite(s)) return;
    SpriteRecord &c = sprites[s];
    ApplyGravity(s);
    const int32_t startSector = c.sectnum;
    // Takes its palette from the ceiling of the sector it starts the tick in.
    if (startSector >= 0 && startSector < sectorCount) c.pal = sectors[startSector].ceilingpal;
    const int32_t r = MoveSpriteClipped(s, c.xvel << 10, c.yvel << 10, c.zvel, 2560, -2560, 0x1000040);
    // Reaching the floor of the starting sector ends the flight. The chunk is set on the floor of
    // the sector it ended in, even when the move reported nothing.
    if (startSector >= 0 && startSector < sectorCount && c.z >= sectors[startSector].floorz) {
        c.xvel = c.yvel = c.zvel = 0;
        if (c.sectnum >= 0 && c.sectnum < sectorCount) c.z = sectors[c.sectnum].floorz;
        restChunk(s);
        return;
    }
    if (r == 0) return;
    if (r & kMoveHitFloor) {
        c.flags = 0x8000;
        restChunk(s);
        return;
    }
    if (r & kMoveHitCeiling) {
        // Off a ceiling, the horizontal speed halves and the vertical speed turns around.
        c.xvel = int16_t(c.xvel >> 1), c.yvel = int16_t(c.yvel >> 1), c.zvel = int16_t(-c.zvel);
        return;
    }
    int32_t a;
    // The top two bits of the move result tell what was hit: 0xC000 a sprite, 0x8000 a wall, with
    // the index in the low 14 bits. The chunk flies off along that sprite's facing or the wall's
    // normal. Its speed is rebuilt from the old one, with (a + 512) & 2047 giving the cosine as a
    // sine a quarter turn on.
    if ((r & 0xC000) == 0xC000) {
        const int32_t hit = r & 0x3FFF;
        a = validSprite(hit) ? sprites[hit].ang : c.ang;
    } else if ((r & 0xC000) == 0x8000) {
        a = GetWallNormal(r & 0x3FFF);
    } else {
        return;
    }
    const int32_t xs = c.xvel >> 10, ys = c.yvel >> 10;
    const int32_t v = IntSqrt((ys * ys + xs * xs) >> 8);
    c.xvel = int16_t(sineTable[(a + 512) & 2047] * (v >> 1));
    c.yvel = int16_t(sineTable[a & 2047] * (v >> 1));
}

// Nothing drops during the finale. An orb appears only when the countdown was below 2 before this
// call's decrement, and then the countdown restarts at 0..3. From 3 the third kill drops; from 0
// or 1 the next one does. The global starts at 0, so the first kill drops an orb.
void SpawnMagicDrop(int32_t sprite)
{
    if (FinaleRunning()) return;
    if (!validSprite(sprite)) return;
    const int16_t before = nMagicDropCountdown--;
    if (before >= 2) return;
    const SpriteRecord &s = sprites[sprite];
    const int32_t anim = BuildAnim(-1, 64, 0, s.x, s.y, s.z, s.sectnum, 48, kAnimBright);
    // Even with no orb to show, the countdown starts again as it would.
    if (anim >= 0) {
        // The orb's owner field links it back to its animation.
        const int16_t orb = AnimList[anim].sprite;
        sprites[orb].owner = int16_t(anim);
        if (playerServices.addFlash) playerServices.addFlash(s.sectnum, s.x, s.y, s.z, 128);
        spriteChangeStatus(orb, 950);
    }
    nMagicDropCountdown = int16_t(RandomBits(2));
}
