// image_test_util.h: decoding a picture into a guarded destination, and pixel helpers, for the
// picture decoder's tests.
#pragma once
#include <cstdint>
#include <vector>

#include "image.h"
#include "imagefiles.h"

// A destination of width x height pixels inside rows of pitchPixels; every pixel starts as
// kUntouched so that pixels a decoder leaves alone (and anything it writes beyond the width)
// show.
constexpr uint32_t kUntouched = 0x5A5A5A5Au;

struct Decoded {
    int32_t               result = 0, width = 0, height = 0, pitchPixels = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(pitchPixels) + size_t(x)]; }
};

inline Decoded decodeInto(const Bytes &file, int32_t width, int32_t height, int32_t extraColumns = 0)
{
    Decoded d;
    d.width = width;
    d.height = height;
    d.pitchPixels = width + extraColumns;
    d.pixels.assign(size_t(d.pitchPixels) * size_t(height > 0 ? height : 0) + 1, kUntouched);
    // An exact-size copy, so that any read past the end is caught.
    std::vector<uint8_t> exact(file);
    d.result = imageDecode(exact.data(), int32_t(exact.size()), d.pixels.data(), d.pitchPixels * 4, width, height);
    return d;
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint32_t opaque(const Rgb &c) { return argb(255, c[0], c[1], c[2]); }

// Deterministic pseudo-random bytes.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint8_t below(uint32_t n) { return uint8_t(next() % n); }
};

inline std::vector<Rgb> randomPalette(size_t n, uint32_t seed)
{
    Noise r(seed);
    std::vector<Rgb> p(n);
    for (Rgb &c : p) c = {r.below(256), r.below(256), r.below(256)};
    return p;
}
