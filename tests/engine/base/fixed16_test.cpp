/*
 * Checks the fixed16 helpers, which hold signed values with 16 fraction bits, against tables of
 * worked cases and against exact 128-bit arithmetic. Add, sub, mul and div return the overflow
 * marker when a result does not fit, and their Sat forms clamp to the nearest end of the range
 * instead. Mul and div round half away from zero, and the random tests compare them with
 * exactRounded over hundreds of thousands of pairs. Text conversion is checked one way by table
 * and both ways by a five-decimal round trip.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "fixed16.h"

namespace {

// Scales by 65536 and adds or subtracts a half before the conversion truncates, so this rounds
// half away from zero: F(1.5) is 98304.5 cut to 98304, and F(-0.25) is -16384.
constexpr fixed16 F(double v) { return fixed16(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
// The cases below show this marker is the same bit pattern as INT_MIN, so a sum of exactly INT_MIN
// cannot be told apart from an overflow.
constexpr fixed16 OVF = FIXED16_OVERFLOW;

TEST(Fixed16, ArithmeticExamples)
{
    // One op names a function, and each Sat op is checked at both ends of the range.
    enum Op { ADD, SUB, SATADD, SATSUB, MUL, SATMUL, DIV, SATDIV };
    struct Case { Op op; fixed16 a, b, want; };
    const Case kCases[] = {
        {ADD, F(1.5), F(2.25), F(3.75)},
        {ADD, 0x7FFFFFFF, 1, OVF},
        {ADD, INT_MIN + 1, -1, INT_MIN},   // fits, and is also the marker
        {ADD, INT_MIN, -1, OVF},
        {SUB, F(-1), F(2), F(-3)},
        {SUB, 0, INT_MIN, OVF},
        {SUB, INT_MIN, 1, OVF},
        {SATADD, 0x7FFFFFFF, 1, 0x7FFFFFFF},
        {SATADD, INT_MIN, -1, INT_MIN},
        {SATADD, F(-2), F(1), F(-1)},
        {SATSUB, 0, INT_MIN, 0x7FFFFFFF},
        {SATSUB, INT_MIN + 5, 10, INT_MIN},
        {MUL, F(1.5), F(2), F(3)},
        {MUL, 0x8000, 1, 1},               // half an LSB rounds up in magnitude
        {MUL, -0x8000, 1, -1},
        {MUL, 0x7FFF, 1, 0},
        {MUL, F(256), F(256), OVF},
        {MUL, F(-1.5), F(-2), F(3)},
        {SATMUL, F(256), F(256), 0x7FFFFFFF},
        {SATMUL, F(256), F(-256), INT_MIN},
        {SATMUL, F(-256), F(-256), 0x7FFFFFFF},
        {SATMUL, F(181), F(181.1), 0x7FFFFFFF},
        {MUL, 65537, 2147450880, OVF},            // fits before rounding, rounds up to 32768.0
        {SATMUL, 65537, 2147450880, 0x7FFFFFFF},
        {SATMUL, -65537, 2147450880, INT_MIN},
        {DIV, F(1), F(3), 21845},
        {DIV, F(-1), F(3), -21845},
        {DIV, F(1), F(-2), F(-0.5)},
        {DIV, F(7), F(0.25), F(28)},
        {DIV, F(1), 0, OVF},
        {DIV, F(16384), F(0.5), OVF},
        {DIV, 0x7FFFFFFF, 1, OVF},
        {SATDIV, F(1), 0, 0x7FFFFFFF},
        {SATDIV, F(-1), 0, INT_MIN},
        {SATDIV, F(16384), F(-0.5), INT_MIN},
        {SATDIV, F(-16384), F(-0.5), 0x7FFFFFFF},
    };
    // Every case runs on its own and reports its op and operands, so a single bad row does not
    // hide the others.
    for (const Case &c : kCases) {
        fixed16 got = 0;
        switch (c.op) {
        case ADD: got = fixed16Add(c.a, c.b); break;
        case SUB: got = fixed16Sub(c.a, c.b); break;
        case SATADD: got = fixed16SatAdd(c.a, c.b); break;
        case SATSUB: got = fixed16SatSub(c.a, c.b); break;
        case MUL: got = fixed16Mul(c.a, c.b); break;
        case SATMUL: got = fixed16SatMul(c.a, c.b); break;
        case DIV: got = fixed16Div(c.a, c.b); break;
        case SATDIV: got = fixed16SatDiv(c.a, c.b); break;
        }
        EXPECT_EQ(got, c.want) << "op " << c.op << " a=" << c.a << " b=" << c.b;
    }
}

TEST(Fixed16, Interpolation)
{
    EXPECT_EQ(fixed16Lerp8(F(1), F(3), 128), F(2));
    EXPECT_EQ(fixed16Lerp8(F(1), F(3), 0), F(1));
    EXPECT_EQ(fixed16Lerp16(F(-4), F(4), 0x4000), F(-2));
    EXPECT_EQ(fixed16Lerp16(-1, 0, 0x8000), -1);   // shifts toward minus infinity
    EXPECT_EQ(fixed16Lerp32(F(10), F(20), 0), F(10));
    EXPECT_EQ(fixed16Lerp32(F(10), F(20), 0x80000000u), F(15));
    EXPECT_EQ(fixed16Lerp32(INT_MIN, 0x7FFFFFFF, 0xFFFFFFFFu), 0x7FFFFFFE);
    EXPECT_EQ(fixed16Lerp32(INT_MIN, INT_MIN, 0x12345678u), INT_MIN);
}

// The exact quotient or product rounded half away from zero; the marker when it does not fit.
fixed16 exactRounded(__int128 num, __int128 den)
{
    bool const negative = (num < 0) != (den < 0);
    __int128 const n = num < 0 ? -num : num, d = den < 0 ? -den : den;
    // Computes floor(n/d + 1/2) on magnitudes, with the sign put back afterwards: n=1, d=3 gives
    // 5/6 = 0, and n=1, d=2 gives 4/4 = 1.
    __int128 const mag = (2 * n + d) / (2 * d);
    __int128 const v = negative ? -mag : mag;
    return (v > INT32_MAX || v < INT32_MIN) ? OVF : fixed16(v);
}

fixed16 randomFixed(std::mt19937 &rng)
{
    // Picks a bit width from 0 to 32 first, so small values are drawn as often as large ones;
    // width 32 takes the whole word, because shifting a 32-bit 1 by 32 is not defined.
    int const bits = int(rng() % 33);
    uint32_t v = bits == 32 ? rng() : rng() & ((uint32_t(1) << bits) - 1);
    // Negates in unsigned arithmetic, so v = 0x80000000 turns into INT_MIN without signed
    // overflow.
    return (rng() & 1) ? fixed16(0u - v) : fixed16(v);
}

TEST(Fixed16, MulAndDivMatchExactRounding)
{
    std::mt19937 rng(4242);
    for (int i = 0; i < 400000; i++) {
        fixed16 const a = randomFixed(rng), b = randomFixed(rng);
        // The product of two fixed16 values has 32 fraction bits, so dividing by 65536 brings it
        // back to 16 fraction bits.
        ASSERT_EQ(fixed16Mul(a, b), exactRounded(__int128(a) * b, 65536)) << a << " * " << b;
        // A zero divisor is left to the table, where DIV gives the marker and SATDIV clamps by the
        // sign of a.
        if (b) {
            ASSERT_EQ(fixed16Div(a, b), exactRounded(__int128(a) * 65536, b)) << a << " / " << b;
        }
    }
}

// Quotients just at the top of the range, where the last bit decides.
TEST(Fixed16, DivNearTheLimit)
{
    for (fixed16 b : {1, 2, 3, 0x7FFF, 0x8000, 0xFFFF, 0x10001, 0x12345, 0x7FFFFFFF}) {
        for (int64_t t = -3; t <= 3; t++) {
            // Makes a close to the largest a whose quotient a/b still fits. For b=2 this is 0xFFFF
            // plus t, so the quotient lands within a few steps of 0x7FFFFFFF, on either side.
            int64_t const a64 = ((int64_t(0x7FFFFFFF) * b) >> 16) + t;
            // For large b, such as 0x7FFFFFFF, the starting a falls outside 32 bits, and those t
            // values are skipped.
            if (a64 < INT32_MIN || a64 > INT32_MAX) continue;
            fixed16 const a = fixed16(a64);
            EXPECT_EQ(fixed16Div(a, b), exactRounded(__int128(a) * 65536, b)) << a << " / " << b;
            EXPECT_EQ(fixed16Div(-a, b), exactRounded(__int128(-a) * 65536, b)) << -a << " / " << b;
        }
    }
}

TEST(Fixed16, ToString)
{
    struct Case { fixed16 v; int32_t decimals; const char *want; };
    const Case kCases[] = {
        {F(1.5), 3, "1.500"},          {F(-0.25), 1, "-0.3"},   {0xFFFF, 2, "1.00"},
        {F(0.99999), 2, "1.00"},       {F(12.25), 0, "12"},     {F(12.75), 0, "13"},
        {0, 0, "0"},                   {0, 2, "0.00"},          {F(0.05), 5, "0.05000"},
        {INT_MIN, 5, "-32768.00000"},  {0x7FFFFFFF, 5, "32767.99998"}, {0x7FFFFFFF, 4, "32768.0000"},
        {F(3.14159), 6, "3.14159"},    {F(3.14159), 7, "3.14159"},     {F(2.5), 9, "2.5"},
        {F(-7), 3, "-7.000"},          {F(100.001), -8, "100"},
    };
    for (const Case &c : kCases) {
        char buf[16];
        // Fills the buffer with 'x' first, so a string left without its terminator fails the
        // comparison instead of passing by chance.
        memset(buf, 'x', sizeof buf);
        fixed16ToString(c.v, buf, c.decimals);
        EXPECT_STREQ(buf, c.want) << c.v << " with " << c.decimals;
    }
}

TEST(Fixed16, FromString)
{
    struct Case { const char *text; fixed16 want; };
    const Case kCases[] = {
        {"1.5", F(1.5)},       {"1,5", F(1.5)},       {"  -12.25 ", F(-12.25)}, {"+3", F(3)},
        {"40000", OVF},        {"1.5x", OVF},         {"32767", F(32767)},      {"32768", OVF},
        {"-32768", INT_MIN},   {"123456", OVF},       {"-", OVF},               {".5", OVF},
        {"+ 1", OVF},          {"1.", F(1)},          {"7 8", F(7)},            {"0.000009", 0},
        {"0.99999", 0xFFFF},   {"1.000015", 1 << 16 | 1}, {"", OVF},            {"\t2\n", F(2)},
        {"32767.99999", 0x7FFFFFFF},
        // Below -32768 nothing fits, fraction or not.
        {"-32768.5", OVF},     {"-32768.00001", OVF}, {"-32768.0", INT_MIN},
    };
    for (const Case &c : kCases) EXPECT_EQ(fixed16FromString(c.text), c.want) << '"' << c.text << '"';
}

// Five decimals are finer than 16 fraction bits, so the text gives the value back.
TEST(Fixed16, FiveDecimalsRoundTrip)
{
    std::mt19937 rng(99);
    for (int i = 0; i < 100000; i++) {
        // Any 32-bit pattern is a valid value, so the raw random word is used as it is.
        fixed16 const v = fixed16(rng());
        char buf[16];
        fixed16ToString(v, buf, 5);
        ASSERT_EQ(fixed16FromString(buf), v) << buf;
    }
}

} // namespace
