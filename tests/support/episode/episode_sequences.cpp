// episode_sequences.cpp: the episode's sequence files and the tiles their frames show. Every
// group the game reads holds as many sequences as the game uses in it. Most show the group's
// own labelled figure in four frames; the groups the screen is built from are laid out where
// the game draws them: the weapons low on the right, the status bar along the bottom with
// its gauges, compass and counter, the second font as one glyph a frame, and the screens
// group as whole-screen pictures.
#include <algorithm>
#include <functional>

#include "episode_parts.h"
#include "episode_picture.h"
#include "seqfile.h"
#include "sequence.h"
#include "weapons.h"

namespace {

enum : int32_t {
    kFontTiles     = 4400,   // glyphs of characters 32..127; their drawn-into copies at +102
    kStatusBarTile = 4600,
    kHealthTiles   = 4601,   // four frames
    kMagicTiles    = 4605,   // four frames
    kCompassTiles  = 4610,   // eight directions
    kDigitTiles    = 4620,   // 0..9
    kAirTiles      = 4630,   // eight frames
    kPieceTiles    = 4640,   // the bar's five fixed pieces
    kIconTiles     = 4650,   // sixteen status icons
    kGlyphCount    = 96,
};
constexpr int16_t kStatusPieces[5] = {125, 127, 128, 130, 131};

bool isWeaponGroup(int32_t g)
{
    for (int32_t w = 0; w < kWeaponCount; w++)
        if (WeaponTable[w][kWeaponColGroup] == g) return true;
    return false;
}

SeqKitSequence oneChunkFrames(int32_t frames, int16_t x, int16_t y, const std::function<int16_t(int32_t)> &tile)
{
    SeqKitSequence seq;
    for (int32_t f = 0; f < frames; f++) {
        SeqKitFrame frame;
        frame.chunks.push_back({x, y, tile(f), 0});
        seq.frames.push_back(frame);
    }
    return seq;
}

// The status group: the bar at the bottom of the 320 x 200 screen, centred on (160, 180).
SeqKitSequence statusSequence(int16_t s)
{
    switch (s) {
    case 0: return oneChunkFrames(1, 0, 80, [](int32_t) { return int16_t(kStatusBarTile); });
    case 1: return oneChunkFrames(4, -128, 80, [](int32_t f) { return int16_t(kHealthTiles + f); });
    case 129: return oneChunkFrames(4, 128, 80, [](int32_t f) { return int16_t(kMagicTiles + f); });
    case 35: return oneChunkFrames(8, 0, 74, [](int32_t f) { return int16_t(kCompassTiles + f); });
    case 44:
    case 45:
    case 46: return oneChunkFrames(30, int16_t(-84 + (s - 44) * 10), 86, [](int32_t f) { return int16_t(kDigitTiles + f / 3); });
    case 133: return oneChunkFrames(8, 0, 60, [](int32_t f) { return int16_t(kAirTiles + f); });
    default: break;
    }
    for (int32_t i = 0; i < 5; i++)
        if (s == kStatusPieces[i])
            return oneChunkFrames(1, int16_t(-64 + i * 32), 66, [i](int32_t) { return int16_t(kPieceTiles + i); });
    return oneChunkFrames(4, -40, 84, [s](int32_t) { return int16_t(kIconTiles + s % 16); });
}

SeqKitFile groupFile(int16_t g)
{
    SeqKitFile file;
    const int16_t n = gameSequenceGroupSize(g);
    for (int16_t s = 0; s < n; s++) {
        if (g == kSeqStatus) {
            file.sequences.push_back(statusSequence(s));
            continue;
        }
        if (g == kSeqFont2 && s == 0) {
            file.sequences.push_back(oneChunkFrames(kGlyphCount, 0, 0, [](int32_t f) { return int16_t(kFontTiles + f); }));
            continue;
        }
        // Weapons low on the right of the view; everything else on its centre.
        const int16_t x = isWeaponGroup(g) ? 64 : 0, y = isWeaponGroup(g) ? 60 : 0;
        file.sequences.push_back(oneChunkFrames(4, x, y, [g](int32_t f) { return int16_t(kEpisodeSeqTiles + g * 4 + f); }));
    }
    return file;
}

// The figure of group g's frame f: a body in the group's colour with its name on it.
ArtTileLayout figure(int32_t g, int32_t f)
{
    const int32_t     ramp = 1 + g % 15;
    const std::string name = std::string(SeqNames[g]).substr(0, 4);
    if (g == 59) {   // the screens group: whole-screen pictures
        Picture p(320, 200, rampColour(ramp, 3));
        p.frame(4, 4, 315, 195, rampColour(ramp, 12));
        p.centredText(80, "SCREEN " + std::to_string(f), rampColour(kRampGrey, 15), 3);
        p.centredText(180, "SYNTHETIC TEST DATA", rampColour(kRampGrey, 10));
        return p.tile();
    }
    if (isWeaponGroup(g)) {   // a weapon held up from the bottom of the view
        Picture p(96, 80);
        p.box(30, 20 - f * 2, 66, 79, rampColour(ramp, 9));
        p.box(40, 4 - f * 2, 56, 20, rampColour(ramp, 12));
        p.centredText(40, name, rampColour(kRampGrey, 15), 2);
        return p.tile();
    }
    Picture p(48, 64);
    p.disc(24, 12, 9, rampColour(ramp, 13));
    p.box(12, 22, 35, 50, rampColour(ramp, 10));
    p.box(12 + f * 2, 51, 19 + f * 2, 63, rampColour(ramp, 8));
    p.box(28 - f * 2, 51, 35 - f * 2, 63, rampColour(ramp, 8));
    p.centredText(30, name, rampColour(kRampGrey, 15));
    p.centredText(40, std::to_string(f), rampColour(kRampGrey, 0));
    return p.tile();
}

ArtTileLayout boxed(int32_t w, int32_t h, int32_t ramp, int32_t level, const std::string &text)
{
    Picture p(w, h, rampColour(ramp, level));
    p.frame(0, 0, w - 1, h - 1, rampColour(ramp, 14));
    p.centredText((h - 7) / 2, text, rampColour(kRampGrey, 15));
    return p.tile();
}

}  // namespace

void addSequenceTiles(std::map<int32_t, ArtTileLayout> &t)
{
    for (int32_t g = 0; g < kSequenceGroups; g++)
        for (int32_t f = 0; f < 4; f++) t[kEpisodeSeqTiles + g * 4 + f] = figure(g, f);
    // The second font: a 6 x 9 cell a glyph, with a shadow; the copies drawn into other
    // tiles are brighter.
    for (int32_t i = 0; i < kGlyphCount; i++)
        for (int32_t copy = 0; copy < 2; copy++) {
            Picture           p(7, 9);
            const std::string c(1, char(32 + i));
            p.text(1, 1, c, rampColour(kRampGrey, 2));
            p.text(0, 0, c, copy ? rampColour(kRampYellow, 15) : rampColour(kRampSand, 14));
            t[kFontTiles + i + copy * 102] = p.tile();
        }
    // The status bar: three panels (health, the middle, magic) on a dark strip.
    Picture bar(320, 40, rampColour(kRampBrown, 3));
    bar.frame(0, 0, 319, 39, rampColour(kRampSand, 12));
    bar.frame(4, 4, 60, 35, rampColour(kRampRed, 10));
    bar.frame(260, 4, 315, 35, rampColour(kRampBlue, 12));
    bar.frame(100, 4, 220, 35, rampColour(kRampSand, 9));
    bar.text(14, 28, "HEALTH", rampColour(kRampRed, 14));
    bar.text(270, 28, "MAGIC", rampColour(kRampBlue, 15));
    bar.text(106, 28, "AMMO", rampColour(kRampSand, 14));
    t[kStatusBarTile] = bar.tile();
    for (int32_t f = 0; f < 4; f++) {
        t[kHealthTiles + f] = boxed(12, 30, kRampRed, 8 + f, "");
        t[kMagicTiles + f]  = boxed(12, 30, kRampBlue, 8 + f, "");
    }
    static const char *const kDirections[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (int32_t f = 0; f < 8; f++) {
        t[kCompassTiles + f] = boxed(24, 12, kRampGreen, 4, kDirections[f]);
        t[kAirTiles + f]     = boxed(8 + f * 4, 6, kRampCyan, 10, "");
    }
    for (int32_t d = 0; d < 10; d++) t[kDigitTiles + d] = boxed(9, 12, kRampNavy, 3, std::to_string(d));
    for (int32_t i = 0; i < 5; i++) t[kPieceTiles + i] = boxed(24, 8, kRampSand, 6, "");
    for (int32_t i = 0; i < 16; i++) t[kIconTiles + i] = boxed(16, 16, 1 + i % 15, 6, std::to_string(i));
}

std::vector<ContainerMember> episodeSequenceFiles()
{
    std::vector<ContainerMember> out;
    for (int16_t g = 0; g < kSequenceGroups; g++)
        out.push_back({std::string(SeqNames[g]) + ".seq", writeSequenceFile(groupFile(g))});
    return out;
}
