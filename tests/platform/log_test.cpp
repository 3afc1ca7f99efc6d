/*
 * Checks that logPrintf writes its formatted text to standard output and returns its length.
 */
#include <gtest/gtest.h>

#include "capture.h"
#include "log.h"

TEST(Log, PrintfReturnsFullLengthAndWrites)
{
    int32_t n = 0;
    std::string out = captureStdout([&] { n = logPrintf("%s=%d\n", "x", 42); });
    EXPECT_EQ(n, 5);
    EXPECT_EQ(out, "x=42\n");
}
