// random.h: the game's one random generator, a 29-bit shift register. Every random choice
// of the simulation draws from it, so a level replays exactly from the same state.
#pragma once
#include <cstdint>

constexpr uint32_t kRandomStart = 0x1010101;
extern uint32_t randomState;   // kept by saves; nothing but InitRandom resets it

void    InitRandom(void);
int32_t RandomBit(void);
int32_t RandomBits(int32_t n);   // n bits, the first drawn most significant; 0 for n <= 0
// The same register kept elsewhere: draws that must not move the game's sequence.
int32_t RandomBitsFrom(uint32_t *state, int32_t n);
int32_t RandomByte(void);
int32_t RandomWord(void);
int32_t RandomLong(void);
