// rex.cpp: the rex (run kind 24, statnum 119): wakes on sight, walks, bites, roars (the only
// time it can be hurt) and charges, throwing whatever it runs into.
#include "rex.h"

#include "channels.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "move.h"
#include "movement.h"
#include "physics.h"
#include "player.h"
#include "runlist.h"
#include "random.h"
#include "sequence.h"
#include "sound.h"
#include "world.h"

// RexSaver stores records from next to the end, so the records in use are next..kMaxRexes-1.
RexRecord    RexList[kMaxRexes];
// Each rex's channel is fired with 1 when its dying sequence ends.
int16_t      RexChannels[kMaxRexes];
CreaturePool nRexPool = {kMaxRexes, kMaxRexes, true};

namespace {

// Walking and charging share sequence 0 and differ only in the code below.
constexpr CreatureAction kRexActions[8] = {
    {29, 0}, {0, 0}, {0, 0}, {37, 0}, {9, 0}, {18, 0}, {27, kPlotOneView}, {28, kPlotOneView},
};
enum : int16_t { kIdle, kWalking, kCharging, kRecoil, kBiting, kRoaring, kDying, kDead };
// Played both when an idle rex wakes and when it starts a charge.
constexpr int32_t kSoundRexSees = 48;   // "rex_icu"

// Full turn is 2048, and cosine is sine a quarter turn (512) on.
inline int32_t sine(int32_t a) { return sineTable[a & 2047]; }
inline int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

// Walks, looks and turns every 16 tics on its own phase.
bool onRexPhase(int32_t index) { return ((index ^ nGameTicCount) & 15) == 0; }

// Clearing frame restarts the new action's sequence at its start.
void setAction(RexRecord &r, int16_t action)
{
    r.action = action;
    r.frame  = 0;
}

void walk(const RexRecord &r, int32_t angle) { SetCreatureVelocity(r.sprite, angle, 2); }

void turnAway(RexRecord &r)
{
    SpriteRecord &s = sprites[r.sprite];
    // An eighth of a turn (256 of 2048) clockwise in angle terms, then walking on.
    s.ang = int16_t((s.ang + 256) & 2047);
    walk(r, s.ang);
    setAction(r, kWalking);
}

// Dropped when the target can no longer be hit: back to idle.
bool checkTarget(RexRecord &r)
{
    // Returns true when the target was dropped; the callers here ignore the result.
    if (r.target < 0 || !TargetGone(r.target)) return false;
    setAction(r, kIdle);
    r.target    = -1;
    r.countdown = 0;
    StopCreature(r.sprite);
    return true;
}

// What a charge runs into takes a blow and is thrown along the charge.
void throwSprite(const RexRecord &r, int32_t hit)
{
    const SpriteRecord &s = sprites[r.sprite];
    SpriteRecord       &h = sprites[hit];
    // Only sprites with statnum 1..106 are struck; anything else stops the charge with no effect.
    if (h.statnum < 1 || h.statnum > 106) return;
    runlist_DamageSprite(hit, r.sprite, 15);
    // The damage can remove the sprite, so it is checked again before it is pushed.
    if (!validSprite(hit)) return;
    // For statnum 100 the push goes into the player's drift, 240 times the charge's unit vector,
    // with a stronger upward kick. Other sprites get 15/8 of that vector added to their velocity.
    if (h.statnum == 100) {
        const int32_t player = runlist_ObjectOfSprite(hit);
        if (IsPlayer(player)) {
            playerDriftX[player] += 240 * cosine(s.ang);
            playerDriftY[player] += 240 * sine(s.ang);
        }
        h.zvel = -3584;
    } else {
        h.xvel = int16_t(h.xvel + ((15 * cosine(s.ang)) >> 3));
        h.yvel = int16_t(h.yvel + ((15 * sine(s.ang)) >> 3));
        h.zvel = -2880;
    }
}

void tickRex(int32_t index)
{
    RexRecord    &r = RexList[index];
    SpriteRecord &s = sprites[r.sprite];
    ApplyGravity(r.sprite);
    const int32_t seq  = CreatureSequence(kSeqRex, kRexActions, r.action);
    // While charging, the sequence steps twice per tick. ended is set if either step ended, but
    // the action event below comes only from the second step's frame.
    CreatureStep  step = StepCreatureFrame(r.sprite, seq, r.frame);
    if (r.action == kCharging) {
        // Two frames a tic while charging, each with its sound; the picture stays the first.
        const int16_t      shown  = s.picnum;
        const CreatureStep second = StepCreatureFrame(r.sprite, seq, r.frame);
        s.picnum   = shown;
        step.ended = step.ended || second.ended;
        step.now   = second.now;
    }
    const bool event = (step.now & kFrameAction) != 0;

    switch (r.action) {
    case kIdle:
        // A waking rex counts down and then walks off with a roar. Its countdown of 30 keeps it
        // from charging straight away.
        if (r.countdown != 0) {
            if (r.countdown-- <= 1) {
                setAction(r, kWalking);
                walk(r, s.ang);
                PlayStaticSoundAtSprite(kSoundRexSees, r.sprite);
                r.countdown = 30;
            }
            return;
        }
        if (!CreatureOnPhase(index)) return;
        // A target already held, for example from damage, starts a 60-tick wake; otherwise the rex
        // searches, at most once per CreatureOnPhase tick.
        if (r.target >= 0) r.countdown = 60;   // it wakes a little later
        else r.target = FindPlayerInSight(-r.sprite, 60);
        return;
    case kWalking: {
        if (r.countdown > 0) r.countdown--;
        // Index XOR tick count must have low four bits zero, so rex 3 acts on ticks where tick &
        // 15 is 3.
        if (onRexPhase(index)) {
            // Half the phase ticks become a roar, which stops the rex and opens its only window
            // for being hurt.
            if (RandomBits(1) == 0) {
                setAction(r, kRoaring);
                StopCreature(r.sprite);
                return;
            }
            const int32_t d = PlotCourseToSprite(r.sprite, r.target);
            // A charge needs the target within 15359 of the distance PlotCourseToSprite returns,
            // and the post-charge countdown to be spent.
            if (d <= 15359 && r.countdown < 1) {
                setAction(r, kCharging);
                r.countdown = 240;
                PlayStaticSoundAtSprite(kSoundRexSees, r.sprite);
            } else {
                // Walking uses the heading with its low three bits cleared, a multiple of 8.
                walk(r, s.ang & ~7);
            }
        }
        const int32_t m = MoveByVelocityOnLedge(r.sprite);
        // Touching the target turns walking into a bite; any other hit turns the rex away.
        if (r.target >= 0 && HitSprite(m, r.target)) {
            PlotCourseToSprite(r.sprite, r.target);
            setAction(r, kBiting);
        } else if (m & 0xC000) {
            turnAway(r);
        }
        checkTarget(r);
        return;
    }
    case kCharging: {
        // A charge lasts up to 240 ticks and is followed by 90 ticks of walking before another
        // charge.
        if (r.countdown-- <= 1) {
            setAction(r, kWalking);
            r.countdown = 90;
            return;
        }
        PlotCourseToSprite(r.sprite, r.target);
        SetCreatureVelocity(r.sprite, s.ang, 1);
        const int32_t m = MoveByVelocityOnLedge(r.sprite);
        if (HitWall(m)) {
            // A wall shakes the view and sends the rex walking. The 60 set just before turnAway is
            // then its wait before the next charge.
            SetQuake(r.sprite, 25);
            r.countdown = 60;
            turnAway(r);
        } else if ((m & 0xC000) == 0xC000) {
            setAction(r, kRecoil);
            const int32_t hit = m & 0x3FFF;
            if (validSprite(hit)) throwSprite(r, hit);
            // The charge time left is quartered: 200 becomes 50. The rex recoils, throws what it
            // hit, and charges on when the recoil ends.
            r.countdown = int16_t(r.countdown >> 2);
        }
        return;
    }
    case kRecoil:
        if (step.ended) setAction(r, kCharging);
        return;
    case kBiting:
        // The rex stops biting when the target is gone or the distance from PlotCourseToSprite
        // passes 767.
        if (r.target < 0 || PlotCourseToSprite(r.sprite, r.target) > 767) {
            setAction(r, kWalking);
            return;
        }
        // Each action frame of the bite sequence deals 15.
        if (event) runlist_DamageSprite(r.target, r.sprite, 15);
        checkTarget(r);
        return;
    case kRoaring:
        if (!step.ended) return;
        setAction(r, kWalking);
        r.countdown = 15;
        return;
    case kDying:
        if (!step.ended) return;
        setAction(r, kDead);
        // The channel is fired once, since kDead no longer reaches this case.
        runlist_ChangeChannel(RexChannels[index], 1);
        return;
    case kDead: s.flags &= ~0x0101; return;
    default: return;
    }
}

void damageRex(int32_t index, int32_t message, int32_t extra)
{
    RexRecord &r = RexList[index];
    // Blasts only reach it while it roars.
    if (IsBlast(message) && r.action != kRoaring) return;
    const int32_t damage = CreatureDamage(message, extra, r.sprite);
    if (damage == 0) return;
    const int32_t source = DamageSource(message);
    // Any damage that counts turns the rex on a statnum-100 source, even when it cannot be hurt.
    if (validSprite(source) && sprites[source].statnum == 100) r.target = int16_t(source);
    // Health drops only while roaring; other hits just change its target.
    if (r.action != kRoaring || r.health <= 0) return;
    r.health = int16_t(r.health - damage);
    if (r.health > 0) return;
    SpriteRecord &s = sprites[r.sprite];
    StopCreature(r.sprite);
    s.zvel = 0;
    s.flags &= ~0x0101;
    r.health = 0;
    // The count of creatures left drops once per rex, since later hits stop at health <= 0.
    nCreaturesLeft--;
    setAction(r, kDying);
}

}  // namespace

void InitRexes(void)
{
    ResetCreaturePool(nRexPool);
    for (int32_t i = 0; i < kMaxRexes; i++) {
        RexList[i]     = RexRecord{0, 0, 0, -1, -1, 0};
        RexChannels[i] = -1;
    }
}

int32_t BuildRex(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel)
{
    if (!CreaturePoolHasRoom(nRexPool)) return -1;
    const CreatureShape shape  = {119, 80, 64, 64, 1};
    const int32_t       sprite = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, shape, false);
    if (sprite < 0) return -1;
    const int32_t index = TakeCreatureRecord(nRexPool);
    // Fields in RexRecord order: 4000 health, frame 0, idle, its sprite, no target, countdown 0.
    RexList[index]     = RexRecord{4000, 0, kIdle, int16_t(sprite), -1, 0};
    RexChannels[index] = int16_t(channel);
    LinkCreatureRuns(sprite, kRunKindRex, index, true);   // the rex keeps no handle of its main record
    return (kRunKindRex << 16) | index;
}

void HandleRex(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(nRexPool, index) || !validSprite(RexList[index].sprite)) return;
    const RexRecord &r = RexList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tickRex(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqRex, kRexActions, r.action, r.frame); return;
    case kMessageDamage:
    case kMessageRadialDamage: damageRex(index, message, extra); return;
    default: return;
    }
}

// The full save's rex record: the first record in use n, the channels of all 50 records, then
// records n..49 (12 bytes each).
namespace {

// A record is six int16 fields, and the channel table holds 50 int16 values.
static_assert(sizeof(RexRecord) == 12 && sizeof(RexChannels) == 100, "the rex tables in the file");

struct RexSaver final : SaveParticipant {
    void Save() override
    {
        const int16_t n = nRexPool.next;
        WriteSaveData(&n, 2);
        WriteSaveData(RexChannels, sizeof RexChannels);
        // Records below n are not in use, so only n..49 go to the file.
        WriteSaveRecords<12>(RexList + n, kMaxRexes - n);
    }
    void Load() override
    {
        int16_t n = 0;
        ReadSaveData(&n, 2);
        // n is checked before it is used as the start of the record read.
        if (!SaveCheckPoolCounter(n, nRexPool, "rex first record")) return;
        nRexPool.next = n;
        ReadSaveData(RexChannels, sizeof RexChannels);
        // All 50 channels are checked after reading; records are read only if every one passes.
        for (int32_t i = 0; i < kMaxRexes; i++)
            if (!SaveCheckChannelField(RexChannels[i], "rex", i, "channel")) return;
        ReadSaveRecords<12>(RexList + n, kMaxRexes - n);
        for (int32_t i = n; i < kMaxRexes; i++) {
            const RexRecord &r = RexList[i];
            if (!SaveCheckCreature(r.action, int32_t(std::size(kRexActions)), r.sprite, r.target, "rex", i)) return;
        }
    }
};

}  // namespace

SaveParticipant *NewRexSaver(void) { return new RexSaver; }
