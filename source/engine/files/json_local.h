// json_local.h: what the JSON modules share: the value pool and the string arena.
#pragma once
#include <cstdint>

#include "json.h"

struct JsonBlock {
    int32_t     freeCount;
    int32_t     capacity;
    JsonValue **freeStack;
    JsonValue  *records;
    JsonBlock  *next;
    JsonBlock  *previous;
};

struct JsonChunk {
    int32_t    used;
    int32_t    capacity;
    JsonChunk *next;
    JsonChunk *previous;
    char      *bytes() { return reinterpret_cast<char *>(this + 1); }
};

JsonValue *jsonValueNew(JsonDocument *doc, uint32_t kind);
char      *jsonArenaCopy(JsonDocument *doc, const char *text);
// Links value (detached first) as the first or last child of an array or object.
void       jsonLinkChild(JsonValue *parent, JsonValue *value, bool first);
JsonBlock *jsonBlockOf(const JsonDocument *doc, const JsonValue *value);

// Records handed out and not yet returned, over every document: the tree check's bound on
// any walk, so a cycle ends however long it is.
int64_t jsonLiveValues();
void    jsonLiveValuesReturned(int64_t count);
