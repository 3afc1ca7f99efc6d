// palette_closest.cpp: nearest palette colour under the 30/59/11 weighting. A coarse grid of
// 8-unit cells settles most queries from the query's own and adjacent cells; a full scan
// covers the rest, and a ring of recent answers makes repeated colours cheap.
#include "palette_closest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kCellCount = 39304;   // 34 * 34 * 34: the colour cells with a border on every side
constexpr int32_t kCacheSize = 4096;

// Distance tables indexed by a component difference -256..256, stored at d + 256.
int32_t weightRed[513], weightGreen[513], weightBlue[513];
inline int32_t wRed(int32_t d) { return weightRed[d + 256]; }
inline int32_t wGreen(int32_t d) { return weightGreen[d + 256]; }
inline int32_t wBlue(int32_t d) { return weightBlue[d + 256]; }

// Distance from a component to the nearest multiple of 8, by its low three bits.
uint8_t boundaryDistance[8];
// Cell offsets of the 3x3x3 neighbourhood in search order (walked from the last entry down).
int32_t neighbourOffsets[27];

uint8_t cellOccupied[(kCellCount + 7) / 8];
uint8_t cellHead[kCellCount];   // lowest palette index in each cell
int32_t cellNext[256];          // next higher index in the same cell, -1 at the end
uint8_t gridPalette[768];       // the colours the grid was filled from

uint32_t cacheEntries[kCacheSize];   // key r | g << 8 | b << 16, index in the top byte
uint32_t cacheCount;                 // entries added since the last flush

inline int32_t cellOf(int32_t r, int32_t g, int32_t b) { return (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3) + 1057; }
inline bool    occupied(int32_t k) { return cellOccupied[k >> 3] & (1 << (k & 7)); }
inline bool    excluded(const uint8_t *set, int32_t m) { return set && (set[m >> 3] & (1 << (m & 7))); }

} // namespace

void paletteSetClosestColorWeights(int32_t wr, int32_t wg, int32_t wb)
{
    for (int32_t d = -256; d <= 256; d++) {
        int32_t sq = d * d;
        weightRed[d + 256] = wr * sq;
        weightGreen[d + 256] = wg * sq;
        weightBlue[d + 256] = wb * sq;
    }
}

void paletteInitClosestColorCells(void)
{
    static const uint8_t kBoundary[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    memcpy(boundaryDistance, kBoundary, sizeof boundaryDistance);
    for (int32_t dr = -1; dr <= 1; dr++)
        for (int32_t dg = -1; dg <= 1; dg++)
            for (int32_t db = -1; db <= 1; db++)
                neighbourOffsets[9 * (dr + 1) + 3 * (dg + 1) + (db + 1)] = dr * 1024 + dg * 32 + db;
    // The walk runs from the last entry down, so the query's own cell goes last in the list.
    std::swap(neighbourOffsets[13], neighbourOffsets[26]);
}

int32_t paletteFillClosestColorGrid(const uint8_t *palette)
{
    memset(cellOccupied, 0, sizeof cellOccupied);
    memset(cellHead, 0, sizeof cellHead);
    // A copy, so that later edits of the palette cannot disagree with the cells.
    memcpy(gridPalette, palette, sizeof gridPalette);
    for (int32_t i = 255; i >= 0; i--) {
        const uint8_t *c = &gridPalette[i * 3];
        int32_t k = cellOf(c[0], c[1], c[2]);
        cellNext[i] = occupied(k) ? cellHead[k] : -1;
        cellHead[k] = uint8_t(i);
        cellOccupied[k >> 3] |= uint8_t(1 << (k & 7));
    }
    paletteFlushClosestColor();
    return 0;
}

// Whether entry m lies nearer than *best (weighted), which it then becomes; the weights
// are added greenest first so most entries are rejected after one term.
static inline bool nearerThan(int32_t m, int32_t r, int32_t g, int32_t b, int32_t *best)
{
    const uint8_t *col = &gridPalette[m * 3];
    int32_t t = wGreen(col[1] - g);
    if (t >= *best) return false;
    t += wRed(col[0] - r);
    if (t >= *best) return false;
    t += wBlue(col[2] - b);
    if (t >= *best) return false;
    *best = t;
    return true;
}

int32_t paletteFindClosestColor(int32_t r, int32_t g, int32_t b, int32_t lastIndex, const uint8_t *exclude)
{
    // Anything nearer than the query's distance to its cell's nearest face lies in the 27 cells.
    int32_t best = 1 + std::min({wGreen(boundaryDistance[g & 7]), wBlue(boundaryDistance[b & 7]),
                                 wRed(boundaryDistance[r & 7])});
    int32_t result = -1;
    const int32_t c = cellOf(r, g, b);

    for (int32_t p = 26; p >= 0; p--) {
        int32_t k = c + neighbourOffsets[p];
        if (!occupied(k)) continue;
        for (int32_t m = cellHead[k]; m >= 0; m = cellNext[m]) {
            if (m > lastIndex || excluded(exclude, m)) continue;
            if (nearerThan(m, r, g, b, &best)) result = m;
        }
    }
    if (result >= 0) return result;
    if (lastIndex < 0) return -1;

    best = INT32_MAX;
    const int32_t last = std::min(lastIndex, 255);
    for (int32_t m = 0; m <= last; m++) {
        if (excluded(exclude, m)) continue;
        if (nearerThan(m, r, g, b, &best)) result = m;
    }
    return result;
}

int32_t paletteGetClosestColor(int32_t r, int32_t g, int32_t b, int32_t lastIndex, const uint8_t *exclude)
{
    const uint32_t key = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;

    if (cacheCount > 0) {
        int32_t found = -1;
        uint32_t newest = cacheEntries[(cacheCount - 1) % kCacheSize];
        if ((newest & 0xFFFFFF) == key) {
            found = int32_t(newest >> 24);
        } else {
            uint32_t n = std::min(cacheCount, uint32_t(kCacheSize));
            for (uint32_t i = 0; i < n; i++)
                if ((cacheEntries[i] & 0xFFFFFF) == key) {
                    found = int32_t(cacheEntries[i] >> 24);
                    break;
                }
        }
        if (found >= 0 && uint32_t(found) <= uint32_t(lastIndex) && !excluded(exclude, found)) return found;
    }

    int32_t index = paletteFindClosestColor(r, g, b, lastIndex, exclude);
    // A failed search is not remembered: its -1 would read back as index 255.
    if (index >= 0) {
        cacheEntries[cacheCount % kCacheSize] = key | uint32_t(index) << 24;
        cacheCount++;
    }
    return index;
}

void paletteFlushClosestColor(void)
{
    cacheCount = 0;
    memset(cacheEntries, 0, sizeof cacheEntries);
}
