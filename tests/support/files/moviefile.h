// moviefile.h: movie files for the tests: a 32-byte header, then chunks written one by one
// (palette, sound, frame column, end of frame, any raw type and size).
#pragma once
#include <cstdint>
#include <vector>

#include "bytes.h"

struct MovieWriter {
    ByteWriter w;
    MovieWriter() { w.fill(0x4D, 32); }
    MovieWriter &chunk(uint8_t type, int32_t size) { w.u8(type).le32(uint32_t(size)); return *this; }
    // 256 colours of 6-bit r, g, b and the spare byte; the size field says what it is told.
    MovieWriter &palette(const uint8_t rgb[768], int32_t sizeField = 768)
    {
        chunk(1, sizeField).w.bytes(rgb, 768).u8(0);
        return *this;
    }
    MovieWriter &sound(const std::vector<uint8_t> &samples)
    {
        chunk(2, int32_t(samples.size())).w.bytes(samples.data(), samples.size());
        return *this;
    }
    // A column x of (skip, run) pairs.
    struct Run { uint8_t skip; std::vector<uint8_t> pixels; };
    MovieWriter &column(uint16_t x, const std::vector<Run> &runs)
    {
        ByteWriter p;
        p.le16(x);
        for (const Run &r : runs) p.u8(r.skip).u8(uint8_t(r.pixels.size())).bytes(r.pixels.data(), r.pixels.size());
        chunk(3, int32_t(p.size())).w.bytes(p.data.data(), p.size());
        return *this;
    }
    MovieWriter &endFrame() { return chunk(4, 0); }
    const std::vector<uint8_t> &bytes() const { return w.data; }
};

// A small movie of `frames` frames: a palette, then per frame one 2205-byte sound chunk of
// the frame's number and column f filled with colour f + 1.
std::vector<uint8_t> movieFile(int32_t frames);
