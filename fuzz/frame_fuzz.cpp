// frame_fuzz.cpp: map bytes and a camera through the 3D pass. The input starts with the
// camera (x, y, z as int32, angle and horizon as int16, little-endian) and one byte of
// switches (bit 0 the floating-point slope path, bits 1-2 the sky projection, bit 3 the 2D
// map view as well, bit 4 its side view); the rest is a map file of versions 7 to 9. What
// loads is drawn into a small frame with the test kit's palette and tiles; a map with
// room-over-room groups is drawn in layers.
#include <cstring>

#include "framelimit.h"
#include "fuzz_common.h"
#include "map.h"
#include "render_layered.h"
#include "render_map2d.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_sky.h"
#include "render_state.h"
#include "renderkit.h"
#include "video.h"
#include "world.h"
#include "worldmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    constexpr size_t kHeader = 17;
    if (size < kHeader) return 0;
    int32_t x, y, z;
    int16_t angle, horizon;
    memcpy(&x, data, 4), memcpy(&y, data + 4, 4), memcpy(&z, data + 8, 4);
    memcpy(&angle, data + 12, 2), memcpy(&horizon, data + 14, 2);
    uint8_t const switches = data[16];

    static RenderKitPalette palette;
    static RenderTestTiles tiles;
    static bool ready = false;
    if (!ready) {
        renderKitAddTiles(tiles);
        renderKitAddSpriteTiles(tiles);   // tiles 7 and 8: a grate and a figure, for the map's sprites
        ready = true;
    }
    worldTestReset();
    mapLoadHook = nullptr;
    mapSaveHook = nullptr;
    Vec3 pos{};
    int16_t ang = 0, sect = -1;
    int32_t const r = mapLoadBuffer(data + kHeader, int32_t(size - kHeader), nullptr, MAPLOAD_NOSCRIPT, &pos, &ang, &sect);
    if (r >= 0 && sectorCount > 0) {
        r_fpgrouscan = switches & 1;
        skyProjection = uint8_t((switches >> 1) & 3);
        sceneVisibility = parallaxVisibility = 512;
        RenderKitFrame frame;
        frame.make(160, 100);
        maxViewSprites = kMaxViewSprites;
        int32_t const a = (angle & 2047) << 16, h = int32_t(horizon) << 16;
        if (rorGroupCount > 0) {
            classicResetLayerBuffers();
            renderDrawSectors(x, y, z, a, h, sect);
            renderDrawLayeredRooms(nullptr, sect, 0, 0);
        } else {
            renderDrawSectors(x, y, z, a, h, sect);
        }
        renderDrawSpritesAndMaskedWalls();
        if (switches & 8) {
            int32_t const savedKind = videoModeKind;
            videoModeKind = 0;
            map2dAreaHeight = 74, map2dHalfWidth = 80, map2dHalfHeight = 37;
            map2dSideView = (switches >> 4) & 1;
            int32_t const position[3] = {x, y, z};
            map2dDrawScreen(position, sect, int16_t(angle & 2047), 2048, 3);
            map2dSideView = 0;
            videoModeKind = savedKind;
        }
        frame.release();
    }
    r_fpgrouscan = 1;
    skyProjection = 0;
    worldTestReset();
    return 0;
}
