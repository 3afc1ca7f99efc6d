// renderframe: draws one frame of a map and writes it as a paletted PNG, to look at frames.
//   renderframe MAP X Y Z ANGLE HORIZON WIDTH HEIGHT OUT.png [overlay | SPRITES]
// MAP is a map file (a path ending in ".map") or one of the test kit's synthetic maps:
// box, maze, tworooms, slopes (the maze with sloped planes), sky (sloped floors under
// skies). X, Y, Z and ANGLE may each be "-" to take the map's start
// (the synthetic maps start at 0). ANGLE is in 2048ths of a turn, HORIZON 100 looks
// level, Z grows downward (the box's floor is 0). The kit's tiles are 1..6. "overlay"
// draws the kit's 320 x 200 status bar and a HUD icon over the frame as screen tiles;
// SPRITES adds that many sprites (and a few grates) to a synthetic map; a map file shows
// its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map.h"
#include "render_masked.h"
#include "render_pass.h"
#include "renderkit.h"
#include "world.h"
#include "worldmap.h"

namespace {

bool endsWith(const std::string &s, const char *tail)
{
    size_t const n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Reads a map file of any version the loaders know; false (reported) when it cannot.
bool loadMapFile(const char *path, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t              chunk[65536];
    size_t               got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + got);
    fclose(f);
    worldTestReset();   // engine tables
    int32_t const length = int32_t(data.size());
    int32_t       r = mapLoadBuffer(data.data(), length, nullptr, MAPLOAD_NOSCRIPT, pos, ang, sect);
    if (r == -2) r = mapLoadOldBuffer(data.data(), length, pos, ang, sect);
    if (r < 0) {
        fprintf(stderr, "cannot load %s (%d)\n", path, r);
        return false;
    }
    return true;
}

int32_t argOr(const char *arg, int32_t fallback) { return strcmp(arg, "-") == 0 ? fallback : atoi(arg); }

}  // namespace

int main(int argc, char **argv)
{
    bool const overlay = argc == 11 && strcmp(argv[10], "overlay") == 0;
    if (argc != 10 && argc != 11) {
        fprintf(stderr, "usage: %s MAP X Y Z ANGLE HORIZON WIDTH HEIGHT OUT.png [overlay | SPRITES]\n", argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    RenderKitPalette palette;
    RenderTestTiles tiles;
    renderKitAddTiles(tiles);
    renderKitAddStatusBar(tiles, 9, 10);   // after the sprite tiles 7 and 8
    renderKitAddSpriteTiles(tiles);
    Vec3    start{0, 0, 0};
    int16_t startAngle = 0, startSector = -1;
    if (endsWith(argv[1], ".map")) {
        if (!loadMapFile(argv[1], &start, &startAngle, &startSector)) return 1;
    } else if (!renderKitBuildMap(argv[1])) {
        fprintf(stderr, "unknown map \"%s\" (a .map file, box, maze, tworooms, slopes, sky)\n", argv[1]);
        return 2;
    } else if (argc == 11 && !overlay) {
        renderKitAddSprites(std::min(std::max(atoi(argv[10]), 0), 4096), 1);
    }
    int32_t const x = argOr(argv[2], start.x), y = argOr(argv[3], start.y), z = argOr(argv[4], start.z);
    int32_t const angle = argOr(argv[5], startAngle), horizon = atoi(argv[6]);
    int32_t const w = atoi(argv[7]), h = atoi(argv[8]);
    if (w < 8 || h < 8 || w > 4096 || h > 4096) {
        fprintf(stderr, "size out of range\n");
        return 2;
    }
    sceneVisibility = parallaxVisibility = 512;
    maxViewSprites = kMaxViewSprites;   // what engine start-up sets
    RenderKitFrame frame;
    frame.make(w, h);
    // The map's start sector only goes with the map's start position.
    bool const atStart = strcmp(argv[2], "-") == 0 && strcmp(argv[3], "-") == 0;
    renderDrawSectors(x, y, z, angle << 16, horizon << 16, atStart ? startSector : int16_t(-1));
    renderDrawSpritesAndMaskedWalls();
    if (overlay) renderKitDrawOverlay(9, 10);
    frame.release();
    if (renderKitWritePng(argv[9], frame.pixels.data(), w, h, w, palette.rgb) != 0) {
        fprintf(stderr, "could not write %s\n", argv[9]);
        return 1;
    }
    return 0;
}
