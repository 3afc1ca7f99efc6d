// renderkit.h: what it takes to draw a frame outside the game: an 8-bit frame in memory
// with the renderer's buffers for it, a synthetic palette with shade tables, patterned
// tiles, closed maps (a box room and a maze of rooms), and a paletted PNG writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render_support.h"

// A frame of w x h that the renderer draws into as into a render-target tile.
struct RenderKitFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    void make(int32_t w, int32_t h);   // buffers, row table, full-frame window, 90 degrees
    void release();                    // points the renderer away from the pixels
};

// 256 colours (a grey ramp and colour ramps) and 32 shade rows darkening towards black.
struct RenderKitPalette {
    uint8_t rgb[256][3];
    RenderKitPalette();
    ~RenderKitPalette();
};

// Tiles 1..6: bricks, a checkerboard, stripes, tiles, a grid and a gradient, 64 x 64.
void renderKitAddTiles(RenderTestTiles &tiles);

// A 320 x 40 status bar (panels, frames and gauge blocks) for the bottom of the 320 x 200
// virtual screen, and a 24 x 24 masked HUD icon (a ring, transparent around it).
void renderKitAddStatusBar(RenderTestTiles &tiles, int32_t barTile, int32_t iconTile);
// Draws them as the game's HUD would: the bar over the whole screen's 4:3 box, the icon
// turned and enlarged above it.
void renderKitDrawOverlay(int32_t barTile, int32_t iconTile);
// Tiles 7 (a 64 x 64 grate, holes of colour 255) and 8 (a 32 x 64 figure on a
// transparent ground), for sprites and masked walls, and tile 9, drawn as the voxel model
// installed in slot kRenderKitVoxel (a tower with a walkway).
constexpr int32_t kRenderKitVoxel = 1;
void renderKitAddSpriteTiles(RenderTestTiles &tiles);
// count sprites in random sectors of the current map (face sprites of tile 8; one in four a
// wall-aligned grate, one in six lying on the floor, one in six sloped, one in seven the
// voxel tile 9; one in five translucent), and grates in one portal wall in eight.
void renderKitAddSprites(int32_t count, uint32_t seed);

// A closed w x h box (units) with one sector; tiles 1 (walls), 2 (floor), 3 (ceiling).
int16_t renderKitBoxRoom(int32_t w = 4096, int32_t h = 4096);
// A cols x rows grid of 1024-unit rooms joined along a random spanning tree (plus a few
// extra openings), with varied ceiling and floor heights; every room is a sector.
void    renderKitMaze(int32_t cols, int32_t rows, uint32_t seed);
// Rooms over rooms: below, 0 (x 0..2048) and 1 (x 2048..4096), y 0..4096, z -16384..0; above,
// 2 over 1 and 3 over 0, z -40000..-16384. Room 1's ceiling and room 2's floor form group 0,
// and the two walls at x = 2048 are linked; links in the fields and in the tables.
void    renderKitStackedRooms();
// A synthetic map by name ("box", "maze" = 20 x 10, "tworooms", "slopes", "sky", "stacked");
// false for other names.
bool    renderKitBuildMap(const std::string &name);

// Writes pixels (w x h, row pitch) as an 8-bit paletted PNG; 0 on success, -1 on failure.
int32_t renderKitWritePng(const std::string &path, const uint8_t *pixels, int32_t w, int32_t h, int32_t pitch,
                          const uint8_t (*rgb)[3]);
