// creature.cpp: the conventions every creature kind follows (see creature.h), the level
// set-up of every kind's pool, and the creature row of the map sprite table.
#include "creature.h"

#include "engine.h"
#include "gamemath.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "geometry.h"
#include "los.h"
#include "runlist.h"
#include "sequence.h"
#include "sprite.h"
#include "world.h"

#include "anubis.h"
#include "fish.h"
#include "lion.h"
#include "mummy.h"
#include "scorp.h"
#include "setcreature.h"
#include "spider.h"
#include "lavacreature.h"
#include "queen.h"
#include "rat.h"
#include "rex.h"
#include "roach.h"
#include "wasp.h"

// A sprite number is taken as live only when it is in range and filed under a status below
// kMaxStatus; the helpers below test numbers from records and messages this way before they touch
// the sprite table.
static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount && s < kMaxSectors; }

// A count-down pool starts full, with size records left, and a count-up pool starts at 0 used.
// Either way, the first record handed out is size - 1 or 0.
void ResetCreaturePool(CreaturePool &pool) { pool.next = pool.countDown ? pool.size : 0; }

bool CreaturePoolHasRoom(const CreaturePool &pool)
{
    // Count-down has room while next is 1..size, because the decrement then yields 0..size-1.
    // Count-up has room while next is 0..size-1. A counter outside its range reads as full, so no
    // index past the table is ever made. Example: size 80, count-down, next 1 hands out 0, and
    // next 0 is full.
    return pool.countDown ? pool.next > 0 && pool.next <= pool.size : pool.next >= 0 && pool.next < pool.size;
}

int32_t TakeCreatureRecord(CreaturePool &pool)
{
    if (!CreaturePoolHasRoom(pool)) return -1;
    // Count-down pre-decrements, so the index equals the count left; count-up post-increments, so
    // the index equals the count used before the take.
    return pool.countDown ? --pool.next : pool.next++;
}

int32_t CreaturePoolUsed(const CreaturePool &pool)
{
    const int32_t used = pool.countDown ? pool.size - pool.next : pool.next;
    // Clamped to 0..size, so a bad counter, say one loaded from a file, still gives a loop bound
    // inside the table.
    return used < 0 ? 0 : used > pool.size ? pool.size : used;
}

int32_t PlaceCreatureSprite(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle,
                            const CreatureShape &shape, bool keepZ)
{
    int32_t s;
    if (mapSprite >= 0) {
        // A reused map sprite must also be a game sprite; failing here returns before any field is
        // touched.
        if (!validSprite(mapSprite) || mapSprite >= kMaxGameSprites) return -1;
        s = mapSprite;
        spriteChangeStatus(int16_t(s), shape.statnum);
        SpriteRecord &spr = sprites[s];
        // In this branch x, y, z and sector are ignored: the map sprite keeps its place, and only
        // z drops to its own sector's floor.
        if (!keepZ && validSector(spr.sectnum)) spr.z = sectors[spr.sectnum].floorz;
    } else {
        if (!validSector(sector)) return -1;
        // A failed insert returns -1 before any field is written, as the contract in the header
        // promises.
        s = InsertGameSprite(sector, shape.statnum);
        if (s < 0) return -1;
        sprites[s].x = x, sprites[s].y = y, sprites[s].z = z;
    }
    SpriteRecord &spr = sprites[s];
    // These are the bits TargetGone tests, so a fresh creature blocks and can be hit; a kind
    // clears them when it dies.
    spr.flags = 0x0101;
    spr.shade = -12;
    // The palette follows the sector's ceiling; a sprite in no valid sector gets 0.
    spr.pal = validSector(spr.sectnum) ? sectors[spr.sectnum].ceilingpal : 0;
    spr.clipdist = uint8_t(shape.clipdist);
    spr.xscale = uint8_t(shape.xscale), spr.yscale = uint8_t(shape.yscale);
    spr.picnum = shape.picnum;
    spr.xvel = spr.yvel = spr.zvel = 0;
    spr.tag2 = 0;
    spr.extra = -1;
    spr.xoffset = spr.yoffset = 0;
    spr.ang = int16_t(angle);
    return s;
}

int16_t LinkCreatureRuns(int32_t sprite, int32_t kind, int32_t index, bool counted)
{
    SpriteRecord &spr = sprites[sprite];
    // The run value packs the kind above the record index, e.g. kind 9, record 3 gives 0x90003.
    // Handlers recover the index from the low 16 bits.
    const int32_t value = (kind << 16) | (index & 0xFFFF);
    const int16_t chain = runlist_NewChain();
    // The chain head is stored plus one, so a tag of 0 means no chain; ReleaseCreatureRuns
    // subtracts the one again.
    spr.tag = int16_t(chain + 1);
    spr.owner = runlist_Insert(chain, value);
    const int16_t main = runlist_Insert(nMainRunList, value);
    if (counted) nCreaturesLeft++;
    return main;
}

void ReleaseCreatureRuns(int32_t sprite, int32_t mainRecord)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &spr = sprites[sprite];
    // The owner record leaves its chain before the chain head is freed. The main-list record is
    // only flagged dead here, not removed.
    if (IsRunRecord(spr.owner)) runlist_Remove(spr.owner);
    if (IsRunRecord(spr.tag - 1)) runlist_FreeRecord(spr.tag - 1);
    if (IsRunRecord(mainRecord)) runlist_FlagDead(mainRecord);
    // Both fields are cleared, so a second release of the same sprite passes -1 to each check
    // instead of the old records.
    spr.owner = -1;
    spr.tag = 0;
}

void DestroyCreature(int32_t sprite, int32_t mainRecord)
{
    if (!validSprite(sprite)) return;
    // The release must come before the delete, because it reads the sprite's owner and tag.
    ReleaseCreatureRuns(sprite, mainRecord);
    mydeletesprite(sprite);
}

CreatureStep StepCreatureFrame(int32_t sprite, int32_t sequence, int16_t &frame, int32_t advance)
{
    CreatureStep step{};
    const int16_t seq = int16_t(sequence);
    // The tile and the shown flags are those of the frame before the advance. Example: a 4-frame
    // sequence at frame 3 with advance 1 reaches 4, wraps to 0, sets ended, and now holds frame
    // 0's flags.
    if (validSprite(sprite)) sprites[sprite].picnum = GetFramePicnum(seq, frame);
    PlaySeqFrameSound(sprite, seq, frame);
    step.shown = GetFrameFlags(seq, frame);
    frame = int16_t(frame + advance);
    if (frame >= GetSeqFrameCount(seq)) {
        frame = 0;
        step.ended = true;
    }
    step.now = GetFrameFlags(seq, frame);
    return step;
}

int32_t GroupSequence(int32_t group, int32_t offset)
{
    // A group outside the table counts from base 0, so the offset is then used as a sequence
    // number on its own.
    return (group >= 0 && group < kSequenceGroups ? SeqBaseOfGroup[group] : 0) + offset;
}

int32_t CreatureSequence(int32_t group, const CreatureAction *table, int32_t action)
{
    return GroupSequence(group, table[action].seq);
}

void PlotCreature(int32_t viewSprite, int32_t group, const CreatureAction *table, int32_t action, int32_t frame)
{
    PlotSequence(viewSprite, int16_t(CreatureSequence(group, table, action)), int16_t(frame), table[action].flags);
}

// True once every 32 tics, when the low five bits of index and tic count match. Index 5 fires on
// tics 5, 37 and 69, so creatures with different indices spread their searches over different
// tics.
bool CreatureOnPhase(int32_t index) { return ((index ^ nGameTicCount) & 31) == 0; }

void SetCreatureVelocity(int32_t sprite, int32_t angle, int32_t shift)
{
    SpriteRecord &s = sprites[sprite];
    // A full turn is 2048 angle units; adding 512, a quarter turn, reads the cosine from the sine
    // table. A larger shift gives a slower walk.
    s.xvel = int16_t(sineTable[(angle + 512) & 2047] >> shift);
    s.yvel = int16_t(sineTable[angle & 2047] >> shift);
}

void StopCreature(int32_t sprite) { sprites[sprite].xvel = sprites[sprite].yvel = 0; }

bool TargetGone(int32_t target)
{
    // A number outside the sprite table, -1 included, is not gone, so a creature with no target
    // never sees its target vanish.
    return target >= 0 && target < kMaxSprites && !(sprites[target].flags & 0x0101);
}

bool FacingTarget(int32_t sprite, int32_t target, int32_t limit)
{
    if (!validSprite(target)) return false;
    const SpriteRecord &s = sprites[sprite], &t = sprites[target];
    // The default limit of 63 units out of 2048 is about 11 degrees either side of straight ahead.
    return AngleDistance(s.ang, mathGetAngle(Diff32(t.x, s.x), Diff32(t.y, s.y))) <= limit;
}

int32_t CreatureFloorZ(int32_t sprite)
{
    const int32_t sect = sprites[sprite].sectnum;
    // Outside any valid sector the sprite's own z stands in as the floor, so callers never index
    // the sector table with a bad number.
    return validSector(sect) ? sectors[sect].floorz : sprites[sprite].z;
}

bool CreatureCanSee(int32_t sprite, int32_t target)
{
    if (!validSprite(sprite) || !validSprite(target)) return false;
    const SpriteRecord &s = sprites[sprite], &t = sprites[target];
    return sectorCanSee(s.x, s.y, Diff32(s.z, GetSpriteHeight(sprite)), s.sectnum, t.x, t.y,
                        Diff32(t.z, GetSpriteHeight(target)), t.sectnum) != 0;
}

int32_t DamageSource(int32_t message)
{
    // A blast names no source: its message carries 0 there, which is not a sprite it means.
    if ((message & kMessageMask) != kMessageDamage) return -1;
    // The source sprite is the low 16 bits of the message; with bit 15 set there is no source and
    // -1 is returned.
    const int32_t source = message & 0xFFFF;
    return (source & 0x8000) ? -1 : source;
}

bool SourceMayBeTarget(int32_t source, int32_t maxStatnum)
{
    // A source qualifies only when it is live and filed at or below maxStatnum.
    return validSprite(source) && sprites[source].statnum <= maxStatnum;
}

int32_t CreatureDamage(int32_t message, int32_t extra, int32_t sprite)
{
    // A blast's amount depends on the distance, so it is computed for this sprite; any other
    // message carries its amount in extra.
    return IsBlast(message) ? runlist_CheckRadialDamage(sprite) : extra;
}

// The pools of the kinds; each kind's reset and handler, in one table so a new kind is one line.
namespace {

// One row per run kind: the handler that kind's run records are sent to, and its level reset, or
// null for kinds that keep no pool of their own.
struct CreatureKind {
    int32_t    runKind;
    RunHandler handler;
    void (*reset)(void);
};

const CreatureKind kCreatureKinds[] = {
    {kRunKindAnubis, HandleAnubis, InitAnubis},
    {kRunKindFish, HandleFish, InitFish},
    {kRunKindFishLimb, HandleFishLimb, nullptr},
    {kRunKindMummy, HandleMummy, InitMummies},
    {kRunKindLion, HandleLion, InitLions},
    {kRunKindSpider, HandleSpider, InitSpiders},
    {kRunKindSet, HandleSet, InitSets},
    {kRunKindSetSoul, HandleSetSoul, nullptr},
    {kRunKindScorp, HandleScorp, InitScorps},
    {kRunKindLava, HandleLavaCreature, InitLavaCreatures},
    {kRunKindLavaLimb, HandleLavaLimb, nullptr},
    {kRunKindRex, HandleRex, InitRexes},
    {kRunKindQueen, HandleQueen, InitQueen},
    {kRunKindQueenHead, HandleQueenHead, nullptr},
    {kRunKindQueenEgg, HandleQueenEgg, nullptr},
    {kRunKindRoach, HandleRoach, InitRoaches},
    {kRunKindWasp, HandleWasp, InitWasps},
    {kRunKindRat, HandleRat, InitRats},
};

// The creature rows of the map sprite table, by kind - 100; null rows build nothing.
typedef int32_t (*MapCreatureBuilder)(int32_t sprite, int32_t kind, int32_t channel);

int32_t mapAnubis(int32_t s, int32_t kind, int32_t)
{
    const SpriteRecord &m = sprites[s];
    return BuildAnubis(s, m.x, m.y, m.z, m.sectnum, m.ang, kind == 118);
}
int32_t mapMummy(int32_t s, int32_t, int32_t)
{
    const SpriteRecord &m = sprites[s];
    return BuildMummy(s, m.x, m.y, m.z, m.sectnum, m.ang);
}
int32_t mapLion(int32_t s, int32_t, int32_t)
{
    const SpriteRecord &m = sprites[s];
    return BuildLion(s, m.x, m.y, m.z, m.sectnum, m.ang);
}
int32_t mapSpider(int32_t s, int32_t, int32_t)
{
    const SpriteRecord &m = sprites[s];
    return BuildSpider(s, m.x, m.y, m.z, m.sectnum, m.ang);
}
int32_t mapFish(int32_t s, int32_t, int32_t)
{
    const SpriteRecord &m = sprites[s];
    return BuildFish(s, m.x, m.y, m.z, m.sectnum, m.ang);
}
int32_t mapSet(int32_t s, int32_t, int32_t channel)
{
    const SpriteRecord &m = sprites[s];
    return BuildSet(s, m.x, m.y, m.z, m.sectnum, m.ang, channel);
}
int32_t mapScorp(int32_t s, int32_t, int32_t channel)
{
    const SpriteRecord &m = sprites[s];
    return BuildScorp(s, m.x, m.y, m.z, m.sectnum, m.ang, channel);
}

int32_t mapRoach(int32_t s, int32_t kind, int32_t)
{
    const SpriteRecord &m = sprites[s];
    return BuildRoach(kind == 104, s, m.x, m.y, m.z, m.sectnum, m.ang);
}
int32_t mapRex(int32_t s, int32_t, int32_t channel)
{
    const SpriteRecord &m = sprites[s];
    return BuildRex(s, m.x, m.y, m.z, m.sectnum, m.ang, channel);
}
int32_t mapLava(int32_t s, int32_t, int32_t channel)
{
    const SpriteRecord &m = sprites[s];
    return BuildLavaCreature(s, m.x, m.y, m.z, m.sectnum, m.ang, channel);
}
int32_t mapQueen(int32_t s, int32_t, int32_t channel)
{
    const SpriteRecord &m = sprites[s];
    return BuildQueen(s, m.x, m.y, m.z, m.sectnum, m.ang, channel);
}
// The second rat row makes a rat that never moves until it is shot.
int32_t mapRat(int32_t s, int32_t kind, int32_t)
{
    const SpriteRecord &m = sprites[s];
    // Kind 116 passes angle -1 in place of the map angle.
    return BuildRat(s, m.x, m.y, m.z, m.sectnum, kind == 116 ? -1 : m.ang);
}
// The wasp's builder answers its sprite, not a run value.
int32_t mapWasp(int32_t s, int32_t, int32_t)
{
    const SpriteRecord &m = sprites[s];
    return BuildWasp(s, m.x, m.y, m.z, m.sectnum, m.ang);
}

const MapCreatureBuilder kMapCreatures[19] = {
    mapAnubis,   // 100
    mapMummy,    // 101
    mapLion,     // 102
    mapRoach,    // 103 roach
    mapRoach,    // 104 roach, second type
    mapSpider,   // 105
    mapFish,     // 106
    mapRex,      // 107 rex
    mapLava,     // 108 lava creature
    nullptr,     // 109 not a creature
    nullptr,     // 110 not a creature
    mapSet,      // 111
    mapScorp,    // 112
    mapQueen,    // 113 queen
    nullptr,     // 114 not a creature
    mapRat,      // 115 rat
    mapRat,      // 116 rat, second type
    mapWasp,     // 117 wasp
    mapAnubis,   // 118 the drummer
};

}  // namespace

void InitCreatureSetUp(void)
{
    for (const CreatureKind &k : kCreatureKinds) {
        // Every row installs its handler, but only rows with a reset run one. The limb, soul, head
        // and egg kinds therefore get their handler and nothing else.
        RunHandlerTable[k.runKind] = k.handler;
        if (k.reset) k.reset();
    }
}

int32_t SpawnMapCreature(int32_t sprite, int32_t kind, int32_t channel)
{
    // The range check keeps kind - 100 inside the 19 rows of kMapCreatures, and the sprite test
    // guards the builders' reads of the map sprite.
    if (kind < 100 || kind > 118 || !validSprite(sprite)) return -1;
    const MapCreatureBuilder build = kMapCreatures[kind - 100];
    // Null rows, the kinds that are not creatures, return -1 and leave the sprite as the map
    // placed it.
    return build ? build(sprite, kind, channel) : -1;
}
