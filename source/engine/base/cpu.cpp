// cpu.cpp: processor identification: vendor, brand string and the invariant
// time-stamp counter that the engine clock's RDTSC back end relies on.
#include "cpu.h"

#include <cstring>

#include "log.h"
#include "syscpuid.h"

CpuInfo cpuInfo;

static CpuidFunction cpuid = sysCpuid;

CpuidFunction cpuSetCpuid(CpuidFunction next)
{
    CpuidFunction prev = cpuid;
    cpuid = next ? next : sysCpuid;
    return prev;
}

void cpuDetect(void)
{
    uint32_t r[4];
    memset(&cpuInfo, 0, sizeof cpuInfo);

    cpuid(0, r);
    memcpy(cpuInfo.vendorName + 0, &r[1], 4);   // EBX, EDX, ECX
    memcpy(cpuInfo.vendorName + 4, &r[3], 4);
    memcpy(cpuInfo.vendorName + 8, &r[2], 4);
    cpuInfo.vendorName[12] = '\0';
    if (!strcmp(cpuInfo.vendorName, "GenuineIntel"))
        cpuInfo.vendor = CPU_VENDOR_INTEL;
    else if (!strcmp(cpuInfo.vendorName, "AuthenticAMD"))
        cpuInfo.vendor = CPU_VENDOR_AMD;

    cpuid(0x80000000u, r);
    uint32_t maxExtended = r[0];
    if (maxExtended < 0x80000004u) return;

    for (uint32_t i = 0; i < 3; i++) {
        cpuid(0x80000002u + i, r);
        memcpy(cpuInfo.brand + 16 * i, r, 16);   // EAX, EBX, ECX, EDX
    }
    // Brand strings are padded at the end (and sometimes the start) with blanks.
    for (int32_t i = int32_t(sizeof cpuInfo.brand) - 1; i >= 0; i--) {
        char c = cpuInfo.brand[i];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) break;
        cpuInfo.brand[i] = '\0';
    }
    logPrintf("CPU: %s\n", cpuInfo.brand);

    if (maxExtended >= 0x80000007u) {
        cpuid(0x80000007u, r);
        cpuInfo.flags = uint8_t((cpuInfo.flags & ~CPU_INVARIANT_TSC) | ((r[3] >> 8) & 1));
    }
}
