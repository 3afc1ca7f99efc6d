// palette_files.cpp: synthetic "palette.dat" and lookup files for the palette tests.
#include "palette_files.h"

#include <gtest/gtest.h>

#include <random>

#include "bytes.h"

size_t PaletteDatFile::offsetOf(const std::string &field) const
{
    for (const auto &f : fields)
        if (f.first == field) return f.second;
    // ADD_FAILURE records a non-fatal failure and the test goes on; returning the file size makes
    // cutAt return the whole file.
    ADD_FAILURE() << "palette.dat has no field " << field;
    return bytes.size();
}

std::vector<uint8_t> PaletteDatFile::cutAt(const std::string &field, size_t extra) const
{
    // Clamped to the end, so cutting past the last byte gives the whole file; in the new layout
    // cutAt("shades", 10) keeps 768 + 2 + 10 = 780 bytes.
    size_t at = std::min(offsetOf(field) + extra, bytes.size());
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(at));
}

PaletteDatFile writePaletteDat(const PaletteDatContents &contents)
{
    PaletteDatFile out;
    ByteWriter     w;
    // Records each field's offset before its bytes are written.
    auto           mark = [&](const std::string &name) { out.fields.emplace_back(name, w.size()); };

    mark("palette");
    w.bytes(contents.palette.data(), contents.palette.size());
    if (contents.oldLayout) {
        mark("shades");
        w.bytes(contents.shades.data(), contents.shades.size());
        mark("blend");
        // Only pairs with r < c are written: 255 * 256 / 2 = 32640 bytes, which with 768 + 8192
        // gives the 41600-byte old file; the diagonal and the lower half are not stored.
        for (int r = 0; r < 255; r++)
            for (int c = r + 1; c < 256; c++) w.u8(contents.blend[size_t(r * 256 + c)]);
    } else {
        mark("shadeCount");
        // The shades and blend are written at the sizes given, not checked against shadeCount, so
        // tests can make them disagree.
        w.le16(uint16_t(contents.shadeCount));
        mark("shades");
        w.bytes(contents.shades.data(), contents.shades.size());
        mark("blend");
        w.bytes(contents.blend.data(), contents.blend.size());
        if (contents.moreBlendTab) {
            mark("tag");
            w.str(contents.tag);
            mark("extraCount");
            w.u8(uint8_t(contents.extraTables.size()));
            for (size_t i = 0; i < contents.extraTables.size(); i++) {
                mark("extraIndex" + std::to_string(i));
                w.u8(contents.extraTables[i].first);
                mark("extraTable" + std::to_string(i));
                w.bytes(contents.extraTables[i].second.data(), contents.extraTables[i].second.size());
            }
            if (contents.writeLogAlpha) {
                mark("logAlpha");
                w.u8(contents.logAlpha);
            }
        }
    }
    // The end mark holds the total size, so cutAt("end") returns the whole file.
    mark("end");
    out.bytes = std::move(w.data);
    return out;
}

std::vector<uint8_t> makeSixBitPalette(uint32_t seed)
{
    // The same seed always gives the same bytes, since mt19937 is fully specified by the standard,
    // so files repeat across runs and platforms.
    std::mt19937         rng(seed);
    std::vector<uint8_t> p(768);
    for (auto &v : p) v = uint8_t(rng() % 64);
    return p;
}

std::vector<uint8_t> makeShadeRows(int32_t count, uint32_t seed)
{
    std::mt19937         rng(seed);
    std::vector<uint8_t> s(size_t(count) * 256);
    for (auto &v : s) v = uint8_t(rng());
    return s;
}

std::vector<uint8_t> makeBlendTable(uint32_t seed)
{
    std::mt19937         rng(seed);
    std::vector<uint8_t> t(65536);
    for (auto &v : t) v = uint8_t(rng());
    return t;
}

std::vector<uint8_t> makeSymmetricBlendTable(uint32_t seed)
{
    std::vector<uint8_t> t = makeBlendTable(seed);
    for (int a = 0; a < 256; a++) {
        // Diagonal (a, a) = a, then each lower entry (b, a) copies the upper (a, b), the only half
        // the old layout stores.
        t[size_t(a * 256 + a)] = uint8_t(a);
        for (int b = a + 1; b < 256; b++) t[size_t(b * 256 + a)] = t[size_t(a * 256 + b)];
    }
    return t;
}

PaletteDatContents makePaletteDatContents(int16_t shadeCount, uint32_t seed)
{
    PaletteDatContents s;
    s.palette = makeSixBitPalette(seed);
    s.shadeCount = shadeCount;
    // Seeds seed, seed + 1 and seed + 2 keep the three parts from reading the same random stream.
    s.shades = makeShadeRows(shadeCount, seed + 1);
    s.blend = makeBlendTable(seed + 2);
    return s;
}

PaletteDatContents makeOldPaletteDatContents(uint32_t seed)
{
    PaletteDatContents s;
    s.oldLayout = true;
    s.palette = makeSixBitPalette(seed);
    s.shades = makeShadeRows(32, seed + 1);
    s.blend = makeSymmetricBlendTable(seed + 2);
    return s;
}

std::vector<uint8_t> writeLookupFile(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> &entries)
{
    ByteWriter w;
    // The entry count is cut to one byte; remap lengths are written as given.
    w.u8(uint8_t(entries.size()));
    for (const auto &e : entries) {
        w.u8(e.first);
        w.bytes(e.second.data(), e.second.size());
    }
    return std::move(w.data);
}
