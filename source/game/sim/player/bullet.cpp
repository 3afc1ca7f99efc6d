// bullet.cpp: bullets of every type: the table, building a shot, its flight or hitscan, homing,
// the flame's growth, impacts, hits on sprites and blasts.
#include "bullet.h"

#include "engine.h"
#include "gameanim.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "hitscan.h"
#include "lighting.h"
#include "move.h"
#include "player.h"
#include "ra.h"
#include "snake.h"
#include "random.h"
#include "runlist.h"
#include "savechecks.h"
#include "savefields.h"
#include "sectortables.h"
#include "sequence.h"
#include "sound.h"
#include "sprite.h"
#include "weapons.h"
#include "worldhooks.h"
#include "world.h"

// The speeds of the instant rows do not fit the record's 16 bits; the table keeps them whole.
const BulletInfo BulletInfoTable[kBulletTypes] = {
    {25, 1, 20, -1, -1, 13, 0, 0, -1},          // sword
    {25, -1, 65000, -1, 31, 73, 0, 0, -1},      // pistol
    {15, -1, 60000, -1, 31, 73, 0, 0, -1},      // M-60
    {5, 15, 2000, -1, 14, 38, 4, 5, 3},         // flamer
    {250, 100, 2000, -1, 33, 34, 4, 20, -1},    // grenade
    {200, -1, 2000, -1, 20, 23, 4, 10, -1},     // cobra
    {200, -1, 60000, 68, 68, -1, -1, 0, -1},    // ravolt
    {300, 1, 0, -1, -1, -1, 0, 50, -1},         // mummy hands
    {18, -1, 2000, -1, 18, 29, 4, 0, -1},
    {20, -1, 2000, 37, 11, 30, 4, 0, -1},
    {25, -1, 3000, -1, 44, 36, 4, 15, 90},
    {30, -1, 1000, -1, 52, 53, 4, 20, 48},
    {20, -1, 3500, -1, 54, 55, 4, 30, -1},
    {10, -1, 5000, -1, 57, 76, 4, 0, -1},
    {40, -1, 1500, -1, 63, 38, 4, 10, 40},
    {20, -1, 2000, -1, 60, 12, 0, 0, -1},       // arrow
    {5, -1, 60000, -1, 31, 76, 0, 0, -1},
};

// BulletFree is a stack of free indices into BulletList; its top is nBulletsFree - 1.
BulletRecord BulletList[kMaxBullets];
int16_t      BulletFree[kMaxBullets], nBulletsFree;
// Instant-type bullets keep their target sprite here. Slower bullets keep theirs in
// BulletRecord::target, as SetBulletTarget shows.
int16_t      aBulletTarget[kMaxBullets];
// The point, sector, wall and sprite of the last instant hit, written by advanceInstant.
int32_t      nLastBulletHitX, nLastBulletHitY, nLastBulletHitZ;
int16_t      nLastBulletHitSector = -1, nLastBulletHitWall = -1, nLastBulletHitSprite = -1;
// Holds the bullet type only while runlist_RadialDamage runs inside blast; at all other times it
// is -1.
int16_t      nRadialBullet = -1;
// A record in flight (the free stack alone cannot tell a stray index from a live one).
static uint8_t bulletUsed[kMaxBullets];

constexpr int16_t kEnergyBlockWallTile = 3604;
enum : int16_t { kGroupPoof = 12, kGroupBloodhit = 39, kGroupSmoke = 45 };

// A sprite whose status is kMaxStatus or above fails this check as well as one out of range.
static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }
static bool underwater(int32_t sector) { return IsGameSector(sector) && (SectFlag[sector] & kSectUnderwater); }
static int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
static int32_t sine(int32_t a) { return sineTable[a & 2047]; }
// A sprite counts as a target when either flag bit 0x0001 or 0x0100 is set.
static bool hittable(int32_t s) { return validSprite(s) && (sprites[s].flags & 0x0101); }
// A speed at or above kInstantSpeed sends the bullet down the hitscan path of advanceInstant
// instead of a clipped flight.
static bool instantType(int32_t type) { return BulletInfoTable[type].speed >= kInstantSpeed; }
// Any multiplier of 2 or more doubles the damage; 0 and 1 leave it as it is.
static int32_t scaled(int32_t damage, int32_t multiplier) { return multiplier >= 2 ? damage * 2 : damage; }

void PlayProjectileStatic(int32_t staticSound, int32_t sprite)
{
    // The player service takes the sound when set; otherwise PlayStaticAtSprite plays it.
    if (playerServices.playStaticSound) playerServices.playStaticSound(staticSound, sprite);
    else PlayStaticAtSprite(staticSound, sprite);
}

// The stack is filled 0 to kMaxBullets - 1, so the first pop returns the highest index.
void InitBullets(void)
{
    nBulletsFree = kMaxBullets;
    for (int32_t i = 0; i < kMaxBullets; i++) {
        BulletFree[i] = int16_t(i);
        aBulletTarget[i] = -1;
        bulletUsed[i] = 0;
        BulletList[i] = BulletRecord{};
    }
    nLastBulletHitX = nLastBulletHitY = nLastBulletHitZ = 0;
    nLastBulletHitSector = nLastBulletHitWall = nLastBulletHitSprite = -1;
}

int32_t PopFreeBullet(void)
{
    // Pops from the top and returns -1 when the stack is empty. Marking the record used is what
    // lets liveBullet accept it.
    if (nBulletsFree <= 0) return -1;
    const int16_t b = BulletFree[--nBulletsFree];
    bulletUsed[b] = 1;
    return b;
}

static void pushFreeBullet(int32_t b)
{
    // The target is cleared so a reused record starts with none. A record must go back only once:
    // DestroyBullet guards this with liveBullet, and BuildBullet pushes only the record it just
    // popped.
    bulletUsed[b] = 0;
    aBulletTarget[b] = -1;
    BulletFree[nBulletsFree++] = int16_t(b);
}

static bool liveBullet(int32_t b) { return b >= 0 && b < kMaxBullets && bulletUsed[b]; }

void SetBulletTarget(int32_t bullet, int32_t sprite)
{
    if (!liveBullet(bullet)) return;
    if (instantType(BulletList[bullet].type)) aBulletTarget[bullet] = int16_t(sprite);
    else BulletList[bullet].target = int16_t(sprite);
}

void DestroyBullet(int32_t bullet)
{
    if (!liveBullet(bullet)) return;
    BulletRecord &b = BulletList[bullet];
    // The main run record is only flagged dead while the chain record is removed. The sprite's tag
    // holds its chain plus one (set in BuildBullet), so tag - 1 frees that run record before the
    // sprite is deleted.
    if (IsRunRecord(b.mainRecord)) runlist_FlagDead(b.mainRecord);
    if (IsRunRecord(b.chainRecord)) runlist_Remove(b.chainRecord);
    if (validSprite(b.sprite)) {
        if (IsRunRecord(sprites[b.sprite].tag - 1)) runlist_FreeRecord(sprites[b.sprite].tag - 1);
        StopSpriteSound(b.sprite);
        mydeletesprite(b.sprite);
    }
    // The links are reset before the record returns to the free stack, so a second destroy fails
    // liveBullet and does nothing.
    b.sprite = b.chainRecord = b.mainRecord = -1;
    pushFreeBullet(bullet);
}

static void impactAnim(const BulletRecord &b, int32_t x, int32_t y, int32_t z, int32_t sector)
{
    const BulletInfo &info = BulletInfoTable[b.type];
    // A negative impact group means no animation. The bright bit of the type's flags is passed on
    // to the animation.
    if (info.impactGroup >= 0) BuildAnim(-1, info.impactGroup, 0, x, y, z, sector, 40, info.flags & kAnimBright);
}

void BulletHitsSprite(const BulletRecord *bullet, int32_t shooter, int32_t hit, int32_t x, int32_t y, int32_t z,
                      int32_t sector)
{
    if (!bullet || bullet->type < 0 || bullet->type >= kBulletTypes || !validSprite(hit)) return;
    const BulletRecord &b = *bullet;
    const BulletInfo   &info = BulletInfoTable[b.type];
    const int32_t       t = b.type;
    const int32_t       s = sprites[hit].statnum;
    const int32_t       angle = validSprite(b.sprite) ? sprites[b.sprite].ang : 0;
    // big means status above 107 or exactly 98. The flamer does nothing to these, and type 14
    // gives them no push.
    const bool big = s > 107 || s == 98;
    const bool plain = t == 1 || t == 2 || t == 8 || t == 9 || t == 12 || t == 13 || t == 15 || t == 16 ||
                       (t == 14 && !big);
    // The flamer deals no direct damage. Each hit adds one to tag2, the fifteenth hit sets the
    // sprite on fire, and only one hit in four shows the impact.
    if (t == 3) {
        if (big) return;
        SpriteRecord &h = sprites[hit];
        h.tag2 = int16_t(h.tag2 + 1);
        if (h.tag2 == 15) SetSpriteOnFire(hit);
        if (RandomBits(2) != 0) return;
        impactAnim(b, x, y, z, sector);
        return;
    }
    if (plain) {
        SpriteRecord &h = sprites[hit];
        if (s == 98) {
            // Thrown: the magnitudes wrap at 16 bits as the sprite's fields hold them.
            const int32_t a = angle + 256 - RandomBits(9);
            h.xvel = int16_t(2 * cosine(a));
            h.yvel = int16_t(2 * sine(a));
            h.zvel = int16_t(-(RandomBits(3) + 1) * 256);
        } else if (s >= 1 && s <= 97) {
            const int16_t ox = h.xvel, oy = h.yvel;
            h.xvel = int16_t(cosine(angle) >> 2);
            h.yvel = int16_t(sine(angle) >> 2);
            MoveByVelocity(hit);
            if (validSprite(hit)) sprites[hit].xvel = ox, sprites[hit].yvel = oy;
        }
    }
    // Damage comes after any push, from the bullet's shooter, doubled by a multiplier of 2 or
    // more.
    runlist_DamageSprite(hit, shooter, scaled(info.damage, b.multiplier));
    // In these status ranges the hit shows blood, plus the bullet's own impact for types above the
    // flamer, since type 3 has already returned. Status 97 shows nothing; 98, 102, 141 and 152
    // show a poof; any other status shows the impact.
    if ((s >= 91 && s <= 96) || (s >= 99 && s <= 101) || (s >= 103 && s <= 140) || (s >= 142 && s <= 151) ||
        (s >= 153 && s <= 198)) {
        BuildAnim(-1, kGroupBloodhit, 0, x, y, z, sector, 40, 0);
        if (t >= 3) impactAnim(b, x, y, z, sector);
    } else if (s == 97) {
    } else if (s == 98 || s == 102 || s == 141 || s == 152) {
        BuildAnim(-1, kGroupPoof, 0, x, y, z, sector, 40, 0);
    } else {
        impactAnim(b, x, y, z, sector);
    }
}

// The impact at a wall, floor or ceiling: an energy block's wall passes the damage on; the
// animation one step back from the point; the blast.
static void wallImpact(int32_t bullet, int32_t hitCode, int32_t x, int32_t y, int32_t z, int32_t sector)
{
    BulletRecord     &b = BulletList[bullet];
    const BulletInfo &info = BulletInfoTable[b.type];
    // The bullet's sprite must still exist here, so every caller runs this before DestroyBullet.
    const int32_t     angle = sprites[b.sprite].ang;
    if ((hitCode & 0xC000) == 0x8000) {
        const int32_t w = hitCode & 0x3FFF;
        // The energy block's sprite is kept in the extra field of the sector behind the wall. It
        // takes the bullet's damage, with the wall's normal angle passed where a shooter would go.
        if (w < wallCount && walls[w].picnum == kEnergyBlockWallTile && validSector(walls[w].nextsector)) {
            const int32_t block = sectors[walls[w].nextsector].extra;
            if (validSprite(block)) runlist_DamageSprite(block, GetWallNormal(w), scaled(info.damage, b.multiplier));
        }
    }
    if (!validSector(sector)) return;
    // The point is stepped back against the flight by the cosine and sine shifted right 11, so the
    // animation sits in front of the surface.
    x -= cosine(angle) >> 11;
    y -= sine(angle) >> 11;
    // Drawn in a fixed order: the flame's one-in-four first, then the height's size, then its sign.
    bool show = true;
    if (b.type == 3) show = RandomBits(2) == 0;
    if (show) {
        // dz runs from -2040 to 2040 in steps of 8.
        int32_t dz = RandomBits(8) * 8;
        if (RandomBit()) dz = -dz;
        impactAnim(b, x, y, z + dz, sector);
    }
}

static void blast(int32_t bullet)
{
    const BulletRecord &b = BulletList[bullet];
    const BulletInfo   &info = BulletInfoTable[b.type];
    // A radius of 0 means the type has no blast and no flash.
    if (info.radius == 0) return;
    // Objects read the kind of the blast that reaches them; other blasts carry none.
    nRadialBullet = int16_t(b.type);
    runlist_RadialDamage(b.sprite, scaled(info.damage, b.multiplier), info.radius);
    nRadialBullet = -1;
    const SpriteRecord &s = sprites[b.sprite];
    AddFlash(s.sectnum, s.x, s.y, s.z, 128);
}

static void moveToPoint(int32_t sprite, int32_t x, int32_t y, int32_t z, int32_t sector)
{
    SpriteRecord &s = sprites[sprite];
    s.x = x, s.y = y, s.z = z;
    // The sector changes only when it is valid and differs from the sprite's own.
    if (validSector(sector) && s.sectnum != sector) ChangeSpriteSectorChecked(sprite, sector);
}

// A hit on a sprite; hitWall is the wall hit as well (-1 none). Ends the bullet.
static int32_t spriteHit(int32_t bullet, int32_t hitCode, int32_t hitSprite, int32_t hitWall, int32_t x, int32_t y,
                         int32_t z, int32_t sector)
{
    BulletRecord &b = BulletList[bullet];
    SpriteRecord &bs = sprites[b.sprite];
    const int32_t shooter = bs.owner;
    // A bullet with palette 5 that hits a player not yet in mummy form turns the player into one
    // and switches to weapon 7 instead of doing damage.
    if (validSprite(hitSprite)) {
        const int32_t player = sprites[hitSprite].statnum == 100 ? runlist_ObjectOfSprite(hitSprite) : -1;
        if (bs.pal == 5 && IsPlayer(player) && PlayerList[player].mummyForm == 0) {
            PlayerList[player].mummyForm = 1;
            ChangePlayerWeapon(player, 7);
        } else {
            BulletHitsSprite(&b, shooter, hitSprite, x, y, z, sector);
        }
    }
    // Without a valid sector the bullet is destroyed with no impact, move or blast.
    if (validSector(sector)) {
        if (hitWall >= 0) {
            wallImpact(bullet, 0x8000 | hitWall, x, y, z, sector);
        } else {
            moveToPoint(b.sprite, x, y, z, sector);
        }
        blast(bullet);
    }
    DestroyBullet(bullet);
    // A hit code of 0 is turned into 1, so callers always see a nonzero result for a bullet that
    // has ended.
    return hitCode ? hitCode : 1;
}

static int32_t advanceInstant(int32_t bullet)
{
    BulletRecord &b = BulletList[bullet];
    SpriteRecord &s = sprites[b.sprite];
    const int32_t target = aBulletTarget[bullet];
    // A stored target is struck at once at its middle height, z minus half its height, with no
    // trace.
    if (validSprite(target)) {
        const SpriteRecord &t = sprites[target];
        const int32_t tz = t.z - (GetSpriteHeight(target) >> 1);
        nLastBulletHitX = t.x, nLastBulletHitY = t.y, nLastBulletHitZ = tz;
        nLastBulletHitSector = t.sectnum, nLastBulletHitWall = -1, nLastBulletHitSprite = int16_t(target);
        return spriteHit(bullet, 0xC000 | target, target, -1, t.x, t.y, tz, t.sectnum);
    }
    const Vec3 pos{s.x, s.y, s.z};
    HitInfo    hit{};
    // b.target here holds the aim value BuildBullet got (below 10000). Negated and times 512, it
    // becomes the trace's vertical slope; 0 traces level.
    clipHitscan(&pos, s.sectnum, cosine(s.ang), sine(s.ang), Low32(int64_t(-b.target) * 512), &hit, 0x1000040);
    nLastBulletHitX = hit.x, nLastBulletHitY = hit.y, nLastBulletHitZ = hit.z;
    nLastBulletHitSector = hit.sector, nLastBulletHitWall = hit.wall, nLastBulletHitSprite = hit.sprite;
    if (hit.sprite >= 0) return spriteHit(bullet, 0xC000 | hit.sprite, hit.sprite, -1, hit.x, hit.y, hit.z, hit.sector);
    if (hit.wall >= 0) {
        const int32_t code = 0x8000 | hit.wall;
        wallImpact(bullet, code, hit.x, hit.y, hit.z, hit.sector);
        blast(bullet);
        DestroyBullet(bullet);
        return code;
    }
    // A floor or ceiling hit splashes when the linked sector below is water or the sector has a
    // sunk floor; otherwise the impact animation shows. Either way there is no blast, and 0x4000
    // with the sector's low 14 bits is returned.
    if (validSector(hit.sector)) {
        const int32_t below = IsGameSector(hit.sector) ? SectBelow[hit.sector] : -1;
        if ((validSector(below) && underwater(below)) || (IsGameSector(hit.sector) && SectDepth[hit.sector])) {
            moveToPoint(b.sprite, hit.x, hit.y, hit.z, hit.sector);
            BuildSplash(b.sprite, hit.sector);
        } else {
            impactAnim(b, hit.x, hit.y, hit.z, hit.sector);
        }
    }
    DestroyBullet(bullet);
    return 0x4000 | (hit.sector & 0x3FFF);
}

// The flame grows, then shrinks, rises and darkens, and turns to smoke.
static void growFlame(BulletRecord &b, SpriteRecord &s)
{
    // lifetime counts down once a tick in HandleBullet. Above 7 the flame widens by 4 a tick. From
    // 7 down it narrows by 1, stretches by 8 and rises as zvel falls by 200. It also darkens by 35
    // while shade is 89 or less, which keeps it within int8 (89 + 35 = 124).
    if (b.lifetime > 7) {
        s.xscale = uint8_t(s.xscale + 4);
        s.yscale = uint8_t(s.yscale + 4);
    } else {
        s.xscale = uint8_t(s.xscale - 1);
        s.yscale = uint8_t(s.yscale + 8);
        b.zvel -= 200;
        if (s.shade <= 89) s.shade = int8_t(s.shade + 35);
    }
    // At lifetime 3 the record switches to the smoke group at size 40, full brightness, 512 lower.
    if (b.lifetime == 3) {
        b.group = kGroupSmoke;
        s.xscale = s.yscale = 40;
        s.shade = 0;
        s.z += 512;
    }
}

int32_t AdvanceBullet(int32_t bullet)
{
    // A return of 1 means the bullet has ended, which is also what BuildBullet checks.
    if (!liveBullet(bullet)) return 1;
    BulletRecord &b = BulletList[bullet];
    if (!validSprite(b.sprite) || b.type < 0 || b.type >= kBulletTypes) {
        DestroyBullet(bullet);
        return 1;
    }
    if (instantType(b.type)) return advanceInstant(bullet);

    SpriteRecord &s = sprites[b.sprite];
    // Read before the move, so a bullet that crosses a water surface in either direction can be
    // ended silently below.
    const bool wasUnder = underwater(s.sectnum);
    int32_t r;
    // A target that can no longer be hit is dropped, and the bullet flies straight on its
    // velocity.
    if (b.target >= 0 && !hittable(b.target)) b.target = -1;
    if (b.type == 3) growFlame(b, s);
    if (b.target >= 0) {
        r = AngleChase(b.sprite, b.target, b.speed, 0, 16);
    } else {
        // Half the sprite's clipdist is both the clip distance and the highest step up.
        r = MoveSpriteClipped(b.sprite, b.xvel, b.yvel, b.zvel, s.clipdist >> 1, s.clipdist >> 1, 0x1000040);
    }
    if (!validSprite(b.sprite)) {
        DestroyBullet(bullet);
        return 1;
    }
    if (r == 0) {
        if (underwater(s.sectnum) != wasUnder) {
            DestroyBullet(bullet);
            return 1;
        }
        // A free move lights the sector around all types but the flamer (3) and the arrow (15),
        // and sets palette 1 unless it is 5.
        if (b.type != 3 && b.type != 15) {
            AddFlash(s.sectnum, s.x, s.y, s.z, 0);
            if (s.pal != 5) s.pal = 1;
        }
        return 0;
    }
    if ((r & 0xC000) == 0xC000) return spriteHit(bullet, r, r & 0x3FFF, -1, s.x, s.y, s.z, s.sectnum);
    // A wall hit, or the ceiling or floor bits, gives the impact, the blast and the end of the
    // bullet, all at its current position.
    if ((r & 0xC000) == 0x8000 || (r & 0x30000)) {
        wallImpact(bullet, r, s.x, s.y, s.z, s.sectnum);
        blast(bullet);
        DestroyBullet(bullet);
        return r;
    }
    // Any other code (a sector part of the move's result) ends the bullet where it is.
    DestroyBullet(bullet);
    return r;
}

void (*bulletFiredObserver)(int32_t sprite, int32_t type, int32_t angle, int32_t target);

int32_t BuildBullet(int32_t sprite, int32_t type, int32_t, int32_t, int32_t zOffset, int32_t angle, int32_t target,
                    int32_t multiplier)
{
    // The observer sees every call, including ones rejected just below.
    if (bulletFiredObserver) bulletFiredObserver(sprite, type, angle, target);
    if (type < 0 || type >= kBulletTypes || !validSprite(sprite)) return -1;
    const BulletInfo &info = BulletInfoTable[type];
    SpriteRecord     &shooter = sprites[sprite];
    angle &= 2047;
    // An instant shot at something that can be hit strikes it at once.
    if (info.speed >= kInstantSpeed && target >= 10000) {
        const int32_t t = target - 10000;
        if (hittable(t)) {
            // A throwaway sprite carries position, angle and owner, because BulletHitsSprite reads
            // the angle through carrier.sprite. It is deleted at once, no bullet record is used,
            // and -1 is returned.
            const int16_t temp = InsertGameSprite(shooter.sectnum, kStatBullet);
            if (temp < 0) return -1;
            sprites[temp].x = shooter.x, sprites[temp].y = shooter.y, sprites[temp].z = shooter.z;
            sprites[temp].ang = int16_t(angle);
            sprites[temp].owner = int16_t(sprite);
            BulletRecord carrier{};
            carrier.type = int16_t(type);
            carrier.multiplier = uint8_t(multiplier);
            carrier.sprite = temp;
            const SpriteRecord &ts = sprites[t];
            BulletHitsSprite(&carrier, sprite, t, ts.x, ts.y, ts.z - (GetSpriteHeight(t) >> 1), ts.sectnum);
            mydeletesprite(temp);
            return -1;
        }
        // A target that can't be hit falls back to level aim, 0.
        target = 0;
    }
    const int32_t bullet = PopFreeBullet();
    if (bullet < 0) return -1;
    const int32_t player = shooter.statnum == 100 ? runlist_ObjectOfSprite(sprite) : -1;
    // A player's shot starts in the player's view sector when that sector is valid.
    int32_t sector = IsPlayer(player) && validSector(nPlayerViewSector[player]) ? nPlayerViewSector[player]
                                                                                : shooter.sectnum;
    const int16_t bs = InsertGameSprite(sector, kStatBullet);
    if (bs < 0) {
        pushFreeBullet(bullet);
        return -1;
    }
    SpriteRecord &s = sprites[bs];
    s.x = shooter.x, s.y = shooter.y, s.z = shooter.z;
    s.flags = 0;
    s.shade = -64;
    s.pal = uint8_t(info.flags & 4);
    s.clipdist = 25;
    s.xscale = s.yscale = uint8_t(info.size == -1 ? 30 : info.size);
    s.xoffset = s.yoffset = 0;
    s.ang = int16_t(angle);
    s.xvel = s.yvel = s.zvel = 0;
    s.owner = int16_t(sprite);
    const int16_t chain = runlist_NewChain();
    // The tag stores the chain plus one; DestroyBullet frees tag - 1.
    s.tag = int16_t(chain + 1);
    s.tag2 = 0;
    s.extra = -1;

    BulletRecord &b = BulletList[bullet];
    b = BulletRecord{};
    b.sprite = bs;
    b.type = int16_t(type);
    b.frame = 0;
    b.lifetime = info.lifetime;
    b.multiplier = uint8_t(multiplier);
    b.target = -1;
    // The start group plays first, and HandleBullet switches to the flight group when its frames
    // run out. With no start group, flight begins at once and startDone is already set.
    if (info.startGroup >= 0) {
        b.group = info.startGroup;
    } else {
        b.group = info.flightGroup;
        b.startDone = 1;
    }
    s.picnum = b.group >= 0 ? GetSeqPicnum(b.group, 0, 0) : 0;
    if (b.group == kSeqBullet) s.flags |= 0x8000;
    // A run value is the kind in the high 16 bits and the bullet index in the low 16, which
    // HandleBullet reads back.
    b.chainRecord = runlist_Insert(chain, (kRunKindBullet << 16) | bullet);
    b.mainRecord = runlist_Insert(nMainRunList, (kRunKindBullet << 16) | bullet);

    // Above the ceiling the shot climbs through the water surfaces linked above.
    int32_t z = shooter.z + (zOffset == -1 ? -((GetSpriteHeight(sprite) * 3) >> 2) : zOffset);
    // While z is above the ceiling, the sprite moves to the linked sector above. Where there is
    // none, z is clamped to the ceiling; the guard bounds a looping chain.
    for (int32_t guard = 0; guard < kMaxGameSectors && validSector(s.sectnum) && z < sectors[s.sectnum].ceilingz;
         guard++) {
        const int32_t above = IsGameSector(s.sectnum) ? SectAbove[s.sectnum] : -1;
        if (!validSector(above)) {
            z = sectors[s.sectnum].ceilingz;
            break;
        }
        ChangeSpriteSectorChecked(bs, above);
    }
    s.z = z;

    const int32_t speed = info.speed;
    int32_t vz = 0;
    if (target < 10000) {
        // The aim value is used as an angle: vz is speed times minus its sine, shifted right 11.
        vz = Low32(int64_t(speed) * -sine(target)) >> 11;
        if (info.speed >= kInstantSpeed) b.target = int16_t(target);
    } else if (speed <= kInstantSpeed) {
        const int32_t t = target - 10000;
        if (validSprite(t)) {
            const SpriteRecord &ts = sprites[t];
            int32_t tx = ts.x, ty = ts.y;
            // Only shooters whose status is not 100 lead their target. A status 100 target is led
            // by 15 times its player's move, and any other by 5/16 of its velocity.
            const bool creature = shooter.statnum != 100;
            if (creature) {
                const int32_t tp = ts.statnum == 100 ? runlist_ObjectOfSprite(t) : -1;
                if (IsPlayer(tp)) {
                    tx += 15 * nPlayerMoveX[tp];
                    ty += 15 * nPlayerMoveY[tp];
                } else {
                    tx += (ts.xvel * 5) >> 4;
                    ty += (ts.yvel * 5) >> 4;
                }
            }
            const int32_t dx = Diff32(tx, s.x), dy = Diff32(ty, s.y);
            const int32_t h = GetSpriteHeight(t);
            const int32_t aimZ = ts.statnum == 100 ? ts.z - ((h * 3) >> 2) : ts.z - (h >> 1);
            s.ang = int16_t(AngleOfVector(dx, dy));
            if (creature) shooter.ang = s.ang;
            const int32_t dist = IntSqrt(Low32(int64_t(dx) * dx + int64_t(dy) * dy));
            // vz is the height gap times speed over the flat distance. The z and flat steps are
            // then both taken >>3 below, so the bullet reaches the aim height as it covers the
            // distance. The squared distance wraps at 32 bits before the root.
            vz = dist ? Low32(int64_t(Diff32(aimZ, z)) * speed) / dist : 0;
        }
    } else if (validSprite(target - 10000)) {
        aBulletTarget[bullet] = int16_t(target - 10000);
    }

    // Out of the shooter first; an instant shot is resolved there and then.
    b.xvel = Low32(int64_t(shooter.clipdist) * 4 * cosine(s.ang));
    b.yvel = Low32(int64_t(shooter.clipdist) * 4 * sine(s.ang));
    b.zvel = 0;
    if (AdvanceBullet(bullet) != 0) return -1;
    // Flight velocity is speed times the cosine and sine shifted right 3; zvel is vz shifted right
    // 3.
    b.xvel = Low32(int64_t(speed) * (cosine(s.ang) >> 3));
    b.yvel = Low32(int64_t(speed) * (sine(s.ang) >> 3));
    b.zvel = vz >> 3;
    b.speed = int16_t(speed);
    // The bullet sprite is returned in the low 16 bits and the bullet index in the high 16.
    return bs | (bullet << 16);
}

void HandleBullet(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t bullet = RunRecords[record].value & 0xFFFF;
    if (!liveBullet(bullet)) return;
    BulletRecord &b = BulletList[bullet];
    switch (message & kMessageMask) {
    // Each tick plays the frame's sound, and an action frame drops smoke at the bullet's scale.
    // lifetime -1 never ends. Otherwise a bullet starting at L moves L - 1 times, e.g. 3 gives
    // moves at 2 and 1 and is destroyed on the third tick.
    case kMessageTick: {
        const int16_t seq = b.group >= 0 ? int16_t(SeqBaseOfGroup[b.group]) : int16_t(-1);
        PlaySeqFrameSound(b.sprite, seq, b.frame);
        if (GetFrameFlags(seq, b.frame) & kFrameAction) {
            const SpriteRecord &s = sprites[b.sprite];
            BuildAnim(-1, kGroupSmoke, 0, s.x, s.y, s.z, s.sectnum, s.xscale, 0);
        }
        if (++b.frame >= GetSeqFrameCount(seq)) {
            b.frame = 0;
            if (!b.startDone) {
                b.group = BulletInfoTable[b.type].flightGroup;
                b.startDone = 1;
            }
        }
        if (b.lifetime != -1) {
            if (b.lifetime <= 1) {
                DestroyBullet(bullet);
                return;
            }
            b.lifetime--;
        }
        AdvanceBullet(bullet);
        return;
    }
    case kMessageDraw: {
        // The low 16 bits of the message are the view sprite slot. Its status is set to 1000, and
        // only non-arrow types clear its owner.
        const int32_t view = message & 0xFFFF;
        viewSprites[view].statnum = 1000;
        const int16_t seq = b.group >= 0 ? int16_t(SeqBaseOfGroup[b.group]) : int16_t(-1);
        if (b.type == 15) {
            PlotSequenceDirectional(view, seq, b.frame);
        } else {
            PlotSequence(view, seq, b.frame, 0);
            viewSprites[view].owner = -1;
        }
        return;
    }
    default: return;
    }
}

void RegisterProjectileRunHandlers(void)
{
    // Run values of each kind are dispatched to these handlers by their high 16 bits.
    RunHandlerTable[kRunKindBullet] = HandleBullet;
    RunHandlerTable[kRunKindGrenade] = HandleGrenade;
    RunHandlerTable[kRunKindSnake] = HandleSnake;
    RunHandlerTable[kRunKindRa] = HandleRa;
}

void ResetProjectiles(void)
{
    // Bullet records are reset before the other projectile pools, and handlers are registered
    // last.
    InitBullets();
    InitGrenades();
    ClearGrenadeHolders();
    InitSnakes();
    InitRa();
    RegisterProjectileRunHandlers();
}

// ---- save record ------------------------------------------------------------------------------

namespace {

// 1000 bytes of int16 make 500 slots, so each BulletRecord must be 32 bytes. The whole record is
// 18028 bytes, and Save and Load must keep this order.
static_assert(sizeof(BulletFree) == 1000 && sizeof(BulletList) == 16000 && sizeof(aBulletTarget) == 1000);
static_assert(sizeof BulletFree + sizeof BulletList + sizeof aBulletTarget + 4 + sizeof nLastBulletHitZ + sizeof nLastBulletHitX +
                      sizeof nLastBulletHitY + sizeof nLastBulletHitSector + sizeof nLastBulletHitSprite +
                      sizeof nLastBulletHitWall + 4 + sizeof nRadialBullet ==
              18028);

class BulletsSaver final : public SaveParticipant {
public:
    void Save() override
    {
        WriteSaveData(BulletFree, sizeof BulletFree);
        WriteSaveData(BulletList, sizeof BulletList);
        WriteSaveData(aBulletTarget, sizeof aBulletTarget);
        SaveInt32(nBulletsFree);
        WriteSaveData(&nLastBulletHitZ, 4);
        WriteSaveData(&nLastBulletHitX, 4);
        WriteSaveData(&nLastBulletHitY, 4);
        WriteSaveData(&nLastBulletHitSector, 2);
        WriteSaveData(&nLastBulletHitSprite, 2);
        WriteSaveData(&nLastBulletHitWall, 2);
        SaveZeros(4);   // a value nothing here keeps
        WriteSaveData(&nRadialBullet, 2);
    }

    void Load() override
    {
        ReadSaveData(BulletFree, sizeof BulletFree);
        ReadSaveData(BulletList, sizeof BulletList);
        ReadSaveData(aBulletTarget, sizeof aBulletTarget);
        const int32_t freeCount = LoadInt32();
        // A free count outside 0 to kMaxBullets loads as 0.
        nBulletsFree = SaveCheckRange(freeCount, 0, kMaxBullets, "bullet free count") ? int16_t(freeCount) : 0;
        ReadSaveData(&nLastBulletHitZ, 4);
        ReadSaveData(&nLastBulletHitX, 4);
        ReadSaveData(&nLastBulletHitY, 4);
        ReadSaveData(&nLastBulletHitSector, 2);
        SaveCheckSector(nLastBulletHitSector, true, "bullet hit sector");
        ReadSaveData(&nLastBulletHitSprite, 2);
        SaveCheckSprite(nLastBulletHitSprite, true, "bullet hit sprite");
        ReadSaveData(&nLastBulletHitWall, 2);
        SaveCheckWall(nLastBulletHitWall, true, "bullet hit wall");
        SkipSaveData(4);
        ReadSaveData(&nRadialBullet, 2);
        SaveCheckRange(nRadialBullet, -1, kBulletTypes - 1, "blast bullet type");
        // bulletUsed is not written to the save. CheckFreeStack receives it with the loaded stack,
        // and the loop below reads it to pick the records in use.
        if (!CheckFreeStack(BulletFree, nBulletsFree, kMaxBullets, bulletUsed, "bullet free stack")) return;
        for (int32_t i = 0; i < kMaxBullets; i++) {
            if (!bulletUsed[i]) continue;
            const BulletRecord &b = BulletList[i];
            // Each record in use must point to a sprite; its run records and target are checked
            // with true where the sprite check passes false.
            SaveCheckSprite(b.sprite, false, "bullet sprite");
            SaveCheckRunRecord(b.chainRecord, true, "bullet run record");
            SaveCheckRunRecord(b.mainRecord, true, "bullet run record");
            SaveCheckRange(b.type, 0, kBulletTypes - 1, "bullet type");
            SaveCheckRange(b.group, -1, kSequenceGroups - 1, "bullet sequence group");
            SaveCheckSprite(aBulletTarget[i], true, "bullet target");
        }
    }
};

}  // namespace

SaveParticipant *NewBulletsSaver(void) { return new BulletsSaver; }
