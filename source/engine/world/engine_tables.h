// engine_tables.h: the algorithm compatibility date and the mathematical tables that the
// geometry queries, the palette output and the renderer read.
#pragma once
#include <cstdint>

// The compatibility date: the current algorithms until the game stores its own date.
constexpr int32_t kCompatCurrent = 0x7FFFFFFF;
constexpr int32_t kCompatGame    = 19950829;
extern int32_t engineCompatMode;

extern int16_t  sineTable[2048];
extern int16_t  atanTable[1280];
extern int32_t  atanTableQ16[10240];
extern uint16_t sqrtRootTable[4096];
extern uint16_t sqrtShiftTable[4352];
extern int16_t  sqrtRootTableOld[2048];   // read as unsigned: 1024 sqrt(i), up to 46330
extern int32_t  reciprocalTable[2048];
// Indexed -16384..16383 through entry j + 16384.
extern int32_t  reciprocalTableFloat[32768];
extern uint8_t  brightnessTable[16 * 256];   // built here, kept with the palette output that reads it

// Builds every table above (needs nothing of the platform but the CRC-32 tables) and
// checks them. Returns what engineCheckTables found.
int32_t engineBuildTables(void);
// Compares the sine and arctangent tables with their known CRC-32s; a mismatch prints
// one warning line. Returns the mismatches: 1 the sine table, 2 the arctangent table.
int32_t engineCheckTables(void);
