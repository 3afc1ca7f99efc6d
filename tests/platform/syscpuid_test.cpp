#include <gtest/gtest.h>

#include <cpuid.h>
#include <cstdint>

#include "syscpuid.h"

namespace {

uint64_t savedStateMask()
{
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

}  // namespace

// The extensions against the processor's own bits and the operating system's saved-state mask
// (AVX: SSE and AVX halves; AVX-512: those and the mask and upper registers).
TEST(SysCpuid, VectorExtensionsNeedTheProcessorAndTheOperatingSystem)
{
    uint32_t leaf1[4], leaf7[4] = {0, 0, 0, 0};
    sysCpuid(1, leaf1);
    uint32_t top[4];
    sysCpuid(0, top);
    if (top[0] >= 7) __cpuid_count(7, 0, leaf7[0], leaf7[1], leaf7[2], leaf7[3]);
    const bool     osSaves = (leaf1[2] >> 27) & 1;   // OSXSAVE: XGETBV may be used
    const uint64_t state = osSaves ? savedStateMask() : 0;
    const bool     avxState = (state & 0x6) == 0x6, avx512State = (state & 0xE6) == 0xE6;
    const bool     avx2 = avxState && ((leaf7[1] >> 5) & 1);
    const bool     vbmi = avx512State && ((leaf7[1] >> 16) & 1) && ((leaf7[1] >> 30) & 1) && ((leaf7[2] >> 1) & 1);
    const uint32_t features = sysCpuFeatures();
    EXPECT_EQ((features & SYS_CPU_AVX2) != 0, avx2);
    EXPECT_EQ((features & SYS_CPU_AVX512VBMI) != 0, vbmi);
    EXPECT_EQ(features & ~uint32_t(SYS_CPU_AVX2 | SYS_CPU_AVX512VBMI), 0u);
}
