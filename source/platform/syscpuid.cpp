// syscpuid.cpp: CPUID through the compiler's intrinsics.
#include "syscpuid.h"

#include <cpuid.h>

void sysCpuid(uint32_t leaf, uint32_t regs[4])
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid checks the leaf against the highest one of its range first.
    if (!__get_cpuid(leaf, &a, &b, &c, &d)) a = b = c = d = 0;
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

uint32_t sysCpuFeatures(void)
{
    // The compiler's run-time check also reads the OS's saved-state mask (XGETBV), so an
    // extension the kernel does not preserve across task switches is reported absent.
    __builtin_cpu_init();
    uint32_t features = 0;
    if (__builtin_cpu_supports("avx2")) features |= SYS_CPU_AVX2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        features |= SYS_CPU_AVX512VBMI;
    return features;
}
