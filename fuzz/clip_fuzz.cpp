// clip_fuzz.cpp: the collision and geometry queries on maps from the input. The first
// byte picks the compatibility mode (bit 0) and seeds the queries; the rest is a map file
// of version 7 to 9 read by the map loader. Moves, pushes, hitscans, z ranges, lines of
// sight and near tags then start from the map's start and from its sprites, with sizes
// given to the tiles so that every sprite kind has a shape.
#include <vector>

#include "clip.h"
#include "engine.h"
#include "fuzz_common.h"
#include "hitscan.h"
#include "los.h"
#include "map.h"
#include "neartag.h"
#include "pushmove.h"
#include "sprite.h"
#include "tiles.h"
#include "vfs.h"
#include "worldmap.h"
#include "zrange.h"

namespace {

struct Rng {
    uint32_t s;
    uint32_t next()
    {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return s;
    }
};

constexpr int32_t kShapedTiles = 64;

// The first tiles get sizes and offsets; one of them pixels with see-through columns,
// looked up by hitscan.
uint8_t maskedPixels[16 * 24];

void shapeTiles(bool on)
{
    for (int32_t i = 0; i < 16 * 24; i++) maskedPixels[i] = (i / 24) % 3 == 0 ? 255 : 7;
    tileData[7] = on ? maskedPixels : nullptr;
    tileAnims[7].speedType = on ? 0x20 : 0;
    for (int32_t t = 0; t < kShapedTiles; t++) {
        tileSizes[t] = on ? TileSize{int16_t(8 + (t % 7) * 8), int16_t(16 + (t % 5) * 8)} : TileSize{0, 0};
        tileAnims[t].xOffset = on ? int8_t(t % 9 - 4) : 0;
        tileAnims[t].yOffset = on ? int8_t(t % 5 - 2) : 0;
    }
}

void moveFrom(Vec3 pos, int16_t sect, Rng &rng)
{
    uint32_t const masks[] = {0x00010001, 0x01000040, 0xFFFFFFFF, 0};
    for (int32_t i = 0; i < 4; i++) {
        Vec3    p = pos;
        int16_t s = sect;
        int32_t const vx = int32_t(rng.next()) >> (rng.next() % 24), vy = int32_t(rng.next()) >> (rng.next() % 24);
        int32_t const walldist = int32_t(rng.next() % 1024) - 16;
        int32_t const ceildist = int32_t(rng.next() % 8192) - 2048, flordist = int32_t(rng.next() % 8192) - 2048;
        uint32_t const mask = masks[rng.next() % 4];
        clipMove(&p, &s, vx, vy, walldist, ceildist, flordist, mask);
        clipMoveNoSlide(&p, &s, vy, vx, walldist, ceildist, flordist, mask, uint8_t(i & 1));
        s = sect, p = pos;
        clipPushMove(&p, &s, walldist, ceildist, flordist, mask, uint8_t(i != 3));

        HitInfo hit{};
        int32_t const vz = int32_t(rng.next()) >> (rng.next() % 32);
        clipHitscan(&pos, sect, vx, vy, vz, &hit, mask);
        int32_t c, ch, f, fh;
        clipGetZRange(&pos, sect, &c, &ch, &f, &fh, walldist, mask);
        int16_t ns, nw, np;
        int32_t nd;
        mapNearTag(pos.x, pos.y, pos.z, sect, int16_t(rng.next()), &ns, &nw, &np, &nd, int32_t(rng.next() % 8192),
                   rng.next() & 7, nullptr);
        int16_t const other = int16_t(rng.next() % uint32_t(sectorCount + 2)) - 1;
        sectorCanSee(pos.x, pos.y, pos.z, sect, p.x + int32_t(rng.next() % 4096) - 2048, p.y, p.z - 100, other);
        sectorCanSeeOld(pos.x, pos.y, pos.z, sect, p.x, p.y + 77, p.z, other);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t selector = fuzz::takeSelector(data, size);
    worldTestReset();
    mapLoadHook = nullptr;
    mapSaveHook = nullptr;
    clipMapLoading = 0;

    fuzz::writeFile("fuzz.map", data, size);
    Vec3    pos{};
    int16_t ang = 0, sect = 0;
    int32_t const r = mapLoad("fuzz.map", MAPLOAD_NOSCRIPT, &pos, &ang, &sect);
    if (r >= 0) {
        CompatMode mode((selector & 1) ? kCompatCurrent : kCompatGame);
        shapeTiles(true);
        Rng rng{0x9E3779B9u ^ uint32_t(selector) ^ uint32_t(size)};
        moveFrom(pos, sect, rng);
        for (int32_t i = 0; i < 16; i++) {
            const SpriteRecord &s = sprites[i];
            if (s.statnum == kFreeStatus || s.sectnum < 0 || s.sectnum >= sectorCount) continue;
            moveFrom(Vec3{s.x, s.y, s.z}, s.sectnum, rng);
        }
        shapeTiles(false);
    }
    for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
    worldTestReset();
    return 0;
}
