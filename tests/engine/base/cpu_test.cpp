/*
 * Runs cpuDetect against a made-up processor. The fixture swaps in a cpuid function that answers
 * from the leaves map and a log output that appends to logged, then restores both afterwards. Each
 * test fills leaves, then checks cpuInfo and the logged text. Only the last test, which is outside
 * the fixture, reads the real processor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "cpu.h"
#include "log.h"

namespace {

// A made-up processor: leaf -> EAX, EBX, ECX, EDX.
std::map<uint32_t, std::array<uint32_t, 4>> leaves;
void fakeCpuid(uint32_t leaf, uint32_t regs[4])
{
    auto it = leaves.find(leaf);
    // Any leaf that is not in the map answers with all four registers zero.
    for (int i = 0; i < 4; i++) regs[i] = it == leaves.end() ? 0 : it->second[i];
}

uint32_t word(const char *four)
{
    uint32_t w;
    // memcpy reads four characters as one word in host byte order without an aliasing cast.
    memcpy(&w, four, 4);
    return w;
}

void setVendor(const char *twelve)
{
    // EAX 1 reports leaf 1 as the highest basic leaf.
    leaves[0] = {1, word(twelve), word(twelve + 8), word(twelve + 4)};   // EBX, EDX, ECX order
}

void setBrand(const std::string &brand48)
{
    std::string b = brand48;
    // The brand is padded with NULs to 48 bytes, 16 bytes per leaf from 0x80000002 to 0x80000004.
    b.resize(48, '\0');
    for (uint32_t i = 0; i < 3; i++) {
        const char *p = b.data() + 16 * i;
        leaves[0x80000002u + i] = {word(p), word(p + 4), word(p + 8), word(p + 12)};
    }
}

std::string logged;
void captureLog(const char *text, int32_t) { logged += text; }

struct CpuFixture : testing::Test {
    CpuidFunction prevCpuid;
    LogOutput     prevLog;
    void SetUp() override
    {
        leaves.clear();
        logged.clear();
        prevCpuid = cpuSetCpuid(fakeCpuid);
        prevLog = logSetOutput(captureLog);
    }
    void TearDown() override
    {
        cpuSetCpuid(prevCpuid);
        logSetOutput(prevLog);
    }
};

}  // namespace

TEST_F(CpuFixture, VendorCodes)
{
    struct Case {
        const char *vendor;
        int32_t     code;
    };
    const Case cases[] = {{"GenuineIntel", CPU_VENDOR_INTEL}, {"AuthenticAMD", CPU_VENDOR_AMD},
                          {"HygonGenuine", CPU_VENDOR_OTHER}};
    for (const Case &c : cases) {
        setVendor(c.vendor);
        cpuDetect();
        EXPECT_STREQ(cpuInfo.vendorName, c.vendor);
        EXPECT_EQ(cpuInfo.vendor, c.code) << c.vendor;
    }
}

TEST_F(CpuFixture, BrandIsTrimmedAtTheEndOnly)
{
    struct Case {
        std::string brand, want;
    };
    // Trailing spaces, dots, '!', ')', '(', '-' and '*' are cut back to the last other character,
    // while leading spaces stay. A brand made only of such characters becomes empty, and the log
    // still prints "CPU: " followed by a newline.
    const Case cases[] = {
        {"  Example CPU 3000 @ 3.00GHz   ", "  Example CPU 3000 @ 3.00GHz"},
        {"Model X (tm) ...!!", "Model X (tm"},
        {"(--- ** ---)", ""},
    };
    setVendor("GenuineIntel");
    // Sets the highest extended leaf to 0x80000004, so all three brand leaves are in range.
    leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
    for (const Case &c : cases) {
        logged.clear();
        setBrand(c.brand);
        cpuDetect();
        EXPECT_STREQ(cpuInfo.brand, c.want.c_str());
        EXPECT_EQ(logged, "CPU: " + c.want + "\n");
    }
}

TEST_F(CpuFixture, InvariantTscNeedsLeaf80000007)
{
    struct Case {
        uint32_t maxExtended, edx7;
        bool     brand;
        uint8_t  flags;
    };
    // The TSC bit is EDX bit 8 of leaf 0x80000007, and it is read only when the highest extended
    // leaf reaches that leaf. The last case sets every bit except bit 8, which must leave flags
    // zero. Below 0x80000004, no brand is read or logged.
    const Case cases[] = {
        {0x80000001u, 1u << 8, false, 0},   // no brand string, nothing printed
        {0x80000004u, 1u << 8, true, 0},    // brand, but the TSC leaf is out of range
        {0x80000007u, 1u << 8, true, CPU_INVARIANT_TSC},
        {0x80000008u, ~(1u << 8), true, 0},
    };
    setVendor("AuthenticAMD");
    setBrand("Made-up Processor");
    for (const Case &c : cases) {
        logged.clear();
        leaves[0x80000000u] = {c.maxExtended, 0, 0, 0};
        leaves[0x80000007u] = {0, 0, 0, c.edx7};
        cpuDetect();
        EXPECT_EQ(cpuInfo.flags, c.flags) << std::hex << c.maxExtended;
        EXPECT_EQ(logged, c.brand ? "CPU: Made-up Processor\n" : "") << std::hex << c.maxExtended;
    }
}

TEST(Cpu, RealProcessorHasAVendor)
{
    std::string saved;
    LogOutput prev = logSetOutput([](const char *, int32_t) {});
    cpuDetect();
    logSetOutput(prev);
    EXPECT_EQ(strlen(cpuInfo.vendorName), 12u);
}
