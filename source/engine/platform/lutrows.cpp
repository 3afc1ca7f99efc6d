// lutrows.cpp: the look-up conversion of pixel rows with 64-byte byte permutes. Only these
// functions are compiled for the extension (per-function targets), so the rest of the program
// runs on any x86-64 and the surface picks them at run time.
#include "lutrows.h"

#include <immintrin.h>

#define LUTROWS_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// plane[b][i] = byte b of look-up entry i.
alignas(64) static uint8_t plane[4][256];

void lutRowsSetLut(const uint32_t lut[256])
{
    for (int32_t i = 0; i < 256; i++)
        for (int32_t b = 0; b < 4; b++) plane[b][i] = uint8_t(lut[i] >> (8 * b));
}

int32_t lutRowsColumnsFit(const uint16_t *columns, int32_t width)
{
    for (int32_t c = 0; c < width; c += 64) {
        const int32_t last = (c + 64 <= width ? c + 64 : width) - 1;
        if (columns[last] < columns[c] || columns[last] - columns[c] >= 64) return 0;
        for (int32_t k = c + 1; k <= last; k++)
            if (columns[k] < columns[k - 1]) return 0;
    }
    return 1;
}

namespace {

// The byte interleaves below work inside 128-bit lanes. Feeding them the indices in this
// order makes the pixels come out in row order: for 4-byte pixels, index byte p (lane p >> 4,
// group (p >> 2) & 3, byte p & 3) is pixel 16 * group + 4 * lane + byte; for 2-byte pixels,
// lane p >> 4, half (p >> 3) & 1, byte p & 7 is pixel 32 * half + 8 * lane + byte.
template <int32_t Bytes>
struct Order {
    alignas(64) uint8_t index[64];
    // The same order taken from the low bytes of 64 16-bit values in two registers.
    alignas(64) uint8_t lowBytes[64];
    constexpr Order() : index{}, lowBytes{}
    {
        for (int32_t p = 0; p < 64; p++) {
            index[p] = Bytes == 4 ? uint8_t(16 * ((p >> 2) & 3) + 4 * (p >> 4) + (p & 3))
                                  : uint8_t(32 * ((p >> 3) & 1) + 8 * (p >> 4) + (p & 7));
            lowBytes[p] = uint8_t(2 * index[p]);
        }
    }
};
constexpr Order<4> kOrder32;
constexpr Order<2> kOrder16;

// The look-up's planes in registers for one row.
template <int32_t Bytes>
struct Planes {
    __m512i q[Bytes][4];
    LUTROWS_TARGET Planes()
    {
        for (int32_t b = 0; b < Bytes; b++)
            for (int32_t k = 0; k < 4; k++) q[b][k] = _mm512_load_si512(plane[b] + 64 * k);
    }
};

// Index bits 0-6 pick one of 128 bytes from two registers; bit 7 picks the pair.
LUTROWS_TARGET inline __m512i lookUp(const __m512i q[4], __m512i index, __mmask64 upper)
{
    const __m512i low = _mm512_permutex2var_epi8(q[0], index, q[1]);
    const __m512i high = _mm512_permutex2var_epi8(q[2], index, q[3]);
    return _mm512_mask_blend_epi8(upper, low, high);
}

inline __mmask64 firstBits64(int32_t n) { return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1; }
inline uint32_t  firstBits32(int32_t n) { return n >= 32 ? ~0u : n <= 0 ? 0u : (1u << n) - 1; }
inline uint16_t  firstBits16(int32_t n) { return n >= 16 ? uint16_t(0xFFFF) : n <= 0 ? uint16_t(0) : uint16_t((1u << n) - 1); }

// 64 indices, already in the interleave order, to pixels at dst; only the first n (1..64)
// are stored.
template <int32_t Bytes>
LUTROWS_TARGET inline void store64(void *dst, const Planes<Bytes> &t, __m512i index, int32_t n)
{
    const __mmask64 upper = _mm512_movepi8_mask(index);
    if constexpr (Bytes == 4) {
        const __m512i b0 = lookUp(t.q[0], index, upper), b1 = lookUp(t.q[1], index, upper);
        const __m512i b2 = lookUp(t.q[2], index, upper), b3 = lookUp(t.q[3], index, upper);
        const __m512i lo01 = _mm512_unpacklo_epi8(b0, b1), hi01 = _mm512_unpackhi_epi8(b0, b1);
        const __m512i lo23 = _mm512_unpacklo_epi8(b2, b3), hi23 = _mm512_unpackhi_epi8(b2, b3);
        const __m512i p[4] = {_mm512_unpacklo_epi16(lo01, lo23), _mm512_unpackhi_epi16(lo01, lo23),
                              _mm512_unpacklo_epi16(hi01, hi23), _mm512_unpackhi_epi16(hi01, hi23)};
        uint32_t *out = static_cast<uint32_t *>(dst);
        if (n == 64) {
            for (int32_t k = 0; k < 4; k++) _mm512_storeu_si512(out + 16 * k, p[k]);
        } else {
            for (int32_t k = 0; k < 4; k++) _mm512_mask_storeu_epi32(out + 16 * k, firstBits16(n - 16 * k), p[k]);
        }
    } else {
        const __m512i b0 = lookUp(t.q[0], index, upper), b1 = lookUp(t.q[1], index, upper);
        const __m512i p[2] = {_mm512_unpacklo_epi8(b0, b1), _mm512_unpackhi_epi8(b0, b1)};
        uint16_t *out = static_cast<uint16_t *>(dst);
        if (n == 64) {
            for (int32_t k = 0; k < 2; k++) _mm512_storeu_si512(out + 32 * k, p[k]);
        } else {
            for (int32_t k = 0; k < 2; k++) _mm512_mask_storeu_epi16(out + 32 * k, firstBits32(n - 32 * k), p[k]);
        }
    }
}

template <int32_t Bytes>
LUTROWS_TARGET void rowDirect(void *row, const uint8_t *src, int32_t width)
{
    const Planes<Bytes> t;
    const __m512i       order = _mm512_load_si512(Bytes == 4 ? kOrder32.index : kOrder16.index);
    uint8_t            *dst = static_cast<uint8_t *>(row);
    int32_t             c = 0;
    // The two-register permute with one register twice is the one-register permute.
    for (; c + 64 <= width; c += 64, dst += 64 * Bytes) {
        const __m512i in = _mm512_loadu_si512(src + c);
        store64<Bytes>(dst, t, _mm512_permutex2var_epi8(in, order, in), 64);
    }
    if (c < width) {
        const __m512i in = _mm512_maskz_loadu_epi8(firstBits64(width - c), src + c);
        store64<Bytes>(dst, t, _mm512_permutex2var_epi8(in, order, in), width - c);
    }
}

// 64 destination columns show at most 64 source bytes from their first column on (checked by
// lutRowsColumnsFit): load those bytes, then one permute picks each column's byte, already in
// the interleave order.
template <int32_t Bytes>
LUTROWS_TARGET void rowScaled(void *row, const uint8_t *src, const uint16_t *columns, int32_t width)
{
    const Planes<Bytes> t;
    const __m512i       lowBytes = _mm512_load_si512(Bytes == 4 ? kOrder32.lowBytes : kOrder16.lowBytes);
    uint8_t            *dst = static_cast<uint8_t *>(row);
    for (int32_t c = 0; c < width; c += 64, dst += 64 * Bytes) {
        const int32_t n = width - c < 64 ? width - c : 64;
        const int32_t first = columns[c], span = columns[c + n - 1] - first + 1;
        const __m512i base = _mm512_set1_epi16(int16_t(first));
        const __m512i lo = _mm512_sub_epi16(_mm512_maskz_loadu_epi16(firstBits32(n), columns + c), base);
        const __m512i hi = _mm512_sub_epi16(_mm512_maskz_loadu_epi16(firstBits32(n - 32), columns + c + 32), base);
        const __m512i offsets = _mm512_permutex2var_epi8(lo, lowBytes, hi);   // < 64: byte of the loaded span
        const __m512i bytes = _mm512_maskz_loadu_epi8(firstBits64(span), src + first);
        store64<Bytes>(dst, t, _mm512_permutex2var_epi8(bytes, offsets, bytes), n);
    }
}

}  // namespace

LUTROWS_TARGET void lutRowDirect32(void *row, const uint8_t *src, const uint16_t *, int32_t width)
{
    rowDirect<4>(row, src, width);
}
LUTROWS_TARGET void lutRowDirect16(void *row, const uint8_t *src, const uint16_t *, int32_t width)
{
    rowDirect<2>(row, src, width);
}
LUTROWS_TARGET void lutRowScaled32(void *row, const uint8_t *src, const uint16_t *columns, int32_t width)
{
    rowScaled<4>(row, src, columns, width);
}
LUTROWS_TARGET void lutRowScaled16(void *row, const uint8_t *src, const uint16_t *columns, int32_t width)
{
    rowScaled<2>(row, src, columns, width);
}
