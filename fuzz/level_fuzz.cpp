// level_fuzz.cpp: map bytes loaded as a level through LoadLevel (the set-up of tags, channels
// and the sector tables), then 50 tics in which the level's machinery runs and every map
// sprite falls, drifts on floor currents, lands on near and linked floors and now and then
// sets off a blast.
#include <cstring>
#include <set>
#include <vector>

#include "bobsdrips.h"
#include "channels.h"
#include "fuzz_common.h"
#include "gamekit.h"
#include "gamesprites.h"
#include "levelload.h"
#include "map.h"
#include "movement.h"
#include "movesector.h"
#include "objects.h"
#include "physics.h"
#include "random.h"
#include "runlist.h"
#include "sectortables.h"
#include "sprite.h"

// So are maps with more world objects than their tables hold ("Too many objects!" and the
// like): trail points and trail keys, moving sectors, objects, bobs and drips.
static bool overfillsWorldObjects(void)
{
    std::set<int32_t> keys;
    int32_t           moving = 0, points = 0, objects = 0, bobs = 0, drips = 0;
    for (int32_t s = 0; s < sectorCount; s++) {
        const int16_t kind = int16_t(sectors[s].tag % 1000);
        if (kind >= 40 && kind <= 44) moving++, keys.insert(int16_t(sectors[s].tag2 % 1000));
    }
    for (int32_t i = 0; i < kMaxSprites; i++) {
        const SpriteRecord &sp = sprites[i];
        if (sp.statnum != 0 || !sp.tag) continue;
        const int16_t kind = int16_t(sp.tag % 1000);
        if (sp.tag >= 900 && sp.tag <= 949) points++, keys.insert(sp.tag2);
        else if (sp.tag >= 6 && sp.tag <= 60) continue;
        else if (kind == 75 || kind == 76 || kind == 90) objects++;
        else if (kind == 95 || kind == 97) bobs++;
        else if (kind == 70) drips++;
    }
    return moving > kMaxMovingSectors || points > kMaxTrailPoints || int32_t(keys.size()) > kMaxTrails ||
           objects > kMaxObjects || bobs > kMaxBobs || drips > kMaxDrips;
}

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
    return tagged >= kMaxChannels || overfillsWorldObjects() ? -3 : r;
}

// The movers share a kind with the sparks: records the fuzzer made go to the mover, the
// level's own go on to the kind's real handler.
constexpr int32_t        kMoverKind = 38;
static RunHandler        realHandler;
static std::vector<bool> moverRecords(kMaxRunRecords);

static void mover(int32_t message, int32_t extra, int32_t record)
{
    if (!moverRecords[size_t(record)]) {
        if (realHandler) realHandler(message, extra, record);
        return;
    }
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
        realHandler = RunHandlerTable[kMoverKind];
        RunHandlerTable[kMoverKind] = mover;
        moverRecords.assign(kMaxRunRecords, false);
        for (int32_t i = 0, n = 0; i < kMaxGameSprites && n < 64; i++)
            if (sprites[i].statnum < kMaxStatus) {
                const int16_t own  = runlist_Insert(runlist_NewChain(), kMoverKind << 16 | i);
                const int16_t main = runlist_Insert(nMainRunList, kMoverKind << 16 | i);
                sprites[i].owner   = own;
                for (const int16_t r : {own, main})
                    if (r >= 0) moverRecords[size_t(r)] = true;
                n++;
            }
        runGameTics(50);
        gameStateHash();
    }
    for (RunHandler &h : RunHandlerTable) h = nullptr;
    return 0;
}
