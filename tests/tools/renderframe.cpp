// renderframe: draws one frame of a map and writes it as a paletted PNG, to look at frames.
//   renderframe MAP X Y Z ANGLE HORIZON WIDTH HEIGHT OUT.png
// MAP names one of the test kit's synthetic maps: box, maze, tworooms. ANGLE is in
// 2048ths of a turn, HORIZON 100 looks level, Z grows downward (the box's floor is 0).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render_pass.h"
#include "renderkit.h"
#include "world.h"

int main(int argc, char **argv)
{
    if (argc != 10) {
        fprintf(stderr, "usage: %s MAP X Y Z ANGLE HORIZON WIDTH HEIGHT OUT.png\n", argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    RenderKitPalette palette;
    RenderTestTiles tiles;
    renderKitAddTiles(tiles);
    if (!renderKitBuildMap(argv[1])) {
        fprintf(stderr, "unknown map \"%s\" (box, maze, tworooms)\n", argv[1]);
        return 2;
    }
    int32_t const x = atoi(argv[2]), y = atoi(argv[3]), z = atoi(argv[4]);
    int32_t const angle = atoi(argv[5]), horizon = atoi(argv[6]);
    int32_t const w = atoi(argv[7]), h = atoi(argv[8]);
    if (w < 8 || h < 8 || w > 4096 || h > 4096) {
        fprintf(stderr, "size out of range\n");
        return 2;
    }
    sceneVisibility = parallaxVisibility = 512;
    RenderKitFrame frame;
    frame.make(w, h);
    renderDrawSectors(x, y, z, angle << 16, horizon << 16, -1);
    frame.release();
    if (renderKitWritePng(argv[9], frame.pixels.data(), w, h, w, palette.rgb) != 0) {
        fprintf(stderr, "could not write %s\n", argv[9]);
        return 1;
    }
    return 0;
}
