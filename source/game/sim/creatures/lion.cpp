// lion.cpp: the lion (run kind 19).
#include "lion.h"

#include <cstdlib>

#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "hitscan.h"
#include "move.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "world.h"

// Records lionPool.next through kMaxLions - 1 are the ones in use.
LionRecord   LionList[kMaxLions];
// The main run record is kept apart from LionRecord, which has no field for it. The saver writes
// all 40 entries whether or not they are used.
int16_t      LionMainRecord[kMaxLions];
// The pool counts down: next starts at kMaxLions and falls as lions are built, so the used records
// are the top ones.
CreaturePool lionPool = {kMaxLions, kMaxLions, true};

// Rows by action: 0 idle, 1 wandering, 2 running, 3 biting, 4 hurt, 5 crouching, 6 leaping, 7 on a
// wall, 8 vanishing, 9 reappearing, 10 and 11 dying.
const CreatureAction LionActions[12] = {
    {54, 1}, {18, 0}, {0, 0}, {10, 0}, {44, 0}, {18, 0}, {26, 0}, {34, 0}, {8, 1}, {9, 1}, {52, 1}, {53, 1},
};

namespace {

constexpr int16_t kHealth = 500;

int32_t sine(int32_t a) { return sineTable[a & 2047]; }
int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }

void setAction(LionRecord &l, int32_t action)
{
    l.action = int16_t(action);
    l.frame = 0;
}

// Twice the full velocity would not fit the field at the cardinal angles (2 * 16384), where
// it would wrap to a run backwards; it stops just short instead.
int16_t doubled(int32_t v) { return int16_t(v >= 16384 ? 32767 : v <= -16384 ? -32767 : 2 * v); }

// The lion turns by 256, an eighth of a turn, and sets off again at speed 1.
void turnAway(int32_t s)
{
    SpriteRecord &spr = sprites[s];
    spr.ang = int16_t((spr.ang + 256) & 2047);
    SetCreatureVelocity(s, spr.ang, 1);
}

// The horizontal velocity is seven eighths of the full table value. Example: 16384 - (16384 >> 3)
// = 14336. Callers set the upward zvel before calling.
void leapStart(LionRecord &l)
{
    SpriteRecord &spr = sprites[l.sprite];
    setAction(l, 6);
    const int32_t c = cosine(spr.ang), s = sine(spr.ang);
    spr.xvel = int16_t(c - (c >> 3));
    spr.yvel = int16_t(s - (s >> 3));
    PlayStaticSoundAtSprite(kSoundLionSees, l.sprite);
}

// The leap goes toward the nearest wall of five directions around the lion's angle.
void aimLeap(int32_t s)
{
    // The rays start at mid-height, half the sprite's height above its z.
    SpriteRecord &spr  = sprites[s];
    const Vec3    from = {spr.x, spr.y, Diff32(spr.z, GetSpriteHeight(s) >> 1)};
    int32_t       best = -1, bestAngle = spr.ang;
    // Five rays are cast at -512..+512 from the facing, in 256 steps. Distance is |dx| + |dy| to
    // the hit point, and rays with no sector are skipped. A tie keeps the earlier ray, since only
    // a smaller distance wins. If every ray misses, the angle is unchanged.
    for (int32_t k = -2; k <= 2; k++) {
        const int32_t a = (spr.ang + k * 256) & 2047;
        HitInfo       hit{};
        clipHitscan(&from, spr.sectnum, cosine(a), sine(a), 0, &hit, 0x1000040);
        if (hit.sector < 0) continue;
        const int32_t d = std::abs(Diff32(hit.x, spr.x)) + std::abs(Diff32(hit.y, spr.y));
        if (best < 0 || d < best) best = d, bestAngle = a;
    }
    spr.ang = int16_t(bestAngle);
}

// The target check of the running, biting and leaping lion.
void checkTarget(LionRecord &l)
{
    // A lion whose target is gone goes back to wandering with a 100-tick countdown and stands
    // still.
    if (!TargetGone(l.target)) return;
    setAction(l, 1);
    l.countdown = 100;
    l.target = -1;
    StopCreature(l.sprite);
}

void tick(int32_t index)
{
    LionRecord   &l   = LionList[index];
    const int32_t s   = l.sprite;
    SpriteRecord &spr = sprites[s];
    // Gravity is skipped only while on a wall (action 7), so the lion hangs there until it leaps
    // off.
    if (l.action != 7) ApplyGravity(s);
    const CreatureStep step  = StepCreatureFrame(s, CreatureSequence(kSeqLion, LionActions, l.action), l.frame);
    const bool         event = step.now & kFrameAction;
    const int32_t      r     = MoveByVelocityOnLedge(s);
    const bool         phase = CreatureOnPhase(index);

    switch (l.action) {
    case 0:
    case 1:
        // Idle and wandering lions only look on phase ticks. Spotting a player switches to running
        // at once.
        if (phase && l.target < 0) {
            if (const int16_t t = FindPlayerInSight(s, 40); t >= 0) {
                PlayStaticSoundAtSprite(kSoundLionSees, s);
                setAction(l, 2);
                SetCreatureVelocity(s, spr.ang, 1);
                l.target = t;
                break;
            }
        }
        if (l.action == 0) break;
        // The post-decrement means a countdown of 100 acts on the 100th tick. There it takes a
        // random heading or stops on a coin toss, then restarts at 100.
        if (l.countdown-- > 1) break;
        if (RandomBit() == 1) {
            spr.ang = int16_t(RandomWord() & 2047);
            SetCreatureVelocity(s, spr.ang, 1);
        } else {
            StopCreature(s);
        }
        l.countdown = 100;
        break;
    case 2:
        if (phase) {
            PlotCourseToSprite(s, l.target);
            // The course angle is rounded down to a multiple of 8. With flags 0x8000, set after
            // vanishing, the speed is doubled through doubled().
            const int32_t a = spr.ang & ~7;
            if (spr.flags & 0x8000) {
                spr.xvel = doubled(cosine(a));
                spr.yvel = doubled(sine(a));
            } else {
                SetCreatureVelocity(s, a, 1);
            }
        }
        // The lion turns away on a wall hit, or on a 0xC000 move result that HitSprite does not
        // match to its target.
        if (HitWall(r) || ((r & 0xC000) == 0xC000 && !HitSprite(r, l.target))) {
            turnAway(s);
        } else if (HitSprite(r, l.target)) {
            // A vanished lion that reaches its target clears 0x8000, stops and reappears (9). A
            // seen lion bites only when facing the target.
            if (spr.flags & 0x8000) {
                setAction(l, 9);
                spr.flags &= ~0x8000;
                StopCreature(s);
            } else if (FacingTarget(s, l.target)) {
                setAction(l, 3);
            }
        }
        checkTarget(l);
        break;
    case 3:
        // Losing the target while biting goes to wandering with a shorter 50-tick countdown.
        if (l.target < 0) {
            setAction(l, 1);
            l.countdown = 50;
            break;
        }
        // When PlotCourseToSprite returns more than 767, the lion goes back to running. Otherwise
        // each action frame bites for 10.
        if (PlotCourseToSprite(s, l.target) > 767) setAction(l, 2);
        else if (event) runlist_DamageSprite(l.target, s, 10);
        checkTarget(l);
        break;
    case 4:
        // Each floor hit while hurt halves the slide. Example: xvel 8000 goes to 4000, then 2000.
        if (r & kMoveHitFloor) {
            spr.xvel = int16_t(spr.xvel >> 1);
            spr.yvel = int16_t(spr.yvel >> 1);
        }
        if (step.ended) setAction(l, 2);
        break;
    case 5:
        // The crouch countdown comes from damage, 0..7. Because of the post-decrement, 0 or 1
        // leaps on the first tick and 3 on the third.
        if (l.countdown-- > 1) break;
        spr.zvel = -4000;
        l.countdown = 0;
        aimLeap(s);
        leapStart(l);
        break;
    case 6:
        // A leap ends on a floor or ceiling hit. A wall hit makes the lion cling with its angle
        // set to the wall normal plus 1024, waiting 0..15 ticks. A bite needs facing within 63.
        if (r & (kMoveHitCeiling | kMoveHitFloor)) {
            setAction(l, 2);
        } else if (HitWall(r)) {
            setAction(l, 7);
            spr.ang = int16_t((GetWallNormal(r & 0x3FFF) + 1024) & 2047);
            l.countdown = int16_t(RandomBits(4));
        } else if ((r & 0xC000) == 0xC000 && !HitSprite(r, l.target)) {
            turnAway(s);
            checkTarget(l);
        } else if (HitSprite(r, l.target) && FacingTarget(s, l.target, 63)) {
            setAction(l, 3);
        }
        break;
    case 7:
        if (l.countdown-- > 1) break;
        l.countdown = 0;
        // With no target, the leap off the wall turns the lion by 768..1279 from its clinging
        // angle. Otherwise it aims at the target. It then leaps with the smaller upward push of
        // -1000.
        if (l.target < 0) spr.ang = int16_t((spr.ang + RandomBits(9) + 768) & 2047);
        else PlotCourseToSprite(s, l.target);
        spr.zvel = -1000;
        leapStart(l);
        break;
    case 8:
        if (step.ended) {
            setAction(l, 2);
            // Vanishing ends by running with flags 0x8000, which doubles its speed in action 2.
            spr.flags |= 0x8000;
        }
        break;
    case 9:
        if (step.ended) {
            setAction(l, 2);
            spr.flags |= 0x0101;
        }
        break;
    case 10:
    case 11:
        if (step.ended) {
            // Once the death sequence ends, both run records are flagged dead and the sprite's
            // flags become 0x8000.
            if (IsRunRecord(spr.owner)) runlist_FlagDead(spr.owner);
            if (IsRunRecord(LionMainRecord[index])) runlist_FlagDead(LionMainRecord[index]);
            spr.flags = 0x8000;
        }
        break;
    default: break;
    }
}

void damage(int32_t index, int32_t message, int32_t amount)
{
    LionRecord &l = LionList[index];
    if (amount == 0 || l.health <= 0) return;
    const int32_t s   = l.sprite;
    SpriteRecord &spr = sprites[s];
    l.health = int16_t(l.health - amount);
    // A fatal hit stops the lion and clears 0x0101 whatever its action. The drop and the death
    // action happen only when it is not already dying (action 9 or below). A blast chooses death
    // 11, anything else 10.
    if (l.health <= 0) {
        spr.xvel = spr.yvel = spr.zvel = 0;
        spr.flags &= ~0x0101;
        l.health = 0;
        nCreaturesLeft--;
        if (l.action <= 9) {
            SpawnMagicDrop(s);
            setAction(l, IsBlast(message) ? 11 : 10);
        }
        return;
    }
    const int32_t source = DamageSource(message);
    if (source < 0) return;
    // During a leap a hit can change the target but nothing else.
    if (SourceMayBeTarget(source)) l.target = int16_t(source);
    if (l.action == 6) return;
    // Health / 4 against a random 0..255 decides between evading and flinching, so a weaker lion
    // evades more often. Example: at 500 health, 125 loses to 126..255, giving evasion 130 times
    // in 256; at 200 health it is 205 in 256.
    if ((l.health >> 2) < RandomBits(8)) {
        if (RandomBits(1) == 1) {
            PlotCourseToSprite(s, source);
            setAction(l, 5);
            l.countdown = int16_t(RandomBits(3));
            const int32_t b1 = RandomBit();
            const int32_t b2 = RandomBit();
            // The jitter is 256 × (b2 - b1), which is -256, 0 or +256, and 0 comes twice as often.
            spr.ang = int16_t((spr.ang + 256 * (b2 - b1)) & 2047);
        } else {
            // Otherwise the lion vanishes: it stops, clears 0x0101 and plays action 8.
            setAction(l, 8);
            StopCreature(s);
            spr.flags &= ~0x0101;
        }
    } else {
        setAction(l, 4);
        StopCreature(s);
    }
}

}  // namespace

void InitLions(void) { ResetCreaturePool(lionPool); }

int32_t BuildLion(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    if (!CreaturePoolHasRoom(lionPool)) return -1;
    // The lion is placed with statnum 104 in its shape; a failed placement returns -1 before a
    // record is taken.
    const int32_t s = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, {104, 60, 40, 40, 1}, false);
    if (s < 0) return -1;
    const int32_t index = TakeCreatureRecord(lionPool);
    // A new lion starts idle at 500 health with no target, keeping its own index.
    LionList[index] = LionRecord{kHealth, 0, 0, int16_t(s), -1, int16_t(index), 0};
    LionMainRecord[index] = LinkCreatureRuns(s, kRunKindLion, index, true);
    return (kRunKindLion << 16) | index;
}

void HandleLion(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(lionPool, index)) return;
    LionRecord &l = LionList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tick(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqLion, LionActions, l.action, l.frame); return;
    case kMessageRadialDamage:
        // Radial damage is only measured for a living lion.
        if (l.health <= 0) return;
        damage(index, message, runlist_CheckRadialDamage(l.sprite));
        return;
    case kMessageDamage: damage(index, message, extra); return;
    default: return;
    }
}

// The full save's lion record: the first record in use n, the lions' main-list records (all
// 40), then records n..39 (14 bytes each).
namespace {

static_assert(sizeof(LionRecord) == 14 && sizeof(LionMainRecord) == 80, "the lion tables in the file");

struct LionSaver final : SaveParticipant {
    void Save() override
    {
        // The count-down pool's next is the first record in use, so the file holds records n..39
        // after the 80-byte main-record table.
        const int16_t n = lionPool.next;
        WriteSaveData(&n, 2);
        WriteSaveData(LionMainRecord, sizeof LionMainRecord);
        WriteSaveRecords<14>(LionList + n, kMaxLions - n);
    }
    void Load() override
    {
        int16_t n = 0;
        ReadSaveData(&n, 2);
        if (!SaveCheckPoolCounter(n, lionPool, "lion first record")) return;
        lionPool.next = n;
        ReadSaveData(LionMainRecord, sizeof LionMainRecord);
        // All 40 main records are checked before any lion record is read, and the first failure
        // stops the load.
        for (int32_t i = 0; i < kMaxLions; i++)
            if (!SaveCheckRunField(LionMainRecord[i], "lion", i, "main record")) return;
        ReadSaveRecords<14>(LionList + n, kMaxLions - n);
        for (int32_t i = n; i < kMaxLions; i++) {
            const LionRecord &l = LionList[i];
            if (!SaveCheckCreature(l.action, int32_t(std::size(LionActions)), l.sprite, l.target, "lion", i)) return;
        }
    }
};

}  // namespace

SaveParticipant *NewLionSaver(void) { return new LionSaver; }
