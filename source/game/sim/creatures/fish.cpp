// fish.cpp: the fish (run kind 18) and its limbs (run kind 32).
#include "fish.h"

#include <cstdlib>

#include "creaturesave.h"
#include "gameanim.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "move.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sectortables.h"
#include "sequence.h"
#include "sound.h"
#include "world.h"

FishRecord     FishList[kMaxFish];
// A count-up pool: fish records are handed out 0, 1, 2 and so on. In the code shown, only InitFish
// resets it.
CreaturePool   fishPool = {0, kMaxFish, false};
FishLimbRecord FishLimbs[kMaxFishLimbs];
// A stack of free limb indices: entries 0..nFishLimbFree-1 are free, and BuildFishLimb pops the
// top one.
int16_t        FishLimbFree[kMaxFishLimbs], nFishLimbFree;

// Rows 1, 5..8 and 10 are never entered.
const CreatureAction FishActions[11] = {
    {8, 0}, {8, 0}, {0, 0}, {24, 0}, {8, 0}, {8, 0}, {8, 0}, {8, 0}, {8, 0}, {39, 1}, {8, 0},
};

namespace {

constexpr int16_t kHealth = 200;
// Limb sprites are filed under status 99; blood is sequence 36 of the fish group.
constexpr int32_t kLimbStatnum = 99, kBloodSequence = 36;

bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

bool underWater(int32_t sector) { return IsGameSector(sector) && (SectFlag[sector] & kSectUnderwater); }

// Resetting the frame makes each new action start at its first frame, so step.ended marks one full
// play of that action.
void setAction(FishRecord &f, int32_t action)
{
    f.action = int16_t(action);
    f.frame = 0;
}

int32_t sine(int32_t a) { return sineTable[a & 2047]; }
int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }

// Each bite deals 2 damage from the fish's sprite to the sprite that was hit.
void bite(FishRecord &f, int32_t player) { runlist_DamageSprite(player, f.sprite, 2); }

void damage(int32_t index, int32_t message, int32_t amount)
{
    FishRecord &f = FishList[index];
    // Zero damage and hits on a fish already at 0 health are ignored, so a dying fish cannot die
    // twice or build a second set of limbs.
    if (amount == 0 || f.health <= 0) return;
    SpriteRecord &spr = sprites[f.sprite];
    f.health = int16_t(f.health - amount);
    if (f.health < 1) {
        f.health = 0;
        // This balances the count LinkCreatureRuns raised for the fish. Clearing the flags makes
        // TargetGone treat the fish as gone.
        nCreaturesLeft--;
        spr.flags &= ~0x0101;
        if (IsBlast(message)) {
            // A blast kill plays action 9 first; tick destroys the fish when that sequence ends,
            // and builds no limbs.
            setAction(f, 9);
            return;
        }
        for (int32_t n = 0; n < 3; n++) BuildFishLimb(index, n);
        PlayFXAtXYZ(StaticSounds[kSoundFishDies], spr.x, spr.y, spr.z, spr.sectnum);
        DestroyFish(index);
        return;
    }
    const int32_t source = DamageSource(message);
    if (SourceMayBeTarget(source)) f.target = int16_t(source);
    // A fish that survives reels in action 4 and gains 10 on its countdown. Example: 200 health,
    // hit for 50, leaves 150 and starts action 4.
    setAction(f, 4);
    f.countdown = int16_t(f.countdown + 10);
}

// The chase of actions 2 and 3; false when the chase is over for this tick.
bool chase(int32_t index)
{
    FishRecord   &f   = FishList[index];
    SpriteRecord &spr = sprites[f.sprite];
    // The countdown bounds the chase: once it reaches 0, the fish gives up and turns around.
    f.countdown--;
    // A target whose sprite is gone leaves nothing to chase.
    if (f.countdown <= 0 || !validSprite(f.target)) {
        FishTurnAround(index, 0);
        return false;
    }
    PlotCourseToSprite(f.sprite, f.target);
    const int32_t dz = Diff32(sprites[f.target].z, spr.z);
    // When the height gap is more than half the fish's own height, it stops moving sideways and
    // only climbs or dives.
    if (std::abs(dz) > GetSpriteHeight(f.sprite) >> 1) {
        spr.xvel = spr.yvel = 0;
    } else {
        const int32_t c = cosine(spr.ang), s = sine(spr.ang);
        // Speed is c/32 - c/128, that is 3c/128 of the table value.
        spr.xvel = int16_t((c >> 5) - (c >> 7));
        spr.yvel = int16_t((s >> 5) - (s >> 7));
    }
    // The vertical speed closes an eighth of the height gap each tick.
    spr.zvel = int16_t(dz >> 3);
    return true;
}

void tick(int32_t index)
{
    FishRecord   &f   = FishList[index];
    const int32_t s   = f.sprite;
    SpriteRecord &spr = sprites[s];
    if (!underWater(spr.sectnum)) ApplyGravity(s);
    const CreatureStep step = StepCreatureFrame(s, CreatureSequence(kSeqFish, FishActions, f.action), f.frame);

    switch (f.action) {
    case 0:
        // FishTurnAround does not reset the countdown, so once it has run out the search repeats
        // every tick until a player is found.
        f.countdown--;
        if (f.countdown > 0) break;
        f.target = FindPlayerInSight(s, 60);
        if (f.target >= 0) {
            const SpriteRecord &t = sprites[f.target];
            setAction(f, 2);
            // The dive speed comes from the angle of the (dx, dz) vector to the target; the chase
            // then lasts 90..153 ticks, since RandomBits(6) gives 0..63.
            spr.zvel = int16_t(sine(AngleOfVector(Diff32(t.x, spr.x), Diff32(t.z, spr.z))) >> 5);
            f.countdown = int16_t(RandomBits(6) + 90);
        } else {
            FishTurnAround(index, 0);
        }
        break;
    case 2:
    case 3:
        if (!chase(index)) return;
        break;
    case 4:
        // The reel lasts one play of its sequence, and then the fish goes back to idle.
        if (step.ended) FishTurnAround(index, 0);
        break;
    case 9:
        if (step.ended) DestroyFish(index);
        // The return skips the move, so a dying fish stays where it was hit.
        return;
    default: break;
    }
    // Only idle and chasing fish move; a reeling fish stays in place until its sequence ends.
    if (f.action != 0 && f.action != 2 && f.action != 3) return;

    // The position is saved before the move, so a move that leaves the water can be undone.
    const int32_t x = spr.x, y = spr.y, z = spr.z, sector = spr.sectnum;
    const int32_t r = MoveSpriteClipped(s, spr.xvel << 13, spr.yvel << 13, spr.zvel << 2, 0, 0, 0x10001);
    if (!underWater(spr.sectnum)) {
        // The sector is restored before the position, so the sprite sits back in the sector its
        // old coordinates belong to.
        if (spr.sectnum != sector) ChangeSpriteSectorChecked(s, sector);
        spr.x = x, spr.y = y, spr.z = z;
        FishTurnAround(index, 0);
        return;
    }
    if (r & (kMoveHitCeiling | kMoveHitFloor)) {
        // A floor hit sends the fish upward with a negative zDirection; a ceiling hit sends it
        // downward with a positive one.
        FishTurnAround(index, (r & kMoveHitFloor) ? -1 : 1);
    } else if (HitWall(r)) {
        FishTurnAround(index, 0);
    } else if ((r & 0xC000) == 0xC000) {
        const int32_t hit = r & 0x3FFF;
        // Only sprites filed under status 100 are bitten. The first contact turns a chase (2) into
        // a bite (3) and deals one bite.
        if (hit < kMaxSprites && sprites[hit].statnum == 100) {
            f.target = int16_t(hit);
            PlotCourseToSprite(s, hit);
            if (f.action == 2) {
                setAction(f, 3);
                bite(f, hit);
            } else if (f.action == 3 && f.frame == 0) {
                bite(f, hit);
            }
        }
    } else if ((r & 0xC000) == 0 && f.action == 3) {
        // Moving with nothing hit while biting means the target slipped away, so the fish goes
        // back to chasing.
        setAction(f, 2);
    }
}

void tickLimb(int32_t limb)
{
    FishLimbRecord &l   = FishLimbs[limb];
    const int32_t   s   = l.sprite;
    SpriteRecord   &spr = sprites[s];
    const int16_t   seq = int16_t(GroupSequence(kSeqFish, l.seqOffset));
    spr.picnum = GetFramePicnum(seq, l.frame);
    ApplyGravity(s);
    // Each time the limb's sequence wraps, there is an even chance of a blood burst.
    if (++l.frame >= GetSeqFrameCount(seq)) {
        l.frame = 0;
        if (RandomBit() == 1) BuildAnim(-1, kSeqFish, kBloodSequence, spr.x, spr.y, spr.z, spr.sectnum, 75, 128);
    }
    const int32_t floorz = CreatureFloorZ(s);
    if (spr.z < floorz) {
        // Above the floor, any non-zero move result stops the sideways drift, so the limb falls
        // straight from then on.
        if (MoveSpriteClipped(s, spr.xvel << 8, spr.yvel << 8, spr.zvel, 2560, -2560, 0x1000040) != 0)
            spr.xvel = spr.yvel = 0;
        return;
    }
    // At or below the floor, the limb sinks 256 per tick. Once it is more than 25600 below, it is
    // destroyed.
    spr.z += 256;
    if (spr.z - floorz > 25600) {
        spr.zvel = 0;
        // tag2 holds the main-list record BuildFishLimb stored there. Setting the sprite to -1
        // makes HandleFishLimb ignore this limb from then on.
        DestroyCreature(s, spr.tag2);
        l.sprite = -1;
        return;
    }
    if (spr.z > floorz) spr.zvel = 1024;
}

int32_t recordIndex(int32_t record) { return IsRunRecord(record) ? RunRecords[record].value & 0xFFFF : -1; }

}  // namespace

void InitFish(void)
{
    ResetCreaturePool(fishPool);
    // The free stack is filled with 0..kMaxFishLimbs-1, so the first limb popped is the last
    // index.
    for (int32_t i = 0; i < kMaxFishLimbs; i++) FishLimbFree[i] = int16_t(i);
    nFishLimbFree = kMaxFishLimbs;
}

int32_t BuildFish(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    // Room is checked before the sprite is placed, so a full pool leaves the map sprite untouched.
    if (!CreaturePoolHasRoom(fishPool)) return -1;
    const int16_t picnum = GetSeqPicnum(kSeqFish, 8, 0);
    // keepZ keeps the map's height, because a fish may float anywhere in the water rather than
    // rest on the floor.
    const int32_t s = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, {103, 80, 40, 40, picnum}, true);
    if (s < 0) return -1;
    const int32_t index = TakeCreatureRecord(fishPool);
    FishRecord &f = FishList[index];
    // The record starts at kHealth, holding its sprite and no main record until LinkCreatureRuns
    // answers with one; the fish is also counted in nCreaturesLeft.
    f = FishRecord{kHealth, 0, 0, int16_t(s), -1, 60, -1};
    f.mainRecord = LinkCreatureRuns(s, kRunKindFish, index, true);
    return (kRunKindFish << 16) | index;
}

void FishTurnAround(int32_t fish, int32_t zDirection)
{
    if (!InCreaturePool(fishPool, fish)) return;
    FishRecord   &f   = FishList[fish];
    SpriteRecord &spr = sprites[f.sprite];
    // The turn is 1280 minus 0..511 units, that is 769..1280, roughly 135 to 225 degrees. Example:
    // angle 0 with a draw of 256 gives 1024, the opposite direction.
    spr.ang = int16_t((spr.ang + 1280 - RandomBits(9)) & 2047);
    spr.xvel = int16_t(cosine(spr.ang) >> 8);
    spr.yvel = int16_t(sine(spr.ang) >> 8);
    setAction(f, 0);
    int32_t zvel = RandomBits(9);
    // A negative zDirection forces the drift up, a positive one forces it down, and 0 picks at
    // random; the size of the drift is 0..511.
    if (zDirection < 0) zvel = -zvel;
    else if (zDirection == 0 && RandomBit() == 1) zvel = -zvel;
    spr.zvel = int16_t(zvel);
}

void DestroyFish(int32_t fish)
{
    if (!InCreaturePool(fishPool, fish)) return;
    FishRecord &f = FishList[fish];
    DestroyCreature(f.sprite, f.mainRecord);
    // The record is not returned to the count-up pool; only its run handle is cleared.
    f.mainRecord = -1;
}

int32_t BuildFishLimb(int32_t fish, int32_t n)
{
    // The free count is checked against both ends before it is used as a stack index.
    if (nFishLimbFree <= 0 || nFishLimbFree > kMaxFishLimbs || !InCreaturePool(fishPool, fish)) return -1;
    const SpriteRecord &fs = sprites[FishList[fish].sprite];
    const int16_t       s  = InsertGameSprite(fs.sectnum, kLimbStatnum);
    // The sprite is inserted before the pop, so a failed insert leaves the free stack unchanged.
    if (s < 0) return -1;
    const int16_t limb = FishLimbFree[--nFishLimbFree];
    SpriteRecord &spr = sprites[s];
    spr.x = fs.x, spr.y = fs.y, spr.z = fs.z;
    spr.flags = 0;
    spr.shade = -12;
    // The horizontal speed is (0..31 - 16) << 8, from -4096 to 3840. The vertical speed is -1024
    // minus 0..510, always negative.
    spr.xvel = int16_t((RandomBits(5) - 16) << 8);
    spr.yvel = int16_t((RandomBits(5) - 16) << 8);
    spr.zvel = int16_t(-2 * RandomByte() - 1024);
    spr.xscale = spr.yscale = 64;
    spr.picnum = int16_t(n);
    spr.clipdist = 0;
    spr.extra = -1;
    FishLimbRecord &l = FishLimbs[limb];
    l.sprite = s;
    // Limbs 0, 1 and 2 use sequence offsets 40, 41 and 42 of the fish group.
    l.seqOffset = int16_t(40 + n);
    const int16_t seq = int16_t(GroupSequence(kSeqFish, l.seqOffset));
    // The draw is made whatever the count, so the random sequence stays the same; a sequence
    // without frames starts at 0.
    const int32_t pick = RandomBits(3), count = GetSeqFrameCount(seq);
    l.frame = int16_t(count > 0 ? pick % count : 0);
    const int32_t value = (kRunKindFishLimb << 16) | limb;
    // The same links as LinkCreatureRuns, except the main record goes into tag2 and the limb is
    // not counted in nCreaturesLeft.
    const int16_t chain = runlist_NewChain();
    spr.tag = int16_t(chain + 1);
    spr.owner = runlist_Insert(chain, value);
    spr.tag2 = runlist_Insert(nMainRunList, value);
    return value;
}

void HandleFish(int32_t message, int32_t extra, int32_t record)
{
    const int32_t index = recordIndex(record);
    if (!InCreaturePool(fishPool, index)) return;
    FishRecord &f = FishList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tick(index); return;
    case kMessageDraw: {
        const int32_t view = message & 0xFFFF;
        PlotCreature(view, kSeqFish, FishActions, f.action, f.frame);
        // The view sprite's owner is set to -1 once the fish has been plotted into it.
        viewSprites[view].owner = -1;
        return;
    }
    case kMessageRadialDamage: {
        // A dead fish ignores blasts, and an amount of 0 means it was out of reach. A surviving
        // fish ends with countdown 20: 10 set here plus 10 from damage.
        if (f.health <= 0) return;
        const int32_t amount = runlist_CheckRadialDamage(f.sprite);
        if (amount == 0) return;
        f.countdown = 10;
        damage(index, message, amount);
        return;
    }
    case kMessageDamage: damage(index, message, extra); return;
    default: return;
    }
}

void HandleFishLimb(int32_t message, int32_t, int32_t record)
{
    const int32_t limb = recordIndex(record);
    // Limbs whose sprite was cleared when they sank are refused here, before any field of them is
    // used.
    if (limb < 0 || limb >= kMaxFishLimbs || !validSprite(FishLimbs[limb].sprite)) return;
    const FishLimbRecord &l = FishLimbs[limb];
    switch (message & kMessageMask) {
    case kMessageTick: tickLimb(limb); return;
    case kMessageDraw: {
        const int16_t seq = int16_t(GroupSequence(kSeqFish, l.seqOffset));
        PlotSequence(message & 0xFFFF, seq, l.frame, 1);
        return;
    }
    default: return;
    }
}

// The full save's fish record: the fish used and the limbs left on the free stack, then three
// whole tables: the limbs' free stack (128 entries of 4 bytes), the fish records (128 of 16
// bytes) and the limb records (128 of 8 bytes). Our records are shorter; the rest is zeros.
namespace {

constexpr int32_t kFishFileRecord = 16, kLimbFileRecord = 8;
// The asserts pin the record sizes and table sizes to the layout the file keeps.
static_assert(sizeof(FishRecord) == 14 && sizeof(FishLimbRecord) == 6, "the file records are these and 2 spare bytes");
static_assert(kMaxFish * kFishFileRecord == 2048 && kMaxFishLimbs * kLimbFileRecord == 1024 &&
              kMaxFishLimbs * 4 == 512, "the fish tables in the file");

struct FishSaver final : SaveParticipant {
    void Save() override
    {
        const int16_t c = fishPool.next;
        WriteSaveData(&c, 2);
        WriteSaveData(&nFishLimbFree, 2);
        int32_t stack[kMaxFishLimbs];
        // The int16 stack is widened to the 4-byte entries the file keeps.
        for (int32_t i = 0; i < kMaxFishLimbs; i++) stack[i] = FishLimbFree[i];
        WriteSaveData(stack, sizeof stack);
        WriteSaveRecords<kFishFileRecord>(FishList, kMaxFish);
        WriteSaveRecords<kLimbFileRecord>(FishLimbs, kMaxFishLimbs);
    }
    void Load() override
    {
        int16_t c = 0, limbsFree = 0;
        int32_t stack[kMaxFishLimbs];
        ReadSaveData(&c, 2);
        ReadSaveData(&limbsFree, 2);
        ReadSaveData(stack, sizeof stack);
        // The counters and stack are checked before any of them is assigned. The records, though,
        // are read straight into the tables and checked afterwards.
        if (!SaveCheckPoolCounter(c, fishPool, "fish count")) return;
        // Every entry is a limb number, those past the top too (they are kept as they were).
        for (int32_t i = 0; i < kMaxFishLimbs; i++)
            if (!SaveCheckField(stack[i], 0, kMaxFishLimbs - 1, "fish limb stack", i, "entry")) return;
        int16_t narrowed[kMaxFishLimbs];
        // Narrowing is done only after every entry has passed the 0..kMaxFishLimbs-1 check, so no
        // value can be cut.
        for (int32_t i = 0; i < kMaxFishLimbs; i++) narrowed[i] = int16_t(stack[i]);
        if (!SaveCheckFreeStack(narrowed, limbsFree, kMaxFishLimbs, "fish limb free count")) return;
        fishPool.next = c;
        nFishLimbFree = limbsFree;
        memcpy(FishLimbFree, narrowed, sizeof FishLimbFree);
        ReadSaveRecords<kFishFileRecord>(FishList, kMaxFish);
        ReadSaveRecords<kLimbFileRecord>(FishLimbs, kMaxFishLimbs);
        // The whole table is checked: a run record may name any fish of the pool.
        for (int32_t i = 0; i < kMaxFish; i++) {
            const FishRecord &f = FishList[i];
            if (!SaveCheckCreature(f.action, int32_t(std::size(FishActions)), f.sprite, f.target, "fish", i) ||
                !SaveCheckRunField(f.mainRecord, "fish", i, "main record"))
                return;
        }
        for (int32_t i = 0; i < kMaxFishLimbs; i++)
            if (!SaveCheckSpriteField(FishLimbs[i].sprite, true, "fish limb", i, "sprite")) return;
    }
};

}  // namespace

// A new participant is made with new on each call and handed to the caller.
SaveParticipant *NewFishSaver(void) { return new FishSaver; }
