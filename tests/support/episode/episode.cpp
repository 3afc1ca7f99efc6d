// episode.cpp: the synthetic episode's files and the group file and description that hold
// them. Every byte is made here: colours from the ramps, pictures from the drawing kit,
// sounds from sine tones, maps from the level builders.
#include "episode.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <sys/stat.h>

#include <zlib.h>

#include "episode_parts.h"
#include "episode_picture.h"
#include "palette_files.h"
#include "seqfile.h"
#include "sequence.h"
#include "sound.h"
#include "soundfiles.h"

namespace {

// The ramp level a colour of the given level shows at brightness f (1 = unchanged).
uint8_t scaled(int32_t colour, double f)
{
    if (colour == kClear) return kClear;
    const int32_t ramp = colour / 16, level = colour % 16;
    const int32_t to   = int32_t(std::lround((level + 1) * f)) - 1;
    if (to < 0) return 0;
    return rampColour(ramp, to > 15 ? 15 : to);
}

// The nearest colour of the palette (the see-through colour never).
uint8_t nearest(const uint8_t rgb[256][3], int32_t r, int32_t g, int32_t b)
{
    int32_t best = 0, bestDistance = INT32_MAX;
    for (int32_t i = 0; i < 255; i++) {
        const int32_t dr = rgb[i][0] - r, dg = rgb[i][1] - g, db = rgb[i][2] - b;
        const int32_t d  = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return uint8_t(best);
}

Bytes paletteDat()
{
    uint8_t rgb[256][3];
    episodeColours(rgb);
    PaletteDatContents c;
    c.palette.resize(768);
    for (int32_t i = 0; i < 256; i++)
        for (int32_t k = 0; k < 3; k++) c.palette[size_t(i * 3 + k)] = uint8_t(rgb[i][k] >> 2);
    c.shadeCount = 32;
    for (int32_t s = 0; s < 32; s++)
        for (int32_t i = 0; i < 256; i++) c.shades.push_back(scaled(i, 1.0 - s / 32.0));
    // Half and half, by the nearest colour; a blend with itself is the colour.
    static uint8_t nearestOf[64][64][64];
    static bool    made = false;
    if (!made) {
        for (int32_t r = 0; r < 64; r++)
            for (int32_t g = 0; g < 64; g++)
                for (int32_t b = 0; b < 64; b++) nearestOf[r][g][b] = 0xFF;
        made = true;
    }
    c.blend.resize(65536);
    for (int32_t a = 0; a < 256; a++)
        for (int32_t b = 0; b < 256; b++) {
            if (a == b) {
                c.blend[size_t(a * 256 + b)] = uint8_t(a);
                continue;
            }
            const int32_t r = (rgb[a][0] + rgb[b][0]) / 8, g = (rgb[a][1] + rgb[b][1]) / 8, bl = (rgb[a][2] + rgb[b][2]) / 8;
            uint8_t &n = nearestOf[r][g][bl];
            if (n == 0xFF) n = nearest(rgb, r * 4, g * 4, bl * 4);
            c.blend[size_t(a * 256 + b)] = n;
        }
    return writePaletteDat(c).bytes;
}

// A lookup file: 64 rows of 256 colours; row s shows the palette at the lookup's light.
Bytes lookupFile(int32_t kind)
{
    Bytes b(64 * 256);
    for (int32_t s = 0; s < 64; s++)
        for (int32_t i = 0; i < 256; i++) {
            double f = 1.0 - s / 64.0;
            switch (kind) {
            case 1: f = 1.0; break;                           // no dimming
            case 2: f = 1.0 - s / 128.0; break;               // torch: half the fall-off
            case 4: f = 1.25 - s / 64.0; break;               // bright
            default: break;
            }
            uint8_t c = scaled(i, f);
            // The red and green bright lookups move every colour onto their ramp.
            if ((kind == 5 || kind == 6) && c != kClear) c = rampColour(kind == 5 ? kRampRed : kRampGreen, c % 16);
            b[size_t(s * 256 + i)] = c;
        }
    return b;
}

// A picture palette: the episode's colours tinted towards one colour, as 6-bit components.
Bytes paletteFile(int32_t n)
{
    uint8_t rgb[256][3];
    episodeColours(rgb);
    const int32_t tint[3] = {(n * 53) % 64, (n * 29) % 64, (n * 17) % 64};
    Bytes         b(768);
    for (int32_t i = 0; i < 256; i++)
        for (int32_t k = 0; k < 3; k++) b[size_t(i * 3 + k)] = uint8_t(((rgb[i][k] >> 2) * 3 + tint[k]) / 4);
    return b;
}

// A short tone at 11111 Hz, unsigned 8-bit, its pitch and length set by the sound's number.
Bytes toneVoc(int32_t n)
{
    const int32_t        count = 1500 + (n % 5) * 400;
    const double         hz    = 220.0 * std::pow(2.0, (n % 24) / 12.0);
    std::vector<uint8_t> samples(static_cast<size_t>(count), 128);
    for (int32_t i = 0; i < count; i++) {
        const double fade = 1.0 - double(i) / count;
        samples[size_t(i)] = uint8_t(128 + std::lround(90 * fade * std::sin(2 * M_PI * hz * i / 11111.0)));
    }
    return vocFile({vocSound(0xA6, samples8(samples))});
}

}  // namespace

std::vector<ContainerMember> episodeMembers()
{
    std::vector<ContainerMember> m;
    m.push_back({"palette.dat", paletteDat()});
    static const char *const kLookups[7] = {"normal.rmp", "nodim.rmp",    "torch.rmp",   "notorch.rmp",
                                            "brite.rmp",  "redbrite.rmp", "grnbrite.rmp"};
    for (int32_t i = 0; i < 7; i++) m.push_back({kLookups[i], lookupFile(i)});
    static const char *const kPictures[16] = {"3454.pal", "3452.pal", "3449.pal", "3445.pal", "set.pal",  "3448.pal",
                                              "3446.pal", "hsc1.pal", "2972.pal", "2973.pal", "2974.pal", "2975.pal",
                                              "2976.pal", "heli.pal", "2978.pal", "terror.pal"};
    for (int32_t i = 0; i < 16; i++) m.push_back({kPictures[i], paletteFile(i)});
    for (ContainerMember &f : episodeArtFiles()) m.push_back(std::move(f));
    for (ContainerMember &f : episodeSequenceFiles()) m.push_back(std::move(f));
    std::set<std::string> sounds;
    for (int32_t i = 0; i < kStaticSoundCount; i++) {
        const std::string name = std::string(kStaticSoundNames[i]) + ".voc";
        if (sounds.insert(name).second) m.push_back({name, toneVoc(i)});
    }
    for (ContainerMember &f : episodeMediaFiles()) m.push_back(std::move(f));
    const std::vector<MapWorld> levels = episodeLevels();
    for (size_t i = 0; i < levels.size(); i++)
        m.push_back({"lev" + std::to_string(i + 1) + ".map", writeMapFile(levels[i], 7)});
    return m;
}

std::string episodeDescription(const Bytes &group)
{
    char block[256];
    snprintf(block, sizeof block, "grpinfo\n{\n    name \"%s\"\n    crc 0x%08lX\n    size %zu\n    flags 2\n    dependency 0\n}\n",
             kEpisodeTitle, crc32(0, group.data(), uInt(group.size())), group.size());
    return block;
}

int32_t writeEpisode(const std::string &folder)
{
    mkdir(folder.c_str(), 0755);
    const Bytes       group = grpFile(episodeMembers());
    const std::string info  = episodeDescription(group);
    const auto put = [&](const std::string &name, const void *data, size_t n) {
        const std::string path = folder + "/" + name;
        FILE             *f    = fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = fwrite(data, 1, n, f) == n;
        return fclose(f) == 0 && ok;
    };
    if (!put(kEpisodeGroupName, group.data(), group.size())) return -1;
    if (!put(kEpisodeInfoName, info.data(), info.size())) return -1;
    return 0;
}
