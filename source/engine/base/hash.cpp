// hash.cpp: string- and integer-keyed hash tables (djb2 in its xor form).
#include "hash.h"

#include <cstdlib>
#include <cstring>

#include "log.h"

// Lowers only ASCII A–Z, so the same bytes always hash and compare alike. Bytes above 127 pass
// through unchanged.
static inline uint8_t asciiLower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

// Computes h = h*33 xor byte, wrapping mod 2^32. For "A" or "a": 5381*33 = 177573, and 177573 ^ 97
// = 177604.
uint32_t hash_nameNoCase(const char *name)
{
    uint32_t h = 5381;
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(name); *p; p++) h = (h * 33) ^ asciiLower(*p);
    return h;
}

// Lower-cased, so that a lookup ignoring case only has to search one chain.
static uint32_t hashName(const HashTable *t, const char *name) { return hash_nameNoCase(name) % uint32_t(t->size); }

// The loop stops at a's terminator or at the first mismatch. The last compare then holds only when
// both strings end at the same place. A shorter b stops the loop at its own terminator.
static bool namesEqualNoCase(const char *a, const char *b)
{
    const uint8_t *x = reinterpret_cast<const uint8_t *>(a), *y = reinterpret_cast<const uint8_t *>(b);
    for (; *x && asciiLower(*x) == asciiLower(*y); x++, y++) {}
    return asciiLower(*x) == asciiLower(*y);
}

// Frees any earlier buckets first, so a second init leaks nothing. t->size must be set and
// positive beforehand, because it is the modulus in hashName.
void hash_init(HashTable *t)
{
    hash_free(t);
    t->buckets = static_cast<HashEntry **>(xcalloc(size_t(t->size), sizeof(HashEntry *)));
}

// Returns at once when buckets is null, so it may run before init or twice.
void hash_free(HashTable *t)
{
    if (!t->buckets) return;
    for (int32_t i = 0; i < t->size; i++) {
        for (HashEntry *e = t->buckets[i], *next; e; e = next) {
            // The successor is read before e is freed.
            next = e->next;
            free(e->name);
            free(e);
        }
    }
    free(t->buckets);
    t->buckets = nullptr;
}

// buckets must exist, since nothing here checks for null. The duplicate test is exact, so "Name"
// and "name" get two entries in one bucket. With replace zero, an existing value stays as it was.
void hash_add(HashTable *t, const char *name, int32_t value, int32_t replace)
{
    HashEntry **link = &t->buckets[hashName(t, name)];
    // link points at the pointer to rewrite, so an empty bucket and a chain's tail are appended to
    // the same way.
    for (; *link; link = &(*link)->next) {
        if (strcmp((*link)->name, name) == 0) {
            if (replace) (*link)->value = value;
            return;
        }
    }
    // The entry owns a copy of name. An allocation failure ends the process.
    HashEntry *e = static_cast<HashEntry *>(xmalloc(sizeof(HashEntry)));
    e->name = xstrdup(name);
    e->value = value;
    e->next = nullptr;
    *link = e;
}

// Returns the first entry, in chain order, whose name matches ignoring case. Since hash_add
// appends, the earliest added case variant wins. A stored -1 looks the same as absent.
int32_t hash_find(const HashTable *t, const char *name)
{
    if (!t->buckets) return -1;
    for (const HashEntry *e = t->buckets[hashName(t, name)]; e; e = e->next)
        if (namesEqualNoCase(e->name, name)) return e->value;
    return -1;
}

int32_t hash_findcase(const HashTable *t, const char *name)
{
    if (!t->buckets) return -1;
    for (const HashEntry *e = t->buckets[hashName(t, name)]; e; e = e->next)
        if (strcmp(e->name, name) == 0) return e->value;
    return -1;
}

// Removes only the first exact-case match, by pointing its predecessor's link past it.
void hash_delete(HashTable *t, const char *name)
{
    if (!t->buckets) return;
    for (HashEntry **link = &t->buckets[hashName(t, name)]; *link; link = &(*link)->next) {
        HashEntry *e = *link;
        if (strcmp(e->name, name) == 0) {
            *link = e->next;
            free(e->name);
            free(e);
            return;
        }
    }
}

// Visits in bucket order, then chain order, not in the order names were added.
void hash_loop(const HashTable *t, void (*function)(const char *name, int32_t value))
{
    if (!t->buckets) return;
    for (int32_t i = 0; i < t->size; i++)
        for (const HashEntry *e = t->buckets[i]; e; e = e->next) function(e->name, e->value);
}

// The key's four bytes in memory order, least significant first.
static uint32_t hashKey(const IntHashTable *t, int32_t key)
{
    // Runs the same step over the four bytes. For key 1: 5381*33 ^ 1 = 177572, and the three zero
    // bytes only multiply, giving 2086437668 mod 2^32 before % size. The uint32_t cast keeps the
    // shifts of negative keys logical.
    uint32_t h = 5381;
    for (int32_t i = 0; i < 4; i++) h = (h * 33) ^ ((uint32_t(key) >> (i * 8)) & 0xFF);
    return h % uint32_t(t->size);
}

void inthash_init(IntHashTable *t)
{
    inthash_free(t);
    // calloc zeroes every bucket, so each next is null, meaning free.
    t->items = static_cast<IntHashEntry *>(xcalloc(size_t(t->size), sizeof(IntHashEntry)));
}

void inthash_free(IntHashTable *t)
{
    // free(nullptr) does nothing, so an uninitialized or already freed table passes.
    free(t->items);
    t->items = nullptr;
}

void inthash_add(IntHashTable *t, int32_t key, int32_t value, int32_t replace)
{
    IntHashEntry *const home = &t->items[hashKey(t, key)];
    // A free home bucket becomes a one-entry chain; its self-link marks the end.
    if (!home->next) {
        home->key = key;
        home->value = value;
        home->next = home;
        return;
    }

    // The chain from the home bucket may run through other keys' chains.
    IntHashEntry *last = home;
    // Walks to the chain's end, checking every key on the way, since foreign keys can sit in the
    // chain.
    for (;;) {
        if (last->key == key) {
            if (replace) last->value = value;
            return;
        }
        if (last->next == last) break;
        last = last->next;
    }

    IntHashEntry *const end = t->items + t->size;
    // Probes linearly from the bucket after the chain's end, wrapping to the start. With size 4
    // and last at 3, it tries 0, 1, 2, then reaches 3 again and stops fatally.
    IntHashEntry *slot = last + 1 == end ? t->items : last + 1;
    while (slot->next) {
        if (slot == last) fatal_exit("inthash_add(): table full!\n", "source/engine/base/hash");
        slot = slot + 1 == end ? t->items : slot + 1;
    }

    slot->key = key;
    slot->value = value;
    slot->next = slot;
    last->next = slot;
}

int32_t inthash_find(const IntHashTable *t, int32_t key)
{
    if (!t->items) return -1;
    const IntHashEntry *e = &t->items[hashKey(t, key)];
    // The chain can hold keys with other home buckets, so each key is compared. A stored -1 looks
    // the same as absent.
    if (!e->next) return -1;
    for (;;) {
        if (e->key == key) return e->value;
        if (e->next == e) return -1;
        e = e->next;
    }
}

// Keys chained behind the removed one may have their home bucket anywhere on the
// rest of the chain, even in the removed bucket itself. So the rest of the chain is
// taken out whole and its keys added again, which leaves every chain intact.
void inthash_delete(IntHashTable *t, int32_t key)
{
    if (!t->items) return;
    IntHashEntry *e = &t->items[hashKey(t, key)], *prev = nullptr;
    if (!e->next) return;
    while (e->key != key) {
        if (e->next == e) return;
        prev = e;
        e = e->next;
    }
    // The entry before the removed one now ends the chain.
    if (prev) prev->next = prev;

    int32_t count = 0;
    for (IntHashEntry *p = e; p->next != p; p = p->next) count++;
    struct KeyValue { int32_t key, value; };
    // No allocation is made when the removed entry was the chain's end.
    KeyValue *rest = count ? static_cast<KeyValue *>(xmalloc(sizeof(KeyValue) * size_t(count))) : nullptr;

    int32_t n = 0;
    // Frees every bucket from the removed one to the end, saving all but the removed entry.
    for (IntHashEntry *p = e;;) {
        IntHashEntry *const next = p->next;
        if (p != e) rest[n++] = {p->key, p->value};
        p->key = p->value = 0;
        p->next = nullptr;
        if (next == p) break;
        p = next;
    }
    // Each saved key is added again from its own home, possibly into a bucket just freed. The keys
    // are distinct, so replace 0 drops nothing. For chain 2→5→7 with the key at 5 removed: 2 ends
    // the chain, and the key from 7 is re-added.
    for (int32_t i = 0; i < n; i++) inthash_add(t, rest[i].key, rest[i].value, 0);
    free(rest);
}

void inthash_loop(const IntHashTable *t, void (*function)(int32_t key, int32_t value))
{
    if (!t->items) return;
    // Free buckets are passed too, each as key 0 and value 0, since init zeroes them and delete
    // clears what it frees.
    for (int32_t i = 0; i < t->size; i++) function(t->items[i].key, t->items[i].value);
}
