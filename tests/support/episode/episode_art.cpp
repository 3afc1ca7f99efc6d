// episode_art.cpp: the episode's tiles: walls and flats in coloured bands with their number
// written on them, skies, a grate, switches, the menu's pictures and the sequence frames.
#include <cstdio>

#include "episode_parts.h"
#include "episode_picture.h"
#include "levelmap.h"
#include "sequence.h"

namespace {

using Tiles = std::map<int32_t, ArtTileLayout>;

std::string numbered(const char *prefix, int32_t n)
{
    char s[32];
    snprintf(s, sizeof s, "%s%d", prefix, n);
    return s;
}

void addSurfaces(Tiles &t)
{
    static const uint8_t kWallRamps[] = {kRampSand, kRampBrown, kRampGrey, kRampRed, kRampTeal, kRampOlive};
    for (int32_t i = 0; i < 24; i++) {
        Picture p(64, 64);
        p.bands(kWallRamps[i % 6], 8 + (i / 6) * 4, i % 2 == 0);
        p.frame(0, 0, 63, 63, rampColour(kRampGrey, 3));
        p.centredText(24, numbered("W", kEpisodeWallTiles + i), rampColour(kRampGrey, 15), 2);
        t[kEpisodeWallTiles + i] = p.tile();
    }
    static const uint8_t kFlatRamps[] = {kRampGreen, kRampBlue, kRampSand, kRampPurple};
    for (int32_t i = 0; i < 16; i++) {
        Picture       p(64, 64);
        const uint8_t ramp = kFlatRamps[i % 4];
        for (int32_t x = 0; x < 64; x++)
            for (int32_t y = 0; y < 64; y++) p.set(x, y, rampColour(ramp, ((x / 16 + y / 16) % 2) ? 7 : 10));
        p.centredText(28, numbered("F", kEpisodeFlatTiles + i), rampColour(kRampGrey, 15));
        t[kEpisodeFlatTiles + i] = p.tile();
    }
    for (int32_t i = 0; i < 4; i++) {
        Picture p(256, 128);
        for (int32_t x = 0; x < 256; x++)
            for (int32_t y = 0; y < 128; y++) p.set(x, y, rampColour(kRampNavy, 4 + y / 12));
        for (int32_t k = 0; k < 12; k++) p.set((k * 53 + i * 17) % 256, (k * 29) % 60, rampColour(kRampGrey, 15));
        p.text(8, 100, numbered("SKY", i), rampColour(kRampCyan, 15), 2);
        t[kEpisodeSkyTile + i] = p.tile();
    }
    Picture grate(64, 64);
    for (int32_t x = 0; x < 64; x += 16) grate.box(x, 0, x + 3, 63, rampColour(kRampGrey, 9));
    for (int32_t y = 0; y < 64; y += 16) grate.box(0, y, 63, y + 3, rampColour(kRampGrey, 7));
    t[kEpisodeGrateTile] = grate.tile();
    for (int32_t on = 0; on < 2; on++) {
        Picture p(64, 64);
        p.bands(kRampGrey, 64, true);
        p.box(20, 12, 43, 51, rampColour(on ? kRampGreen : kRampRed, 12));
        p.centredText(28, on ? "ON" : "OFF", rampColour(kRampGrey, 0));
        t[kEpisodeSwitchTile + on] = p.tile();
    }
}

// A picture with a word on it, in one ramp, framed.
ArtTileLayout label(int32_t w, int32_t h, int32_t ramp, const std::string &text, int32_t scale = 1, bool clear = false)
{
    Picture p(w, h, clear ? kClear : rampColour(ramp, 4));
    if (!clear) p.frame(0, 0, w - 1, h - 1, rampColour(ramp, 12));
    p.centredText((h - 7 * scale) / 2, text, rampColour(ramp, 15), scale);
    return p.tile();
}

void addMenu(Tiles &t)
{
    for (int32_t logo : {3442, 3592}) {
        Picture p(200, 48, kClear);
        p.box(4, 4, 195, 43, rampColour(kRampSand, 6));
        p.frame(4, 4, 195, 43, rampColour(kRampYellow, 14));
        p.centredText(10, "SYNTHETIC", rampColour(kRampYellow, 15), 3);
        p.centredText(36, "TEST DATA", rampColour(kRampGrey, 15));
        t[logo] = p.tile();
    }
    static const char *const kEntries[5] = {"NEW GAME", "LOAD GAME", "TRAINING", "VOLUME", "QUIT"};
    for (int32_t i = 0; i < 5; i++) t[3460 + i] = label(110, 18, kRampOrange, kEntries[i], 2, true);
    t[3465] = label(110, 18, kRampOrange, "MUSIC", 2, true);
    t[3466] = label(110, 18, kRampOrange, "EFFECTS", 2, true);
    // The screens draw the arrows by their top-left corner, 12 rows above what they point at,
    // and a mirrored copy opposite: the main menu at x 62 and 208, the slot screens at x 35 and
    // 233, the sound options at x 60 and 206. In a 50 x 42 picture with the arrow in its first
    // 20 columns, half-way down, both stay clear of what lies between them: the menu's entries,
    // the volume titles (from x 80), and the slot frames (x 55 to 263) with the names in them.
    Picture arrow(50, 42, kClear);
    for (int32_t x = 0; x < 12; x++)
        for (int32_t y = x / 2; y < 12 - x / 2; y++) arrow.set(6 + x, 15 + y, rampColour(kRampYellow, 14));
    t[3468] = arrow.tile();
    Picture slot(208, 20, kClear);
    slot.frame(0, 0, 207, 19, rampColour(kRampYellow, 12));
    t[3469] = slot.tile();
    for (int32_t i = 0; i < 4; i++) {
        Picture p(16, 40);
        p.box(6, 14, 9, 39, rampColour(kRampBrown, 8));
        p.disc(8, 8 - (i % 2), 5 + (i / 2), rampColour(kRampFire, 12 + i % 3));
        t[3512 + i] = p.tile();
    }
}

// A full-screen picture (320 x 200): a frame, a title and a line under it.
ArtTileLayout screen(int32_t ramp, const std::string &title, const std::string &line)
{
    Picture p(320, 200, rampColour(ramp, 3));
    for (int32_t y = 0; y < 200; y += 8) p.box(0, y, 319, y + 3, rampColour(ramp, 4));
    p.frame(4, 4, 315, 195, rampColour(ramp, 12));
    p.centredText(70, title, rampColour(kRampYellow, 15), 3);
    p.centredText(110, line, rampColour(kRampGrey, 15));
    p.centredText(180, "SYNTHETIC TEST DATA", rampColour(kRampGrey, 10));
    return p.tile();
}

// The 8 x 8 font on a 128 x 128 tile: character c in the cell at column c % 16, row c / 16.
ArtTileLayout smallFont()
{
    Picture p(128, 128);
    for (int32_t c = 32; c < 128; c++) p.text((c % 16) * 8 + 1, (c / 16) * 8, std::string(1, char(c)), rampColour(kRampGrey, 15));
    return p.tile();
}

// Pictures the game draws by fixed numbers: screens, the intro's pieces, the travel map, the
// head canvas, the status extras, the crosshair and markers.
void addFixed(Tiles &t)
{
    t[159] = smallFont();
    t[3349] = screen(kRampBlue, "DOZADUZOR", "AN ENGINE TEST");
    t[3368] = screen(kRampBlue, "DOZADUZOR", "AN ENGINE TEST");
    t[3582] = label(240, 100, kRampBrown, "SYNTHETIC", 4);
    t[3437] = label(200, 16, kRampSand, "PRESS A KEY", 1);
    t[3583] = label(200, 12, kRampSand, "TEST DATA", 1);
    t[3591] = screen(kRampRed, "THE END", "OF THE SYNTHETIC EPISODE");
    t[764]  = Picture(320, 200, 0).tile();
    t[3623] = Picture(320, 200, 0).tile();
    // The cinemas' pictures.
    const int32_t kCinemaTiles[] = {3454, 3452, 3449, 3445, 3451, 3448, 3446};
    for (int32_t i = 0; i < 7; i++) t[kCinemaTiles[i]] = screen(kRampPurple - i % 3, "CINEMA " + std::to_string(i + 1), "A STORY PICTURE");
    // The travel map: ten pages stacked upwards, each with its number.
    for (int32_t k = 0; k < 10; k++) {
        Picture p(320, 200, rampColour(kRampSand, 5 + k % 3));
        for (int32_t x = 0; x < 320; x += 40) p.box(x, 0, x, 199, rampColour(kRampBrown, 7));
        for (int32_t y = 0; y < 200; y += 40) p.box(0, y, 319, y, rampColour(kRampBrown, 7));
        p.text(8, 8, "MAP PAGE " + std::to_string(k), rampColour(kRampBrown, 2), 2);
        t[3353 + k] = p.tile();
    }
    for (int32_t L = 0; L < kMapLevels; L++) {
        const MapPin &pin = LevelMapPins[L];
        for (const MapFrame &f : pin.pin)
            if (f.tile > 0 && !t.count(f.tile)) {
                Picture p(12, 12);
                p.disc(6, 6, 5, rampColour(kRampRed, 12 + (f.tile & 1) * 3));
                t[f.tile] = p.tile();
            }
        if (pin.label.tile > 0 && !t.count(pin.label.tile)) t[pin.label.tile] = label(60, 12, kRampNavy, "LEVEL " + std::to_string(L));
    }
    for (const auto &row : LevelMapAnims)
        for (const MapFrame &f : row)
            if (f.tile > 0 && !t.count(f.tile)) {
                Picture p(16, 16);
                p.box(2, 2, 13, 13, rampColour(kRampGreen, 8 + (f.tile & 3)));
                t[f.tile] = p.tile();
            }
    // The talking head: the canvas, the face and its mouth pictures.
    t[590] = Picture(194, 212, kClear).tile();
    t[591] = Picture(194, 212, kClear).tile();
    // Faces 592..597 (eyes ahead, blinking, looking aside), then the mouths 598..600.
    for (int32_t i = 0; i < 6; i++) {
        Picture p(97, 106, kClear);
        p.disc(48, 50, 44, rampColour(kRampSand, 10));
        const int32_t look = (i / 2) * 4, eye = i % 2 ? 1 : 6;
        p.disc(32 + look, 38, eye, rampColour(kRampNavy, 4));
        p.disc(64 + look, 38, eye, rampColour(kRampNavy, 4));
        p.box(34, 74, 62, 76, rampColour(kRampRed, 7));
        t[592 + i] = p.tile();
    }
    for (int32_t i = 0; i < 3; i++) {
        Picture p(30, 4 + i * 5, rampColour(kRampRed, 5));
        p.box(3, 1, 26, 2 + i * 5, rampColour(kRampGrey, 1));
        t[598 + i] = p.tile();
    }
    // The status extras: the players' pictures, the clock and its digits, the energy tiles.
    for (int32_t i = 0; i < 8; i++) t[3593 + i] = label(16, 16, 1 + i, std::to_string(i + 1));
    t[3603] = label(64, 64, kRampTeal, "CLOCK");
    t[3604] = label(64, 64, kRampCyan, "ENERGY");
    t[3605] = label(16, 16, kRampYellow, "*");
    for (int32_t d = 0; d < 10; d++) t[3606 + d] = label(8, 12, kRampGreen, std::to_string(d));
    t[3620] = label(64, 64, kRampCyan, "ENRG2");
    t[3621] = label(64, 64, kRampTeal, "BLOCK");
    Picture cross(9, 9);
    cross.box(4, 0, 4, 8, rampColour(kRampGrey, 15));
    cross.box(0, 4, 8, 4, rampColour(kRampGrey, 15));
    t[1579] = cross.tile();
    for (int32_t m : {67, 68, 69, 70}) {
        Picture p(8, 8);
        p.disc(4, 4, 3, rampColour(kRampYellow, 12 + (m & 3)));
        t[m] = p.tile();
    }
    t[736] = label(16, 16, kRampGreen, "^");
    for (int32_t d : {985, 986}) {
        Picture p(8, 8);
        p.box(1, 1, 6, 6, rampColour(kRampBrown, 9));
        t[d] = p.tile();
    }
}

}  // namespace

std::map<int32_t, ArtTileLayout> episodeTiles()
{
    Tiles t;
    addSurfaces(t);
    addMenu(t);
    addFixed(t);
    addSequenceTiles(t);
    return t;
}

std::vector<ContainerMember> episodeArtFiles()
{
    const Tiles                    tiles = episodeTiles();
    std::map<int32_t, ArtFileLayout> files;
    for (const auto &[n, tile] : tiles) {
        ArtFileLayout &f = files[n / 256];
        if (f.tiles.empty()) {
            f.firstTile = n / 256 * 256;
            f.lastTile  = f.firstTile + 255;
            f.tiles.resize(256);
        }
        f.tiles[size_t(n % 256)] = tile;
    }
    std::vector<ContainerMember> out;
    for (const auto &[k, f] : files) {
        char name[16];
        snprintf(name, sizeof name, "tiles%03d.art", k);
        out.push_back({name, writeArtFile(f)});
    }
    return out;
}
