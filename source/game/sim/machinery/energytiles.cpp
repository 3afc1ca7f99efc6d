// energytiles.cpp: the last level's energy wall stripes and spark plasma, painted straight
// into the tiles' pixels (column-major).
#include "energytiles.h"

#include <algorithm>
#include <cstring>

#include "energy.h"
#include "tiles.h"

int16_t    nEnergyTilePhase;
uint8_t    EnergyWork[kEnergyWork * kEnergyWork];
// The counter counts draws down from 31: each cycle of 31 draws rotates the word on 30 of them and
// mixes it (word ^= word >> 4) on the 31st.
EnergyBits energyBits = {0x41C6167Eu, 31};

namespace {

constexpr int16_t kStripeTile = 3604, kPlasmaTile = 3605, kFirstGlyph = 3606, kLastGlyph = 3620;
// kCold marks an empty plasma cell and is drawn as colour 255. kHot is the value a new seed gets,
// and a lit cell then loses one a frame: 175 runs down to 158 over 18 frames and turns cold on the
// next.
constexpr uint8_t kCold = 96, kHot = 175;
int32_t           plasmaCountdown;

// Loads the tile on demand. A tile under 64 x 64 is refused because both painters write 64 rows
// and 64 columns.
bool usable(int16_t tile)
{
    if (!tileData[tile]) tileLoad(tile);
    return tileData[tile] && tileSizes[tile].width >= 64 && tileSizes[tile].height >= 64;
}

void paintStripes(void)
{
    if (nEnergyTilePhase < 0) nEnergyTilePhase = int16_t(nEnergyTilePhase + 8);
    uint8_t      *pixels = tileData[kStripeTile];
    const int32_t h      = tileSizes[kStripeTile].height;
    // With phase 0 the columns from the middle outward get 161..167, then 160 and onward, so the
    // bands run symmetrically away from columns 31 and 32.
    int32_t       colour = 161 + nEnergyTilePhase;
    for (int32_t k = 0; k < 32; k++) {
        if (colour > 167) colour = 160;
        // Column x starts at x * h, and each memset fills the first 64 rows of one column.
        memset(pixels + (31 - k) * h, colour, 64);
        memset(pixels + (32 + k) * h, colour, 64);
        colour++;
    }
}

void paintPlasma(void)
{
    static uint8_t next[kEnergyWork * kEnergyWork];
    uint8_t       *pixels = tileData[kPlasmaTile];
    const int32_t  h      = tileSizes[kPlasmaTile].height;
    // The border cells are never written below, so copying the whole grid keeps them cold in the
    // next state.
    memcpy(next, EnergyWork, sizeof next);
    for (int32_t r = 1; r <= 64; r++)
        for (int32_t c = 1; c <= 64; c++) {
            const int32_t i = r * kEnergyWork + c;
            const uint8_t v = EnergyWork[i];
            uint8_t       n;
            if (v == kCold) {
                if (EnergyBit() == 0) {
                    // A cold cell has a one-in-two chance to catch from the hottest of its left,
                    // right, up and down neighbours and its two upper diagonals. It stays cold
                    // when that value is below 160.
                    const uint8_t m = std::max({EnergyWork[i + 1], EnergyWork[i - 1], EnergyWork[i - 66],
                                                EnergyWork[i + 66], EnergyWork[i - 65], EnergyWork[i - 67]});
                    n = m < 160 ? kCold : uint8_t(m - (EnergyBit() == 0 ? 1 : 0));
                } else {
                    n = kCold;
                }
            } else {
                n = v < 159 ? kCold : uint8_t(v - 1);
            }
            next[i]                        = n;
            // Transposes the row-major work grid into the column-major tile, dropping the one-cell
            // border.
            pixels[(c - 1) * h + (r - 1)] = n == kCold ? 255 : n;
        }
    memcpy(EnergyWork, next, sizeof next);
    const int32_t before = plasmaCountdown--;
    // The countdown is set back to 1, so every call after the first seeds too. The seed lands in
    // rows and columns 16..47.
    if (before <= 1) {
        const int32_t row = 16 + EnergyBitsN(5);
        const int32_t col = 16 + EnergyBitsN(5);
        EnergyWork[row * kEnergyWork + col] = kHot;
        plasmaCountdown                     = 1;
    }
}

}  // namespace

int32_t EnergyBit(void)
{
    const int32_t bit    = int32_t(energyBits.word & 1);
    const int32_t before = energyBits.counter--;
    if (before >= 2) {
        energyBits.word = (energyBits.word >> 1) | (energyBits.word << 31);
    } else {
        energyBits.counter = 31;
        energyBits.word ^= energyBits.word >> 4;
    }
    return bit;
}

int32_t EnergyBitsN(int32_t n)
{
    int32_t v = 0;
    // Three draws of 1, 0 and 1 give 5.
    for (int32_t i = 0; i < n; i++) v = (v << 1) | EnergyBit();
    return v;
}

void LowerEnergyTilePhase(void)
{
    nEnergyTilePhase = int16_t(nEnergyTilePhase - 1);
    if (nEnergyTilePhase < 0) nEnergyTilePhase = int16_t(nEnergyTilePhase + 8);
}

void InitEnergyTiles(void)
{
    memset(EnergyWork, kCold, sizeof EnergyWork);
    plasmaCountdown = 0;
    for (int16_t t = kFirstGlyph; t <= kLastGlyph; t++)
        if (!tileData[t]) tileLoad(t);
}

void AnimateEnergyTile(void)
{
    if (usable(kStripeTile)) paintStripes();
    // Without sparks the plasma tile keeps whatever it showed last.
    if (nSparkCount > 0 && usable(kPlasmaTile)) paintPlasma();
}
