// fixed16.h: signed 16.16 fixed-point arithmetic. 0x80000000 is both the smallest
// value and the overflow marker; the saturating forms turn overflow into a limit.
#pragma once
#include <cstdint>

typedef int32_t fixed16;

constexpr fixed16 FIXED16_ONE = 0x10000;
constexpr fixed16 FIXED16_MAX = 0x7FFFFFFF;
constexpr fixed16 FIXED16_MIN = INT32_MIN;
constexpr fixed16 FIXED16_OVERFLOW = INT32_MIN;

fixed16 fixed16Add(fixed16 a, fixed16 b);
fixed16 fixed16Sub(fixed16 a, fixed16 b);
fixed16 fixed16SatAdd(fixed16 a, fixed16 b);
fixed16 fixed16SatSub(fixed16 a, fixed16 b);

// Products and quotients round to nearest, halves away from zero.
fixed16 fixed16Mul(fixed16 a, fixed16 b);
fixed16 fixed16SatMul(fixed16 a, fixed16 b);
fixed16 fixed16Div(fixed16 a, fixed16 b);      // b = 0 gives the overflow marker
fixed16 fixed16SatDiv(fixed16 a, fixed16 b);

// a + (b - a) * fraction, the fraction in 8, 16 or 32 bits.
fixed16 fixed16Lerp8(fixed16 a, fixed16 b, uint8_t fraction);
fixed16 fixed16Lerp16(fixed16 a, fixed16 b, uint16_t fraction);
fixed16 fixed16Lerp32(fixed16 a, fixed16 b, uint32_t fraction);

// decimals is taken modulo 8; more than 5 behave as 5. The longest text,
// "-32768.00000", needs 13 bytes.
void    fixed16ToString(fixed16 value, char *buffer, int32_t decimals);
fixed16 fixed16FromString(const char *text);   // the overflow marker when not a number in range
