/*
 * Compares the table and cached divisions with hardware division over edge cases, every table
 * divisor and random sweeps. In the engine's meaning, a zero divisor returns the dividend and -1
 * negates with wraparound; plain / cannot do either, so reference32 and reference64 handle those
 * two cases themselves. tableDivideInit must fill the table before the signed forms run. The
 * divisors that the tests treat as outside the table are recorded in divCache32 and divCache64,
 * which keep the last such divisor.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "divide.h"

namespace {

class TableDivide : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tableDivideInit(); }
};

// Hardware division, with the two cases it cannot do given the engine's meaning.
int32_t reference32(int32_t n, int32_t d)
{
    if (d == 0) return n;
    // Negating through unsigned wraps, so INT_MIN / -1 gives INT_MIN, where hardware division
    // would trap.
    if (d == -1) return int32_t(0u - uint32_t(n));
    return n / d;
}
int64_t reference64(int64_t n, int64_t d)
{
    if (d == 0) return n;
    if (d == -1) return int64_t(0u - uint64_t(n));
    return n / d;
}

// The edge divisors are small primes, values around 16384, powers of two, and both ends of the int
// range with their neighbours.
const int32_t kHardDivisors32[] = {0,       1,          -1,          2,          -2,          3,       -3,
                                   7,       -7,         11,          641,        1024,        -1024,   16383,
                                   16384,   16385,      -16383,      -16384,     65536,       100003,  1 << 30,
                                   -(1 << 30), INT_MAX, INT_MAX - 1, INT_MIN,    INT_MIN + 1, -641,    0x55555555};
const int32_t kNumerators32[] = {0,         1,       -1,      7,         -7,         200,         -200,
                                 16383,     -16384,  65535,   1 << 30,   -(1 << 30), INT_MAX,     INT_MIN,
                                 INT_MIN + 1, INT_MAX - 1, 123456789, -987654321};

TEST_F(TableDivide, ExamplesTruncateTowardZero)
{
    struct Case { int32_t n, d, want; };
    // Quotients truncate toward zero: 7 / -2 is -3.5 and gives -3, and -3 / 2 gives -1. A zero
    // divisor returns the dividend.
    const Case kCases[] = {{200, 11, 18}, {-200, 11, -18}, {7, -2, -3}, {-7, -2, 3}, {1234, 0, 1234},
                           {-5, 0, -5},   {-1, 2, 0},      {-3, 2, -1}, {INT_MIN, INT_MIN, 1}};
    for (const Case &c : kCases) {
        EXPECT_EQ(tableDivide32(c.n, c.d), c.want) << c.n << "/" << c.d;
        EXPECT_EQ(tableDivide64(c.n, c.d), c.want) << c.n << "/" << c.d;
    }
}

TEST_F(TableDivide, HardDivisorsMatchHardware)
{
    for (int32_t d : kHardDivisors32)
        for (int32_t n : kNumerators32) {
            EXPECT_EQ(tableDivide32(n, d), reference32(n, d)) << n << "/" << d;
            EXPECT_EQ(tableDivide64(n, d), reference64(n, d)) << n << "/" << d;
        }

    const int64_t kDivisors64[] = {INT64_MIN, INT64_MAX, INT64_MIN + 1, int64_t(1) << 40, -(int64_t(1) << 40),
                                   (int64_t(3) << 33) + 1, 4294967296LL, 4294967297LL, -4294967295LL, 1000000007LL};
    const int64_t kNumerators64[] = {0, 1, -1, INT64_MAX, INT64_MIN, INT64_MIN + 1, int64_t(1) << 62,
                                     -(int64_t(1) << 62) - 12345, 9999999999999LL, INT_MIN};
    for (int64_t d : kDivisors64)
        for (int64_t n : kNumerators64) EXPECT_EQ(tableDivide64(n, d), reference64(n, d)) << n << "/" << d;
    // Runs the 64-bit form with 64-bit dividends through the same small and table divisors as the
    // 32-bit checks.
    for (int32_t d : kHardDivisors32)
        for (int64_t n : kNumerators64) EXPECT_EQ(tableDivide64(n, d), reference64(n, d)) << n << "/" << d;
}

// Every table entry, with dividends around the multiples where truncation turns.
TEST_F(TableDivide, EveryTableEntryIsExact)
{
    for (int32_t d = 1; d < DIVTABLESIZE; d++) {
        // d-1, d and d+1 straddle the step from quotient 0 to quotient 1. 7d-1 and -7d+1 sit just
        // inside quotients 6 and -6, and the int limits give the largest dividends.
        const int32_t kN[] = {d - 1, d, d + 1, 7 * d - 1, -7 * d + 1, -d, INT_MAX, INT_MIN};
        for (int32_t n : kN) {
            ASSERT_EQ(tableDivide32(n, d), n / d) << n << "/" << d;
            ASSERT_EQ(tableDivide64(int64_t(n) << 20, d), (int64_t(n) << 20) / d) << n << "<<20 /" << d;
        }
    }
}

// A divisor of random bit length, so small, table, cache and huge divisors all come up.
template <typename T, typename Rng> T randomOfAnyWidth(Rng &rng)
{
    using U = std::make_unsigned_t<T>;
    // bits runs from 0 to the full width, and masking to that many low bits keeps values of that
    // length. For example, 5 bits gives 0 to 31, and 0 bits gives zero, so zero divisors come up
    // too. The full width is handled separately because shifting by it is undefined.
    int const bits = int(rng() % (sizeof(T) * 8 + 1));
    U v = U(uint64_t(rng()) << 32 | rng());
    v = bits == int(sizeof(T) * 8) ? v : v & ((U(1) << bits) - 1);
    return T(v);
}

TEST_F(TableDivide, RandomSweepMatchesHardware)
{
    std::mt19937 rng(20240611);
    for (int i = 0; i < 300000; i++) {
        int32_t const n = randomOfAnyWidth<int32_t>(rng), d = randomOfAnyWidth<int32_t>(rng);
        ASSERT_EQ(tableDivide32(n, d), reference32(n, d)) << n << "/" << d;
        int64_t const n64 = randomOfAnyWidth<int64_t>(rng), d64 = randomOfAnyWidth<int64_t>(rng);
        ASSERT_EQ(tableDivide64(n64, d64), reference64(n64, d64)) << n64 << "/" << d64;
    }
}

TEST_F(TableDivide, CacheFollowsAlternatingDivisors)
{
    for (int i = 0; i < 4; i++) {
        // Alternating the two divisors makes each call replace the other's cached divisor and
        // record its own.
        int32_t const d = (i & 1) ? -30011 : 16384;
        EXPECT_EQ(tableDivide32(1000000007, d), 1000000007 / d);
        EXPECT_EQ(divCache32.divisor, d);
        EXPECT_EQ(tableDivide64(-99999999999LL, d), -99999999999LL / d);
        EXPECT_EQ(divCache64.divisor, d);
    }
    // Table divisors leave the cache alone.
    EXPECT_EQ(tableDivide32(100, 16383), 0);
    // 100 / 16383 is 0, and the cache still holds -30011 from the last round, i = 3.
    EXPECT_EQ(divCache32.divisor, -30011);
}

TEST(CachedDivide, UnsignedMatchesHardware)
{
    std::mt19937 rng(77);
    // Divisors from 0x80000000 up would be negative as signed values, so they exercise the
    // unsigned path.
    const uint32_t kDivisors[] = {1, 2, 3, 7, 16383, 16384, 0x80000000u, 0xFFFFFFFFu, 0x80000001u};
    const uint32_t kNumerators[] = {0, 1, 6, 7, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 123456789};
    for (uint32_t d : kDivisors)
        for (uint32_t n : kNumerators) {
            EXPECT_EQ(cachedDivideU32(n, d), n / d) << n << "/" << d;
            EXPECT_EQ(cachedDivideU64(uint64_t(n) << 31 | n, d), (uint64_t(n) << 31 | n) / d) << n << "/" << d;
        }
    for (int i = 0; i < 200000; i++) {
        uint32_t const n = randomOfAnyWidth<uint32_t>(rng), d = randomOfAnyWidth<uint32_t>(rng);
        ASSERT_EQ(cachedDivideU32(n, d), d ? n / d : n) << n << "/" << d;
        uint64_t const n64 = randomOfAnyWidth<uint64_t>(rng), d64 = randomOfAnyWidth<uint64_t>(rng);
        ASSERT_EQ(cachedDivideU64(n64, d64), d64 ? n64 / d64 : n64) << n64 << "/" << d64;
    }
    // A zero divisor gives the dividend, as the signed forms do, even after other divisors.
    EXPECT_EQ(cachedDivideU32(12345, 0), 12345u);
    EXPECT_EQ(cachedDivideU64(12345, 0), 12345u);
}

} // namespace
