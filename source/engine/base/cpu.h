// cpu.h: what the engine knows of the processor it runs on.
#pragma once
#include <cstdint>

enum { CPU_VENDOR_OTHER = 0, CPU_VENDOR_INTEL = 1, CPU_VENDOR_AMD = 2 };
enum { CPU_INVARIANT_TSC = 1 };   // bit of CpuInfo::flags

struct CpuInfo {
    int32_t vendor;         // CPU_VENDOR_*
    char    vendorName[13]; // "GenuineIntel", "AuthenticAMD", ...
    char    brand[64];      // the 48 brand bytes, end trimmed to the last letter or digit
    uint8_t flags;          // CPU_INVARIANT_TSC
};
extern CpuInfo cpuInfo;

// Fills cpuInfo and prints "CPU: <brand>" when the processor names itself.
void cpuDetect(void);

// The CPUID instruction as cpuDetect reads it; tests put in a made-up processor.
typedef void (*CpuidFunction)(uint32_t leaf, uint32_t regs[4]);
CpuidFunction cpuSetCpuid(CpuidFunction cpuid);   // returns the previous one
