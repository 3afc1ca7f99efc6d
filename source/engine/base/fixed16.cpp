// fixed16.cpp: signed 16.16 fixed-point arithmetic.
#include "fixed16.h"

#include "divide.h"

fixed16 fixed16Add(fixed16 a, fixed16 b)
{
    int32_t const sum = int32_t(uint32_t(a) + uint32_t(b));
    if (((a ^ b) >= 0) && ((a ^ sum) < 0)) return FIXED16_OVERFLOW;
    return sum;
}

fixed16 fixed16Sub(fixed16 a, fixed16 b)
{
    int32_t const diff = int32_t(uint32_t(a) - uint32_t(b));
    if (((a ^ b) < 0) && ((a ^ diff) < 0)) return FIXED16_OVERFLOW;
    return diff;
}

fixed16 fixed16SatAdd(fixed16 a, fixed16 b)
{
    fixed16 const r = fixed16Add(a, b);
    if (r == FIXED16_OVERFLOW) return a >= 0 ? FIXED16_MAX : FIXED16_MIN;
    return r;
}

fixed16 fixed16SatSub(fixed16 a, fixed16 b)
{
    fixed16 const r = fixed16Sub(a, b);
    if (r == FIXED16_OVERFLOW) return a >= 0 ? FIXED16_MAX : FIXED16_MIN;
    return r;
}

fixed16 fixed16Mul(fixed16 a, fixed16 b)
{
    int64_t p = int64_t(a) * int64_t(b);
    // The top 17 bits must all be copies of the sign for the result to fit.
    int64_t const top = p >> 47;
    if (top != 0 && top != -1) return FIXED16_OVERFLOW;
    // One less for negative products, so that half an LSB rounds away from zero.
    if (p < 0) p--;
    return int32_t(uint32_t(p >> 16) + uint32_t((p >> 15) & 1));
}

fixed16 fixed16SatMul(fixed16 a, fixed16 b)
{
    fixed16 const r = fixed16Mul(a, b);
    if (r == FIXED16_OVERFLOW) return (a >= 0) == (b >= 0) ? FIXED16_MAX : FIXED16_MIN;
    return r;
}

// floor(|a| * 2^17 / |b|) from 32-bit divisions, then rounded to 16 fraction bits.
fixed16 fixed16Div(fixed16 a, fixed16 b)
{
    if (b == 0) return FIXED16_OVERFLOW;

    uint32_t r = a >= 0 ? uint32_t(a) : 0u - uint32_t(a);
    uint32_t d = b >= 0 ? uint32_t(b) : 0u - uint32_t(b);
    uint32_t q = 0;
    int32_t  bits = 17;

    // A large divisor would take many rounds; a low estimate first cuts them short.
    // Its remainder drops the fraction of (q * d) >> 17, so the quotient can come out
    // one too large; that is put right at the end.
    uint32_t const r0 = r, d0 = d;
    bool const estimated = d >= (1u << 20);
    if (estimated) {
        q = r / ((d >> 17) + 1);
        r -= uint32_t((uint64_t(q) * d) >> 17);
    }
    while (!(d & 0xF) && bits >= 4) {
        d >>= 4;
        bits -= 4;
    }
    while (r && bits >= 0) {
        int32_t shift = __builtin_clz(r);
        if (shift > bits) shift = bits;
        r <<= shift;
        bits -= shift;

        uint32_t const part = cachedDivideU32(r, d);
        r -= part * d;
        if (part & ~(0xFFFFFFFFu >> bits)) return FIXED16_OVERFLOW;
        q += part << bits;

        r <<= 1;
        bits--;
    }

    if (estimated && uint64_t(q) * d0 > uint64_t(r0) << 17) q--;

    uint32_t const result = (q + 1) >> 1;
    return (a ^ b) < 0 ? int32_t(0u - result) : int32_t(result);
}

fixed16 fixed16SatDiv(fixed16 a, fixed16 b)
{
    fixed16 const r = fixed16Div(a, b);
    if (r == FIXED16_OVERFLOW) return (a >= 0) == (b >= 0) ? FIXED16_MAX : FIXED16_MIN;
    return r;
}

fixed16 fixed16Lerp8(fixed16 a, fixed16 b, uint8_t fraction)
{
    int64_t const f = fraction;
    return int32_t((int64_t(a) * (256 - f) + int64_t(b) * f) >> 8);
}

fixed16 fixed16Lerp16(fixed16 a, fixed16 b, uint16_t fraction)
{
    int64_t const f = fraction;
    return int32_t((int64_t(a) * (65536 - f) + int64_t(b) * f) >> 16);
}

fixed16 fixed16Lerp32(fixed16 a, fixed16 b, uint32_t fraction)
{
    int64_t const f = fraction;
    int64_t const w = (int64_t(1) << 32) - f;
    // A convex mix of a and b scaled by 2^32 always fits in 64 bits.
    return int32_t((int64_t(a) * w + int64_t(b) * f) >> 32);
}

void fixed16ToString(fixed16 value, char *buffer, int32_t decimals)
{
    static const uint32_t scales[8] = {1, 10, 100, 1000, 10000, 100000, 100000, 100000};
    uint32_t const scale = scales[decimals & 7];
    char *p = buffer;

    uint32_t mag = uint32_t(value);
    if (value < 0) {
        *p++ = '-';
        mag = 0u - mag;
    }
    uint32_t ipart = mag >> 16;
    uint32_t fpart = uint32_t(fixed16Mul(int32_t(mag & 0xFFFF), int32_t(scale)));
    if (fpart >= scale) {
        ipart++;
        fpart -= scale;
    }

    // At most 5 digits, no leading zeros, at least one.
    bool started = false;
    for (uint32_t div = 10000; div > 1; div /= 10) {
        uint32_t const digit = ipart / div;
        if (digit || started) {
            *p++ = char('0' + digit);
            started = true;
        }
        ipart -= digit * div;
    }
    *p++ = char('0' + ipart);

    if (scale > 1) {
        *p++ = '.';
        for (uint32_t div = scale / 10; div >= 1; div /= 10) {
            uint32_t const digit = fpart / div;
            *p++ = char('0' + digit);
            fpart -= digit * div;
        }
    }
    *p = '\0';
}

static inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
static inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

fixed16 fixed16FromString(const char *text)
{
    const char *p = text;
    while (isBlank(*p)) p++;

    bool const negative = *p == '-';
    if (*p == '-' || *p == '+') p++;

    uint32_t ipart = 0;
    int32_t  count = 0;
    while (isDigit(*p)) {
        if (++count > 5) return FIXED16_OVERFLOW;
        ipart = ipart * 10 + uint32_t(*p++ - '0');
    }
    if (count == 0 || ipart > 32768 || (ipart == 32768 && !negative)) return FIXED16_OVERFLOW;

    fixed16 frac = 0;
    if (*p == '.' || *p == ',') {
        p++;
        int32_t fdigits = 0, scale = 1;
        while (isDigit(*p) && fdigits < 5) {
            frac = frac * 10 + (*p++ - '0');
            scale *= 10;
            fdigits++;
        }
        frac = fixed16Div(frac, scale);
    }

    for (; *p; p++)
        if (!isDigit(*p) && !isBlank(*p)) return FIXED16_OVERFLOW;

    // -32768 is the smallest value there is; nothing below it fits.
    if (ipart == 32768) return frac ? FIXED16_OVERFLOW : FIXED16_MIN;
    fixed16 const v = fixed16(ipart << 16) + frac;
    return negative ? -v : v;
}
