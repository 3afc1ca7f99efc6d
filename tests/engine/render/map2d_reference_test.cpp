// The 2D map view against a second drawing of it made by the test kit from the view's rules
// (drawref.h): random mazes with sprites of every kind, seen and highlighted items, blinking at
// every phase of the pulse, both views at zooms around each threshold, both flag layouts, the
// grid at several levels. Every pixel of the frame must agree.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "def.h"
#include "drawref.h"
#include "engine.h"
#include "map.h"
#include "palette.h"
#include "palette_output.h"
#include "render_fixture.h"
#include "render_lines.h"
#include "render_map2d.h"
#include "renderkit.h"
#include "ror.h"
#include "sprite.h"

namespace {

struct Map2dReferenceTest : RenderFixture {
    // Fixture for the 320 by 200 frame: SetUp swaps in its own text colour table and palette and a
    // fixed mode, and TearDown puts those back and resets every map-view global the test changes.
    static constexpr int32_t kW = 320, kH = 200;
    // Copies of the shared colour table, palette, mode and tick count, taken in SetUp before they
    // are overwritten and restored in TearDown.
    uint8_t  savedColours[256];
    PalEntry savedPalette[256];
    int32_t  savedMode = 0, savedTicks = 0;

    void SetUp() override
    {
        RenderFixture::SetUp();
        makeFrame(kW, kH);
        // The view's area is the top 174 rows, leaving 26 rows below it; its centre is at column
        // 160, row 87.
        map2dAreaHeight = kH - 26, map2dHalfWidth = kW / 2, map2dHalfHeight = (kH - 26) / 2;
        memcpy(savedColours, color2dIndex, sizeof savedColours);
        memcpy(savedPalette, curPalette, sizeof savedPalette);
        // Text colours apart from each other and from what the pulse takes off or adds.
        for (int32_t k = 0; k < 256; ++k) color2dIndex[k] = uint8_t(40 + 7 * k);
        // Red runs k * 37 wrapped to 8 bits while green and blue equal k, so each entry's channels
        // are set by its index.
        for (int32_t k = 0; k < 256; ++k) curPalette[k] = PalEntry{uint8_t(k * 37), uint8_t(k), uint8_t(k), 0};
        savedMode = videoModeKind;
        // Mode kind 0 is set so the view draws at all; the test's own value is restored after.
        videoModeKind = 0;
        savedTicks = timerTickCount;
    }
    void TearDown() override
    {
        memcpy(color2dIndex, savedColours, sizeof savedColours);
        memcpy(curPalette, savedPalette, sizeof savedPalette);
        videoModeKind = savedMode;
        timerTickCount = savedTicks;
        // Globals are reset to fixed values rather than to saved ones, so later tests start from
        // these.
        map2dSideView = 0, map2dSideViewAngle = 200, map2dSideViewTilt = 256;
        map2dShowFarSprites = 0, map2dWallTickMode = 1, wallFlagsAltLayout = 0;
        map2dHighlightWall = -1, map2dSelectedWall = -1, map2dHighlightPoint = -1, map2dHighlightOwner = -1;
        map2dFirstWallHighlight = 0, pickSector = -1, map2dExtent = 131072;
        rorEditorMode = 0;
        rorEditorZRange[0] = INT32_MIN, rorEditorZRange[1] = INT32_MAX;
        // Run after the height band is reopened to the full range, so no sector stays hidden by
        // the last shot's band.
        rorEditorUpdateVisibility(0);
        linePattern = -1;
        memset(spriteColor2d, 0, sizeof spriteColor2d);
        memset(map2dTileColors, 0, sizeof map2dTileColors);
        memset(automapWallBits, 0, sizeof automapWallBits);
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        RenderFixture::TearDown();
    }
};

TEST_F(Map2dReferenceTest, EveryPixelAgreesWithTheReference)
{
    renderKitAddTiles(tiles);
    renderKitAddSpriteTiles(tiles);
    // Fixed seed: every run draws the same 288 frames, so a failure message's map and frame
    // numbers point to the same scene again.
    std::mt19937 rng(123);
    // Uniform-ish value in 0..n-1; n must be positive.
    auto below = [&](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    // Zooms sit on and beside 256 and 512 and spread up to 8192, so both sides of each threshold
    // are drawn.
    const int32_t kZooms[] = {160, 255, 256, 300, 511, 512, 513, 768, 1024, 2048, 4096, 8192};
    int32_t frames = 0, differing = 0;
    for (int32_t map = 0; map < 12; ++map) {
        worldTestReset();
        // Rooms over rooms in one map in four: linked walls draw their link in the side view.
        if (map % 4 == 3) renderKitStackedRooms();
        else renderKitMaze(5 + below(3), 4 + below(3), uint32_t(map + 1));
        // Walls past the last sector's are drawn with the first sector's floor.
        if (map % 4 == 1) sectors[sectorCount - 1].wallcount = int16_t(sectors[sectorCount - 1].wallcount - 2);
        renderKitAddSprites(30, uint32_t(map + 7));
        for (int32_t w = 0; w < wallCount; ++w) walls[w].flags = uint16_t(rng() & (0x1 | 0x40 | 0x4000 | 0x8000));
        // Every third sector's floor z drops by 0, 1024, 2048 or 3072, giving floors of differing
        // heights.
        for (int32_t s = 0; s < sectorCount; s += 3) sectors[s].floorz -= 1024 * below(4);
        for (int32_t i = 0; i < 16384; ++i) {
            SpriteRecord &spr = sprites[i];
            // Slots at or past kMaxStatus hold no sprite and are left alone.
            if (spr.statnum >= kMaxStatus) continue;
            // Bits 0x30 are kept from the sprite, the other listed bits are drawn anew; one sprite
            // in five then gets a fresh 0x30 field of 0..3.
            spr.flags = uint16_t((spr.flags & 0x30) | (rng() & (0x1 | 0x40 | 0x100 | 0x2000 | 0x4000 | 0x8000)));
            if (below(5) == 0) spr.flags = uint16_t((spr.flags & ~0x30) | (below(4) << 4));
            spr.clipdist = uint8_t(below(80));
            spr.xscale = uint8_t(16 + below(80)), spr.yscale = uint8_t(16 + below(80));
            spr.xoffset = int8_t(below(256) - 128), spr.yoffset = int8_t(below(256) - 128);
            spr.ang = int16_t(below(2048));
            spr.pal = uint8_t(below(3));
            spr.tag = int16_t(below(9));
            spr.owner = int16_t(below(4));
            // About one sprite in twelve lies in no sector, and about one in six moves to status
            // 10 or 12.
            if (below(12) == 0) spr.sectnum = -1;
            if (below(6) == 0) spriteChangeStatus(int16_t(i), int16_t(below(3) ? 10 : 12));
        }
        // Map colours of the sprites' tiles around the highlight's range 8..15, or none.
        memset(spriteColor2d, 0, sizeof spriteColor2d);
        // 0 is listed twice, so tiles without a map colour are as likely as any one value; 7 and
        // 16 sit just outside 8..15, 8 and 15 at its ends.
        const uint8_t kMapColours[] = {0, 0, 7, 8, 15, 16};
        for (int32_t t = 0; t < 16; ++t)
            for (int32_t k = 0; k < 2; ++k) spriteColor2d[t][k] = kMapColours[below(6)];
        // The tile colour cache is emptied per map, so each map works its tile colours out afresh.
        memset(map2dTileColors, 0, sizeof map2dTileColors);

        for (int32_t shot = 0; shot < 24; ++shot) {
            map2dSideView = below(3) == 0;
            map2dSideViewAngle = int16_t(below(2048)), map2dSideViewTilt = 64 + below(400);
            wallFlagsAltLayout = below(3) == 0;
            map2dWallTickMode = below(3);
            map2dShowFarSprites = int16_t(below(2));
            rorEditorMode = int16_t(below(3));
            // Extent is either 131072 or one of 1024, 2048, 3072, 4096.
            map2dExtent = below(2) ? 131072 : 1024 * (1 + below(4));
            // The editor's height band hides the sectors outside it in one frame in four.
            bool const band = below(4) == 0;
            rorEditorZRange[0] = band ? -8192 - 2048 * below(4) : INT32_MIN;
            rorEditorZRange[1] = band ? -2048 * below(4) : INT32_MAX;
            // Ticks 0..255 reach every phase of the pulse over the shots.
            timerTickCount = below(256);
            map2dHighlightWall = int16_t(below(3) ? below(wallCount) : -1);
            map2dSelectedWall = below(3) ? below(wallCount) : -1;
            map2dFirstWallHighlight = below(2);
            pickSector = int16_t(below(2) ? below(sectorCount) : -1);
            // A third of shots have no point highlighted; of the rest, half pick a wall index and
            // half 16384 plus a sprite index 0..29.
            map2dHighlightPoint = int16_t(below(3) == 0 ? -1 : below(2) ? below(wallCount) : 16384 + below(30));
            map2dHighlightOwner = int16_t(below(4));
            memset(automapWallBits, 0, sizeof automapWallBits);
            memset(automapSpriteBits, 0, sizeof automapSpriteBits);
            for (int32_t w = 0; w < wallCount; ++w)
                if (below(3) == 0) renderBitSet(automapWallBits, w);
            for (int32_t i = 0; i < 100; ++i)
                if (below(3) == 0) renderBitSet(automapSpriteBits, i);
            int32_t const zoom = kZooms[below(int32_t(std::size(kZooms)))];
            int32_t const vx = below(7 * 1024), vy = below(6 * 1024), vz = -below(16384);
            int16_t const angle = int16_t(below(2048)), grid = int16_t(below(5));
            // Sector ranges over -1..sectorCount-1, so a viewer in no sector is drawn too.
            int16_t const sector = int16_t(below(sectorCount + 1) - 1);
            // Recomputed after the band is chosen and before either drawing, so both see the same
            // visible sectors.
            rorEditorUpdateVisibility(vz);

            // The frame as the view finds it (the editor's mode draws over what is there).
            if (rorEditorMode == 1)
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) frame[size_t((y + kGuard) * pitch + x + kGuard)] = uint8_t(below(4));
            // Both drawings start from the same picture: want copies the frame before either
            // draws.
            std::vector<uint8_t> want(size_t(kW * kH));
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) want[size_t(y * kW + x)] = at(x, y);
            RefFrame ref{want.data(), kW, kW, kH, map2dAreaHeight, blendtable[0]};
            // The reference draws into want, then the view into the frame; only the two buffers
            // differ, so they are compared pixel by pixel.
            refMap2dScreen(ref, vx, vy, vz, sector, angle, zoom, grid);
            int32_t const position[3] = {vx, vy, vz};
            map2dDrawScreen(position, sector, angle, zoom, grid);

            int32_t diff = 0, fx = -1, fy = -1;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    if (at(x, y) != want[size_t(y * kW + x)]) {
                        // Only the first differing pixel's place is kept for the message; diff
                        // counts them all.
                        if (!diff++) fx = x, fy = y;
                    }
            ++frames;
            differing += diff > 0;
            EXPECT_EQ(diff, 0) << "map " << map << " frame " << shot << (map2dSideView ? " side" : " top") << " zoom "
                               << zoom << " alt " << wallFlagsAltLayout << " editor " << rorEditorMode << ": first at "
                               << fx << "," << fy << " is " << int(fx >= 0 ? at(fx, fy) : 0) << ", want "
                               << int(fx >= 0 ? want[size_t(fy * kW + fx)] : 0);
            // After six failing frames the test returns, skipping the frame count check below.
            if (differing > 5) return;
        }
    }
    // 12 maps of 24 shots each, reached only when at most five frames differed.
    EXPECT_EQ(frames, 12 * 24);
}

}  // namespace
