// wasp.cpp: wasps (run kind 30, statnum 107): hover, dive with the homing chase, sting, peel
// away; a dead wasp falls straight down and vanishes in water.
#include "wasp.h"

#include "creaturesave.h"
#include "engine.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "move.h"
#include "random.h"
#include "runlist.h"
#include "sectortables.h"
#include "sequence.h"
#include "world.h"

// Indexed by the wasp number in the low 16 bits of the run value. The save writes records 0 to
// nWaspPool.next - 1 from the start of this array and checks each one on load.
WaspRecord   WaspList[kMaxWasps];
// Save uses the next field as the count of records handed out, and Load uses it to bound the
// records it reads back.
CreaturePool nWaspPool = {0, kMaxWasps, false};

namespace {

// One entry per value of the action enum below, in the same order. CreatureSequence and
// PlotCreature pick the entry by w.action, and the load check bounds action by this array's size,
// so a new action needs an entry here too.
constexpr CreatureAction kWaspActions[7] = {
    {0, 0}, {0, 0}, {9, 0}, {18, 0}, {27, kPlotOneView}, {28, kPlotOneView}, {29, kPlotOneView},
};
enum : int16_t { kHover, kAttack, kSting, kHurt, kHit, kFalling, kDead };

inline int32_t sine(int32_t a) { return sineTable[a & 2047]; }

bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

// The wasp turns away by a random half turn and climbs before diving again.
void peelAway(WaspRecord &w, SpriteRecord &s)
{
    // RandomBits(9) gives 0 to 511, so the turn is 768 to 1279 of 2048 units. For example, 200
    // gives a turn of 968, a little short of a half turn.
    s.ang  = int16_t((s.ang + RandomBits(9) + 768) & 2047);
    // RandomBits(6) gives 0 to 63, so zvel lands between -20 and -83.
    s.zvel = int16_t(-RandomBits(6) - 20);
    // Double the 1500 that a fresh attack starts with.
    w.flightSpeed = 3000;
}

void damageWasp(int32_t index, int32_t message, int32_t extra)
{
    WaspRecord   &w = WaspList[index];
    SpriteRecord &s = sprites[w.sprite];
    // A blast only reaches a wasp that can still be hit.
    if (IsBlast(message) && !(s.flags & 0x0101)) return;
    // A zero result, or a wasp already at zero health, changes nothing. This keeps the death
    // branch, and its nCreaturesLeft decrement, to a single pass.
    const int32_t damage = CreatureDamage(message, extra, w.sprite);
    if (damage == 0 || w.health <= 0) return;
    w.health = int16_t(w.health - damage);
    if (w.health <= 0) {
        w.health = 0;
        w.action = kHit;
        w.frame  = 0;
        // Clearing the flags makes later blasts skip the body through the check above.
        s.flags  = 0;
        s.ang    = int16_t((s.ang + 1024) & 2047);
        // nWaspSpeedShift is one value shared by every wasp and written into the save. A shift of
        // 0 gives the full cosine and sine of the reversed angle as xvel and yvel.
        nWaspSpeedShift = 0;
        SetWaspVelocity(w.sprite);
        s.zvel = 512;
        nCreaturesLeft--;
        return;
    }
    // One hit in sixteen restarts the animation from its first frame.
    if (RandomBits(4) == 0) w.frame = 0;
    w.action = kAttack;
    // Same turn, climb and speed as peelAway, but without any sting.
    s.ang    = int16_t((s.ang + RandomBits(9) + 768) & 2047);
    w.flightSpeed = 3000;
    s.zvel   = int16_t(-RandomBits(6) - 20);
}

void tickWasp(int32_t index)
{
    WaspRecord   &w = WaspList[index];
    SpriteRecord &s = sprites[w.sprite];
    // The frame steps every tick, before any early return, and only the sting and hurt cases read
    // step.ended.
    const CreatureStep step = StepCreatureFrame(w.sprite, CreatureSequence(kSeqWasp, kWaspActions, w.action), w.frame);

    if (w.health < 1) {
        w.target = -1;
    } else if (w.target >= 0) {
        const int32_t sect = validSprite(w.target) ? sprites[w.target].sectnum : -1;
        // The tick ends here without moving. The wasp hovers again after a wait of 0 to 63.
        if (TargetGone(w.target) || (IsGameSector(sect) && (SectFlag[sect] & kSectUnderwater))) {
            w.target    = -1;
            w.action    = kHover;
            w.frame     = 0;
            w.countdown = int16_t(RandomBits(6));
            return;
        }
    }

    switch (w.action) {
    case kHover:
        // bobSpeed is 127 to 254 units per tick, so one bob cycle of 2048 takes about 16 to 8
        // ticks.
        s.zvel     = int16_t(sine(w.bobAngle) >> 4);
        w.bobAngle = int16_t((w.bobAngle + w.bobSpeed) & 2047);
        MoveByVelocity(w.sprite);
        if (w.target < 0) {
            // A positive seeker also turns the wasp to face the player it finds. A range of 60 is
            // a reach of 60 << 8 = 15360 on each of x and y.
            if (CreatureOnPhase(index)) w.target = FindPlayerInSight(w.sprite, 60);
            return;
        }
        // The test reads the countdown before the decrement. From 3 the wasp turns to face the
        // target on two ticks (3 and 2), then attacks on the third.
        if (w.countdown-- >= 2) {
            PlotCourseToSprite(w.sprite, w.target);
            return;
        }
        s.zvel        = 0;
        w.action      = kAttack;
        w.frame       = 0;
        w.flightSpeed = 1500;
        // The attack lasts for 60 to 91 counts.
        w.countdown   = int16_t(RandomBits(5) + 60);
        return;
    case kAttack: {
        // This fires when the countdown read is 1 or less, so a count of 60 gives 59 ticks of
        // chasing.
        if (w.countdown-- <= 1) {
            w.action    = kHover;
            w.frame     = 0;
            w.countdown = int16_t(RandomBits(6));
            return;
        }
        // The chase turns at most 16 units per tick with no extra lift. Its move result is what
        // HitSprite tests against the target.
        const int32_t r = AngleChase(w.sprite, w.target, w.flightSpeed, 0, 16);
        if (w.target >= 0 && HitSprite(r, w.target)) {
            s.xvel = s.yvel = 0;
            runlist_DamageSprite(w.target, w.sprite, w.stingDamage);
            w.action = kSting;
            w.frame  = 0;
        }
        return;
    }
    case kSting:
    case kHurt:
        // The wasp stays in place until the animation has played out.
        if (!step.ended) return;
        peelAway(w, s);
        w.action = kAttack;
        w.frame  = 0;
        return;
    case kHit:
        // One last move with the velocity set at death, then a straight drop.
        MoveByVelocity(w.sprite);
        s.xvel = s.yvel = 0;
        s.zvel   = 1024;
        w.action = kFalling;
        w.frame  = 0;
        return;
    case kFalling: {
        // The fall changes z directly, with no clipping, until z reaches the floor of a valid
        // sector.
        s.z += s.zvel;
        const int32_t sect = s.sectnum;
        if (sect < 0 || sect >= sectorCount || s.z < sectors[sect].floorz) return;
        s.z = sectors[sect].floorz;
        // A sector with a sector below gets a splash, and the body is flagged 0x8000.
        if (IsGameSector(sect) && SectBelow[sect] >= 0) {
            BuildSplash(w.sprite, sect);
            s.flags |= 0x8000;
        }
        s.xvel = s.yvel = s.zvel = 0;
        w.action = kDead;
        w.frame  = 0;
        // The WaspList record is not returned to the pool.
        runlist_FlagDead(w.mainRecord);
        return;
    }
    default: return;
    }
}

}  // namespace

void InitWasps(void)
{
    ResetCreaturePool(nWaspPool);
    // The fourth to sixth fields (sprite, mainRecord and target) start at -1.
    for (WaspRecord &w : WaspList) w = WaspRecord{0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0};
}

int32_t WaspCount(void) { return CreaturePoolUsed(nWaspPool); }

int32_t BuildWasp(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    // The pool is tested before a sprite is placed, so a full pool creates nothing.
    if (!CreaturePoolHasRoom(nWaspPool)) return -1;
    const bool    fromEgg = mapSprite == kWaspFromEgg;
    // An egg-born wasp has scale 20, 5 sting damage and a first wait of 60. Any other wasp has
    // scale 50, 10 damage and a wait of 0 to 31. Both kinds get 800 health.
    const int16_t scale   = fromEgg ? 20 : 50;
    if (mapSprite >= 0) {
        // The map's wasp keeps its own place in the air and its own heading.
        const SpriteRecord &m = sprites[mapSprite];
        x = m.x, y = m.y, z = m.z, sector = m.sectnum, angle = m.ang;
    }
    const CreatureShape shape = {107, 70, scale, scale, 1};
    const int32_t sprite = PlaceCreatureSprite(mapSprite < 0 ? -1 : mapSprite, x, y, z, sector, angle, shape, true);
    // A failed placement returns before any record is taken.
    if (sprite < 0) return -1;
    const int32_t index = TakeCreatureRecord(nWaspPool);
    WaspRecord   &w     = WaspList[index];
    w.health    = 800;
    w.frame     = 0;
    w.action    = kHover;
    w.sprite    = int16_t(sprite);
    w.target    = -1;
    w.countdown = int16_t(fromEgg ? 60 : RandomBits(5));
    w.bobAngle  = 0;
    w.bobSpeed  = int16_t(RandomBits(7) + 127);
    w.flightSpeed = 0;
    w.stingDamage = int16_t(fromEgg ? 5 : 10);
    // The run value carries this index, and HandleWasp reads it back from the low 16 bits.
    w.mainRecord  = LinkCreatureRuns(sprite, kRunKindWasp, index, true);
    return sprite;
}

void HandleWasp(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(nWaspPool, index) || !validSprite(WaspList[index].sprite)) return;
    const WaspRecord &w = WaspList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tickWasp(index); return;
    // The low 16 bits of the message are the view sprite to draw into.
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqWasp, kWaspActions, w.action, w.frame); return;
    case kMessageDamage:
    // Both kinds of damage share one path, and IsBlast inside decides whether the hittable-flags
    // check applies.
    case kMessageRadialDamage: damageWasp(index, message, extra); return;
    default: return;
    }
}

// The full save's wasp record: the speed shift of the wasps' velocity, the records used, then
// each record at 24 bytes (ours hold 22; the rest is kept as zeros).
namespace {

constexpr int32_t kWaspFileRecord = 24;
static_assert(sizeof(WaspRecord) == 22, "the file record is this and 2 spare bytes");

struct WaspSaver final : SaveParticipant {
    void Save() override
    {
        // The count is the pool's next value, cut to 16 bits as it is stored.
        const int16_t c = nWaspPool.next;
        WriteSaveData(&nWaspSpeedShift, 2);
        WriteSaveData(&c, 2);
        // Each 22-byte record fills a 24-byte slot in the file.
        WriteSaveRecords<kWaspFileRecord>(WaspList, c);
    }
    void Load() override
    {
        int16_t c = 0;
        ReadSaveData(&nWaspSpeedShift, 2);
        ReadSaveData(&c, 2);
        // The count is checked against the pool before it is stored or used to read records.
        if (!SaveCheckPoolCounter(c, nWaspPool, "wasp count")) return;
        nWaspPool.next = c;
        ReadSaveRecords<kWaspFileRecord>(WaspList, c);
        // Each read record is checked for action, sprite, target and main record, and Load stops
        // at the first one that fails.
        for (int32_t i = 0; i < c; i++) {
            const WaspRecord &w = WaspList[i];
            if (!SaveCheckCreature(w.action, int32_t(std::size(kWaspActions)), w.sprite, w.target, "wasp", i) ||
                !SaveCheckRunField(w.mainRecord, "wasp", i, "main record"))
                return;
        }
    }
};

}  // namespace

SaveParticipant *NewWaspSaver(void) { return new WaspSaver; }
