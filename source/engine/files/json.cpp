// json.cpp: JSON documents: the value pool, the string arena and the reader.
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "json_local.h"
#include "log.h"

namespace {

// Counts the values handed out across all documents: jsonValueNew adds one, jsonDocumentReset and
// jsonDocumentDestroy subtract each block's capacity minus freeCount, and jsonLiveValuesReturned
// subtracts a count given by the caller.
std::atomic<int64_t> liveValues{0};

// Rounds n up to a multiple of to and narrows the result to int32_t; for example 500 rounded to 16
// gives 512, and 513 gives 528.
int32_t roundUp(int64_t n, int32_t to) { return int32_t((n + to - 1) / to * to); }

JsonBlock *newBlock(JsonDocument *doc)
{
    // One allocation holds the header, then capacity free-stack pointers, then capacity records;
    // freeStack starts just past the header and records just past the stack.
    const int32_t capacity = roundUp(doc->valuesPerBlock, 16);
    auto *block = static_cast<JsonBlock *>(
        xmalloc(sizeof(JsonBlock) + size_t(capacity) * (sizeof(JsonValue *) + sizeof(JsonValue))));
    block->capacity = capacity;
    block->freeStack = reinterpret_cast<JsonValue **>(block + 1);
    block->records = reinterpret_cast<JsonValue *>(block->freeStack + capacity);
    block->freeCount = capacity;
    // The top of the stack is the first record, so records are handed out in order.
    for (int32_t i = 0; i < capacity; i++) block->freeStack[i] = &block->records[capacity - 1 - i];
    block->previous = nullptr;
    // The new block goes to the head of the list, so jsonValueNew looks at it first.
    block->next = doc->blocks;
    if (doc->blocks) doc->blocks->previous = block;
    doc->blocks = block;
    return block;
}

JsonChunk *newChunk(JsonDocument *doc, int64_t capacity)
{
    // The string bytes follow the header in the same allocation, with capacity rounded up to a
    // multiple of 8.
    const int32_t rounded = roundUp(capacity, 8);
    auto *chunk = static_cast<JsonChunk *>(xmalloc(sizeof(JsonChunk) + size_t(rounded)));
    chunk->used = 0;
    chunk->capacity = rounded;
    chunk->previous = nullptr;
    chunk->next = doc->chunks;
    if (doc->chunks) doc->chunks->previous = chunk;
    doc->chunks = chunk;
    return chunk;
}

// Only detaches the chunk from the document's list; the caller still owns and frees it.
void unlinkChunk(JsonDocument *doc, JsonChunk *chunk)
{
    if (chunk->previous) chunk->previous->next = chunk->next;
    else doc->chunks = chunk->next;
    if (chunk->next) chunk->next->previous = chunk->previous;
}

// Numbers are read in the "C" locale whatever the program's locale is.
locale_t cLocale()
{
    // Made once on the first call and shared by every reader afterwards.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int32_t hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point as 1 to 4 UTF-8 bytes; for example 0xE9 gives 0xC3 0xA9.
int32_t putUtf8(uint32_t cp, char *out)
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// The reader. With Build false it only checks the grammar (jsonValidate).
template <bool Build>
struct Reader {
    JsonDocument *doc;
    const char   *p;

    void skipSpace()
    {
        while (isSpace(*p)) p++;
    }

    // strncmp stops at the text's terminator, so a literal cut off at the end of the input fails
    // without reading past it; any bytes after the word are judged by the caller.
    bool literal(const char *word)
    {
        const size_t n = strlen(word);
        if (strncmp(p, word, n) != 0) return false;
        p += n;
        return true;
    }

    // The bytes of a JSON number at p, or 0 when they do not form one.
    static size_t numberLength(const char *s)
    {
        // Follows the JSON grammar: an optional minus, a single 0 or digits starting 1 to 9, an
        // optional fraction and an optional exponent. "-0.5e+3" gives 7, "1." gives 0, and "01"
        // gives 1, which leaves the '1' for the caller to reject.
        const char *q = s;
        if (*q == '-') q++;
        if (*q == '0') q++;
        else if (*q >= '1' && *q <= '9') {
            while (*q >= '0' && *q <= '9') q++;
        } else return 0;
        if (*q == '.') {
            q++;
            if (!(*q >= '0' && *q <= '9')) return 0;
            while (*q >= '0' && *q <= '9') q++;
        }
        if (*q == 'e' || *q == 'E') {
            q++;
            if (*q == '+' || *q == '-') q++;
            if (!(*q >= '0' && *q <= '9')) return 0;
            while (*q >= '0' && *q <= '9') q++;
        }
        return size_t(q - s);
    }

    // Makes room for the string so far plus four bytes, moving it to a new chunk if needed.
    char *reserve(int32_t length)
    {
        // Strings are decoded straight into a chunk at decodeStart. The four spare bytes leave
        // room for the next character and for the terminator. On growth, a chunk of 4096 holding
        // 4000 decoded bytes needs 4004; 8008 is above 4096 and 8192 is above 4004, so the new
        // chunk gets 8192 bytes.
        JsonChunk *chunk = doc->decodeChunk;
        if (int64_t(doc->decodeStart) + length + 4 <= chunk->capacity) return chunk->bytes() + doc->decodeStart;
        const int64_t need = int64_t(length) + 4;
        const int64_t capacity = need * 2 <= chunk->capacity ? chunk->capacity
                                 : int64_t(chunk->capacity) * 2 > need ? int64_t(chunk->capacity) * 2
                                                                        : need;
        const char *old = chunk->bytes() + doc->decodeStart;
        JsonChunk  *fresh = newChunk(doc, capacity);
        memcpy(fresh->bytes(), old, size_t(length));
        // If decodeStart is 0, the old chunk held nothing but this partial string. Otherwise its
        // used count returns to decodeStart, so its earlier strings stay and its tail is free
        // again.
        if (doc->decodeStart == 0) {
            // The partial string was all the old chunk held: take it out of the list first.
            unlinkChunk(doc, chunk);
            free(chunk);
        } else chunk->used = doc->decodeStart;
        doc->decodeChunk = fresh;
        doc->decodeStart = 0;
        return fresh->bytes();
    }

    // Picks the first chunk with at least four free bytes, or a new chunk of chunkSize. Marking
    // the whole rest as used keeps any other arena allocation out of those bytes while the string
    // is being decoded.
    void beginString()
    {
        if (!Build) return;
        JsonChunk *chunk = doc->chunks;
        while (chunk && chunk->capacity - chunk->used < 4) chunk = chunk->next;
        if (!chunk) chunk = newChunk(doc, doc->chunkSize);
        doc->decodeChunk = chunk;
        doc->decodeStart = chunk->used;
        chunk->used = chunk->capacity;   // the rest is the decoder's until the string ends
    }

    // On success the terminator fits because reserve always left length plus 4 bytes, and length
    // plus 1 bytes stay in use. On failure every byte from decodeStart is given back.
    void endString(int32_t length, bool ok)
    {
        if (!Build) return;
        JsonChunk *chunk = doc->decodeChunk;
        if (ok) {
            chunk->bytes()[doc->decodeStart + length] = '\0';
            chunk->used = doc->decodeStart + length + 1;
        } else chunk->used = doc->decodeStart;
        doc->decodeChunk = nullptr;
        doc->decodeStart = 0;
    }

    // After the opening quotation mark; out receives the decoded string (Build only).
    bool string(char **out)
    {
        // reserve runs before every character and may move the string to another chunk, so dest is
        // taken again on each pass. Only the last dest is returned.
        beginString();
        int32_t length = 0;
        for (;;) {
            char   *dest = Build ? reserve(length) : nullptr;
            uint8_t c = uint8_t(*p);
            if (c == '"') {
                p++;
                if (Build) *out = dest;
                endString(length, true);
                return true;
            }
            char    bytes[4];
            int32_t n = 0;
            if (c == '\\') {
                p++;
                switch (*p++) {
                case '"': bytes[n++] = '"'; break;
                case '\\': bytes[n++] = '\\'; break;
                case '/': bytes[n++] = '/'; break;
                case 'b': bytes[n++] = '\b'; break;
                case 'f': bytes[n++] = '\f'; break;
                case 'n': bytes[n++] = '\n'; break;
                case 'r': bytes[n++] = '\r'; break;
                case 't': bytes[n++] = '\t'; break;
                case 'u': {
                    int32_t cp = escape();
                    if (cp < 0) return endString(length, false), false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (p[0] != '\\' || p[1] != 'u') return endString(length, false), false;
                        p += 2;
                        const int32_t low = escape();
                        if (low < 0xDC00 || low > 0xDFFF) return endString(length, false), false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp == 0)
                        return endString(length, false), false;
                    n = putUtf8(uint32_t(cp), bytes);
                    break;
                }
                default: return endString(length, false), false;
                }
            } else {
                // This also refuses the text's own terminator, so an unclosed string fails. Other
                // bytes must form one complete, valid UTF-8 sequence.
                if (c < 0x20) return endString(length, false), false;
                n = jsonUtf8Length(reinterpret_cast<const uint8_t *>(p), 4);
                if (!n) return endString(length, false), false;
                memcpy(bytes, p, size_t(n));
                p += n;
            }
            if (Build) memcpy(dest + length, bytes, size_t(n));
            length += n;
        }
    }

    // Four hexadecimal digits after "\u"; -1 when they are not there.
    int32_t escape()
    {
        // hexDigit refuses the terminator, so a short escape stops early. p moves only when all
        // four digits are present.
        int32_t cp = 0;
        for (int32_t i = 0; i < 4; i++) {
            const int32_t d = hexDigit(p[i]);
            if (d < 0) return -1;
            cp = cp * 16 + d;
        }
        p += 4;
        return cp;
    }

    // Builds nothing when Build is false; then a non-null result only means success.
    JsonValue *make(uint32_t kind)
    {
        // Shared by every validating reader; it is never written, because the field stores are
        // skipped when Build is false.
        static JsonValue marker;
        return Build ? jsonValueNew(doc, kind) : &marker;
    }

    void drop(JsonValue *v)
    {
        // Gives back a value already built when a later part of the text fails, so that a failed
        // parse does not keep its partial tree.
        if (Build && v) jsonValueDelete(doc, v);
    }

    JsonValue *value(int32_t depth)
    {
        // Dispatches on the first byte; anything that is not a literal, a string or a container is
        // tried as a number.
        switch (*p) {
        case 'n':
            if (!literal("null")) return nullptr;
            return make(JSON_NULL);
        case 't':
        case 'f': {
            const bool flag = *p == 't';
            if (!literal(flag ? "true" : "false")) return nullptr;
            JsonValue *v = make(JSON_BOOL);
            if (Build) v->u.flag = flag;
            return v;
        }
        case '"': {
            p++;
            char *text = nullptr;
            if (!string(&text)) return nullptr;
            JsonValue *v = make(JSON_STRING);
            if (Build) v->u.string = text;
            return v;
        }
        case '[':
        case '{': return container(depth);
        default: {
            const size_t n = numberLength(p);
            if (!n) return nullptr;
            JsonValue *v = make(JSON_NUMBER);
            // numberLength has already checked the bytes and p moves by its count, not by where
            // strtod_l stops. The "C" locale makes '.' the decimal point.
            if (Build) v->u.number = strtod_l(p, nullptr, cLocale());
            p += n;
            return v;
        }
        }
    }

    JsonValue *container(int32_t depth)
    {
        // The root container has depth 0, and nesting stops at JSON_MAXDEPTH, which bounds the
        // recursion between value and container.
        if (depth >= JSON_MAXDEPTH) return nullptr;
        const bool object = *p == '{';
        const char close = object ? '}' : ']';
        p++;
        JsonValue *result = make(object ? JSON_OBJECT : JSON_ARRAY);
        skipSpace();
        // An empty container is accepted only directly after the opening bracket. A trailing comma
        // such as [1,] fails, because ']' is then tried as a value.
        if (*p == close) {
            p++;
            return result;
        }
        for (;;) {
            skipSpace();
            char *key = nullptr;
            if (object) {
                if (*p != '"') return drop(result), nullptr;
                p++;
                if (!string(&key)) return drop(result), nullptr;
                skipSpace();
                if (*p != ':') return drop(result), nullptr;
                p++;
                skipSpace();
            }
            JsonValue *child = value(depth + 1);
            if (!child) return drop(result), nullptr;
            if (Build) {
                // For arrays key stays null; for objects the decoded key is set after linking.
                jsonLinkChild(result, child, false);
                child->key = key;
            }
            skipSpace();
            if (*p == ',') {
                p++;
                continue;
            }
            if (*p != close) return drop(result), nullptr;
            p++;
            return result;
        }
    }

    // The whole text must be a single value with only whitespace around it. Trailing bytes drop
    // the root and fail the parse.
    JsonValue *document()
    {
        skipSpace();
        JsonValue *root = value(0);
        if (!root) return nullptr;
        skipSpace();
        if (*p) return drop(root), nullptr;
        return root;
    }
};

}  // namespace

int64_t jsonLiveValues() { return liveValues.load(std::memory_order_relaxed); }
void    jsonLiveValuesReturned(int64_t count) { liveValues -= count; }

// Returns the byte count of one valid UTF-8 sequence at s, or 0. Lead bytes C0, C1 and F5 and
// above are refused, and so are overlong forms, surrogates and values above 0x10FFFF. For example
// E2 82 AC builds 2, then 0x82, then 0x20AC, and returns 3. The check stops at the first byte that
// is not a continuation byte, so a terminator inside a sequence is never read past.
int32_t jsonUtf8Length(const uint8_t *s, int64_t available)
{
    if (available < 1) return 0;
    const uint8_t c = s[0];
    if (c < 0x80) return 1;
    int32_t  n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (available < n) return 0;
    for (int32_t i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;   // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;                          // surrogates
    if (cp > 0x10FFFF) return 0;
    return n;
}

// Zero or negative sizes fall back to 512 values per block and 4096 bytes per chunk. The first
// block is made at once.
JsonDocument *jsonDocumentCreate(int32_t valuesPerBlock, int32_t chunkSize, void *userData)
{
    auto *doc = static_cast<JsonDocument *>(xcalloc(1, sizeof(JsonDocument)));
    doc->userData = userData;
    doc->valuesPerBlock = valuesPerBlock > 0 ? valuesPerBlock : 512;
    doc->chunkSize = chunkSize > 0 ? chunkSize : 4096;
    newBlock(doc);
    return doc;
}

// Keeps every block and chunk allocated. The free stacks are refilled in hand-out order and the
// chunks are emptied, so the same records and bytes are handed out again.
void jsonDocumentReset(JsonDocument *doc)
{
    if (!doc) return;
    for (JsonBlock *b = doc->blocks; b; b = b->next) {
        liveValues -= b->capacity - b->freeCount;
        b->freeCount = b->capacity;
        for (int32_t i = 0; i < b->capacity; i++) b->freeStack[i] = &b->records[b->capacity - 1 - i];
    }
    for (JsonChunk *c = doc->chunks; c; c = c->next) c->used = 0;
    doc->decodeChunk = nullptr;
    doc->decodeStart = 0;
}

// Subtracts the values still handed out before freeing the blocks, so that liveValues stays
// balanced.
void jsonDocumentDestroy(JsonDocument *doc)
{
    if (!doc) return;
    for (JsonBlock *b = doc->blocks, *next; b; b = next) {
        next = b->next;
        liveValues -= b->capacity - b->freeCount;
        free(b);
    }
    for (JsonChunk *c = doc->chunks, *next; c; c = next) {
        next = c->next;
        free(c);
    }
    free(doc);
}

// Takes a record from the first block that has one free, or from a new block. The record is zeroed
// apart from its kind.
JsonValue *jsonValueNew(JsonDocument *doc, uint32_t kind)
{
    JsonBlock *block = doc->blocks;
    while (block && block->freeCount == 0) block = block->next;
    if (!block) block = newBlock(doc);
    JsonValue *v = block->freeStack[--block->freeCount];
    memset(v, 0, sizeof *v);
    v->kind = kind;
    liveValues++;
    return v;
}

// Finds the block whose records array holds value at a record boundary; it returns null for a
// pointer from elsewhere or one that falls inside a record. The search is linear in the number of
// blocks.
JsonBlock *jsonBlockOf(const JsonDocument *doc, const JsonValue *value)
{
    for (JsonBlock *b = doc->blocks; b; b = b->next) {
        const auto at = reinterpret_cast<uintptr_t>(value), first = reinterpret_cast<uintptr_t>(b->records);
        if (at >= first && at < first + uintptr_t(b->capacity) * sizeof(JsonValue) &&
            (at - first) % sizeof(JsonValue) == 0)
            return b;
    }
    return nullptr;
}

// Uses the first chunk with room for the text and its terminator. Otherwise it makes a new chunk:
// chunkSize when the text needs at most half of it, else the smallest multiple of twice chunkSize
// above the length. With a chunkSize of 4096, a length of 3000 gets 8192 and a length of 10000
// gets 16384.
char *jsonArenaCopy(JsonDocument *doc, const char *text)
{
    const int64_t length = int64_t(strlen(text));
    const int64_t need = length + 1;
    JsonChunk    *chunk = doc->chunks;
    while (chunk && chunk->capacity - chunk->used < need) chunk = chunk->next;
    if (!chunk) {
        int64_t capacity = doc->chunkSize;
        if (need > doc->chunkSize / 2) {
            const int64_t step = int64_t(doc->chunkSize) * 2;
            capacity = (length / step + 1) * step;   // the smallest multiple above the length
        }
        chunk = newChunk(doc, capacity);
    }
    char *out = chunk->bytes() + chunk->used;
    memcpy(out, text, size_t(need));
    chunk->used += int32_t(need);
    return out;
}

// Returns null for a null document or text, or when the grammar fails.
JsonValue *jsonParse(JsonDocument *doc, const char *text)
{
    if (!doc || !text) return nullptr;
    Reader<true> reader{doc, text};
    return reader.document();
}

// A validating reader never touches the document, since nothing is allocated, decoded or dropped;
// doc may therefore be null.
int32_t jsonValidate(JsonDocument *doc, const char *text)
{
    if (!text) return 0;
    Reader<false> reader{doc, text};
    return reader.document() ? 1 : 0;
}
