// tokenizer.cpp: preparsing text into NUL-separated tokens, the reads over the preparsed
// buffer, and the global symbol table of define-style statements.
#include "tokenizer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "filebuf.h"
#include "log.h"
#include "vfs.h"

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Length of the line break at buffer[i]: CR LF and LF CR are one break, as are lone CR and LF.
int32_t breakLength(const char *buffer, int32_t i, int32_t length)
{
    return (i + 1 < length && isBreak(buffer[i + 1]) && buffer[i + 1] != buffer[i]) ? 2 : 1;
}

bool endsNumber(char c) { return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int32_t clamp32(long long v) { return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

int32_t lineOf(const Tokenizer *t, const char *p) { return tokenizerGetLineNumber(t, p); }

// Junk after a number: the rest of the token is skipped so the next read starts afresh.
int32_t junkAfterNumber(Tokenizer *t, const char *what)
{
    char *stop = t->position;
    while (t->position < t->end && *t->position) t->position++;
    logPrintf("Error on line %s:%d: expecting %s, got \"%s\"\n", tokenizerFileName(t), lineOf(t, t->lastTokenStart),
              what, stop);
    return -2;
}

struct SymbolTable {
    char  *data;
    size_t used, capacity;
} symbols;

// The value slot of the entry called name, or none.
uint8_t *findSymbolValue(const char *name)
{
    for (size_t at = 0; at < symbols.used;) {
        const char  *entry = symbols.data + at;
        const size_t length = strlen(entry);
        if (!strcasecmp(entry, name)) return reinterpret_cast<uint8_t *>(symbols.data + at + length + 1);
        at += length + 5;
    }
    return nullptr;
}

void putValue(uint8_t *slot, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int32_t i = 0; i < 4; i++) slot[i] = uint8_t(v >> (8 * i));
}

Tokenizer *makeTokenizer(char *buffer, int32_t length)
{
    Tokenizer *t = static_cast<Tokenizer *>(xcalloc(1, sizeof(Tokenizer)));
    tokenizerPreparse(t, buffer, length);
    return t;
}

}  // namespace

// The text of an open handle, which it closes. A folder opens on disk but is no text: none.
static Tokenizer *readHandle(int32_t handle, const char *name)
{
    if (handle < 0) return nullptr;
    if (vfsIsFolderHandle(handle)) {
        vfsClose(handle);
        return nullptr;
    }
    FileBuffer file;
    // A damaged container member that reads short still gives the text that really arrived.
    const int32_t status = fileReadWhole(handle, &file, 2);
    vfsClose(handle);
    if (status == FILEBUF_NOMEM) utilOutOfMemory();
    Tokenizer *t = makeTokenizer(reinterpret_cast<char *>(file.data), file.length);
    t->fileName = xstrdup(name);
    return t;
}

Tokenizer *tokenizerOpenFile(const char *name) { return readHandle(vfsOpen(name, 0), name); }

Tokenizer *tokenizerOpenUserFile(const char *name) { return readHandle(vfsOpenUserName(name), name); }

Tokenizer *tokenizerOpenString(const char *text)
{
    if (!text) return nullptr;
    const size_t length = strlen(text);
    if (length > size_t(INT32_MAX - 2)) return nullptr;
    char *buffer = static_cast<char *>(xmalloc(length + 2));
    memcpy(buffer, text, length);
    buffer[length] = buffer[length + 1] = 0;
    return makeTokenizer(buffer, int32_t(length));
}

void tokenizerClose(Tokenizer *t)
{
    if (!t) return;
    free(t->lineOffsets);
    free(t->text);
    free(t->fileName);
    free(t);
}

void tokenizerPreparse(Tokenizer *t, char *buffer, int32_t length)
{
    int32_t breaks = 0;
    for (int32_t i = 0; i < length;) {
        if (isBreak(buffer[i])) {
            breaks++;
            i += breakLength(buffer, i, length);
        } else {
            i++;
        }
    }
    t->lineCount = breaks + 1;
    t->lineOffsets = static_cast<int32_t *>(xmalloc(sizeof(int32_t) * size_t(t->lineCount)));

    enum { NONE, LINE, BLOCK } comment = NONE;
    bool    quoted = false, separate = false;
    int32_t w = 0, line = 0;
    // Every written byte stands for at least one byte read, so writing never overtakes reading.
    for (int32_t i = 0; i < length;) {
        const char c = buffer[i];
        const char next = i + 1 < length ? buffer[i + 1] : 0;
        if (isBreak(c)) {
            if (line < t->lineCount - 1) t->lineOffsets[line++] = w;
            separate = true;
            if (comment == LINE) comment = NONE;
            i += breakLength(buffer, i, length);
            continue;
        }
        // The second character of a comment opener is looked at again: "/*/" opens and closes.
        if (comment == NONE && c == '/' && next == '/') {
            comment = LINE;
            i++;
            continue;
        }
        if (comment == NONE && c == '/' && next == '*') {
            comment = BLOCK;
            separate = true;
            i++;
            continue;
        }
        if (comment == BLOCK) {
            if (c == '*' && next == '/') {
                comment = NONE;
                i += 2;
            } else {
                i++;
            }
            continue;
        }
        if (comment == LINE) {
            i++;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            separate = true;
            i++;
            continue;
        }
        if (separate) {
            buffer[w++] = 0;
            separate = false;
        }
        if (c == '\\' && next == '"') {
            buffer[w++] = '"';
            i += 2;
        } else if (c == '"') {
            quoted = !quoted;
            i++;
        } else {
            buffer[w++] = c;
            i++;
        }
    }
    buffer[w] = 0;
    buffer[w + 1] = 0;
    t->lineOffsets[t->lineCount - 1] = w + 1;
    t->text = buffer;
    t->textLength = uint32_t(w) + 2;
    t->position = buffer;
    t->lastTokenStart = buffer;
    t->end = buffer + w + 1;
}

char *tokenizerGetToken(Tokenizer *t)
{
    if (!t || t->position >= t->end) return nullptr;
    if (*t->position == 0 && ++t->position >= t->end) return nullptr;
    char *start = t->position;
    t->lastTokenStart = start;
    while (t->position < t->end && *t->position) t->position++;
    return start;
}

int32_t tokenizerGetString(Tokenizer *t, char **out)
{
    *out = tokenizerGetToken(t);
    if (*out) return 0;
    logPrintf("Error on line %s:%d: unexpected eof\n", tokenizerFileName(t), lineOf(t, t->position));
    return -2;
}

int32_t tokenizerEof(Tokenizer *t)
{
    if (t->position < t->end && *t->position == 0) t->position++;
    return t->position >= t->end;
}

int32_t tokenizerCheckEof(Tokenizer *t)
{
    if (!tokenizerEof(t)) return 0;
    logPrintf("Error on line %s:%d: unexpected eof\n", tokenizerFileName(t), lineOf(t, t->position));
    return -1;
}

int32_t tokenizerGetNumber(Tokenizer *t, int32_t *out)
{
    if (tokenizerCheckEof(t)) return -1;
    // Leading zeros are skipped so that 010 reads as ten, never as octal.
    while (t->position[0] == '0' && t->position[1] >= '0' && t->position[1] <= '9') t->position++;
    t->lastTokenStart = t->position;
    char *stop;
    // long long and an explicit clamp: a plain long is 64 bits here and would not saturate.
    *out = clamp32(strtoll(t->position, &stop, 0));
    t->position = stop;
    if (endsNumber(*stop)) return 0;
    return junkAfterNumber(t, "int32_t");
}

int32_t tokenizerGetDouble(Tokenizer *t, double *out)
{
    if (tokenizerCheckEof(t)) return -1;
    t->lastTokenStart = t->position;
    const char *p = t->position;
    bool        negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    double value = 0, scale = 0.1;
    bool   fraction = false;
    for (;; p++) {
        if (*p >= '0' && *p <= '9') {
            if (fraction) {
                value += (*p - '0') * scale;
                scale /= 10;
            } else {
                value = value * 10 + (*p - '0');
            }
        } else if (*p == '.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
    }
    if (*p == 'e' || *p == 'E') {
        p++;
        int32_t sign = 1;
        if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1 : 1;
        // Saturated: beyond this every double has overflowed or vanished anyway.
        int32_t exponent = 0;
        for (; *p >= '0' && *p <= '9'; p++) exponent = std::min(exponent * 10 + (*p - '0'), 100000);
        value *= pow(10.0, double(sign * exponent));
    }
    t->position = const_cast<char *>(p);
    *out = negative ? -value : value;
    if (endsNumber(*p)) return 0;
    return junkAfterNumber(t, "float");
}

int32_t tokenizerGetSymbol(Tokenizer *t, int32_t *out)
{
    const char *token = tokenizerGetToken(t);
    if (!token) return -1;
    if (!*token) {
        *out = 0;
        return 0;
    }
    char *stop;
    const long long decimal = strtoll(token, &stop, 10);
    if (stop != token && *stop == 0) {
        *out = clamp32(decimal);
        return 0;
    }
    if (tokenizerFindSymbol(token, out)) return 0;
    logPrintf("Error on line %s:%d: expecting symbol, got \"%s\"\n", tokenizerFileName(t),
              lineOf(t, t->lastTokenStart), token);
    return -2;
}

int32_t tokenizerGetBraces(Tokenizer *t, char **blockEnd)
{
    if (tokenizerCheckEof(t)) return -1;
    if (*t->position != '{') {
        logPrintf("Error on line %s:%d: expecting '{'\n", tokenizerFileName(t), lineOf(t, t->position));
        return -1;
    }
    t->position++;
    int32_t depth = 1;
    for (char *p = t->position; p < t->end; p++) {
        if (*p == '{') depth++;
        if (*p == '}' && --depth == 0) {
            *blockEnd = p;
            return 0;
        }
    }
    // No matching brace: the block runs to the end, which keeps every block loop finite; the
    // author is told where the block began.
    logPrintf("Error on line %s:%d: '{' without a matching '}'\n", tokenizerFileName(t), lineOf(t, t->position - 1));
    *blockEnd = t->end;
    return 0;
}

void tokenizerSkipBlock(Tokenizer *t, char *blockEnd)
{
    t->position = blockEnd < t->end ? blockEnd + 1 : t->end;
}

int32_t tokenizerGetKeyword(Tokenizer *t, const TokenizerKeyword *table, int32_t count)
{
    if (!t) return -1;
    const char *token = tokenizerGetToken(t);
    if (!token) return -2;
    for (int32_t i = count - 1; i >= 0; i--)
        if (!strcasecmp(token, table[i].text)) return table[i].id;
    return -1;
}

int32_t tokenizerGetLineNumber(const Tokenizer *t, const char *p)
{
    const int32_t offset = int32_t(p - t->text);
    // 1 + the number of line-table entries below the offset (the table never decreases).
    return int32_t(std::lower_bound(t->lineOffsets, t->lineOffsets + t->lineCount, offset) - t->lineOffsets) + 1;
}

const char *tokenizerFileName(const Tokenizer *t) { return t && t->fileName ? t->fileName : ""; }

// --- symbols ---------------------------------------------------------------------------

int32_t tokenizerAddSymbol(const char *name, int32_t value)
{
    if (uint8_t *slot = findSymbolValue(name)) {
        putValue(slot, value);
        return 1;
    }
    const size_t length = strlen(name);
    const size_t need = symbols.used + length + 5;
    if (need > symbols.capacity) {
        size_t capacity = std::max<size_t>(symbols.capacity, 256);
        while (capacity < need) capacity *= 2;
        symbols.data = static_cast<char *>(xrealloc(symbols.data, capacity));
        symbols.capacity = capacity;
    }
    memcpy(symbols.data + symbols.used, name, length + 1);
    putValue(reinterpret_cast<uint8_t *>(symbols.data + symbols.used + length + 1), value);
    symbols.used = need;
    return 1;
}

int32_t tokenizerFindSymbol(const char *name, int32_t *out)
{
    // 0x followed by hexadecimal digits is a literal; anything after the digits is ignored.
    if (strlen(name) > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        // strtoull saturates where a scanf conversion would overflow; no digit gives 0.
        const unsigned long long v = strtoull(name, nullptr, 16);
        if (v >> 32) {
            char digits[17];
            snprintf(digits, sizeof digits, "%016llx", v);
            logPuts("warning: number 0x");
            logPuts(digits);
            logPuts(" truncated to 32 bits.\n");
        }
        *out = int32_t(uint32_t(v));
        return 1;
    }
    const uint8_t *slot = findSymbolValue(name);
    if (!slot) return 0;
    *out = int32_t(uint32_t(slot[0]) | uint32_t(slot[1]) << 8 | uint32_t(slot[2]) << 16 | uint32_t(slot[3]) << 24);
    return 1;
}

void tokenizerClearSymbols(void)
{
    free(symbols.data);
    symbols = {};
}
