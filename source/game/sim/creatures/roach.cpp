// roach.cpp: roaches (run kind 28, statnum 105): rest or wait, run at a player they see, fire
// bursts of one to four shots, and drop a magic orb when they die.
#include "roach.h"

#include "bullet.h"
#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "move.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "world.h"

RoachRecord  RoachList[kMaxRoaches];
CreaturePool nRoachPool = {kMaxRoaches, kMaxRoaches, true};

namespace {

// Indexed by the action enum below.
constexpr CreatureAction kRoachActions[7] = {
    {24, 0}, {0, 0}, {0, 0}, {16, 0}, {8, 0}, {32, kPlotOneView}, {42, kPlotOneView},
};
enum : int16_t { kResting, kWaiting, kRunning, kFiring, kHurt, kDying, kDead };
// The bullet type passed to BuildBullet for every roach shot.
constexpr int32_t kRoachBullet = 13;

bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

// Roaches look and re-aim every 16 tics, each on its own phase.
bool onRoachPhase(int32_t index) { return ((index ^ nGameTicCount) & 15) == 0; }

void setAction(RoachRecord &r, int16_t action)
{
    r.action = action;
    r.frame  = 0;
}

void startFiring(RoachRecord &r)
{
    SpriteRecord &s = sprites[r.sprite];
    // A burst is 1..4 shots, and the roach stands still facing the target while it fires.
    r.shotsLeft = int16_t(RandomBits(2) + 1);
    setAction(r, kFiring);
    s.xvel = s.yvel = 0;
    if (validSprite(r.target))
        s.ang = int16_t(AngleOfVector(Diff32(sprites[r.target].x, s.x), Diff32(sprites[r.target].y, s.y)));
}

void search(int32_t index, int32_t range)
{
    RoachRecord &r = RoachList[index];
    // Index XOR tick count must have low four bits zero, so each roach looks once every 16 ticks.
    // Roaches that already hold a target skip the search.
    if (!onRoachPhase(index) || r.target >= 0) return;
    const int16_t t = FindPlayerInSight(r.sprite, range);
    if (t < 0) return;
    setAction(r, kRunning);
    r.target = t;
    SetRoachVelocity(r.sprite);
}

void tickRoach(int32_t index)
{
    RoachRecord  &r = RoachList[index];
    SpriteRecord &s = sprites[r.sprite];
    ApplyGravity(r.sprite);
    const CreatureStep step = StepCreatureFrame(r.sprite, CreatureSequence(kSeqRoach, kRoachActions, r.action), r.frame);
    const bool event = (step.now & kFrameAction) != 0;

    switch (r.action) {
    case kResting:
        // It lies on its first frame and twitches through the sequence now and then.
        if (r.frame == 1) {
            // The frame is held at 0 while countdown runs. When it runs out, the sequence plays
            // through once and a new hold of 0..63 ticks starts.
            if (r.countdown-- >= 2) r.frame = 0;
            else r.countdown = int16_t(RandomBits(6));
        }
        // A resting roach sees players within 50, a waiting one within 100.
        search(index, 50);
        return;
    case kWaiting: search(index, 100); return;
    case kRunning: {
        if (onRoachPhase(index)) {
            PlotCourseToSprite(r.sprite, r.target);
            SetRoachVelocity(r.sprite);
        }
        // Contact with the target starts a burst, and other contact turns it 256 of 2048.
        // Otherwise countdown ticks away, and once it reaches 0 a roach with a target fires from
        // where it stands.
        const int32_t m = MoveByVelocityOnLedge(r.sprite);
        if (r.target >= 0 && HitSprite(m, r.target)) {
            startFiring(r);
        } else if (m & 0xC000) {
            s.ang = int16_t((s.ang + 256) & 2047);
            SetRoachVelocity(r.sprite);
        } else if (r.countdown != 0) {
            r.countdown--;
        } else if (r.target >= 0) {
            startFiring(r);
        }
        // A gone target sends the roach back to waiting, where it searches again.
        if (r.target >= 0 && TargetGone(r.target)) {
            setAction(r, kWaiting);
            r.countdown = 100;
            r.target    = -1;
            StopCreature(r.sprite);
        }
        return;
    }
    case kFiring:
        if (step.ended) {
            // With 3 shots the sequence plays three times: 3 and 2 repeat it, and 1 ends the
            // burst. The roach then runs for 0..127 ticks before it can fire again.
            if (r.shotsLeft-- >= 2) return;
            setAction(r, kRunning);
            SetRoachVelocity(r.sprite);
            r.countdown = int16_t(RandomBits(7));
        } else if (event) {
            // A shot leaves on each action frame of the firing sequence, along the facing set when
            // the burst started.
            BuildBullet(r.sprite, kRoachBullet, 0, 0, -1, s.ang, r.target + 10000, 1);
        }
        return;
    case kHurt:
        if (step.ended) setAction(r, kRunning);
        return;
    case kDying:
        if (!step.ended) return;
        s.flags = 0;
        setAction(r, kDead);
        return;
    default: return;
    }
}

void damageRoach(int32_t index, int32_t message, int32_t extra)
{
    RoachRecord  &r = RoachList[index];
    SpriteRecord &s = sprites[r.sprite];
    const int32_t damage = CreatureDamage(message, extra, r.sprite);
    // A dead roach ignores damage, so the orb and the creature count change once.
    if (damage == 0 || r.health <= 0) return;
    r.health = int16_t(r.health - damage);
    if (r.health <= 0) {
        StopCreature(r.sprite);
        s.zvel = 0;
        s.flags &= ~0x0101;
        r.health = 0;
        // The orb drops only if the roach was not already dying or dead.
        if (r.action != kDying && r.action != kDead) {
            SpawnMagicDrop(r.sprite);
            setAction(r, kDying);
        }
        nCreaturesLeft--;
        return;
    }
    const int32_t source = DamageSource(message);
    if (source < 0) return;
    // Only a source that SourceMayBeTarget accepts becomes the target; the roach still reacts
    // below either way.
    if (SourceMayBeTarget(source)) r.target = int16_t(source);
    // A resting roach hit without dying starts running; one in any other state has a
    // one-in-sixteen chance to flinch.
    if (r.action == kResting) {
        setAction(r, kRunning);
        SetRoachVelocity(r.sprite);
    } else if (RandomBits(4) == 0) {
        setAction(r, kHurt);
    }
}

}  // namespace

void InitRoaches(void)
{
    ResetCreaturePool(nRoachPool);
    for (RoachRecord &r : RoachList) r = RoachRecord{0, 0, 0, -1, -1, -1, 0, 0};
}

int32_t BuildRoach(int32_t type, int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    if (!CreaturePoolHasRoom(nRoachPool)) return -1;
    const CreatureShape shape  = {105, 60, 40, 40, 1};
    const int32_t       sprite = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, shape, false);
    if (sprite < 0) return -1;
    const int32_t index = TakeCreatureRecord(nRoachPool);
    RoachRecord  &r     = RoachList[index];
    // Type 0 starts waiting and looks farther; any other type starts resting.
    r = RoachRecord{600, 0, int16_t(type == 0 ? kWaiting : kResting), int16_t(sprite), -1, -1, 0, 0};
    r.mainRecord = LinkCreatureRuns(sprite, kRunKindRoach, index, true);
    return (kRunKindRoach << 16) | index;
}

void HandleRoach(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(nRoachPool, index) || !validSprite(RoachList[index].sprite)) return;
    const RoachRecord &r = RoachList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tickRoach(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqRoach, kRoachActions, r.action, r.frame); return;
    case kMessageDamage:
    case kMessageRadialDamage: damageRoach(index, message, extra); return;
    default: return;
    }
}

// The full save's roach record: the first record in use n, then records n..99 (16 bytes each).
namespace {

// The file layout takes 16 bytes per record with no padding.
static_assert(sizeof(RoachRecord) == 16, "a roach record in the file");

struct RoachSaver final : SaveParticipant {
    void Save() override
    {
        const int16_t n = nRoachPool.next;
        WriteSaveData(&n, 2);
        // Records fill from the end down, so only n..99 are in use and written.
        WriteSaveRecords<16>(RoachList + n, kMaxRoaches - n);
    }
    void Load() override
    {
        int16_t n = 0;
        ReadSaveData(&n, 2);
        // n is checked before it is used as the start of the record read.
        if (!SaveCheckPoolCounter(n, nRoachPool, "roach first record")) return;
        nRoachPool.next = n;
        ReadSaveRecords<16>(RoachList + n, kMaxRoaches - n);
        for (int32_t i = n; i < kMaxRoaches; i++) {
            const RoachRecord &r = RoachList[i];
            if (!SaveCheckCreature(r.action, int32_t(std::size(kRoachActions)), r.sprite, r.target, "roach", i) ||
                !SaveCheckRunField(r.mainRecord, "roach", i, "main record"))
                return;
        }
    }
};

}  // namespace

SaveParticipant *NewRoachSaver(void) { return new RoachSaver; }
