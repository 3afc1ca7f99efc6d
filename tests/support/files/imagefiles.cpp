// imagefiles.cpp: the synthetic picture writers (see imagefiles.h).
#include "imagefiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <zlib.h>

#include "bytes.h"

// --- PNG -------------------------------------------------------------------------------------------

int32_t pngChannels(int32_t colourType)
{
    // Colour type 2 (RGB) has three samples, 4 (grey with alpha) has two and 6 (RGBA) has four;
    // grey (0) and palette (3) fall to the default of one.
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

Bytes pngSignature(void) { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

// The length field counts only the data. The CRC runs over the four type bytes and then the data.
Bytes pngChunk(const char *type, const Bytes &data)
{
    ByteWriter w;
    w.be32(uint32_t(data.size())).bytes(type, 4).bytes(data.data(), data.size());
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));   // a null buffer would restart the sum
    w.be32(uint32_t(crc));
    return w.data;
}

// The two zero bytes are the compression and filter method fields, which PNG requires to be 0.
// With the 4-byte width and height this gives the 13 bytes of IHDR.
Bytes pngHeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace)
{
    ByteWriter w;
    w.be32(width).be32(height).u8(depth).u8(colourType).u8(0).u8(0).u8(interlace);
    return w.data;
}

// Picks whichever of left, above and upper-left is nearest to left + above - upper-left. Ties go
// to left, then above, as PNG requires, so a decoder rebuilds the same byte.
static uint8_t paethPredict(int a, int b, int c)
{
    const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Filters a packed row against the previous one (both without the filter byte).
static Bytes filterRow(int type, const Bytes &row, const Bytes &prev, size_t bpp)
{
    // bpp is the distance back to the same byte of the left pixel. Bytes before the first pixel
    // count as 0, and so does every byte of prev for the first row of a pass. The difference wraps
    // modulo 256, so under Sub a byte 10 with left 200 stores 66.
    Bytes out(row.size() + 1);
    out[0] = uint8_t(type);
    for (size_t i = 0; i < row.size(); i++) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int pred = 0;
        switch (type) {
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: pred = paethPredict(a, b, c); break;
        default: break;
        }
        out[i + 1] = uint8_t(row[i] - pred);
    }
    return out;
}

Bytes writePng(const PngContents &s)
{
    const int32_t channels = pngChannels(s.colourType);
    // bpp is bytes per complete pixel, with a floor of 1 for sub-byte depths. For example, 1-bit
    // grey gives 1, 8-bit RGB gives 3 and 8-bit RGBA gives 4.
    const size_t bpp = size_t(channels * s.depth >= 8 ? channels * s.depth / 8 : 1);
    // The Adam7 passes: xs/ys are each pass's first column and row, and dx/dy are its steps.
    static const int xs[7] = {0, 4, 0, 2, 0, 1, 0}, ys[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    int filter = s.firstFilter;
    for (int pass = 0; pass < (s.interlaced ? 7 : 1); pass++) {
        const int x0 = s.interlaced ? xs[pass] : 0, y0 = s.interlaced ? ys[pass] : 0;
        const int sx = s.interlaced ? dx[pass] : 1, sy = s.interlaced ? dy[pass] : 1;
        // Pixels in this pass, rounded up. For width 3 on pass 1 (start 4, step 8), (3 - 4 + 7) /
        // 8 = 0, so the pass is empty and writes no rows at all.
        const int pw = (s.width - x0 + sx - 1) / sx, ph = (s.height - y0 + sy - 1) / sy;
        if (pw <= 0 || ph <= 0) continue;
        // Bits per pass row rounded up to whole bytes, e.g. 5 pixels of 1-bit grey take 1 byte.
        const size_t rowBytes = (size_t(pw) * channels * s.depth + 7) / 8;
        // Each pass is filtered as its own image, so its first row is predicted from zeros.
        Bytes prev(rowBytes, 0);
        for (int j = 0; j < ph; j++) {
            Bytes row(rowBytes, 0);
            size_t bit = 0;
            for (int i = 0; i < pw; i++) {
                const size_t pixel = size_t(y0 + j * sy) * s.width + size_t(x0 + i * sx);
                for (int c = 0; c < channels; c++, bit += s.depth) {
                    const uint8_t v = s.samples.at(pixel * channels + c);
                    // Packs samples from the most significant bit down. At depth 2 the fourth
                    // sample (bit 6) shifts by 0. Only depths up to 8 fit, since samples are
                    // bytes.
                    row[bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
                }
            }
            // The filter type cycles 0..4 and keeps counting across passes. firstFilter 7 gives
            // types 2, 3, 4, 0, and so on.
            const Bytes f = filterRow(filter++ % 5, row, prev, bpp);
            raw.insert(raw.end(), f.begin(), f.end());
            prev = row;
        }
    }
    // The buffer is sized to zlib's worst case, and the vector is then trimmed to the length
    // compress2 reports.
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6);
    packed.resize(packedSize);

    Bytes out = pngSignature();
    auto add = [&](const char *type, const Bytes &data) {
        const Bytes c = pngChunk(type, data);
        out.insert(out.end(), c.begin(), c.end());
    };
    add("IHDR", pngHeaderData(uint32_t(s.width), uint32_t(s.height), uint8_t(s.depth), uint8_t(s.colourType),
                              s.interlaced ? 1 : 0));
    // The explicit length of 17 keeps the NUL that separates the keyword from the text; the plain
    // literal would end at it.
    const std::string comment("Comment\0synthetic", 17);
    add("tEXt", Bytes(comment.begin(), comment.end()));
    if (!s.palette.empty()) {
        Bytes p;
        for (const Rgb &c : s.palette) p.insert(p.end(), c.begin(), c.end());
        add("PLTE", p);
    }
    if (!s.transparency.empty()) add("tRNS", s.transparency);
    // The background is all zero: one index byte for palette images, one 16-bit grey value for
    // types 0 and 4, and three 16-bit values otherwise.
    if (s.background) add("bKGD", Bytes(s.colourType == 3 ? 1 : s.colourType == 0 || s.colourType == 4 ? 2 : 6, 0));
    // A split of 0 becomes one byte more than the stream, so everything goes into a single IDAT.
    const size_t split = s.idatSplit ? s.idatSplit : packed.size() + 1;
    // The at == 0 case writes one IDAT even for an empty stream. A 100-byte stream with split 40
    // gives chunks of 40, 40 and 20 bytes.
    for (size_t at = 0; at < packed.size() || at == 0; at += split)
        add("IDAT", Bytes(packed.begin() + long(at), packed.begin() + long(std::min(packed.size(), at + split))));
    add("IEND", {});
    return out;
}

// --- GIF -------------------------------------------------------------------------------------------

namespace {

// Packs codes least significant bit first. bits holds the count pending bits not yet written out
// as a byte.
struct BitPacker {
    Bytes    bytes;
    uint32_t bits = 0;
    int      count = 0;
    void put(uint32_t code, int size)
    {
        // count is below 8 on entry and codes are at most 12 bits wide, so the shifted code stays
        // within 32 bits.
        bits |= code << count;
        count += size;
        while (count >= 8) {
            bytes.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    void flush()
    {
        // Pads the last partial byte with zero bits and leaves the packer empty for reuse.
        if (count > 0) bytes.push_back(uint8_t(bits));
        bits = 0;
        count = 0;
    }
};

void putColourTable(ByteWriter &w, const std::vector<Rgb> &table)
{
    for (const Rgb &c : table) w.u8(c[0]).u8(c[1]).u8(c[2]);
}

// Returns the smallest field with 2 << field >= entries. So 2 entries give 0, 3 give 1 (a table of
// 4) and 256 give 7.
int tableSizeField(size_t entries)
{
    int field = 0;
    while ((size_t(2) << field) < entries) field++;
    return field;
}

}  // namespace

Bytes gifImageData(const Bytes &indices, int32_t minCodeSize)
{
    // The clear code is 2^minCodeSize, end of information follows it, and new strings are numbered
    // from clear + 2.
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    BitPacker out;
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t next = clear + 2;
    int size = minCodeSize + 1;
    out.put(clear, size);
    if (!indices.empty()) {
        uint32_t w = indices[0];
        for (size_t i = 1; i < indices.size(); i++) {
            // Keys a string by its prefix code and the next index. Indices are bytes, so they fit
            // the low 8 bits.
            const uint32_t key = w << 8 | indices[i];
            auto found = table.find(key);
            if (found != table.end()) {
                w = found->second;
                continue;
            }
            // The longest known string ends here, so its code is written at the current width.
            out.put(w, size);
            if (next < 4096) {
                table[key] = next++;
                // The width grows by one bit once next passes 2^size, up to 12 bits. For
                // minCodeSize 8, codes start at 9 bits.
                if (next > (1u << size) && size < 12) size++;
            } else {
                // When 4096 codes are in use, no entry is added. A clear code resets the table and
                // the width instead.
                out.put(clear, size);
                table.clear();
                next = clear + 2;
                size = minCodeSize + 1;
            }
            w = indices[i];
        }
        out.put(w, size);
    }
    out.put(end, size);
    out.flush();

    ByteWriter w;
    w.u8(uint8_t(minCodeSize));
    // Splits the data into sub-blocks of at most 255 bytes, each led by its length, with a
    // zero-length block at the end. For example, 600 bytes give 255, 255 and 90.
    for (size_t at = 0; at < out.bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, out.bytes.size() - at);
        w.u8(uint8_t(n)).bytes(out.bytes.data() + at, n);
    }
    w.u8(0);
    return w.data;
}

Bytes writeGif(const GifContents &s)
{
    ByteWriter w;
    w.str("GIF89a").le16(uint16_t(s.screenWidth)).le16(uint16_t(s.screenHeight));
    // 0x80 marks a global table and 0x70 sets the colour resolution bits, with the size field in
    // the low bits. The table holds 2^(field+1) entries, so palettes that are not a power of two
    // will not match. The background index and the aspect ratio follow as 0.
    w.u8(s.globalPalette.empty() ? 0 : uint8_t(0x80 | 0x70 | tableSizeField(s.globalPalette.size()))).u8(0).u8(0);
    putColourTable(w, s.globalPalette);
    // Comment extension: introducer 0x21 and label 0xFE, then one 5-byte sub-block and a
    // terminator.
    if (s.comment) w.u8(0x21).u8(0xFE).u8(5).str("hello").u8(0);
    // Graphic control extension: block size 4, then flags 1 (transparency on), a delay of 0 and
    // the transparent index.
    if (s.transparent >= 0) w.u8(0x21).u8(0xF9).u8(4).u8(1).le16(0).u8(uint8_t(s.transparent)).u8(0);
    w.u8(0x2C).le16(uint16_t(s.left)).le16(uint16_t(s.top)).le16(uint16_t(s.width)).le16(uint16_t(s.height));
    // 0x80 marks a local table and 0x40 marks interlaced rows.
    w.u8(uint8_t((s.localPalette.empty() ? 0 : 0x80 | tableSizeField(s.localPalette.size())) | (s.interlaced ? 0x40 : 0)));
    putColourTable(w, s.localPalette);

    // Interlaced images store every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    Bytes stored;
    // Copies display row y. indices must hold width * height bytes.
    auto addRow = [&](int y) {
        stored.insert(stored.end(), s.indices.begin() + long(y) * s.width, s.indices.begin() + long(y + 1) * s.width);
    };
    if (s.interlaced) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; p++)
            for (int y = start[p]; y < s.height; y += step[p]) addRow(y);
    } else {
        for (int y = 0; y < s.height; y++) addRow(y);
    }
    const Bytes data = gifImageData(stored, s.minCodeSize);
    // The image data is followed by the 0x3B trailer.
    w.bytes(data.data(), data.size()).u8(0x3B);
    return w.data;
}

// --- BMP -------------------------------------------------------------------------------------------

Bytes writeBmp(const BmpContents &s)
{
    const int32_t rows = s.height < 0 ? -s.height : s.height;
    // Rows are padded to 4 bytes. For example, width 3 at 24 bits is 72 bits, so (72 + 31) / 32 *
    // 4 = 12 bytes.
    const size_t stride = (size_t(s.width) * s.bits + 31) / 32 * 4;
    const size_t headerSize = s.os2 ? 12 : 40;
    const size_t paletteSize = s.palette.size() * (s.os2 ? 3 : 4);
    // The offset is the 14-byte file header, then the 12- or 40-byte info header, then 12 bytes of
    // masks for bit fields, then the palette.
    const size_t dataOffset = 14 + headerSize + (s.bitFields ? 12 : 0) + paletteSize;

    ByteWriter w;
    // File size, two reserved words as 0, then the offset of the pixel data.
    w.str("BM").le32(uint32_t(dataOffset + stride * rows)).le32(0).le32(uint32_t(dataOffset));
    if (s.os2) {
        w.le32(12).le16(uint16_t(s.width)).le16(uint16_t(s.height)).le16(1).le16(uint16_t(s.bits));
    } else {
        w.le32(40).le32(uint32_t(s.width)).le32(uint32_t(s.height)).le16(1).le16(uint16_t(s.bits));
        // Compression 3 with bit fields, else 0. Then the image size and 2835 pixels per metre on
        // both axes.
        w.le32(s.bitFields ? 3 : 0).le32(uint32_t(stride * rows)).le32(2835).le32(2835);
        // The colours-used count equals the palette size; the important-colours count is 0.
        w.le32(uint32_t(s.palette.size())).le32(0);
        if (s.bitFields) w.le32(s.masks[0]).le32(s.masks[1]).le32(s.masks[2]);
    }
    for (const Rgb &c : s.palette) {
        // Palette entries are stored blue, green, red. The 40-byte header adds a fourth zero byte.
        w.u8(c[2]).u8(c[1]).u8(c[0]);
        if (!s.os2) w.u8(0);
    }
    for (int32_t r = 0; r < rows; r++) {
        // A positive height stores rows bottom-up, so the last display row comes first. A negative
        // height keeps display order.
        const int32_t y = s.height < 0 ? r : rows - 1 - r;
        Bytes row(stride, 0);
        for (int32_t x = 0; x < s.width; x++) {
            const uint32_t v = s.values.at(size_t(y) * s.width + x);
            const size_t bit = size_t(x) * s.bits;
            switch (s.bits) {
            case 1:
            case 4:
            // Indices are packed from the most significant bit, as in PNG.
            case 8: row[bit / 8] |= uint8_t(v << (8 - s.bits - bit % 8)); break;
            case 16: row[bit / 8] = uint8_t(v), row[bit / 8 + 1] = uint8_t(v >> 8); break;
            // Little-endian, so a 24-bit value 0xRRGGBB stores blue, green, red.
            case 24: row[bit / 8] = uint8_t(v), row[bit / 8 + 1] = uint8_t(v >> 8), row[bit / 8 + 2] = uint8_t(v >> 16); break;
            default:
                // The default branch covers 32 bits: four bytes, least significant first.
                for (int k = 0; k < 4; k++) row[bit / 8 + k] = uint8_t(v >> (8 * k));
                break;
            }
        }
        w.bytes(row.data(), row.size());
    }
    return w.data;
}

// --- PCX -------------------------------------------------------------------------------------------

Bytes writePcx(const PcxContents &s)
{
    ByteWriter w;
    // Manufacturer 0x0A, version 5, encoding 1 (run-length) and 8 bits per plane.
    w.u8(0x0A).u8(5).u8(1).u8(8);
    // The picture window is inclusive, so xmax is xmin + width - 1.
    w.le16(uint16_t(s.xmin)).le16(uint16_t(s.ymin)).le16(uint16_t(s.xmin + s.width - 1)).le16(uint16_t(s.ymin + s.height - 1));
    // 72 dpi on both axes, a zeroed 48-byte EGA palette and a reserved 0. Then the plane count,
    // bytes per line and palette info 1.
    w.le16(72).le16(72).fill(0, 48).u8(0).u8(uint8_t(s.planes)).le16(uint16_t(s.bytesPerLine)).le16(1);
    // Pads the header out to its fixed 128 bytes.
    w.fill(0, 128 - w.size());
    const size_t line = size_t(s.planes) * s.bytesPerLine;
    for (int32_t y = 0; y < s.height; y++) {
        const uint8_t *p = s.lines.data() + size_t(y) * line;
        // Each line is packed on its own, so runs never cross lines.
        for (size_t i = 0; i < line;) {
            size_t run = 1;
            while (i + run < line && run < 63 && p[i + run] == p[i]) run++;
            // A single byte above 0xBF would read as a run marker, so it is written as a run of
            // one. For example, 0xC5 becomes C1 C5.
            if (run > 1 || p[i] > 0xBF) w.u8(uint8_t(0xC0 | run)).u8(p[i]);
            else w.u8(p[i]);
            i += run;
        }
    }
    if (s.planes == 1) {
        // The 0x0C byte marks the 256-entry palette at the end. Entries beyond the given palette
        // are black.
        w.u8(0x0C);
        for (int i = 0; i < 256; i++) {
            const Rgb c = i < int(s.palette.size()) ? s.palette[size_t(i)] : Rgb{0, 0, 0};
            w.u8(c[0]).u8(c[1]).u8(c[2]);
        }
    }
    return w.data;
}

// --- TGA -------------------------------------------------------------------------------------------

Bytes writeTga(const TgaContents &s)
{
    ByteWriter w;
    // ID length, colour map type and image type.
    w.u8(uint8_t(s.id.size())).u8(uint8_t(s.mapType)).u8(uint8_t(s.type));
    // The colour map spec: first index, length and entry size in bits.
    w.le16(uint16_t(s.mapFirst)).le16(uint16_t(s.mapLength)).u8(uint8_t(s.mapBits));
    // X and Y origin 0, width, height and bits per pixel.
    w.le16(0).le16(0).le16(uint16_t(s.width)).le16(uint16_t(s.height)).u8(uint8_t(s.bits));
    // Descriptor bit 5 means rows run top to bottom; bit 4 means columns run right to left.
    w.u8(uint8_t((s.topDown ? 0x20 : 0) | (s.rightToLeft ? 0x10 : 0)));
    w.str(s.id).bytes(s.map.data(), s.map.size());

    const size_t n = size_t(s.bits / 8);
    std::vector<Bytes> stored;
    for (int32_t r = 0; r < s.height; r++) {
        // Picks the display row stored in position r: the last row first unless topDown is set.
        const int32_t y = s.topDown ? r : s.height - 1 - r;
        for (int32_t c = 0; c < s.width; c++) {
            // Same for columns, which are reversed when rightToLeft is set.
            const int32_t x = s.rightToLeft ? s.width - 1 - c : c;
            const size_t at = (size_t(y) * s.width + x) * n;
            stored.emplace_back(s.pixels.begin() + long(at), s.pixels.begin() + long(at + n));
        }
    }
    // Types below 9 are stored raw; 9 and above are run-length packets.
    if (s.type < 9) {
        for (const Bytes &p : stored) w.bytes(p.data(), p.size());
        return w.data;
    }
    // Run-length packets run on across rows.
    for (size_t i = 0; i < stored.size();) {
        size_t run = 1;
        while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) run++;
        // Run packet: high bit set and count - 1 in the low 7 bits, then one pixel. A packet
        // covers up to 128 pixels.
        if (run > 1) {
            w.u8(uint8_t(0x80 | (run - 1))).bytes(stored[i].data(), n);
            i += run;
            continue;
        }
        size_t literal = 1;
        // A raw packet grows until the next two pixels are equal, so they can start a run. For A B
        // C C it writes header 0x01 with A B, then 0x81 with C.
        while (i + literal < stored.size() && literal < 128 &&
               (i + literal + 1 >= stored.size() || stored[i + literal] != stored[i + literal + 1]))
            literal++;
        w.u8(uint8_t(literal - 1));
        for (size_t k = 0; k < literal; k++) w.bytes(stored[i + k].data(), n);
        i += literal;
    }
    return w.data;
}

bool writeBytesFile(const std::string &path, const Bytes &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, so a write that fails while flushing also returns false.
    return fclose(f) == 0 && ok;
}

Bytes readBytesFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields no bytes.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::pair<std::string, Bytes>> imageHugeClaims(void)
{
    std::vector<std::pair<std::string, Bytes>> files;
    // Run-length TGA, 21580 x 1861, 131 bytes: a few packets of data.
    ByteWriter tga;
    // TGA header: no ID, no map, type 10 (run-length), nine zero bytes for map spec and origin,
    // the size, 24 bits and descriptor 0x20 (top-down).
    tga.u8(0).u8(0).u8(10).fill(0, 9).le16(21580).le16(1861).u8(24).u8(0x20);
    // Each 0xFF is a run packet of 128 pixels of bytes 1, 2, 3. The 28 runs cover 3584 of the
    // claimed pixels.
    for (int i = 0; i < 28; i++) tga.u8(0xFF).u8(1).u8(2).u8(3);
    // A raw packet of one pixel that has only one of its three bytes, so the file ends inside it.
    tga.u8(0x00).u8(9);
    files.push_back({"slow.tga", tga.data});
    // BMP, 8000 x 8000 at 24 bits: the 54-byte header only.
    ByteWriter bmp;
    // File header with size and offset 54, then a 40-byte info header: 8000 x 8000, one plane, 24
    // bits, compression 0 and 20 zero bytes. No pixel data follows.
    bmp.str("BM").le32(54).le32(0).le32(54).le32(40).le32(8000).le32(8000).le16(1).le16(24).le32(0).fill(0, 20);
    files.push_back({"slow.bmp", bmp.data});
    // PNG, 8000 x 8000, 1-bit grey, with a 4-byte stream: 69 bytes.
    Bytes png = pngSignature();
    // The IDAT holds a 4-byte zlib stream with no image rows. The header claims 8000 rows of one
    // filter byte plus 1000 sample bytes.
    for (const Bytes &chunk : {pngChunk("IHDR", pngHeaderData(8000, 8000, 1, 0, 0)), pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00}),
                               pngChunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    files.push_back({"slow.png", png});
    // PCX, 8000 x 8000, three planes: the header and a few runs.
    ByteWriter pcx;
    // The 53 zero bytes cover resolution, EGA palette and reserved byte. Then 3 planes of 8000
    // bytes per line, and 60 bytes pad the header to 128.
    pcx.u8(0x0A).u8(5).u8(1).u8(8).le16(0).le16(0).le16(7999).le16(7999).fill(0, 53).u8(3).le16(8000).fill(0, 60);
    // Each pair is a run of 63 bytes of value 7. The 20 runs give 1260 bytes, far short of one
    // 24000-byte line.
    for (int i = 0; i < 20; i++) pcx.u8(0xFF).u8(7);
    files.push_back({"slow.pcx", pcx.data});
    // JPEG, 8000 x 8000: a frame header and a scan header, then a few bytes.
    ByteWriter jpeg;
    // SOI, then a baseline frame header: 8-bit precision, 8000 x 8000, one component with id 1,
    // 1x1 sampling and quantisation table 0.
    jpeg.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC0).be16(11).u8(8).be16(8000).be16(8000).u8(1).u8(1).u8(0x11).u8(0);
    // A scan header for component 1 with spectral range 0..63, then 40 bytes of 0x55 and EOI. No
    // quantisation or Huffman tables come before them.
    jpeg.u8(0xFF).u8(0xDA).be16(8).u8(1).u8(1).u8(0).u8(0).u8(63).u8(0).fill(0x55, 40).u8(0xFF).u8(0xD9);
    files.push_back({"slow.jpg", jpeg.data});
    return files;
}

