// lzw.cpp: the LZW block stream. Codes grow from 8 bits as the dictionary grows, packed from
// the least significant bit; a code whose top bit cannot be set is written one bit shorter.
// Consecutive elements are stored as byte differences so that similar records compress well.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "blockfile.h"

namespace {

constexpr int32_t kMaxEntries = 256 + LZW_BLOCKSIZE + 1;

struct BitWriter {
    uint8_t *out;
    int32_t  capacity, bitPos = 0;

    bool put(uint32_t value, int32_t bits)
    {
        if (bitPos + bits > capacity * 8) return false;
        for (int32_t i = 0; i < bits; i++, bitPos++)
            if (value >> i & 1) out[bitPos >> 3] |= uint8_t(1u << (bitPos & 7));
        return true;
    }
};

struct BitReader {
    const uint8_t *in;
    int32_t        length, bitPos = 0;

    bool get(int32_t bits, uint32_t *value)
    {
        if (bitPos + bits > length * 8) return false;
        uint32_t v = 0;
        for (int32_t i = 0; i < bits; i++, bitPos++) v |= uint32_t(in[bitPos >> 3] >> (bitPos & 7) & 1) << i;
        *value = v;
        return true;
    }
};

// The code width for the next code, given the entries so far.
struct Width {
    int32_t bits = 8;
    int32_t limit = 256;
    void    follow(int32_t entries)
    {
        while (entries > limit) {
            limit <<= 1;
            bits++;
        }
    }
    // A code whose low bits exceed those of the largest possible code has its top bit clear.
    bool shorter(uint32_t code, int32_t entries) const
    {
        const uint32_t low = uint32_t(limit / 2 - 1);
        return (code & low) > (uint32_t(entries - 1) & low);
    }
};

void put16(uint8_t *p, int32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
int32_t get16(const uint8_t *p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Compresses into codes (room for `length` bytes); returns the number of entries and the bytes
// the codes took, or 0 when they would take at least `length` bytes (the block is then stored).
int32_t compress(const uint8_t *data, int32_t length, uint8_t *out, int32_t *codeBytes)
{
    // Dictionary as an open-addressed table of (prefix, byte) -> code.
    static std::vector<int32_t> keys, codes;
    constexpr int32_t            kSlots = 1 << 16;
    keys.assign(kSlots, -1);
    codes.resize(kSlots);
    auto slot = [&](int32_t key) {
        uint32_t h = uint32_t(key) * 2654435761u >> 16;
        while (keys[h] != -1 && keys[h] != key) h = (h + 1) & (kSlots - 1);
        return h;
    };
    BitWriter writer{out, length};
    memset(out, 0, size_t(length));
    Width   width;
    int32_t entries = 256, pos = 1, w = data[0];
    for (;;) {
        while (pos < length) {
            const uint32_t h = slot(w << 8 | data[pos]);
            if (keys[h] == -1) break;
            w = codes[h];
            pos++;
        }
        width.follow(entries);
        const int32_t bits = width.shorter(uint32_t(w), entries) ? width.bits - 1 : width.bits;
        if (!writer.put(uint32_t(w), bits)) return 0;   // not shorter than the bytes themselves
        if (pos < length) {
            const uint32_t h = slot(w << 8 | data[pos]);
            keys[h] = w << 8 | data[pos];
            codes[h] = entries;
        }
        entries++;
        if (pos >= length) break;
        w = data[pos++];
    }
    *codeBytes = (writer.bitPos + 7) / 8;
    return *codeBytes < length ? entries : 0;
}

// Decodes the codes of a block; false for any damage.
bool expand(const uint8_t *codes, int32_t codeBytes, int32_t entriesWanted, uint8_t *out, int32_t length)
{
    static int32_t prefix[kMaxEntries];
    static uint8_t last[kMaxEntries], first[kMaxEntries];
    static int32_t size[kMaxEntries];
    for (int32_t i = 0; i < 256; i++) {
        prefix[i] = -1;
        last[i] = first[i] = uint8_t(i);
        size[i] = 1;
    }
    if (entriesWanted < 256 || entriesWanted > kMaxEntries) return false;
    BitReader reader{codes, codeBytes};
    Width     width;
    int32_t   entries = 256, written = 0, previous = -1;
    while (entries < entriesWanted) {
        width.follow(entries);
        uint32_t code = 0, top = 0;
        if (!reader.get(width.bits - 1, &code)) return false;
        if (!width.shorter(code, entries)) {
            if (!reader.get(1, &top)) return false;
            code |= top << (width.bits - 1);
        }
        if (int32_t(code) > entries - 1 || (previous < 0 && code > 255)) return false;
        // The entry the previous code opened ends with the first byte of this string.
        if (previous >= 0) {
            const int32_t e = entries - 1;
            prefix[e] = previous;
            first[e] = first[previous];
            size[e] = size[previous] + 1;
            last[e] = int32_t(code) == e ? first[previous] : first[code];
        }
        const int32_t n = size[code];
        if (n > length - written) return false;   // output past the block's length
        for (int32_t c = int32_t(code), at = written + n - 1; c >= 0; c = prefix[c], at--) out[at] = last[c];
        written += n;
        previous = int32_t(code);
        entries++;
    }
    return written == length;
}

}  // namespace

int32_t lzwCompressBlock(const uint8_t *data, int32_t length, void *userData, LzwWriteFunc write)
{
    if (length < 1 || length > LZW_BLOCKSIZE) return -1;
    static uint8_t block[2 + 4 + LZW_BLOCKSIZE];
    uint8_t       *b = block + 2;
    int32_t        codeBytes = 0;
    const int32_t  entries = compress(data, length, b + 4, &codeBytes);
    if (!entries) {
        memcpy(b + 4, data, size_t(length));
        codeBytes = length;
    }
    put16(b, length);
    put16(b + 2, entries);
    put16(block, 4 + codeBytes);
    return write(userData, block, 2 + 4 + codeBytes) ? -1 : 0;
}

int32_t lzwUncompressBlock(uint8_t *out, void *userData, LzwReadFunc read)
{
    static uint8_t block[4 + LZW_BLOCKSIZE + 4];
    uint8_t        head[2];
    if (read(userData, head, 2) != 2) return -1;
    const int32_t blockLength = get16(head);
    if (blockLength < 4 || blockLength > int32_t(sizeof block)) return -1;
    if (read(userData, block, blockLength) != blockLength) return -1;
    const int32_t length = get16(block), entries = get16(block + 2);
    if (length < 0 || length > LZW_BLOCKSIZE) return -1;
    if (entries == 0) {
        if (blockLength < 4 + length) return -1;
        memcpy(out, block + 4, size_t(length));
        return length;
    }
    return expand(block + 4, blockLength - 4, entries, out, length) ? length : -1;
}

int32_t lzwWriteCompressed(const void *elements, int32_t size, int32_t count, void *userData, LzwWriteFunc write)
{
    if (size <= 0 || count <= 0) return 0;
    if (size > LZW_BLOCKSIZE) {   // large elements go as single bytes
        if (int64_t(size) * count > INT32_MAX) return -1;
        count *= size;
        size = 1;
    }
    const auto    *in = static_cast<const uint8_t *>(elements);
    static uint8_t pending[LZW_BLOCKSIZE];
    memcpy(pending, in, size_t(size));
    int32_t used = size;
    for (int32_t i = 1; i < count; i++) {
        if (used > LZW_BLOCKSIZE - size) {
            if (lzwCompressBlock(pending, used, userData, write) < 0) return -1;
            used = 0;
        }
        const uint8_t *element = in + int64_t(i) * size, *before = element - size;
        for (int32_t b = 0; b < size; b++) pending[used++] = uint8_t(element[b] - before[b]);
    }
    return lzwCompressBlock(pending, used, userData, write) < 0 ? -1 : 0;
}

int32_t lzwReadCompressed(void *out, int32_t size, int32_t count, void *userData, LzwReadFunc read)
{
    if (size <= 0 || count <= 0) return 0;
    const int32_t wantedCount = count;
    if (size > LZW_BLOCKSIZE) {
        if (int64_t(size) * count > INT32_MAX) return -1;
        count *= size;
        size = 1;
    }
    auto          *dest = static_cast<uint8_t *>(out);
    static uint8_t block[LZW_BLOCKSIZE];
    int32_t        have = 0, at = 0;
    const int64_t  total = int64_t(size) * count;
    for (int64_t i = 0; i < total; i++) {
        if (at == have) {
            have = lzwUncompressBlock(block, userData, read);
            if (have <= 0) return -1;
            at = 0;
        }
        // The first element is stored as it is; every later byte adds to the byte one element back.
        dest[i] = i < size ? block[at] : uint8_t(dest[i - size] + block[at]);
        at++;
    }
    return wantedCount;
}
