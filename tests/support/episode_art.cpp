// episode_art.cpp: the episode's tiles: walls and flats in coloured bands with their number
// written on them, skies, a grate, switches, the menu's pictures and the sequence frames.
#include <cstdio>

#include "episode_parts.h"
#include "episode_picture.h"
#include "sequence.h"

namespace {

using Tiles = std::map<int32_t, ArtTileLayout>;

// Formats the prefix followed by n in decimal, so numbered("SKY", 2) gives "SKY2"; the 32-byte
// buffer holds any prefix used here together with a 32-bit number.
std::string numbered(const char *prefix, int32_t n)
{
    char s[32];
    snprintf(s, sizeof s, "%s%d", prefix, n);
    return s;
}

void addSurfaces(Tiles &t)
{
    static const uint8_t kWallRamps[] = {kRampSand, kRampBrown, kRampGrey, kRampRed, kRampTeal, kRampOlive};
    // Twenty-four wall tiles take their ramp from the six-entry table in turn. Every block of six
    // steps the second argument of bands by 4, and the flag alternates with i's parity.
    for (int32_t i = 0; i < 24; i++) {
        Picture p(64, 64);
        // For i = 9 the ramp is kWallRamps[3] = kRampRed (9 % 6), the second argument is 8 + 1 * 4
        // = 12 and the flag is false because 9 is odd.
        p.bands(kWallRamps[i % 6], 8 + (i / 6) * 4, i % 2 == 0);
        p.frame(0, 0, 63, 63, rampColour(kRampGrey, 3));
        // Each tile carries its own tile number as text, so a drawn wall can be matched to the
        // number it was stored under.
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
        // Twelve single-pixel stars. The 17 * i shift makes each sky's pattern differ, and y stays
        // below 60. For k = 5 on sky 1: x = (265 + 17) % 256 = 26 and y = 145 % 60 = 25.
        for (int32_t k = 0; k < 12; k++) p.set((k * 53 + i * 17) % 256, (k * 29) % 60, rampColour(kRampGrey, 15));
        p.text(8, 100, numbered("SKY", i), rampColour(kRampCyan, 15), 2);
        t[kEpisodeSkyTile + i] = p.tile();
    }
    Picture grate(64, 64);
    for (int32_t x = 0; x < 64; x += 16) grate.box(x, 0, x + 3, 63, rampColour(kRampGrey, 9));
    // The horizontal bars are drawn after the vertical ones, so the crossings take shade 7.
    for (int32_t y = 0; y < 64; y += 16) grate.box(0, y, 63, y + 3, rampColour(kRampGrey, 7));
    t[kEpisodeGrateTile] = grate.tile();
    // The off tile (red) is stored at kEpisodeSwitchTile and the on tile (green) at the number
    // after it.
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
    // A clear label starts see-through and gets no frame. Any other label is filled with shade 4
    // of its ramp and framed in shade 12.
    Picture p(w, h, clear ? kClear : rampColour(ramp, 4));
    if (!clear) p.frame(0, 0, w - 1, h - 1, rampColour(ramp, 12));
    // The text is treated as 7 * scale pixels tall and centred vertically. For h = 18 and scale 2
    // the top is (18 - 14) / 2 = 2.
    p.centredText((h - 7 * scale) / 2, text, rampColour(ramp, 15), scale);
    return p.tile();
}

void addMenu(Tiles &t)
{
    // The same logo picture is drawn and stored under both numbers.
    for (int32_t logo : {3442, 3592}) {
        Picture p(200, 48, kClear);
        p.box(4, 4, 195, 43, rampColour(kRampSand, 6));
        p.frame(4, 4, 195, 43, rampColour(kRampYellow, 14));
        p.centredText(10, "SYNTHETIC", rampColour(kRampYellow, 15), 3);
        p.centredText(36, "TEST DATA", rampColour(kRampGrey, 15));
        t[logo] = p.tile();
    }
    static const char *const kEntries[5] = {"NEW GAME", "LOAD GAME", "TRAINING", "VOLUME", "QUIT"};
    // The five entries go to 3460 to 3464 in table order. The two labels after them continue at
    // 3465 and 3466.
    for (int32_t i = 0; i < 5; i++) t[3460 + i] = label(110, 18, kRampOrange, kEntries[i], 2, true);
    t[3465] = label(110, 18, kRampOrange, "MUSIC", 2, true);
    t[3466] = label(110, 18, kRampOrange, "EFFECTS", 2, true);
    Picture arrow(12, 12);
    for (int32_t x = 0; x < 12; x++)
        for (int32_t y = x / 2; y < 12 - x / 2; y++) arrow.set(x, y, rampColour(kRampYellow, 14));
    t[3468] = arrow.tile();
    Picture slot(220, 20, kClear);
    slot.frame(0, 0, 219, 19, rampColour(kRampYellow, 12));
    t[3469] = slot.tile();
    for (int32_t i = 0; i < 4; i++) {
        Picture p(16, 40);
        p.box(6, 14, 9, 39, rampColour(kRampBrown, 8));
        // Four frames of a flame: its centre bobs between y 8 and 7 with i's parity, its radius is
        // 5 for i < 2 and 6 after, and its shade cycles through 12, 13, 14.
        p.disc(8, 8 - (i % 2), 5 + (i / 2), rampColour(kRampFire, 12 + i % 3));
        t[3512 + i] = p.tile();
    }
}

// Group g's frame f: a figure in the group's colour with the group's name, see-through around.
void addSequenceTiles(Tiles &t)
{
    // Frame f of group g is stored at kEpisodeSeqTiles + g * 4 + f, the same number
    // episodeSequenceFiles puts in that frame's chunk.
    for (int32_t g = 0; g < kSequenceGroups; g++)
        for (int32_t f = 0; f < 4; f++) {
            // The ramp cycles through 1 to 15 and is never 0, whatever the group count.
            const int32_t ramp = 1 + g % 15;
            Picture       p(48, 64);
            p.disc(24, 12, 9, rampColour(ramp, 13));
            p.box(12, 22, 35, 50, rampColour(ramp, 10));
            // The legs shift by two pixels per frame in opposite directions. At f = 3 the left leg
            // spans x 18 to 25 and the right leg 22 to 29.
            p.box(12 + f * 2, 51, 19 + f * 2, 63, rampColour(ramp, 8));
            p.box(28 - f * 2, 51, 35 - f * 2, 63, rampColour(ramp, 8));
            // Only the first four characters of the group's name fit on the 48-pixel figure.
            const std::string name = std::string(SeqNames[g]).substr(0, 4);
            p.centredText(30, name, rampColour(kRampGrey, 15));
            p.centredText(40, std::to_string(f), rampColour(kRampGrey, 0));
            t[kEpisodeSeqTiles + g * 4 + f] = p.tile();
        }
}

}  // namespace

std::map<int32_t, ArtTileLayout> episodeTiles()
{
    Tiles t;
    addSurfaces(t);
    addMenu(t);
    addSequenceTiles(t);
    return t;
}

std::vector<ContainerMember> episodeArtFiles()
{
    const Tiles                    tiles = episodeTiles();
    std::map<int32_t, ArtFileLayout> files;
    for (const auto &[n, tile] : tiles) {
        // Tile n goes into file n / 256 at slot n % 256. Tile 3512 therefore lands in file 13,
        // whose firstTile is 3328, at slot 184.
        ArtFileLayout &f = files[n / 256];
        if (f.tiles.empty()) {
            f.firstTile = n / 256 * 256;
            f.lastTile  = f.firstTile + 255;
            // Slots given no tile keep width and height 0, so writeArtFile writes no pixels for
            // them.
            f.tiles.resize(256);
        }
        f.tiles[size_t(n % 256)] = tile;
    }
    std::vector<ContainerMember> out;
    for (const auto &[k, f] : files) {
        char name[16];
        // Files are named by their 256-tile block with three digits, so block 13 gives
        // tiles013.art.
        snprintf(name, sizeof name, "tiles%03d.art", k);
        out.push_back({name, writeArtFile(f)});
    }
    return out;
}
