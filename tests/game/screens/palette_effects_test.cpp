// palette_effects_test.cpp: coloured flashes and their decay, fades that end exactly at
// black, white or the target from channels that are not multiples of 4, the extra palette
// files (missing and short ones), and the palette number remapping.
#include <gtest/gtest.h>

#include <filesystem>

#include "containers.h"
#include "capture.h"
#include "gameclock.h"
#include "gamekeys.h"
#include "palette_output.h"
#include "palfx.h"
#include "tempdir.h"
#include "video.h"

namespace {

namespace fs = std::filesystem;

int32_t uploads;
int32_t countUpload(void)
{
    uploads++;
    return 0;
}

class PaletteEffectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedUpload_       = videoUpdatePalette;
        videoUpdatePalette = countUpload;
        uploads            = 0;
        savedTimer_        = bTimerInstalled;
        bTimerInstalled    = 0;
        bChaseCamera       = 0;
        nTintMagnitude = nTintDecayDelay = 0;
        nTintRed = nTintGreen = nTintBlue = 0;
        // Channels that are not multiples of 4, some at the ends of the range.
        for (int32_t i = 0; i < 256; i++) {
            curPalette[i]      = {uint8_t(i), uint8_t((i * 7 + 3) & 255), uint8_t(255 - i), 0};
            curPaletteFaded[i] = curPalette[i];
        }
    }
    void TearDown() override
    {
        videoUpdatePalette = savedUpload_;
        bTimerInstalled    = savedTimer_;
        bPaletteGreen      = 0;
        nTorchState        = 0;
    }
    static bool shownIsTarget()
    {
        for (int32_t i = 0; i < 256; i++)
            if (curPaletteFaded[i].r != curPalette[i].r || curPaletteFaded[i].g != curPalette[i].g ||
                curPaletteFaded[i].b != curPalette[i].b)
                return false;
        return true;
    }
    static bool shownIsAll(uint8_t v)
    {
        for (const PalEntry &e : curPaletteFaded)
            if (e.r != v || e.g != v || e.b != v) return false;
        return true;
    }

    int32_t (*savedUpload_)(void) = nullptr;
    int32_t savedTimer_           = 0;
};

TEST_F(PaletteEffectsTest, TintsAddUpToTheirCaps)
{
    // A small component is raised to 20.
    AddPaletteTint(10, 0, 0);
    EXPECT_EQ(curPaletteFaded[100].r, 120);
    EXPECT_EQ(curPaletteFaded[250].r, 255) << "channels stop at 255";
    EXPECT_EQ(curPaletteFaded[100].g, curPalette[100].g);
    EXPECT_EQ(nTintRed, 20);
    EXPECT_EQ(nTintMagnitude, 20);
    EXPECT_EQ(nTintDecayDelay, 0);
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(lastPaletteHash, ~uint64_t(0)) << "the next palette set is sent even when unchanged";

    // Green: the second flash is refused while the green total is above 32.
    AddPaletteTint(0, 64, 0);
    const uint8_t afterOne = curPaletteFaded[0].g;
    AddPaletteTint(0, 64, 0);
    EXPECT_EQ(curPaletteFaded[0].g, afterOne);
    EXPECT_EQ(nTintGreen, 64);
    EXPECT_EQ(nTintMagnitude, 20 + 64);

    // Red past its cap: refused, though the green total has gone up on the way.
    nTintRed   = 257;
    nTintGreen = 0;
    const PalEntry before = curPaletteFaded[10];
    AddPaletteTint(300, 5, 0);
    EXPECT_EQ(nTintGreen, 20);
    EXPECT_EQ(curPaletteFaded[10].r, before.r);
    EXPECT_EQ(curPaletteFaded[10].g, before.g);

    // Nothing while the chase view is on.
    bChaseCamera = 1;
    const int32_t magnitude = nTintMagnitude;
    AddPaletteTint(0, 0, 100);
    EXPECT_EQ(nTintMagnitude, magnitude);
    EXPECT_EQ(nTintBlue, 0);
}

TEST_F(PaletteEffectsTest, TintDecaysEverySixthCall)
{
    AddPaletteTint(40, 0, 0);
    ASSERT_EQ(nTintMagnitude, 40);
    const int32_t uploadsBefore = uploads;
    std::vector<int32_t> magnitudes;
    for (int32_t call = 0; call < 8; call++) {
        DecayPaletteTint();
        magnitudes.push_back(nTintMagnitude);
    }
    // A step at once, five waits, a step, then nothing left to decay.
    const std::vector<int32_t> want = {20, 20, 20, 20, 20, 20, 0, 0};
    EXPECT_EQ(magnitudes, want);
    EXPECT_EQ(uploads - uploadsBefore, 2);
    EXPECT_TRUE(shownIsTarget()) << "two steps of 20 take back a flash of 40";
    EXPECT_EQ(nTintRed, 0);
}

TEST_F(PaletteEffectsTest, FadesEndExactly)
{
    FadeOutToBlack(0);
    EXPECT_TRUE(shownIsAll(0));
    FadeInPalette();
    EXPECT_TRUE(shownIsTarget());
    EXPECT_EQ(StepPaletteFade(), 0);
    FadeUpToWhite();
    EXPECT_TRUE(shownIsAll(255));
    // A step moves by 4, and the last step of less than 4 lands on the target.
    const int32_t differing = StepPaletteFade();
    EXPECT_GT(differing, 0);
    EXPECT_EQ(curPaletteFaded[0].r, 251);
    FadeInPalette();
    EXPECT_TRUE(shownIsTarget());
    BlackPalette();
    EXPECT_TRUE(shownIsAll(0));
}

TEST_F(PaletteEffectsTest, PaletteFiles)
{
    TempDir  dir;
    fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    Bytes full(768), shortFile(700, 9);
    for (int32_t i = 0; i < 768; i++) full[i] = uint8_t(i % 64);
    dir.write("3452.pal", full);
    dir.write("set.pal", shortFile);

    EXPECT_EQ(LoadPaletteFile(0), -2);
    EXPECT_EQ(LoadPaletteFile(17), -2);
    EXPECT_EQ(LoadPaletteFile(1), -2) << "missing";
    EXPECT_EQ(LoadPaletteFile(2), 1);
    for (int32_t i = 0; i < 768; i++) ASSERT_EQ(aFadePalette[i], uint8_t((i % 64) * 4)) << i;
    // A short file is refused and the palette already read is kept.
    std::string log = captureLogText([] { EXPECT_EQ(LoadPaletteFile(5), -2); });
    EXPECT_EQ(log, "Error reading palette 'set.pal'\n");
    EXPECT_EQ(aFadePalette[100], uint8_t((100 % 64) * 4));
    fs::current_path(saved);
}

TEST_F(PaletteEffectsTest, PaletteNumberRemapping)
{
    struct Case {
        int32_t green, torch, p, want;
    };
    const Case kCases[] = {
        {0, 0, 3, 3},    {0, 0, 0x105, 0x105},
        {1, 0, 5, 5},    {1, 0, 0, 6},    {1, 0, 0x105, 5}, {1, 1, 2, 6},
        {0, 1, 2, 3},    {0, 1, 3, 2},    {0, 1, 9, 10},    {0, 1, 10, 9}, {0, 1, 4, 4},
    };
    for (const Case &c : kCases) {
        bPaletteGreen = c.green;
        nTorchState   = int16_t(c.torch);
        EXPECT_EQ(RemapPaletteNumber(c.p), c.want) << c.green << c.torch << " " << c.p;
        EXPECT_EQ(IsPaletteRemapped(), c.green || c.torch);
    }
}

}  // namespace
