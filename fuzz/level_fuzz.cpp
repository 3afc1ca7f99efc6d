// level_fuzz.cpp: map bytes loaded as a level through LoadLevel (the set-up of tags, channels
// and the sector tables), then 50 tics in which the level's machinery runs and every map
// sprite falls, drifts on floor currents, lands on near and linked floors and now and then
// sets off a blast.
#include <cstring>

#include "channels.h"
#include "fuzz_common.h"
#include "gamekit.h"
#include "gamesprites.h"
#include "levelload.h"
#include "map.h"
#include "movement.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sectortables.h"
#include "sprite.h"

static const uint8_t *fuzzData;
static size_t         fuzzSize;

// More tagged sectors, walls and sprites than there are channels end the game by design
// ("Too many channels"); such maps are refused before the set-up.
static int32_t loadFromInput(const char *, int32_t, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    int32_t r = mapLoadBuffer(fuzzData, int32_t(fuzzSize), nullptr, 0, pos, ang, sect);
    if (r == -2) r = mapLoadOldBuffer(fuzzData, int32_t(fuzzSize), pos, ang, sect);
    if (r < 0) return r == -2 ? -3 : r;
    int32_t tagged = 0;
    for (int32_t s = 0; s < sectorCount; s++) tagged += sectors[s].tag || sectors[s].tag2;
    for (int32_t w = 0; w < wallCount; w++) tagged += walls[w].tag || walls[w].tag2;
    for (int32_t i = 0; i < kMaxSprites; i++) tagged += sprites[i].statnum == 0 && sprites[i].tag;
    return tagged >= kMaxChannels ? -3 : r;
}

constexpr int32_t kMoverKind = 38;

static void mover(int32_t message, int32_t, int32_t record)
{
    const int32_t sprite = RunRecords[record].value & 0xFFFF;
    if (sprite >= kMaxGameSprites || sprites[sprite].statnum >= kMaxStatus) return;
    SpriteRecord &s = sprites[sprite];
    if ((message & kMessageMask) == kMessageRadialDamage) {
        runlist_CheckRadialDamage(sprite);
        return;
    }
    if ((message & kMessageMask) != kMessageTick) return;
    const int32_t zvel = ApplyGravity(sprite);
    int32_t       vx = s.xvel, vy = s.yvel;
    ApplyFloorCurrent(s.sectnum, s.z, &vx, &vy);
    s.x += vx >> 14;
    s.y += vy >> 14;
    s.z += zvel >> 4;
    nMoveFloorHit = 0x4000;
    nNearSectorCount = 1;
    NearSectors[0] = s.sectnum;
    CheckFloorLanding(sprite);
    if (RandomBits(5) == 0) runlist_RadialDamage(sprite, RandomBits(8), RandomBits(6));
    if (RandomBits(6) == 0) runlist_ChangeChannel(RandomBits(12), RandomBits(4));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    gameTestReset();
    fuzzData = data;
    fuzzSize = size;
    mapLoadHook = loadFromInput;
    const int32_t loaded = LoadLevel(1);
    mapLoadHook = nullptr;
    if (loaded) {
        // The set-up installed the machinery's handlers; the movers take a kind of their own.
        RunHandlerTable[kMoverKind] = mover;
        for (int32_t i = 0, n = 0; i < kMaxGameSprites && n < 64; i++)
            if (sprites[i].statnum < kMaxStatus) {
                sprites[i].owner = runlist_Insert(runlist_NewChain(), kMoverKind << 16 | i);
                runlist_Insert(nMainRunList, kMoverKind << 16 | i);
                n++;
            }
        runGameTics(50);
        gameStateHash();
    }
    for (RunHandler &h : RunHandlerTable) h = nullptr;
    return 0;
}
