// queenhead.cpp: the queen's head (run kind 27, statnum 121): thrown out of the burst body,
// it bounces, grows a tail of seven segments that follow its path, hunts in the air, sheds a
// segment each time its health runs out and dies in a long series of explosions.
#include "channels.h"
#include "chunks.h"
#include "engine.h"
#include "fatalerror.h"
#include "gameanim.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "lavacreature.h"
#include "move.h"
#include "physics.h"
#include "queen.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "world.h"

// The one head record that every function here reads and writes. Once the head dies its sprite is
// set to -1, and HandleQueenHead then ignores all messages, because validSprite(-1) fails.
QueenHeadRecord QueenHead;
// Tail sprites in order from the head. BuildQueenTail fills them, ShedQueenTailSegment removes
// them from the back and leaves -1, and followTail skips any that are no longer valid.
int16_t         QueenTail[kQueenTailSegments];
// A ring of head positions. followTail writes one entry per call and nQueenTailPos is the next
// slot to write, so older entries lie behind it, counting modulo kQueenTailHistory.
QueenTailEntry  QueenTailHistory[kQueenTailHistory];
int16_t         nQueenTailPos;

namespace {

// Rows 2 and 3 are never entered.
constexpr CreatureAction kHeadActions[kQueenHeadActions] = {
    {56, kPlotOneView}, {65, 0}, {65, 0}, {65, 0}, {65, 0}, {65, 0}, {74, 0}, {82, 0}, {90, 0},
};
// These values index kHeadActions, so each state picks its row in that table.
enum : int16_t { kThrown = 0, kRising = 1, kFlying = 4, kDying = 5, kGrowing = 6, kFlying2 = 7, kFlying3 = 8 };
constexpr int16_t kTailSequence = 73;
constexpr int32_t kSoundQueenTail = 50;   // "q_tail"

// Angles run 0..2047 over a full turn. cosine reads a quarter turn (512) further on, so cosine(0)
// reads sineTable[512].
inline int32_t sine(int32_t a) { return sineTable[a & 2047]; }
inline int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
// This check comes before every sprite index read from a record or from a move result.
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

// Setting frame to 0 makes the new action's sequence start from its first frame.
void setAction(int16_t action)
{
    QueenHead.action = action;
    QueenHead.frame  = 0;
}

// Each segment takes the head's place of 3, 6, 9 ... tics ago.
void followTail(void)
{
    // The head's current spot is stored before the segments are placed. Segment i reads the slot
    // 3*(i+1) behind it. With nQueenTailPos 5, segment 0 reads slot (5 - 3 + 3*kQueenTailHistory)
    // % kQueenTailHistory, which is 2. The added 3*kQueenTailHistory keeps the left side of % from
    // going negative.
    const SpriteRecord &h = sprites[QueenHead.sprite];
    QueenTailHistory[nQueenTailPos] = QueenTailEntry{h.x, h.y, h.z, h.sectnum, h.ang};
    // The bound takes both tailLength and the array size, so segments already shed past tailLength
    // are not moved.
    for (int32_t i = 0; i < QueenHead.tailLength && i < kQueenTailSegments; i++) {
        const int32_t seg = QueenTail[i];
        if (!validSprite(seg)) continue;
        const QueenTailEntry &e = QueenTailHistory[(nQueenTailPos - 3 * (i + 1) + 3 * kQueenTailHistory) % kQueenTailHistory];
        SpriteRecord &s = sprites[seg];
        if (s.sectnum != e.sector) ChangeSpriteSectorChecked(seg, e.sector);
        s.x = e.x, s.y = e.y, s.z = e.z;
        s.ang = e.angle;
    }
    // The write position advances only after all segments have read, so on this call the newest
    // entry is the head's present position.
    nQueenTailPos = int16_t((nQueenTailPos + 1) % kQueenTailHistory);
}

// Works in two phases. While countdown is below 1, the head moves by its velocity and reacts to
// what it hits. Once countdown is set to 120, it lies still and counts down to building its tail.
void bounce(void)
{
    QueenHeadRecord &q = QueenHead;
    SpriteRecord    &s = sprites[q.sprite];
    if (q.countdown < 1) {
        const int32_t r = MoveByVelocity(q.sprite);
        // When both top bits of the move result are set, the code reads the low 14 bits as a
        // sprite index, and the head takes on that sprite's facing.
        if ((r & 0xC000) == 0xC000) {
            const int32_t hit = r & 0x3FFF;
            if (validSprite(hit)) s.ang = sprites[hit].ang;
        } else if (r & kMoveHitFloor) {
            // On the floor, zvel is negated and halved, so 2000 becomes -1000. If zvel was below
            // 512 before the bounce (a negative value counts too), vertical motion stops and the
            // speed shift jumps to 100. The increment below then passes 4, so horizontal speed is
            // zeroed in the same tick and the 120-tick wait starts.
            const int32_t before = s.zvel;
            s.zvel = int16_t(-(s.zvel >> 1));
            if (before < 512) {
                s.zvel = 0;
                nQueenHeadSpeedShift = 100;
            }
        } else if (HitWall(r)) {
            // A wall turns the head to the wall's normal.
            s.ang = int16_t(GetWallNormal(r & 0x3FFF));
        } else {
            // No contact means no bounce, so the speed shift is left untouched.
            return;
        }
        // Every bounce halves the speed until it lies still.
        if (++nQueenHeadSpeedShift <= 4) {
            // The shift starts at 2 in BuildQueenHead. The first two bounces take it to 3 and 4
            // and give the head a new velocity; the third takes it to 5 and stops horizontal
            // motion.
            SetQueenHeadVelocity(q.sprite);
        } else {
            s.xvel = s.yvel = 0;
            // The wait starts only when vertical motion has stopped as well; until then the head
            // keeps bouncing in place.
            if (s.zvel == 0) q.countdown = 120;
        }
        return;
    }
    // Counting from 120, this fires on the 120th tick. The tail is built from the head's resting
    // spot, the speed is reset and the head starts growing.
    if (--q.countdown == 0) {
        BuildQueenTail();
        setAction(kGrowing);
        nQueenSpeed = 800;
        s.flags = 0x0101;
    } else if (q.countdown < 60) {
        s.shade = int8_t(s.shade + 1);   // it brightens before it rises
    }
}

// The call is made on every flying tick, with ended true when the current flying sequence
// finishes.
void flyAtTarget(bool ended)
{
    QueenHeadRecord &q = QueenHead;
    SpriteRecord    &s = sprites[q.sprite];
    if (ended) {
        // RandomBits(2) gives 0..3: 0 picks kFlying, 1 picks kFlying2, and both 2 and 3 pick
        // kFlying3.
        const int32_t pick = RandomBits(2);
        setAction(pick == 0 ? kFlying : pick == 1 ? kFlying2 : kFlying3);
    }
    if (q.target >= 0) {
        // When the chase reaches the target, the head deals 10 damage and plays the tail sound. It
        // then turns by 768..1279 of 2048 and sets zvel to between -20 and -83, so it pulls away
        // before chasing again.
        const int32_t r = QueenAngleChase(q.sprite, q.target, nQueenSpeed, 64);
        if (HitSprite(r, q.target)) {
            runlist_DamageSprite(q.target, q.sprite, 10);
            PlayFX2(StaticSounds[kSoundQueenTail], q.sprite | 0x2000);
            s.ang  = int16_t((s.ang + RandomBits(9) + 768) & 2047);
            s.zvel = int16_t(-RandomBits(6) - 20);
            SetQueenHeadVelocity(q.sprite);
        }
    }
    // The tail follows on every flying tick, whether or not there is a target.
    followTail();
}

// Builds limbs numbered first through last, both ends included, counting up or down as the order
// of first and last requires.
void limbsFrom(int32_t sprite, int32_t first, int32_t last, int32_t zRange)
{
    if (first <= last)
        for (int32_t n = first; n <= last; n++) BuildLavaLimb(sprite, n, zRange);
    else
        for (int32_t n = first; n >= last; n--) BuildLavaLimb(sprite, n, zRange);
}

// tailLength is reused here as a throe counter, set to 80 by damageHead. The first throe comes on
// the next tick; after that, countdown 3 gives one throe every third tick (3, 2, then 1 fires).
void deathThroes(void)
{
    QueenHeadRecord &q = QueenHead;
    SpriteRecord    &s = sprites[q.sprite];
    if (q.countdown >= 2) {
        q.countdown--;
        return;
    }
    q.countdown = 3;
    // m is the counter before the decrement and c is the counter after it, so the last throe has m
    // 1 and c 0.
    const int32_t m = q.tailLength--;
    const int32_t c = m - 1;
    // When the counter runs out, the head blows up: 40 chunks (10 calls of four), limbs 0..19,
    // then it is destroyed. The queen's first channel is fired with 1, and the cleared sprite
    // stops all further handling.
    if (m == 0) {
        ExplodeAnimAtSprite(q.sprite);
        for (int32_t i = 0; i < 10; i++) ThrowQueenHeadChunks(q.sprite);
        limbsFrom(q.sprite, 0, 19, GetSpriteHeight(q.sprite));
        DestroyCreature(q.sprite, q.mainRecord);
        q.sprite     = -1;
        q.mainRecord = -1;
        runlist_ChangeChannel(QueenChannels[0], 1);
        return;
    }
    if (m >= 11 && m <= 15) return;   // a pause in the explosions
    s.flags  = 0x8000;
    // The head grows as the count falls: the scale is 48 at c 79 and 127 at c 0, where it started
    // at 80.
    s.xscale = s.yscale = uint8_t(127 - c);
    // The position is saved first. The head is moved in a random direction with a z offset between
    // -3968 and 3968, so the chunks and explosion appear off to one side. The position and sector
    // are then put back, so the head itself does not drift.
    const int32_t x = s.x, y = s.y, z = s.z;
    const int16_t sector = s.sectnum;
    const int32_t a  = RandomBits(11);
    const int32_t z1 = RandomBits(5);
    const int32_t z2 = RandomBits(5);
    MoveSpriteClipped(q.sprite, cosine(a) << 10, sine(a) << 10, (z1 - z2) << 7, 0, 0, 0x1000040);
    ThrowQueenHeadChunks(q.sprite);
    ExplodeAnimAtSprite(q.sprite);
    if (s.sectnum != sector) ChangeSpriteSectorChecked(q.sprite, sector);
    s.x = x, s.y = y, s.z = z;
    // Only in the last ten throes (m 10..1) do limbs fly, and more of them each time: c 9 gives
    // limbs 2..1, and c 0 gives 20..1.
    if (c <= 9) limbsFrom(q.sprite, 20 - 2 * c, 1, GetSpriteHeight(q.sprite));
}

void tickHead(void)
{
    QueenHeadRecord &q = QueenHead;
    // Gravity applies only while the head is thrown; in every other state it holds its height or
    // sets z itself.
    if (q.action == kThrown) ApplyGravity(q.sprite);
    const CreatureStep step = StepCreatureFrame(q.sprite, CreatureSequence(kSeqQueen, kHeadActions, q.action), q.frame);
    // Without a target the head looks for a player in sight within 1000 on each tick. A target
    // that is gone is dropped, and a new one is looked for on the next tick.
    if (q.target < 0) q.target = FindPlayerInSight(q.sprite, 1000);
    else if (TargetGone(q.target)) q.target = -1;

    SpriteRecord &s = sprites[q.sprite];
    switch (q.action) {
    case kThrown: bounce(); return;
    case kGrowing:
        // While growing, the head also rises and drags its tail, through the fallthrough below,
        // until its sequence ends.
        if (step.ended) {
            setAction(kRising);
            return;
        }
        [[fallthrough]];
    case kRising:
        // Without a valid target the height test is never made, so the head keeps shifting its z
        // and never reaches flying from here.
        if (validSprite(q.target) && s.z < Diff32(sprites[q.target].z, 51200)) setAction(kFlying);
        else s.z = Diff32(s.z, 2048);
        followTail();
        return;
    case kFlying:
    case kFlying2:
    case kFlying3: flyAtTarget(step.ended); return;
    case kDying: deathThroes(); return;
    default: return;
    }
}

void damageHead(int32_t message, int32_t extra)
{
    QueenHeadRecord &q = QueenHead;
    SpriteRecord    &s = sprites[q.sprite];
    // Blasts are ignored when they come from the brood. They are also ignored while neither bit of
    // 0x0101 is set in the flags, which is so while thrown (BuildQueenHead clears the flags) and
    // after dying begins (s.flags = 0 below).
    if (IsBlast(message) && (BlastFromQueenBrood() || !(s.flags & 0x0101))) return;
    const int32_t damage = CreatureDamage(message, extra, q.sprite);
    if (damage == 0 || q.health <= 0) return;
    q.health = int16_t(q.health - damage);
    // A one-in-sixteen chance turns the head on whatever hit it and switches it to kFlying2.
    if (RandomBits(4) == 0) {
        const int32_t source = DamageSource(message);
        if (source >= 0) q.target = int16_t(source);
        setAction(kFlying2);
    }
    if (q.health >= 1) return;
    // Each segment shed gives back 200 health and adds 100 to the chase speed: 800, then 900, 1000
    // and so on. With no tail left, or none built yet, the head starts dying.
    if (ShedQueenTailSegment()) {
        q.health = 200;
        nQueenSpeed = int16_t(nQueenSpeed + 100);
        return;
    }
    setAction(kDying);
    // A countdown of 0 makes the first throe come on the very next tick.
    q.countdown  = 0;
    q.tailLength = 80;   // now the count of the death throes
    s.flags      = 0;
}

}  // namespace

void ThrowQueenHeadChunks(int32_t sprite)
{
    // Uses four consecutive frames, 41..44, of the spider sequence, one chunk each.
    for (int32_t i = 0; i < 4; i++) BuildCreatureChunk(sprite, GetSeqPicnum(int16_t(kSeqSpider), int16_t(41 + i), 0));
}

// The head starts at the queen body's x, y and facing, on its sector floor, and is launched upward
// with zvel -8192. The speed shift of 2 sets how many bounces keep their speed in bounce.
void BuildQueenHead(int32_t queen)
{
    if (!InCreaturePool(nQueenPool, queen) || !validSprite(QueenList[queen].sprite)) return;
    const SpriteRecord &b      = sprites[QueenList[queen].sprite];
    const int16_t       sprite = InsertGameSprite(b.sectnum, 121);
    if (sprite < 0) return;
    SpriteRecord &s = sprites[sprite];
    s.x = b.x, s.y = b.y;
    s.z = sectors[b.sectnum].floorz;
    s.flags    = 0;
    s.shade    = -12;
    s.clipdist = 70;
    s.xscale = s.yscale = 80;
    s.picnum   = 1;
    s.ang      = b.ang;
    s.pal      = 0;
    s.xoffset = s.yoffset = 0;
    s.tag2  = 0;
    s.extra = -1;
    nQueenHeadSpeedShift = 2;
    SetQueenHeadVelocity(sprite);
    s.zvel = -8192;
    // The whole record is replaced, so the main record must be stored after this line or it would
    // be overwritten.
    QueenHead = QueenHeadRecord{800, 0, kThrown, sprite, -1, QueenList[queen].target, 0, 0};
    nQueenSpeed = 800;
    QueenHead.mainRecord = LinkCreatureRuns(sprite, kRunKindQueenHead, 0, false);
}

void BuildQueenTail(void)
{
    const SpriteRecord &h = sprites[QueenHead.sprite];
    for (int32_t i = 0; i < kQueenTailSegments; i++) {
        const int16_t seg = InsertGameSprite(h.sectnum, 121);
        // If any segment sprite cannot be made, the game ends with an error; there is no partial
        // tail.
        if (seg < 0) ExitWithError("Can't create queen's tail!\n");
        SpriteRecord &s = sprites[seg];
        // Each segment gets its own run chain, whose value is kind << 16 | (i + 1).
        // HandleQueenHead reads this low part as 1 or more, so segments are drawn but never
        // ticked. They move only through followTail.
        const int16_t chain = runlist_NewChain();
        s.tag   = int16_t(chain + 1);
        s.owner = runlist_Insert(chain, (kRunKindQueenHead << 16) | (i + 1));
        s.shade = -12;
        s.x = h.x, s.y = h.y, s.z = h.z;
        s.tag2     = 0;
        s.clipdist = 100;
        s.xscale = s.yscale = 80;
        s.flags  = 0;
        s.picnum = h.picnum;
        s.ang    = h.ang;
        s.pal    = sectors[h.sectnum].ceilingpal;
        s.extra  = -1;
        QueenTail[i] = seg;
    }
    // Every history slot is filled with the head's spot, so all segments start stacked on the head
    // instead of jumping to old positions.
    for (QueenTailEntry &e : QueenTailHistory) e = QueenTailEntry{h.x, h.y, h.z, h.sectnum, h.ang};
    nQueenTailPos         = 0;
    QueenHead.tailLength  = kQueenTailSegments;
}

int32_t ShedQueenTailSegment(void)
{
    QueenHeadRecord &q = QueenHead;
    // Returns 0 when nothing can be shed. That includes the throe count of 80 during dying, which
    // is above kQueenTailSegments.
    if (q.tailLength <= 0 || q.tailLength > kQueenTailSegments) return 0;
    q.tailLength--;
    const int32_t seg = QueenTail[q.tailLength];
    QueenTail[q.tailLength] = -1;
    // A segment that is already gone still counts as shed, so the head still gets its health back.
    if (!validSprite(seg)) return 1;
    ThrowQueenHeadChunks(seg);
    ExplodeAnimAtSprite(seg);
    const int32_t height = GetSpriteHeight(seg);
    for (int32_t i = 0; i < 5; i++) BuildLavaLimb(seg, i, height);
    DestroyCreature(seg, -1);
    return 1;
}

void HandleQueenHead(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record) || !validSprite(QueenHead.sprite)) return;
    // Object 0 is the head; 1 and up are tail segments.
    const int32_t object = RunRecords[record].value & 0xFFFF;
    switch (message & kMessageMask) {
    case kMessageTick:
        if (object == 0) tickHead();
        return;
    case kMessageDraw: {
        const int32_t view = message & 0xFFFF;
        if (object == 0) PlotCreature(view, kSeqQueen, kHeadActions, QueenHead.action, QueenHead.frame);
        else PlotSequence(view, int16_t(SeqBaseOfGroup[kSeqQueen] + kTailSequence), QueenHead.frame, kPlotOneView);
        return;
    }
    case kMessageDamage:
    case kMessageRadialDamage: damageHead(message, extra); return;
    default: return;
    }
}
