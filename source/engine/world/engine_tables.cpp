// engine_tables.cpp: the algorithm compatibility date, and the sine, arctangent, square-root,
// reciprocal and brightness tables, built once at engine start-up. The only floating point of the world model is here:
// single-precision library functions, with products and sums taken in extended precision
// and truncated when stored.
#include <cmath>
#include <cstring>

#include "crc32.h"
#include "engine_tables.h"
#include "log.h"
#include "palette_output.h"

int32_t  engineCompatMode = kCompatCurrent;

int16_t  sineTable[2048];
int16_t  atanTable[1280];
int32_t  atanTableQ16[10240];
uint16_t sqrtRootTable[4096];
uint16_t sqrtShiftTable[4352];
int16_t  sqrtRootTableOld[2048];
int32_t  reciprocalTable[2048];
int32_t  reciprocalTableFloat[32768];

namespace {

constexpr uint32_t kSineCrc = 0xEE1E7ABA;
constexpr uint32_t kAtanCrc = 0xEE893D92;

// The bit-by-bit integer root used for the shift-table square root.
uint32_t bitwiseRoot(uint32_t n)
{
    uint32_t a = 1u << 30, b = 1u << 29;
    for (int32_t step = 0; step < 15; step++) {
        if (n >= a) {
            n -= a;
            a += 4 * b;
        }
        a = (a - b) / 2;
        b /= 4;
    }
    if (n >= a) a++;
    return a / 2;
}

void buildSqrtTables()
{
    for (uint32_t i = 0; i < 4096; i++) {
        uint32_t k = 0;
        for (uint32_t limit = 1; i >= limit; limit *= 4) k++;
        sqrtRootTable[i] = uint16_t(2 * bitwiseRoot(i * (1u << 18) + (1u << 17)));
        sqrtShiftTable[i] = uint16_t((10 - k) * 256 + 2 * k);
        if (i < 256) sqrtShiftTable[4096 + i] = uint16_t((4 - k) * 256 + 2 * k + 12);
    }
}

// The integer whose square is nearest to n: Newton steps, then stepping down and up
// while the error shrinks.
int64_t nearestRoot(int64_t n)
{
    int64_t r = 128;
    for (;;) {
        int64_t next = r ? (n / r + r) / 2 : 0;
        int64_t diff = next - r;
        r = next;
        if (diff >= -1 && diff <= 1) break;
    }
    auto error = [n](int64_t v) { return v * v > n ? v * v - n : n - v * v; };
    while (r > 0 && error(r - 1) < error(r)) r--;
    while (error(r + 1) < error(r)) r++;
    return r;
}

void buildOldSqrtTable()
{
    for (int64_t i = 0; i < 2048; i++) sqrtRootTableOld[i] = int16_t(uint16_t(nearestRoot(i << 20)));
}

void buildReciprocalTables()
{
    for (int64_t k = 0; k < 2048; k++) reciprocalTable[k] = int32_t((int64_t(1) << 41) / (2048 + k));
    for (int32_t j = -16384; j < 16384; j++) {
        float value = float(j);
        uint32_t f;
        memcpy(&f, &value, sizeof f);
        uint32_t m = (f >> 12) & 2047;
        uint32_t e = ((f - 0x3F800000u) >> 23) & 31;
        int32_t entry = reciprocalTable[m] >> e;
        reciprocalTableFloat[j + 16384] = j < 0 ? ~entry : entry;
    }
}

void buildSineTable()
{
    sineTable[0] = 0;
    for (int32_t i = 1; i <= 512; i++) {
        float arg = float((long double)i * (long double)0.0030679617f);
        sineTable[i] = int16_t((long double)sinf(arg) * 16384.0L + (long double)0.0001f);
    }
    for (int32_t k = 1; k <= 511; k++) sineTable[512 + k] = sineTable[512 - k];
    for (int32_t i = 0; i < 1024; i++) sineTable[1024 + i] = int16_t(-sineTable[i]);
}

void buildAtanTables()
{
    for (int32_t i = 0; i < 640; i++) {
        float a = i == 0 ? 1.3256338f : atanf(float(((long double)(640 - i) - 0.5L) * (long double)0.00625f));
        atanTable[i] = int16_t((long double)a * (long double)-20860.756f + (long double)0.0001f);
        atanTable[1279 - i] = int16_t(-atanTable[i]);
    }
    for (int32_t i = 0; i < 5120; i++) {
        float a = i == 0 ? 1.3257947f : atanf(float(((long double)(5120 - i) - 0.5L) * (long double)0.00078125f));
        long double angle = (long double)a * (long double)-20860.756f;
        atanTableQ16[i] = int32_t(llroundl(angle * 65536.0L));
        atanTableQ16[10239 - i] = -atanTableQ16[i];
    }
}

void buildBrightnessTable()
{
    for (int32_t d = 0; d < 16; d++) {
        float p = 8.0f / float(8 + d);
        float s = 255.0f / powf(255.0f, p);
        for (int32_t v = 0; v < 256; v++)
            brightnessTable[d * 256 + v] = uint8_t(int32_t((long double)powf(float(v), p) * (long double)s));
    }
}

}  // namespace

int32_t engineCheckTables(void)
{
    int32_t wrong = 0;
    if (crc32Update(reinterpret_cast<const uint8_t *>(sineTable), sizeof sineTable, 0) != kSineCrc) wrong |= 1;
    if (crc32Update(reinterpret_cast<const uint8_t *>(atanTable), 640 * sizeof atanTable[0], 0) != kAtanCrc)
        wrong |= 2;
    if (wrong == 3)
        logPrintf("WARNING: Calculated %s differ%s from original!\n", "sine and arctangent tables", "");
    else if (wrong == 1)
        logPrintf("WARNING: Calculated %s differ%s from original!\n", "sine table", "s");
    else if (wrong == 2)
        logPrintf("WARNING: Calculated %s differ%s from original!\n", "arctangent table", "s");
    return wrong;
}

int32_t engineBuildTables(void)
{
    buildSqrtTables();
    buildOldSqrtTable();
    buildReciprocalTables();
    buildSineTable();
    buildAtanTables();
    int32_t wrong = engineCheckTables();
    buildBrightnessTable();
    return wrong;
}
