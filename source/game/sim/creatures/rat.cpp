// rat.cpp: rats (run kind 36, statnum 108): wander, run to food they see, chew, and die of
// any damage.
#include "rat.h"

#include <cstdlib>

#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "los.h"
#include "move.h"
#include "physics.h"
#include "player.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "tiles.h"
#include "world.h"

RatRecord    RatList[kMaxRats];
CreaturePool nRatPool = {0, kMaxRats, false};
int16_t      nRatFoodTile;

namespace {

// Indexed by the action enum below. kStill has no case in tickRat, so a still rat keeps only
// gravity and its animation until damage makes it die.
constexpr CreatureAction kRatActions[5] = {
    {0, kPlotOneView}, {1, 0}, {1, 0}, {9, kPlotOneView}, {0, kPlotOneView},
};
enum : int16_t { kEating, kToFood, kWandering, kDying, kStill };
constexpr int16_t kDeadPlayerSequence = 120;

bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }

void setAction(RatRecord &r, int16_t action)
{
    r.action = action;
    r.frame  = 0;
}

void goForFood(RatRecord &r, int32_t food)
{
    r.target = int16_t(food);
    // Turns the rat toward the food, then moves it at speed 2 along that heading. It gives the rat
    // 900 ticks to get there.
    PlotCourseToSprite(r.sprite, food);
    SetCreatureVelocity(r.sprite, sprites[r.sprite].ang, 2);
    r.foodTimer = 900;
    setAction(r, kToFood);
}

void giveUpFood(RatRecord &r)
{
    // Stopping and clearing the target leaves the rat wandering in place until its countdown lets
    // it look again.
    setAction(r, kWandering);
    r.target = -1;
    StopCreature(r.sprite);
}

bool nearFood(const RatRecord &r, int32_t reach)
{
    // The test is a square, checked per axis: dx 40 and dy 49 is near for a reach of 49. The
    // subtraction is done in 64 bits so large coordinates cannot overflow.
    const SpriteRecord &s = sprites[r.sprite], &f = sprites[r.target];
    return std::abs(int64_t(s.x) - f.x) <= reach && std::abs(int64_t(s.y) - f.y) <= reach;
}

void tickRat(int32_t index)
{
    RatRecord    &r = RatList[index];
    SpriteRecord &s = sprites[r.sprite];
    const CreatureStep step = StepCreatureFrame(r.sprite, CreatureSequence(kSeqRat, kRatActions, r.action), r.frame);
    ApplyGravity(r.sprite);

    switch (r.action) {
    case kToFood:
        // The target is checked before nearFood reads its sprite.
        if (r.foodTimer-- <= 1 || !validSprite(r.target)) {
            // Out of patience (or the food is gone): the rule ends here, with no food to read.
            giveUpFood(r);
            return;
        }
        MoveByVelocity(r.sprite);
        // Reaching takes 49 units and staying near while eating takes 50. A rat that stopped right
        // at the edge therefore keeps eating.
        if (nearFood(r, 49)) {
            setAction(r, kEating);
            // foodTimer now counts chews left, 0..7.
            r.foodTimer = int16_t(RandomBits(3));
            StopCreature(r.sprite);
            return;
        }
        // Re-aims at the food every 33 ticks: the countdown is set to 32 and must fall below 0.
        if (--r.countdown < 0) {
            PlotCourseToSprite(r.sprite, r.target);
            SetCreatureVelocity(r.sprite, s.ang, 2);
            r.countdown = 32;
        }
        return;
    case kEating: {
        // Chews are 4..35 ticks apart, from the countdown set below.
        if (r.countdown-- >= 2) return;
        if (!validSprite(r.target) || !nearFood(r, 50)) {
            giveUpFood(r);
            return;
        }
        // The rat chews by toggling the frame between 0 and 1 itself, over the sequence step.
        r.frame     = int16_t(r.frame ^ 1);   // chewing
        r.countdown = int16_t(RandomBits(5) + 4);
        // When the chews run out, the rat looks for other food at each chew. If it finds none it
        // stays on the same food and keeps chewing.
        if (r.foodTimer-- > 1) return;
        const int32_t food = FindRatFood(index);
        if (food >= 0) goForFood(r, food);
        return;
    }
    case kWandering: {
        // The rat moves only on ticks when it has velocity.
        if (s.xvel || s.yvel || s.zvel) MoveByVelocity(r.sprite);
        if (r.countdown-- >= 2) return;
        const int32_t food = FindRatFood(index);
        if (food >= 0) {
            goForFood(r, food);
            return;
        }
        r.target    = -1;
        // Each pause or walk lasts 0..63 ticks, and the next one does the opposite: a moving rat
        // stops, and a stopped rat sets off in a random direction.
        r.countdown = int16_t(RandomBits(6));
        if (s.xvel || s.yvel) {
            StopCreature(r.sprite);
        } else {
            s.ang = int16_t(RandomBits(11));
            SetCreatureVelocity(r.sprite, s.ang, 2);
        }
        return;
    }
    case kDying:
        // The sprite and its runs go only when the dying sequence finishes.
        if (step.ended) DestroyCreature(r.sprite, r.mainRecord);
        return;
    default: return;
    }
}

void damageRat(int32_t index, int32_t message, int32_t extra)
{
    RatRecord &r = RatList[index];
    if (r.action == kDying) return;   // a dying rat cannot die again
    if (CreatureDamage(message, extra, r.sprite) == 0) return;
    SpriteRecord &s = sprites[r.sprite];
    // Any damage that counts kills a rat; there is no health to wear down.
    s.flags = 0;
    s.xvel = s.yvel = 0;
    setAction(r, kDying);
}

}  // namespace

void InitRats(void)
{
    ResetCreaturePool(nRatPool);
    for (RatRecord &r : RatList) r = RatRecord{0, 0, -1, -1, -1, 0, 0};
    // Read at each level start from the dead player's sequence; FindRatFood accepts only bodies
    // showing this tile.
    nRatFoodTile = GetSeqPicnum(kSeqJoe, kDeadPlayerSequence, 0);
}

int32_t BuildRat(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    if (!CreaturePoolHasRoom(nRatPool)) return 0;
    const CreatureShape shape  = {108, 30, 50, 50, 1};
    // Masking gives a negative angle a valid facing, while the sign still selects kStill below.
    const int32_t       sprite = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle & 2047, shape, false);
    if (sprite < 0) return 0;
    const int32_t index = TakeCreatureRecord(nRatPool);
    RatRecord    &r     = RatList[index];
    r.frame      = 0;
    r.action     = angle < 0 ? kStill : kWandering;
    r.sprite     = int16_t(sprite);
    r.target     = -1;
    // Random starts spread the first look for food and the first chew count across rats.
    r.countdown  = int16_t(RandomBits(5));
    r.foodTimer  = int16_t(RandomBits(3));
    r.mainRecord = LinkCreatureRuns(sprite, kRunKindRat, index, false);
    return 0;
}

// Makes at most one random try for a chunk and one for a body per call, so a miss now can be a hit
// on a later call.
int32_t FindRatFood(int32_t rat)
{
    if (!InCreaturePool(nRatPool, rat) || !validSprite(RatList[rat].sprite)) return -1;
    const SpriteRecord &s = sprites[RatList[rat].sprite];
    if (!validSector(s.sectnum)) return -1;
    if (nChunkCount > 0) {
        // A slot never filled holds -1 and is no food.
        const int16_t chunk = ChunkSprites[RandomBits(7) % nChunkCount];
        if (validSprite(chunk)) {
            const SpriteRecord &c = sprites[chunk];
            // The chunk is sighted from halfway between the rat and its sector ceiling, while the
            // body test below uses the rat's own z.
            const int32_t       z = int32_t((int64_t(s.z) + sectors[s.sectnum].ceilingz) / 2);
            if (validSector(c.sectnum) && sectorCanSee(s.x, s.y, z, s.sectnum, c.x, c.y, c.z, c.sectnum)) return chunk;
        }
    }
    if (nBodySpriteCount > 0) {
        const int16_t body = aBodySprites[RandomBits(7) % nBodySpriteCount];
        if (validSprite(body)) {
            const SpriteRecord &b = sprites[body];
            if (b.picnum == nRatFoodTile && validSector(b.sectnum) &&
                sectorCanSee(s.x, s.y, s.z, s.sectnum, b.x, b.y, b.z, b.sectnum))
                return body;
        }
    }
    return -1;
}

void HandleRat(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    // The index comes from the run record's low 16 bits and must lie in the pool with a live
    // sprite before any tick, draw or damage.
    if (!InCreaturePool(nRatPool, index) || !validSprite(RatList[index].sprite)) return;
    const RatRecord &r = RatList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tickRat(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqRat, kRatActions, r.action, r.frame); return;
    case kMessageDamage:
    case kMessageRadialDamage: damageRat(index, message, extra); return;
    default: return;
    }
}

// The full save's rat record: an int16 the rats no longer keep (0), the dead player's tile, the
// records used, another int16 no longer kept (0), then each record (14 bytes).
namespace {

// A record is seven int16 fields with no padding, which the file layout relies on.
static_assert(sizeof(RatRecord) == 14, "a rat record in the file");

struct RatSaver final : SaveParticipant {
    void Save() override
    {
        // Records fill from 0 upward, so next is the count in use and the only records written.
        const int16_t spare = 0, c = nRatPool.next;
        WriteSaveData(&spare, 2);
        WriteSaveData(&nRatFoodTile, 2);
        WriteSaveData(&c, 2);
        WriteSaveData(&spare, 2);
        WriteSaveRecords<14>(RatList, c);
    }
    void Load() override
    {
        int16_t spare = 0, tile = 0, c = 0;
        ReadSaveData(&spare, 2);
        ReadSaveData(&tile, 2);
        ReadSaveData(&c, 2);
        ReadSaveData(&spare, 2);
        // The tile and count are checked before being stored, so a bad file leaves the current
        // values untouched.
        if (!SaveCheckRange(tile, 0, MAXTILES - 1, "rat food tile") || !SaveCheckPoolCounter(c, nRatPool, "rat count"))
            return;
        nRatFoodTile = tile;
        nRatPool.next = c;
        ReadSaveRecords<14>(RatList, c);
        // Each loaded record is checked for a valid action, sprite and food target, and for a
        // valid main record.
        for (int32_t i = 0; i < c; i++) {
            const RatRecord &r = RatList[i];
            // A rat's target is its food: a chunk or a body, or -1.
            if (!SaveCheckCreature(r.action, int32_t(std::size(kRatActions)), r.sprite, r.target, "rat", i) ||
                !SaveCheckRunField(r.mainRecord, "rat", i, "main record"))
                return;
        }
    }
};

}  // namespace

SaveParticipant *NewRatSaver(void) { return new RatSaver; }
