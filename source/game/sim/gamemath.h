// gamemath.h: the game's own angle and root arithmetic: the table arctangent, angle
// differences and an exact integer square root. Demos replay only with these exact results.
#pragma once
#include <cstdint>

// The angle of the slope i / 2048 in 2048-per-turn units (0..256).
extern const int16_t ArcTanTable[2048];

// The angle of a vector, 0..2047 (0 along +x, 512 along +y); (0, 0) gives 768.
int32_t AngleOfVector(int32_t dx, int32_t dy);
// The signed shortest turn from one angle to another (-1023..1024), limited to -limit..limit.
int32_t AngleDeltaClamped(int32_t from, int32_t to, int32_t limit);
// The unsigned size of the shortest turn between two angles, 0..1024.
int32_t AngleDistance(int32_t a, int32_t b);
// a when it is within a quarter turn of ref, else a turned half round.
int16_t ReverseAngleIfBehind(int32_t ref, int32_t a);
// The exact integer square root (floor) of 0..2^31 - 1, digit by digit; 0 for negatives.
int32_t IntSqrt(int32_t n);

// a - b and the low 32 bits of a 64-bit value, as the game's 32-bit arithmetic has them:
// differences and products that wrap are computed wide and narrowed, never overflowed.
inline int32_t Diff32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Low32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
