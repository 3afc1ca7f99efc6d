// json.h: JSON documents. A document owns a pool of value records and an arena of strings;
// values form a tree through parent, neighbour and child links. Text is read into a tree and
// written back compact or indented; the tree can be built, queried and checked.
#pragma once
#include <cstdint>

enum JsonKind : uint32_t {
    JSON_NULL = 0,
    JSON_BOOL = 1,
    JSON_STRING = 2,
    JSON_NUMBER = 3,
    JSON_ARRAY = 4,
    JSON_OBJECT = 5,
};

// Arrays and objects nested deeper than this fail to parse; deeper trees built by hand are
// written and deleted without recursion, and the tree check reports them.
enum { JSON_MAXDEPTH = 1000 };

struct JsonValue {
    JsonValue *parent;
    JsonValue *previous;
    JsonValue *next;
    char      *key;    // members of objects only, in the document's arena
    uint32_t   kind;   // JsonKind
    union {
        bool   flag;
        char  *string;   // UTF-8, in the document's arena
        double number;
        struct {
            JsonValue *first;
            JsonValue *last;
        } children;
    } u;
};

struct JsonBlock;
struct JsonChunk;

struct JsonDocument {
    void      *userData;         // the caller's, never used here
    int32_t    valuesPerBlock;   // default 512
    int32_t    chunkSize;        // default 4096; also the first size of every written text
    JsonBlock *blocks;           // newest first
    JsonChunk *chunks;           // newest first
    JsonChunk *decodeChunk;      // the string being decoded, between parses none
    int32_t    decodeStart;
};

// --- documents -----------------------------------------------------------------------
JsonDocument *jsonDocumentCreate(int32_t valuesPerBlock, int32_t chunkSize, void *userData);
void          jsonDocumentReset(JsonDocument *doc);
void          jsonDocumentDestroy(JsonDocument *doc);

// --- reading -------------------------------------------------------------------------
JsonValue *jsonParse(JsonDocument *doc, const char *text);      // the root, or nullptr
int32_t    jsonValidate(JsonDocument *doc, const char *text);   // 1 for exactly one value, else 0

// --- writing: new NUL-terminated texts, released with jsonTextFree --------------------
char *jsonWrite(JsonDocument *doc, const JsonValue *value);
char *jsonWriteIndented(JsonDocument *doc, const JsonValue *value, const char *indent);
char *jsonQuoteString(JsonDocument *doc, const char *string);
void  jsonTextFree(char *text);

// --- building and editing ----------------------------------------------------------------
JsonValue *jsonNewNull(JsonDocument *doc);
JsonValue *jsonNewBool(JsonDocument *doc, bool flag);
JsonValue *jsonNewNumber(JsonDocument *doc, double number);
JsonValue *jsonNewString(JsonDocument *doc, const char *text);
JsonValue *jsonNewArray(JsonDocument *doc);
JsonValue *jsonNewObject(JsonDocument *doc);

void jsonArrayAppend(JsonValue *array, JsonValue *value);
void jsonArrayPrepend(JsonValue *array, JsonValue *value);
void jsonObjectAppend(JsonDocument *doc, JsonValue *object, const char *key, JsonValue *value);
void jsonObjectPrepend(JsonDocument *doc, JsonValue *object, const char *key, JsonValue *value);
void jsonDetach(JsonValue *value);
void jsonValueDelete(JsonDocument *doc, JsonValue *value);   // a value of another document is left alone

JsonValue *jsonAddBool(JsonDocument *doc, JsonValue *object, const char *key, bool flag);
JsonValue *jsonAddNumber(JsonDocument *doc, JsonValue *object, const char *key, double number);
JsonValue *jsonAddNumber(JsonDocument *doc, JsonValue *object, const char *key, float number);
JsonValue *jsonAddNumber(JsonDocument *doc, JsonValue *object, const char *key, int32_t number);
JsonValue *jsonAddString(JsonDocument *doc, JsonValue *object, const char *key, const char *text);
JsonValue *jsonAddArray(JsonDocument *doc, JsonValue *object, const char *key);
JsonValue *jsonAddObject(JsonDocument *doc, JsonValue *object, const char *key);
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const uint16_t *values, int32_t count);
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const int16_t *values, int32_t count);
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const uint32_t *values, int32_t count);
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const int32_t *values, int32_t count);
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const float *values, int32_t count);
JsonValue *jsonAddStringArray(JsonDocument *doc, JsonValue *object, const char *key, const char *const *strings,
                              int32_t count);

// --- queries -----------------------------------------------------------------------------
int32_t     jsonChildCount(const JsonValue *value);
JsonValue  *jsonFirstChild(const JsonValue *value);
JsonValue  *jsonElementAt(const JsonValue *array, int32_t index);
JsonValue  *jsonMember(const JsonValue *object, const char *key);
JsonValue  *jsonMemberNoCase(const JsonValue *object, const char *key);
bool        jsonGetBool(const JsonValue *object, const char *key, bool fallback);
const char *jsonGetString(const JsonValue *object, const char *key, const char *fallback);
double      jsonGetDouble(const JsonValue *object, const char *key, double fallback);
float       jsonGetFloat(const JsonValue *object, const char *key, float fallback);
int32_t     jsonGetInt(const JsonValue *object, const char *key, int32_t fallback);

// Stores the first count elements of the member named key (or of the value itself when key
// is nullptr); 1 when count elements were stored, 0 when fewer were there.
int32_t jsonReadNumberArray(uint16_t *out, int32_t count, const JsonValue *value, const char *key);
int32_t jsonReadNumberArray(int16_t *out, int32_t count, const JsonValue *value, const char *key);
int32_t jsonReadNumberArray(uint32_t *out, int32_t count, const JsonValue *value, const char *key);
int32_t jsonReadNumberArray(int32_t *out, int32_t count, const JsonValue *value, const char *key);
int32_t jsonReadNumberArray(float *out, int32_t count, const JsonValue *value, const char *key);

// 1 when the tree is sound; 0 with a description (at most 256 bytes) written to message.
int32_t jsonValueCheck(const JsonValue *value, char *message);

// Bytes of the valid UTF-8 character at s (at most `available` bytes looked at), 0 if invalid.
int32_t jsonUtf8Length(const uint8_t *s, int64_t available);
