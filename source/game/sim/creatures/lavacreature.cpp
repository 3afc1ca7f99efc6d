// lavacreature.cpp: lava creatures (run kind 21, statnum 118) and the limbs (run kind 22)
// that they and the queen's head throw.
#include "lavacreature.h"

#include "bullet.h"
#include "channels.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "move.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "sprite.h"
#include "world.h"

// Records 0 up to nLavaPool.next - 1 are the ones in use. The saver writes exactly that many.
LavaRecord   LavaList[kMaxLavaCreatures];
// The pool counts up from 0 to kMaxLavaCreatures. Its next field is the number of records taken so
// far, so it is both the next free index and the count the saver writes.
CreaturePool nLavaPool = {0, kMaxLavaCreatures, false};

namespace {

// Rows 1 and 6 are never entered.
constexpr CreatureAction kLavaActions[9] = {
    {0, kPlotOneView}, {0, kPlotOneView}, {1, 0}, {10, 0}, {19, 0}, {28, kPlotOneView}, {0, kPlotOneView}, {33, 0},
    {42, kPlotOneView},
};
// These values index kLavaActions. The cycle runs Hidden, Rising, Spitting, Sinking, Sunk and back
// to Hidden. Hurt leads into Sinking, and Dying ends the creature; each step happens when the
// current sequence ends.
enum : int16_t { kHidden = 0, kRising = 2, kSpitting = 3, kHurt = 4, kDying = 5, kSinking = 7, kSunk = 8 };
// A Dying frame whose flags carry this bit throws one extra limb on the tick it is shown.
enum : int16_t { kFrameLimb = 0x40 };
constexpr int32_t kLavaBullet   = 10;
constexpr int32_t kSoundSetLand = 26;   // "set_land"

// Angles are 2048 units to a turn, so masking with 2047 wraps any angle. Cosine reads the same
// table a quarter turn (512) further on.
inline int32_t sine(int32_t a) { return sineTable[a & 2047]; }
inline int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
// This rejects negative or out-of-range indices and sprites whose statnum is kMaxStatus or above.
// The handler relies on it to ignore a creature whose sprite was set to -1 on death.
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

// Resetting the frame makes the new action's sequence start from its first frame.
void setAction(LavaRecord &l, int16_t action)
{
    l.action = action;
    l.frame  = 0;
}

// The velocity is the raw table value at the sprite's angle. swim scales it by 256 when it moves.
void fullVelocity(SpriteRecord &s)
{
    s.xvel = int16_t(cosine(s.ang));
    s.yvel = int16_t(sine(s.ang));
}

// The new heading is the old one plus 1024..2047, which lies between straight behind and just
// short of a full turn. Example: angle 100 with a random 300 gives (100 + 1024 + 300) & 2047 =
// 1424.
void turnAround(SpriteRecord &s)
{
    s.ang = int16_t((s.ang + 1024 + (RandomWord() & 1023)) & 2047);
    fullVelocity(s);
}

// Hidden, it swims about its own sector; the first time a seen player is picked, it rises.
void swim(int32_t index)
{
    LavaRecord   &l = LavaList[index];
    SpriteRecord &s = sprites[l.sprite];
    // The creature only looks for a target on its phase ticks, and it keeps any target it already
    // has. A player in sight is taken only on a coin toss, and l.target stays unset until then. On
    // a lost toss the next phase tick searches again.
    if (CreatureOnPhase(index)) {
        const int32_t t = l.target < 0 ? FindPlayerInSight(l.sprite, 76800) : l.target;
        PlotCourseToSprite(l.sprite, t);
        fullVelocity(s);
        if (t >= 0 && RandomBits(1) == 0) {
            l.target = int16_t(t);
            setAction(l, kRising);
            // Surfacing replaces the flags 0x8000, set while hidden, with 0x0101.
            s.flags = 0x0101;
            return;
        }
    }
    // The position and sector are saved so that a move which carries the creature into another
    // sector can be undone. The creature never leaves its own sector.
    const int32_t x = s.x, y = s.y, z = s.z;
    const int16_t sector = s.sectnum;
    // Only x and y change; z velocity is passed as 0, so it stays at the floor height set when it
    // was built.
    const int32_t r = MoveSpriteClipped(l.sprite, s.xvel << 8, s.yvel << 8, 0, 0, 0, 0x10001);
    if (s.sectnum != sector) {
        spriteChangeSector(l.sprite, sector);
        s.x = x, s.y = y, s.z = z;
        turnAround(s);
    } else if (HitWall(r)) {
        turnAround(s);
    } else if (l.target >= 0 && HitSprite(r, l.target) && FacingTarget(l.sprite, l.target)) {
        setAction(l, kRising);
        s.flags = 0x0101;
    }
}

// Passing i as n makes the shapes cycle. BuildLavaLimb's (n & 3) % 3 gives 0, 1, 2, 0 for i =
// 0..3.
void throwLimbs(int32_t sprite, int32_t count, int32_t zRange)
{
    for (int32_t i = 0; i < count; i++) BuildLavaLimb(sprite, i, zRange);
}

void tickLava(int32_t index)
{
    LavaRecord   &l = LavaList[index];
    SpriteRecord &s = sprites[l.sprite];
    const int32_t seq = CreatureSequence(kSeqLavag, kLavaActions, l.action);
    CreatureStep  step{false, 0, 0};
    // While hidden the sequence is not stepped. The current frame's picture and flags are shown as
    // they are, so the frame never advances under the lava.
    if (l.action == kHidden) {
        s.picnum  = GetFramePicnum(int16_t(seq), l.frame);
        step.shown = step.now = GetFrameFlags(int16_t(seq), l.frame);
    } else {
        step = StepCreatureFrame(l.sprite, seq, l.frame);
        // While rising or spitting, the target is dropped when TargetGone reports it. It is also
        // dropped when its sprite fails validSprite (giving kMaxSectors) or its sector number is
        // 1024 or more.
        if (l.action <= kSpitting && l.target >= 0) {
            const int32_t sect = validSprite(l.target) ? sprites[l.target].sectnum : kMaxSectors;
            if (TargetGone(l.target) || sect >= 1024) l.target = -1;
        }
    }
    const int16_t flags = step.shown;   // the frame just shown carries the events

    switch (l.action) {
    case kHidden:
        swim(index);
        // swim may already have switched to Rising, and then the palette is left alone.
        if (l.action == kHidden) s.pal = 1;
        return;
    case kRising:
        if (!step.ended) return;
        setAction(l, kSpitting);
        PlotCourseToSprite(l.sprite, l.target);
        s.flags |= 0x0101;
        s.pal = 1;
        return;
    case kSpitting:
        // Each Spitting frame flagged kFrameAction fires one bullet along the facing. A frame that
        // both fires and ends the sequence only fires, so the switch to Sinking waits. With no
        // target, the action frame fires nothing.
        if ((flags & kFrameAction) && l.target >= 0) {
            BuildBullet(l.sprite, kLavaBullet, cosine(s.ang) << 8, sine(s.ang) << 8, -1, s.ang, l.target + 10000, 1);
        } else if (step.ended) {
            PlotCourseToSprite(l.sprite, l.target);
            setAction(l, kSinking);
        }
        return;
    case kHurt:
        if (!step.ended) return;
        setAction(l, kSinking);
        s.flags &= ~0x0101;
        s.pal = 1;
        return;
    case kDying:
        // The limb's n is the current frame number, so the shape follows the frame. The sound
        // plays only when a limb sprite was actually made.
        if (flags & kFrameLimb) {
            const int32_t limb = BuildLavaLimb(l.sprite, l.frame, 64000);
            if (limb >= 0) PlayStaticSoundAtSprite(kSoundSetLand, limb);
        }
        // On the last frame 30 limbs are thrown within 256 of its height and the creature is
        // destroyed. An action frame before that throws 20 limbs and sets its channel to 1.
        if (step.ended) {
            throwLimbs(l.sprite, 30, 256);
            DestroyCreature(l.sprite, l.mainRecord);
            // With sprite at -1, validSprite fails in HandleLavaCreature, so this record gets no
            // more ticks or draws.
            l.sprite = -1;
        } else if (flags & kFrameAction) {
            throwLimbs(l.sprite, 20, 64000);
            runlist_ChangeChannel(l.channel, 1);
        }
        return;
    case kSinking:
        if (!step.ended) return;
        setAction(l, kSunk);
        s.pal = 1;
        return;
    case kSunk:
        if (!step.ended) return;
        setAction(l, kHidden);
        // The flags go back to the 0x8000 used at build time, so swim's surfacing test starts
        // over.
        s.flags = 0x8000;
        s.pal   = 1;
        return;
    default: return;
    }
}

void damageLava(int32_t index, int32_t message, int32_t extra)
{
    // Blasts are ignored before health is read, so they never hurt it or throw limbs.
    if (IsBlast(message)) return;   // lava shields it from blasts
    LavaRecord &l = LavaList[index];
    if (extra == 0 || l.health <= 0) return;
    SpriteRecord &s = sprites[l.sprite];
    l.health = int16_t(l.health - extra);
    // Health is clamped to 0, and a later hit then returns early at the check above. That way
    // nCreaturesLeft drops only once. Example: 4000 health taking 4500 gives -500, then 0 and
    // Dying.
    if (l.health <= 0) {
        setAction(l, kDying);
        l.health = 0;
        nCreaturesLeft--;
        s.flags &= ~0x0101;
        return;
    }
    const int32_t source = DamageSource(message);
    // The damage source becomes the target only when SourceMayBeTarget allows it.
    if (source >= 0 && SourceMayBeTarget(source)) l.target = int16_t(source);
    // Only a spitting creature can be interrupted, with a 1 in 4 chance (two random bits both 0).
    if (l.action == kSpitting && RandomBits(2) == 0) {
        setAction(l, kHurt);
        s.flags = 0;
    }
    // Every hit that does not kill throws one limb. Its n is the tick count, so its shape varies
    // from hit to hit.
    BuildLavaLimb(l.sprite, nGameTicCount, 64000);
}

}  // namespace

void InitLavaCreatures(void)
{
    ResetCreaturePool(nLavaPool);
    // Each record gets sprite, mainRecord, target and channel of -1, with action, health and frame
    // 0.
    for (LavaRecord &l : LavaList) l = LavaRecord{-1, -1, 0, -1, 0, 0, -1};
}

int32_t BuildLavaCreature(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle,
                          int32_t channel)
{
    // The sprite is placed before a record is taken, so a failed placement does not use up a pool
    // record.
    if (!CreaturePoolHasRoom(nLavaPool)) return -1;
    const CreatureShape shape  = {118, 127, 200, 200, GetSeqPicnum(int16_t(kSeqLavag), 10, 0)};
    const int32_t       sprite = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, shape, false);
    if (sprite < 0) return -1;
    sprites[sprite].flags = 0x8000;   // hidden under the lava until it rises
    sprites[sprite].z     = CreatureFloorZ(sprite);
    const int32_t index = TakeCreatureRecord(nLavaPool);
    LavaRecord   &l     = LavaList[index];
    // A new creature starts hidden with 4000 health and no target, and it keeps the channel it was
    // built with.
    l = LavaRecord{int16_t(sprite), -1, kHidden, -1, 4000, 0, int16_t(channel)};
    l.mainRecord = LinkCreatureRuns(sprite, kRunKindLava, index, true);
    return (kRunKindLava << 16) | index;
}

void HandleLavaCreature(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    // The low 16 bits of the run value are the record index; the kind sits above them, as in the
    // value Build returns.
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(nLavaPool, index) || !validSprite(LavaList[index].sprite)) return;
    const LavaRecord &l = LavaList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tickLava(index); return;
    case kMessageDraw: {
        const int32_t view = message & 0xFFFF;
        PlotCreature(view, kSeqLavag, kLavaActions, l.action, l.frame);
        // The view sprite's owner is cleared only when the view index is below viewSpriteCount.
        if (view < viewSpriteCount) viewSprites[view].owner = -1;
        return;
    }
    case kMessageDamage:
    case kMessageRadialDamage: damageLava(index, message, extra); return;
    default: return;
    }
}

int32_t BuildLavaLimb(int32_t fromSprite, int32_t n, int32_t zRange)
{
    if (!validSprite(fromSprite)) return -1;
    const SpriteRecord &f      = sprites[fromSprite];
    const int16_t       sprite = InsertGameSprite(f.sectnum, 118);
    if (sprite < 0) return -1;
    SpriteRecord &s = sprites[sprite];
    // A source of no height still draws its number, so the random stream stays the same.
    const int32_t r = RandomLong();
    s.x = f.x, s.y = f.y;
    s.z = Diff32(f.z, zRange ? r % zRange : 0);
    s.flags  = 0;
    s.shade  = -127;
    s.pal    = 1;
    // RandomBits(5) is 0..31, so x and y velocity run from -16 << 8 = -4096 to 15 << 8 = 3840.
    s.xvel   = int16_t((RandomBits(5) - 16) << 8);
    s.yvel   = int16_t((RandomBits(5) - 16) << 8);
    // The z velocity runs from 2560 (random 0) down to 2560 - 7936 = -5376 (random 31).
    s.zvel   = int16_t(2560 - 256 * RandomBits(5));
    s.xscale = s.yscale = 90;
    // picnum here holds a shape index 0..2 rather than a picture. The draw handler adds it to the
    // sequence base.
    s.picnum = int16_t((n & 3) % 3);
    s.clipdist = 0;
    s.extra  = -1;
    s.xoffset = s.yoffset = 0;
    s.ang    = 0;
    const int16_t chain = runlist_NewChain();
    // The tag keeps the new chain plus one, while owner and tag2 keep the two run records. The
    // tick cleanup frees all three through these fields.
    s.tag   = int16_t(chain + 1);
    s.owner = runlist_Insert(chain, (kRunKindLavaLimb << 16) | sprite);
    s.tag2  = runlist_Insert(nMainRunList, (kRunKindLavaLimb << 16) | sprite);
    return sprite;
}

void HandleLavaLimb(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t sprite = RunRecords[record].value & 0xFFFF;
    // A limb's sprite must also be below kMaxGameSprites, not just valid.
    if (!validSprite(sprite) || sprite >= kMaxGameSprites) return;
    SpriteRecord &s = sprites[sprite];
    switch (message & kMessageMask) {
    case kMessageTick: {
        // Shade starts at -127 and rises by 3 each tick. Moves that report nothing end the limb
        // once shade passes 100, at -127 + 3 × 76 = 101, so a limb lives at most 76 ticks.
        s.shade = int8_t(s.shade + 3);
        // The x and y velocity are scaled by 4096 here, and the z velocity is passed unscaled with
        // 2560 and -2560 as bounds.
        const int32_t r = MoveSpriteClipped(sprite, s.xvel << 12, s.yvel << 12, s.zvel, 2560, -2560, 0x1000040);
        if (r == 0 && s.shade <= 100) return;
        // Any move result other than 0 also ends the limb. Its three run records are released
        // before the sprite is deleted.
        s.xvel = s.yvel = s.zvel = 0;
        if (IsRunRecord(s.owner)) runlist_Remove(s.owner);
        if (IsRunRecord(s.tag - 1)) runlist_FreeRecord(s.tag - 1);
        if (IsRunRecord(s.tag2)) runlist_FlagDead(s.tag2);
        mydeletesprite(sprite);
        return;
    }
    case kMessageDraw:
        PlotSequence(message & 0xFFFF, int16_t(SeqBaseOfGroup[kSeqLavag] + 30 + (s.picnum & 3)), 0, kPlotOneView);
        return;
    default: return;
    }
}

// The full save's lava-creature record: the records used, then each record (14 bytes).
namespace {

// The saver writes each record as 14 raw bytes, so the struct must keep exactly that size.
static_assert(sizeof(LavaRecord) == 14, "a lava-creature record in the file");

struct LavaCreatureSaver final : SaveParticipant {
    void Save() override
    {
        const int16_t c = nLavaPool.next;
        WriteSaveData(&c, 2);
        WriteSaveRecords<14>(LavaList, c);
    }
    void Load() override
    {
        int16_t c = 0;
        ReadSaveData(&c, 2);
        // A count the pool check rejects leaves the pool and records untouched.
        if (!SaveCheckPoolCounter(c, nLavaPool, "lava creature count")) return;
        nLavaPool.next = c;
        ReadSaveRecords<14>(LavaList, c);
        // Checking stops at the first record whose action, sprite, target, main record or channel
        // fails. By then next and all c records are already loaded.
        for (int32_t i = 0; i < c; i++) {
            const LavaRecord &l = LavaList[i];
            if (!SaveCheckCreature(l.action, int32_t(std::size(kLavaActions)), l.sprite, l.target, "lava creature", i) ||
                !SaveCheckRunField(l.mainRecord, "lava creature", i, "main record") ||
                !SaveCheckChannelField(l.channel, "lava creature", i, "channel"))
                return;
        }
    }
};

}  // namespace

SaveParticipant *NewLavaCreatureSaver(void) { return new LavaCreatureSaver; }
