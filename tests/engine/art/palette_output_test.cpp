// The palette on screen: brightness curves, fades, and the upload that happens only when
// the shown palette really changed (counted through the window seam).
#include <gtest/gtest.h>

#include "crc32.h"
#include "engine.h"
#include "palette.h"
#include "palette_output.h"
#include "palette_test_util.h"
#include "video.h"

namespace {

int curve(int k, int v) { return brightnessTable[k * 256 + v]; }

int     uploads;
int32_t gammaAnswer;   // what the display gamma step leaves in gammaInHardware

int32_t countUpload(void)
{
    uploads++;
    return 0;
}
int32_t fakeGamma(void)
{
    gammaInHardware = gammaAnswer;
    return 0;
}

class PaletteOutput : public ::testing::Test {
protected:
    int32_t (*savedUpload)(void) = nullptr;
    int32_t (*savedGamma)(void) = nullptr;
    std::vector<uint8_t> base0, base3;

    void SetUp() override
    {
        resetPaletteState();
        crc32Init();
        engineBuildTables();
        savedUpload = videoUpdatePalette;
        savedGamma = videoTrySetGamma;
        videoUpdatePalette = countUpload;
        videoTrySetGamma = fakeGamma;
        uploads = 0;
        gammaAnswer = 0;
        gammaInHardware = 0;
        curBrightness = 0;
        paletteFadeAmount = 0;
        paletteFadeColor[0] = paletteFadeColor[1] = paletteFadeColor[2] = 0;
        lastPaletteHash = lastSetPaletteHash = lastFadePaletteHash = 0;
        base0.resize(768);
        base3.resize(768);
        for (int i = 0; i < 768; i++) base0[size_t(i)] = uint8_t(i * 5), base3[size_t(i)] = uint8_t(255 - i);
        paletteSetBasePal(0, base0.data());
        paletteSetBasePal(3, base3.data());
    }
    void TearDown() override
    {
        videoUpdatePalette = savedUpload;
        videoTrySetGamma = savedGamma;
        gammaInHardware = 0;
        resetPaletteState();
    }

    // curPaletteFaded equals the base palette through curve k (and curPalette the base itself).
    static void expectShown(const std::vector<uint8_t> &base, int k)
    {
        for (int i = 0; i < 256; i++) {
            const uint8_t *c = &base[size_t(i * 3)];
            ASSERT_EQ(curPalette[i].r, c[0]);
            ASSERT_EQ(curPalette[i].b, c[2]);
            ASSERT_EQ(curPaletteFaded[i].r, curve(k, c[0])) << i;
            ASSERT_EQ(curPaletteFaded[i].g, curve(k, c[1])) << i;
            ASSERT_EQ(curPaletteFaded[i].b, curve(k, c[2])) << i;
            ASSERT_EQ(curPaletteFaded[i].f, 0);
        }
    }
};

TEST_F(PaletteOutput, BrightnessCurves)
{
    for (int v = 0; v < 256; v++) ASSERT_EQ(curve(0, v), v);
    const int in[] = {1, 16, 64, 128, 200};
    const int row8[] = {15, 63, 127, 180, 225};
    const int row15[] = {37, 97, 157, 200, 234};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(curve(8, in[i]), row8[i]) << in[i];
        EXPECT_EQ(curve(15, in[i]), row15[i]) << in[i];
    }
    for (int k = 1; k < 16; k++) EXPECT_GE(curve(k, 100), curve(k - 1, 100)) << k;
}

TEST_F(PaletteOutput, SelectingPalettesAndBrightness)
{
    videoSetPalette(200, 0, 0);   // clamped to the brightest curve
    EXPECT_EQ(curBrightness, 15);
    expectShown(base0, 15);

    videoSetPalette(9, 3, 0x4);   // keep the level: the argument is ignored
    EXPECT_EQ(curBrightness, 15);
    expectShown(base3, 15);

    videoSetPalette(2, 77, 0);   // no base palette 77: palette 0
    expectShown(base0, 2);

    // While the display's gamma ramp carries the brightness the raw colours are sent,
    // unless flag 0x20 asks for the curve anyway.
    gammaAnswer = 1;
    videoSetPalette(6, 0, 0);
    EXPECT_EQ(curBrightness, 6);
    expectShown(base0, 0);
    videoSetPalette(6, 0, 0x20);
    expectShown(base0, 6);

    EXPECT_EQ(paletteGetAdjustedColor(1), uint32_t(curve(6, base0[3]) | curve(6, base0[4]) << 8 |
                                                   curve(6, base0[5]) << 16));
    EXPECT_EQ(paletteGetColor(1), uint32_t(base0[3] | base0[4] << 8 | base0[5] << 16));
    gammaInHardware = 0;
    EXPECT_EQ(paletteGetColor(1), paletteGetAdjustedColor(1));
}

TEST_F(PaletteOutput, UploadsOnlyWhenTheShownPaletteChanged)
{
    videoSetPalette(0, 0, 0);
    EXPECT_EQ(uploads, 1);
    videoSetPalette(0, 0, 0);
    EXPECT_EQ(uploads, 1);
    lastPaletteHash = 0;   // someone else uploaded a palette of their own
    videoSetPalette(0, 0, 0);
    EXPECT_EQ(uploads, 2);
    videoSetPalette(4, 0, 0);
    EXPECT_EQ(uploads, 3);

    videoFadePalette(255, 0, 0, 100);
    EXPECT_EQ(uploads, 4);
    videoFadePalette(255, 0, 0, 100);
    EXPECT_EQ(uploads, 4);
    videoFadePalette(255, 0, 0, 101);
    EXPECT_EQ(uploads, 5);
    lastPaletteHash = 0;
    videoFadePalette(255, 0, 0, 101);
    EXPECT_EQ(uploads, 6);

    // The fade moved the shown palette away from what videoSetPalette last sent.
    videoSetPalette(4, 0, 0);
    EXPECT_EQ(uploads, 7);
}

TEST_F(PaletteOutput, Fades)
{
    videoSetPalette(5, 0, 0);
    std::vector<PalEntry> unfaded(curPaletteFaded, curPaletteFaded + 256);

    // Darkening floors: 101 halfway to 0 is 50, not 51.
    const uint8_t grey[3] = {101, 101, 101};
    std::vector<uint8_t> p = base0;
    memcpy(&p[0], grey, 3);
    paletteSetBasePal(0, p.data());
    videoSetPalette(0, 0, 0);
    videoFadePalette(0, 0, 0, 128);
    EXPECT_EQ(curPaletteFaded[0].r, 50);
    paletteSetBasePal(0, base0.data());

    // Amount 255 stops one step short of the fade colour; amount 0 restores the colours.
    videoSetPalette(5, 0, 0);
    videoFadePalette(255, 0, 40, 255);
    for (int i = 0; i < 256; i++) {
        const int x = unfaded[size_t(i)].r;
        ASSERT_EQ(curPaletteFaded[i].r, x + (((255 - x) * 255) >> 8)) << i;
        ASSERT_EQ(curPaletteFaded[i].g, unfaded[size_t(i)].g + ((-int(unfaded[size_t(i)].g) * 255) >> 8)) << i;
    }
    EXPECT_EQ(curPaletteFaded[0].r, 254);
    std::vector<PalEntry> faded255(curPaletteFaded, curPaletteFaded + 256);
    videoFadePalette(255, 0, 40, 255);   // from curPalette again: the same, not further
    EXPECT_EQ(0, memcmp(curPaletteFaded, faded255.data(), 1024));
    videoFadePalette(255, 0, 40, 0);
    EXPECT_EQ(0, memcmp(curPaletteFaded, unfaded.data(), 1024));

    // Flag 0x10 keeps the fade and re-applies it at a quarter of the stored amount.
    videoFadePalette(0, 200, 0, 200);
    videoSetPalette(5, 0, 0x10);
    EXPECT_EQ(paletteFadeAmount, 200);
    std::vector<PalEntry> kept(curPaletteFaded, curPaletteFaded + 256);
    paletteApplyFade(50);
    EXPECT_EQ(0, memcmp(curPaletteFaded, kept.data(), 1024));
    EXPECT_NE(0, memcmp(kept.data(), unfaded.data(), 1024));
    // Without it the fade ends.
    videoSetPalette(5, 0, 0);
    EXPECT_EQ(paletteFadeAmount, 0);
    EXPECT_EQ(paletteFadeColor[1], 0);
    EXPECT_EQ(0, memcmp(curPaletteFaded, unfaded.data(), 1024));

    // With the gamma ramp in use the fade mixes the raw colours.
    gammaAnswer = 1;
    videoSetPalette(5, 0, 0);
    videoFadePalette(0, 0, 0, 0);
    for (int i = 0; i < 256; i++) ASSERT_EQ(curPaletteFaded[i].g, base0[size_t(i * 3 + 1)]) << i;
}

} // namespace
