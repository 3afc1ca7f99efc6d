// scorp.cpp: the scorp (run kind 34).
#include "scorp.h"

#include "bullet.h"
#include "channels.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "move.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "spider.h"
#include "world.h"

// Holds one record per scorp, indexed the same way as ScorpChannels; scorpPool hands the indices
// out, and the saver writes only records n..4, where n is scorpPool.next.
ScorpRecord  ScorpList[kMaxScorps];
// Holds the channel of each scorp by record index. When the spider burst of action 8 ends, the
// channel is changed with value 1.
int16_t      ScorpChannels[kMaxScorps];
CreaturePool scorpPool = {kMaxScorps, kMaxScorps, true};

// Indexed by ScorpRecord::action. 0 is idle, 1 walking, 2 stinging, 3 shooting, 4 to 7 throes, 8
// the spider burst and 9 the final fade. The first number of each row goes with kSeqScorp to
// CreatureSequence.
const CreatureAction ScorpActions[10] = {
    {0, 0}, {8, 0}, {29, 0}, {19, 0}, {45, 1}, {46, 1}, {47, 1}, {48, 1}, {50, 1}, {53, 1},
};

namespace {

constexpr int16_t kHealth = 20000;
constexpr int32_t kScorpShot = 16;

// The angle is masked into the 2048-entry table. The cosine reads a quarter turn (512) ahead, so
// cosine(0) equals sine(512).
int32_t sine(int32_t a) { return sineTable[a & 2047]; }
int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }

void setAction(ScorpRecord &c, int32_t action)
{
    c.action = int16_t(action);
    c.frame = 0;
}

// A lost target puts the scorp back to idle with a 30-tic wait before case 0 looks for a player
// again.
void checkTarget(ScorpRecord &c)
{
    if (!TargetGone(c.target)) return;
    setAction(c, 0);
    c.countdown = 30;
    c.target = -1;
    StopCreature(c.sprite);
}

// The fire test: every 45 tics a scorp that sees its target stops and shoots a few times.
void fireTest(ScorpRecord &c)
{
    SpriteRecord &spr = sprites[c.sprite];
    // countdown is the same field that the idle wait and the death throes use. Here it paces the
    // sight check to one try every 46 tics.
    if (c.countdown > 0) {
        c.countdown--;
    } else {
        c.countdown = 45;
        if (CreatureCanSee(c.sprite, c.target)) {
            StopCreature(c.sprite);
            const SpriteRecord &t = sprites[c.target];
            spr.ang = int16_t(AngleOfVector(Diff32(t.x, spr.x), Diff32(t.y, spr.y)));
            // The burst length is the sum of two random draws. When both are 0 there is no burst,
            // and the next check is put off by a random countdown instead of 45.
            const int32_t few = RandomBits(2);
            const int32_t more = RandomBits(3);
            c.shots = uint8_t(few + more);
            if (c.shots) setAction(c, 3);
            else c.countdown = int16_t(RandomBits(5));
        }
    }
    // During a walk or a sting, a vanished target drops the scorp to idle through checkTarget.
    if (c.action != 0) checkTarget(c);
}

// Heads toward the target with a random wobble. Then it takes the same fire test as a normal
// walking tick, so bumping into things can still end in a burst.
void reAim(ScorpRecord &c)
{
    SpriteRecord &spr = sprites[c.sprite];
    PlotCourseToSprite(c.sprite, c.target);
    // The wobble is the draw minus 63, wrapped into 0..2047. For example, ang 10 with a draw of 0
    // gives -53 & 2047 = 1995.
    spr.ang = int16_t((spr.ang + RandomBits(7) - 63) & 2047);
    SetCreatureVelocity(c.sprite, spr.ang, 0);
    fireTest(c);
}

// Runs on every tick of action 8, so a scorp in its burst can spawn one spider per tick. When the
// spider pool is full, BuildSpider returns -1 and nothing happens.
void spawnSpider(ScorpRecord &c)
{
    const SpriteRecord &spr = sprites[c.sprite];
    const int32_t       b   = BuildSpider(-1, spr.x, spr.y, spr.z, spr.sectnum, spr.ang);
    if (b < 0) return;
    // The low 16 bits of BuildSpider's result are the SpiderList index.
    SpriteRecord &p = sprites[SpiderList[b & 0xFFFF].sprite];
    p.ang = int16_t(RandomBits(11));
    const int32_t k = RandomBits(5);
    // The speed is k+1 times the table value over 256 in the spider's random direction. For
    // example, k = 0 gives one step of the table.
    p.xvel = int16_t((k + 1) * (cosine(p.ang) >> 8));
    p.yvel = int16_t((k + 1) * (sine(p.ang) >> 8));
    // The result is always negative, so the spider is thrown upward. A draw of 0 gives -(0+3)<<8 =
    // -768.
    p.zvel = int16_t((-RandomBits(5) - 3) << 8);
}

void tick(int32_t index)
{
    ScorpRecord  &c   = ScorpList[index];
    const int32_t s   = c.sprite;
    SpriteRecord &spr = sprites[s];
    // Gravity is applied only while the scorp is alive, so a dying scorp stays where it was hit.
    if (c.health > 0) ApplyGravity(s);
    const CreatureStep step  = StepCreatureFrame(s, CreatureSequence(kSeqScorp, ScorpActions, c.action), c.frame);
    // event is true on the frame of the sequence that is flagged for action. The sting and the
    // shot fire only on that frame.
    const bool         event = step.now & kFrameAction;

    switch (c.action) {
    case 0:
        if (c.countdown > 0) {
            c.countdown--;
            break;
        }
        // A player is searched for only on this creature's phase tick, and only when it has no
        // target yet.
        if (!CreatureOnPhase(index) || c.target >= 0) break;
        if (const int16_t t = FindPlayerInSight(s, 500); t >= 0) {
            PlayStaticSoundAtSprite(kSoundScorpSees, s);
            SetCreatureVelocity(s, spr.ang, 0);
            setAction(c, 1);
            c.target = t;
        }
        break;
    case 1: {
        // walkTimer is decremented after the test. A value of 1 or 0 re-aims and draws a fresh
        // random timer, so when the uint8_t wraps from 0 it is overwritten at once.
        if (c.walkTimer-- <= 1) {
            c.walkTimer = uint8_t(RandomBits(5));
            reAim(c);
            break;
        }
        const int32_t r = MoveByVelocityOnLedge(s);
        // Touching the target while facing it starts the sting. Any other hit (the 0xC000 bits)
        // makes it re-aim around the obstacle.
        if (HitSprite(r, c.target)) {
            if (FacingTarget(s, c.target)) {
                setAction(c, 2);
                checkTarget(c);
            }
        } else if ((r & 0xC000) != 0) {
            reAim(c);
        } else {
            fireTest(c);
        }
        break;
    }
    case 2:
        if (c.target < 0) {
            setAction(c, 0);
            c.countdown = 5;
            break;
        }
        // The course distance decides. Above 767 the scorp goes back to walking; otherwise each
        // action frame deals 7 damage.
        if (PlotCourseToSprite(s, c.target) > 767) setAction(c, 1);
        else if (event) runlist_DamageSprite(c.target, s, 7);
        checkTarget(c);
        break;
    case 3:
        // shots is tested before it is decremented, at the end of each loop of the shooting
        // sequence. With shots = 3 the scorp fires through three loops and then walks.
        if (step.ended && c.shots-- <= 1) {
            setAction(c, 1);
            SetCreatureVelocity(s, spr.ang, 0);
            break;
        }
        if (event) {
            const int32_t b    = BuildBullet(s, kScorpShot, 0, 0, -1, spr.ang, c.target + 10000, 1);
            // When BuildBullet returns -1, the low 16 bits are 0xFFFF, which int16_t reads as -1,
            // so no course is plotted.
            const int16_t shot = int16_t(b & 0xFFFF);
            if (shot >= 0) PlotCourseToSprite(shot, c.target);
        }
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        // When the scorp is alive, a throe returns it to walking. When it is dead, damage set
        // countdown to 10. Old values 10 down to 2 each pick throe 6 or 7 (nine throes), and the
        // check at 1 moves it to the spider burst.
        if (!step.ended) break;
        if (c.health > 0) {
            setAction(c, 1);
            c.countdown = 0;
        } else if (c.countdown-- < 2) {
            setAction(c, 8);
        } else {
            setAction(c, 6 + RandomBit());
        }
        break;
    case 8:
        spawnSpider(c);
        if (step.ended) {
            setAction(c, 9);
            // The channel is changed only once, when the spider burst ends.
            runlist_ChangeChannel(ScorpChannels[index], 1);
        }
        break;
    case 9:
        spr.flags &= ~0x0101;
        if (step.ended) {
            // After the final sequence, the sprite is destroyed together with its main run record,
            // and the record is marked -1.
            DestroyCreature(s, c.mainRecord);
            c.mainRecord = -1;
        }
        break;
    default: break;
    }
}

void damage(ScorpRecord &c, int32_t message, int32_t amount)
{
    // A scorp that is already dead takes no more damage, so nCreaturesLeft drops only once per
    // scorp.
    if (amount == 0 || c.health <= 0) return;
    SpriteRecord &spr = sprites[c.sprite];
    c.health = int16_t(c.health - amount);
    if (c.health <= 0) {
        c.health = 0;
        setAction(c, 4);
        // This countdown of 10 paces the death throes in cases 4 to 7.
        c.countdown = 10;
        spr.xvel = spr.yvel = spr.zvel = 0;
        spr.flags &= ~0x0101;
        nCreaturesLeft--;
        return;
    }
    const int32_t source = DamageSource(message);
    if (source < 0) return;
    const int32_t statnum = sprites[source].statnum;
    // A source with statnum 100 always becomes the target. Other sources below 199 become the
    // target only when a 5-bit draw is 0.
    if (statnum == 100 || (statnum < 199 && RandomBits(5) == 0)) c.target = int16_t(source);
    // A hit that does not kill may start a random throe from 4 to 7, or else may make the scorp
    // roar and re-aim.
    if (RandomBits(5) == 0) {
        const int32_t throe = RandomBits(2);
        setAction(c, 4 + throe);
    } else if (RandomBits(2) == 0) {
        PlayStaticSoundAtSprite(kSoundScorpSees, c.sprite);
        reAim(c);
    }
}

}  // namespace

void InitScorps(void) { ResetCreaturePool(scorpPool); }

int32_t BuildScorp(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel)
{
    if (!CreaturePoolHasRoom(scorpPool)) return -1;
    const int32_t s = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, {122, 70, 80, 80, 1}, false);
    if (s < 0) return -1;
    const int32_t index = TakeCreatureRecord(scorpPool);
    ScorpRecord &c = ScorpList[index];
    // The fields are given in declaration order: health 20000, action 0, target -1 and walkTimer
    // 1. With walkTimer 1, the first walking tick re-aims.
    c = ScorpRecord{kHealth, 0, 0, int16_t(s), -1, -1, 0, 0, 1};
    ScorpChannels[index] = int16_t(channel);
    c.mainRecord = LinkCreatureRuns(s, kRunKindScorp, index, true);
    // The run kind goes in the high 16 bits and the record index in the low 16 bits, the layout
    // that HandleScorp reads back.
    return (kRunKindScorp << 16) | index;
}

void HandleScorp(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    // The low 16 bits of the run record's value are the scorp index. It is checked against the
    // pool before the list is touched.
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(scorpPool, index)) return;
    ScorpRecord &c = ScorpList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tick(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqScorp, ScorpActions, c.action, c.frame); return;
    case kMessageRadialDamage:
        if (c.health <= 0) return;
        // The blast amount comes from runlist_CheckRadialDamage, and zero damage is ignored in
        // damage().
        damage(c, message, runlist_CheckRadialDamage(c.sprite));
        return;
    case kMessageDamage: damage(c, message, extra); return;
    default: return;
    }
}

// The full save's scorp record: the first record in use n, records n..4 (16 bytes each), then
// the channels of all 5 records.
namespace {

// The saved layout depends on these exact sizes, so changing ScorpRecord or ScorpChannels breaks
// existing saves.
static_assert(sizeof(ScorpRecord) == 16 && sizeof(ScorpChannels) == 10, "the scorp tables in the file");

struct ScorpSaver final : SaveParticipant {
    void Save() override
    {
        // The pool counter is written first, so Load knows how many records follow.
        const int16_t n = scorpPool.next;
        WriteSaveData(&n, 2);
        WriteSaveRecords<16>(ScorpList + n, kMaxScorps - n);
        WriteSaveData(ScorpChannels, sizeof ScorpChannels);
    }
    void Load() override
    {
        int16_t n = 0;
        ReadSaveData(&n, 2);
        // The counter is validated before it is used as a record offset. Each failed check returns
        // at once and leaves the rest of the loading undone.
        if (!SaveCheckPoolCounter(n, scorpPool, "scorp first record")) return;
        scorpPool.next = n;
        ReadSaveRecords<16>(ScorpList + n, kMaxScorps - n);
        ReadSaveData(ScorpChannels, sizeof ScorpChannels);
        for (int32_t i = n; i < kMaxScorps; i++) {
            const ScorpRecord &c = ScorpList[i];
            if (!SaveCheckCreature(c.action, int32_t(std::size(ScorpActions)), c.sprite, c.target, "scorp", i) ||
                !SaveCheckRunField(c.mainRecord, "scorp", i, "main record"))
                return;
        }
        // Channels are checked for all five slots, including those below n.
        for (int32_t i = 0; i < kMaxScorps; i++)
            if (!SaveCheckChannelField(ScorpChannels[i], "scorp", i, "channel")) return;
    }
};

}  // namespace

SaveParticipant *NewScorpSaver(void) { return new ScorpSaver; }
