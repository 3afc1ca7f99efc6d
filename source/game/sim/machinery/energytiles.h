// energytiles.h: the two animated tiles of the last level: the striped energy wall (3604)
// and the plasma shown while energy sparks live (3605). They change on every drawn frame,
// so their randomness comes from a bit source of their own: the simulation's generator must
// not depend on how many frames were drawn.
#pragma once
#include <cstdint>

constexpr int32_t kEnergyWork = 66;   // the 64 x 64 tile with a one-cell border

extern int16_t nEnergyTilePhase;   // 0..7, lowered once a tic on the last level
extern uint8_t EnergyWork[kEnergyWork * kEnergyWork];

// The private bit source: a word and a counter (not part of the simulation's state).
struct EnergyBits {
    uint32_t word;
    int32_t  counter;
};
extern EnergyBits energyBits;
int32_t EnergyBit(void);
int32_t EnergyBitsN(int32_t n);   // n draws, the first most significant

// The tic's step of the stripes. It wraps at once (7 after 0) rather than on the next
// drawn frame, so the phase a tic leaves does not depend on how many frames were drawn.
void LowerEnergyTilePhase(void);
void InitEnergyTiles(void);
void AnimateEnergyTile(void);
