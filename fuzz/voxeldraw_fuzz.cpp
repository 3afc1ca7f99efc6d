// voxeldraw_fuzz.cpp: voxel model bytes and a camera through the voxel drawer. The input
// starts with the camera relative to the model (dx, dy as int16, z as int32, angle and
// horizon as int16, little-endian), then the sprite's flag byte (0x04 x-flip, 0x08 y-flip,
// 0x80 centred, 0x01 drawn in place of a face sprite's tile), x and y scale bytes and a
// byte whose bit 0 lets far models use the same bytes as their smaller levels; the rest is
// one KVX level. The level is checked as the loader checks it and drawn in a box room.
#include <cstring>
#include <vector>

#include "framelimit.h"
#include "fuzz_common.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_state.h"
#include "renderkit.h"
#include "voxel.h"
#include "world.h"
#include "worldmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    constexpr size_t kHeader = 16;
    if (size < kHeader) return 0;
    int16_t dx, dy, angle, horizon;
    int32_t z;
    memcpy(&dx, data, 2), memcpy(&dy, data + 2, 2), memcpy(&z, data + 4, 4);
    memcpy(&angle, data + 8, 2), memcpy(&horizon, data + 10, 2);
    uint8_t const flags = data[12], xscale = data[13], yscale = data[14], mips = data[15];

    static RenderKitPalette palette;
    static RenderTestTiles tiles;
    static bool ready = false;
    if (!ready) {
        renderKitAddTiles(tiles);
        tiles.add(20, 16, 16, 215);
        ready = true;
    }
    // The level in memory of exactly its own size, as the loader keeps it.
    std::vector<uint8_t> level(data + kHeader, data + size);
    int32_t const slot = 2;
    int32_t const ok = voxelCheckLevel(level.data(), int32_t(level.size())) == 0;
    for (int32_t m = 0; m < MAXVOXMIPS; ++m) {
        bool const used = m == 0 || (mips & 1);
        voxelData[slot][m] = used && !level.empty() ? level.data() : nullptr;
        voxelBytes[slot][m] = used ? int32_t(level.size()) : 0;
        voxelLevelOk[slot][m] = uint8_t(used && ok);
    }
    r_novoxmips = (mips & 1) ? 0 : 1;

    renderKitBoxRoom(8192, 8192);
    SpriteRecord s{};
    s.x = 4096, s.y = 4096, s.z = -4096;
    s.xscale = xscale, s.yscale = yscale;
    s.sectnum = 0;
    s.owner = 0;
    s.ang = int16_t(angle * 3);
    if (flags & 1) {
        tileVoxels[20] = int16_t(slot);
        s.picnum = 20;
        s.flags = uint16_t(flags & 0x8C);
    } else {
        s.picnum = int16_t(slot);
        s.flags = uint16_t(0x30 | (flags & 0x8C));
    }
    sceneVisibility = parallaxVisibility = 512;
    maxViewSprites = kMaxViewSprites;
    RenderKitFrame frame;
    frame.make(160, 100);
    renderDrawSectors(4096 + dx, 4096 + dy, z, (angle & 2047) << 16, int32_t(horizon) << 16, 0);
    viewSpriteCount = 1;
    viewSprites[0] = s;
    renderDrawSpritesAndMaskedWalls();
    frame.release();

    for (int32_t m = 0; m < MAXVOXMIPS; ++m) voxelData[slot][m] = nullptr, voxelLevelOk[slot][m] = 0;
    tileVoxels[20] = -1;
    r_novoxmips = 1;
    worldTestReset();
    return 0;
}
