// objects.cpp: burning pots, breakable pairs, drums and fragile objects. Damage starts a
// short count-down (1 to 8 or 16 tics) so that objects caught by one blast go off one after
// another rather than all on the same tic.
#include "objects.h"

#include <cstring>

#include "bobsdrips.h"
#include "bullet.h"
#include "chunks.h"
#include "energy.h"
#include "fatalerror.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "items.h"
#include "lighting.h"
#include "move.h"
#include "movesector.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "sprite.h"
#include "traps.h"
#include "world.h"

// Indexed by the low 16 bits of a run value of kind kRunKindObject; only the first nObjectCount
// records are live, and a record whose sprite is -1 has already exploded.
ObjectRecord ObjectList[kMaxObjects];
int16_t      nObjectCount;
int16_t      aObjectPairKey[kMaxObjects];

namespace {

enum : int16_t { kStatFragile = 97, kStatDrum = 98, kStatFirepot = 141, kStatPair = 152 };
// Indexed by the kObject type: firepot 0 → 141, pair 1 → 152, drum 2 → 98, fragile 3 → 97;
// BuildObject checks the type is 0 to 3 before indexing, and everything else tells the kinds apart
// by the sprite's statnum.
constexpr int16_t kStatOfType[4] = {kStatFirepot, kStatPair, kStatDrum, kStatFragile};
constexpr int16_t kSeqGrenboom = 34, kSeqGrenpow = 36, kSeqFirepot = 46, kSeqDrum = 72;
constexpr int32_t kStaticDrum = 47, kStaticBlasted = 78;

// A statnum not below kMaxStatus counts as no sprite, and -1 or any index out of range fails at
// once.
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
bool validSectorIndex(int32_t s) { return s >= 0 && s < sectorCount && s < kMaxSectors; }

void throwChunks(int32_t sprite, int32_t count)
{
    // Chunk i takes the picture of frame i of the firepot sequence, so 4 chunks use frames 0 to 3.
    for (int32_t i = 0; i < count; i++) BuildCreatureChunk(sprite, GetSeqPicnum(kSeqFirepot, 0, int16_t(i)));
}

void playStatic(int32_t staticSound, int32_t flags, int32_t sprite)
{
    PlayFX2(int16_t(StaticSounds[staticSound] | flags), sprite);
}

// The count-down ran out: the flash, the blast and the debris.
void explode(ObjectRecord &o)
{
    const int32_t sprite = o.sprite;
    SpriteRecord &s      = sprites[sprite];
    // Without a valid sector the sprite's own z is taken as the floor, so the sprite then counts
    // as resting on it.
    const int32_t floorz = validSectorIndex(s.sectnum) ? sectors[s.sectnum].floorz : s.z;
    AddFlash(s.sectnum, s.x, s.y, s.z, 128);
    // Pairs always get kSeqGrenpow; other objects get kSeqGrenboom only when resting exactly on
    // the floor.
    const int32_t group = s.statnum != kStatPair && s.z == floorz ? kSeqGrenboom : kSeqGrenpow;
    BuildAnim(-1, group, 0, s.x, s.y, floorz, s.sectnum, 240, kAnimBright);
    if (s.statnum == kStatFirepot) {
        throwChunks(sprite, 4);
        runlist_RadialDamage(sprite, 200, 20);
        if (nCurrentLevel > 20) {
            // On the levels above 20 the pot comes back where it stood.
            StartItemRegeneration(sprite);
            o.health = 120;
            if (validSprite(o.link)) {
                const SpriteRecord &home = sprites[o.link];
                s.x = home.x, s.y = home.y, s.z = home.z;
                ChangeSpriteSectorChecked(sprite, home.sectnum);
            }
            // Returning here keeps the run records and the sprite, so the pot is ticked and can be
            // hit again.
            return;
        }
    } else if (s.statnum == kStatPair) {
        throwChunks(sprite, 8);
    }
    // s.owner holds the record BuildObject put in the sprite's own chain; both it and the
    // main-list record are flagged, and the cleared sprite index makes HandleObject drop every
    // later message.
    runlist_FlagDead(s.owner);
    runlist_FlagDead(o.mainRecord);
    o.sprite = -1;
    mydeletesprite(sprite);
}

void tick(ObjectRecord &o)
{
    SpriteRecord &s = sprites[o.sprite];
    // Fragile objects never tick, and an object whose 0x101 bits are cleared (ExplodeObject sets
    // the flags to 0x8000) stays frozen.
    if (s.statnum == kStatFragile || !(s.flags & 0x101)) return;
    if (s.statnum != kStatPair) ApplyGravity(o.sprite);
    if (o.sequence >= 0) {
        if (++o.frame >= GetSeqFrameCount(o.sequence)) o.frame = 0;
        s.picnum = GetFramePicnum(o.sequence, o.frame);
    }
    // A negative health counts up once per tick: ~RandomBits(3) with 5 drawn is -6, which reaches
    // 0 on the sixth tick and explodes the object.
    if (o.health < 0 && ++o.health == 0) {
        explode(o);
        return;
    }
    if (s.statnum == kStatPair) return;
    // Horizontal velocities are scaled by 64 before the clipped move; vertical velocity is passed
    // as it is.
    const int32_t r = MoveSpriteClipped(o.sprite, s.xvel << 6, s.yvel << 6, s.zvel, 0, 0, 0x10001);
    if (s.statnum == kStatFirepot) s.pal = 1;
    // Each tick that touches the floor takes an eighth off the horizontal speed, e.g. xvel 80
    // becomes 70.
    if (r & kMoveHitFloor) s.xvel = int16_t(s.xvel - (s.xvel >> 3)), s.yvel = int16_t(s.yvel - (s.yvel >> 3));
    // When both bits of 0xC000 are set in the move result, horizontal motion stops.
    if ((r & 0xC000) == 0xC000) s.xvel = s.yvel = 0;
}

void damage(ObjectRecord &o, int32_t amount)
{
    SpriteRecord &s = sprites[o.sprite];
    // Statnums of 150 and above (the pairs) ignore direct hits, and so does any object whose
    // health is already 0 or counting down.
    if (s.statnum >= 150 || o.health <= 0) return;
    if (s.statnum == kStatDrum) {
        // A drum only plays its sound, with flag 0x2000 and two random bits from bit 9 up; direct
        // hits never lower its health.
        playStatic(kStaticDrum, 0x2000 | (RandomBits(2) << 9), o.sprite);
        return;
    }
    o.health = int16_t(o.health - amount);
    if (o.health > 0) return;
    // A fragile object bursts at once and keeps its health at 0 or below, so later hits are
    // ignored; the others start a count-down of 1 to 8 tics.
    if (s.statnum == kStatFragile) ExplodeObject(o.sprite);
    else o.health = int16_t(~RandomBits(3));
}

void radialDamage(ObjectRecord &o)
{
    SpriteRecord &s = sprites[o.sprite];
    if (o.health <= 0 || !(s.flags & 0x101)) return;
    // A pair ignores a blast whose radial-bullet kind is 3 or negative, unless the blast sprite
    // has statnum 201 or is a firepot.
    if (s.statnum == kStatPair && (nRadialBullet == 3 || nRadialBullet < 0)) {
        const int32_t b = nBlastSprite;
        const bool    strong = validSprite(b) && (sprites[b].statnum == 201 || sprites[b].statnum == kStatFirepot);
        if (!strong) return;
    }
    const int32_t d = runlist_CheckRadialDamage(o.sprite);
    // Drums take no radial damage at all.
    if (d == 0 || s.statnum == kStatDrum) return;
    o.health = int16_t(o.health - d);
    if (s.statnum == kStatPair) {
        s.xvel = s.yvel = s.zvel = 0;
        if (o.health > 0) return;
        // A broken pair goes off on the next tick, and its partner, if still whole, is set to -1
        // as well, so both explode on the same tick.
        o.health = -1;
        if (o.link >= 0 && o.link < nObjectCount && ObjectList[o.link].health > 0) ObjectList[o.link].health = -1;
        return;
    }
    // Other objects lose half their speed; once broken, fragile ones burst at once and the rest
    // count down 1 to 16 tics.
    s.xvel = int16_t(s.xvel >> 1), s.yvel = int16_t(s.yvel >> 1), s.zvel = int16_t(s.zvel >> 1);
    if (o.health > 0) return;
    if (s.statnum == kStatFragile) ExplodeObject(o.sprite);
    else o.health = int16_t(~RandomBits(4));
}

}  // namespace

void ResetWorldObjects(void)
{
    nTrapCount = nObjectCount = 0;
    // A level keeps nothing of the last one, not even in the records past the counts.
    memset(ObjectList, 0, sizeof ObjectList);
    memset(aObjectPairKey, 0, sizeof aObjectPairKey);
    ResetBobsAndDrips();
    ResetMovingSectors();
    ResetEnergy();
    // Installed on every reset, so run records of kind kRunKindObject reach HandleObject.
    RunHandlerTable[kRunKindObject] = HandleObject;
}

int32_t BuildObject(int32_t sprite, int32_t type, int32_t tag2)
{
    // A full table is fatal even before the arguments are checked; a bad sprite or type returns -1
    // without using a slot.
    if (nObjectCount >= kMaxObjects) ExitWithError("Too many objects!\n");
    if (!validSprite(sprite) || type < 0 || type > 3) return -1;
    const int16_t o     = nObjectCount++;
    // The run value packs kind and index: object 5 gives 23 << 16 | 5 = 1507333.
    const int32_t value = kRunKindObject << 16 | o;
    ObjectRecord &rec   = ObjectList[o];
    // The status changes first because the health below is chosen by the new statnum.
    spriteChangeStatus(int16_t(sprite), kStatOfType[type]);
    SpriteRecord &s = sprites[sprite];
    // Net effect: 0x8000 and 0x2 are cleared and 0x101 is set, the bits that tick and radialDamage
    // test.
    s.flags         = uint16_t((s.flags & ~(0x8000 | 0x100 | 0x2 | 0x1)) | 0x101);
    s.xvel = s.yvel = s.zvel = 0;
    s.extra                  = -1;
    rec.sprite               = int16_t(sprite);
    rec.health               = int16_t(s.statnum == kStatFragile ? 4 : 120);
    rec.frame                = 0;
    rec.sequence             = -1;
    rec.link                 = -1;
    aObjectPairKey[o]        = 0;
    if (type == kObjectFirepot || type == kObjectDrum) {
        rec.sequence = int16_t(SeqBaseOfGroup[type == kObjectFirepot ? kSeqFirepot : kSeqDrum]);
        // Firepots and drums get an invisible marker at their starting place, which explode uses
        // to bring a regenerated pot back; without a marker, link stays -1 and the pot regenerates
        // where it blew up.
        const int16_t home = InsertGameSprite(s.sectnum, 0);
        if (home >= 0) {
            SpriteRecord &h = sprites[home];
            h.x = s.x, h.y = s.y, h.z = s.z;
            h.flags = 0x8000;
            h.tag = h.tag2 = 0;
            rec.link = home;
        }
    } else if (type == kObjectPair) {
        aObjectPairKey[o] = int16_t(tag2);
        // LinkObjectPairs sets every pair's link to -1 before pairing, so this value is never read
        // as a partner after the set-up pass.
        rec.link          = int16_t(-tag2);
    }
    if (type == kObjectFirepot) {
        // One frame leaves nothing to choose from; the bits are drawn all the same.
        const int32_t span = GetSeqFrameCount(rec.sequence) - 1;
        const int32_t r    = RandomBits(4);
        // A random start frame: with 9 frames span is 8, and r from 0 to 15 gives frame r % 8, so
        // the last frame is never the starting one.
        rec.frame          = int16_t(span > 0 ? r % span : 0);
    }
    // The sprite's tag holds chain + 1 and its owner the chain record; the same value also goes
    // into the main run list, and explode flags both records dead.
    const int16_t chain = runlist_NewChain();
    s.tag               = int16_t(chain + 1);
    s.tag2              = 0;
    s.owner             = runlist_Insert(chain, value);
    rec.mainRecord      = runlist_Insert(nMainRunList, value);
    return value;
}

void HandleObject(int32_t message, int32_t extra, int32_t record)
{
    const int32_t o = RunRecords[record].value & 0xFFFF;
    // Messages for an index past the count, or for an object whose sprite explode has cleared, are
    // dropped.
    if (o >= nObjectCount || !validSprite(ObjectList[o].sprite)) return;
    ObjectRecord &rec = ObjectList[o];
    switch (message & kMessageMask) {
    case kMessageTick: tick(rec); return;
    case kMessageDamage: damage(rec, extra); return;
    case kMessageRadialDamage: radialDamage(rec); return;
    case kMessageDraw:
        // Only sequenced objects (firepots and drums) draw; the message's low 16 bits are passed
        // on to PlotSequence.
        if (rec.sequence >= 0) PlotSequence(message & 0xFFFF, rec.sequence, rec.frame, 0);
        return;
    default: return;
    }
}

void ExplodeObject(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    // The sprite is raised by half its height before the sparks; flags 0x8000 clears 0x101, so the
    // object takes no further ticks or blasts, but the sprite is not deleted.
    s.z -= GetSpriteHeight(sprite) / 2;
    for (int32_t i = 0; i < 30; i++) BuildSpark(sprite, 0);
    s.flags = 0x8000;
    playStatic(kStaticBlasted, 0, sprite);
}

void LinkObjectPairs(void)
{
    // Every pair's link is cleared first, which discards the negative key BuildObject stored
    // there.
    for (int32_t i = 0; i < nObjectCount; i++)
        if (validSprite(ObjectList[i].sprite) && sprites[ObjectList[i].sprite].statnum == kStatPair) ObjectList[i].link = -1;
    // Pairs are mutual: an object already paired is not taken by a third one of the same key.
    for (int32_t i = 0; i < nObjectCount; i++) {
        ObjectRecord &a = ObjectList[i];
        // Example: pairs 2, 4 and 6 share one key; 2 takes 4, 4 is skipped as already linked, and
        // 6 finds nobody and keeps -1.
        if (!validSprite(a.sprite) || sprites[a.sprite].statnum != kStatPair || a.link >= 0 || aObjectPairKey[i] == 0) continue;
        for (int32_t j = 0; j < nObjectCount; j++) {
            ObjectRecord &b = ObjectList[j];
            if (j == i || !validSprite(b.sprite) || sprites[b.sprite].statnum != kStatPair || b.link >= 0 ||
                aObjectPairKey[j] != aObjectPairKey[i])
                continue;
            a.link = int16_t(j);
            b.link = int16_t(i);
            break;
        }
    }
}
