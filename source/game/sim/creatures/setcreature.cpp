// setcreature.cpp: the set (run kind 25) and its spirits (run kind 35).
#include "setcreature.h"

#include "bullet.h"
#include "channels.h"
#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "move.h"
#include "movement.h"
#include "physics.h"
#include "pushmove.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sprite.h"
#include "world.h"

// Holds one record per set, indexed the same way as SetChannels; setPool hands the indices out.
SetRecord    SetList[kMaxSets];
int16_t      SetChannels[kMaxSets];
CreaturePool setPool = {kMaxSets, kMaxSets, true};

// Row 5 (sequence 63) is never entered.
const CreatureAction SetActions[12] = {
    {0, 0}, {77, 1}, {78, 1}, {0, 0}, {9, 0}, {63, 0}, {45, 0}, {18, 0}, {27, 0}, {36, 0}, {72, 1}, {74, 1},
};

namespace {

// kSouls is the number of spirits raised at death. The soul and chunk sequences are looked up
// within kSeqSet.
constexpr int16_t kHealth = 8000;
constexpr int32_t kSetShot = 11, kSouls = 20, kSoulSequence = 75, kChunkSequence = 76;
// This bit in a stepped frame's flags marks a footstep, which walk() turns into a quake when the
// set is on the floor.
constexpr int16_t kFrameFootstep = 0x10;

int32_t sine(int32_t a) { return sineTable[a & 2047]; }
int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }

void setAction(SetRecord &t, int32_t action)
{
    t.action = int16_t(action);
    t.frame = 0;
}

// ledge = 1 gives a fixed leap when case 7 ends, while 0 scales the leap to the distance to the
// target.
void crouch(SetRecord &t, int16_t ledge)
{
    t.ledgeJump = ledge;
    setAction(t, 7);
    StopCreature(t.sprite);
}

// Faces the target and starts action 6 with five shots, which case 6 spends one per action frame.
void salvo(SetRecord &t)
{
    StopCreature(t.sprite);
    PlotCourseToSprite(t.sprite, t.target);
    setAction(t, 6);
    t.shots = 5;
}

// A lost target stops the set and sends it back to idle.
void checkTarget(SetRecord &t)
{
    if (!TargetGone(t.target)) return;
    setAction(t, 0);
    t.target = -1;
    t.countdown = 100;
    StopCreature(t.sprite);
}

// This is the walking logic for case 3. r is this tick's move result from MoveByVelocity.
void walk(int32_t index, int32_t r, const CreatureStep &step)
{
    SetRecord    &t   = SetList[index];
    const int32_t s   = t.sprite;
    SpriteRecord &spr = sprites[s];
    if ((step.now & kFrameFootstep) && (r & kMoveHitFloor)) SetQuake(int16_t(s), 100);
    const int32_t d = PlotCourseToSprite(s, t.target);
    // On its phase tick, a draw of 1 starts a salvo and a draw of 0 or 2 starts a distance leap.
    // Any other draw keeps walking and sets hurry when the target is more than 100 away.
    if (CreatureOnPhase(index)) {
        const int32_t pick = RandomBits(3);
        if (pick == 1) {
            salvo(t);
            return;
        }
        if (pick == 0 || pick == 2) {
            crouch(t, 0);
            return;
        }
        t.hurry = d > 100;
    }
    // The angle is rounded down to a multiple of 8. Hurrying takes velocity straight from the
    // table with the low bit cleared, which also doubles the frame step in tick.
    const int32_t a = spr.ang & ~7;
    if (t.hurry) {
        spr.xvel = int16_t(cosine(a) & ~1);
        spr.yvel = int16_t(sine(a) & ~1);
    } else {
        SetCreatureVelocity(s, a, 1);
    }
    if (HitWall(r)) {
        const WallRecord &w    = walls[r & 0x3FFF];
        const int32_t     next = w.nextsector;
        // A wall with a sector behind it is leapt onto when spr.z minus that floor's z is at most
        // 54999 and that ceiling is above the set. Otherwise the set turns 256 (an eighth of 2048)
        // and walks on. Example: z 100000 against floor 60000 gives 40000, so it leaps.
        if (next >= 0 && next < sectorCount && Diff32(spr.z, sectors[next].floorz) <= 54999 &&
            sectors[next].ceilingz < spr.z) {
            crouch(t, 1);
        } else {
            spr.ang = int16_t((spr.ang + 256) & 2047);
            SetCreatureVelocity(s, spr.ang, 1);
        }
    } else if (HitSprite(r, t.target)) {
        if (FacingTarget(s, t.target)) setAction(t, 4);
    } else if ((r & 0xC000) == 0xC000) {
        crouch(t, 1);
    }
}

void tick(int32_t index)
{
    SetRecord    &t   = SetList[index];
    const int32_t s   = t.sprite;
    SpriteRecord &spr = sprites[s];
    // Unlike the scorp, the set always gets gravity, even in its death actions.
    ApplyGravity(s);
    const int32_t      seq   = CreatureSequence(kSeqSet, SetActions, t.action);
    const CreatureStep step  = StepCreatureFrame(s, seq, t.frame, t.action == 3 && t.hurry ? 2 : 1);
    const bool         event = step.now & kFrameAction;

    // Only the living actions (9 and below) react to a lost target; the death actions 10 and 11
    // ignore it.
    if (t.action <= 9 && TargetGone(t.target)) {
        t.target = -1;
        setAction(t, 0);
    }
    // The move happens before the switch so that every case can read r. The push-out and sector
    // update then keep the sprite's sector in step with its new position.
    const int32_t r = MoveByVelocity(s);
    Vec3    pos    = {spr.x, spr.y, spr.z};
    int16_t sector = spr.sectnum;
    clipPushMove(&pos, &sector, spr.clipdist * 4, 5120, -5120, 0x10001, 1);
    spr.x = pos.x, spr.y = pos.y, spr.z = pos.z;
    if (sector >= 0 && sector != spr.sectnum) ChangeSpriteSectorChecked(s, sector);

    switch (t.action) {
    case 0:
        if (!CreatureOnPhase(index)) break;
        if (t.target < 0) t.target = FindPlayerInSight(s, 1000);
        if (t.target >= 0) {
            setAction(t, 3);
            SetCreatureVelocity(s, spr.ang, 1);
        }
        break;
    case 1:
        // Asleep, the set counts down only on ticks when it sees a player. Starting from 90 and
        // testing before the decrement, the 90th such tick wakes it.
        if (FindPlayerInSight(s, 1000) >= 0 && t.countdown-- <= 1) setAction(t, 2);
        break;
    case 2:
        if (step.ended) {
            crouch(t, 0);
            // After it wakes, the target is taken from a fresh sight check. It may be -1, and then
            // the next tick returns the set to idle.
            t.target = FindPlayerInSight(s, 1000);
        }
        break;
    case 3:
        if (t.target < 0) {
            setAction(t, 0);
            break;
        }
        walk(index, r, step);
        checkTarget(t);
        break;
    case 4:
        if (t.target < 0) {
            setAction(t, 0);
            t.countdown = 50;
            break;
        }
        // Above a distance of 767 the set walks again. Otherwise each action frame deals 5 damage.
        if (PlotCourseToSprite(s, t.target) > 767) setAction(t, 3);
        else if (event) runlist_DamageSprite(t.target, s, 5);
        checkTarget(t);
        break;
    case 6:
        if (!event) break;
        if (const int32_t b = BuildBullet(s, kSetShot, 0, 0, -1, spr.ang, t.target + 10000, 1); b >= 0)
            SetBulletTarget(b >> 16, t.target);
        // A shot fires on every action frame, then the test runs. Counting 5, 4, 3, 2 continues,
        // and 1 ends the salvo, so at most five bullets. Any draw of RandomBit other than 1 ends
        // it sooner.
        if (t.shots-- < 2 || RandomBit() != 1) setAction(t, 0);
        break;
    case 7:
        if (!step.ended) break;
        if (t.ledgeJump) {
            spr.zvel = -10000;
        } else {
            // A far target would wrap the climb into a dive; the leap stops at the steepest.
            const int32_t d = PlotCourseToSprite(s, t.target);
            // Example: d = 2000 gives zvel -2000, while d = 40000 is held at -32768, the int16_t
            // minimum.
            spr.zvel = int16_t(d > 32768 ? -32768 : -d);
        }
        setAction(t, 8);
        SetCreatureVelocity(s, spr.ang, 0);
        break;
    case 8:
        // Once the airborne sequence ends, the frame is held on its last frame until the set
        // touches the floor. A frame count of 0 holds frame 0.
        if (step.ended) t.frame = int16_t(GetSeqFrameCount(int16_t(seq)) > 0 ? GetSeqFrameCount(int16_t(seq)) - 1 : 0);
        if (r & kMoveHitFloor) {
            SetQuake(int16_t(s), 200);
            setAction(t, 9);
        }
        break;
    case 9:
        // Landing halves the horizontal speed every tick until the landing sequence ends and the
        // salvo starts.
        spr.xvel = int16_t(spr.xvel >> 1);
        spr.yvel = int16_t(spr.yvel >> 1);
        if (step.ended) salvo(t);
        break;
    case 10:
        if (event) {
            const int32_t h = GetSpriteHeight(s);
            // The sprite is raised by its own height while the chunk is built, then lowered back
            // by the same amount.
            spr.z = Diff32(spr.z, h);
            BuildCreatureChunk(s, GetSeqPicnum(kSeqSet, kChunkSequence, 0));
            spr.z = int32_t(uint32_t(spr.z) + uint32_t(h));
        }
        if (step.ended) {
            // Action 11 is entered only from here, so the channel change and the twenty souls
            // happen once per death.
            setAction(t, 11);
            runlist_ChangeChannel(SetChannels[index], 1);
            for (int32_t i = 0; i < kSouls; i++) BuildSetSoul(index);
        }
        break;
    case 11: spr.flags &= ~0x0101; break;
    default: break;
    }
}

void damage(SetRecord &t, int32_t amount)
{
    if (amount == 0 || t.health <= 0) return;
    // A sleeping set loses no health when hit; the hit only wakes it into action 2.
    if (t.action == 1) {
        setAction(t, 2);
        return;
    }
    SpriteRecord &spr = sprites[t.sprite];
    t.health = int16_t(t.health - amount);
    if (t.health > 0) return;
    spr.xvel = spr.yvel = spr.zvel = 0;
    spr.flags &= ~0x0101;
    t.health = 0;
    nCreaturesLeft--;
    // A set already in action 10 or 11 is not restarted. Any living action switches to the death
    // sequence.
    if (t.action < 10) setAction(t, 10);
}

void tickSoul(int32_t s)
{
    SpriteRecord &soul = sprites[s];
    // tag2 holds the set index that BuildSetSoul stored there.
    const int32_t set  = soul.tag2;
    PlaySeqFrameSound(s, int16_t(GroupSequence(kSeqSet, kSoulSequence)), 0);
    if (soul.xscale < 32) soul.xscale++, soul.yscale++;
    // The sway phase advances by 5 to 20 per tick depending on the sprite index, so souls drift
    // out of step. The cosine of the phase, shifted right by 7, scales the push along soul.ang.
    soul.extra = int16_t((soul.extra + (s & 15) + 5) & 2047);
    const int32_t w = cosine(soul.extra) >> 7;
    const int32_t r = MoveSpriteClipped(s, w * cosine(soul.ang), w * sine(soul.ang), soul.zvel, 5120, 0, 0x10001);
    // A soul is reset only when it hits a ceiling and its set's record is still in the pool.
    if (!(r & kMoveHitCeiling) || !InCreaturePool(setPool, set)) return;
    const SpriteRecord &body = sprites[SetList[set].sprite];
    soul.flags = 0;
    soul.xscale = soul.yscale = 1;
    soul.x = body.x, soul.y = body.y;
    // The soul respawns at the body's x and y, half the body's height above its z, at scale 1, and
    // then grows again.
    soul.z = Diff32(body.z, GetSpriteHeight(SetList[set].sprite) >> 1);
    if (body.sectnum != soul.sectnum) ChangeSpriteSectorChecked(s, body.sectnum);
}

}  // namespace

void InitSets(void) { ResetCreaturePool(setPool); }

int32_t BuildSet(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel)
{
    if (!CreaturePoolHasRoom(setPool)) return -1;
    const int32_t s = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, {120, 110, 87, 96, 1}, false);
    if (s < 0) return -1;
    const int32_t index = TakeCreatureRecord(setPool);
    SetList[index] = SetRecord{kHealth, 0, 1, int16_t(s), -1, 90, 0, 0, 0};
    SetChannels[index] = int16_t(channel);
    LinkCreatureRuns(s, kRunKindSet, index, true);
    return (kRunKindSet << 16) | index;
}

int32_t BuildSetSoul(int32_t set)
{
    if (!InCreaturePool(setPool, set)) return -1;
    const SpriteRecord &body = sprites[SetList[set].sprite];
    // The soul is a new sprite in the body's sector. It carries no creature record, only a run
    // entry keyed by its sprite number.
    const int16_t       s    = InsertGameSprite(body.sectnum, 0);
    if (s < 0) return -1;
    SpriteRecord &soul = sprites[s];
    soul.flags = 0x8000;
    soul.shade = -127;
    soul.clipdist = 5;
    soul.xscale = soul.yscale = 1;
    soul.picnum = GetSeqPicnum(kSeqSet, kSoulSequence, 0);
    soul.ang = int16_t(RandomBits(11));
    soul.xvel = soul.yvel = 0;
    // The rise speed is always at least 256 upward: a draw of 0 gives -256.
    soul.zvel = int16_t(-RandomBits(10) - 256);
    soul.x = body.x, soul.y = body.y;
    const int32_t lift = RandomBits(8) * 256;
    // Example: ceilingz 0, lift 0 and height 2048 give a z of 6144.
    soul.z = lift + sectors[body.sectnum].ceilingz - GetSpriteHeight(s) + 8192;
    soul.tag2 = int16_t(set);
    soul.extra = 0;
    soul.tag = int16_t(runlist_NewChain() + 1);
    // The sprite number, not a pool index, goes in the low 16 bits. HandleSetSoul reads it back as
    // s.
    const int32_t value = (kRunKindSetSoul << 16) | s;
    soul.owner = runlist_Insert(nMainRunList, value);
    return value;
}

void HandleSet(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(setPool, index)) return;
    SetRecord &t = SetList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tick(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqSet, SetActions, t.action, t.frame); return;
    case kMessageDamage: damage(t, extra); return;
    default: return;   // blasts never hurt the set
    }
}

void HandleSetSoul(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record) || (message & kMessageMask) != kMessageTick) return;
    const int32_t s = RunRecords[record].value & 0xFFFF;
    // The sprite index and its statnum are checked before tickSoul touches the sprite.
    if (s >= kMaxSprites || sprites[s].statnum >= kMaxStatus) return;
    tickSoul(s);
}

// The full save's set record: the first record in use n, records n..9 (18 bytes each), then
// the channels of all 10 records.
namespace {

// The saved layout depends on these exact sizes. The set saver checks no run field, since
// SetRecord keeps no main record.
static_assert(sizeof(SetRecord) == 18 && sizeof(SetChannels) == 20, "the set tables in the file");

struct SetSaver final : SaveParticipant {
    void Save() override
    {
        const int16_t n = setPool.next;
        WriteSaveData(&n, 2);
        WriteSaveRecords<18>(SetList + n, kMaxSets - n);
        WriteSaveData(SetChannels, sizeof SetChannels);
    }
    void Load() override
    {
        int16_t n = 0;
        ReadSaveData(&n, 2);
        // The counter is checked before it is used as the offset for ReadSaveRecords, and each
        // failed check returns at once.
        if (!SaveCheckPoolCounter(n, setPool, "set first record")) return;
        setPool.next = n;
        ReadSaveRecords<18>(SetList + n, kMaxSets - n);
        ReadSaveData(SetChannels, sizeof SetChannels);
        for (int32_t i = n; i < kMaxSets; i++) {
            const SetRecord &t = SetList[i];
            if (!SaveCheckCreature(t.action, int32_t(std::size(SetActions)), t.sprite, t.target, "set", i)) return;
        }
        for (int32_t i = 0; i < kMaxSets; i++)
            if (!SaveCheckChannelField(SetChannels[i], "set", i, "channel")) return;
    }
};

}  // namespace

SaveParticipant *NewSetSaver(void) { return new SetSaver; }
