#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "hash.h"

namespace {

std::vector<std::pair<std::string, int32_t>> visitedNames;
void visitName(const char *name, int32_t value) { visitedNames.emplace_back(name, value); }

std::vector<std::pair<int32_t, int32_t>> visitedKeys;
void visitKey(int32_t key, int32_t value) { visitedKeys.emplace_back(key, value); }

TEST(HashTable, CaseRules)
{
    for (int32_t size : {1, 256}) {
        HashTable t = {size, nullptr};
        hash_init(&t);
        hash_add(&t, "Fov", 1, 0);
        hash_add(&t, "fov", 2, 0);
        EXPECT_EQ(hash_find(&t, "FOV"), 1) << "the first added wins ignoring case";
        EXPECT_EQ(hash_find(&t, "fov"), 1);
        EXPECT_EQ(hash_findcase(&t, "fov"), 2);
        EXPECT_EQ(hash_findcase(&t, "Fov"), 1);
        EXPECT_EQ(hash_findcase(&t, "FOV"), -1);
        EXPECT_EQ(hash_find(&t, "fo"), -1);
        EXPECT_EQ(hash_find(&t, "fovv"), -1);

        hash_delete(&t, "FOV");   // exact names only
        EXPECT_EQ(hash_find(&t, "fov"), 1);
        hash_delete(&t, "Fov");
        EXPECT_EQ(hash_find(&t, "FOV"), 2);
        hash_free(&t);
        EXPECT_EQ(t.buckets, nullptr);
    }
}

TEST(HashTable, ReplaceFlag)
{
    HashTable t = {16, nullptr};
    hash_init(&t);
    hash_add(&t, "name", 7, 0);
    hash_add(&t, "name", 8, 0);
    EXPECT_EQ(hash_find(&t, "name"), 7);
    hash_add(&t, "name", 9, 1);
    EXPECT_EQ(hash_find(&t, "name"), 9);
    hash_add(&t, "NAME", 10, 1);   // a different name to add, not a replacement
    EXPECT_EQ(hash_findcase(&t, "name"), 9);
    EXPECT_EQ(hash_findcase(&t, "NAME"), 10);
    hash_free(&t);
}

// With one bucket every name collides: the chain keeps order through deletes.
TEST(HashTable, CollidingNamesChainInOrder)
{
    HashTable t = {1, nullptr};
    hash_free(&t);   // never initialised: nothing to do
    hash_init(&t);
    const char *kNames[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
    for (int32_t i = 0; i < 5; i++) hash_add(&t, kNames[i], i * 10, 0);
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(hash_find(&t, kNames[i]), i * 10) << kNames[i];

    hash_delete(&t, "gamma");
    hash_delete(&t, "alpha");
    hash_delete(&t, "missing");
    hash_add(&t, "alpha", 99, 0);
    visitedNames.clear();
    hash_loop(&t, visitName);
    EXPECT_EQ(visitedNames, (std::vector<std::pair<std::string, int32_t>>{
                                {"beta", 10}, {"delta", 30}, {"epsilon", 40}, {"alpha", 99}}));

    hash_init(&t);   // starts over empty
    EXPECT_EQ(hash_find(&t, "beta"), -1);
    hash_free(&t);
    hash_free(&t);
}

// The name hash written out plainly: start at 5381, then for every byte, lower-cased
// (ASCII letters only), multiply by 33 and xor the byte in, wrapping at 32 bits.
uint32_t referenceNameHash(const std::string &name)
{
    uint64_t h = 5381;
    for (unsigned char c : name) {
        unsigned const lower = (c >= 'A' && c <= 'Z') ? unsigned(c) + ('a' - 'A') : unsigned(c);
        h = ((h * 33) & 0xFFFFFFFFu) ^ lower;
    }
    return uint32_t(h);
}

TEST(HashTable, NameHashIsTheXorFormOverLowerCasedBytes)
{
    struct Case {
        const char *name;
        uint32_t    want;   // worked out by hand from the formula
    } const kCases[] = {
        {"", 5381u},
        {"a", 177604u},   // 5381 * 33 = 177573, xor 97
        {"A", 177604u},
        {"sv_cheats", 1853764599u},
        {"SV_Cheats", 1853764599u},
        {"@AZ[", 2088874629u},   // only A..Z fold: '@' and '[' stay
        {"`{", 5860894u},
        {"\xC4\xFF", 5857662u},   // high bytes count as 196 and 255, not negative
        {"\x80z", 5855679u},
        {"abcdefghijklmnopqrstuvwxyz0123456789", 3702345151u},   // wraps many times
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(hash_nameNoCase(c.name), c.want) << '"' << c.name << '"';
        EXPECT_EQ(referenceNameHash(c.name), c.want) << "reference, \"" << c.name << '"';
    }

    // Every single byte and every pair of a spread of bytes, against the reference.
    for (int32_t a = 1; a < 256; a++) {
        std::string const one(1, char(a));
        ASSERT_EQ(hash_nameNoCase(one.c_str()), referenceNameHash(one)) << a;
        for (int32_t b = 1; b < 256; b += 7) {
            std::string const two = {char(a), char(b)};
            ASSERT_EQ(hash_nameNoCase(two.c_str()), referenceNameHash(two)) << a << " " << b;
        }
    }
}

// The walk goes bucket by bucket from 0, each chain in the order added; so the order the
// names come out in shows the bucket each was filed in.
TEST(HashTable, LoopVisitsNamesInTheirBuckets)
{
    const char *const kNames[] = {"fov",         "sensitivity", "r_ambientlight", "Snd_NumVoices", "in_mouse",
                                  "cl_autoaim",  "hud_scale",   "VID_GAMMA",      "\xE9t\xE9",     "crosshair",
                                  "gamefunc_Fire", "osdtextmode", "s",            "S",             "",
                                  "mus_volume"};
    for (int32_t size : {256, 7, 64}) {
        HashTable t = {size, nullptr};
        hash_init(&t);
        std::vector<std::pair<uint32_t, std::pair<std::string, int32_t>>> expected;
        int32_t value = 0;
        for (const char *name : kNames) {
            hash_add(&t, name, value, 0);
            expected.push_back({referenceNameHash(name) % uint32_t(size), {name, value}});
            value++;
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        std::vector<std::pair<std::string, int32_t>> want;
        for (const auto &e : expected) want.push_back(e.second);
        visitedNames.clear();
        hash_loop(&t, visitName);
        EXPECT_EQ(visitedNames, want) << size << " buckets";
        // Found in the bucket of any spelling of its case.
        EXPECT_EQ(hash_find(&t, "VID_gamma"), 7);
        EXPECT_EQ(hash_find(&t, "SND_NUMVOICES"), 3);
        hash_free(&t);
    }
}

// The documented djb2-xor bucket of a key, to pick keys that collide on purpose.
int32_t homeOf(int32_t key, int32_t size)
{
    uint32_t h = 5381;
    for (int32_t i = 0; i < 4; i++) h = (h * 33) ^ ((uint32_t(key) >> (8 * i)) & 0xFF);
    return int32_t(h % uint32_t(size));
}

std::vector<int32_t> keysWithHome(int32_t home, int32_t size, int32_t count, int32_t from = 0)
{
    std::vector<int32_t> keys;
    for (int32_t k = from; int32_t(keys.size()) < count; k++)
        if (homeOf(k, size) == home) keys.push_back(k);
    return keys;
}

TEST(IntHashTable, CollisionsFillInProbeOrderAndStayFindable)
{
    IntHashTable t = {nullptr, 4};
    inthash_init(&t);
    int32_t const home = homeOf(1000, 4);
    std::vector<int32_t> const keys = keysWithHome(home, 4, 4, 1000);
    for (int32_t i = 0; i < 4; i++) inthash_add(&t, keys[i], i + 100, 0);
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(inthash_find(&t, keys[i]), i + 100);
    EXPECT_EQ(inthash_find(&t, keys[3] + 4), -1);

    visitedKeys.clear();
    inthash_loop(&t, visitKey);
    ASSERT_EQ(visitedKeys.size(), 4u);
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(visitedKeys[size_t((home + i) % 4)].first, keys[i]);

    inthash_add(&t, keys[2], 7, 0);
    EXPECT_EQ(inthash_find(&t, keys[2]), 102);
    inthash_add(&t, keys[2], 7, 1);
    EXPECT_EQ(inthash_find(&t, keys[2]), 7);

    // A key already present is only a replacement, even in a full table.
    inthash_add(&t, keys[0], 5, 1);
    EXPECT_EQ(inthash_find(&t, keys[0]), 5);

    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);   // wherever the report goes, the matcher sees it
            inthash_add(&t, 123456, 1, 0);
        },
        ::testing::ExitedWithCode(1), "inthash_add\\(\\): table full!.*source/engine/base/hash:[0-9]+ in inthash_add\\(\\)");
    inthash_free(&t);
    EXPECT_EQ(t.items, nullptr);
    inthash_free(&t);
}

// Coalesced chains: a key can live in another key's chain. Deleting must not strand it.
TEST(IntHashTable, DeleteKeepsChainedKeysFindable)
{
    int32_t const size = 8;
    for (int32_t victim = 0; victim < 3; victim++) {
        IntHashTable t = {nullptr, size};
        inthash_init(&t);
        std::vector<int32_t> const ab = keysWithHome(2, size, 2);   // A home, B into bucket 3
        int32_t const c = keysWithHome(3, size, 1)[0];              // home 3 is B's: chained behind it
        int32_t const d = keysWithHome(4, size, 1)[0];              // home 4 is C's
        std::vector<int32_t> const keys = {ab[0], ab[1], c, d};
        for (int32_t i = 0; i < 4; i++) inthash_add(&t, keys[i], i + 1, 0);

        inthash_delete(&t, keys[size_t(victim)]);
        for (int32_t i = 0; i < 4; i++)
            EXPECT_EQ(inthash_find(&t, keys[i]), i == victim ? -1 : i + 1) << "victim " << victim << " key " << i;

        // The freed bucket is usable again.
        inthash_add(&t, keys[size_t(victim)], 50, 0);
        for (int32_t i = 0; i < 4; i++) EXPECT_EQ(inthash_find(&t, keys[i]), i == victim ? 50 : i + 1);
        inthash_delete(&t, 999999);   // absent: nothing changes
        inthash_free(&t);
    }
}

// Random adds, deletes and replacements over a small colliding key range against a map.
TEST(IntHashTable, RandomOperationsMatchAMap)
{
    std::mt19937 rng(31337);
    IntHashTable t = {nullptr, 16};
    inthash_init(&t);
    std::map<int32_t, int32_t> model;
    for (int32_t step = 0; step < 20000; step++) {
        int32_t const key = int32_t(rng() % 48) - 8;
        int32_t const value = int32_t(rng() % 1000);
        if (rng() % 3) {
            bool const present = model.count(key) != 0;
            if (!present && model.size() == 16) continue;
            int32_t const replace = int32_t(rng() & 1);
            inthash_add(&t, key, value, replace);
            if (!present || replace) model[key] = value;
        } else {
            inthash_delete(&t, key);
            model.erase(key);
        }
        for (int32_t k = -8; k < 40; k++) {
            auto it = model.find(k);
            ASSERT_EQ(inthash_find(&t, k), it == model.end() ? -1 : it->second) << "step " << step << " key " << k;
        }
    }
    inthash_free(&t);
}

} // namespace
