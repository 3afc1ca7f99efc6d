// energy.cpp: energy blocks, sparks and the finale. A block's strength is the height it
// stands above the floor beyond it; shots wear it down and the last tower's fall starts the
// finale: the world shakes, darkens, the ambient hum sinks and the level ends.
#include "energy.h"

#include <cstdio>

#include "bullet.h"
#include "channels.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "lighting.h"
#include "move.h"
#include "movement.h"
#include "objects.h"
#include "player.h"
#include "random.h"
#include "runlist.h"
#include "sound.h"
#include "sprite.h"
#include "timer.h"
#include "world.h"
#include "worldhooks.h"

int16_t nEnergyBlockCount;
int16_t nSparkCount;
// Zero means no finale; otherwise it holds the tick count at which the finale began.
int32_t nFinaleStart;
// nFinaleSprite is -1 until the last block is destroyed.
int16_t nFinaleSprite = -1, nFinalePitch, nFinaleCounter, nFinaleToggle, nFinaleStage;
int32_t nFinaleStageTime;

namespace {

constexpr int16_t kStatEnergyBlock = 406;
constexpr int16_t kBlockWallTile = 3621, kSparkTile = 3605, kDebrisTile = 985;
constexpr int32_t kStaticFinaleLow = 76, kStaticFinaleLaugh = 77, kStaticBlasted = 78;

bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
bool validSector(int32_t s) { return s >= 0 && s < sectorCount && s < kMaxSectors; }
// The sine table has 2048 steps to a turn, so adding 512 gives the cosine.
int32_t cosOf(int32_t a) { return sineTable[(a + 512) & 2047]; }
int32_t sinOf(int32_t a) { return sineTable[a & 2047]; }

void blasted(int32_t flags, int32_t sprite) { PlayFX2(int16_t(StaticSounds[kStaticBlasted] | flags), sprite); }

void showMessage(int32_t ticks, const char *text)
{
    if (worldHooks.showMessage) worldHooks.showMessage(ticks, text);
}

// Palettes above 3 become 7 and all others become 0, e.g. 1 gives 0 and 5 gives 7.
uint8_t litPalette(uint8_t pal) { return pal > 3 ? 7 : 0; }

// Every floor, ceiling and wall lit in the energy colour goes back to the plain palette.
void clearEnergyPalette(void)
{
    for (int32_t s = 0; s < sectorCount; s++) {
        if (sectors[s].floorpal == 1) sectors[s].floorpal = 0;
        if (sectors[s].ceilingpal == 1) sectors[s].ceilingpal = 0;
    }
    for (int32_t w = 0; w < wallCount; w++)
        if (walls[w].pal == 1) walls[w].pal = 0;
}

// A block's xscale is its strength, and each hit removes a quarter of the damage, ignoring hits
// under 4. Strength 20 hit for 30 loses 7 and drops to 13; a hit for 80 removes 20 and destroys
// the block.
void hitBlock(int32_t sprite, int32_t message, int32_t d)
{
    if (d < 4) return;
    SpriteRecord &s = sprites[sprite];
    const int32_t n = d >> 2;
    if (n >= s.xscale) {
        s.xscale = 0;
        DestroyEnergyBlock(sprite);
        return;
    }
    s.xscale = uint8_t(s.xscale - n);
    // The sparks fly from where the shot struck, at the angle the hit carries.
    if (!validSector(nLastBulletHitSector)) return;
    // A temporary sprite at the last bullet hit is only the source of the spark, and it is deleted
    // at once because BuildSpark copies its position and angle.
    const int16_t tmp = InsertGameSprite(nLastBulletHitSector, 0);
    if (tmp < 0) return;
    SpriteRecord &t = sprites[tmp];
    t.x = nLastBulletHitX, t.y = nLastBulletHitY, t.z = nLastBulletHitZ;
    // The angle carried by the hit is in the low 16 bits of the message.
    t.ang = int16_t(message & 0xFFFF);
    t.flags = 0x8000;
    BuildSpark(tmp, kSparkDebris);
    mydeletesprite(tmp);
}

}  // namespace

void ResetEnergy(void)
{
    nEnergyBlockCount = nSparkCount = 0;
    nFinaleStart = 0;
    nFinaleSprite = -1;
    nFinalePitch = nFinaleCounter = nFinaleToggle = nFinaleStage = 0;
    nFinaleStageTime = 0;
    // The handlers are installed here, so spark and block records built after a reset reach these
    // functions.
    RunHandlerTable[kRunKindEnergyBlock] = HandleEnergyBlock;
    RunHandlerTable[kRunKindSpark]       = HandleSpark;
}

int32_t FinaleRunning(void) { return nFinaleStart != 0; }

int32_t BuildEnergyBlock(int32_t sector)
{
    if (!validSector(sector)) return -1;
    SectorRecord &sec = sectors[sector];
    int64_t       sx = 0, sy = 0;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        // The walls are retextured before any failure check, so a block that fails keeps its new
        // walls.
        walls[w].picnum = kBlockWallTile;
        walls[w].pal    = 0;
        walls[w].shade  = 50;
        sx += walls[w].x, sy += walls[w].y;
    }
    const int16_t sprite = InsertGameSprite(sector, kStatEnergyBlock);
    if (sprite < 0 || sec.wallcount <= 0) {
        if (sprite >= 0) mydeletesprite(sprite);
        sec.extra = -1;
        return -1;
    }
    // A block whose first wall is one-sided has nothing to stand above: strength 0.
    const int16_t beyond = walls[sec.firstwall].nextsector;
    const int32_t lowFloor = validSector(beyond) ? sectors[beyond].floorz : sec.floorz;
    // The strength is the drop to the floor beyond, divided by 256 and held between 0 and 255: a
    // floor beyond that lies 8192 lower gives 32.
    int32_t       strength = (lowFloor - sec.floorz) >> 8;
    strength               = strength < 0 ? 0 : strength > 255 ? 255 : strength;
    const int32_t value    = kRunKindEnergyBlock << 16 | sprite;
    SpriteRecord &s        = sprites[sprite];
    // The sprite stands at the average of the wall points, on the lower floor.
    s.x = int32_t(sx / sec.wallcount), s.y = int32_t(sy / sec.wallcount), s.z = lowFloor;
    s.flags  = 0x8000;
    s.xscale = uint8_t(strength);
    s.yscale = 0;
    s.xvel = s.yvel = s.zvel = 0;
    s.extra                  = -1;
    // The block gets a chain of its own: tag holds the chain plus one, owner holds its record in
    // that chain, and tag2 holds its main-list record. HandleSpark takes down the same layout for
    // sparks.
    const int16_t chain      = runlist_NewChain();
    s.tag                    = int16_t(chain + 1);
    s.owner                  = runlist_Insert(chain, value);
    s.tag2                   = runlist_Insert(nMainRunList, value);
    // sec.extra holds the block's sprite while it stands and -1 once it is destroyed or failed;
    // the handler checks it.
    sec.extra                = sprite;
    nEnergyBlockCount++;
    return value;
}

void HandleEnergyBlock(int32_t message, int32_t extra, int32_t record)
{
    const int32_t sprite = RunRecords[record].value & 0xFFFF;
    if (!validSprite(sprite) || !validSector(sprites[sprite].sectnum)) return;
    SpriteRecord &s   = sprites[sprite];
    SectorRecord &sec = sectors[s.sectnum];
    // A destroyed block takes nothing more: it could not fall twice.
    if (sec.extra == -1) return;
    switch (message & kMessageMask) {
    case kMessageDamage: hitBlock(sprite, message, extra); return;
    case kMessageRadialDamage: {
        // During the radial check the floor is raised to the block's base and the sprite is lifted
        // 256, and both are restored before hitBlock runs, so the damage is worked out as if the
        // block were flat.
        const int32_t floorz = sec.floorz;
        sec.floorz           = s.z;
        s.z -= 256;
        const int32_t d = runlist_CheckRadialDamage(sprite);
        s.z += 256;
        sec.floorz = floorz;
        if (d > 0) hitBlock(sprite, message, d);
        return;
    }
    default: return;
    }
}

void DestroyEnergyBlock(int32_t sprite)
{
    if (!validSprite(sprite) || !validSector(sprites[sprite].sectnum)) return;
    SpriteRecord &s      = sprites[sprite];
    const int32_t sector = s.sectnum;
    SectorRecord &sec    = sectors[sector];
    // Only the outer side of each wall is repainted; the floor drops to the lower floor stored in
    // the sprite's z.
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        const int16_t outside = walls[w].nextwall;
        if (outside < 0 || outside >= wallCount) continue;
        walls[outside].pal   = litPalette(walls[outside].pal);
        walls[outside].shade = 50;
    }
    sec.floorpal   = litPalette(sec.floorpal);
    sec.floorshade = 50;
    sec.extra      = -1;
    sec.floorz     = s.z;

    BuildSpark(sprite, kSparkBlast);
    s.flags &= uint16_t(~0x8000);
    s.xscale = s.yscale = 100;
    blasted(0, sprite);
    s.xscale = s.yscale = 0;
    // nTowerCount counts down once per destroyed block, and its new value picks the branch below.
    nTowerCount--;
    for (int32_t i = 0; i < 20; i++) {
        s.ang = int16_t(RandomBits(11));
        BuildSpark(sprite, kSparkBigDebris);
    }
    if (playerServices.addPaletteTint) playerServices.addPaletteTint(64, 64, 64);

    // With one tower left, the finale channel is set to 1; with more, the count is shown; at zero
    // or below, the finale begins.
    if (nTowerCount == 1) {
        if (nFinaleChannel >= 0) runlist_ChangeChannel(nFinaleChannel, 1);
        showMessage(1000, "TAKE OUT THE CONTROL CENTER!");
    } else if (nTowerCount > 1) {
        char text[64];
        snprintf(text, sizeof text, "%d TOWERS REMAINING", nTowerCount);
        showMessage(500, text);
    } else {
        nFinaleSprite = int16_t(sprite);
        // A tick count of 0 would read as no finale, so 1 is stored in its place.
        nFinaleStart  = engineClock.timerTickCount ? engineClock.timerTickCount : 1;
        clearEnergyPalette();
        KillAllCreatures();
    }
    spriteChangeStatus(int16_t(sprite), 0);
}

void KillAllCreatures(void)
{
    static constexpr int16_t kCreatureStats[] = {99, 101, 102, 103, 104, 105, 106, 107};
    for (const int16_t stat : kCreatureStats) {
        // The next sprite is read first: a creature may leave its list as it dies.
        for (int32_t i = statusSpriteHead[stat], steps = 0; i >= 0 && steps < kMaxSprites; steps++) {
            const int32_t next = statusSpriteNext[i];
            // Damage of 1600 is dealt to every sprite on each listed status.
            runlist_DamageSprite(i, -1, 1600);
            i = next;
        }
    }
}

int16_t BuildSpark(int32_t source, int32_t type)
{
    if (!validSprite(source) || !validSector(sprites[source].sectnum)) return -1;
    // The source is copied before the new sprite is inserted, and every field of the spark is set
    // from that copy.
    const SpriteRecord src    = sprites[source];
    const int16_t      sprite = InsertGameSprite(src.sectnum, 0);
    if (sprite < 0) return -1;
    SpriteRecord &s = sprites[sprite];
    s.x = src.x, s.y = src.y, s.z = src.z;
    s.flags = 0;
    s.shade = -127;
    s.pal   = 1;
    s.clipdist = 1;
    s.xoffset = s.yoffset = 0;
    s.owner = -1;
    s.extra = -1;
    s.xvel = s.yvel = s.zvel = 0;
    if (type == kSparkDebris || type == kSparkBigDebris) {
        s.picnum = int16_t(kDebrisTile + type);
        s.xscale = s.yscale = 50;
        // Thrown at the source's angle, up to 45 degrees either side, at a random speed.
        s.ang = int16_t((src.ang + RandomBits(9) - 256) & 2047);
        // The speed multiplier is 1 to 4, and zvel is -512 to -1535, so debris starts upward.
        const int32_t speed = RandomBits(2) + 1;
        s.xvel = int16_t((cosOf(s.ang) >> 10) * speed);
        s.yvel = int16_t((sinOf(s.ang) >> 10) * speed);
        s.zvel = int16_t(-(RandomBits(10) + 512));
    } else {
        s.picnum = kSparkTile;
        s.ang    = src.ang;
        // A blast spark has scale 120; any other spark is 15 larger than its source. Only these
        // sprites count in nSparkCount, which HandleSpark lowers for sprites with a tile of 3000
        // or more.
        const int32_t size = type == kSparkBlast ? 120 : src.xscale + 15;
        s.xscale = s.yscale = uint8_t(size);
        nSparkCount++;
    }
    const int32_t value = kRunKindSpark << 16 | sprite;
    const int16_t chain = runlist_NewChain();
    s.tag               = int16_t(chain + 1);
    s.owner             = runlist_Insert(chain, value);
    s.tag2              = runlist_Insert(nMainRunList, value);
    return sprite;
}

void HandleSpark(int32_t message, int32_t, int32_t record)
{
    if ((message & kMessageMask) != kMessageTick) return;
    const int32_t sprite = RunRecords[record].value & 0xFFFF;
    if (!validSprite(sprite)) return;
    SpriteRecord &s   = sprites[sprite];
    // Each tick the spark darkens by 3 and shrinks by 2. It ends on the tick its old scale is 2 to
    // 5 or its shade passes 100. A blast spark at 120 reads 4 on its 59th tick, while its shade is
    // 50, and ends then.
    s.shade           = int8_t(s.shade + 3);
    const uint8_t old = s.xscale;
    s.xscale          = uint8_t(old - 2);
    if ((old < 2 || old > 5) && s.shade <= 100) {
        s.yscale = uint8_t(s.yscale - 2);
        // xscale falls by 2 each tick, so bit 1 alternates and this debris tile throws an energy
        // spark every second tick.
        if (s.picnum == kDebrisTile + 1 && !(old & 2)) BuildSpark(sprite, kSparkEnergy);
        // Sparks only fade; debris also falls under gravity of 128 per tick.
        if (s.picnum >= 3000) return;
        s.zvel = int16_t(s.zvel + 128);
        const int32_t r = MoveSpriteClipped(sprite, s.xvel << 12, s.yvel << 12, s.zvel, 2560, -2560, 0x1000040);
        // Debris lives on while the move reports nothing or it is still rising.
        if (r == 0 || s.zvel < 0) return;
    }
    s.xvel = s.yvel = s.zvel = 0;
    if (s.picnum >= 3000) nSparkCount--;
    // The teardown is the reverse of BuildSpark's: the record in its own chain, then the chain,
    // then the main-list record, then the sprite.
    runlist_Remove(s.owner);
    runlist_FreeRecord(s.tag - 1);
    runlist_FlagDead(s.tag2);
    mydeletesprite(sprite);
}

void TickFinale(void)
{
    // Runs once per call while the finale is on. The first 89 calls throw debris and shake; then
    // each call toggles the darkening while the pitch falls by 128; after that the timed stages
    // follow.
    if (!nFinaleStart) return;
    const int16_t old = nFinaleCounter++;
    if (nFinaleCounter < 90) {
        // (old - 1) & 2 holds on two calls out of every four.
        if (((old - 1) & 2) && validSprite(nFinaleSprite)) {
            sprites[nFinaleSprite].ang = int16_t(RandomBits(11));
            BuildSpark(nFinaleSprite, kSparkBigDebris);
        }
        // About one call in four plays the blast and sets every player's quake to 1280.
        if (RandomBits(2) == 0) {
            if (validSprite(nFinaleSprite)) blasted(0x2000, nFinaleSprite);
            for (int32_t p = 0; p < nPlayerCount && p < kMaxPlayers; p++) nPlayerQuake[p] = 1280;
        }
        return;
    }
    nFinaleToggle ^= 1;
    if (nFinaleToggle) DarkenAllSectors();
    // The pitch falls from 0 in 19 steps to -2432, the first value below -2399.
    if (nFinalePitch >= -2399) {
        nFinalePitch = int16_t(nFinalePitch - 128);
        UpdateLocalPitch();
        // Stage 1 is set each time the pitch falls, so the sound stages begin on the first call
        // after the pitch reaches its lowest.
        nFinaleStage = 1;
        return;
    }
    const int32_t now = engineClock.timerTickCount;
    switch (nFinaleStage) {
    case 1:
        StopLocalSound();
        PlayLocalSound(StaticSounds[kStaticFinaleLow], 0);
        // The laugh follows 120 ticks after the low sound, and the level ends 360 ticks after the
        // laugh.
        nFinaleStageTime = now + 120;
        nFinaleStage     = 2;
        break;
    case 2:
        if (now < nFinaleStageTime) break;
        PlayLocalSound(StaticSounds[kStaticFinaleLaugh], 0);
        nFinaleStageTime = now + 360;
        nFinaleStage     = 3;
        break;
    case 3:
        if (now < nFinaleStageTime) break;
        // Stage 0 makes the end of the level happen once; nFinaleStart stays set, so the darkening
        // toggle goes on.
        nFinaleStage = 0;
        if (playerServices.finishLevel) playerServices.finishLevel();
        break;
    default: break;
    }
}
