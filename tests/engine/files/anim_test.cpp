// ANM animations: every delta operation, records over several pages, the extra block, the
// documented replay quirks, and files that are refused or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim.h"
#include "anmfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Palette {
    uint8_t rgb[768];
    Palette()
    {
        for (int32_t i = 0; i < 768; i++) rgb[i] = uint8_t(i * 7);
    }
};

class AnimTest : public ::testing::Test {
protected:
    void TearDown() override { animClose(); }
    Bytes file;
    void  open(const std::vector<AnmPage> &pages)
    {
        static Palette pal;
        file = anmFile(pages, pal.rgb);
        ASSERT_EQ(animOpen(file.data(), int32_t(file.size())), 0);
    }
};

Bytes frameOf(const uint8_t *frame, int32_t n) { return Bytes(frame, frame + n); }

TEST_F(AnimTest, EveryOperation)
{
    // fill 3 x 9; copy 2 bytes; skip 2; long skip 3; long fill 4 x 7; long copy 3; end (the
    // bytes after the end are never applied).
    const Bytes delta = {0x00, 3, 9,   0x02, 0xA1, 0xA2, 0x82, 0x80, 3, 0x00, 0x80, 4, 0xC0, 7,
                         0x80, 3, 0x80, 0xB1, 0xB2, 0xB3, 0x80, 0, 0, 0x01, 0xEE};
    open({{{{delta}}}});
    EXPECT_EQ(animGetRecordCount(), 1);
    const uint8_t *frame = animDrawFrame(0);
    ASSERT_NE(frame, nullptr);
    const Bytes want = {9, 9, 9, 0xA1, 0xA2, 0, 0, 0, 0, 0, 7, 7, 7, 7, 0xB1, 0xB2, 0xB3, 0};
    EXPECT_EQ(frameOf(frame, int32_t(want.size())), want);
    const uint8_t *pal = animGetPalette();
    EXPECT_EQ(pal[0], 0);
    EXPECT_EQ(pal[3 * 5 + 2], uint8_t((3 * 5 + 2) * 7));   // red, green, blue order kept
}

TEST_F(AnimTest, RecordsAcrossPagesAndTheExtraBlock)
{
    // Record r writes the byte r + 1 at offset r; record 2 carries an odd-sized extra block.
    auto poke = [](uint8_t at, uint8_t value) { return Bytes{uint8_t(0x80 + (at ? at : 0)), 0x01, value}; };
    std::vector<AnmPage> pages(2);
    pages[0].records = {{{0x01, 1}}, {poke(1, 2)}, {poke(2, 3), {5, 6, 7}}};
    pages[1].records = {{poke(3, 4)}, {poke(4, 5)}};
    pages[0].records[1].delta = {0x81, 0x01, 2};
    pages[0].records[2].delta = {0x82, 0x01, 3};
    pages[1].records[0].delta = {0x83, 0x01, 4};
    pages[1].records[1].delta = {0x84, 0x01, 5};
    open(pages);
    EXPECT_EQ(animGetRecordCount(), 5);
    const uint8_t *frame = animDrawFrame(5);   // records 0..4
    EXPECT_EQ(frameOf(frame, 6), (Bytes{1, 2, 3, 4, 5, 0}));
}

// Drawing frame 1 twice applies record 0 and then record 1; going back replays from record 0
// over what the frame holds.
TEST_F(AnimTest, ReplayQuirks)
{
    std::vector<AnmPage> pages(1);
    for (uint8_t r = 0; r < 6; r++) pages[0].records.push_back({{0x00, 1, uint8_t(10 + r), 0x80, 0, 0}});
    pages[0].records[3].delta = {0x81, 0x00, 1, 99};   // record 3 leaves byte 0 alone
    open(pages);
    EXPECT_EQ(animDrawFrame(1)[0], 10);
    EXPECT_EQ(animDrawFrame(1)[0], 11);
    EXPECT_EQ(animDrawFrame(5)[0], 14);   // records 1..4 again from the current one
    EXPECT_EQ(animDrawFrame(5)[1], 99);
}

TEST_F(AnimTest, GoingBackDecodesFromTheStart)
{
    std::vector<AnmPage> pages(1);
    pages[0].records = {{{0x01, 1}},
                        {{0x81, 0x01, 2}},
                        {{0x82, 0x01, 3}},
                        {{0x83, 0x01, 4}},
                        {{0x01, 50, 0x83, 0x01, 5}}};   // record 4 also overwrites byte 0
    open(pages);
    EXPECT_EQ(frameOf(animDrawFrame(5), 6), (Bytes{50, 2, 3, 4, 5, 0}));
    // Records 0..2 again over the picture left by frame 5: byte 0 is back, 3 and 4 remain.
    EXPECT_EQ(frameOf(animDrawFrame(3), 6), (Bytes{1, 2, 3, 4, 5, 0}));
}

TEST(AnimRefusals, ShortAndOversizedFiles)
{
    Bytes small(1000, 0);
    EXPECT_EQ(animOpen(small.data(), int32_t(small.size())), -1);
    Bytes many(4096, 0);
    many[6] = 0x01;
    many[7] = 0x01;   // 257 pages
    EXPECT_EQ(animOpen(many.data(), int32_t(many.size())), -2);
    Bytes table(1290, 0);
    table[6] = 2;   // two page entries need 1292 bytes
    EXPECT_EQ(animOpen(table.data(), int32_t(table.size())), -2);
    table.resize(1292, 0);
    EXPECT_EQ(animOpen(table.data(), int32_t(table.size())), 0);
    // Records no page holds: decoding stops and the buffer comes back.
    const uint8_t *frame = animDrawFrame(3);
    EXPECT_NE(frame, nullptr);
    animClose();
}

// Damaged records: sizes, counts and operations that run past the file or the frame are cut
// at the boundary (the sanitizer sees any access outside).
TEST_F(AnimTest, DamagedRecordsStayInBounds)
{
    std::vector<AnmPage> pages(1);
    pages[0].records = {{{0x80, 0xFF, 0xFF}},                    // long skip past the frame, then nothing
                        {{0x00, 0xFF, 5, 0x80, 0xFF, 0xFF, 1}},  // fill then copy past the record
                        {{0x7F, 1, 2}},                          // copy longer than the record
                        {{0x80, 0xFF, 0xFF - 0x100 + 0xC0}}};
    Palette pal;
    Bytes   f = anmFile(pages, pal.rgb);
    // Claim a record far larger than the page.
    f[2816 + 8 + 2 * 3] = 0xFF;
    f[2816 + 8 + 2 * 3 + 1] = 0xFF;
    Bytes exact(f);
    ASSERT_EQ(animOpen(exact.data(), int32_t(exact.size())), 0);
    for (int32_t frame = 0; frame < 8; frame++) EXPECT_NE(animDrawFrame(frame), nullptr);
    // A fill that would cross the frame's end.
    std::vector<AnmPage> edge(1);
    edge[0].records = {{{0x80, 0xFE, 0x7F /* skip 32766 */, 0x80, 0xFF, 0x7F, 0x80, 0xFF, 0xC0 + 0x3F, 0x55}}};
    Bytes e = anmFile(edge, pal.rgb);
    ASSERT_EQ(animOpen(e.data(), int32_t(e.size())), 0);
    const uint8_t *frame = animDrawFrame(0);
    EXPECT_EQ(frame[65535], 0x55);
}

}  // namespace
