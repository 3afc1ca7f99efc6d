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
