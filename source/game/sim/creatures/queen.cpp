// queen.cpp: the queen's body (run kind 26, statnum 121): walks, spits, throws and lays eggs,
// dies three times and then bursts to release her head; and the homing flight of her brood.
#include "queen.h"

#include "bullet.h"
#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gametic.h"
#include "geometry.h"
#include "move.h"
#include "osd.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "tiles.h"
#include "wasp.h"
#include "world.h"

// Runs the queen's body as a state machine driven by run-list messages: HandleQueen checks the
// record and sends ticks to tickQueen, draws to PlotCreature and damage to damageQueen. tickQueen
// steps the current action's sequence and picks the next action, and tickWalking handles the three
// walking actions. Each time her health runs out, damageQueen raises stage, which sets her walk
// speed and her attack (spitting at stage 0, thrown eggs at stage 1, laid eggs at stage 2); after
// the third death the dying actions end in burstBody, which builds the head. QueenAngleChase
// steers the head and hatchlings, and QueenSaver writes and checks every queen table.
QueenRecord  QueenList[1];
// The channel given to BuildQueen, kept beside the record and checked on load.
int16_t      QueenChannels[1];
CreaturePool nQueenPool = {1, 1, true};
// Reset to 800 by BuildQueen and InitQueen, then passed as the speed of each hatchling's
// QueenAngleChase call.
int16_t      nQueenSpeed;

namespace {

// Indexed by the queen's action; only the three dying rows carry kPlotOneView.
constexpr CreatureAction kQueenActions[11] = {
    {0, 0},  {0, 0},  {9, 0},  {36, 0}, {18, 0}, {27, 0},
    {45, 0}, {45, 0}, {54, kPlotOneView}, {53, kPlotOneView}, {55, kPlotOneView},
};
enum : int16_t { kIdle = 0, kWalk = 1, kAttack = 4, kLaying = 6, kHurt = 7, kDying1 = 8, kDying2 = 9, kDead = 10 };
constexpr int32_t kQueenBullet = 12, kSeqGrenpow = 36, kSoundFishDies = 40;

inline int32_t sine(int32_t a) { return sineTable[a & 2047]; }
inline int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
// A sprite index counts as present only when it is in range and its statnum is below kMaxStatus.
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

// Zeroing the frame makes the new action's sequence start from its first frame.
void setAction(QueenRecord &q, int16_t action)
{
    q.action = action;
    q.frame  = 0;
}

// The body walks faster with every death: sine >> 2, >> 1, then at full speed.
void walkVelocity(const QueenRecord &q)
{
    SetCreatureVelocity(q.sprite, sprites[q.sprite].ang, 2 - q.stage);
}

// Removes the body after the third death: it clears the sprite's flags, throws 21 chunks, plays
// the death sound, builds the head and leaves the record in kDead.
void burstBody(int32_t index)
{
    QueenRecord  &q = QueenList[index];
    SpriteRecord &s = sprites[q.sprite];
    s.flags = 0;
    const int16_t tile = GetSeqPicnum(int16_t(kSeqQueen), 57, 0);
    // Chunks 0 to 19 cycle through three consecutive tiles by i % 3, and the 21st takes a tile of
    // its own; a failed chunk is skipped without retrying.
    for (int32_t i = 0; i < 21; i++) {
        const int32_t c = BuildCreatureChunk(q.sprite, tile);
        if (c < 0) continue;
        SpriteRecord &chunk = sprites[c & 0xFFFF];
        chunk.picnum = int16_t(i < 20 ? 3117 + i % 3 : 3126);
        chunk.xscale = chunk.yscale = 100;
    }
    PlayFXAtXYZ(StaticSounds[kSoundFishDies], s.x, s.y, s.z, s.sectnum);
    BuildQueenHead(index);
    setAction(q, kDead);
}

// Shared by walking actions 1 to 3: decides only on phase-0 ticks, but moves and collides on every
// tick.
void tickWalking(QueenRecord &q)
{
    SpriteRecord &s = sprites[q.sprite];
    // The countdown drops on every tick, and once it reaches 1 it keeps falling, so e stays true
    // until the next phase-0 tick can act on it.
    const bool    e = q.countdown-- <= 1;
    if (CreatureOnPhase(0)) {
        if (q.stage < 2) {
            if (e) {
                StopCreature(q.sprite);
                // Stage 0 goes to action 4, which spits bullets, and stage 1 to action 5, which
                // throws eggs.
                setAction(q, int16_t(q.stage + kAttack));
                q.countdown = int16_t(RandomBits(6) + 30);
                return;
            }
            // Ammo builds back up to 5 while she walks, one per phase-0 tick, and the attack
            // spends it.
            if (q.ammo < 5) q.ammo++;
        } else if (e) {
            if (WaspCount() < kMaxWasps) {
                setAction(q, kLaying);
                return;
            }
            q.countdown = 30000;   // the level is full of wasps: no more eggs
        }
        // Re-aims and resets the speed on each phase-0 tick; at stage 2 this also runs when laying
        // is put off.
        PlotCourseToSprite(q.sprite, q.target);
        walkVelocity(q);
    }
    const int32_t r = MoveByVelocityOnLedge(q.sprite);
    const bool    hitTarget = q.target >= 0 && HitSprite(r, q.target);
    // A wall, or any sprite other than the target, turns her 256 angle units; at stages 0 and 1
    // even the target turns her, since only stage 2 rams.
    if (HitWall(r) || ((r & 0xC000) == 0xC000 && (!hitTarget || q.stage < 2))) {
        s.ang = int16_t((s.ang + 256) & 2047);
        walkVelocity(q);
    } else if (hitTarget && q.stage == 2) {
        // At stage 2 touching the target deals 5 damage in place of turning away.
        runlist_DamageSprite(q.target, q.sprite, 5);
    }
    // Losing the target drops her to idle with a countdown of 100 and stops her, so the next tick
    // searches again.
    if (q.target >= 0 && TargetGone(q.target)) {
        setAction(q, kIdle);
        q.countdown = 100;
        q.target    = -1;
        StopCreature(q.sprite);
    }
}

// Steps one tick: gravity, the sequence frame, then the current action's logic; step.now carries
// kFrameAction on frames where a shot or throw happens.
void tickQueen(int32_t index)
{
    QueenRecord  &q = QueenList[index];
    SpriteRecord &s = sprites[q.sprite];
    // At stage 3 she is dying or burst, and gravity no longer applies.
    if (q.stage < 3) ApplyGravity(q.sprite);
    const CreatureStep step = StepCreatureFrame(q.sprite, CreatureSequence(kSeqQueen, kQueenActions, q.action), q.frame);
    const bool event = (step.now & kFrameAction) != 0;

    switch (q.action) {
    case kIdle: {
        // Keeps an existing target, or else searches for a player in sight. The walking action is
        // stage + 1, so each stage walks with its own row.
        const int32_t t = q.target >= 0 ? q.target : FindPlayerInSight(q.sprite, 60);
        if (t < 0) return;
        setAction(q, int16_t(q.stage + 1));
        q.target    = int16_t(t);
        q.countdown = int16_t(RandomBits(7));
        walkVelocity(q);
        return;
    }
    case 1:
    case 2:
    case 3: tickWalking(q); return;
    case 4:
    case 5:
        // The attack only gives up once the sequence ends with no ammo left; while ammo remains it
        // keeps firing on each action frame.
        if (step.ended && q.ammo < 1) {
            setAction(q, kIdle);
            q.countdown = 15;
            return;
        }
        if (!event) return;
        q.ammo--;
        PlotCourseToSprite(q.sprite, q.target);
        // The bullet's target argument is offset by 10000 from the target's sprite index.
        if (q.stage == 0) BuildBullet(q.sprite, kQueenBullet, 0, 0, -1, s.ang, q.target + 10000, 1);
        else BuildQueenEgg(index, 0);
        return;
    case kLaying:
        // Laying waits for the sequence to end, lays one egg, then goes back to the stage-2 walk
        // with a fresh countdown.
        if (!step.ended) return;
        BuildQueenEgg(index, 1);
        setAction(q, 3);
        q.countdown = int16_t(RandomBits(6) + 60);
        return;
    case kHurt:
        if (step.ended) setAction(q, kIdle);
        return;
    case kDying1:
        if (step.ended) setAction(q, kDying2);
        return;
    case kDying2:
        // The countdown drops only on ticks where the sequence has ended. From 5, set at the third
        // death, it reads 5, 4, 3 and 2 and returns each time, then reads 1, so the body bursts on
        // the fifth such tick.
        if (!step.ended || q.countdown-- >= 2) return;
        burstBody(index);
        return;
    // Clearing these bits each tick also makes damageQueen ignore every later blast.
    case kDead: s.flags &= ~0x0101; return;
    default: return;
    }
}

// Applies one damage message; a death that empties health moves her to the next stage instead of
// killing her outright until the third.
void damageQueen(int32_t index, int32_t message, int32_t extra)
{
    QueenRecord  &q = QueenList[index];
    SpriteRecord &s = sprites[q.sprite];
    // Blasts are dropped when the brood set them off, or when the 0x0101 flag bits are cleared, as
    // they are after the burst.
    if (IsBlast(message) && (BlastFromQueenBrood() || !(s.flags & 0x0101))) return;
    const int32_t damage = CreatureDamage(message, extra, q.sprite);
    if (damage == 0 || q.health <= 0) return;
    q.health = int16_t(q.health - damage);
    // Surviving a hit at stage 1 or later flinches her into kHurt only when RandomBits(4) returns
    // 0.
    if (q.health >= 1) {
        if (q.stage >= 1 && RandomBits(4) == 0) setAction(q, kHurt);
        return;
    }
    // Each death stops her and raises stage; frame is zeroed here, so each case below sets action
    // directly.
    s.xvel = s.yvel = s.zvel = 0;
    q.stage++;
    q.frame = 0;
    switch (q.stage) {
    case 1:
        // Her second life starts with the same 4000 health as the first, marked by an explosion
        // drawn 7680 units above her z.
        q.health = 4000;
        q.action = kHurt;
        BuildAnim(-1, kSeqGrenpow, 0, s.x, s.y, Diff32(s.z, 7680), s.sectnum, s.xscale, kAnimBright);
        break;
    case 2:
        q.health = 4000;
        q.action = kHurt;
        // At the second death every egg is burst, so the laid-egg stage starts with a free pool of
        // 10.
        BurstAllQueenEggs();
        break;
    default:
        // At the third death she is out of the level's creature count, and her health stays 0 so
        // later hits are dropped.
        q.action    = kDying1;
        q.health    = 0;
        q.countdown = 5;
        nCreaturesLeft--;
        break;
    }
}

}  // namespace

// Checks both the sprite the blast comes from and its owner, so a blast from an egg's own effect
// counts as well.
bool BlastFromQueenBrood(void)
{
    return (validSprite(nBlastSprite) && sprites[nBlastSprite].statnum == 121) ||
           (validSprite(nBlastOwner) && sprites[nBlastOwner].statnum == 121);
}

// Fails with -1, taking no record, when the pool is full or the sprite cannot be placed.
int32_t BuildQueen(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel)
{
    if (!CreaturePoolHasRoom(nQueenPool)) return -1;
    const CreatureShape shape  = {121, 100, 80, 80, 1};
    const int32_t       sprite = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, shape, false);
    if (sprite < 0) return -1;
    const int32_t index = TakeCreatureRecord(nQueenPool);
    // A new queen starts idle at stage 0 with 4000 health, no target and a full ammo of 5.
    QueenList[index]     = QueenRecord{4000, 0, kIdle, int16_t(sprite), -1, 0, 0, 5};
    QueenChannels[index] = int16_t(channel);
    nQueenSpeed          = 800;
    LinkCreatureRuns(sprite, kRunKindQueen, index, true);   // the queen keeps no handle of her main record
    // The run kind sits in the high 16 bits and the record index in the low 16; HandleQueen reads
    // the index back with & 0xFFFF.
    return (kRunKindQueen << 16) | index;
}

void HandleQueen(int32_t message, int32_t extra, int32_t record)
{
    // Drops messages for a bad run record, an index outside the pool or a queen whose sprite is
    // gone.
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(nQueenPool, index) || !validSprite(QueenList[index].sprite)) return;
    const QueenRecord &q = QueenList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tickQueen(index); return;
    // The low 16 bits of a draw message are passed on to PlotCreature.
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqQueen, kQueenActions, q.action, q.frame); return;
    case kMessageDamage:
    case kMessageRadialDamage: damageQueen(index, message, extra); return;
    default: return;
    }
}

// Turns the sprite toward the target by at most turnLimit, slows it on sharp turns, eases its
// pitch, which is kept in zvel, and moves it. With no valid target it flies level along its
// current angle.
int32_t QueenAngleChase(int32_t sprite, int32_t target, int32_t speed, int32_t turnLimit)
{
    if (!validSprite(sprite)) return 0;
    SpriteRecord &s = sprites[sprite];
    int32_t pitch = 0;
    if (target < 0 || !validSprite(target)) {
        s.zvel = 0;   // straight on, level
    } else {
        const SpriteRecord &t = sprites[target];
        const int32_t h  = tileSizes[t.picnum].height * t.yscale * 2;
        const int32_t dx = Diff32(t.x, s.x), dy = Diff32(t.y, s.y);
        // The squared distance is cut to 32 bits; a result that comes out negative is clamped to
        // the largest positive value before the square root.
        int32_t       sum = Low32(int64_t(dx) * dx + int64_t(dy) * dy);
        if (sum < 0) {
            OSD_Printf("%s %d: overflow\n", "QueenAngleChase", 250);
            sum = 0x7FFFFFFF;
        }
        const int32_t dist      = mathSqrt(uint32_t(sum));
        // The wanted pitch comes from the flat distance and the height gap to a point h above the
        // target's z, with the height scaled down by 8 bits.
        const int32_t wantPitch = AngleOfVector(dist, Diff32(Diff32(t.z, h), s.z) >> 8);
        const int32_t d         = AngleDeltaClamped(s.ang, AngleOfVector(dx, dy), 1024);
        const int32_t size      = d < 0 ? -d : d;
        // A sharp turn cuts the speed: with d = 600, d >> 7 is 4, so a speed of 800 becomes 200
        // and is then raised to the floor of 256.
        if (size >= 128) {
            const int32_t k = (d >> 7) < 0 ? -(d >> 7) : (d >> 7);
            speed /= k;
            if (speed < 256) speed = 256;
        }
        // The turn is d itself when it fits within turnLimit, otherwise turnLimit with d's sign.
        const int32_t turn = size <= turnLimit ? d : (d < 0 ? -turnLimit : turnLimit);
        s.ang  = int16_t((s.ang + turn) & 2047);
        // The pitch moves toward the wanted pitch by a delta that AngleDeltaClamped limits with
        // 24, and is stored back in zvel for the next call.
        pitch  = (s.zvel + AngleDeltaClamped(s.zvel, wantPitch, 24)) & 2047;
        s.zvel = int16_t(pitch);
    }
    // The flat speed scales by the pitch's cosine, taken as positive so that steep pitches slow
    // the sprite without turning it around.
    const int32_t c  = cosine(pitch) < 0 ? -cosine(pitch) : cosine(pitch);
    const int32_t vx = Low32(int64_t(c) * (Low32(int64_t(speed) * cosine(s.ang)) >> 14));
    const int32_t vy = Low32(int64_t(c) * (Low32(int64_t(speed) * sine(s.ang)) >> 14));
    const int32_t ax = vx / 256, ay = vy / 256;   // toward zero, whatever the sign
    int32_t       sum = Low32(int64_t(ax) * ax + int64_t(ay) * ay);
    if (sum < 0) {
        OSD_Printf("%s %d: overflow\n", "QueenAngleChase", 295);
        sum = 0x7FFFFFFF;
    }
    const int32_t m = mathSqrt(uint32_t(sum));
    // The lift bobs with the view's bob angle, which drawing the weapon may also set.
    const int32_t vz = int32_t(uint32_t(sine(nViewBob & 2047) >> 5) + uint32_t(Low32(int64_t(m) * sine(pitch)) >> 13));
    // The flat velocity is quartered before the clipped move, whose result the callers test for
    // hits.
    return MoveSpriteClipped(sprite, vx >> 2, vy >> 2, vz, 0, 0, 0x1000040);
}

// The full save's queen record: the queen's counter, the tail's history position, the eggs
// left on the free stack, the head's speeds, the tail's sprites, the queen (20 bytes: ours
// holds 16, the rest is zeros) and her channel, the eggs and their free stack, the head, and the
// tail's history as five columns (x, y, z of 4 bytes, then sector and angle of 2).
namespace {

// Each queen record takes 20 bytes in the file, 4 more than QueenRecord, so the file layout does
// not follow the struct.
constexpr int32_t kQueenFileRecord = 20;
static_assert(sizeof(QueenRecord) == 16, "the file record is this and 4 spare bytes");
static_assert(sizeof(QueenTail) == 14 && sizeof(QueenEggs) == 160 && sizeof(QueenEggFree) == 20 &&
              sizeof(QueenHeadRecord) == 16 && sizeof(QueenChannels) == 2, "the queen tables in the file");

struct QueenSaver final : SaveParticipant {
    // Load reads the fields in exactly this order, so the two lists must change together.
    void Save() override
    {
        const int16_t queens = nQueenPool.next;
        const int32_t tailPos = nQueenTailPos;
        WriteSaveData(&queens, 2);
        WriteSaveData(&tailPos, 4);
        WriteSaveData(&nQueenEggFree, 2);
        WriteSaveData(&nQueenSpeed, 2);
        WriteSaveData(&nQueenHeadSpeedShift, 2);
        WriteSaveData(QueenTail, sizeof QueenTail);
        // Writes the single queen record padded out to the 20-byte file record.
        WriteSaveRecords<kQueenFileRecord>(QueenList, 1);
        WriteSaveData(QueenChannels, sizeof QueenChannels);
        WriteSaveData(QueenEggs, sizeof QueenEggs);
        WriteSaveData(QueenEggFree, sizeof QueenEggFree);
        WriteSaveData(&QueenHead, sizeof QueenHead);
        // The tail history is written as five passes over its 25 entries, one field per pass, not
        // entry by entry.
        for (const QueenTailEntry &e : QueenTailHistory) WriteSaveData(&e.x, 4);
        for (const QueenTailEntry &e : QueenTailHistory) WriteSaveData(&e.y, 4);
        for (const QueenTailEntry &e : QueenTailHistory) WriteSaveData(&e.z, 4);
        for (const QueenTailEntry &e : QueenTailHistory) WriteSaveData(&e.sector, 2);
        for (const QueenTailEntry &e : QueenTailHistory) WriteSaveData(&e.angle, 2);
    }
    // Range-checks the counters before using them, then reads and checks every table; on the first
    // failed check it returns early without reading the rest.
    void Load() override
    {
        int16_t queens = 0, eggsFree = 0;
        int32_t tailPos = 0;
        ReadSaveData(&queens, 2);
        ReadSaveData(&tailPos, 4);
        ReadSaveData(&eggsFree, 2);
        // The pool counter and the tail position are checked before being stored, so a bad file
        // leaves both unchanged.
        if (!SaveCheckPoolCounter(queens, nQueenPool, "queen counter") ||
            !SaveCheckRange(tailPos, 0, kQueenTailHistory - 1, "queen tail position"))
            return;
        nQueenPool.next = queens;
        nQueenTailPos = int16_t(tailPos);
        ReadSaveData(&nQueenSpeed, 2);
        ReadSaveData(&nQueenHeadSpeedShift, 2);
        ReadSaveData(QueenTail, sizeof QueenTail);
        ReadSaveRecords<kQueenFileRecord>(QueenList, 1);
        ReadSaveData(QueenChannels, sizeof QueenChannels);
        ReadSaveData(QueenEggs, sizeof QueenEggs);
        ReadSaveData(QueenEggFree, sizeof QueenEggFree);
        ReadSaveData(&QueenHead, sizeof QueenHead);
        for (QueenTailEntry &e : QueenTailHistory) ReadSaveData(&e.x, 4);
        for (QueenTailEntry &e : QueenTailHistory) ReadSaveData(&e.y, 4);
        for (QueenTailEntry &e : QueenTailHistory) ReadSaveData(&e.z, 4);
        for (QueenTailEntry &e : QueenTailHistory) ReadSaveData(&e.sector, 2);
        for (QueenTailEntry &e : QueenTailHistory) ReadSaveData(&e.angle, 2);
        // The free count is checked against the free stack just read, and is stored only when the
        // check passes.
        if (!SaveCheckFreeStack(QueenEggFree, eggsFree, kMaxQueenEggs, "queen egg free count")) return;
        nQueenEggFree = eggsFree;

        // The queen's record is checked whether or not she was built: her handler only looks
        // at a sprite that is there, and her walking speed shifts by 2 - stage.
        const QueenRecord &q = QueenList[0];
        if (!SaveCheckField(q.action, 0, int32_t(std::size(kQueenActions)) - 1, "queen", 0, "action") ||
            !SaveCheckSpriteField(q.sprite, true, "queen", 0, "sprite") ||
            !SaveCheckSpriteField(q.target, true, "queen", 0, "target") ||
            !SaveCheckField(q.stage, 0, 3, "queen", 0, "stage") ||
            !SaveCheckChannelField(QueenChannels[0], "queen", 0, "channel"))
            return;
        // Every tail segment and egg, used or free, is checked.
        for (int32_t i = 0; i < kQueenTailSegments; i++)
            if (!SaveCheckSpriteField(QueenTail[i], true, "queen tail", i, "sprite")) return;
        for (int32_t i = 0; i < kMaxQueenEggs; i++) {
            const QueenEggRecord &e = QueenEggs[i];
            if (!SaveCheckField(e.action, 0, kQueenEggActions - 1, "queen egg", i, "action") ||
                !SaveCheckSpriteField(e.sprite, true, "queen egg", i, "sprite") ||
                !SaveCheckSpriteField(e.target, true, "queen egg", i, "target") ||
                !SaveCheckRunField(e.mainRecord, "queen egg", i, "main record"))
                return;
        }
        const QueenHeadRecord &h = QueenHead;
        if (!SaveCheckField(h.action, 0, kQueenHeadActions - 1, "queen head", 0, "action") ||
            !SaveCheckSpriteField(h.sprite, true, "queen head", 0, "sprite") ||
            !SaveCheckSpriteField(h.target, true, "queen head", 0, "target") ||
            !SaveCheckRunField(h.mainRecord, "queen head", 0, "main record"))
            return;
        // Only the sectors of the tail history are checked; its coordinates and angles are loaded
        // as they are.
        for (int32_t i = 0; i < kQueenTailHistory; i++)
            if (!SaveCheckSector(QueenTailHistory[i].sector, false, "queen tail history sector")) return;
    }
};

}  // namespace

SaveParticipant *NewQueenSaver(void) { return new QueenSaver; }
