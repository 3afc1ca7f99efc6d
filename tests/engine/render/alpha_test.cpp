// Alpha to blend selection: the table number and operand order for alphas across the
// range, with even and odd table counts, and the items left undrawn.
#include <gtest/gtest.h>

#include "palette.h"
#include "render_alpha.h"

namespace {

struct AlphaSelectCase {
    int32_t tables;
    float   alpha;
    int32_t result, flags, blend;   // flags and blend after the call (from 0x100 and 99)
};

TEST(AlphaToBlend, Cases)
{
    const AlphaSelectCase cases[] = {
        {64, 0.5f, 0, 0x101, 64},          // the lower half: straight
        {64, 0.75f, 0, 0x121, 32},         // the upper half: the operands reversed
        {64, 0.999f, 0x20, 0x100, 99},     // nothing left to draw
        {64, 0.003f, 0, 0x100, 99},        // rounds to 0: drawn opaque, nothing stored
        {64, 0.0f, 0, 0x100, 99},
        {63, 0.5f, 0, 0x121, 63},          // odd: range 127, 63.5 rounds to 64 > 63, 127 - 64
        {63, 0.25f, 0, 0x101, 32},         // 31.75 rounds to 32
        {1, 0.3f, 0, 0x101, 1},            // range 3: 0.9 rounds to 1, the lower half
    };
    for (const AlphaSelectCase &c : cases) {
        numAlphaTables = uint8_t(c.tables);
        uint32_t flags = 0x100;
        uint8_t  blend = 99;
        int32_t const r = classicAlphaToBlend(&flags, &blend, 0x1, c.alpha, 0x20);
        EXPECT_EQ(r, c.result) << c.tables << " " << c.alpha;
        EXPECT_EQ(flags, uint32_t(c.flags)) << c.tables << " " << c.alpha;
        EXPECT_EQ(blend, c.blend) << c.tables << " " << c.alpha;
    }
    // The lower half clears a reverse bit the caller had set.
    numAlphaTables = 64;
    uint32_t flags = 0x20;
    uint8_t  blend = 0;
    EXPECT_EQ(classicAlphaToBlend(&flags, &blend, 0x2, 0.25f, 0x20), 0);
    EXPECT_EQ(flags, 0x2u);
    EXPECT_EQ(blend, 32);
    numAlphaTables = 0;
}

}  // namespace
