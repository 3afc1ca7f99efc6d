// snake.cpp: the cobra's snake: building it (or its point-blank blast), the head's homing and
// straight flight, the body's wave, finding a target and the explosion.
#include "snake.h"

#include "bullet.h"
#include "creaturesave.h"
#include "engine.h"
#include "gameanim.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "geometry.h"
#include "hitscan.h"
#include "lighting.h"
#include "move.h"
#include "osd.h"
#include "player.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "sprite.h"
#include "viewstate.h"
#include "world.h"

// Runs the cobra's snakes from a pool of kMaxSnakes records, which are handed out through the free
// stack aSnakeFree/nSnakeFreeTop and mirrored in snakeUsed. BuildSnake hitscans along the player's
// facing. If the obstacle ahead is too close, it only explodes a temporary sprite at that point.
// Otherwise it creates eight segment sprites, each with its own run chain, plus one main run-list
// record. On each tick, tickSnake either homes the head on its target or flies it straight while
// SnakeFindTarget searches, then lays every body segment behind the head in a sine wave. When the
// head's move reports a collision, the head explodes and DestroySnake frees the sprites and
// returns the slot to the stack.
SnakeRecord SnakeList[kMaxSnakes];
int16_t     aSnakeFree[kMaxSnakes], nSnakeFreeTop;
int16_t     aSnakeOwner[kMaxSnakes];
int16_t     nPlayerSnake[8];
int16_t     nSnakeCam = -1;

// What the view follows while a snake carries the camera: its head, and the sprite it chases
// (none while the target is still a countdown).
int16_t SnakeHeadSprite(int32_t snake)
{
    // The head is always segments[0]. An out-of-range snake gives -1.
    return snake >= 0 && snake < kMaxSnakes ? SnakeList[snake].segments[0] : int16_t(-1);
}
int16_t SnakeTargetSprite(int32_t snake)
{
    // A negative target is a countdown, not a sprite, so it is reported as -1.
    return snake >= 0 && snake < kMaxSnakes && SnakeList[snake].target >= 0 ? SnakeList[snake].target : int16_t(-1);
}
// snakeUsed is not saved. SnakeSaver::Load rebuilds it from the free stack.
static uint8_t snakeUsed[kMaxSnakes];

// Entry 0 belongs to the head, which tickSnake never swings.
static const uint8_t kAmplitudes[kSnakeSegments] = {0, 2, 4, 6, 7, 5, 6, 7};
enum : int16_t { kGroupCobrapow = 23 };

static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }
// Cosine is the sine table shifted a quarter of the 2048-unit circle (512).
static int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
static int32_t sine(int32_t a) { return sineTable[a & 2047]; }
static bool hittable(int32_t s) { return validSprite(s) && (sprites[s].flags & 0x0101); }
static bool liveSnake(int32_t n) { return n >= 0 && n < kMaxSnakes && snakeUsed[n]; }

void InitSnakes(void)
{
    // The stack starts full and pops take from its top, so the first snake built gets slot
    // kMaxSnakes - 1, which is 49.
    nSnakeFreeTop = kMaxSnakes;
    for (int32_t i = 0; i < kMaxSnakes; i++) {
        aSnakeFree[i] = int16_t(i);
        aSnakeOwner[i] = -1;
        snakeUsed[i] = 0;
        SnakeList[i] = SnakeRecord{};
    }
    for (int16_t &s : nPlayerSnake) s = 0;
    nSnakeCam = -1;
}

int32_t PopFreeSnake(void)
{
    // When the stack is empty, no slot is taken and the result is -1.
    if (nSnakeFreeTop <= 0) return -1;
    const int16_t n = aSnakeFree[--nSnakeFreeTop];
    snakeUsed[n] = 1;
    return n;
}

static void pushFreeSnake(int32_t n)
{
    snakeUsed[n] = 0;
    aSnakeFree[nSnakeFreeTop++] = int16_t(n);
}

void StepBackAlongAngle(int32_t *x, int32_t *y, int32_t angle)
{
    *x -= cosine(angle) >> 11;
    *y -= sine(angle) >> 11;
}

void ExplodeSnake(int32_t sprite, int32_t player)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    // The blast is the player's for the time it takes; the sprite's own owner comes back after.
    const int16_t savedOwner = s.owner;
    if (IsPlayer(player)) s.owner = PlayerList[player].sprite;
    // The blast does 400 damage while the player's weapon power is active, and 200 otherwise.
    const int32_t damage = IsPlayer(player) && nPlayerWeaponPower[player] > 0 ? 400 : 200;
    runlist_RadialDamage(sprite, damage, 10);
    // The radial damage can leave the sprite invalid. This check stops before the owner is
    // restored or the sprite is read again.
    if (!validSprite(sprite)) return;
    sprites[sprite].owner = savedOwner;
    BuildAnim(-1, kGroupCobrapow, 0, s.x, s.y, s.z, s.sectnum, 40, kAnimBright);
    AddFlash(s.sectnum, s.x, s.y, s.z, 128);
    StopSpriteSound(sprite);
}

// Releases a segment's run records and its sprite.
static void freeSegment(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    if (IsRunRecord(s.owner)) runlist_Remove(s.owner);
    if (IsRunRecord(s.tag - 1)) runlist_FreeRecord(s.tag - 1);
    mydeletesprite(sprite);
}

void DestroySnake(int32_t snake)
{
    if (!liveSnake(snake)) return;
    SnakeRecord &r = SnakeList[snake];
    // The main record is flagged dead before the segment sprites and their chains are released.
    if (IsRunRecord(r.mainRecord)) runlist_FlagDead(r.mainRecord);
    for (int32_t i = 0; i < kSnakeSegments; i++) {
        freeSegment(r.segments[i]);
        r.segments[i] = -1;
    }
    r.mainRecord = -1;
    pushFreeSnake(snake);
    // The camera is only released if this snake held it. The status refresh runs only with map
    // mode 0 and a hook installed.
    if (nSnakeCam == snake) {
        nSnakeCam = -1;
        if (nMapMode == 0 && playerServices.statusRefresh) playerServices.statusRefresh();
    }
}

int32_t SnakeFindTarget(int32_t snake)
{
    if (!liveSnake(snake)) return -1;
    SnakeRecord  &r = SnakeList[snake];
    const int32_t head = r.segments[0];
    if (!validSprite(head)) return -1;
    const SpriteRecord &h = sprites[head];
    const int32_t owner = aSnakeOwner[snake];
    const int32_t ownerSprite = IsPlayer(owner) ? PlayerList[owner].sprite : -1;
    int32_t best = -1, bestTurn = 2048;
    int32_t guard = 0;
    // Only the head's own sector is searched. The guard stops the walk after kMaxSprites steps
    // even if the list does not end.
    for (int32_t s = sectorSpriteHead[h.sectnum]; s >= 0 && guard < kMaxSprites; s = sectorSpriteNext[s], guard++) {
        const SpriteRecord &c = sprites[s];
        // A candidate needs statnum 90..149, one of the 0x0101 bits, no 0x8000 bit, and must not
        // be the owner's sprite.
        if (c.statnum < 90 || c.statnum > 149 || !(c.flags & 0x0101) || (c.flags & 0x8000) || s == ownerSprite)
            continue;
        // Turn is the head angle minus the bearing, masked to 0..2047, so 0 means dead ahead. With
        // a head angle of 100, a bearing of 90 gives 10, while a bearing of 110 gives 2038 and
        // ranks nearly last.
        const int32_t turn = (h.ang - AngleOfVector(Diff32(c.x, h.x), Diff32(c.y, h.y))) & 2047;
        if (turn < bestTurn) {
            bestTurn = turn;
            best = s;
        }
    }
    if (best >= 0) {
        r.target = int16_t(best);
        return best;
    }
    // Tics without a target count down; after about 25 the snake turns on its owner.
    r.target = int16_t(r.target - 1);
    if (r.target < -25) r.target = int16_t(ownerSprite);
    return r.target >= 0 ? r.target : -1;
}

int32_t BuildSnake(int32_t player, int32_t z)
{
    if (!IsPlayer(player) || !validSprite(PlayerList[player].sprite)) return -1;
    if (nSnakeFreeTop <= 0) return -1;
    const int32_t       ps = PlayerList[player].sprite;
    const SpriteRecord &p = sprites[ps];
    // The hitscan starts 2560 above the height the segments are placed at.
    const Vec3 from{p.x, p.y, p.z + (z - 1280) - 2560};
    HitInfo    hit{};
    clipHitscan(&from, p.sectnum, cosine(p.ang), sine(p.ang), 0, &hit, 0x1000040);
    int32_t distance = 0x7FFFFFFF;
    if (validSector(hit.sector)) {
        const int32_t dx = Diff32(hit.x, p.x), dy = Diff32(hit.y, p.y);
        // The squared length is computed in 64 bits and cut to 32. A negative result marks an
        // overflow and is clamped to the largest int32.
        int32_t sum = Low32(int64_t(dx) * dx + int64_t(dy) * dy);
        if (sum < 0) {
            OSD_Printf("%s %d: overflow\n", "BuildSnake", 161);
            sum = 0x7FFFFFFF;
        }
        distance = mathSqrt(uint32_t(sum));
    }
    // The limit is one sixteenth of sineTable[512]. When no sector was hit, the distance stays at
    // the maximum, so this branch is skipped.
    if (distance < (sineTable[512] >> 4)) {
        // Too close to swim: it goes off at the obstacle.
        int32_t x = hit.x, y = hit.y;
        StepBackAlongAngle(&x, &y, p.ang);
        // The temporary sprite exists only so ExplodeSnake has a position and sector. It is
        // deleted at once, and no snake slot is used.
        const int16_t temp = InsertGameSprite(hit.sector, kStatSnake);
        if (temp >= 0) {
            sprites[temp].x = x, sprites[temp].y = y, sprites[temp].z = hit.z;
            sprites[temp].owner = -1;
            ExplodeSnake(temp, player);
            mydeletesprite(temp);
        }
        return -1;
    }
    int32_t target = aPlayerInputs[player].aimTarget;
    // A hit sprite with statnum 90..199 replaces the aim input's target.
    if (validSprite(hit.sprite) && sprites[hit.sprite].statnum >= 90 && sprites[hit.sprite].statnum <= 199)
        target = hit.sprite;

    // All eight sprites or none.
    const int32_t headSector = validSector(nPlayerViewSector[player]) ? nPlayerViewSector[player] : p.sectnum;
    int16_t sprite[kSnakeSegments];
    for (int32_t i = 0; i < kSnakeSegments; i++) {
        // The body segments go into the head's sector, not the player's.
        sprite[i] = InsertGameSprite(i == 0 ? headSector : sprites[sprite[0]].sectnum, kStatSnake);
        if (sprite[i] < 0) {
            // If any insert fails, the sprites made so far are deleted and no slot is taken.
            for (int32_t j = 0; j < i; j++) mydeletesprite(sprite[j]);
            return -1;
        }
    }
    // This cannot fail, because the stack was checked as non-empty above and nothing in between
    // pops it.
    const int32_t snake = PopFreeSnake();
    SnakeRecord  &r = SnakeList[snake];
    r = SnakeRecord{};
    const int16_t tile = GetSeqPicnum(kSeqSnakbody, 0, 0);
    for (int32_t i = 0; i < kSnakeSegments; i++) {
        SpriteRecord &s = sprites[sprite[i]];
        s.x = p.x, s.y = p.y, s.z = p.z + (z - 1280);
        // The head scale is 32. Segment i gets 40 - 3i: 37 for segment 1, down to 19 for segment
        // 7.
        s.xscale = s.yscale = uint8_t(i == 0 ? 32 : 40 - 3 * i);
        s.picnum = tile;
        s.flags = 0;
        s.shade = -64;
        s.clipdist = 10;
        s.xoffset = s.yoffset = 0;
        s.ang = p.ang;
        s.xvel = s.yvel = s.zvel = 0;
        s.tag2 = 0;
        s.extra = -1;
        const int16_t chain = runlist_NewChain();
        s.tag = int16_t(chain + 1);
        // The segment's run value packs kind, snake and segment as kind << 16 | snake << 8 | i.
        // HandleSnake draws segment 0 as the head.
        s.owner = runlist_Insert(chain, (kRunKindSnake << 16) | (snake << 8) | i);
        r.segments[i] = sprite[i];
        r.amplitude[i] = kAmplitudes[i];
    }
    r.mainRecord = runlist_Insert(nMainRunList, (kRunKindSnake << 16) | snake);
    r.target = int16_t(target);
    r.spare = 1200;
    r.phase = 0;
    aSnakeOwner[snake] = int16_t(player);
    nPlayerSnake[player] = int16_t(snake);
    // The camera is taken only when no other snake holds it.
    if (bSnakeCam && nSnakeCam < 0) nSnakeCam = int16_t(snake);
    PlayProjectileStatic(kStaticCobra, sprite[0]);
    // The caller gets the last segment's sprite, not the head's.
    return sprite[kSnakeSegments - 1];
}

static void tickSnake(int32_t snake)
{
    SnakeRecord  &r = SnakeList[snake];
    const int32_t head = r.segments[0];
    if (!validSprite(head)) return;
    SpriteRecord &h = sprites[head];
    PlaySeqFrameSound(head, SeqBaseOfGroup[kSeqSnakehed], 0);
    int32_t move = 0, rise = 0;
    // A target that is no longer hittable is dropped, so the head flies straight this tick.
    if (r.target >= 0 && !hittable(r.target)) r.target = -1;
    if (r.target >= 0) {
        const int32_t z0 = h.z;
        // Rise is the head's z change this tick. Later segments tilt by a multiple of it.
        move = AngleChase(head, r.target, 1200, r.phase, 32);
        rise = Diff32(h.z, z0);
    } else {
        // Vertical motion follows sine(phase) >> 5, so straight flight bobs in time with the wave.
        move = MoveSpriteClipped(head, cosine(h.ang) * 600, sine(h.ang) * 600, sine(r.phase) >> 5, 0, 0, 0x1000040);
        SnakeFindTarget(snake);
    }
    // A nonzero move result ends the snake. The blast is credited to the owner, and the owner's
    // latest-snake entry is cleared.
    if (move != 0) {
        const int32_t owner = aSnakeOwner[snake];
        ExplodeSnake(head, owner);
        if (IsPlayer(owner)) nPlayerSnake[owner] = -1;
        aSnakeOwner[snake] = -1;
        DestroySnake(snake);
        return;
    }
    const int32_t g = h.ang, c = cosine(g), s = sine(g);
    const int32_t m = r.phase;
    // The phase advances 64 per tick, so one full wave takes 2048 / 64 = 32 ticks.
    r.phase = int16_t((r.phase + 64) & 2047);
    for (int32_t n = kSnakeSegments - 1; n >= 1; n--) {
        const int32_t seg = r.segments[n];
        if (!validSprite(seg)) continue;
        SpriteRecord &b = sprites[seg];
        // Each segment is first snapped onto the head, then moved back and sideways by a clipped
        // move, so walls can stop a segment short.
        b.x = h.x, b.y = h.y, b.z = h.z, b.ang = h.ang;
        if (b.sectnum != h.sectnum) ChangeSpriteSectorChecked(seg, h.sectnum);
        // Each segment is 128 phase units behind the previous one, so the wave runs along the
        // body. Segment 7 is at the raw phase and segment 1 is 768 units ahead.
        const int32_t swing = (sine(m + 128 * (7 - n)) * r.amplitude[n]) >> 9;
        const int32_t dx = -64 * (n + 1) * c + swing * -s;
        const int32_t dy = -64 * n * s - 64 * c + swing * c;
        // Segment 1 gets no vertical offset, and each later segment drops by one more rise than
        // the one before.
        MoveSpriteClipped(seg, dx, dy, -(n - 1) * rise, 0, 0, 0x1000040);
    }
}

void HandleSnake(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t value = RunRecords[record].value & 0xFFFF;
    switch (message & kMessageMask) {
    case kMessageTick:
        if (liveSnake(value)) tickSnake(value);
        return;
    case kMessageDraw: {
        const int32_t view = message & 0xFFFF;
        // For a segment's record, the low byte is the segment number, and 0 selects the head's
        // sequence group.
        const int32_t group = (value & 0xFF) == 0 ? kSeqSnakehed : kSeqSnakbody;
        PlotSequence(view, SeqBaseOfGroup[group], 0, 0);
        viewSprites[view].owner = -1;
        return;
    }
    default: return;
    }
}

// The full save's snake record: an int32 the snakes no longer keep (0), the free stack's top
// (4 bytes) and its entries, each player's latest snake, the records, and their owners. Which
// snakes are in use follows from the free stack.
namespace {

static_assert(sizeof(aSnakeFree) == 100 && sizeof(nPlayerSnake) == 16 && sizeof(SnakeList) == 1600 &&
              sizeof(aSnakeOwner) == 100, "the snake tables in the file");

struct SnakeSaver final : SaveParticipant {
    void Save() override
    {
        // The unused int32 is always written as 0.
        const int32_t spare = 0, top = nSnakeFreeTop;
        WriteSaveData(&spare, 4);
        WriteSaveData(&top, 4);
        WriteSaveData(aSnakeFree, sizeof aSnakeFree);
        WriteSaveData(nPlayerSnake, sizeof nPlayerSnake);
        WriteSaveData(SnakeList, sizeof SnakeList);
        WriteSaveData(aSnakeOwner, sizeof aSnakeOwner);
    }
    void Load() override
    {
        int32_t spare = 0, top = 0;
        ReadSaveData(&spare, 4);
        ReadSaveData(&top, 4);
        // The count is range-checked before the tables are read over the live ones.
        if (!SaveCheckRange(top, 0, kMaxSnakes, "snake free count")) return;
        ReadSaveData(aSnakeFree, sizeof aSnakeFree);
        ReadSaveData(nPlayerSnake, sizeof nPlayerSnake);
        ReadSaveData(SnakeList, sizeof SnakeList);
        ReadSaveData(aSnakeOwner, sizeof aSnakeOwner);
        if (!SaveCheckFreeStack(aSnakeFree, top, kMaxSnakes, "snake free stack")) return;
        nSnakeFreeTop = int16_t(top);
        for (int32_t p = 0; p < 8; p++)
            if (!SaveCheckField(nPlayerSnake[p], -1, kMaxSnakes - 1, "player", p, "snake")) return;
        for (int32_t i = 0; i < kMaxSnakes; i++) {
            const SnakeRecord &r = SnakeList[i];
            // A negative target counts the tics without one.
            if (!SaveCheckField(r.target, INT16_MIN, kMaxGameSprites - 1, "snake", i, "target") ||
                !SaveCheckRunField(r.mainRecord, "snake", i, "main record") ||
                !SaveCheckField(aSnakeOwner[i], -1, 7, "snake", i, "owner"))
                return;
            for (int32_t k = 0; k < kSnakeSegments; k++)
                if (!SaveCheckSpriteField(r.segments[k], true, "snake", i, "segment")) return;
        }
        for (int32_t i = 0; i < kMaxSnakes; i++) snakeUsed[i] = 1;
        // Everything is first marked in use, then each free-stack entry is cleared. With top = 48,
        // exactly two slots end up marked in use.
        for (int32_t i = 0; i < nSnakeFreeTop; i++) snakeUsed[aSnakeFree[i]] = 0;
    }
};

}  // namespace

SaveParticipant *NewSnakeSaver(void) { return new SnakeSaver; }
