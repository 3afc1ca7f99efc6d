// The OPL3 emulation held against the chip's documented behaviour: table rules, pitch,
// envelope times, waveform shapes, loudness, stereo, the write queue and the resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "opl3.h"

namespace {

// A chip reset at the given rate, the native rate by default.
std::unique_ptr<Opl3Chip> newChip(int32_t rate = OPL3_NATIVE_RATE)
{
    auto chip = std::make_unique<Opl3Chip>();
    opl3Reset(chip.get(), rate);
    return chip;
}

// Operator register offsets of channel c (0..8) of one register set.
const uint8_t kSlotOffset[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
// The first slot of each channel; its carrier is three slots later. Channel 4, for example, gives
// slot 7 (offset 9) and slot 10 (offset 12), and channel 10 adds 0x100 for the second register
// set.
const uint8_t kChannelSlot[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
uint16_t modReg(int c) { return kSlotOffset[kChannelSlot[c % 9]] | ((c / 9) << 8); }
uint16_t carReg(int c) { return kSlotOffset[kChannelSlot[c % 9] + 3] | ((c / 9) << 8); }

// The defaults give a carrier at full level, with instant attack (15), fast release, sustain on
// and pitch 0x200 in block 4.
struct Voice {
    int     channel = 0;
    int     fnum = 0x200, block = 4, mult = 1;
    int     carTl = 0, attack = 15, decay = 0, sustainLevel = 0, release = 15, wave = 0;
    bool    sustain = true;
};

// A carrier alone: the modulator's attack rate is 0, so it never leaves silence.
void program(Opl3Chip *chip, const Voice &v, bool keyOn = true)
{
    int c = v.channel % 9;
    uint16_t set = uint16_t((v.channel / 9) << 8);
    // OPL3 mode lets all three waveform bits through.
    opl3WriteRegister(chip, 0x105, 1);
    opl3WriteRegister(chip, 0x20 + modReg(v.channel), 0x01);
    opl3WriteRegister(chip, 0x40 + modReg(v.channel), 0x3F);
    opl3WriteRegister(chip, 0x60 + modReg(v.channel), 0x00);
    opl3WriteRegister(chip, 0x80 + modReg(v.channel), 0xFF);
    // Bit 0x20 holds the level at sustain while the key is down.
    opl3WriteRegister(chip, 0x20 + carReg(v.channel), uint8_t((v.sustain ? 0x20 : 0) | v.mult));
    opl3WriteRegister(chip, 0x40 + carReg(v.channel), uint8_t(v.carTl));
    opl3WriteRegister(chip, 0x60 + carReg(v.channel), uint8_t(v.attack << 4 | v.decay));
    opl3WriteRegister(chip, 0x80 + carReg(v.channel), uint8_t(v.sustainLevel << 4 | v.release));
    opl3WriteRegister(chip, 0xE0 + carReg(v.channel), uint8_t(v.wave));
    // 0x30 sets both outputs, with no feedback and connection 0.
    opl3WriteRegister(chip, set | (0xC0 + c), 0x30);
    opl3WriteRegister(chip, set | (0xA0 + c), uint8_t(v.fnum & 0xFF));
    // Bit 0x20 is the key; the block goes in bits 2 to 4 and the top two F-number bits below it.
    opl3WriteRegister(chip, set | (0xB0 + c), uint8_t((keyOn ? 0x20 : 0) | v.block << 2 | v.fnum >> 8));
}

// Keeps only the left sample of each native-rate step.
std::vector<int16_t> renderLeft(Opl3Chip *chip, int n)
{
    std::vector<int16_t> out(size_t(n), 0);
    int16_t s[2];
    for (int i = 0; i < n; i++) {
        opl3Generate(chip, s);
        out[size_t(i)] = s[0];
    }
    return out;
}

// Frequency from the rising zero crossings, each placed between samples by interpolation.
double measureFrequency(const std::vector<int16_t> &x, double rate)
{
    double first = -1, last = -1;
    int    count = 0;
    for (size_t i = 1; i < x.size(); i++) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = t;
            else count++;
            last = t;
        }
    }
    // Fewer than two crossings means no whole period, so 0 is returned rather than dividing by
    // zero.
    if (count == 0) return 0;
    return count * rate / (last - first);
}

TEST(Opl3Tables, FollowTheirRules)
{
    for (int i = 0; i < 256; i++) {
        // The log-sine table covers a quarter wave at half-step phases: entry 0 is
        // round(-log2(sin(0.5π/512))·256) = 2137. The exp table runs from round(2^(255/256)·1024)
        // = 2045 at i = 0 down to 1024 at i = 255.
        EXPECT_EQ(opl3LogSin[i], std::lround(-std::log2(std::sin((i + 0.5) * std::numbers::pi / 512)) * 256)) << i;
        EXPECT_EQ(opl3Exp[i], std::lround(std::pow(2.0, (255 - i) / 256.0) * 1024)) << i;
    }
    auto chip = newChip();
    const int32_t *pan = opl3PanTable();
    // Pan entries are truncated, not rounded: pan[128] = trunc(sin(π/4)·65536) = 46340.
    for (int i = 0; i < 256; i++) EXPECT_EQ(pan[i], int32_t(std::sin(i * std::numbers::pi / 512) * 65536)) << i;
}

TEST(Opl3Output, SilentAfterReset)
{
    auto chip = newChip(44100);
    int16_t s[2];
    for (int i = 0; i < 2000; i++) {
        // This goes through the resampled path at 44100, which must give exact zeros both sides.
        opl3RenderSample(chip.get(), s);
        ASSERT_EQ(s[0], 0);
        ASSERT_EQ(s[1], 0);
    }
}

TEST(Opl3Output, PitchFollowsFnumBlockAndMultiplier)
{
    struct Case { int fnum, block, mult; };
    const Case kCases[] = {{0x200, 4, 1}, {0x16B, 4, 1}, {0x3FF, 2, 2}, {0x123, 5, 1}, {0x2AE, 3, 4}, {0x181, 6, 0}, {0x0F0, 7, 15}};
    for (const Case &c : kCases) {
        auto  chip = newChip();
        Voice v;
        v.fnum = c.fnum, v.block = c.block, v.mult = c.mult;
        program(chip.get(), v);
        // Multiplier codes 11, 13 and 15 repeat 10, 12 and 15, and code 0 halves the pitch.
        static const double kMult[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
        // Pitch is fnum·49716·2^(block−20)·mult: 0x200 in block 4 with mult 1 gives
        // 512·49716/65536 ≈ 388.4 Hz.
        double want = c.fnum * 49716.0 * std::pow(2.0, c.block - 20) * kMult[c.mult];
        double got = measureFrequency(renderLeft(chip.get(), 30000), 49716.0);
        EXPECT_NEAR(got / want, 1.0, 0.0005) << c.fnum << " block " << c.block << " mult " << c.mult;
    }
}

// Envelope times measured in native samples, against the chip's data-sheet table: with the
// key-scale rate Rks (from the block) the rate is 4 x AR + Rks; attack 0 -> 100% at rates
// 4..7 takes 2826.24, 2260.99, 1884.16, 1614.99 ms, decay 0 -> -96 dB 39280.64, 31424.51,
// 26187.09, 22446.08 ms, and each step of AR or DR halves the time. From rate 48 on the chip
// steps every sample in a fixed pattern and no longer follows the halving rule of the table.
TEST(Opl3Envelope, AttackAndDecayTimesMatchTheRateTable)
{
    const double kAttack[4] = {2826.24, 2260.99, 1884.16, 1614.99};
    const double kDecay[4] = {39280.64, 31424.51, 26187.09, 22446.08};
    struct Case { int rate, block; };
    const Case kAttackCases[] = {{2, 1}, {3, 3}, {4, 5}, {5, 7}, {6, 0}, {7, 2}, {8, 4}, {9, 6}, {10, 1}, {11, 3}};
    for (const Case &c : kAttackCases) {
        auto  chip = newChip();
        Voice v;
        v.attack = c.rate, v.block = c.block;
        program(chip.get(), v);
        // Slot 3 is channel 0's carrier: kChannelSlot[0] + 3.
        const Opl3Slot &car = chip->slots[3];
        int16_t s[2];
        int     n = 0;
        while (car.egLevel != 0 && n < 49716 * 4) opl3Generate(chip.get(), s), n++;
        double ms = n * 1000.0 / 49716.0;
        // block>>1 is the key-scale rate with KSR off, picking the row for rates 4..7. For
        // example, attack 2 in block 1 wants 2826.24 / 2 = 1413.12 ms.
        double want = kAttack[c.block >> 1] / std::pow(2.0, c.rate - 1);
        EXPECT_NEAR(ms / want, 1.0, 0.10) << "attack rate " << c.rate << " block " << c.block << ": " << ms << " ms";
    }
    const Case kDecayCases[] = {{6, 1}, {7, 3}, {8, 5}, {9, 7}, {10, 0}, {11, 2}, {11, 7}, {5, 1}};
    for (const Case &c : kDecayCases) {
        auto  chip = newChip();
        Voice v;
        // Attack 15 reaches full level at once, so only the decay is timed.
        v.attack = 15, v.decay = c.rate, v.sustainLevel = 15, v.block = c.block;
        program(chip.get(), v);
        const Opl3Slot &car = chip->slots[3];
        int16_t s[2];
        // The one sample that completes the instant attack.
        opl3Generate(chip.get(), s);
        ASSERT_EQ(car.egLevel, 0);
        // Sustain level 15 holds at 0x1F0 (-93 dB): time that span, scaled to the full 96 dB.
        int n = 0;
        while (car.egLevel < 0x1F0 && n < 49716 * 4) opl3Generate(chip.get(), s), n++;
        // The span to 0x1F0 covers 496 of the 512 steps, so the time is scaled by 512/496.
        double ms = n * 1000.0 / 49716.0 * 512.0 / 0x1F0;
        double want = kDecay[c.block >> 1] / std::pow(2.0, c.rate - 1);
        EXPECT_NEAR(ms / want, 1.0, 0.10) << "decay rate " << c.rate << " block " << c.block << ": " << ms << " ms";
    }
}

TEST(Opl3Envelope, EdgeCases)
{
    // Attack rate 15 reaches full level on the first sample.
    auto  chip = newChip();
    Voice v;
    program(chip.get(), v);
    int16_t s[2];
    opl3Generate(chip.get(), s);
    // Level 0 is full volume; the envelope counts attenuation.
    EXPECT_EQ(chip->slots[3].egLevel, 0);

    // Sustain level 15 is kept as 31, beyond what the level can reach.
    opl3WriteRegister(chip.get(), 0x80 + carReg(0), 0xFF);
    EXPECT_EQ(chip->slots[3].regSustainLevel, 31);

    // Key off: the release takes the level to silence and the state to release.
    opl3WriteRegister(chip.get(), 0xB0, 0x00);
    for (int i = 0; i < 5000; i++) opl3Generate(chip.get(), s);
    EXPECT_EQ(chip->slots[3].egState, OPL3_EG_RELEASE);
    EXPECT_EQ(chip->slots[3].egLevel, 0x1FF);
}

// The largest absolute sample, as a double.
double peak(const std::vector<int16_t> &x)
{
    int m = 0;
    for (int16_t v : x) m = std::max(m, std::abs(int(v)));
    return m;
}

TEST(Opl3Output, TotalLevelStepsAreThreeQuartersOfADecibel)
{
    auto  loud = newChip(), quiet = newChip();
    Voice v;
    program(loud.get(), v);
    v.carTl = 16;   // 12 dB: a quarter
    program(quiet.get(), v);
    double a = peak(renderLeft(loud.get(), 4000)), b = peak(renderLeft(quiet.get(), 4000));
    // 4084 is the carrier's full-level peak with the modulator silent.
    EXPECT_NEAR(a, 4084, 10);
    // 16 steps of 0.75 dB make 12 dB, an amplitude ratio of 10^(−12/20) ≈ 0.251.
    EXPECT_NEAR(b / a, 0.25, 0.01);
}

// Pearson correlation; it ignores scale and offset, so the integer amplitudes of the chip's
// waveforms don't matter.
double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); i++) ma += a[i], mb += b[i];
    ma /= double(a.size()), mb /= double(b.size());
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); i++) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

TEST(Opl3Waveforms, ShapesCorrelateWithTheIdealShapes)
{
    // p is the phase, 0..1023 over one period; first marks the first half. The last waveform
    // decays exponentially over the first half, and its second half mirrors it negated.
    auto ideal = [](int wf, int p) -> double {
        double x = (p + 0.5) * 2 * std::numbers::pi / 1024;
        double s = std::sin(x);
        bool   first = p < 512;
        switch (wf) {
        case 0: return s;
        case 1: return first ? s : 0;
        case 2: return std::abs(s);
        case 3: return (p & 0x100) ? 0 : std::abs(s);
        case 4: return first ? std::sin(2 * x) : 0;
        case 5: return first ? std::abs(std::sin(2 * x)) : 0;
        case 6: return first ? 1 : -1;
        default: return first ? std::pow(2.0, -(p * 8) / 256.0) : -std::pow(2.0, -((1023 - p) * 8) / 256.0);
        }
    };
    for (int wf = 0; wf < 8; wf++) {
        std::vector<double> got, want;
        for (int p = 0; p < 1024; p++) {
            got.push_back(opl3Waveform(wf, uint16_t(p), 0));
            want.push_back(ideal(wf, p));
        }
        EXPECT_GE(correlation(got, want), 0.99) << "waveform " << wf;
    }
}

TEST(Opl3Registers, Opl2ModeKeepsTwoWaveformBitsAndBothOutputs)
{
    auto chip = newChip();
    opl3WriteRegister(chip.get(), 0xE0 + carReg(0), 0x07);
    // Without OPL3 mode only the low two waveform bits are kept, so 7 becomes 3.
    EXPECT_EQ(chip->slots[3].regWave, 3);
    opl3WriteRegister(chip.get(), 0xC0, 0x00);   // no output bits: ignored without OPL3 mode
    // Both gains stay at 65536 because the output bits are not applied in OPL2 mode.
    EXPECT_EQ(chip->channels[0].leftGain, 65536);
    EXPECT_EQ(chip->channels[0].rightGain, 65536);
    opl3WriteRegister(chip.get(), 0x105, 1);
    opl3WriteRegister(chip.get(), 0xE0 + carReg(0), 0x07);
    EXPECT_EQ(chip->slots[3].regWave, 7);
    opl3WriteRegister(chip.get(), 0xC0, 0x10);
    EXPECT_EQ(chip->channels[0].leftGain, 65536);
    // In OPL3 mode 0x10 leaves the channel on the left output only.
    EXPECT_EQ(chip->channels[0].rightGain, 0);
}

TEST(Opl3Registers, StereoExtensionPansAChannel)
{
    auto  chip = newChip();
    Voice v;
    program(chip.get(), v);
    // Value 3 in 0x105 also turns on the stereo extension, so 0xD0 pans channel 0.
    opl3WriteRegister(chip.get(), 0x105, 3);
    const int32_t *pan = opl3PanTable();
    opl3WriteRegister(chip.get(), 0xD0, 0x00);
    // Pan x gives left pan[255−x] and right pan[x]: x = 0 gives all left, and 0x80 gives pan[127]
    // and pan[128].
    EXPECT_EQ(chip->channels[0].leftGain, pan[255]);
    EXPECT_EQ(chip->channels[0].rightGain, 0);
    int16_t s[2];
    int     maxL = 0, maxR = 0;
    for (int i = 0; i < 2000; i++) {
        opl3Generate(chip.get(), s);
        maxL = std::max(maxL, std::abs(int(s[0])));
        maxR = std::max(maxR, std::abs(int(s[1])));
    }
    EXPECT_GT(maxL, 3000);
    EXPECT_EQ(maxR, 0);
    opl3WriteRegister(chip.get(), 0xD0, 0x80);
    EXPECT_EQ(chip->channels[0].leftGain, pan[127]);
    EXPECT_EQ(chip->channels[0].rightGain, pan[128]);
}

TEST(Opl3Output, RightSideLagsOneNativeSample)
{
    auto  chip = newChip();
    Voice v;
    program(chip.get(), v);
    std::vector<int16_t> l, r;
    int16_t s[2];
    for (int i = 0; i < 500; i++) {
        opl3Generate(chip.get(), s);
        l.push_back(s[0]), r.push_back(s[1]);
    }
    // Each right sample equals the left sample of the step before.
    for (size_t i = 1; i < l.size(); i++) ASSERT_EQ(r[i], l[i - 1]) << i;
}

TEST(Opl3Queue, WritesTakeEffectTwoSamplesApart)
{
    auto chip = newChip();
    // Mult 1 for slot 0, then mult 2 for slot 3.
    opl3WriteRegisterQueued(chip.get(), 0x20, 0x01);
    opl3WriteRegisterQueued(chip.get(), 0x23, 0x02);
    int16_t s[2];
    // The first write lands at time 2, the second at time 4.
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 6; i++) {
        opl3Generate(chip.get(), s);
        seen.push_back({chip->slots[0].regMult, chip->slots[3].regMult});
    }
    // Queued writes are applied after two samples each: slot 0 changes at step 2 and slot 3 at
    // step 4.
    const std::pair<int, int> want[] = {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 2}, {1, 2}};
    for (int i = 0; i < 6; i++) EXPECT_EQ(seen[size_t(i)], want[i]) << i;
}

TEST(Opl3Queue, AFullQueueForcesTheOldestWriteOut)
{
    auto chip = newChip();
    // This fills the queue with multipliers 0..15 repeated; none of them has been applied yet.
    for (int i = 0; i < OPL3_QUEUE_SIZE; i++) opl3WriteRegisterQueued(chip.get(), 0x20, uint8_t(i & 0x0F));
    EXPECT_EQ(chip->slots[0].regMult, 0);   // nothing applied yet
    opl3WriteRegisterQueued(chip.get(), 0x23, 0x05);
    EXPECT_EQ(chip->slots[0].regMult, 0);   // the oldest (value 0) went out at once
    // The overflow applied the oldest write at once, advanced the read index by one and the sample
    // count by two.
    EXPECT_EQ(chip->queueRead, 1u);
    EXPECT_EQ(chip->sampleCount, 2u);
    opl3WriteRegisterQueued(chip.get(), 0x20, 0x09);
    // The next overflow applies the second write queued, value 1.
    EXPECT_EQ(chip->slots[0].regMult, 1);
    // Everything queued drains in order; the last write wins.
    int16_t s[2];
    for (int i = 0; i < 2 * OPL3_QUEUE_SIZE + 8; i++) opl3Generate(chip.get(), s);
    EXPECT_EQ(chip->slots[0].regMult, 9);
    EXPECT_EQ(chip->slots[3].regMult, 5);
}

TEST(Opl3Resampler, NativeRateIsOneToOneAndTinyRatesStillAdvance)
{
    auto a = newChip(OPL3_NATIVE_RATE), b = newChip(OPL3_NATIVE_RATE);
    // rateRatio is rate·1024/49716, so the native rate gives 1024.
    EXPECT_EQ(a->rateRatio, 1024);
    Voice v;
    program(a.get(), v);
    program(b.get(), v);
    // At ratio 1024 each output is one native pair, taken two calls late (the first call
    // interpolates the empty start, the second the first pair generated).
    std::vector<std::pair<int16_t, int16_t>> native{{0, 0}, {0, 0}};
    int16_t ra[2], gb[2];
    for (int i = 0; i < 1000; i++) {
        opl3Generate(b.get(), gb);
        native.push_back({gb[0], gb[1]});
        opl3RenderSample(a.get(), ra);
        ASSERT_EQ(ra[0], native[size_t(i)].first) << i;
        ASSERT_EQ(ra[1], native[size_t(i)].second) << i;
    }
    // For these rates the formula gives 0 (48·1024/49716 ≈ 0.99), and the ratio is clamped to 1 so
    // output still advances.
    for (int32_t rate : {0, 10, 48}) {
        auto c = newChip(rate);
        EXPECT_EQ(c->rateRatio, 1) << rate;
        int16_t s[2];
        for (int i = 0; i < 3; i++) opl3RenderSample(c.get(), s);   // must return
    }
    auto d = newChip(44100);
    // 44100·1024/49716 = 908 after integer division.
    EXPECT_EQ(d->rateRatio, 44100 * 1024 / 49716);
}

TEST(Opl3Registers, FourOperatorPairSoundsThroughTheSecondChannel)
{
    auto chip = newChip();
    opl3WriteRegister(chip.get(), 0x105, 1);
    // Bit 0 of 0x104 joins channels 0 and 3 into a four-operator pair.
    opl3WriteRegister(chip.get(), 0x104, 0x01);
    // Algorithm 1 (first connection 0, second 1): 1 -> 2 and 3 -> 4; operators 2 and 4 audible.
    for (int op : {0, 3, 6, 9}) {
        opl3WriteRegister(chip.get(), uint16_t(0x20 + op), 0x21);
        opl3WriteRegister(chip.get(), uint16_t(0x40 + op), (op == 3) ? 0x00 : 0x3F);
        opl3WriteRegister(chip.get(), uint16_t(0x60 + op), 0xF0);
        opl3WriteRegister(chip.get(), uint16_t(0x80 + op), 0x0F);
    }
    opl3WriteRegister(chip.get(), 0xC0, 0x30);
    opl3WriteRegister(chip.get(), 0xC3, 0x31);
    EXPECT_EQ(chip->channels[0].algorithm, 0x05);
    EXPECT_EQ(chip->channels[3].algorithm, 0x08);
    // Frequency and key of the second channel are ignored; the first carries them to both.
    opl3WriteRegister(chip.get(), 0xA3, 0x55);
    opl3WriteRegister(chip.get(), 0xA0, 0x00);
    // 0x32 is key on (0x20), block 4 (bits 2 to 4) and F-number high bits 2, so with A0 = 0 the
    // F-number is 0x200; channel 3 copies these.
    opl3WriteRegister(chip.get(), 0xB0, 0x32);
    EXPECT_EQ(chip->channels[3].fnum, 0x200);
    EXPECT_EQ(chip->channels[3].block, 4);
    for (int s : {0, 3, 6, 9}) EXPECT_EQ(chip->slots[s].key & 1, 1) << s;
    auto out = renderLeft(chip.get(), 4000);
    EXPECT_GT(peak(out), 3000);
    // Channel 0's first output is tied to the chip's zero source, so the pair is heard only
    // through channel 3.
    EXPECT_EQ(chip->channels[0].outputs[0], &chip->zero);
    EXPECT_NEAR(measureFrequency(out, 49716.0), 0x200 * 49716.0 * std::pow(2.0, 4 - 20), 1.0);
}

TEST(Opl3Registers, RhythmModeKeysTheDrums)
{
    auto chip = newChip();
    // 0x20 turns on rhythm mode and the low five bits key the five drums; the six drum slots
    // listed get key bit 2.
    opl3WriteRegister(chip.get(), 0xBD, 0x3F);
    EXPECT_EQ(chip->channels[6].type, OPL3_CH_DRUM);
    const int drumSlots[] = {12, 15, 16, 13, 14, 17};
    for (int s : drumSlots) EXPECT_EQ(chip->slots[s].key & 2, 2) << s;
    // Keeping 0x20 and only bit 0x08 leaves slot 16 keyed and releases slot 13.
    opl3WriteRegister(chip.get(), 0xBD, 0x20 | 0x08);   // snare only
    EXPECT_EQ(chip->slots[16].key, 2);
    EXPECT_EQ(chip->slots[13].key, 0);
    // Rhythm off returns channels 6 to 8 to two-operator use and clears every drum key.
    opl3WriteRegister(chip.get(), 0xBD, 0x00);
    EXPECT_EQ(chip->channels[7].type, OPL3_CH_2OP);
    for (int s : drumSlots) EXPECT_EQ(chip->slots[s].key, 0) << s;
    EXPECT_EQ(chip->tremoloShift, 4);
    // Bits 0xC0 change the tremolo shift from 4 to 2 and the vibrato shift to 0.
    opl3WriteRegister(chip.get(), 0xBD, 0xC0);
    EXPECT_EQ(chip->tremoloShift, 2);
    EXPECT_EQ(chip->vibratoShift, 0);
}

}   // namespace
