// random.cpp: the 29-bit shift register behind every random choice of the simulation.
#include "random.h"

uint32_t randomState = kRandomStart;

void InitRandom(void) { randomState = kRandomStart; }

static int32_t nextBit(uint32_t *state)
{
    const uint32_t s = *state;
    *state = (s >> 1) | ((((s >> 28) ^ (s >> 1)) & 1) << 28);
    return int32_t(*state & 1);
}

int32_t RandomBit(void) { return nextBit(&randomState); }

int32_t RandomBitsFrom(uint32_t *state, int32_t n)
{
    uint32_t v = 0;   // more than 31 bits keep the last ones drawn, as a 32-bit register would
    for (int32_t i = 0; i < n; i++) v = (v << 1) | uint32_t(nextBit(state));
    return int32_t(v);
}

int32_t RandomBits(int32_t n) { return RandomBitsFrom(&randomState, n); }

int32_t RandomByte(void) { return RandomBits(8); }

int32_t RandomWord(void)
{
    const int32_t hi = RandomByte();
    return (hi << 8) | RandomByte();
}

int32_t RandomLong(void)
{
    const uint32_t b1 = uint32_t(RandomByte()), b2 = uint32_t(RandomByte()), b3 = uint32_t(RandomByte());
    const uint32_t b4 = uint32_t(RandomByte());
    return int32_t(b1 << 24 | b2 << 16 | b3 << 8 | b4);
}
