// anubis.cpp: the anubis (run kind 9).
#include "anubis.h"

#include "bullet.h"
#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "move.h"
#include "objects.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "world.h"

// Records are handed out from anubisPool. nAnubisDrummerCycle picks the drum action the next
// drummer starts in and cycles 0..4.
AnubisRecord AnubisList[kMaxAnubis];
CreaturePool anubisPool = {kMaxAnubis, kMaxAnubis, true};
int16_t      nAnubisDrummerCycle = 1;

// Row 5 is never entered.
const CreatureAction AnubisActions[15] = {
    {0, 0},  {8, 0},  {16, 0}, {24, 0}, {32, 0}, {0, 0},  {46, 1}, {46, 1},
    {47, 1}, {49, 1}, {49, 1}, {40, 1}, {42, 1}, {41, 1}, {43, 1},
};

namespace {

constexpr int16_t kHealth = 540;
constexpr int32_t kDrumStatnum = 98, kDrumObjectType = 2, kAnubisShot = 8;

// Every action change restarts its sequence at frame 0.
void setAction(AnubisRecord &a, int32_t action)
{
    a.action = int16_t(action);
    a.frame = 0;
}

// The drum is set on the floor of the anubis's sector. It is dropped only by a hit taken while
// drumming.
void dropDrum(const SpriteRecord &spr)
{
    const int16_t drum = InsertGameSprite(spr.sectnum, kDrumStatnum);
    if (drum < 0) return;
    SpriteRecord &d = sprites[drum];
    d.x = spr.x, d.y = spr.y;
    d.z = sectors[spr.sectnum].floorz;
    d.xscale = d.yscale = 40;
    d.shade = -64;
    BuildObject(drum, kDrumObjectType, 0);
}

// Zero damage and hits on the dead are ignored, so nCreaturesLeft falls once per death. A creature
// already in a death action (above 10) only dies here, without a new action or an orb. A surviving
// hit may, when RandomBits(5) gives 0, turn it on the attacker. Otherwise half the time it only
// cries out, else it drops its drum if it was drumming and goes to action 4.
void damage(AnubisRecord &a, int32_t message, int32_t amount)
{
    if (amount == 0 || a.health <= 0) return;
    SpriteRecord &spr = sprites[a.sprite];
    a.health = int16_t(a.health - amount);
    if (a.health <= 0) {
        spr.xvel = spr.yvel = spr.zvel = 0;
        spr.z = CreatureFloorZ(a.sprite);
        spr.flags &= ~0x0101;
        a.health = 0;
        nCreaturesLeft--;
        if (a.action <= 10) {
            SpawnMagicDrop(a.sprite);
            setAction(a, IsBlast(message) ? 12 : 11);
        }
        return;
    }
    const int32_t source = DamageSource(message);
    if (source < 0) return;
    if (SourceMayBeTarget(source) && RandomBits(5) == 0) a.target = int16_t(source);
    if (RandomBits(1) == 0) {
        PlayStaticSoundAtSprite(kSoundAnubisHit, a.sprite);
        return;
    }
    if (a.action >= 6 && a.action <= 10) dropDrum(spr);
    setAction(a, 4);
}

// Gravity and movement apply only to the living actions (movement only to 1..10). acted keeps the
// action as it was at the start of the tick, so the lost-target check below looks at chase and
// melee as they began, whatever the switch changed.
void tick(int32_t index)
{
    AnubisRecord &a   = AnubisList[index];
    const int32_t s   = a.sprite;
    SpriteRecord &spr = sprites[s];
    if (a.action <= 10) ApplyGravity(s);
    const CreatureStep step  = StepCreatureFrame(s, CreatureSequence(kSeqAnubis, AnubisActions, a.action), a.frame);
    const bool         event = step.now & kFrameAction;
    const int32_t      r     = a.action >= 1 && a.action <= 10 ? MoveByVelocityOnLedge(s) : 0;
    const int16_t      acted = a.action;

    switch (a.action) {
    case 0:
        // Idle creatures look for a player only on their own phase tick.
        if (!CreatureOnPhase(index)) break;
        if (a.target < 0) a.target = FindPlayerInSight(s, 100);
        if (a.target >= 0) {
            PlayStaticSoundAtSprite(kSoundAnubisSees, s);
            setAction(a, 1);
            SetCreatureVelocity(s, spr.ang, 2);
        }
        break;
    case 1:
        if (CreatureOnPhase(index)) {
            PlotCourseToSprite(s, a.target);
            SetCreatureVelocity(s, spr.ang & ~7, 2);
        }
        // A wall, or a sprite other than its target, turns it an eighth of a turn (256 of 2048).
        if (HitWall(r) || ((r & 0xC000) == 0xC000 && !HitSprite(r, a.target))) {
            spr.ang = int16_t((spr.ang + 256) & 2047);
            SetCreatureVelocity(s, spr.ang, 2);
        } else if (HitSprite(r, a.target)) {
            if (FacingTarget(s, a.target)) setAction(a, 2);
        } else if ((r & 0xC000) == 0) {
            // While it moves freely, it checks every 60 ticks whether the target is in view. If
            // so, it stops, faces the target and shoots (action 3).
            if (a.countdown > 0) {
                a.countdown--;
            } else {
                a.countdown = 60;
                if (a.target >= 0 && CreatureCanSee(s, a.target)) {
                    StopCreature(s);
                    spr.ang = int16_t(AngleOfVector(Diff32(sprites[a.target].x, spr.x), Diff32(sprites[a.target].y, spr.y)));
                    setAction(a, 3);
                }
            }
        }
        break;
    case 2:
        if (a.target < 0) {
            setAction(a, 0);
            a.countdown = 50;
        } else if (PlotCourseToSprite(s, a.target) > 767) {
            setAction(a, 1);
        } else if (event) {
            runlist_DamageSprite(a.target, s, 7);
        }
        break;
    case 3:
        if (step.ended) {
            setAction(a, 1);
            SetCreatureVelocity(s, spr.ang, 2);
        } else if (event) {
            BuildBullet(s, kAnubisShot, 0, 0, -1, spr.ang, a.target + 10000, 1);
        }
        break;
    case 4:
        StopCreature(s);
        if (step.ended) setAction(a, 1);
        break;
    case 6: case 7: case 8: case 9: case 10:
        // RandomBits(3) % 5 picks the next drum action, 6..10.
        if (step.ended) setAction(a, 6 + RandomBits(3) % 5);
        break;
    case 11: case 12:
        // Death 11 leads to lying 13, death 12 to lying 14.
        if (step.ended) {
            setAction(a, a.action + 2);
            StopCreature(s);
        }
        break;
    case 13: case 14: spr.flags &= ~0x0101; break;
    default: break;
    }
    // Losing the target in chase or melee sends it back to idle with a 100-tick countdown.
    if ((acted == 1 || acted == 2) && TargetGone(a.target)) {
        setAction(a, 0);
        a.countdown = 100;
        a.target = -1;
        StopCreature(s);
    }
}

}  // namespace

void InitAnubis(void)
{
    ResetCreaturePool(anubisPool);
    nAnubisDrummerCycle = 1;
}

// A drummer, with a nonzero low byte in drummer, starts in action 6 plus the cycle. After
// InitAnubis the first drummer plays action 7, and the cycle wraps from 4 to 0. The result packs
// the run kind over the record index.
int32_t BuildAnubis(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t drummer)
{
    if (!CreaturePoolHasRoom(anubisPool)) return -1;
    const int32_t s = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, {101, 60, 40, 40, 1}, false);
    if (s < 0) return -1;
    const int32_t index = TakeCreatureRecord(anubisPool);
    AnubisRecord &a = AnubisList[index];
    a = AnubisRecord{kHealth, 0, 0, int16_t(s), -1, 0};
    if (drummer & 0xFF) {
        a.action = int16_t(6 + nAnubisDrummerCycle);
        nAnubisDrummerCycle = int16_t(nAnubisDrummerCycle >= 4 ? 0 : nAnubisDrummerCycle + 1);
    }
    LinkCreatureRuns(s, kRunKindAnubis, index, true);
    return (kRunKindAnubis << 16) | index;
}

void HandleAnubis(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(anubisPool, index)) return;
    AnubisRecord &a = AnubisList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tick(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqAnubis, AnubisActions, a.action, a.frame); return;
    case kMessageRadialDamage:
        // Blasts are ignored once it is dying or dead.
        if (a.action > 10 || a.health <= 0) return;
        damage(a, message, runlist_CheckRadialDamage(a.sprite));
        return;
    case kMessageDamage: damage(a, message, extra); return;
    default: return;
    }
}

// The full save's anubis record: the first record in use n, the drummer cycle, then records
// n..79 at 16 bytes each (ours hold 12; the rest is kept as zeros).
namespace {

constexpr int32_t kAnubisFileRecord = 16;
static_assert(sizeof(AnubisRecord) == 12, "the file record is this and 4 spare bytes");

struct AnubisSaver final : SaveParticipant {
    // Records before the first one in use are not written; each written record is padded to 16
    // bytes.
    void Save() override
    {
        const int16_t n = anubisPool.next;
        WriteSaveData(&n, 2);
        WriteSaveData(&nAnubisDrummerCycle, 2);
        WriteSaveRecords<kAnubisFileRecord>(AnubisList + n, kMaxAnubis - n);
    }
    void Load() override
    {
        int16_t n = 0, cycle = 0;
        ReadSaveData(&n, 2);
        ReadSaveData(&cycle, 2);
        // The counter and the cycle are checked before any state changes, so a bad save leaves the
        // pool as it was. Records are then checked one by one, and reading stops at the first bad
        // one.
        if (!SaveCheckPoolCounter(n, anubisPool, "anubis first record") ||
            !SaveCheckRange(cycle, 0, 4, "anubis drummer cycle"))
            return;
        anubisPool.next = n;
        nAnubisDrummerCycle = cycle;
        ReadSaveRecords<kAnubisFileRecord>(AnubisList + n, kMaxAnubis - n);
        for (int32_t i = n; i < kMaxAnubis; i++) {
            const AnubisRecord &a = AnubisList[i];
            if (!SaveCheckCreature(a.action, int32_t(std::size(AnubisActions)), a.sprite, a.target, "anubis", i)) return;
        }
    }
};

}  // namespace

// Makes a new saver on each call.
SaveParticipant *NewAnubisSaver(void) { return new AnubisSaver; }
