// The OPL3 emulation beside an independent OPL emulator from a Debian package: the same
// register writes must give the same pitch and the same loudness (samples are not compared).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "opl3.h"
#include "shellrun.h"

#if DZ_HAVE_ADPLUG
#include <adplug/nemuopl.h>
#endif

namespace {

#if DZ_HAVE_ADPLUG
// One two-operator voice: F-number and block, then the multiplier, level and waveform of each
// operator, and the feedback.
struct Tone {
    const char *what;
    int fnum, block, modMult, carMult, modLevel, carLevel, feedback, modWave, carWave;
};

// Rising zero crossings are placed between samples by linear interpolation, and n counts the whole
// periods between the first and the last. For example, crossings at 10.0 and 110.0 with n = 1 give
// 49716 / 100 = 497.16 Hz. Fewer than two crossings give 0.
double frequency(const std::vector<double> &x)
{
    double first = -1, last = -1;
    int    n = 0;
    for (size_t i = 1; i < x.size(); i++)
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = double(i - 1) + -x[i - 1] / (x[i] - x[i - 1]);
            if (first < 0) first = t;
            else n++;
            last = t;
        }
    return n ? n * 49716.0 / (last - first) : 0;
}

// The root mean square over the whole vector.
double rms(const std::vector<double> &x)
{
    double e = 0;
    for (double v : x) e += v * v;
    return std::sqrt(e / double(x.size()));
}

TEST(Opl3Reference, PitchAndLoudnessAgreeWithAnotherEmulator)
{
    const Tone kTones[] = {
        {"pure sine", 0x244, 4, 1, 1, 63, 0, 0, 0, 0},
        {"soft sine", 0x1A0, 5, 1, 1, 63, 20, 0, 0, 0},
        {"FM bell", 0x2B0, 4, 7, 2, 12, 4, 0, 0, 0},
        {"feedback buzz", 0x158, 3, 1, 1, 8, 0, 6, 0, 0},
        {"half-sine modulator", 0x300, 4, 2, 1, 30, 2, 3, 1, 0},
        {"square carrier", 0x200, 4, 1, 1, 63, 8, 0, 0, 6},
        {"low note", 0x160, 2, 1, 1, 40, 6, 2, 0, 0},
    };
    for (const Tone &t : kTones) {
        // Both emulators run at the native rate, so sample i of one lines up with sample i of the
        // other.
        CNemuopl ref(OPL3_NATIVE_RATE);
        ref.init();
        auto ours = std::make_unique<Opl3Chip>();
        opl3Reset(ours.get(), OPL3_NATIVE_RATE);
        auto w = [&](int reg, int val) {
            ref.write(reg, val);
            opl3WriteRegister(ours.get(), uint16_t(reg), uint8_t(val));
        };
        // Register 0x105 bit 0 turns on OPL3 mode before the waveform registers are written.
        w(0x105, 1);
        w(0x20, 0x20 | t.modMult);
        w(0x40, t.modLevel);
        w(0x60, 0xF0);
        w(0x80, 0x0F);
        w(0xE0, t.modWave);
        w(0x23, 0x20 | t.carMult);
        w(0x43, t.carLevel);
        w(0x63, 0xF0);
        w(0x83, 0x0F);
        w(0xE3, t.carWave);
        // 0x30 sets both output bits, and the feedback goes into bits 1 to 3.
        w(0xC0, 0x30 | t.feedback << 1);
        w(0xA0, t.fnum & 0xFF);
        // 0x20 keys the note on; the top two F-number bits fill the low bits.
        w(0xB0, 0x20 | t.block << 2 | t.fnum >> 8);

        // The first 2000 samples are dropped so that the attack is over. The reference buffer is
        // interleaved stereo, so rb[2i] is its left sample.
        const int n = 30000, skip = 2000;
        std::vector<short>  rb(size_t(2 * n));
        ref.update(rb.data(), n);
        std::vector<double> a, b;
        int16_t s[2];
        for (int i = 0; i < n; i++) {
            opl3Generate(ours.get(), s);
            if (i < skip) continue;
            a.push_back(rb[size_t(2 * i)]);
            b.push_back(s[0]);
        }
        double fa = frequency(a), fb = frequency(b);
        ASSERT_GT(fa, 0) << t.what;
        // Pitch must agree to 0.05% and loudness to 0.5 dB.
        EXPECT_NEAR(fb / fa, 1.0, 0.0005) << t.what << ": " << fb << " Hz against " << fa;
        double db = 20 * std::log10(rms(b) / rms(a));
        EXPECT_LT(std::abs(db), 0.5) << t.what << ": " << db << " dB";
    }
}
#else
TEST(Opl3Reference, PitchAndLoudnessAgreeWithAnotherEmulator) { SKIP_WITHOUT(false, "built without libadplug-dev"); }
#endif

}   // namespace
