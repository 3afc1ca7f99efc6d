// mummy.cpp: the mummy (run kind 14).
#include "mummy.h"

#include <cstdlib>

#include "bullet.h"
#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "los.h"
#include "move.h"
#include "movement.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "world.h"

// Records 0 up to mummyPool.next - 1 are in use, counting up as with the lava creatures.
MummyRecord  MummyList[kMaxMummies];
CreaturePool mummyPool = {0, kMaxMummies, false};

// Rows by action: 0 idle, 1 walking, 2 striking, 3 casting, 4 dying, 5 lying dead, 6 rising, 7
// hurt.
const CreatureAction MummyActions[8] = {
    {8, 0}, {0, 0}, {16, 0}, {24, 0}, {32, 1}, {40, 1}, {48, 1}, {50, 0},
};

namespace {

// A mummy raised by WakeMummies comes back with kRaisedHealth rather than its full health.
constexpr int16_t kHealth = 640, kRaisedHealth = 300;
constexpr int32_t kMummyShot = 9;

void setAction(MummyRecord &m, int32_t action)
{
    m.action = int16_t(action);
    m.frame = 0;
}

// Moves v by 1024 toward 0 without passing it.
int16_t slowDown(int16_t v)
{
    if (v > 0) return int16_t(v > 1024 ? v - 1024 : 0);
    if (v < 0) return int16_t(v < -1024 ? v + 1024 : 0);
    return 0;
}

void cast(int32_t index)
{
    MummyRecord  &m   = MummyList[index];
    SpriteRecord &spr = sprites[m.sprite];
    SetQuake(m.sprite, 100);
    // Nearby dead mummies are woken whether or not the bullet was made. Then, 1 in 8 times, the
    // bullet gets the target. The high 16 bits of the result go to SetBulletTarget, and the low 16
    // bits index its sprite, whose palette becomes 5.
    const int32_t b = BuildBullet(m.sprite, kMummyShot, 0, 0, -15360, spr.ang, m.target + 10000, 1);
    WakeMummies(index);
    if (b < 0) return;
    if (RandomBits(3) != 0) return;
    SetBulletTarget(b >> 16, m.target);
    const int32_t shot = b & 0xFFFF;
    if (shot < kMaxSprites) sprites[shot].pal = 5;
}

void tick(int32_t index)
{
    MummyRecord  &m   = MummyList[index];
    const int32_t s   = m.sprite;
    SpriteRecord &spr = sprites[s];
    ApplyGravity(s);
    const CreatureStep step  = StepCreatureFrame(s, CreatureSequence(kSeqMummy, MummyActions, m.action), m.frame);
    // Mummy events are read from the frame just shown (step.shown).
    const bool         event = step.shown & kFrameAction;
    const int32_t      r     = MoveByVelocityOnLedge(s);
    const bool         phase = CreatureOnPhase(index);

    switch (m.action) {
    case 0:
        // On phase ticks an idle mummy resets flags to 0x0101. With no target it looks within
        // range 100, chants, and starts walking at speed 2.
        if (!phase) break;
        spr.flags = 0x0101;
        if (m.target >= 0) break;
        if (const int16_t t = FindPlayerInSight(s, 100); t >= 0) {
            PlayStaticSoundAtSprite(kSoundChant, s);
            m.target = t;
            setAction(m, 1);
            m.countdown = 90;
            SetCreatureVelocity(s, spr.ang, 2);
        }
        break;
    case 1:
        if (phase) {
            spr.flags = 0x0101;
            PlotCourseToSprite(s, m.target);
            // A walking mummy casts only on a phase tick, on a coin toss, and only when it can see
            // the target.
            if (m.target >= 0 && RandomBit() == 1 && CreatureCanSee(s, m.target)) {
                setAction(m, 3);
                StopCreature(s);
                break;
            }
        }
        // Velocity is set again only when the sequence returns to frame 0, and each tick takes
        // 1024 off it. The walk surges and fades. Example: 3000 becomes 1976, then 952, then 0.
        if (m.frame == 0) SetCreatureVelocity(s, spr.ang, 1);
        spr.xvel = slowDown(spr.xvel);
        spr.yvel = slowDown(spr.yvel);
        if (HitWall(r)) {
            // A wall hit turns the mummy by 1024..2047 and sets speed 2.
            spr.ang = int16_t((spr.ang + 1024 + (RandomWord() & 1023)) & 2047);
            SetCreatureVelocity(s, spr.ang, 2);
        } else if (HitSprite(r, m.target) && FacingTarget(s, m.target)) {
            setAction(m, 2);
            StopCreature(s);
        }
        break;
    case 2:
        if (m.target < 0) {
            setAction(m, 0);
        } else if (PlotCourseToSprite(s, m.target) > 1023) {
            setAction(m, 1);
        } else if (event) {
            runlist_DamageSprite(m.target, s, 5);
        }
        break;
    case 3:
        // After casting, the mummy drops its target and goes idle.
        if (step.ended) {
            setAction(m, 0);
            m.countdown = 100;
            m.target = -1;
        } else if (event) {
            cast(index);
        }
        break;
    case 4:
        if (step.ended) setAction(m, 5);
        break;
    // Holding frame 0 keeps the corpse on the first frame of its lying sequence until WakeMummies
    // sets action 6.
    case 5: m.frame = 0; break;
    case 6:
        // A raised mummy is counted again in nCreaturesLeft, so dying a second time keeps the
        // count balanced.
        if (step.ended) {
            spr.flags = 0x0101;
            setAction(m, 0);
            m.health = kRaisedHealth;
            m.target = -1;
            nCreaturesLeft++;
        }
        break;
    case 7:
        if (r & kMoveHitFloor) {
            spr.xvel = int16_t(spr.xvel >> 1);
            spr.yvel = int16_t(spr.yvel >> 1);
        }
        if (step.ended) {
            StopCreature(s);
            spr.flags = 0x0101;
            setAction(m, 0);
            m.target = -1;
        }
        break;
    default: break;
    }
}

void damage(MummyRecord &m, int32_t amount)
{
    if (amount == 0 || m.health <= 0) return;
    SpriteRecord &spr = sprites[m.sprite];
    m.health = int16_t(m.health - amount);
    // Death stops the mummy and puts it on the floor. Health stays at 0, so further hits return
    // early until it is raised.
    if (m.health <= 0) {
        m.health = 0;
        spr.flags &= ~0x0101;
        nCreaturesLeft--;
        SpawnMagicDrop(m.sprite);
        setAction(m, 4);
        spr.xvel = spr.yvel = spr.zvel = 0;
        spr.z = CreatureFloorZ(m.sprite);
        return;
    }
    // A hit that does not kill sends the mummy into hurt with a 1 in 4 chance.
    if (RandomBits(2) == 0) {
        setAction(m, 7);
        StopCreature(m.sprite);
    }
}

}  // namespace

void InitMummies(void) { ResetCreaturePool(mummyPool); }

int32_t BuildMummy(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    if (!CreaturePoolHasRoom(mummyPool)) return -1;
    const int32_t s = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, {102, 32, 42, 42, 1}, true);
    if (s < 0) return -1;
    const int32_t index = TakeCreatureRecord(mummyPool);
    MummyRecord &m = MummyList[index];
    m = MummyRecord{kHealth, 0, 0, int16_t(s), -1, int16_t(index), 0, -1};
    m.mainRecord = LinkCreatureRuns(s, kRunKindMummy, index, true);
    return (kRunKindMummy << 16) | index;
}

// Only records 0..used-1 are scanned. Each must be another mummy lying dead (statnum 102, action
// 5) within 5376 on both axes, a square rather than a circle. Example: dx 5000, dy 5000 passes.
// The two points 8192 above each sprite must also see each other. A woken mummy gets flags 0 and
// rises.
void WakeMummies(int32_t mummy)
{
    if (!InCreaturePool(mummyPool, mummy)) return;
    const SpriteRecord &c = sprites[MummyList[mummy].sprite];
    const int32_t       n = CreaturePoolUsed(mummyPool);
    for (int32_t i = 0; i < n; i++) {
        if (i == mummy) continue;
        MummyRecord &m = MummyList[i];
        if (m.sprite < 0 || m.sprite >= kMaxSprites) continue;
        SpriteRecord &d = sprites[m.sprite];
        if (d.statnum != 102 || m.action != 5) continue;
        if (std::abs(Diff32(d.x, c.x)) >= 5376 || std::abs(Diff32(d.y, c.y)) >= 5376) continue;
        if (!sectorCanSee(c.x, c.y, Diff32(c.z, 8192), c.sectnum, d.x, d.y, Diff32(d.z, 8192), d.sectnum)) continue;
        d.flags = 0;
        setAction(m, 6);
    }
}

void HandleMummy(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(mummyPool, index)) return;
    MummyRecord &m = MummyList[index];
    // The target is checked on every message, before the tick or damage code reads it.
    ValidateTarget(&m.target);
    switch (message & kMessageMask) {
    case kMessageTick: tick(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqMummy, MummyActions, m.action, m.frame); return;
    case kMessageRadialDamage:
        // Radial damage is only measured for a living mummy.
        if (m.health < 1) return;
        damage(m, runlist_CheckRadialDamage(m.sprite));
        return;
    case kMessageDamage: damage(m, extra); return;
    default: return;
    }
}

// The full save's mummy record: the records used, then each record (16 bytes).
namespace {

// The saver writes each record as 16 raw bytes, so the struct must keep exactly that size.
static_assert(sizeof(MummyRecord) == 16, "a mummy record in the file");

struct MummySaver final : SaveParticipant {
    void Save() override
    {
        const int16_t c = mummyPool.next;
        WriteSaveData(&c, 2);
        WriteSaveRecords<16>(MummyList, c);
    }
    void Load() override
    {
        int16_t c = 0;
        ReadSaveData(&c, 2);
        // After the count is accepted, all c records are read, then checked in order; the first
        // failure stops the load.
        if (!SaveCheckPoolCounter(c, mummyPool, "mummy count")) return;
        mummyPool.next = c;
        ReadSaveRecords<16>(MummyList, c);
        for (int32_t i = 0; i < c; i++) {
            const MummyRecord &m = MummyList[i];
            if (!SaveCheckCreature(m.action, int32_t(std::size(MummyActions)), m.sprite, m.target, "mummy", i) ||
                !SaveCheckRunField(m.mainRecord, "mummy", i, "main record"))
                return;
        }
    }
};

}  // namespace

SaveParticipant *NewMummySaver(void) { return new MummySaver; }
