// bullet.h: the projectiles: bullets of every type (run kind 11, statnum 200) with their flight,
// homing, impacts and blasts, and the player's hand grenade (run kind 15, statnum 201).
#pragma once
#include <cstddef>
#include <cstdint>

#include "servicetable.h"

constexpr int32_t kMaxBullets = 500, kMaxGrenades = 50, kBulletTypes = 17;
constexpr int32_t kInstantSpeed = 30000;   // table speeds from here up are hitscans
enum : int32_t { kRunKindBullet = 11, kRunKindGrenade = 15, kStatBullet = 200, kStatGrenade = 201 };

#pragma pack(push, 1)
struct BulletInfo {
    int16_t damage;
    int16_t lifetime;      // tics, -1 unlimited
    int32_t speed;         // per tic; kInstantSpeed and above: instant
    int16_t startGroup;    // -1 none
    int16_t flightGroup;
    int16_t impactGroup;   // -1 none
    int16_t flags;         // 0x04: palette 4 and a bright impact
    int16_t radius;        // blast radius, 0 none
    int16_t size;          // scale, -1 = 30
};
struct BulletRecord {
    int16_t group, frame, sprite, chainRecord, mainRecord, type;
    int16_t target;        // instant: the aim value; flying: a sprite to home on, -1 none
    int16_t lifetime;
    int16_t speed;         // the low 16 bits of the table speed (the instant ones do not fit)
    uint8_t startDone, multiplier;
    int32_t xvel, yvel, zvel;
};
struct GrenadeRecord {
    int16_t spin;          // 256 = one frame per tic
    int16_t position;      // frame << 8
    int16_t sprite, chainRecord, mainRecord;
    int16_t rolling;       // 0 flying, 1 rolling
    int16_t exploded;
    int16_t fuse;          // tics
    int32_t speed;         // -1 while held
    int32_t xvel, yvel;
};
#pragma pack(pop)
static_assert(sizeof(BulletInfo) == 20 && offsetof(BulletInfo, speed) == 4 && offsetof(BulletInfo, size) == 18);
static_assert(sizeof(BulletRecord) == 32 && offsetof(BulletRecord, startDone) == 18 &&
              offsetof(BulletRecord, xvel) == 20);
static_assert(sizeof(GrenadeRecord) == 28 && offsetof(GrenadeRecord, speed) == 16);

extern const BulletInfo BulletInfoTable[kBulletTypes];
extern BulletRecord     BulletList[kMaxBullets];
extern int16_t          BulletFree[kMaxBullets], nBulletsFree;
extern int16_t          aBulletTarget[kMaxBullets];
extern int32_t          nLastBulletHitX, nLastBulletHitY, nLastBulletHitZ;
extern int16_t          nLastBulletHitSector, nLastBulletHitWall, nLastBulletHitSprite;
extern int16_t          nRadialBullet;   // the type of the bullet whose blast is being sent, -1 none

extern GrenadeRecord GrenadeList[kMaxGrenades];
extern int16_t       GrenadeFree[kMaxGrenades], nGrenadesFree;
extern int16_t       aGrenadeOwner[kMaxGrenades];

// Bullets. BuildBullet: sprite | bullet << 16, or -1 (none free, or the shot already ended).
// The x and y offsets are not used; z offset -1 is -3/4 of the shooter's height; target is a
// sprite + 10000 or a vertical aim value.
void    InitBullets(void);
int32_t PopFreeBullet(void);
int32_t BuildBullet(int32_t sprite, int32_t type, int32_t xOffset, int32_t yOffset, int32_t zOffset, int32_t angle,
                    int32_t target, int32_t multiplier);
void    HandleBullet(int32_t message, int32_t extra, int32_t record);
int32_t AdvanceBullet(int32_t bullet);   // 0 still flying, else it ended and was destroyed
void    BulletHitsSprite(const BulletRecord *bullet, int32_t shooter, int32_t hit, int32_t x, int32_t y, int32_t z,
                         int32_t sector);
void    DestroyBullet(int32_t bullet);
// Told of every shot asked for, before it is built: tests watch who fires what at whom; the
// program leaves it empty.
#define BULLET_FIRED_OBSERVER_ENTRIES(X) \
    X(void, bulletFiredObserver, (int32_t sprite, int32_t type, int32_t angle, int32_t target), kServiceLeftEmpty)
DZ_SERVICE_GLOBALS(BulletFiredObserver, BULLET_FIRED_OBSERVER_ENTRIES)
// The sprite a bullet strikes: an instant one strikes it directly, a flying one homes on it.
void    SetBulletTarget(int32_t bullet, int32_t sprite);

// Grenades.
void    InitGrenades(void);
int32_t PopFreeGrenade(void);
void    ClearGrenadeHolders(void);
int32_t BuildGrenade(int32_t player);
int32_t ThrowGrenade(int32_t player, int32_t xOffset, int32_t yOffset, int32_t zOffset, int32_t pitch);
void    HandleGrenade(int32_t message, int32_t extra, int32_t record);
void    GrenadeBounce(int32_t grenade, int32_t angle);
void    ExplodeGrenade(int32_t grenade);
void    DestroyGrenade(int32_t grenade);

// Static sound i at a sprite, through the player's sound seam when one is set.
void PlayProjectileStatic(int32_t staticSound, int32_t sprite);
enum : int32_t { kStaticGrenadeDrop = 3, kStaticClick = 4, kStaticGrenadeRoll = 5, kStaticCobra = 6 };

// The run handlers of the projectiles (bullets, grenades, snakes, the ra).
void RegisterProjectileRunHandlers(void);
// The level's reset: every pool empty, no grenade held, no snake, no ra; the handlers registered.
void ResetProjectiles(void);
