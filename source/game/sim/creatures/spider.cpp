// spider.cpp: the spider (run kind 12).
#include "spider.h"

#include "chunks.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "move.h"
#include "movement.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "tiles.h"
#include "world.h"

// Spiders use a count-up pool starting at 0, so records 0..next-1 are the ones the saver writes.
SpiderRecord SpiderList[kMaxSpiders];
CreaturePool spiderPool = {0, kMaxSpiders, false};

// Indexed by SpiderRecord::action. 0 is idle, 1 crawling, 2 biting, 3 jumping or falling, 4 hurt
// and 5 death.
const CreatureAction SpiderActions[6] = {{16, 0}, {8, 0}, {32, 0}, {24, 0}, {0, 0}, {40, 1}};

namespace {

constexpr int16_t kHealth = 160;

void setAction(SpiderRecord &p, int32_t action)
{
    p.action = int16_t(action);
    p.frame = 0;
}

int32_t ceilingZ(const SpriteRecord &spr) { return sectors[spr.sectnum].ceilingz; }
// Bit 1 of the ceiling flags marks a sky ceiling, which a spider never clings to.
bool    skyAbove(const SpriteRecord &spr) { return sectors[spr.sectnum].ceilingflags & 1; }

// shift scales the stored velocity: 6 normally, 7 while crawling, which doubles the step.
void move(int32_t index, int32_t shift)
{
    SpiderRecord &p   = SpiderList[index];
    const int32_t s   = p.sprite;
    SpriteRecord &spr = sprites[s];
    const int32_t r = MoveSpriteClipped(s, spr.xvel << shift, spr.yvel << shift, spr.zvel, 1280, -1280, 0x10001);
    if (r == 0) return;
    // A spider clings only when it rises into a ceiling that is not sky and the ceiling hit was
    // not a sprite. It then hangs at ceiling plus its height and goes back to crawling.
    if ((r & kMoveHitCeiling) && spr.zvel < 0 && (nMoveCeilHit & 0xC000) != 0xC000 && !skyAbove(spr)) {
        spr.flags |= kSpiderOnCeiling;
        spr.z = ceilingZ(spr) + GetSpriteHeight(s);
        spr.zvel = 0;
        setAction(p, 1);
    } else if (HitWall(r)) {
        // The mask also clears bit 4 of the angle, as it always has.
        spr.ang = int16_t((spr.ang + 256) & 0x7EF);
        // The turned angle is applied at once so the spider moves away from the wall.
        SetCreatureVelocity(s, spr.ang, 0);
    } else if (HitSprite(r, p.target)) {
        if (FacingTarget(s, p.target)) setAction(p, 2);
    } else if (p.action == 3) {
        setAction(p, 1);
    }
}

void tick(int32_t index)
{
    SpiderRecord &p   = SpiderList[index];
    const int32_t s   = p.sprite;
    SpriteRecord &spr = sprites[s];
    if (p.health > 0) {
        // Only a living spider is pinned or falls; a dead one is left for case 5 to remove.
        if (spr.flags & kSpiderOnCeiling) spr.z = ceilingZ(spr) + GetSpriteHeight(s);
        else ApplyGravity(s);
    }
    const CreatureStep step  = StepCreatureFrame(s, CreatureSequence(kSeqSpider, SpiderActions, p.action), p.frame);
    // Unlike the scorp and the set, the action frame is read from step.shown, not step.now.
    const bool         event = step.shown & kFrameAction;

    // A lost target resets to idle and stops the spider, but it still moves this tick so that its
    // vertical motion goes on.
    if (p.target >= 0 && TargetGone(p.target)) {
        p.target = -1;
        setAction(p, 0);
        StopCreature(s);
        move(index, 6);
        return;
    }
    switch (p.action) {
    case 0:
        // The sight range of 100 is far shorter than the scorp's 500 or the set's 1000.
        if (CreatureOnPhase(index) && p.target < 0) p.target = FindPlayerInSight(s, 100);
        if (p.target >= 0) {
            setAction(p, 1);
            SetCreatureVelocity(s, spr.ang, 0);
            return;
        }
        move(index, 6);
        return;
    case 2:
        if (p.target < 0) {
            setAction(p, 0);
            StopCreature(s);
            move(index, 6);
            return;
        }
        if (event) {
            runlist_DamageSprite(p.target, s, 3);
            PlayStaticSoundAtSprite(kSoundSpiderBite, s);
        }
        // The spider keeps biting while the target is within 1024, then crawls again.
        if (PlotCourseToSprite(s, p.target) < 1024) return;
        setAction(p, 1);
        move(index, 6);
        return;
    case 5:
        if (p.frame == 0) {
            // When the frame reads 0 after stepping, the runs are released, the sprite is deleted
            // and mainRecord is marked -1.
            ReleaseCreatureRuns(s, p.mainRecord);
            spr.flags = 0x8000;
            mydeletesprite(s);
            p.mainRecord = -1;
        }
        return;
    default: break;
    }
    if (p.action == 4 && step.ended) setAction(p, 1);
    if (spr.flags & kSpiderOnCeiling) {
        spr.zvel = 0;
        // The spider is pinned using 32 times the tile height rather than GetSpriteHeight. If the
        // ceiling above turns out to be sky, it lets go and falls.
        spr.z = ceilingZ(spr) + 32 * tileSizes[spr.picnum].height;
        if (skyAbove(spr)) {
            spr.flags &= ~kSpiderOnCeiling;
            spr.zvel = 1;
            setAction(p, 3);
        }
    }
    if (CreatureOnPhase(index)) {
        PlotCourseToSprite(s, p.target);
        if (RandomBits(3) != 0) SetCreatureVelocity(s, spr.ang, 0);
        else StopCreature(s);
        // While crawling, a coin flip makes it drop off the ceiling (zvel 1) or leap up from the
        // floor (zvel -5120). A 3-bit draw of 0 adds a jump sound.
        if (p.action == 1 && RandomBit() == 1) {
            if (spr.flags & kSpiderOnCeiling) {
                spr.flags &= ~kSpiderOnCeiling;
                spr.zvel = 1;
                spr.z = ceilingZ(spr) + GetSpriteHeight(s);
            } else {
                spr.zvel = -5120;
            }
            setAction(p, 3);
            if (RandomBits(3) == 0) PlayStaticSoundAtSprite(kSoundSpiderJump, s);
        }
    }
    move(index, p.action == 1 ? 7 : 6);
}

void damage(SpiderRecord &p, int32_t message, int32_t amount)
{
    if (amount == 0 || p.health <= 0) return;
    SpriteRecord &spr = sprites[p.sprite];
    p.health = int16_t(p.health - amount);
    // A spider that survives retargets only to a source with statnum 100, and always flinches into
    // action 4.
    if (p.health > 0) {
        const int32_t source = DamageSource(message);
        if (source >= 0 && sprites[source].statnum == 100) p.target = int16_t(source);
        setAction(p, 4);
        return;
    }
    p.health = 0;
    setAction(p, 5);
    spr.flags &= ~0x0101;
    nCreaturesLeft--;
    // Seven chunks are thrown, one from each of sequences 41 to 47.
    for (int32_t i = 0; i < 7; i++) BuildCreatureChunk(p.sprite, GetSeqPicnum(kSeqSpider, int16_t(41 + i), 0));
}

}  // namespace

void InitSpiders(void) { ResetCreaturePool(spiderPool); }

int32_t BuildSpider(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle)
{
    if (!CreaturePoolHasRoom(spiderPool)) return -1;
    // Spiders from a scorp come here with mapSprite -1.
    const int32_t s = PlaceCreatureSprite(mapSprite, x, y, z, sector, angle, {99, 15, 40, 40, 1}, true);
    if (s < 0) return -1;
    const int32_t index = TakeCreatureRecord(spiderPool);
    SpiderRecord &p = SpiderList[index];
    // Fields left out default to 0. The main record is filled in just below from LinkCreatureRuns.
    p = SpiderRecord{kHealth, 0, 0, int16_t(s), -1, -1};
    p.mainRecord = LinkCreatureRuns(s, kRunKindSpider, index, true);
    return (kRunKindSpider << 16) | index;
}

void HandleSpider(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (!InCreaturePool(spiderPool, index)) return;
    SpiderRecord &p = SpiderList[index];
    switch (message & kMessageMask) {
    case kMessageTick: tick(index); return;
    case kMessageDraw: PlotCreature(message & 0xFFFF, kSeqSpider, SpiderActions, p.action, p.frame); return;
    case kMessageRadialDamage:
        if (p.health <= 0) return;
        damage(p, message, runlist_CheckRadialDamage(p.sprite));
        return;
    case kMessageDamage: damage(p, message, extra); return;
    default: return;
    }
}

// The full save's spider record: the records used, then each record (12 bytes).
namespace {

static_assert(sizeof(SpiderRecord) == 12, "a spider record in the file");

struct SpiderSaver final : SaveParticipant {
    void Save() override
    {
        // Only the first c records are written, with no channels, since spiders have none.
        const int16_t c = spiderPool.next;
        WriteSaveData(&c, 2);
        WriteSaveRecords<12>(SpiderList, c);
    }
    void Load() override
    {
        int16_t c = 0;
        ReadSaveData(&c, 2);
        // The count is validated before ReadSaveRecords uses it, and each record read is then
        // checked.
        if (!SaveCheckPoolCounter(c, spiderPool, "spider count")) return;
        spiderPool.next = c;
        ReadSaveRecords<12>(SpiderList, c);
        for (int32_t i = 0; i < c; i++) {
            const SpiderRecord &p = SpiderList[i];
            if (!SaveCheckCreature(p.action, int32_t(std::size(SpiderActions)), p.sprite, p.target, "spider", i) ||
                !SaveCheckRunField(p.mainRecord, "spider", i, "main record"))
                return;
        }
    }
};

}  // namespace

SaveParticipant *NewSpiderSaver(void) { return new SpiderSaver; }
