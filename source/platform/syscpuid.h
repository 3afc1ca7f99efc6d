// syscpuid.h: the processor's identification instruction, and the vector extensions that
// both the processor and the operating system (which must save their registers) enable.
#pragma once
#include <cstdint>

// Runs CPUID for the leaf (sub-leaf 0); regs receives EAX, EBX, ECX, EDX.
// A leaf the processor does not have gives four zeros.
void sysCpuid(uint32_t leaf, uint32_t regs[4]);

enum {
    SYS_CPU_AVX2 = 1,         // 32-byte integer vectors
    SYS_CPU_AVX512VBMI = 2,   // 64-byte vectors with byte-wise permutes (with AVX-512 F and BW)
};
// The SYS_CPU_* bits this machine can run.
uint32_t sysCpuFeatures(void);
