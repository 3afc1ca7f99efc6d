// map_fuzz.cpp: MAP files and map hacks. The first byte picks the reader: the loader of
// versions 7 to 9, the loader of versions 5 and 6, or a map-hack file read over a small
// valid map. What loaded is then asked a few geometry questions, and the world is emptied.
#include <vector>

#include "fuzz_common.h"
#include "geometry.h"
#include "map.h"
#include "mapfile.h"
#include "sector.h"
#include "vfs.h"
#include "worldmap.h"

static void askGeometry(const Vec3 &pos, int16_t sect)
{
    for (int32_t s = 0; s < sectorCount && s < 64; s++) {
        int32_t c, f;
        Vec2    p;
        sectorContainsPoint(pos.x, pos.y, int16_t(s));
        sectorGetZsAt(&sectors[s], pos.x, pos.y, &c, &f);
        sectorClosestPoint(pos.x, pos.y, s, &p);
        sectorNeighborByZ(int16_t(s), pos.z, 1, 1);
    }
    for (int32_t w = 0; w < wallCount && w < 256; w++) {
        wallGetDistance(pos.x, pos.y, int16_t(w));
        wallFacesPoint(pos.x, pos.y, int16_t(w));
    }
    int16_t s = sect;
    sectorUpdate(pos.x, pos.y, &s);
    s = sect;
    sectorUpdateZ(pos.x + 17, pos.y - 9, pos.z, &s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size) % 3;
    worldTestReset();
    mapLoadHook = nullptr;
    mapSaveHook = nullptr;
    clipMapLoading = 0;

    Vec3    pos{};
    int16_t ang = 0, sect = 0;
    int32_t r = -1;
    if (mode == 0) {
        fuzz::writeFile("fuzz.map", data, size);
        r = mapLoad("fuzz.map", MAPLOAD_NOSCRIPT, &pos, &ang, &sect);
    } else if (mode == 1) {
        fuzz::writeFile("fuzz.map", data, size);
        r = mapLoadOld("fuzz.map", 0, &pos, &ang, &sect);
    } else {
        buildTwoRooms();
        MapWorld world = mapWorldFromArrays();
        world.pos = {50, 50, -100};
        for (int32_t i = 0; i < 6; i++) world.sprites.push_back(mapTestSprite(20 + 30 * i, 50, i < 3 ? 0 : 1));
        static const std::vector<uint8_t> map = writeMapFile(world, 9);
        fuzz::writeFile("base.map", map.data(), map.size());
        worldTestReset();
        r = mapLoad("base.map", MAPLOAD_NOSCRIPT, &pos, &ang, &sect);
        fuzz::writeFile("fuzz.mhk", data, size);
        mapHackLoad("fuzz.mhk");
    }
    if (r >= 0) askGeometry(pos, sect);
    for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
    worldTestReset();
    return 0;
}
