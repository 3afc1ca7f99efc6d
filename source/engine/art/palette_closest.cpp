// palette_closest.cpp: nearest palette colour under the 30/59/11 weighting. A coarse grid of
// 8-unit cells settles most queries from the query's own and adjacent cells; a full scan
// covers the rest, and a ring of recent answers makes repeated colours cheap. The ring is
// searched through a hash of its keys: scanning all of it cost more than a search. Colours
// crafted to share one bucket of the hash fall back to that scan, no worse.
#include "palette_closest.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The same colours laid out for the distance pass: red and green interleaved, blue with a
// zero beside it, so one multiply-add gives two channels of four colours.
alignas(16) int16_t pairRedGreen[512];
alignas(16) int16_t pairBlue[512];
int32_t weightOf[3];   // red, green, blue

alignas(16) uint32_t cacheEntries[kCacheSize];   // key r | g << 8 | b << 16, index in the top byte
uint32_t cacheCount;                 // entries added since the last flush

// The slots in use chained by the hash of their key. A chain's head is stored as its slot
// + 1 (0: empty, as the tables start); -1 ends a chain. A lookup still takes the lowest
// slot holding the key among the first count ones, as a scan of the ring from slot 0 would.
constexpr int32_t kBucketBits = 13;
int16_t bucketHead[1 << kBucketBits];
int16_t slotNext[kCacheSize], slotPrev[kCacheSize];
bool    slotLinked[kCacheSize];

inline uint32_t bucketOf(uint32_t key) { return (key * 2654435761u) >> (32 - kBucketBits); }

void unlinkSlot(int32_t s)
{
    if (slotPrev[s] >= 0) slotNext[slotPrev[s]] = slotNext[s];
    else bucketHead[bucketOf(cacheEntries[s] & 0xFFFFFF)] = int16_t(slotNext[s] + 1);
    if (slotNext[s] >= 0) slotPrev[slotNext[s]] = slotPrev[s];
    slotLinked[s] = false;
}

void linkSlot(int32_t s)
{
    int16_t      &head = bucketHead[bucketOf(cacheEntries[s] & 0xFFFFFF)];
    const int32_t next = head - 1;
    slotPrev[s] = -1;
    slotNext[s] = int16_t(next);
    if (next >= 0) slotPrev[next] = int16_t(s);
    head = int16_t(s + 1);
    slotLinked[s] = true;
}

// The lowest of the first n slots whose key is the given one, or -1, by a plain scan of the
// ring, four slots a step.
int32_t scanForKey(uint32_t key, int32_t n)
{
    int32_t s = 0;
#if defined(__SSE2__)
    __m128i const wanted = _mm_set1_epi32(int32_t(key)), keyBits = _mm_set1_epi32(0xFFFFFF);
    for (; s + 4 <= n; s += 4) {
        __m128i const keys = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(&cacheEntries[s])), keyBits);
        if (const int32_t hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(keys, wanted))))
            return s + __builtin_ctz(uint32_t(hits));
    }
#endif
    for (; s < n; s++)
        if ((cacheEntries[s] & 0xFFFFFF) == key) return s;
    return -1;
}

// Chains are short for any ordinary set of colours (4096 slots over 8192 buckets), but colours
// can be picked to share one bucket; past this many links the ring is scanned instead, so a
// look-up never costs more than one scan of the ring.
constexpr int32_t kChainWalk = 16;

// The lowest of the first n slots whose key is the given one, or -1.
int32_t firstSlotOf(uint32_t key, uint32_t n)
{
    if (key > 0xFFFFFF) return -1;   // no stored key has bits above the 24
    int32_t first = -1, links = 0;
    for (int32_t s = bucketHead[bucketOf(key)] - 1; s >= 0; s = slotNext[s]) {
        if (++links > kChainWalk) {
            const int32_t lower = scanForKey(key, first >= 0 ? first : int32_t(n));
            return lower >= 0 ? lower : first;
        }
        if ((cacheEntries[s] & 0xFFFFFF) == key && uint32_t(s) < n && (first < 0 || s < first)) first = s;
    }
    return first;
}

inline int32_t cellOf(int32_t r, int32_t g, int32_t b) { return (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3) + 1057; }
inline bool    occupied(int32_t k) { return cellOccupied[k >> 3] & (1 << (k & 7)); }
inline bool    excluded(const uint8_t *set, int32_t m) { return set && (set[m >> 3] & (1 << (m & 7))); }

} // namespace

void paletteSetClosestColorWeights(int32_t wr, int32_t wg, int32_t wb)
{
    weightOf[0] = wr, weightOf[1] = wg, weightOf[2] = wb;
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
        pairRedGreen[2 * i] = c[0], pairRedGreen[2 * i + 1] = c[1];
        pairBlue[2 * i] = c[2], pairBlue[2 * i + 1] = 0;
    }
    paletteFlushClosestColor();
    return 0;
}

// The weighted distance of every palette colour to (r, g, b), all 256 at once.
static void allDistances(int32_t r, int32_t g, int32_t b, int32_t *out)
{
#if defined(__SSE2__)
    // Channel differences times weights stay within 16 bits for weights up to 128.
    if (weightOf[0] <= 128 && weightOf[1] <= 128 && weightOf[2] <= 128 && weightOf[0] >= 0 && weightOf[1] >= 0 &&
        weightOf[2] >= 0) {
        __m128i const queryRG = _mm_set1_epi32(int32_t(uint32_t(uint16_t(r)) | uint32_t(uint16_t(g)) << 16));
        __m128i const queryB = _mm_set1_epi32(int32_t(uint16_t(b)));
        __m128i const weightRG =
            _mm_set1_epi32(int32_t(uint32_t(uint16_t(weightOf[0])) | uint32_t(uint16_t(weightOf[1])) << 16));
        __m128i const weightB = _mm_set1_epi32(int32_t(uint16_t(weightOf[2])));
        for (int32_t m = 0; m < 256; m += 4) {
            __m128i const drg =
                _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(&pairRedGreen[2 * m])), queryRG);
            __m128i const db = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(&pairBlue[2 * m])), queryB);
            __m128i const sum = _mm_add_epi32(_mm_madd_epi16(drg, _mm_mullo_epi16(drg, weightRG)),
                                              _mm_madd_epi16(db, _mm_mullo_epi16(db, weightB)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&out[m]), sum);
        }
        return;
    }
#endif
    for (int32_t m = 0; m < 256; m++) {
        const uint8_t *col = &gridPalette[m * 3];
        out[m] = wGreen(col[1] - g) + wRed(col[0] - r) + wBlue(col[2] - b);
    }
}

// The lowest index from 'from' on whose distance is the given one, or 256.
static int32_t nextAtDistance(const int32_t *dist, int32_t distance, int32_t from)
{
#if defined(__SSE2__)
    __m128i const wanted = _mm_set1_epi32(distance);
    for (int32_t m = from & ~3; m < 256; m += 4) {
        int32_t hits = _mm_movemask_ps(
            _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(&dist[m])), wanted)));
        if (m < from) hits &= ~((1 << (from - m)) - 1);
        if (hits) return m + __builtin_ctz(uint32_t(hits));
    }
    return 256;
#else
    while (from < 256 && dist[from] != distance) from++;
    return from;
#endif
}

// Sets the distance of every index past last or in the exclusion set to INT32_MAX; returns
// the smallest distance and in *first the lowest index at that distance (INT32_MAX and 0 when
// every index is ruled out).
static int32_t smallestEligible(int32_t *dist, int32_t last, const uint8_t *exclude, int32_t *first)
{
#if defined(__SSE2__)
    // Four colours a step, without a branch per colour.
    __m128i const ruledOut = _mm_set1_epi32(INT32_MAX);
    __m128i const lastIndex = _mm_set1_epi32(last);
    __m128i       index = _mm_setr_epi32(0, 1, 2, 3);
    __m128i       smallest = ruledOut;
    for (int32_t m = 0; m < 256; m += 4) {
        __m128i d = _mm_load_si128(reinterpret_cast<const __m128i *>(&dist[m]));
        __m128i out = _mm_cmpgt_epi32(index, lastIndex);
        if (exclude) {
            const int32_t bits = (exclude[m >> 3] >> (m & 7)) & 15;
            __m128i const lanes = _mm_and_si128(_mm_set1_epi32(bits), _mm_setr_epi32(1, 2, 4, 8));
            out = _mm_or_si128(out, _mm_cmpgt_epi32(lanes, _mm_setzero_si128()));
        }
        d = _mm_or_si128(_mm_and_si128(out, ruledOut), _mm_andnot_si128(out, d));
        _mm_store_si128(reinterpret_cast<__m128i *>(&dist[m]), d);
        __m128i const less = _mm_cmplt_epi32(d, smallest);
        smallest = _mm_or_si128(_mm_and_si128(less, d), _mm_andnot_si128(less, smallest));
        index = _mm_add_epi32(index, _mm_set1_epi32(4));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), smallest);
    const int32_t best = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#else
    for (int32_t m = 0; m < 256; m++)
        if (m > last || excluded(exclude, m)) dist[m] = INT32_MAX;
    int32_t best = INT32_MAX;
    for (int32_t m = 0; m < 256; m++) best = std::min(best, dist[m]);
#endif
    *first = std::min(nextAtDistance(dist, best, 0), 255);
    return best;
}

// The grid walk visits the query's neighbourhood cell by cell in the order of the offset
// list (last entry first), each cell's colours by rising index. Where several colours
// are equally near, the walk keeps the first it met; this is its rank in that order.
static int32_t walkRank(int32_t m, int32_t queryCell)
{
    const uint8_t *col = &gridPalette[m * 3];
    int32_t const offset = cellOf(col[0], col[1], col[2]) - queryCell;
    int32_t p = 26;
    while (p > 0 && neighbourOffsets[p] != offset) p--;
    return (26 - p) * 256 + m;
}

// Every colour nearer than the acceptance limit lies in the 27 cells around the query (a
// colour outside them differs by at least 9 in some component), so the answer is the
// nearest eligible colour overall: settled by the walk order when it is nearer than the
// limit, else by the lowest index, exactly as the cell walk and the full scan decide. The
// distances of all 256 colours are computed side by side instead of walking the cells.
int32_t paletteFindClosestColor(int32_t r, int32_t g, int32_t b, int32_t lastIndex, const uint8_t *exclude)
{
    if (lastIndex < 0) return -1;
    alignas(16) int32_t dist[256];
    allDistances(r, g, b, dist);
    const int32_t last = std::min(lastIndex, 255);
    int32_t       result = 0;
    const int32_t best = smallestEligible(dist, last, exclude, &result);
    if (best == INT32_MAX) return -1;   // everything excluded

    int32_t const limit = 1 + std::min({wGreen(boundaryDistance[g & 7]), wBlue(boundaryDistance[b & 7]),
                                        wRed(boundaryDistance[r & 7])});
    if (best >= limit) return result;
    // Equally near colours after the first: the walk may meet one of them earlier.
    int32_t const c = cellOf(r, g, b);
    int32_t rank = -1;
    // Past last every distance is INT32_MAX, never the best.
    for (int32_t m = nextAtDistance(dist, best, result + 1); m < 256; m = nextAtDistance(dist, best, m + 1)) {
        if (rank < 0) rank = walkRank(result, c);
        int32_t const other = walkRank(m, c);
        if (other < rank) rank = other, result = m;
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
        } else if (int32_t s = firstSlotOf(key, std::min(cacheCount, uint32_t(kCacheSize))); s >= 0) {
            found = int32_t(cacheEntries[s] >> 24);
        }
        if (found >= 0 && uint32_t(found) <= uint32_t(lastIndex) && !excluded(exclude, found)) return found;
    }

    int32_t index = paletteFindClosestColor(r, g, b, lastIndex, exclude);
    // A failed search is not remembered: its -1 would read back as index 255.
    if (index >= 0) {
        const int32_t s = int32_t(cacheCount % kCacheSize);
        if (slotLinked[s]) unlinkSlot(s);   // the oldest answer goes
        cacheEntries[s] = key | uint32_t(index) << 24;
        linkSlot(s);
        cacheCount++;
    }
    return index;
}

void paletteFlushClosestColor(void)
{
    cacheCount = 0;
    memset(cacheEntries, 0, sizeof cacheEntries);
    memset(bucketHead, 0, sizeof bucketHead);
    memset(slotLinked, 0, sizeof slotLinked);
}
