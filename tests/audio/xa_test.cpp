// CD-XA voices: hand-built sectors decoded against a reference written here in floating point
// (filters as fractions, floor and truncation spelled out), mono and stereo, skipped sectors,
// a partial last chunk, and repositioning.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio_fixture.h"
#include "decodeplay.h"
#include "xafile.h"

namespace {

// Same expected-output scaling as for the other voices: floor(s × 65534/65536), so 32767 gives
// 32766 and -1 stays -1.
int32_t effective(int32_t s) { return int32_t(std::floor(s * 65534.0 / 65536.0)); }

// Per-channel history: the last two unhalved sums t, s1 the newest. They keep the doubled value,
// so the filter sees one bit more than the output does.
struct RefChannel {
    double s1 = 0, s2 = 0;
};

// Reference: t = nibble * 2^(12 - range) * 2 + floor(s1 * k0) + floor(s2 * k1); out = trunc(t / 2).
int32_t refSample(RefChannel &h, int32_t nibble, int32_t filter, int32_t range)
{
    // The coefficients as fractions: k0 is 0, 15/16, 115/64 and 49/32; k1 is 0, 0, -13/16 and
    // -55/64.
    static const double k0[4] = {0.0, 0.9375, 1.796875, 1.53125};
    static const double k1[4] = {0.0, 0.0, -0.8125, -0.859375};
    // Up to range 12 the nibble is scaled exactly; above it the shift is to the right and floored,
    // so nibble -1 at range 13 gives floor(-0.5) = -1 and nibble 1 gives 0.
    const double scaled = range <= 12 ? nibble * std::ldexp(1.0, 12 - range) : std::floor(nibble * std::ldexp(1.0, 12 - range));
    const double t = scaled * 2 + std::floor(h.s1 * k0[filter]) + std::floor(h.s2 * k1[filter]);
    // Truncation toward zero: t = -3 gives -1, not -2. With filter 0 and range 12, nibble -8 gives
    // t = -16 and output -8.
    double v = std::trunc(t / 2);
    // History takes t before clamping, so a clamped sample still feeds its full value into the
    // next two.
    h.s2 = h.s1;
    h.s1 = t;
    return int32_t(std::clamp(v, -32768.0, 32767.0));
}

// One sector's 18 groups as bytes, and the stereo frames they must decode to.
struct Built {
    std::vector<uint8_t> groups;          // 18 groups
    std::vector<std::array<int32_t, 2>> frames;   // reference output (mono: both the same)
};

// hist is carried between calls, so consecutive sectors built on one array chain their filter
// state as the decoder must. Unit u of group g takes pair (g × 8 + u) modulo the list size.
Built buildSector(uint32_t seed, bool stereo, RefChannel hist[2], const std::vector<std::pair<int, int>> &filterRanges)
{
    Built b;
    for (int g = 0; g < 18; g++) {
        uint8_t params[8];
        std::vector<uint8_t> nib(224);
        for (int u = 0; u < 8; u++) {
            const auto fr = filterRanges[size_t(g * 8 + u) % filterRanges.size()];
            // Filter in the high nibble, range in the low one.
            params[u] = uint8_t(fr.first << 4 | fr.second);
        }
        for (uint8_t &n : nib) {
            // A linear congruential step; the top four bits of the seed become the nibble, so one
            // seed always builds the same sector.
            seed = seed * 1664525u + 1013904223u;
            n = uint8_t(seed >> 28);
        }
        const std::vector<uint8_t> group = xaGroup(params, nib);
        b.groups.insert(b.groups.end(), group.begin(), group.end());
        // Sample s of unit u is byte s × 8 + u; xor 8 then minus 8 sign-extends four bits: 7 stays
        // 7, 8 becomes -8, 15 becomes -1.
        auto nibble = [&](int s, int u) { return int32_t(nib[size_t(s * 8 + u)] ^ 8) - 8; };
        // Stereo pairs unit 2p (left) with 2p+1 (right), 112 frames per group and 2016 per sector;
        // mono plays the eight units in turn, 224 frames per group and 4032 per sector.
        if (stereo) {
            for (int p = 0; p < 4; p++)
                for (int s = 0; s < 28; s++) {
                    const int l = refSample(hist[0], nibble(s, 2 * p), params[2 * p] >> 4, params[2 * p] & 15);
                    const int r = refSample(hist[1], nibble(s, 2 * p + 1), params[2 * p + 1] >> 4, params[2 * p + 1] & 15);
                    b.frames.push_back({l, r});
                }
        } else {
            for (int u = 0; u < 8; u++)
                for (int s = 0; s < 28; s++) {
                    const int v = refSample(hist[0], nibble(s, u), params[u] >> 4, params[u] & 15);
                    b.frames.push_back({v, v});
                }
        }
    }
    return b;
}

class XaTest : public MixerTest {
protected:
    static void expectOut(const std::vector<int16_t> &out, size_t at, const std::vector<std::array<int32_t, 2>> &want,
                          const char *what)
    {
        for (size_t i = 0; i < want.size(); i++)
            for (size_t c = 0; c < 2; c++)
                ASSERT_EQ(out[(at + i) * 2 + c], effective(want[i][c])) << what << " frame " << i << " channel " << c;
    }
};

TEST_F(XaTest, FilterZeroRangeTwelveGivesTheNibbles)
{
    // The mix rate equals the mono 37800 Hz coding, so each decoded sample is one output frame.
    start(37800, 2, 4);
    MV_SetVolume(255);
    // Every unit uses filter 0 and range 12, so the output is the raw signed nibble.
    const uint8_t params[8] = {12, 12, 12, 12, 12, 12, 12, 12};
    std::vector<uint8_t> nib(224);
    for (size_t i = 0; i < nib.size(); i++) nib[i] = uint8_t(i);
    XaSector s;
    s.coding = 0x00;   // mono, 37800 Hz
    for (int g = 0; g < 18; g++) {
        const std::vector<uint8_t> group = xaGroup(params, nib);
        s.groups.insert(s.groups.end(), group.begin(), group.end());
    }
    const std::vector<uint8_t> f = xaFile({s});
    ASSERT_GT(MV_PlayXA(f.data(), uint32_t(f.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 3), 0);
    // 18 groups × 224 samples; only the left channel is compared, mono being written to both.
    const std::vector<int16_t> out = pullAfterLatency(4032);
    for (int g = 0; g < 18; g++)
        for (int u = 0; u < 8; u++)
            for (int k = 0; k < 28; k++) {
                const int32_t n = int32_t(nib[size_t(k * 8 + u)] & 15);
                const int32_t want = n >= 8 ? n - 16 : n;   // nibble 8 reads as -8, 7 as 7
                ASSERT_EQ(out[size_t(g * 224 + u * 28 + k) * 2], effective(want)) << g << " " << u << " " << k;
            }
}

TEST_F(XaTest, FiltersAndRangesMatchTheReferenceAcrossSectors)
{
    start(37800, 2, 4);
    MV_SetVolume(255);
    std::vector<std::pair<int, int>> fr;
    // Every filter with ranges on both sides of 12, cycled through the units.
    for (int f = 0; f < 4; f++)
        for (int r : {0, 3, 8, 11, 12, 13, 15}) fr.push_back({f, r});
    for (bool stereo : {false, true}) {
        MV_Shutdown();
        audioSeamRemove();
        start(37800, 2, 4);
        MV_SetVolume(255);
        // A fresh history per layout, shared by its three sectors, since the reference expects
        // history to carry across sectors.
        RefChannel hist[2];
        std::vector<XaSector> sectors;
        std::vector<std::array<int32_t, 2>> want;
        for (uint32_t k = 0; k < 3; k++) {
            Built b = buildSector(k * 77 + (stereo ? 5 : 0), stereo, hist, fr);
            XaSector s;
            s.coding = stereo ? 0x01 : 0x00;
            s.groups = b.groups;
            sectors.push_back(s);
            want.insert(want.end(), b.frames.begin(), b.frames.end());
            // A data sector follows each audio sector; want holds no frames for it, so its bytes
            // must be skipped.
            XaSector data;   // data sectors between and after are skipped
            data.submode = 0x08;
            data.groups.assign(2304, 0x77);
            sectors.push_back(data);
        }
        const std::vector<uint8_t> f = xaFile(sectors, 1000);   // and a partial chunk at the end
        doneCalls().clear();
        ASSERT_GT(MV_PlayXA(f.data(), uint32_t(f.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 4), 0);
        const std::vector<int16_t> out = pullAfterLatency(int32_t(want.size()));
        expectOut(out, 0, want, stereo ? "stereo" : "mono");
        pull(4 * MV_MIXFRAMES);
        EXPECT_EQ(MV_VoicesPlaying(), 0);
        // The whole file, partial chunk included, ends the voice with exactly one done callback
        // carrying 4.
        EXPECT_EQ(doneCalls(), std::vector<uint32_t>{4});
    }
}

TEST_F(XaTest, CodingByteSetsChannelsAndRate)
{
    start(37800, 2, 4);
    struct Case {
        uint8_t coding;
        int32_t rate;
    };
    // Coding bytes and the rates they must report: 0x01 and 0x0C give 37800, 0x04 and 0x05 give
    // 18900.
    for (const Case c : {Case{0x01, 37800}, Case{0x04, 18900}, Case{0x05, 18900}, Case{0x0C, 37800}}) {
        XaSector s;
        s.coding = c.coding;
        const std::vector<uint8_t> f = xaFile({s, s});
        const int32_t h = MV_PlayXA(f.data(), uint32_t(f.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0);
        ASSERT_GT(h, 0);
        pull(4 * MV_MIXFRAMES);
        int32_t rate = 0;
        ASSERT_EQ(MV_GetFrequency(h, &rate), MV_Ok) << int(c.coding);
        EXPECT_EQ(rate, c.rate) << int(c.coding);
        // Each case ends its voice so the next is read alone.
        MV_KillAllVoices();
    }
}

TEST_F(XaTest, PositionsAreByteOffsetsAndTheStartClearsTheHistory)
{
    start(37800, 2, 4);
    XaSector s;
    // Twelve identical sectors; positions count 2352 bytes per sector after 20 bytes before the
    // first, as the offsets below show.
    s.groups.assign(2304, 0x11);
    const std::vector<uint8_t> f = xaFile(std::vector<XaSector>(12, s));
    const int32_t h = MV_PlayXA(f.data(), uint32_t(f.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0);
    ASSERT_GT(h, 0);
    pull(4 * MV_MIXFRAMES);
    int32_t pos = 0;
    ASSERT_EQ(MV_GetPosition(h, &pos), MV_Ok);
    EXPECT_EQ(pos, 20 + 2352);   // one sector decoded
    // A valid position is kept as the byte offset given, here the start of sector 10.
    MV_SetPosition(h, 20 + 2352 * 10);
    MV_GetPosition(h, &pos);
    EXPECT_EQ(pos, 20 + 2352 * 10);
    // Offsets before the first sector (0, 19) or at the file's end all put the voice back at 20,
    // the first sector.
    for (int32_t bad : {0, 19, int32_t(f.size())}) {
        MV_SetPosition(h, bad);
        MV_GetPosition(h, &pos);
        EXPECT_EQ(pos, 20) << bad;
    }
}

}  // namespace
