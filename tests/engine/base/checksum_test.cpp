/*
 * Checks the engine's CRC-32 and MD4 against known digests and against zlib. It also checks that
 * feeding the data in pieces gives the same result as one call, with the running CRC or the MD4
 * context carried between calls. crc32Init must build the CRC table before any update, and the
 * fixture does this once for its suite.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "crc32.h"
#include "md4.h"

namespace {

class Crc32 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { crc32Init(); }
};

TEST_F(Crc32, CheckValues)
{
    // 0xCBF43926 is the standard CRC-32 check value for "123456789". With empty input, the running
    // CRC passed in comes back unchanged.
    EXPECT_EQ(crc32Update("123456789", 9, 0), 0xCBF43926u);
    EXPECT_EQ(crc32Update("", 0, 0), 0u);
    EXPECT_EQ(crc32Update("", 0, 0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(crc32Update("The quick brown fox jumps over the lazy dog", 43, 0), 0x414FA339u);
}

TEST_F(Crc32, FedInPiecesEqualsOneCall)
{
    std::vector<uint8_t> data(1000);
    std::mt19937 rng(5);
    for (uint8_t &b : data) b = uint8_t(rng());
    uint32_t const whole = crc32Update(data.data(), data.size(), 0);

    const size_t kPieces[] = {1, 3, 7};
    uint32_t crc = 0;
    for (size_t at = 0, i = 0; at < data.size(); i++) {
        // Pieces cycle through 1, 3 and 7 bytes, and the last piece is clipped to what is left;
        // each call continues from the CRC the previous call returned.
        size_t const n = std::min(kPieces[i % 3], data.size() - at);
        crc = crc32Update(data.data() + at, n, crc);
        at += n;
    }
    EXPECT_EQ(crc, whole);
}

// Every alignment and tail length against zlib's CRC of the same bytes.
TEST_F(Crc32, AnyAlignmentMatchesZlib)
{
    std::vector<uint8_t> data(300);
    std::mt19937 rng(6);
    for (uint8_t &b : data) b = uint8_t(rng());
    // Eight start offsets and lengths 0 to 39 cover every alignment with short tails. The final
    // 290-byte run checks a long unaligned stretch.
    for (size_t offset = 0; offset < 8; offset++)
        for (size_t length = 0; length < 40; length++)
            ASSERT_EQ(crc32Update(data.data() + offset, length, 0),
                      uint32_t(crc32(0, data.data() + offset, uInt(length))))
                << offset << "+" << length;
    EXPECT_EQ(crc32Update(data.data() + 3, 290, 0), uint32_t(crc32(0, data.data() + 3, 290)));
}

std::string hex(const uint8_t *d, size_t n)
{
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; i++) {
        // Writes two lowercase hex digits per byte; buf holds them plus the terminator that
        // snprintf writes.
        snprintf(buf, sizeof buf, "%02x", d[i]);
        s += buf;
    }
    return s;
}

TEST(Md4, Rfc1320TestSuite)
{
    struct Case { const char *text, *digest; };
    const Case kCases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const Case &c : kCases) {
        uint8_t digest[16];
        md4Once(c.text, strlen(c.text), digest);
        EXPECT_EQ(hex(digest, 16), c.digest) << '"' << c.text << '"';

        // The same bytes one at a time, through the block boundary.
        Md4Context ctx;
        md4Init(&ctx);
        // The 80-character case crosses the 64-byte MD4 block boundary one byte at a time.
        for (const char *p = c.text; *p; p++) md4Update(&ctx, p, 1);
        md4Final(digest, &ctx);
        EXPECT_EQ(hex(digest, 16), c.digest) << "bytewise \"" << c.text << '"';
        Md4Context zero;
        memset(&zero, 0, sizeof zero);
        // md4Final must leave the context as all zero bytes.
        EXPECT_EQ(memcmp(&ctx, &zero, sizeof ctx), 0) << "context cleared";
    }
}

TEST(Md4, PiecesAcrossManyBlocksEqualOneCall)
{
    std::vector<uint8_t> data(5000);
    std::mt19937 rng(8);
    for (uint8_t &b : data) b = uint8_t(rng());
    uint8_t once[16], pieces[16];
    md4Once(data.data(), data.size(), once);

    Md4Context ctx;
    md4Init(&ctx);
    // Piece sizes follow n*3 % 157 + 1, giving 1, 4, 13, 40, 121, 50, 151 and so on. Pieces both
    // shorter and longer than a block land at shifting offsets, and the last one is clipped.
    for (size_t at = 0, n = 1; at < data.size(); at += n, n = n * 3 % 157 + 1)
        md4Update(&ctx, data.data() + at, std::min(n, data.size() - at));
    md4Final(pieces, &ctx);
    EXPECT_EQ(hex(once, 16), hex(pieces, 16));
}

TEST(Md4, EncodeIsLittleEndian)
{
    const uint32_t words[2] = {0x04030201u, 0x88776655u};
    uint8_t bytes[8];
    // Each word is written low byte first, so 0x04030201 becomes 01 02 03 04.
    md4Encode(bytes, words, 8);
    EXPECT_EQ(hex(bytes, 8), "0102030455667788");
}

} // namespace
