/*
 * Builds column tables from small index functions and checks which ones lutRowsColumnsFit accepts,
 * one case per table shape.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lutrows.h"

// The permuting scaled rows load 64 source bytes from each 64 columns' first one: a table
// that steps further, or backwards, must be refused.
TEST(LutRows, ColumnTablesFitOnlyWhenEvery64ColumnsSpanAtMost64Bytes)
{
    struct Case {
        const char *name;
        int32_t     width;
        // Maps a column number to its source byte offset; the table for a case holds column(i) for
        // every i below width.
        int32_t (*column)(int32_t c);
        int32_t want;
    };
    const Case cases[] = {
        {"identity", 200, [](int32_t c) { return c; }, 1},
        {"doubled", 131, [](int32_t c) { return c / 2; }, 1},
        {"one column", 1, [](int32_t) { return 7; }, 1},
        {"step of 65/64: 64 bytes apart at most", 640, [](int32_t c) { return c * 65 / 64; }, 1},
        {"step of 66/64: 65 bytes", 640, [](int32_t c) { return c * 66 / 64; }, 0},
        {"every other byte", 64, [](int32_t c) { return 2 * c; }, 0},
        {"a tail of two that steps 64", 66, [](int32_t c) { return c < 65 ? c : 129; }, 0},
        {"backwards", 10, [](int32_t c) { return 9 - c; }, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> columns(size_t(c.width));
        // Offsets are narrowed to 16 bits; every case stays far below that limit, e.g. the
        // largest, 639 * 66 / 64, is 658.
        for (int32_t i = 0; i < c.width; i++) columns[size_t(i)] = uint16_t(c.column(i));
        // The expected result is 1 for a table that fits and 0 for one refused; the case name
        // labels a failure.
        EXPECT_EQ(lutRowsColumnsFit(columns.data(), c.width), c.want) << c.name;
    }
}
