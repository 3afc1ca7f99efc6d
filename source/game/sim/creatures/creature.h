// creature.h: what every creature kind shares: the fixed record pools, the builder's sprite
// and run-list set-up, the release of a dead creature's records, the per-tic frame step, the
// 32-tic search phase, the draw, and the map dispatcher that turns a tagged map sprite into
// the creature its kind names.
#pragma once
#include <cstdint>

// One row of a kind's action table: the sequence within the kind's group and the plot flags
// (kPlotOneView: one view for all directions, else eight directional views).
struct CreatureAction {
    int16_t seq, flags;
};

// A pool of records taken from a counter. A count-up hands out 0, 1, 2 ...; a count-down
// hands out size - 1, size - 2 ... (the index is the count left after the decrement). The
// counter stops at the pool's end, so it can never wrap back into a valid-looking index.
struct CreaturePool {
    int16_t next;        // count-up: records used; count-down: records left
    int16_t size;
    bool    countDown;
};
void    ResetCreaturePool(CreaturePool &pool);
bool    CreaturePoolHasRoom(const CreaturePool &pool);
int32_t TakeCreatureRecord(CreaturePool &pool);   // -1 when the pool is used up
// How many records of the pool are live (0..size whatever the counter holds): what a loop
// over every record of a kind runs up to.
int32_t CreaturePoolUsed(const CreaturePool &pool);
inline bool InCreaturePool(const CreaturePool &pool, int32_t index) { return index >= 0 && index < pool.size; }

// The sprite part of a builder. With a map sprite (>= 0) the sprite is reused: refiled under
// statnum, z set to its sector's floor unless keepZ; with -1 a new sprite is inserted in
// sector at (x, y, z). Returns the sprite, or -1 when none could be had (nothing changed).
struct CreatureShape {
    int16_t statnum, clipdist, xscale, yscale, picnum;
};
int32_t PlaceCreatureSprite(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle,
                            const CreatureShape &shape, bool keepZ);
// The run-list part: a new chain (its head + 1 in the sprite's tag) holding the creature's
// record (kept in owner), and a record in the main run list, returned (-1 when not made).
// Raises nCreaturesLeft when counted.
int16_t LinkCreatureRuns(int32_t sprite, int32_t kind, int32_t index, bool counted);
// Frees what LinkCreatureRuns made: the owner record, the chain head, and flags the main-list
// record dead (-1: the kind kept no handle of it).
void    ReleaseCreatureRuns(int32_t sprite, int32_t mainRecord);
// ReleaseCreatureRuns and deletes the sprite.
void    DestroyCreature(int32_t sprite, int32_t mainRecord);

// The frame step of a tick: the sprite shows the first chunk's tile of the current frame and
// the frame's sound plays; the frame advances (back to 0 at the sequence's end). shown is the
// flag word of the frame just shown, now that of the frame now current. advance is the frames
// moved on (the hurrying set takes two).
struct CreatureStep {
    bool    ended;
    int16_t shown, now;
};
CreatureStep StepCreatureFrame(int32_t sprite, int32_t sequence, int16_t &frame, int32_t advance = 1);
// The sequence at an offset within a group, and that of an action (the table's offset).
int32_t GroupSequence(int32_t group, int32_t offset);
int32_t CreatureSequence(int32_t group, const CreatureAction *table, int32_t action);
// The draw message: the action's sequence at the frame into the view sprite.
void    PlotCreature(int32_t viewSprite, int32_t group, const CreatureAction *table, int32_t action, int32_t frame);

// The 32-tic phase on which a creature searches and re-aims.
bool    CreatureOnPhase(int32_t index);
// The walking velocity: cosine and sine of the angle shifted right by shift.
void    SetCreatureVelocity(int32_t sprite, int32_t angle, int32_t shift);
void    StopCreature(int32_t sprite);
// A target that has gone (neither blocking nor hittable: a dead or hidden player).
bool    TargetGone(int32_t target);
// A move result that bumped into the target's sprite.
inline bool HitSprite(int32_t r, int32_t sprite) { return (r & 0xC000) == 0xC000 && (r & 0x3FFF) == sprite; }
inline bool HitWall(int32_t r) { return (r & 0xC000) == 0x8000; }
// The bump faces the target closely enough for a melee strike.
bool    FacingTarget(int32_t sprite, int32_t target, int32_t limit = 63);
// The floor of the sprite's sector.
int32_t CreatureFloorZ(int32_t sprite);
// The sight test between two sprites' eyes (z minus their heights).
bool    CreatureCanSee(int32_t sprite, int32_t target);
// The sprite of a damage message's source, -1 when it names none (bit 15, a blast).
int32_t DamageSource(int32_t message);
// A source that may become a creature's target: a player or another creature.
bool    SourceMayBeTarget(int32_t source, int32_t maxStatnum = 198);
// The damage a message carries: the extra of a hit, the blast's share of a radial message
// (0 when the creature is out of reach).
int32_t CreatureDamage(int32_t message, int32_t extra, int32_t sprite);
inline bool IsBlast(int32_t message) { return (message & 0x7F0000) == 0xA0000; }

// Level set-up: every creature pool and counter back to its start (run as a level reset,
// before the map's sprites are spawned), and the run handlers of every creature kind.
void    InitCreatureSetUp(void);
// The creature row of the map sprite table (kinds 100..118): hands the sprite to its
// builder; -1 when nothing was built (the sprite then stays as the map put it).
int32_t SpawnMapCreature(int32_t sprite, int32_t kind, int32_t channel);

// Static sounds the creatures play (PlayStaticSoundAtSprite).
enum : int32_t {
    kSoundChant = 7, kSoundAnubisSees = 8, kSoundLionSees = 24, kSoundSpiderJump = 29, kSoundSpiderBite = 38,
    kSoundAnubisHit = 39, kSoundFishDies = 40, kSoundScorpSees = 41,
};

// Sequence groups of the creature kinds ("fish" is kSeqFish of sequence.h).
enum : int32_t { kSeqMummy = 10, kSeqSpider = 16, kSeqAnubis = 17, kSeqScorp = 24, kSeqLion = 40, kSeqSet = 48 };

// Run kinds of the creatures.
enum : int32_t {
    kRunKindAnubis = 9, kRunKindSpider = 12, kRunKindMummy = 14, kRunKindFish = 18, kRunKindLion = 19,
    kRunKindLava = 21, kRunKindRex = 24, kRunKindSet = 25, kRunKindQueen = 26, kRunKindRoach = 28,
    kRunKindWasp = 30, kRunKindFishLimb = 32, kRunKindScorp = 34, kRunKindSetSoul = 35, kRunKindRat = 36,
};
