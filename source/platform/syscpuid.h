// syscpuid.h: the processor's identification instruction.
#pragma once
#include <cstdint>

// Runs CPUID for the leaf (sub-leaf 0); regs receives EAX, EBX, ECX, EDX.
// A leaf the processor does not have gives four zeros.
void sysCpuid(uint32_t leaf, uint32_t regs[4]);
