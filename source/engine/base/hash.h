// hash.h: small string- and integer-keyed tables for the console's symbol and cvar
// lookups, the game's function names and the tile cache's report.
#pragma once
#include <cstdint>

struct HashEntry {
    char      *name;    // owned copy, case kept
    int32_t    value;
    HashEntry *next;    // next in the bucket's chain, null at the end
};

// Names hash lower-cased, so names that differ only in case share a bucket.
struct HashTable {
    int32_t     size;      // bucket count, set by the owner before hash_init
    HashEntry **buckets;   // null before hash_init and after hash_free
};

// The hash a name is filed under, lower-cased: names that differ only in case hash alike.
uint32_t hash_nameNoCase(const char *name);

void    hash_init(HashTable *t);
void    hash_add(HashTable *t, const char *name, int32_t value, int32_t replace);
int32_t hash_find(const HashTable *t, const char *name);       // ignoring case; -1 when absent
int32_t hash_findcase(const HashTable *t, const char *name);   // exact; -1 when absent
void    hash_delete(HashTable *t, const char *name);
void    hash_free(HashTable *t);
void    hash_loop(const HashTable *t, void (*function)(const char *name, int32_t value));

// One flat array of buckets with coalesced chains: colliding keys take free buckets
// of the same array. A null link marks a free bucket, a link to itself a chain's end.
struct IntHashEntry {
    int32_t       key;
    int32_t       value;
    IntHashEntry *next;
};

struct IntHashTable {
    IntHashEntry *items;   // null before inthash_init and after inthash_free
    int32_t       size;
};

void    inthash_init(IntHashTable *t);
void    inthash_add(IntHashTable *t, int32_t key, int32_t value, int32_t replace);   // a full table is fatal
int32_t inthash_find(const IntHashTable *t, int32_t key);   // -1 when absent
void    inthash_delete(IntHashTable *t, int32_t key);
void    inthash_loop(const IntHashTable *t, void (*function)(int32_t key, int32_t value));   // free buckets too
void    inthash_free(IntHashTable *t);
