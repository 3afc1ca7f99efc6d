// Closest-colour matching: the grid search and its fallback against a plain scan over
// random palettes, and the cache of recent answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>

#include "palette_closest.h"
#include "palette_test_util.h"

namespace {

class PaletteClosest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paletteSetClosestColorWeights(30, 59, 11);
        paletteInitClosestColorCells();
    }
    void use(const std::vector<uint8_t> &pal) { paletteFillClosestColorGrid(pal.data()); }
};

std::vector<uint8_t> randomPalette(std::mt19937 &rng, int spread)
{
    // Clustered colours make many queries fall through to the full scan, spread ones few.
    std::vector<uint8_t> p(768);
    const int centre = int(rng() % 256);
    for (auto &v : p) v = uint8_t(std::clamp(centre + int(rng() % (2 * spread + 1)) - spread, 0, 255));
    return p;
}

// The grid may settle a tie on another index than the plain scan, so the answer must be
// eligible and exactly as near; with a single nearest colour it must be that colour.
void expectNearest(const std::vector<uint8_t> &pal, int r, int g, int b, int last, const uint8_t *ex, int got)
{
    const int want = bruteClosest(pal.data(), r, g, b, last, ex);
    ASSERT_EQ(got < 0, want < 0) << r << "," << g << "," << b;
    if (want < 0) return;
    ASSERT_LE(got, last);
    if (ex) {
        ASSERT_FALSE(ex[got >> 3] & (1 << (got & 7))) << got;
    }
    ASSERT_EQ(weightedDistance(pal.data(), got, r, g, b), weightedDistance(pal.data(), want, r, g, b))
        << r << "," << g << "," << b << " got " << got << " want " << want;
}

TEST_F(PaletteClosest, MatchesAPlainScanOverRandomPalettes)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 24; round++) {
        std::vector<uint8_t> pal = randomPalette(rng, round % 3 == 0 ? 12 : 128);
        use(pal);
        uint8_t exclude[32];
        for (auto &e : exclude) e = uint8_t(rng() & rng());   // about a quarter excluded
        const int lasts[] = {255, 254, 100, 0};
        for (int q = 0; q < 400; q++) {
            int r = int(rng() % 256), g = int(rng() % 256), b = int(rng() % 256);
            if (q % 4 == 0) {   // exactly a palette colour
                int m = int(rng() % 256);
                r = pal[size_t(m * 3)], g = pal[size_t(m * 3 + 1)], b = pal[size_t(m * 3 + 2)];
            }
            const int      last = lasts[q % 4];
            const uint8_t *ex = (q & 1) ? exclude : nullptr;
            expectNearest(pal, r, g, b, last, ex, paletteFindClosestColor(r, g, b, last, ex));
        }
        // The cache: the same queries asked twice, with the same limits, give the same answers.
        paletteFlushClosestColor();
        std::vector<std::array<int, 4>> asked;
        for (int q = 0; q < 5000; q++) {
            int r = int(rng() % 16) * 17, g = int(rng() % 16) * 17, b = int(rng() % 8) * 36;
            int got = paletteGetClosestColor(r, g, b, 254, nullptr);
            asked.push_back({r, g, b, got});
            expectNearest(pal, r, g, b, 254, nullptr, got);
        }
        for (const auto &a : asked)
            ASSERT_EQ(paletteGetClosestColor(a[0], a[1], a[2], 254, nullptr), a[3]);
    }
}

// The cell walk as the search rules state it: the 27 cells around the query's in the
// order of the offset list, walked from its last entry (the own cell) down, each cell's
// colours by rising index, accepting only what is nearer than the distance to the cell's
// nearest face; then the full scan by rising index. Equally near colours: the first met.
int32_t cellWalkClosest(const std::vector<uint8_t> &pal, int32_t r, int32_t g, int32_t b, int32_t last,
                        const uint8_t *ex)
{
    auto cell = [](int32_t cr, int32_t cg, int32_t cb) { return (cr >> 3) * 1024 + (cg >> 3) * 32 + (cb >> 3); };
    auto eligible = [&](int32_t m) { return m <= last && !(ex && (ex[m >> 3] & (1 << (m & 7)))); };
    static const int32_t face[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    int32_t offsets[27];
    for (int32_t dr = -1; dr <= 1; dr++)
        for (int32_t dg = -1; dg <= 1; dg++)
            for (int32_t db = -1; db <= 1; db++) offsets[9 * (dr + 1) + 3 * (dg + 1) + (db + 1)] = dr * 1024 + dg * 32 + db;
    std::swap(offsets[13], offsets[26]);
    int32_t best = 1 + std::min({59 * face[g & 7] * face[g & 7], 11 * face[b & 7] * face[b & 7],
                                 30 * face[r & 7] * face[r & 7]});
    int32_t result = -1;
    int32_t const own = cell(r, g, b);
    for (int32_t p = 26; p >= 0; p--)
        for (int32_t m = 0; m < 256; m++) {
            if (cell(pal[size_t(m * 3)], pal[size_t(m * 3 + 1)], pal[size_t(m * 3 + 2)]) != own + offsets[p]) continue;
            int32_t const d = weightedDistance(pal.data(), m, r, g, b);
            if (eligible(m) && d < best) best = d, result = m;
        }
    if (result >= 0 || last < 0) return result;
    return bruteClosest(pal.data(), r, g, b, last, ex);
}

// Palettes full of repeated and mirrored colours, so that equally near colours sit in
// different cells: the answer is the very index the cell walk gives.
TEST_F(PaletteClosest, EquallyNearColoursResolveAsTheCellWalkDoes)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 30; round++) {
        std::vector<uint8_t> pal(768);
        const int base = 16 + int(rng() % 224);
        for (int m = 0; m < 256; m++) {
            // Colours placed symmetrically about a centre, a few units out on each axis.
            const int k = int(rng() % 3), step = int(rng() % 12) * (rng() % 2 ? 1 : -1);
            for (int c = 0; c < 3; c++) pal[size_t(m * 3 + c)] = uint8_t(std::clamp(base + (c == k ? step : 0), 0, 255));
            if (m > 0 && rng() % 4 == 0) memcpy(&pal[size_t(m * 3)], &pal[size_t((rng() % m) * 3)], 3);
        }
        use(pal);
        uint8_t exclude[32];
        for (auto &e : exclude) e = uint8_t(rng() & rng() & rng());
        for (int q = 0; q < 300; q++) {
            const int r = std::clamp(base + int(rng() % 21) - 10, 0, 255), g = std::clamp(base + int(rng() % 21) - 10, 0, 255),
                      b = std::clamp(base + int(rng() % 21) - 10, 0, 255);
            const int last = q % 3 == 0 ? 255 : int(rng() % 256) - 1;
            const uint8_t *ex = q % 2 ? exclude : nullptr;
            ASSERT_EQ(paletteFindClosestColor(r, g, b, last, ex), cellWalkClosest(pal, r, g, b, last, ex))
                << "round " << round << " query " << r << "," << g << "," << b << " last " << last;
        }
    }
}

TEST_F(PaletteClosest, EdgeCases)
{
    std::vector<uint8_t> pal(768, 0);
    for (int i = 0; i < 256; i++) pal[size_t(i * 3)] = uint8_t(i);   // (i, 0, 0)
    pal[10 * 3] = 200;   // index 10 repeats the colour of index 200
    const uint8_t white[3] = {255, 255, 255};
    memcpy(&pal[255 * 3], white, 3);
    use(pal);

    // A palette colour finds its lowest index.
    EXPECT_EQ(paletteFindClosestColor(200, 0, 0, 255, nullptr), 10);
    // Last index 254 never gives 255, even for its exact colour.
    EXPECT_EQ(paletteFindClosestColor(255, 255, 255, 255, nullptr), 255);
    EXPECT_NE(paletteFindClosestColor(255, 255, 255, 254, nullptr), 255);
    // Excluded indices are never returned.
    uint8_t ex[32] = {};
    ex[10 >> 3] |= 1 << (10 & 7);
    EXPECT_EQ(paletteFindClosestColor(200, 0, 0, 255, ex), 200);
    // A negative last index gives -1.
    EXPECT_EQ(paletteFindClosestColor(3, 3, 3, -1, nullptr), -1);

    // (4, 4, 4) lies mid-cell: the grid accepts only distances below 177, so a nearest colour
    // at distance 30*16 + 59*16 + 11*16 = 1600 is found by the full scan.
    std::vector<uint8_t> far(768, 0);
    for (int i = 0; i < 256; i++) far[size_t(i * 3)] = far[size_t(i * 3 + 1)] = far[size_t(i * 3 + 2)] = 200;
    far[77 * 3] = far[77 * 3 + 1] = far[77 * 3 + 2] = 8;
    use(far);
    EXPECT_EQ(paletteFindClosestColor(4, 4, 4, 255, nullptr), 77);
    // Two colours at distance 206, above that limit: the full scan decides, so the lower
    // index wins although the grid would have met the other one first, in the query's cell.
    const uint8_t below[3] = {3, 4, 8}, inCell[3] = {3, 4, 0};
    memcpy(&far[1 * 3], below, 3);
    memcpy(&far[2 * 3], inCell, 3);
    use(far);
    EXPECT_EQ(paletteFindClosestColor(4, 4, 4, 255, nullptr), 1);
}

// Two equally near colours, the lower index in a cell the walk reaches later: below the
// acceptance limit the walk's first colour wins, at or above it the lowest index does.
// The limit is 1 + the smallest of the three channels' distances to the nearest cell face.
TEST_F(PaletteClosest, TheAcceptanceLimitDecidesBetweenEquallyNearColours)
{
    struct Case {
        const char *what;
        int32_t     r, g, b;
        uint8_t     later[3], first[3];   // index 1 and index 2
        int32_t     distance, want;
    };
    const Case cases[] = {
        // Blue 13 lies 3 from the face at 16: limit 1 + 11 * 9 = 100. Distance 99 is accepted,
        // so the colour of the query's own cell, met first, wins.
        {"one below the limit", 12, 12, 13, {12, 12, 16}, {12, 12, 10}, 99, 2},
        // Green 15 lies 1 from the face at 16: limit 1 + 59 = 60. Distance 70 (59 + 11, the
        // nearest a tie across two cells gets to it) is refused: the full scan's lowest index.
        {"just over the limit", 10, 15, 12, {10, 16, 13}, {10, 14, 11}, 70, 1},
        // On a face every channel's distance is 0: only an exact colour is accepted.
        {"on a cell face", 10, 10, 8, {10, 10, 7}, {10, 10, 9}, 11, 1},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> pal(768, 255);   // everything else far away
        memcpy(&pal[1 * 3], c.later, 3);
        memcpy(&pal[2 * 3], c.first, 3);
        use(pal);
        ASSERT_EQ(weightedDistance(pal.data(), 1, c.r, c.g, c.b), c.distance) << c.what;
        ASSERT_EQ(weightedDistance(pal.data(), 2, c.r, c.g, c.b), c.distance) << c.what;
        EXPECT_EQ(paletteFindClosestColor(c.r, c.g, c.b, 255, nullptr), c.want) << c.what;
        EXPECT_EQ(cellWalkClosest(pal, c.r, c.g, c.b, 255, nullptr), c.want) << c.what;
        paletteFlushClosestColor();
        EXPECT_EQ(paletteGetClosestColor(c.r, c.g, c.b, 254, nullptr), c.want) << c.what;
    }
}

// The acceptance limit is 1 + the least of 30, 59 and 11 times the square of each channel's
// entry in {0, 1, 2, 3, 4, 3, 2, 1}, by the channel's position in its cell. Each case puts two
// equally near colours on either side of a cell face, the lower index outside the query's cell:
// under the limit the walk meets the colour of the query's own cell first and keeps it, at or
// past it the full scan takes the lower index. With red and green mid-cell (limits 481 and 945)
// the blue position sets the limit. A tie just past the limit holds each entry against a larger
// value; a tie just inside it against a smaller one. From positions 1 to 3 the nearest face out
// of the cell is the one below, one further than the entry, so no blue tie across cells comes
// under their limit: there a red or green face carries the tie, nearer than the entry's limit
// and at or past any smaller entry's.
TEST_F(PaletteClosest, EveryPositionInACellSetsItsLimit)
{
    struct Case {
        int32_t r, g, b;
        int32_t inCell[3];   // index 2, in the query's cell: offsets from the query
        int32_t other[3];    // index 1, in another cell
        int32_t distance, want;
    };
    const Case cases[] = {
        // Past the limit: the lower index.
        {100, 100, 96, {0, 0, +1}, {0, 0, -1}, 11, 1},        // position 0, limit 1
        {100, 100, 97, {0, 0, +2}, {0, 0, -2}, 44, 1},        // 1: limit 12
        {100, 100, 98, {0, 0, +3}, {0, 0, -3}, 99, 1},        // 2: limit 45
        {100, 100, 99, {0, 0, +4}, {0, 0, -4}, 176, 1},       // 3: limit 100
        {100, 100, 100, {-1, 0, -4}, {-1, 0, +4}, 206, 1},    // 4: limit 177
        {100, 100, 101, {-1, 0, -3}, {-1, 0, +3}, 129, 1},    // 5: limit 100
        {100, 100, 102, {-1, 0, -2}, {-1, 0, +2}, 74, 1},     // 6: limit 45
        {100, 100, 103, {-1, 0, -1}, {-1, 0, +1}, 41, 1},     // 7: limit 12
        // One below the limit: the walk's first colour.
        {100, 100, 100, {0, 0, -4}, {0, 0, +4}, 176, 2},
        {100, 100, 101, {0, 0, -3}, {0, 0, +3}, 99, 2},
        {100, 100, 102, {0, 0, -2}, {0, 0, +2}, 44, 2},
        {100, 100, 103, {0, 0, -1}, {0, 0, +1}, 11, 2},
        // Red at position 1 (30) above blue at 7 (11): limit 12, a tie at 11 across blue's face.
        {97, 100, 103, {0, 0, -1}, {0, 0, +1}, 11, 2},
        // Blue at position 2 (44) above red at 7 (30): limit 31, a tie at 30 across red's face.
        {103, 100, 98, {-1, 0, 0}, {+1, 0, 0}, 30, 2},
        // Blue at position 3 (99) above green at 7 (59): limit 60, a tie at 59 across green's.
        {100, 103, 99, {0, -1, 0}, {0, +1, 0}, 59, 2},
    };
    for (const Case &c : cases) {
        const int32_t q[3] = {c.r, c.g, c.b};
        const std::string what = "query " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
                                 " distance " + std::to_string(c.distance);
        std::vector<uint8_t> pal(768, 255);   // everything else far away
        for (int k = 0; k < 3; k++) {
            pal[size_t(1 * 3 + k)] = uint8_t(q[k] + c.other[k]);
            pal[size_t(2 * 3 + k)] = uint8_t(q[k] + c.inCell[k]);
        }
        auto sameCell = [&](int m) {
            return pal[size_t(m * 3)] >> 3 == c.r >> 3 && pal[size_t(m * 3 + 1)] >> 3 == c.g >> 3 &&
                   pal[size_t(m * 3 + 2)] >> 3 == c.b >> 3;
        };
        ASSERT_TRUE(sameCell(2)) << what;
        ASSERT_FALSE(sameCell(1)) << what;
        use(pal);
        ASSERT_EQ(weightedDistance(pal.data(), 1, c.r, c.g, c.b), c.distance) << what;
        ASSERT_EQ(weightedDistance(pal.data(), 2, c.r, c.g, c.b), c.distance) << what;
        EXPECT_EQ(cellWalkClosest(pal, c.r, c.g, c.b, 255, nullptr), c.want) << what;
        EXPECT_EQ(paletteFindClosestColor(c.r, c.g, c.b, 255, nullptr), c.want) << what;
        EXPECT_EQ(paletteGetClosestColor(c.r, c.g, c.b, 254, nullptr), c.want) << what;
    }
}

TEST_F(PaletteClosest, CacheRespectsLimitsAndFlushes)
{
    std::vector<uint8_t> pal(768, 0);
    for (int i = 0; i < 256; i++) pal[size_t(i * 3 + 1)] = uint8_t(i);   // (0, i, 0)
    use(pal);

    // Found for last index 255 as 255: not reused for last index 254.
    EXPECT_EQ(paletteGetClosestColor(0, 255, 0, 255, nullptr), 255);
    EXPECT_EQ(paletteGetClosestColor(0, 255, 0, 254, nullptr), 254);
    // Both are now cached; the first entry found (the newest) decides when it fits.
    EXPECT_EQ(paletteGetClosestColor(0, 255, 0, 255, nullptr), 254);
    // An excluded cached index is searched again.
    uint8_t ex[32] = {};
    ex[254 >> 3] |= 1 << (254 & 7);
    EXPECT_EQ(paletteGetClosestColor(0, 255, 0, 254, ex), 253);

    // After a refill or a flush no earlier answer is returned.
    std::vector<uint8_t> moved = pal;
    moved[40 * 3 + 1] = 0;
    moved[40 * 3] = 255;
    EXPECT_EQ(paletteGetClosestColor(255, 0, 0, 255, nullptr), bruteClosest(pal.data(), 255, 0, 0, 255, nullptr));
    use(moved);
    EXPECT_EQ(paletteGetClosestColor(255, 0, 0, 255, nullptr), 40);
    paletteFlushClosestColor();
    EXPECT_EQ(paletteGetClosestColor(0, 255, 0, 255, nullptr), 255);

    // The ring holds 4096 answers. An answer found under last index 0 is reused while it is
    // held, and forgotten once 4096 newer answers overwrote it.
    paletteFlushClosestColor();
    EXPECT_EQ(paletteGetClosestColor(0, 200, 0, 0, nullptr), 0);
    for (int i = 1; i < 4096; i++) paletteGetClosestColor(i & 255, 0, 1 + (i >> 8), 255, nullptr);
    EXPECT_EQ(paletteGetClosestColor(0, 200, 0, 255, nullptr), 0);
    paletteGetClosestColor(9, 9, 9, 255, nullptr);
    EXPECT_EQ(paletteGetClosestColor(0, 200, 0, 255, nullptr), 200);
}

// The cache as the rules state it: a ring of 4096 answers, the newest entry looked at first,
// then the ring scanned from slot 0; the first entry found decides, and when it does not fit
// the limits (the index compared unsigned with the last index) a new search runs and is
// appended.
struct RingReference {
    std::vector<uint32_t> entries = std::vector<uint32_t>(4096, 0);
    uint32_t              count = 0;

    void flush()
    {
        count = 0;
        std::fill(entries.begin(), entries.end(), 0u);
    }
    int32_t get(int32_t r, int32_t g, int32_t b, int32_t last, const uint8_t *ex)
    {
        const uint32_t key = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
        if (count > 0) {
            int32_t        found = -1;
            const uint32_t newest = entries[(count - 1) % 4096];
            if ((newest & 0xFFFFFF) == key) found = int32_t(newest >> 24);
            for (uint32_t i = 0; found < 0 && i < std::min(count, 4096u); i++)
                if ((entries[i] & 0xFFFFFF) == key) found = int32_t(entries[i] >> 24);
            if (found >= 0 && uint32_t(found) <= uint32_t(last) && !(ex && (ex[found >> 3] & (1 << (found & 7))))) return found;
        }
        const int32_t index = paletteFindClosestColor(r, g, b, last, ex);
        if (index >= 0) entries[count++ % 4096] = key | uint32_t(index) << 24;
        return index;
    }
};

// Few distinct colours asked under changing limits and exclusions, so that the ring holds
// several answers for one colour, wraps many times and is flushed now and then; palettes with
// repeated colours, so that answers tie.
TEST_F(PaletteClosest, CacheAnswersAsTheRingScanDoes)
{
    std::mt19937 rng(4242);
    for (int round = 0; round < 6; round++) {
        std::vector<uint8_t> pal = randomPalette(rng, round % 2 ? 20 : 128);
        for (int m = 1; m < 256; m++)
            if (rng() % 3 == 0) memcpy(&pal[size_t(m * 3)], &pal[size_t((rng() % m) * 3)], 3);
        use(pal);
        RingReference ring;
        uint8_t       sets[2][32];
        for (auto &set : sets)
            for (auto &e : set) e = uint8_t(rng() & rng());
        std::vector<std::array<int32_t, 3>> colours(200 + 400 * (round % 3));
        for (auto &c : colours) {
            const int m = int(rng() % 256);   // mostly palette colours or near them
            for (int k = 0; k < 3; k++)
                c[size_t(k)] = std::clamp(int(pal[size_t(m * 3 + k)]) + int(rng() % 9) - 4, 0, 255);
        }
        for (int q = 0; q < 30000; q++) {
            if (rng() % 8000 == 0) {
                ring.flush();
                paletteFlushClosestColor();
            }
            const auto    &c = colours[rng() % colours.size()];
            const int32_t  lasts[] = {255, 255, 254, -1, int32_t(rng() % 256)};
            const int32_t  last = lasts[rng() % 5];
            const uint32_t pick = rng() % 4;
            const uint8_t *ex = pick < 2 ? nullptr : sets[pick - 2];
            ASSERT_EQ(paletteGetClosestColor(c[0], c[1], c[2], last, ex), ring.get(c[0], c[1], c[2], last, ex))
                << "round " << round << " query " << q;
        }
    }
}

// Colours crafted so that their keys (r | g << 8 | b << 16) share one bucket of the cache's hash
// (the key times 2654435761, top 13 bits; 2046 colours do), asked again and again under changing
// limits and exclusions, so that one chain holds nearly every slot of the ring, slots are
// replaced in it as the ring wraps, and look-ups go past the chain's walk to the scan of the
// ring. The answers are those of the ring scanned slot by slot, and a colour's first answer is
// the nearest.
TEST_F(PaletteClosest, ColoursSharingOneHashBucketAnswerAsTheRingScanDoes)
{
    std::vector<uint32_t> keys;
    for (uint32_t key = 0; key < (1u << 24); key++)
        if (((key * 2654435761u) >> 19) == 0x0ABC) keys.push_back(key);
    ASSERT_EQ(keys.size(), 2046u);
    std::mt19937         rng(99);
    std::vector<uint8_t> pal = randomPalette(rng, 128);
    for (int m = 1; m < 256; m++)
        if (rng() % 3 == 0) memcpy(&pal[size_t(m * 3)], &pal[size_t((rng() % m) * 3)], 3);
    use(pal);
    RingReference ring;
    uint8_t       exclude[32];
    for (auto &e : exclude) e = uint8_t(rng() & rng());
    auto ask = [&](uint32_t key, int32_t last, const uint8_t *ex) {
        const int32_t r = int32_t(key & 255), g = int32_t(key >> 8 & 255), b = int32_t(key >> 16);
        const int32_t got = paletteGetClosestColor(r, g, b, last, ex);
        EXPECT_EQ(got, ring.get(r, g, b, last, ex)) << r << "," << g << "," << b << " last " << last;
        return got;
    };
    // Each colour once: every answer is a new search, the nearest colour.
    for (size_t i = 0; i < keys.size(); i++) {
        const uint32_t key = keys[i];
        expectNearest(pal, int32_t(key & 255), int32_t(key >> 8 & 255), int32_t(key >> 16), 254, nullptr, ask(key, 254, nullptr));
    }
    // Then again in any order, under limits that make some cached answers unusable (the oldest
    // colours more often: the look-ups that walk a chain furthest).
    for (int32_t q = 0; q < 40000 && !HasFailure(); q++) {
        const uint32_t key = keys[rng() % 3 ? rng() % 64 : rng() % keys.size()];
        const int32_t  lasts[] = {255, 254, 254, int32_t(rng() % 256)};
        ask(key, lasts[rng() % 4], rng() % 4 ? nullptr : exclude);
    }
}

} // namespace
