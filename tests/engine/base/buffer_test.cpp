/*
 * Each test works one group of buffer helpers through a small array by hand and compares the whole
 * array, including the elements past the count, so a helper that writes too far or too little
 * shows up. The byte copies take the source first, then the destination, then the count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "buffer.h"

TEST(Buffer, CopyBytesForwardRepeatsLeadingBytesWhenOverlapping)
{
    uint8_t buf[9] = {'a', 'b', 'c', 0, 0, 0, 0, 0, 0};
    // Copying forward from buf to buf+3 reads bytes that were already written, so the three
    // leading bytes repeat: byte 3 gets 'a', and byte 6 then gets byte 3's new 'a'.
    bufCopyBytes(buf, buf + 3, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 9), "abcabcabc");

    uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
    bufCopyBytes(src, dst, 0);
    EXPECT_EQ(dst[0], 9);
    bufCopyBytes(src, dst, 3);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{1, 2, 3, 9}));
}

TEST(Buffer, CopyReverseReadsBackwardFromTheSourceByte)
{
    const uint8_t src[5] = {1, 2, 3, 4, 5};
    uint8_t dst[5] = {};
    // The source pointer is the last byte read: four bytes taken downward from src+4 give 5, 4, 3,
    // 2, and dst[4] stays zero.
    bufCopyReverse(src + 4, dst, 4);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{5, 4, 3, 2, 0}));
}

TEST(Buffer, FillBytesRotatingLeastSignificantFirst)
{
    uint8_t dst[8] = {};
    bufFillBytesRotating(dst, 6, 0x11223344);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0, 0}));
}

TEST(Buffer, IntCopyFillAndSwap)
{
    int32_t a[4] = {1, 2, 3, 4}, b[4] = {-1, -2, -3, -4};
    bufSwapInts(a, b, 3);
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{-1, -2, -3, 4}));
    EXPECT_EQ(std::vector<int32_t>(b, b + 4), (std::vector<int32_t>{1, 2, 3, -4}));
    bufCopyInts(b, a, 2);
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{1, 2, -3, 4}));
    bufFillInts(a + 1, 3, 0x7FFFFFFF);
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{1, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}));
    bufFillInts(a, 0, 5);
    EXPECT_EQ(a[0], 1);
}

TEST(Buffer, InterpolateWritesTheRampAndReturnsItsEnd)
{
    int16_t s[5] = {9, 9, 9, 9, 9};
    // A start of 1.5 and a step of 0.5 in 16.16 give 1.5, 2.0, 2.5 and 3.0, whose integer parts
    // are 1, 2, 2, 3. The returned pointer is one past the last written element, and a zero count
    // returns null.
    EXPECT_EQ(bufInterpolate16Short(s, 4, 0x18000, 0x8000), s + 4);
    EXPECT_EQ(std::vector<int16_t>(s, s + 5), (std::vector<int16_t>{1, 2, 2, 3, 9}));
    EXPECT_EQ(bufInterpolate16Short(s, 0, 0, 0), nullptr);

    // Arithmetic shift: the ramp keeps its sign and rounds toward minus infinity.
    int32_t w[4] = {};
    EXPECT_EQ(bufInterpolate16(w, 4, -0x8000, -0x10000), w + 4);
    EXPECT_EQ(std::vector<int32_t>(w, w + 4), (std::vector<int32_t>{-1, -2, -3, -4}));
    EXPECT_EQ(bufInterpolate16(w, 0, 0, 0), nullptr);
}
