// weaponfire.cpp: the weapon state machine run once per player tic: raising, the ready loop and
// its empty clicks, firing, reloading, the second stage, lowering and changing, the shots of
// every weapon and the ammunition they use, and the sword's close-range test.
#include "bullet.h"
#include "engine.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "gametic.h"
#include "geometry.h"
#include "hitscan.h"
#include "lighting.h"
#include "movement.h"
#include "osd.h"
#include "player.h"
#include "ra.h"
#include "runlist.h"
#include "sectortables.h"
#include "sequence.h"
#include "snake.h"
#include "sound.h"
#include "weapons.h"
#include "world.h"

// Advances each player's weapon by one or two sequence frames per call in UpdatePlayerWeapon,
// which plays the frame sounds, passes each sequence end to endOfSequence and fires on frames
// flagged kFrameAction. endOfSequence is the state machine: a pending weapon forces a lower and
// then a raise, ready either clicks when empty or starts firing, and the fire and second-stage
// states choose what comes next by weapon, clip and ammunition. fireShot spawns each weapon's shot
// and takes its ammunition, while the ravolt instead arms the player's ra through its striking
// field. The state lives in PlayerRecord's weapon, weaponState, weaponFrame and pendingWeapon
// fields, plus per-player clip and flamer counters.
int16_t nFlamerBurst[8];
// This counter cycles 0..14, one step per weapon frame, and empty clicks sound only at 0, so at
// most once every 15 frame steps.
int16_t nEmptyClickCounter;

enum : int32_t { kWeaponSword = 0, kWeaponPistol = 1, kWeaponM60 = 2, kWeaponFlamer = 3, kWeaponGrenade = 4,
                 kWeaponCobra = 5, kWeaponRavolt = 6, kWeaponMummy = 7 };

static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool underwater(int32_t sector) { return IsGameSector(sector) && (SectFlag[sector] & kSectUnderwater); }
static int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
static int32_t sine(int32_t a) { return sineTable[a & 2047]; }

// The mummy hands name ammunition type 7, which no player has: it reads as none.
static int32_t ammoOf(const PlayerRecord &p, int32_t type) { return type >= 0 && type < kAmmoTypes ? p.ammo[type] : 0; }
static int32_t weaponSequence(int32_t weapon, int32_t state)
{
    // Column 1 + state of a weapon's row holds the sequence offset within its group, and -1 means
    // that state has no sequence. For example, the sword in state 2 reads column 3.
    const int16_t column = WeaponTable[weapon][1 + state];
    if (column < 0) return -1;
    return SeqBaseOfGroup[WeaponTable[weapon][kWeaponColGroup]] + column;
}
// Enough ammunition for a shot, and a weapon that works where the player's eye is.
static bool canShoot(int32_t player, int32_t weapon, bool inWater)
{
    const PlayerRecord &p = PlayerList[player];
    // A weapon without the underwater column set cannot fire while the player's eye sector is
    // underwater.
    if (inWater && !WeaponTable[weapon][kWeaponColUnderwater]) return false;
    // A weapon whose per-shot cost is 0 passes whenever its ammunition count is not negative.
    return ammoOf(p, WeaponTable[weapon][kWeaponColAmmo]) >= WeaponTable[weapon][kWeaponColPerShot];
}

int32_t CanPlayerFire(int32_t player)
{
    if (!IsPlayer(player)) return 0;
    const int32_t w = PlayerList[player].weapon;
    if (w < 0 || w >= kWeaponCount) return 0;
    return canShoot(player, w, underwater(nPlayerViewSector[player])) ? 1 : 0;
}

void SetWeaponTableSwordSequences(void)
{
    // Columns 3 and 4 hold the sword's sequences for states 2 and 3.
    WeaponTable[0][3] = 3;
    WeaponTable[0][4] = 7;
}

int32_t CheckCloseRange(int32_t player, int32_t *x, int32_t *y, int32_t *z, int16_t *sector)
{
    if (!IsPlayer(player) || !validSprite(PlayerList[player].sprite)) return 0;
    const SpriteRecord &s = sprites[PlayerList[player].sprite];
    const Vec3 from{*x, *y, *z};
    HitInfo    hit{};
    // A negative hitscan result means no hit, and the position is left unchanged.
    if (clipHitscan(&from, *sector, cosine(s.ang), sine(s.ang), 0, &hit, 0x1000040) < 0) return 0;
    const int32_t dx = Diff32(hit.x, *x), dy = Diff32(hit.y, *y);
    int32_t sum = Low32(int64_t(dx) * dx + int64_t(dy) * dy);
    if (sum < 0) {
        OSD_Printf("%s %d: overflow\n", "CheckCloseRange", 376);
        sum = 0x7FFFFFFF;
    }
    // The point is moved to the hit only when the hit is nearer than sineTable[150] >> 3. A near
    // hit with neither a sprite nor a wall still moves the point but returns 0.
    if (IntSqrt(sum) >= (sineTable[150] >> 3)) return 0;
    *x = hit.x, *y = hit.y, *z = hit.z;
    *sector = hit.sector;
    if (hit.sprite >= 0) return 0xC000 | hit.sprite;
    if (hit.wall >= 0) return 0x8000 | hit.wall;
    return 0;
}

static void setState(PlayerRecord &p, int32_t state)
{
    p.weaponState = int16_t(state);
    p.weaponFrame = 0;
}

// The state after a shot or a second stage when Fire is let go or nothing is left to fire.
static int32_t stopState(int32_t weapon, bool inWater)
{
    // Weapons with a stop sequence use it, except underwater, where they go straight back to
    // ready.
    if (WeaponTable[weapon][1 + kWeaponStop] != -1) return inWater ? kWeaponReady : kWeaponStop;
    return kWeaponReady;
}

// The end of the current sequence. Returns false when the weapon is gone (lowered to none).
static bool endOfSequence(int32_t player, bool inWater)
{
    PlayerRecord &p = PlayerList[player];
    const int32_t w = p.weapon;
    const int32_t state = p.weaponState;
    // A pending weapon overrides everything else. The first sequence end starts lowering, and the
    // end of lowering swaps the weapon and raises the new one.
    if (p.pendingWeapon >= 0 && p.pendingWeapon < kWeaponCount) {
        if (state == kWeaponLower) {
            p.weapon = p.pendingWeapon;
            p.pendingWeapon = -1;
            setState(p, kWeaponRaise);
        } else {
            setState(p, kWeaponLower);
        }
        return true;
    }
    const bool more = p.fireHeld && canShoot(player, w, inWater);
    switch (state) {
    case kWeaponRaise:
        setState(p, kWeaponReady);
        ShowWeaponAmmo(player);
        return true;
    case kWeaponReady:
        p.weaponFrame = 0;
        if (!p.fireHeld) return true;
        if (!canShoot(player, w, inWater)) {
            if (nEmptyClickCounter == 0) PlayProjectileStatic(kStaticClick, p.sprite);
            return true;
        }
        // Without a target the ravolt stays ready. Otherwise the ra is reset to action 0 with
        // striking set, and its next tick moves it to appearing.
        if (w == kWeaponRavolt) {
            RaRecord &ra = RaList[player];
            if (ra.target < 0) return true;
            ra.action = 0;
            ra.frame = 0;
            ra.striking = 1;
        } else if (w == kWeaponGrenade) {
            BuildGrenade(player);
            // Grenade ammunition is taken here, when the throw starts, and fireShot skips
            // grenades.
            AddPlayerAmmo(player, 4, -1);
        } else if (w == kWeaponMummy) {
            StartPlayerMummyAttack(player);
        }
        setState(p, kWeaponFire);
        return true;
    case kWeaponFire:
    case 6:
    case 7:
    case 8:
        if (w == kWeaponPistol && nPlayerPistolClip[player] <= 0) {
            setState(p, kWeaponSecond);
            // An empty pistol clip goes to the second stage and reloads up to 6 rounds, or fewer
            // if fewer remain.
            nPlayerPistolClip[player] = int16_t(p.ammo[1] < 6 ? p.ammo[1] : 6);
        } else if (w == kWeaponGrenade) {
            // While Fire is held, the frame steps back one from the end. With 5 frames, frame 5
            // becomes 4 and then returns to 5, so the throw holds on its last frame.
            if (p.fireHeld) p.weaponFrame = int16_t(p.weaponFrame > 0 ? p.weaponFrame - 1 : 0);
            else setState(p, kWeaponSecond);
        } else if (w == kWeaponMummy) {
            setState(p, kWeaponRaise);
            p.weapon = p.weaponBeforeMummy;
            SetPlayerMummyForm(player, 0);
        } else if (more) {
            // Held fire repeats the fire state for the pistol and the M60. Other weapons go
            // through the second stage.
            setState(p, w == kWeaponPistol || w == kWeaponM60 ? kWeaponFire : kWeaponSecond);
        } else {
            setState(p, stopState(w, inWater));
        }
        return true;
    case kWeaponSecond:
    case 9:
    case 10:
    case 11:
        if (w == kWeaponMummy) {
            p.weapon = p.weaponBeforeMummy;
            setState(p, kWeaponRaise);
        } else if (w == kWeaponRavolt) {
            // Clearing striking here is what sends the ra to vanishing on its next tick.
            if (p.ammo[6] < 1) {
                PickBestWeapon(player);
                setState(p, kWeaponReady);
                RaList[player].striking = 0;
            } else if (!p.fireHeld) {
                setState(p, kWeaponReady);
                RaList[player].striking = 0;
            } else {
                setState(p, kWeaponSecond);
            }
        } else if (w == kWeaponM60) {
            // The M60 clip refills to its remaining ammunition, capped at 99.
            if (nPlayerM60Clip[player] <= 0) nPlayerM60Clip[player] = int16_t(p.ammo[2] > 99 ? 99 : p.ammo[2]);
            setState(p, kWeaponReady);
        } else if (w == kWeaponGrenade) {
            if (p.ammo[4] < 1) {
                PickBestWeapon(player);
                setState(p, kWeaponLower);
                // Lowering starts at the last frame index of the raise sequence, not at 0.
                const int32_t last = GetSeqFrameCount(int16_t(weaponSequence(w, kWeaponRaise))) - 1;
                p.weaponFrame = int16_t(last > 0 ? last : 0);
            } else {
                setState(p, kWeaponRaise);
            }
        } else if (more) {
            setState(p, kWeaponFire);
        } else {
            setState(p, stopState(w, inWater));
        }
        return true;
    case kWeaponStop:
        setState(p, kWeaponReady);
        return true;
    case kWeaponLower:
        // With no pending weapon, lowering ends with no weapon, and the false result stops
        // UpdatePlayerWeapon's frame loop.
        p.weapon = -1;
        setState(p, kWeaponRaise);
        ShowWeaponAmmo(player);
        return false;
    default:
        setState(p, kWeaponReady);
        return true;
    }
}

// The sword's swing: what it hits decides how the swing ends.
static void swordShot(int32_t player, int32_t zOffset, int32_t horizon, int32_t multiplier)
{
    PlayerRecord       &p = PlayerList[player];
    const int32_t       sprite = p.sprite;
    const SpriteRecord &s = sprites[sprite];
    // At horizon 92 the swing is at the eye offset, and each horizon unit moves it by 64.
    int32_t x = s.x, y = s.y, z = s.z + (92 - horizon) * 64 + zOffset;
    int16_t sector = s.sectnum;
    // The swing ends in state 6, 7 or 8 after fire, and in 9, 10 or 11 after the second stage. A
    // creature hit adds 1, and a wall or a sprite with flag 0x50 or statnum 141 adds 2.
    // endOfSequence treats these states like fire and second.
    int32_t next = p.weaponState == kWeaponFire ? 6 : 9;
    const int32_t damage = BulletInfoTable[0].damage * multiplier;
    const int32_t hit = CheckCloseRange(player, &x, &y, &z, &sector);
    bool poof = false;
    if ((hit & 0xC000) == 0xC000) {
        const int32_t h = hit & 0x3FFF;
        const int32_t st = sprites[h].statnum;
        if (st >= 91 && st <= 199 && st != 102 && st != 141) {
            runlist_DamageSprite(h, sprite, damage);
            next += 1;
        } else if ((sprites[h].flags & 0x50) || st == 141) {
            next += 2;
        } else {
            // Statnum 102 takes damage but still ends the swing like a miss, with a poof.
            if (st == 102) runlist_DamageSprite(h, sprite, damage);
            poof = true;
        }
    } else if ((hit & 0xC000) == 0x8000) {
        next += 2;
    }
    if (poof) BuildAnim(-1, kSeqPoof, 0, x, y, z, sector, 30, 0);
    setState(p, next);
}

// The shot of a frame flagged 0x80.
static void fireShot(int32_t player, bool inWater, int32_t multiplier)
{
    PlayerRecord &p = PlayerList[player];
    const int32_t sprite = p.sprite;
    SpriteRecord &s = sprites[sprite];
    const int32_t w = p.weapon;
    if (player == nLocalPlayerNum) nViewBob = nPrevViewBob = 512;
    const int32_t angle = s.ang;
    // The shot starts clipdist * 8 along the facing, scaled by the sine table.
    int32_t xOffset = Low32(int64_t(cosine(angle)) * s.clipdist * 8);
    int32_t yOffset = Low32(int64_t(sine(angle)) * s.clipdist * 8);
    const int32_t spread = WeaponTable[w][kWeaponColSpread];
    if (spread > 1) {
        // Odd values are negated. For example, with spread 4, tic 4 gives 105 & 3 = 1, which
        // becomes -1, and tic 5 gives 2. The offset is applied across the facing.
        int32_t e = (nGameTicCount + 101) & (spread - 1);
        if (e & 1) e = -e;
        xOffset += e * (-sine(angle) >> 11);
        yOffset += e * (cosine(angle) >> 11);
    }
    const bool swimming = p.action >= 10 && p.action <= 12;
    int32_t z = -(GetSpriteHeight(sprite) / 2);
    if (p.action >= 0 && p.action <= 5) z -= 1792;
    else if (swimming) z -= 2560;
    else z += 1024;
    const PlayerInput &in = aPlayerInputs[player];
    // This rounds the 16.16 horizon to the nearest whole value. At 92 the aim is 0.
    const int32_t horizon = (in.horizon + 0x8000) >> 16;
    const int32_t aim = 4 * horizon - 368;
    // A locked target is passed as its sprite plus 10000. Otherwise the aim slope is passed.
    const int32_t target = in.aimTarget >= 0 ? in.aimTarget + 10000 : aim;
    const int32_t type = WeaponTable[w][kWeaponColAmmo];

    switch (w) {
    case kWeaponSword: swordShot(player, z, horizon, multiplier); break;
    case kWeaponPistol: BuildBullet(sprite, type, xOffset, yOffset, z - aim, angle, target, multiplier); break;
    case kWeaponM60:
        nPlayerQuake[player] = 128;
        BuildBullet(sprite, type, xOffset, yOffset, z - aim, angle, target, multiplier);
        break;
    case kWeaponFlamer:
        if (inWater) {
            DoPlayerBubbles(player);
            setState(p, kWeaponReady);
            StopSpriteSound(sprite);
            break;
        }
        // After 50 consecutive flame shots the flamer is forced into the stop state. Releasing
        // Fire resets the count.
        if (++nFlamerBurst[player] > 50) {
            nFlamerBurst[player] = 0;
            setState(p, kWeaponStop);
        }
        z += swimming ? 768 : -2560;
        BuildBullet(sprite, type, xOffset, yOffset, z - aim, angle, target, multiplier);
        break;
    case kWeaponGrenade: ThrowGrenade(player, xOffset, yOffset, z - 2560, horizon - 92); break;
    case kWeaponCobra:
        BuildSnake(player, z);
        nPlayerQuake[player] = 512;
        playerDriftX[player] -= cosine(angle) * 512;
        playerDriftY[player] -= sine(angle) * 512;
        break;
    case kWeaponMummy:
        runlist_RadialDamage(sprite, BulletInfoTable[7].damage * multiplier, BulletInfoTable[7].radius);
        break;
    default: break;
    }

    // No ammunition is taken here for weapons above the ravolt, for the grenade (charged at the
    // throw), or for weapons whose per-shot cost is 0.
    if (w > kWeaponRavolt || w == kWeaponGrenade || WeaponTable[w][kWeaponColPerShot] == 0) return;
    AddPlayerAmmo(player, type, -1);
    if (w == kWeaponPistol) nPlayerPistolClip[player]--;
    if (w == kWeaponM60) nPlayerM60Clip[player]--;
    // Running dry switches to the best weapon. Otherwise an empty M60 clip goes to the second
    // stage, where it reloads.
    if (p.ammo[type] == 0) PickBestWeapon(player);
    else if (w == kWeaponM60 && nPlayerM60Clip[player] <= 0) setState(p, kWeaponSecond);
}

void UpdatePlayerWeapon(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    if (!validSprite(p.sprite)) return;
    // Saved games may hold anything: keep both values inside the table.
    if (p.weapon < -2) p.weapon = -2;
    if (p.weapon >= kWeaponCount) p.weapon = kWeaponCount - 1;
    if (p.weaponState < 0 || p.weaponState > 11) p.weaponState = 0;
    if (p.pendingWeapon >= kWeaponCount) p.pendingWeapon = -1;
    const bool inWater = underwater(nPlayerViewSector[player]);
    // Underwater, the weapon runs only on even tics, which halves its speed.
    if (inWater && (nGameTicCount & 1)) return;
    if (++nWeaponOverlayFrame >= nWeaponOverlayFrames) nWeaponOverlayFrame = 0;
    if (!p.fireHeld) nFlamerBurst[player] = 0;
    if (p.weapon < -1) {
        if (p.pendingWeapon < 0) return;
        p.weapon = p.pendingWeapon;
        p.pendingWeapon = -1;
        setState(p, kWeaponRaise);
        return;
    }
    if (p.weapon < 0) return;   // no weapon: nothing to run

    // Weapon power runs two frame steps per tic and also doubles the shot multiplier.
    const int32_t steps = nPlayerWeaponPower[player] > 0 ? 2 : 1;
    for (int32_t step = 0; step < steps && p.weapon >= 0; step++) {
        int32_t seq = weaponSequence(p.weapon, p.weaponState);
        PlaySeqFrameSound(p.sprite, int16_t(seq), p.weaponFrame);
        p.weaponFrame++;
        if (++nEmptyClickCounter > 14) nEmptyClickCounter = 0;
        if (p.weaponFrame >= GetSeqFrameCount(int16_t(seq))) {
            // The loop stops once the weapon is lowered to none, so no later step reads a sequence
            // for weapon -1.
            if (!endOfSequence(player, inWater) || p.weapon < 0) break;
            seq = weaponSequence(p.weapon, p.weaponState);
        }
        const int16_t flags = GetFrameFlags(int16_t(seq), p.weaponFrame);
        // Bright frames flash the sector and, for the local player, the view. Underwater, this
        // happens only for the ravolt.
        if ((flags & kFrameBright) && (!inWater || p.weapon == kWeaponRavolt)) {
            const SpriteRecord &s = sprites[p.sprite];
            AddFlash(s.sectnum, s.x, s.y, s.z, 0);
            if (player == nLocalPlayerNum && playerServices.viewFlash) playerServices.viewFlash(-512);
        }
        if (flags & kFrameAction) fireShot(player, inWater, steps);
    }
}
