// queenegg.cpp: the queen's eggs (run kind 29, statnum 121): thrown eggs roll and break or
// hatch a flying hatchling; laid eggs hatch a small wasp after 200 tics.
#include "chunks.h"
#include "engine.h"
#include "gameanim.h"
#include "gamesprites.h"
#include "move.h"
#include "physics.h"
#include "queen.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "wasp.h"
#include "world.h"

// Runs the queen's eggs from a fixed table of 10 records and a stack of free indices.
// BuildQueenEgg pops an index, inserts a sprite with statnum 121 at the queen's floor and links it
// to the run list. HandleQueenEgg then sends ticks to tickEgg and damage to damageEgg. A thrown
// egg rolls until it hits the floor, then either bursts or hatches into a hatchling that chases
// its target with QueenAngleChase at nQueenSpeed. A laid egg bounces where it lands and hatches a
// wasp after 200 ticks. BurstQueenEgg is the single exit: it destroys the sprite and pushes the
// index back. InitQueen also resets the queen's, head's and tail's state.
QueenEggRecord QueenEggs[kMaxQueenEggs];
int16_t        QueenEggFree[kMaxQueenEggs], nQueenEggFree;

namespace {

constexpr CreatureAction kEggActions[kQueenEggActions] = {
    {19, kPlotOneView}, {18, kPlotOneView}, {0, 0}, {9, 0}, {23, kPlotOneView},
};
enum : int16_t { kRolling = 0, kHatching = 1, kHatchling = 3, kLaid = 4 };
constexpr int32_t kSeqGrenboom = 34;

inline int32_t sine(int32_t a) { return sineTable[a & 2047]; }
inline int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
// A record is in use while its mainRecord is 0 or more; BurstQueenEgg sets it back to -1.
bool eggInUse(int32_t egg) { return egg >= 0 && egg < kMaxQueenEggs && QueenEggs[egg].mainRecord >= 0; }

void setAction(QueenEggRecord &e, int16_t action)
{
    e.action = action;
    e.frame  = 0;
}

// A shift of 0 gives the table's full velocity along the angle, and each step of shift halves it.
void setVelocity(SpriteRecord &s, int32_t shift)
{
    s.xvel = int16_t(cosine(s.ang) >> shift);
    s.yvel = int16_t(sine(s.ang) >> shift);
}

// A spent egg is burst before anything else, which is how blast damage that only lowered its
// health takes effect.
void tickEgg(int32_t egg)
{
    QueenEggRecord &e = QueenEggs[egg];
    if (e.health < 1) {
        BurstQueenEgg(egg);
        return;
    }
    SpriteRecord &s   = sprites[e.sprite];
    const int32_t seq = CreatureSequence(kSeqQueenEgg, kEggActions, e.action);
    if (e.action == kRolling || e.action == kLaid) ApplyGravity(e.sprite);

    // Laid eggs set their own picture, skip StepCreatureFrame and do not search for a target.
    if (e.action == kLaid) {
        s.picnum = GetFramePicnum(int16_t(seq), e.frame);
        const int32_t r = MoveByVelocity(e.sprite);
        if (r & kMoveHitFloor) {
            // On the floor, zvel becomes 256 - zvel: landing at 600 bounces up at -344, while
            // landing at 2000 gives -1744, below -512, so the egg stops.
            const int32_t z = 256 - s.zvel;
            s.zvel = int16_t(z < -512 ? 0 : z);
        }
        // Counts down from the 200 set when the egg is laid.
        if (--e.countdown != 0) return;
        const int32_t wasp = BuildWasp(kWaspFromEgg, s.x, s.y, s.z, s.sectnum, s.ang);
        if (wasp >= 0) s.z = sprites[wasp].z;
        BurstQueenEgg(egg);
        return;
    }

    const CreatureStep step = StepCreatureFrame(e.sprite, seq, e.frame);
    // The target is looked up again on each tick, so a hatchling chases whichever player is in
    // sight.
    e.target = FindPlayerInSight(-e.sprite, 1000);
    switch (e.action) {
    case kRolling: {
        const int32_t r = MoveByVelocity(e.sprite);
        if (r == 0) return;
        if (HitWall(r)) {
            // A wall turns the egg to the wall's normal at half speed.
            s.ang = int16_t(GetWallNormal(r & 0x3FFF));
            setVelocity(s, 1);
        } else if ((r & 0xC000) == 0xC000) {
            const int32_t hit = r & 0x3FFF;
            if (validSprite(hit)) s.ang = sprites[hit].ang;
            setVelocity(s, 1);
        } else if (r & kMoveHitFloor) {
            // Landing on the floor bursts the egg or starts it hatching, chosen by one random bit.
            if (RandomBits(1) == 1) BurstQueenEgg(egg);
            else setAction(e, kHatching);
        }
        return;
    }
    case kHatching:
        if (!step.ended) return;
        setAction(e, kHatchling);
        // Setting these flag bits lets blasts reach the hatchling in damageEgg.
        s.flags = 0x0101;
        return;
    case 2:
    case kHatchling: {
        // A hit on a sprite with statnum 121 deals no damage, so hatchlings never harm the queen's
        // brood.
        const int32_t r = QueenAngleChase(e.sprite, e.target, nQueenSpeed, 64);
        if ((r & 0xC000) == 0xC000) {
            const int32_t hit = r & 0x3FFF;
            if (validSprite(hit) && sprites[hit].statnum != 121) runlist_DamageSprite(hit, e.sprite, 5);
        }
        if (r & 0x8000) {
            // After a bounce the hatchling turns by at least 768 angle units, slows to an eighth
            // of full speed and rises a little.
            s.ang = int16_t((s.ang + RandomBits(9) + 768) & 2047);
            setVelocity(s, 3);
            s.zvel = int16_t(-RandomBits(5));
        }
        return;
    }
    default: return;
    }
}

// Blasts only lower health, and only when the egg's 0x0101 flag bits are set: a laid egg and a
// hatchling have them, while a rolling egg does not and ignores blasts. Other damage subtracts
// extra and bursts the egg at once.
void damageEgg(int32_t egg, int32_t message, int32_t extra)
{
    QueenEggRecord &e = QueenEggs[egg];
    if (IsBlast(message)) {
        if (BlastFromQueenBrood() || !(sprites[e.sprite].flags & 0x0101)) return;
        // The next tick breaks an egg whose health ran out.
        e.health = int16_t(e.health - CreatureDamage(message, extra, e.sprite));
        return;
    }
    if (extra == 0 || e.health <= 0) return;
    e.health = int16_t(e.health - extra);
    if (e.health <= 0) BurstQueenEgg(egg);
}

}  // namespace

void InitQueen(void)
{
    // Leaves the level's one queen slot free and every egg on the free stack, in index order.
    ResetCreaturePool(nQueenPool);
    QueenList[0]     = QueenRecord{0, 0, 0, -1, -1, 0, 0, 0};
    QueenChannels[0] = -1;
    QueenHead        = QueenHeadRecord{0, 0, 0, -1, -1, -1, 0, 0};
    for (int16_t &t : QueenTail) t = -1;
    for (QueenTailEntry &e : QueenTailHistory) e = QueenTailEntry{};
    nQueenTailPos = 0;
    nQueenSpeed   = 800;
    for (int32_t i = 0; i < kMaxQueenEggs; i++) {
        QueenEggs[i]    = QueenEggRecord{0, 0, 0, -1, -1, -1, 0, 0};
        QueenEggFree[i] = int16_t(i);
    }
    nQueenEggFree = kMaxQueenEggs;
}

int32_t PopQueenEgg(void)
{
    if (nQueenEggFree <= 0) return -1;
    return QueenEggFree[--nQueenEggFree];
}

// Gives 0 on success, not the egg's index. The sprite is inserted before an index is popped, so a
// failed insert keeps the pool intact.
int32_t BuildQueenEgg(int32_t queen, int32_t type)
{
    if (!InCreaturePool(nQueenPool, queen) || !validSprite(QueenList[queen].sprite) || nQueenEggFree <= 0) return -1;
    const SpriteRecord &q      = sprites[QueenList[queen].sprite];
    const int16_t       sprite = InsertGameSprite(q.sectnum, 121);
    if (sprite < 0) return -1;
    const int32_t   egg = PopQueenEgg();
    QueenEggRecord &e   = QueenEggs[egg];
    SpriteRecord   &s   = sprites[sprite];
    s.x = q.x, s.y = q.y;
    s.z = sectors[q.sectnum].floorz;
    s.picnum   = 1;
    s.shade    = -12;
    s.clipdist = 50;
    s.pal      = 0;
    s.xoffset = s.yoffset = 0;
    s.tag2  = 0;
    s.extra = -1;
    // The egg's heading is the queen's angle plus RandomBits(9) - 256, which spreads eggs to
    // either side of her.
    s.ang   = int16_t((q.ang + RandomBits(9) - 256) & 2047);
    if (type == 1) {
        // A laid egg is larger, pops straight up with no sideways speed and hatches after 200
        // ticks; a thrown egg is smaller, flies along its angle at full speed and starts rolling.
        s.xscale = s.yscale = 60;
        s.xvel = s.yvel = 0;
        s.zvel  = -2000;
        s.flags = 0x0101;
        e.action    = kLaid;
        e.countdown = 200;
    } else {
        s.xscale = s.yscale = 30;
        setVelocity(s, 0);
        s.zvel  = -6000;
        s.flags = 0;
        e.action    = kRolling;
        e.countdown = 0;
    }
    e.health = 200;
    e.frame  = 0;
    e.sprite = sprite;
    e.target = QueenList[queen].target;
    e.type   = int16_t(type);
    // The returned run record is what marks the egg in use for eggInUse.
    e.mainRecord = LinkCreatureRuns(sprite, kRunKindQueenEgg, egg, false);
    return 0;
}

void BurstQueenEgg(int32_t egg)
{
    // A free egg is ignored, so BurstAllQueenEggs and repeated calls can cover every slot.
    if (!eggInUse(egg)) return;   // a free egg is never given back twice
    QueenEggRecord &e = QueenEggs[egg];
    if (validSprite(e.sprite)) {
        const SpriteRecord &s = sprites[e.sprite];
        // A laid egg breaks into four chunks that alternate between two frames, while any other
        // egg leaves an explosion animation.
        if (e.action == kLaid) {
            for (int32_t i = 0; i < 4; i++)
                BuildCreatureChunk(e.sprite, GetSeqPicnum(int16_t(kSeqQueenEgg), int16_t(24 + (i & 1)), 0));
        } else {
            BuildAnim(-1, kSeqGrenboom, 0, s.x, s.y, s.z, s.sectnum, s.xscale, kAnimBright);
        }
        DestroyCreature(e.sprite, e.mainRecord);
    }
    e.mainRecord = -1;
    e.sprite     = -1;
    // The index goes back on the free stack only while the stack has room.
    if (nQueenEggFree < kMaxQueenEggs) QueenEggFree[nQueenEggFree++] = int16_t(egg);
}

void BurstAllQueenEggs(void)
{
    for (int32_t i = 0; i < kMaxQueenEggs; i++) BurstQueenEgg(i);
}

void HandleQueenEgg(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t egg = RunRecords[record].value & 0xFFFF;
    // Drops messages for a bad run record, a free egg or an egg whose sprite is gone.
    if (!eggInUse(egg) || !validSprite(QueenEggs[egg].sprite)) return;
    const QueenEggRecord &e = QueenEggs[egg];
    switch (message & kMessageMask) {
    case kMessageTick: tickEgg(egg); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqQueenEgg, kEggActions, e.action, e.frame); return;
    case kMessageDamage:
    case kMessageRadialDamage: damageEgg(egg, message, extra); return;
    default: return;
    }
}
