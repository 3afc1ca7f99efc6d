// gameanim.cpp: animations (run kind 16), bubbles (run kind 20), bubble machines and splashes.
#include "gameanim.h"

#include "clip.h"
#include "creaturesave.h"
#include "engine.h"
#include "gamesprites.h"
#include "gameglobals.h"
#include "move.h"
#include "player.h"
#include "random.h"
#include "runlist.h"
#include "savechecks.h"
#include "savefields.h"
#include "sectortables.h"
#include "sequence.h"
#include "sprite.h"
#include "fatalerror.h"
#include "tiles.h"
#include "world.h"

// Indexed by anim number, with aAnimFlags and aAnimMainRecord as parallel arrays of the same
// index.
AnimRecord    AnimList[kMaxAnims];
uint8_t       aAnimFlags[kMaxAnims];
// The anim's record in the main run list, or -1 while the anim is free.
int16_t       aAnimMainRecord[kMaxAnims];
BubbleRecord  BubbleList[kMaxBubbles];
BubbleMachine BubbleMachines[kMaxBubbleMachines];
int16_t       nBubbleMachineCount;
// Sequence numbers derived in InitAnims from the group bases. They are saved and read back with
// the anims.
int16_t       nMagicAnimSeq, nItemsLoopSeq, nItemsChainSeq;

// Sequence groups used here.
enum : int32_t {
    // Group numbers, turned into sequence numbers through SeqBaseOfGroup.
    kSeqBubble = 15, kSeqGrenboom = 34, kSeqSplash = 35, kSeqGrenpow = 36, kSeqLsplash = 43, kSeqMagic2 = 64,
    kSeqSeebubbl = 70, kSeqGrenbubb = 75,
};

// A stack of free anim numbers. Entries below nAnimFree are free, BuildAnim pops from the top and
// DestroyAnim pushes back. animUsed tells whether each number is taken.
static int16_t animFree[kMaxAnims], nAnimFree;
static uint8_t animUsed[kMaxAnims];
// The same scheme for bubbles. On load bubbleUsed is rebuilt from the free stack.
static int16_t bubbleFree[kMaxBubbles], nBubbleFree;
static uint8_t bubbleUsed[kMaxBubbles];

// A sprite counts here only when its number is in range and its statnum is below kMaxStatus.
static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }

static void splashSound(const char *name, int32_t sprite, int32_t flags)
{
    // Without a playSound service the splash stays silent.
    if (playerServices.playSound) playerServices.playSound(name, sprite, flags);
}

void InitAnims(void)
{
    for (int32_t i = 0; i < kMaxAnims; i++) {
        // The stack is filled in reverse, so the first pop hands out anim 0. With the 400 anims
        // fixed by the save asserts, animFree[399] is 0.
        animFree[i] = int16_t(kMaxAnims - 1 - i);
        animUsed[i] = 0;
        AnimList[i] = AnimRecord{0, 0, 0, -1};
        aAnimFlags[i] = 0;
        aAnimMainRecord[i] = -1;
    }
    nAnimFree = kMaxAnims;
    // These read SeqBaseOfGroup, so that table must be filled before this runs.
    nMagicAnimSeq = SeqBaseOfGroup[kSeqMagic2];
    nItemsLoopSeq = int16_t(SeqBaseOfGroup[kSeqItems] + 21);
    nItemsChainSeq = int16_t(SeqBaseOfGroup[kSeqItems] + 12);
}

bool IsAnimInUse(int32_t anim) { return anim >= 0 && anim < kMaxAnims && animUsed[anim]; }

int32_t BuildAnim(int32_t sprite, int32_t group, int32_t sequence, int32_t x, int32_t y, int32_t z, int32_t sector,
                  int32_t size, int32_t flags)
{
    // Free count and group are checked before any sprite is inserted, so a failure leaves nothing
    // behind.
    if (nAnimFree <= 0 || group < 0 || group >= kSequenceGroups) return -1;
    if (sprite < 0) {
        if (!validSector(sector)) return -1;
        sprite = InsertGameSprite(sector, 500);
        // A refused sprite fails like a full pool, before anything is taken.
        if (sprite < 0) return -1;
    } else if (!validSprite(sprite)) {
        return -1;
    }
    const int16_t anim = animFree[--nAnimFree];
    animUsed[anim] = 1;
    SpriteRecord &s = sprites[sprite];
    s.x = x, s.y = y, s.z = z;
    s.flags = 0;
    // Bright anims get shade -64 and pal 4; others get shade -12 and pal 0.
    if (flags & kAnimBright) s.shade = -64, s.pal = 4;
    else s.shade = -12, s.pal = 0;
    s.clipdist = 10;
    s.xscale = s.yscale = uint8_t(size);
    s.ang = 0;
    s.xoffset = s.yoffset = 0;
    s.xvel = s.yvel = s.zvel = 0;
    // tag2 holds the burning target for fires (see tickFire), so -1 clears any old value, but only
    // while statnum is under 900.
    if (s.statnum < 900) s.tag2 = -1;
    const int16_t chain = runlist_NewChain();
    // The chain is stored plus one; DestroyAnim frees the record at tag - 1.
    s.tag = int16_t(chain + 1);
    s.owner = -1;
    // The high bits 0x10 give run kind 16, and HandleAnim takes the anim number from the low 16
    // bits. The sprite's extra keeps the chain record.
    s.extra = runlist_Insert(chain, 0x100000 | anim);
    aAnimMainRecord[anim] = runlist_Insert(nMainRunList, 0x100000 | anim);
    AnimList[anim] = AnimRecord{int16_t(SeqBaseOfGroup[group] + sequence), 0, 256, int16_t(sprite)};
    aAnimFlags[anim] = uint8_t(flags);
    // Translucent anims get sprite flag 4.
    if (flags & kAnimTranslucent) s.flags |= 4;
    return anim;
}

int16_t GetAnimSprite(int32_t anim) { return IsAnimInUse(anim) ? AnimList[anim].sprite : -1; }

// DestroyAnim releases the run records and the sound and returns the number to the stack, but
// leaves the sprite in place; endAnim also deletes it.
void DestroyAnim(int32_t anim)
{
    if (!IsAnimInUse(anim)) return;   // already free: nothing to release twice
    const int16_t sprite = AnimList[anim].sprite;
    if (validSprite(sprite)) {
        if (playerServices.stopSpriteSound) playerServices.stopSpriteSound(sprite);
        // The chain record is read from the sprite before any record is released.
        const int32_t chainRec = sprites[sprite].extra;
        if (IsRunRecord(aAnimMainRecord[anim])) runlist_FlagDead(aAnimMainRecord[anim]);
        if (IsRunRecord(chainRec)) runlist_Remove(chainRec);
        if (IsRunRecord(sprites[sprite].tag - 1)) runlist_FreeRecord(sprites[sprite].tag - 1);
    }
    animUsed[anim] = 0;
    aAnimMainRecord[anim] = -1;
    animFree[nAnimFree++] = int16_t(anim);
}

static void endAnim(int32_t anim)
{
    // The sprite number is taken before DestroyAnim releases the anim.
    const int16_t sprite = AnimList[anim].sprite;
    DestroyAnim(anim);
    if (validSprite(sprite)) mydeletesprite(sprite);
}

// The burning of the sprite a fire clings to; false when the fire has ended.
static bool tickFire(int32_t anim, SpriteRecord &fire)
{
    // The fire's tag2 is the sprite it burns, and that sprite's own tag2 counts down its burn
    // time.
    const int32_t target = fire.tag2;
    if (!validSprite(target)) return true;
    SpriteRecord &t = sprites[target];
    fire.x = t.x, fire.y = t.y, fire.z = t.z;
    if (t.sectnum != fire.sectnum) {
        // The fire follows its target into a new sector, but ends if that sector is out of range
        // or above kMaxGameSectors.
        if (t.sectnum >= kMaxGameSectors || !validSector(t.sectnum)) {
            endAnim(anim);
            return false;
        }
        ChangeSpriteSectorChecked(AnimList[anim].sprite, t.sectnum);
    }
    // Damage and the countdown run only on frame 0, once per pass of the sequence.
    if (AnimList[anim].frame != 0) return true;
    if (t.flags == 0x8000) {
        t.tag2 = 1;
        endAnim(anim);
        return false;
    }
    // A target whose counter is below 15 stops burning with a count of 1.
    const int32_t old = t.tag2;
    t.tag2 = int16_t(old - 1);
    if (old < 15) {
        t.tag2 = 1;
        endAnim(anim);
        return false;
    }
    // Damage is 2 × old − 30. For example, old 20 deals 10, and old 15 deals 0.
    runlist_DamageSprite(target, -1, 2 * old - 30);
    if (t.shade < 100) t.shade = int8_t(t.shade + 1), t.pal = 0;
    // A target with none of the 0x65 flag bits set ends the fire.
    if (!(t.flags & 0x65)) {
        endAnim(anim);
        return false;
    }
    return true;
}

void HandleAnim(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t anim = RunRecords[record].value & 0xFFFF;
    if (!IsAnimInUse(anim)) return;
    AnimRecord &a = AnimList[anim];
    const int16_t sprite = a.sprite;
    if (!validSprite(sprite)) return;
    switch (message & kMessageMask) {
    case kMessageTick: {
        SpriteRecord &s = sprites[sprite];
        // Sprites flagged 0x8000 make no sequence sound.
        if (!(s.flags & 0x8000)) PlaySeqFrameSound(sprite, a.sequence, a.frame);
        // Statnum 404 marks a fire. A false result means the anim is already destroyed, so nothing
        // below may touch it.
        if (s.statnum == 404 && !tickFire(anim, s)) return;
        a.frame++;
        if (a.frame < GetSeqFrameCount(a.sequence)) return;
        a.frame = 0;
        // kAnimLoop starts out set for looping anims, and is set here after a first pass. Either
        // way, from then on the sequence repeats from frame 0.
        if (aAnimFlags[anim] & kAnimLoop) return;
        aAnimFlags[anim] |= kAnimLoop;
        // A magic anim turns into the looping items sequence and becomes translucent. The items
        // chain moves to its next sequence. Any other one-shot anim ends.
        if (a.sequence == nMagicAnimSeq) {
            a.sequence = nItemsLoopSeq;
            s.flags |= 4;
        } else if (a.sequence == nItemsChainSeq) {
            a.sequence = int16_t(nItemsChainSeq + 1);
        } else {
            endAnim(anim);
        }
        return;
    }
    case kMessageDraw: {
        const int32_t view = message & 0xFFFF;
        PlotSequence(view, a.sequence, a.frame, 0x101);
        // The view sprite's owner is cleared to -1.
        viewSprites[view].owner = -1;
        return;
    }
    default: return;
    }
}

int32_t BuildFishAnim(int32_t x, int32_t y, int32_t z, int32_t sector)
{
    return BuildAnim(-1, kSeqFish, 36, x, y, z, sector, 75, kAnimTranslucent);
}

void SetSpriteOnFire(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    // The burn time grows even when no fire picture can be made for it.
    s.tag2 = int16_t(s.tag2 + 2);
    // The loop flag keeps the fire playing; tickFire decides when it ends.
    const int32_t anim = BuildAnim(-1, kSeqFirepoof, 0, s.x, s.y, s.z, s.sectnum, 40, kAnimLoop | kAnimBright);
    if (anim < 0) return;
    SpriteRecord &f = sprites[AnimList[anim].sprite];
    f.tag2 = int16_t(sprite);
    // Statnum 404 routes the fire through tickFire in HandleAnim.
    spriteChangeStatus(AnimList[anim].sprite, 404);
    // A firepoof tile of no height leaves the fire at its smallest.
    const int32_t h = nFirepoofHeight > 0 ? tileSizes[s.picnum].height * 32 / nFirepoofHeight : 0;
    f.yscale = uint8_t(h < 1 ? 1 : h > 255 ? 255 : h);
}

int32_t ExplodeAnimAtSprite(int32_t sprite)
{
    if (!validSprite(sprite)) return -1;
    const SpriteRecord &s = sprites[sprite];
    int32_t group = kSeqGrenpow;
    // Underwater sectors get the bubble burst, a sprite exactly on the floor gets the ground
    // blast, and anything else gets the air blast. All use the sprite's xscale as size.
    if (IsGameSector(s.sectnum) && (SectFlag[s.sectnum] & kSectUnderwater)) group = kSeqGrenbubb;
    else if (validSector(s.sectnum) && s.z == sectors[s.sectnum].floorz) group = kSeqGrenboom;
    return BuildAnim(-1, group, 0, s.x, s.y, s.z, s.sectnum, s.xscale, kAnimBright);
}

// Bubbles.

void InitBubbles(void)
{
    for (int32_t i = 0; i < kMaxBubbles; i++) {
        bubbleFree[i] = int16_t(kMaxBubbles - 1 - i);
        bubbleUsed[i] = 0;
        BubbleList[i] = BubbleRecord{0, 0, -1, -1};
    }
    // As with the anims, the first pop hands out bubble 0.
    nBubbleFree = kMaxBubbles;
    nBubbleMachineCount = 0;
}

int32_t BuildBubble(int32_t x, int32_t y, int32_t z, int32_t sector)
{
    if (nBubbleFree <= 0 || !validSector(sector)) return -1;
    // The free count and the sector are checked before the sprite is inserted.
    const int16_t sprite = InsertGameSprite(sector, 402);
    if (sprite < 0) return -1;
    const int16_t b = bubbleFree[--nBubbleFree];
    bubbleUsed[b] = 1;
    SpriteRecord &s = sprites[sprite];
    s.x = x, s.y = y, s.z = z;
    s.xscale = s.yscale = 40;
    s.xoffset = s.yoffset = 0;
    s.flags = 0;
    s.picnum = 1;
    s.shade = -32, s.pal = 0;
    s.clipdist = 5;
    s.ang = int16_t(playerServices.cameraAngle ? playerServices.cameraAngle() : 0);
    // A negative zvel makes the bubble rise by 1200 each tick in HandleBubble.
    s.xvel = s.yvel = 0, s.zvel = -1200;
    // tag2 -1 marks a bubble from no player. DoPlayerBubbles overwrites it with the player number.
    s.tag2 = -1, s.extra = -1;
    const int16_t chain = runlist_NewChain();
    s.tag = int16_t(chain + 1);
    // RandomBits(3) gives 0 to 7. Values 0 to 4 are used as they are and 5 to 7 become 1 to 3, so
    // offsets 1, 2 and 3 come up twice as often. For example, 6 gives 2.
    const int32_t r = RandomBits(3);
    BubbleList[b] = BubbleRecord{0, int16_t(SeqBaseOfGroup[kSeqBubble] + (r < 5 ? r : r - 4)), sprite, -1};
    // The sprite's owner holds the chain record, where anims use extra.
    s.owner = runlist_Insert(chain, 0x140000 | b);
    BubbleList[b].mainRecord = runlist_Insert(nMainRunList, 0x140000 | b);
    // The return is the run value, not the bubble number: run kind 0x14, that is 20, in the high
    // bits. Callers mask with 0xFFFF.
    return 0x140000 | b;
}

int16_t GetBubbleSprite(int32_t bubble)
{
    return bubble >= 0 && bubble < kMaxBubbles && bubbleUsed[bubble] ? BubbleList[bubble].sprite : -1;
}

void DestroyBubble(int32_t bubble)
{
    // Unlike DestroyAnim, this also deletes the bubble's sprite.
    if (bubble < 0 || bubble >= kMaxBubbles || !bubbleUsed[bubble]) return;
    const int16_t sprite = BubbleList[bubble].sprite;
    if (IsRunRecord(BubbleList[bubble].mainRecord)) runlist_FlagDead(BubbleList[bubble].mainRecord);
    if (validSprite(sprite)) {
        if (IsRunRecord(sprites[sprite].owner)) runlist_Remove(sprites[sprite].owner);
        if (IsRunRecord(sprites[sprite].tag - 1)) runlist_FreeRecord(sprites[sprite].tag - 1);
        if (playerServices.stopSpriteSound) playerServices.stopSpriteSound(sprite);
        mydeletesprite(sprite);
    }
    bubbleUsed[bubble] = 0;
    bubbleFree[nBubbleFree++] = int16_t(bubble);
}

void HandleBubble(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t b = RunRecords[record].value & 0xFFFF;
    // The mask already keeps b non-negative, so only the upper bound needs a check.
    if (b >= kMaxBubbles || !bubbleUsed[b]) return;
    BubbleRecord &rec = BubbleList[b];
    if (!validSprite(rec.sprite)) return;
    switch (message & kMessageMask) {
    case kMessageTick: {
        SpriteRecord &s = sprites[rec.sprite];
        PlaySeqFrameSound(rec.sprite, rec.sequence, rec.frame);
        rec.frame++;
        if (rec.frame >= GetSeqFrameCount(rec.sequence)) rec.frame = 0;
        s.z += s.zvel;
        const int32_t sector = s.sectnum;
        // The bubble ends once its z is no greater than the sector's ceilingz.
        if (validSector(sector) && sectors[sector].ceilingz >= s.z) {
            // Only player bubbles leave a surface anim, at the floor of the sector above.
            if (s.tag2 >= 0 && IsGameSector(sector)) {
                const int32_t above = SectAbove[sector];
                if (validSector(above))
                    BuildAnim(-1, kSeqSeebubbl, 0, s.x, s.y, sectors[above].floorz, above, 64, 0);
            }
            DestroyBubble(b);
        }
        return;
    }
    case kMessageDraw: {
        const int32_t view = message & 0xFFFF;
        PlotSequence(view, rec.sequence, rec.frame, 1);
        viewSprites[view].owner = -1;
        return;
    }
    default: return;
    }
}

void AddBubbleMachine(int32_t sprite)
{
    // Going past the table is fatal and reports the next level's number.
    if (nBubbleMachineCount >= kMaxBubbleMachines)
        ExitWithError("too many bubble machines in level %d\n", int(nNextLevel));
    BubbleMachines[nBubbleMachineCount++] = BubbleMachine{75, int16_t(sprite), 75};
    // The machine's own sprite gets flag 0x8000.
    if (validSprite(sprite)) sprites[sprite].flags = 0x8000;
}

void TickBubbleMachines(void)
{
    for (int32_t i = 0; i < nBubbleMachineCount; i++) {
        BubbleMachine &m = BubbleMachines[i];
        // The count is read before the decrement. A bubble comes when the value read is 1 or less.
        const int16_t was = m.countdown--;
        if (was > 1) continue;
        // The next wait is 30 to period + 29; with 75 that is 30 to 104. A period of zero still
        // draws a random word, which keeps the random stream the same.
        m.countdown = int16_t((m.period > 0 ? RandomWord() % m.period : (RandomWord(), 0)) + 30);
        if (validSprite(m.sprite)) {
            const SpriteRecord &s = sprites[m.sprite];
            BuildBubble(s.x, s.y, s.z, s.sectnum);
        }
    }
}

void PlayerFrontPoint(int32_t player, int32_t *x, int32_t *y, int32_t *z, int16_t *sector)
{
    const int32_t sprite = IsPlayer(player) ? PlayerList[player].sprite : -1;
    if (!validSprite(sprite)) return;
    const SpriteRecord &s = sprites[sprite];
    // The start point is the top of the player sprite: its z less the tile height times yscale
    // times 2.
    Vec3    pos{s.x, s.y, s.z - tileSizes[s.picnum].height * s.yscale * 2};
    int16_t sect = s.sectnum;
    // The move is clipped from there along the player's angle, with cosine and sine scaled by 128.
    clipMove(&pos, &sect, sineTable[(s.ang + 512) & 2047] << 7, sineTable[s.ang & 2047] << 7, 5120, 1280, 1280,
             0x1000040);
    *x = pos.x, *y = pos.y, *z = pos.z, *sector = sect;
}

void DoPlayerBubbles(int32_t player)
{
    // These defaults reach BuildBubble only if PlayerFrontPoint returns without writing.
    int32_t x = 0, y = 0, z = 0;
    int16_t sector = -1;
    if (!IsPlayer(player) || !validSprite(PlayerList[player].sprite)) return;
    PlayerFrontPoint(player, &x, &y, &z, &sector);
    const int32_t b = BuildBubble(x, y, z, sector);
    // The returned run value is masked to find the bubble and tag its sprite with the player.
    if (b >= 0) sprites[BubbleList[b & 0xFFFF].sprite].tag2 = int16_t(player);
}

// The full save's bubble record: the bubbles left on the free stack, an int16 no longer kept
// (0), the machines' count, the free stack (200 bytes: one byte per entry, every bubble number
// fits), the machines, and the 200 bubble records. Which bubbles are in use follows from the
// free stack.
namespace {

// 1600 bytes is 200 records of 8 bytes.
static_assert(sizeof(BubbleMachine) == 6 && sizeof(BubbleList) == 1600, "the bubble tables in the file");

struct BubblesSaver final : SaveParticipant {
    void Save() override
    {
        const int16_t spare = 0;
        uint8_t       stack[kMaxBubbles];
        // Each bubble number below 200 fits in one byte.
        for (int32_t i = 0; i < kMaxBubbles; i++) stack[i] = uint8_t(bubbleFree[i]);
        WriteSaveData(&nBubbleFree, 2);
        WriteSaveData(&spare, 2);
        WriteSaveData(&nBubbleMachineCount, 2);
        WriteSaveData(stack, sizeof stack);
        // Only the machines in use are written.
        WriteSaveData(BubbleMachines, nBubbleMachineCount * int32_t(sizeof(BubbleMachine)));
        WriteSaveData(BubbleList, sizeof BubbleList);
    }
    void Load() override
    {
        int16_t freeCount = 0, spare = 0, machines = 0;
        uint8_t stack[kMaxBubbles];
        ReadSaveData(&freeCount, 2);
        ReadSaveData(&spare, 2);
        ReadSaveData(&machines, 2);
        ReadSaveData(stack, sizeof stack);
        int16_t wide[kMaxBubbles];
        // The bytes are widened and every entry is range-checked before any table is changed.
        for (int32_t i = 0; i < kMaxBubbles; i++) wide[i] = stack[i];
        // Every entry is a bubble number, those past the top too (they are kept as they were).
        for (int32_t i = 0; i < kMaxBubbles; i++)
            if (!SaveCheckField(wide[i], 0, kMaxBubbles - 1, "bubble free stack", i, "entry")) return;
        if (!SaveCheckFreeStack(wide, freeCount, kMaxBubbles, "bubble free count") ||
            !SaveCheckRange(machines, 0, kMaxBubbleMachines, "bubble machine count"))
            return;
        // The counts and stack are stored only after all the checks above pass.
        nBubbleFree = freeCount;
        memcpy(bubbleFree, wide, sizeof bubbleFree);
        nBubbleMachineCount = machines;
        ReadSaveData(BubbleMachines, machines * int32_t(sizeof(BubbleMachine)));
        ReadSaveData(BubbleList, sizeof BubbleList);
        for (int32_t i = 0; i < machines; i++)
            if (!SaveCheckSpriteField(BubbleMachines[i].sprite, true, "bubble machine", i, "sprite")) return;
        for (int32_t i = 0; i < kMaxBubbles; i++)
            if (!SaveCheckSpriteField(BubbleList[i].sprite, true, "bubble", i, "sprite") ||
                !SaveCheckRunField(BubbleList[i].mainRecord, "bubble", i, "main record"))
                return;
        // Every bubble is marked used, and then each number on the free stack is cleared.
        for (int32_t i = 0; i < kMaxBubbles; i++) bubbleUsed[i] = 1;
        for (int32_t i = 0; i < nBubbleFree; i++) bubbleUsed[bubbleFree[i]] = 0;
    }
};

}  // namespace

SaveParticipant *NewBubblesSaver(void) { return new BubblesSaver; }

int32_t BuildSplash(int32_t sprite, int32_t sector)
{
    if (!validSprite(sprite) || !validSector(sector)) return -1;
    const SpriteRecord &s = sprites[sprite];
    int32_t size;
    // Statnum 200 splashes at size 20. Any other sprite uses xscale plus a random share of it;
    // xscale 40 gives 40 to 79.
    if (s.statnum == 200) size = 20;
    else {
        // A sprite of no width still draws its number, so the random stream stays the same.
        const int32_t r = RandomWord();
        size = s.xscale + (s.xscale ? r % s.xscale : 0);
    }
    int32_t anim;
    // Sectors that hurt get a bright splash with no sound. Others play the small sound for statnum
    // 200 and the big one otherwise.
    if (IsGameSector(sector) && (SectFlag[sector] & kSectHurts)) {
        anim = BuildAnim(-1, kSeqLsplash, 0, s.x, s.y, sectors[sector].floorz, sector, size, kAnimBright);
    } else {
        anim = BuildAnim(-1, kSeqSplash, 0, s.x, s.y, sectors[sector].floorz, sector, size, 0);
        if (anim >= 0) splashSound(s.statnum == 200 ? "spl_smal" : "spl_big", AnimList[anim].sprite, 0xA00);
    }
    if (anim < 0) return -1;
    // The caller gets the splash's sprite, not its anim number.
    return AnimList[anim].sprite;
}

// ---- save record ------------------------------------------------------------------------------

namespace {

static_assert(sizeof(AnimRecord) == 8 && sizeof(AnimList) == 3200 && sizeof(aAnimFlags) == 400);
static_assert(sizeof(animFree) == 800 && sizeof(aAnimMainRecord) == 800);
// 2 + 2 + 2 + 2 + 800 + 800 + 3200 + 400 = 5208, the size of this record in the file.
static_assert(sizeof nItemsLoopSeq + sizeof nMagicAnimSeq + sizeof nItemsChainSeq + sizeof nAnimFree + sizeof animFree +
                      sizeof aAnimMainRecord + sizeof AnimList + sizeof aAnimFlags ==
              5208);

class AnimsSaver final : public SaveParticipant {
public:
    void Save() override
    {
        // Load must read the fields in exactly this order.
        WriteSaveData(&nItemsLoopSeq, 2);
        WriteSaveData(&nMagicAnimSeq, 2);
        WriteSaveData(&nItemsChainSeq, 2);
        WriteSaveData(&nAnimFree, 2);
        WriteSaveData(animFree, sizeof animFree);
        WriteSaveData(aAnimMainRecord, sizeof aAnimMainRecord);
        WriteSaveData(AnimList, sizeof AnimList);
        WriteSaveData(aAnimFlags, sizeof aAnimFlags);
    }

    void Load() override
    {
        ReadSaveData(&nItemsLoopSeq, 2);
        SaveCheckSequence(nItemsLoopSeq, true, "items sequence");
        ReadSaveData(&nMagicAnimSeq, 2);
        SaveCheckSequence(nMagicAnimSeq, true, "magic sequence");
        ReadSaveData(&nItemsChainSeq, 2);
        SaveCheckSequence(nItemsChainSeq, true, "items sequence");
        // LoadCount reads the free count and checks it against kMaxAnims.
        nAnimFree = LoadCount(kMaxAnims, "anim free count");
        ReadSaveData(animFree, sizeof animFree);
        ReadSaveData(aAnimMainRecord, sizeof aAnimMainRecord);
        ReadSaveData(AnimList, sizeof AnimList);
        ReadSaveData(aAnimFlags, sizeof aAnimFlags);
        // CheckFreeStack is also given animUsed, which the checks in the loop below then read.
        if (!CheckFreeStack(animFree, nAnimFree, kMaxAnims, animUsed, "anim free stack")) return;
        for (int32_t i = 0; i < kMaxAnims; i++) {
            if (!animUsed[i]) continue;
            SaveCheckSprite(AnimList[i].sprite, false, "anim sprite");
            SaveCheckSequence(AnimList[i].sequence, false, "anim sequence");
            // Each anim in use has its sprite, sequence and main run record checked.
            SaveCheckRunRecord(aAnimMainRecord[i], true, "anim run record");
        }
    }
};

}  // namespace

SaveParticipant *NewAnimsSaver(void) { return new AnimsSaver; }
