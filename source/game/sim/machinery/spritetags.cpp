// spritetags.cpp: what a tagged map sprite becomes: trail points, items, creatures, traps,
// lights, floor currents, water and sector links; then the pass that needs the whole
// level.
#include <algorithm>
#include <cstdlib>

#include "bobsdrips.h"
#include "channels.h"
#include "creature.h"
#include "energy.h"
#include "gamestate.h"
#include "gameglobals.h"
#include "gameanim.h"
#include "gamesprites.h"
#include "items.h"
#include "levelload.h"
#include "lighting.h"
#include "log.h"
#include "maptags.h"
#include "movesector.h"
#include "objects.h"
#include "runlist.h"
#include "sectortables.h"
#include "sound.h"
#include "sprite.h"
#include "traps.h"
#include "world.h"

// Compared with 20 by LinkLevelObjects to give that level its ship sounds and energy tiles; -1
// matches no level.
int16_t           nLevelBeingLoaded = -1;

namespace {

constexpr int32_t kStaticWater = 43;   // "amb_watr"
constexpr int32_t kStaticShip  = 62;   // "ship_1"
// Tile number compared with wall and sprite pictures on level 20.
constexpr int16_t kEnergyTile  = 3603;

void addRespawn(int32_t sprite)
{
    // One entry per respawn sprite of the map, but a map may carry more than the list holds.
    if (nRespawnCount < kMaxRespawns) aRespawnSprites[nRespawnCount++] = int16_t(sprite);
}

// A sector link is refused when it names no sector, the sector itself, or closes a loop
// (falling through or climbing out of linked water would never end).
bool linkAllowed(const int32_t *links, int32_t s, int32_t target)
{
    if (target < 0 || target >= sectorCount || target >= kMaxGameSectors || target == s) return false;
    int32_t at = target;
    // Walks the existing links from the target and refuses when it reaches s. Example: with
    // SectBelow[3] = 5, asking SectBelow[5] = 3 goes 3, then 5 = s, and is refused. The walk stops
    // at a negative link or after kMaxGameSectors steps.
    for (int32_t n = 0; n < kMaxGameSectors && at >= 0 && at < kMaxGameSectors; n++) {
        if (at == s) return false;
        at = links[at];
    }
    return true;
}

// A pickup: the sprite keeps its amount in tag2 and files under statnum tag + 900.
void spawnItem(int32_t sprite, int16_t tag, int16_t tag2)
{
    int32_t amount = tag2, statnum = tag + 900;
    switch (tag) {
    // Tag 8 rounds down to a multiple of 3 (10 → 9); 12, 13 and 14 get fixed amounts; 27 gets 1
    // and files under 909; 16 is always removed, 25 and 59 only in net games.
    case 8: amount = (tag2 / 3) * 3; break;
    case 12: amount = 40; break;
    case 13: amount = 160; break;
    case 14: amount = -200; break;
    case 27: amount = 1, statnum = 909; break;
    case 16: mydeletesprite(sprite); return;
    case 25:
    case 59:
        if (bNetGame) {
            mydeletesprite(sprite);
            return;
        }
        break;
    default: break;
    }
    SpriteRecord &s = sprites[sprite];
    s.tag2          = int16_t(amount);
    s.flags &= uint16_t(~0x101);
    spriteChangeStatus(int16_t(sprite), int16_t(statnum));
    SetUpItemSprite(sprite);
}

void insertInChannel(int16_t ch, int32_t value)
{
    if (value >= 0) runlist_Insert(RunChannels[ch].head, value);
}

}  // namespace

void ScanMapSprites(void)
{
    nRespawnCount = nRespawnNext = 0;
    for (int32_t i = 0; i < kMaxGameSprites; i++) {
        // Only sprites with statnum 0 are taken; sprites made during the scan with statnum 0 at
        // higher indexes are visited too, and with tag 0 they are only re-filed.
        if (sprites[i].statnum != 0) continue;
        const int16_t tag = sprites[i].tag, tag2 = sprites[i].tag2;
        if (tag) {
            // The tags are read into locals and cleared before spawning; handlers get them as
            // arguments.
            sprites[i].tag = 0;
            sprites[i].tag2 = 0;
            SpawnFromMapSprite(i, tag, tag2);
        } else {
            spriteChangeStatus(int16_t(i), 0);
        }
    }
    // Net games add one respawn point at the level start, hidden with flags 0x8000.
    if (bNetGame) {
        const int16_t s = InsertGameSprite(levelStart.sector, 0);
        if (s >= 0) {
            sprites[s].x = levelStart.x, sprites[s].y = levelStart.y, sprites[s].z = levelStart.z;
            sprites[s].flags = 0x8000;
            addRespawn(s);
        }
    }
}

void SpawnFromMapSprite(int32_t sprite, int32_t tag, int32_t tag2)
{
    const int16_t t = int16_t(tag), t2 = int16_t(tag2);
    // kind is the tag's last three digits and speed its thousands digit or 1: tag 2071 makes a
    // fire trap of speed 2, on the channel from tag2's last three digits.
    const int16_t kind = int16_t(t % 1000), speed = int16_t(t / 1000 ? t / 1000 : 1);
    const int16_t ch = runlist_AllocChannel(t2 % 1000);

    // Trail points and items test the full tag, so a thousands digit takes them out of these
    // ranges: tag 1012 gives kind 12, which matches no case below, and the sprite is deleted.
    if (t >= 900 && t <= 949) {
        AddTrailPoint(sprite, t, t2);
        return;
    }
    if (t >= 6 && t <= 60) {
        spawnItem(sprite, t, t2);
        return;
    }
    if (kind >= 100 && kind <= 118) {
        // Kinds 109, 110 and 114 are always removed, and every creature is removed when
        // bNoCreatures is set.
        if (bNoCreatures) mydeletesprite(sprite);
        else if (kind != 109 && kind != 110 && kind != 114) SpawnMapCreature(sprite, kind, ch);
        else mydeletesprite(sprite);
        return;
    }

    SpriteRecord &spr = sprites[sprite];
    const int32_t s   = spr.sectnum;
    switch (kind) {
    // Cases that return keep the sprite; every kind that falls through is deleted at the end,
    // after any sector data is set.
    case 61:
        nHeadSceneSprite = int16_t(sprite);
        spr.flags |= 0x8000;
        return;
    case 62:
        addRespawn(sprite);
        spr.flags = 0x8000;
        return;
    case 63:
        spriteChangeStatus(int16_t(sprite), 405);
        spr.flags = 0x8000;
        return;
    case 70: AddDrip(sprite); return;
    case 71: insertInChannel(ch, BuildFireTrap(sprite, t2, speed)); return;
    case 75: BuildObject(sprite, kObjectPair, t2); return;
    case 76: BuildObject(sprite, kObjectFirepot, t2); return;
    case 90: BuildObject(sprite, kObjectFragile, t2); return;
    case 77: insertInChannel(ch, BuildArrowTrap(sprite, speed)); return;
    case 93: AddBubbleMachine(sprite); return;
    default: break;
    }
    // Sector kinds apply only when the sprite's sector is a game sector; the marker sprite is
    // deleted either way.
    if (IsGameSector(s)) {
        switch (kind) {
        case 78:
            AddFlow(sprite, speed, 1);
            SectFlag[s] |= kSectTrigger;
            break;
        case 79:
        case 89:
            SectSpeed[s] = speed;
            SectFlag[s] |= uint16_t(spr.ang);   // 0x800 of the field makes the current act above the floor too
            break;
        case 80: SectFlag[s] |= kSectUnderwater; break;
        case 88: AddFlow(sprite, speed, 0); break;
        // Depth is tag2 × 256: 4 gives 1024.
        case 94: SectDepth[s] = int32_t(t2) * 256; break;
        case 95:
        case 97: AddBob(s, t2, kind == 97); break;
        case 96:
            // tag2 0 to 3 gives 1 damage, larger values a quarter: 20 gives 5.
            SectDamage[s] = int16_t(t2 >= 0 && t2 <= 3 ? 1 : t2 / 4);
            SectFlag[s] |= kSectHurts;
            break;
        case 98:
            if (linkAllowed(SectBelow, s, t2)) {
                SectBelow[s] = t2;
                SnapSectors(s, t2, 1);
            } else {
                logPrintf("Sprite %d: sector %d cannot lie below sector %d\n", sprite, t2, s);
            }
            break;
        case 99:
            if (linkAllowed(SectAbove, s, t2)) {
                SectAbove[s] = t2;
                // A sector with a linked sector above it is marked underwater.
                SectFlag[s] |= kSectUnderwater;
            } else {
                logPrintf("Sprite %d: sector %d cannot lie above sector %d\n", sprite, t2, s);
            }
            break;
        case 998: AddGlow(s, speed); break;
        case 999: AddFlicker(s, speed); break;
        default: break;
        }
    }
    mydeletesprite(sprite);
}

void LinkLevelObjects(void)
{
    // Moving sectors are linked first and object pairs last.
    LinkMovingSectors();
    const int32_t count = std::min<int32_t>(sectorCount, kMaxGameSectors);
    if (nLevelBeingLoaded == 20) {
        for (int32_t s = 0; s < count; s++) {
            // On level 20 every sector plays the ship sound from itself; walls with the energy
            // tile get palette 1, and each sector holding one gets a hidden statnum 407 sprite.
            SectSound[s]     = StaticSounds[kStaticShip];
            SectSoundSect[s] = int16_t(s);
            const SectorRecord &sec = sectors[s];
            bool energy = false;
            for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++)
                if (walls[w].picnum == kEnergyTile) walls[w].pal = 1, energy = true;
            if (energy) {
                const int16_t n = InsertGameSprite(s, 407);
                if (n >= 0) sprites[n].flags = 0x8000;
            }
        }
        for (int32_t i = 0; i < kMaxGameSprites; i++)
            if (sprites[i].statnum <= 1023 && sprites[i].picnum == kEnergyTile) {
                spriteChangeStatus(int16_t(i), 407);
                sprites[i].pal = 1;
            }
    } else {
        for (int32_t s = 0; s < count; s++) {
            // Hurting sectors get no water sound; sectors with both a flow speed and a depth play
            // it from themselves.
            if (SectFlag[s] & kSectHurts) continue;
            if (SectSpeed[s] && SectDepth[s]) {
                SectSoundSect[s] = int16_t(s);
                SectSound[s]     = StaticSounds[kStaticWater];
                continue;
            }
            // Other sectors take the flowing sector whose first wall x is nearest, comparing x
            // only and needing a distance under 15000: from x 1000, sectors at 9000 and 20000 lie
            // 8000 and 19000 away, so the first wins; a flowing sector without depth is at
            // distance 0 from itself.
            const int32_t x    = walls[sectors[s].firstwall].x;
            int32_t       best = -1, bestDist = 15000;
            for (int32_t o = 0; o < count; o++) {
                if (!SectSpeed[o]) continue;
                const int32_t d = std::abs(walls[sectors[o].firstwall].x - x);
                if (d < bestDist) best = o, bestDist = d;
            }
            if (best >= 0) {
                SectSoundSect[s] = int16_t(best);
                SectSound[s]     = StaticSounds[kStaticWater];
            }
        }
    }
    LinkObjectPairs();
}
