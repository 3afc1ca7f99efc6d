// random_test.cpp: the random generator's sequence against an independent step written from
// the register's definition, and the draws built on it.
#include <gtest/gtest.h>

#include "random.h"

namespace {

// The 29-bit register stepped bit by bit: bit 28 of the new state is bit 28 xor bit 1.
uint32_t referenceStep(uint32_t s)
{
    const uint32_t b28 = (s & (1u << 28)) ? 1 : 0, b1 = (s & 2u) ? 1 : 0;
    return (s / 2) + ((b28 != b1) ? (1u << 28) : 0);
}

TEST(Random, StartValueAndFirstDraws)
{
    InitRandom();
    EXPECT_EQ(randomState, 0x1010101u);
    EXPECT_EQ(RandomBit(), 0);
    EXPECT_EQ(randomState, 0x808080u);

    InitRandom();
    EXPECT_EQ(RandomByte(), 1);
    EXPECT_EQ(RandomByte(), 1);
    EXPECT_EQ(RandomByte(), 1);
    EXPECT_EQ(randomState, 0x100FF001u);

    InitRandom();
    EXPECT_EQ(uint32_t(RandomLong()), 0x01010100u);
    EXPECT_EQ(uint32_t(RandomLong()), 0x1FE01FFEu);
    EXPECT_EQ(uint32_t(RandomLong()), 0xABFEAAB3u);
}

TEST(Random, NoBitsDrawNothing)
{
    InitRandom();
    EXPECT_EQ(RandomBits(0), 0);
    EXPECT_EQ(RandomBits(-3), 0);
    EXPECT_EQ(randomState, kRandomStart);
}

TEST(Random, DrawsFollowTheRegister)
{
    // Every draw against the reference register, from a few states.
    for (uint32_t start : {kRandomStart, 0x1ABCDEF1u, 0x0000001u, 0x1FFFFFFFu}) {
        randomState = start;
        uint32_t ref = start;
        auto     refBits = [&ref](int32_t n) {
            int32_t v = 0;
            for (int32_t i = 0; i < n; i++) {
                ref = referenceStep(ref);
                v = v * 2 + int32_t(ref & 1);
            }
            return v;
        };
        for (int32_t i = 0; i < 200; i++) {
            ASSERT_EQ(RandomBits(i % 17), refBits(i % 17)) << i;
            const int32_t b = RandomByte();
            ASSERT_EQ(b, refBits(8));
            ASSERT_GE(b, 0);
            ASSERT_LE(b, 255);
            const int32_t hi = refBits(8), lo = refBits(8);
            ASSERT_EQ(RandomWord(), hi * 256 + lo);
            ASSERT_EQ(randomState, ref);
            ASSERT_LT(randomState, 1u << 29);
        }
    }
    InitRandom();
}

}  // namespace
