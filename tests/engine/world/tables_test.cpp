// Engine tables: the CRC checks, known entries, the square-root and reciprocal tables
// against what they stand for, and the warning line of a table that does not match.
#include <gtest/gtest.h>

#include <cmath>

#include "engine.h"
#include "geometry.h"
#include "log_capture.h"
#include "worldmap.h"

class EngineTables : public ::testing::Test {
protected:
    void SetUp() override { worldTestReset(); }
    void TearDown() override { engineBuildTables(); }   // undo any damage
};

TEST_F(EngineTables, BuiltTablesMatchTheirChecksumsAndPrintNothing)
{
    LogCapture log;
    EXPECT_EQ(engineBuildTables(), 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(EngineTables, KnownEntries)
{
    struct Entry { const char *table; int32_t got, want; };
    const Entry entries[] = {
        {"sine 0", sineTable[0], 0},          {"sine 256", sineTable[256], 11585},
        {"sine 512", sineTable[512], 16384},  {"sine 768", sineTable[768], 11585},
        {"sine 1024", sineTable[1024], 0},    {"sine 1536", sineTable[1536], -16384},
        {"atan 0", atanTable[0], -27653},     {"atan 639", atanTable[639], -65},
        {"atan 640", atanTable[640], 65},     {"atan 1279", atanTable[1279], 27653},
        {"recip 0", reciprocalTable[0], 1 << 30},
        {"recip 2047", reciprocalTable[2047], int32_t((int64_t(1) << 41) / 4095)},
        {"recip float 1", reciprocalTableFloat[16384 + 1], 1 << 30},
        {"recip float -1", reciprocalTableFloat[16384 - 1], ~(1 << 30)},
        {"bright 0/200", brightnessTable[200], 200},
        {"bright 15/0", brightnessTable[15 * 256], 0},
    };
    for (const Entry &e : entries) EXPECT_EQ(e.got, e.want) << e.table;
}

TEST_F(EngineTables, TablesStandForWhatTheyAreBuiltFrom)
{
    for (int32_t j = 1; j < 16384; j += 37)
        EXPECT_NEAR(double(reciprocalTableFloat[16384 + j]), std::ldexp(1.0, 30) / j, std::ldexp(1.0, 30) / j / 1000)
            << j;
    for (int32_t i = 0; i < 2048; i += 11)
        EXPECT_NEAR(uint16_t(sqrtRootTableOld[i]), 1024 * std::sqrt(double(i)), 0.5 + 1e-9) << i;
    for (int32_t i = 0; i < 10240; i += 97) {
        double exact = std::atan((i - 5119.5) / 1280.0) * std::ldexp(1.0, 32) / M_PI;
        EXPECT_NEAR(double(atanTableQ16[i]), exact, std::fabs(exact) * 1e-5 + 1) << i;
    }
    // Brighter curves lift every level but keep black and white.
    for (int32_t d = 1; d < 16; d++) {
        EXPECT_EQ(brightnessTable[d * 256], 0);
        EXPECT_GE(brightnessTable[d * 256 + 255], 254);
        EXPECT_GT(brightnessTable[d * 256 + 64], brightnessTable[(d - 1) * 256 + 64]);
    }
}

TEST_F(EngineTables, AMismatchPrintsOneLineNamingTheTables)
{
    struct Case { bool sine, atan; const char *line; int32_t wrong; };
    const Case cases[] = {
        {true, false, "WARNING: Calculated sine table differs from original!\n", 1},
        {false, true, "WARNING: Calculated arctangent table differs from original!\n", 2},
        {true, true, "WARNING: Calculated sine and arctangent tables differ from original!\n", 3},
    };
    for (const Case &c : cases) {
        engineBuildTables();
        if (c.sine) sineTable[300]++;
        if (c.atan) atanTable[100]++;
        LogCapture log;
        EXPECT_EQ(engineCheckTables(), c.wrong);
        EXPECT_EQ(log.text(), c.line);
    }
}
