// episode_media.cpp: the episode's longer sounds and moving pictures: a music track for the
// menu (a few seconds of a plucked melody in Ogg Vorbis), the intro movie (a picture that a
// bright bar sweeps across, with a falling tone) and the talking head's lip timings.
#include <cmath>

#include "episode_parts.h"
#include "episode_picture.h"
#include "moviefile.h"
#include "vorbiskit.h"

namespace {

Bytes musicTrack()
{
    static const int32_t kNotes[8] = {0, 4, 7, 12, 7, 4, 2, 5};   // semitones above A3
    const int32_t        rate = 22050, perNote = rate / 3;
    std::vector<float>   samples;
    for (int32_t n = 0; n < 8; n++) {
        const double hz = 220.0 * std::pow(2.0, kNotes[n] / 12.0);
        for (int32_t i = 0; i < perNote; i++) {
            const double t = double(i) / rate;
            samples.push_back(float(0.4 * std::exp(-3.0 * t) * std::sin(2 * M_PI * hz * t)));
        }
    }
    VorbisLayout layout;
    layout.rate = rate;
    layout.comments = {"TITLE=Synthetic episode menu tune"};
    return vorbisEncode(layout, samples);
}

// 30 frames: the first draws a whole picture in bands, then a bar sweeps to the right.
Bytes introMovie()
{
    uint8_t rgb[256][3];
    episodeColours(rgb);
    uint8_t six[768];
    for (int32_t i = 0; i < 256; i++)
        for (int32_t k = 0; k < 3; k++) six[i * 3 + k] = uint8_t(rgb[i][k] >> 2);
    Picture picture(320, 200, rampColour(kRampNavy, 3));
    picture.centredText(60, "THE BOOK", rampColour(kRampYellow, 15), 4);
    picture.centredText(120, "AN INTRO MOVIE OF THE SYNTHETIC EPISODE", rampColour(kRampGrey, 14));
    MovieWriter m;
    m.palette(six);
    for (int32_t f = 0; f < 30; f++) {
        std::vector<uint8_t> sound(2205);
        for (size_t i = 0; i < sound.size(); i++)
            sound[i] = uint8_t(128 + std::lround(60 * std::sin(2 * M_PI * (660.0 - f * 10) * double(i) / 22050.0)));
        m.sound(sound);
        const int32_t from = f == 0 ? 0 : (f - 1) * 11, to = f == 0 ? 320 : std::min(320, f * 11 + 8);
        for (int32_t x = from; x < to; x++) {
            std::vector<uint8_t> column(200);
            for (int32_t y = 0; y < 200; y++) column[size_t(y)] = picture.at(x, y);
            if (f > 0 && x >= f * 11) std::fill(column.begin(), column.end(), rampColour(kRampYellow, 12));
            m.column(uint16_t(x), {{0, std::vector<uint8_t>(column.begin(), column.begin() + 100)},
                                   {0, std::vector<uint8_t>(column.begin() + 100, column.end())}});
        }
        m.endFrame();
    }
    return m.bytes();
}

// Times (ticks after the scene starts) at which the mouth opens or closes.
Bytes lipTimings()
{
    Bytes b;
    for (int32_t t = 40; t < 1400; t += 18 + (t / 18) % 3 * 6) b.push_back(uint8_t(t)), b.push_back(uint8_t(t >> 8));
    return b;
}

}  // namespace

std::vector<ContainerMember> episodeMediaFiles()
{
    return {{"Track19.ogg", musicTrack()}, {"book.mov", introMovie()}, {"LEV2.PUP", lipTimings()}, {"LEV4.PUP", lipTimings()}};
}
