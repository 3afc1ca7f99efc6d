// spritetags.cpp: what a tagged map sprite becomes. The rows that set the game's sector
// tables are here; the rows of items, creatures, traps, objects and lights arrive with
// their modules and until then leave the sprite where the map put it.
#include "channels.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "maptags.h"
#include "sectortables.h"
#include "sprite.h"
#include "standins.h"

void ScanMapSprites(void)
{
    for (int32_t i = 0; i < kMaxGameSprites; i++) {
        if (sprites[i].statnum != 0) continue;
        const int16_t tag = sprites[i].tag, tag2 = sprites[i].tag2;
        if (tag) {
            sprites[i].tag = 0;
            sprites[i].tag2 = 0;
            SpawnFromMapSprite(i, tag, tag2);
        } else {
            spriteChangeStatus(int16_t(i), 0);
        }
    }
}

// Rows whose sprite the coming modules keep (items, trail points, creatures, traps...).
static bool keptByComingModule(int32_t tag, int32_t kind)
{
    if ((tag >= 900 && tag <= 949) || (tag >= 6 && tag <= 60)) return true;
    switch (kind) {
    case 62: case 70: case 71: case 75: case 76: case 77: case 90: case 93:
        return true;
    default:
        return kind >= 100 && kind <= 118 && kind != 109 && kind != 110 && kind != 114;
    }
}

void SpawnFromMapSprite(int32_t sprite, int32_t tag, int32_t tag2)
{
    const int16_t t = int16_t(tag), t2 = int16_t(tag2);
    const int16_t kind = int16_t(t % 1000), speed = int16_t(t / 1000 ? t / 1000 : 1);
    runlist_AllocChannel(t2 % 1000);
    if (bNoCreatures && kind >= 100 && kind <= 118) {
        mydeletesprite(sprite);
        return;
    }
    if (keptByComingModule(t, kind)) return;

    SpriteRecord &spr = sprites[sprite];
    const int32_t s = spr.sectnum;
    switch (kind) {
    case 61:
        nHeadSceneSprite = int16_t(sprite);
        spr.flags |= 0x8000;
        return;
    case 63:
        spriteChangeStatus(int16_t(sprite), 405);
        spr.flags = 0x8000;
        return;
    default:
        break;
    }
    if (IsGameSector(s)) {
        switch (kind) {
        case 78: SectFlag[s] |= kSectTrigger; break;
        case 79:
        case 89:
            SectSpeed[s] = speed;
            SectFlag[s] |= uint16_t(spr.ang);
            break;
        case 80: SectFlag[s] |= kSectUnderwater; break;
        case 94: SectDepth[s] = int32_t(t2) * 256; break;
        case 96:
            SectDamage[s] = int16_t(t2 >= 0 && t2 <= 3 ? 1 : t2 / 4);
            SectFlag[s] |= kSectHurts;
            break;
        case 98:
            SectBelow[s] = t2;
            SnapSectors(s, t2, 1);
            break;
        case 99:
            SectAbove[s] = t2;
            SectFlag[s] |= kSectUnderwater;
            break;
        default: break;
        }
    }
    mydeletesprite(sprite);
}

void LinkLevelObjects(void)
{
    // Moving sectors, the last level's energy tiles, the water ambience and the pairs of
    // breakable objects are linked here once their modules exist.
}
