// json_write.cpp: JSON text from a tree (compact and indented), and the tree check.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json_local.h"
#include "log.h"

namespace {

// Growable text kept NUL-terminated after every put, so data can be returned as a finished string
// at any point; it is never freed here.
struct Text {
    char  *data;
    size_t length, capacity;

    explicit Text(int32_t first)
        : data(static_cast<char *>(xmalloc(size_t(first)))), length(0), capacity(size_t(first))
    {
        data[0] = '\0';
    }

    void put(const char *bytes, size_t n)
    {
        // The +1 keeps room for the terminator. Capacity doubles until the text fits: with length
        // 4090, capacity 4096 and n 10, the 4101 bytes needed give 8192.
        if (length + n + 1 > capacity) {
            while (length + n + 1 > capacity) capacity *= 2;
            data = static_cast<char *>(xrealloc(data, capacity));
        }
        memcpy(data + length, bytes, n);
        length += n;
        data[length] = '\0';
    }
    void put(const char *s) { put(s, strlen(s)); }
};

void writeString(Text *out, const char *s)
{
    out->put("\"", 1);
    const auto *p = reinterpret_cast<const uint8_t *>(s);
    const int64_t length = int64_t(strlen(s));
    // Each pass consumes one byte, or one whole UTF-8 character.
    for (int64_t i = 0; i < length;) {
        const uint8_t c = p[i];
        const char   *escape = nullptr;
        switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
        }
        if (escape) {
            out->put(escape);
            i++;
        } else if (c < 0x20) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\u00%02X", c);
            out->put(hex);
            i++;
        } else if (const int32_t n = jsonUtf8Length(p + i, length - i)) {
            out->put(s + i, size_t(n));
            i += n;
        } else {
            out->put("\xEF\xBF\xBD", 3);   // U+FFFD for a byte that starts no valid character
            i++;
        }
    }
    out->put("\"", 1);
}

// Checks the JSON number grammar: an optional minus, then 0 or a digit string led by 1–9, an
// optional fraction, an optional exponent, and nothing after. "01" fails because after a leading 0
// only '.', 'e' or the end may follow.
bool isJsonNumber(const char *s)
{
    const char *q = s;
    if (*q == '-') q++;
    if (*q == '0') q++;
    else if (*q >= '1' && *q <= '9') {
        while (*q >= '0' && *q <= '9') q++;
    } else return false;
    if (*q == '.') {
        q++;
        if (!(*q >= '0' && *q <= '9')) return false;
        while (*q >= '0' && *q <= '9') q++;
    }
    if (*q == 'e' || *q == 'E') {
        q++;
        if (*q == '+' || *q == '-') q++;
        if (!(*q >= '0' && *q <= '9')) return false;
        while (*q >= '0' && *q <= '9') q++;
    }
    return *q == '\0';
}

// "%.16g" in the "C" locale, or null where that is no JSON number (infinities, NaN).
void writeNumber(Text *out, double d)
{
    char buffer[64];
    // One byte is held back because to_chars does not NUL-terminate.
    auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, d, std::chars_format::general, 16);
    *r.ptr = '\0';
    // Non-finite values come out as "inf" or "nan" and fail the grammar check, so they are written
    // as null; an exponent form such as "1e+20" passes.
    out->put(isJsonNumber(buffer) ? buffer : "null");
}

// This version does no null check; writeTree only passes it nodes it has reached.
bool isContainer(const JsonValue *v) { return v->kind == JSON_ARRAY || v->kind == JSON_OBJECT; }

void writeScalar(Text *out, const JsonValue *v)
{
    switch (v->kind) {
    case JSON_BOOL: out->put(v->u.flag ? "true" : "false"); break;
    case JSON_STRING: writeString(out, v->u.string ? v->u.string : ""); break;
    case JSON_NUMBER: writeNumber(out, v->u.number); break;
    // Containers reach writeScalar only when they are empty.
    case JSON_ARRAY: out->put("[]"); break;
    case JSON_OBJECT: out->put("{}"); break;
    default: out->put("null"); break;
    }
}

void writeIndent(Text *out, const char *indent, int64_t depth)
{
    if (indent)
        for (int64_t i = 0; i < depth; i++) out->put(indent);
}

// Walks the tree through its links instead of recursing, so any depth is written.
char *writeTree(JsonDocument *doc, const JsonValue *root, const char *indent)
{
    // The first capacity is the document's chunkSize, or 4096 without a document.
    Text out(doc ? doc->chunkSize : 4096);
    if (!root) {
        out.put("null");
        return out.data;
    }
    const JsonValue *node = root;
    int64_t          depth = 0;
    for (;;) {
        // The root's own key is never written, so a member written by itself appears without its
        // key.
        if (node != root && node->parent && node->parent->kind == JSON_OBJECT) {
            writeString(&out, node->key ? node->key : "");
            out.put(indent ? ": " : ":");
        }
        // A non-empty container writes only its opening bracket and the deeper indent, then moves
        // to its first child, which writes its own key.
        if (isContainer(node) && node->u.children.first) {
            out.put(node->kind == JSON_ARRAY ? "[" : "{");
            if (indent) out.put("\n");
            depth++;
            writeIndent(&out, indent, depth);
            node = node->u.children.first;
            continue;
        }
        writeScalar(&out, node);
        // Climbs until a sibling is found. For {"a":[1]} after writing 1: there is no sibling, so
        // "]" is written and the walk moves to the array; there is no sibling again, so "}" is
        // written and the walk reaches the root and returns {"a":[1]}.
        for (;;) {
            // Stopping at the root before looking at its siblings keeps a member written alone
            // from running on into its neighbours.
            if (node == root) return out.data;
            if (node->next) {
                out.put(indent ? ",\n" : ",");
                writeIndent(&out, indent, depth);
                node = node->next;
                break;
            }
            if (indent) out.put("\n");
            depth--;
            writeIndent(&out, indent, depth);
            node = node->parent;
            out.put(node->kind == JSON_ARRAY ? "]" : "}");
        }
    }
}

struct Checker {
    char   *message;
    int64_t budget;   // records visited at most: a walk past it is a cycle

    // text is used as a printf format; value fills a %u where there is one and is ignored
    // otherwise.
    bool fail(const char *text, unsigned value = 0)
    {
        if (message) snprintf(message, 256, text, value);
        return false;
    }

    static bool validUtf8(const char *s)
    {
        const auto   *p = reinterpret_cast<const uint8_t *>(s);
        const int64_t n = int64_t(strlen(s));
        for (int64_t i = 0; i < n;) {
            const int32_t k = jsonUtf8Length(p + i, n - i);
            if (!k) return false;
            i += k;
        }
        return true;
    }

    // Recursion depth is bounded because a container at JSON_MAXDEPTH with children fails before
    // its children are visited.
    bool check(const JsonValue *v, int32_t depth)
    {
        if (v->key && !validUtf8(v->key)) return fail("key contains invalid UTF-8");
        if (v->kind > JSON_OBJECT) return fail("tag is invalid (%u)", v->kind);
        if (v->kind == JSON_STRING) {
            if (!v->u.string) return fail("string_ is NULL");
            if (!validUtf8(v->u.string)) return fail("string_ contains invalid UTF-8");
        }
        if (!isContainer(v)) return true;
        const JsonValue *head = v->u.children.first, *tail = v->u.children.last;
        if (!head && tail) return fail("head is NULL, but tail is not");
        if (head && !tail) return fail("tail is NULL, but head is not");
        if (head && head->previous) return fail("First child's prev pointer is not NULL");
        if (head && depth >= JSON_MAXDEPTH) return fail("nesting is deeper than %u", JSON_MAXDEPTH);
        const JsonValue *last = nullptr;
        for (const JsonValue *child = head; child; child = child->next) {
            // The budget is shared by the whole walk, so every child visit anywhere spends one.
            // More visits than there are live records can only mean a loop.
            if (--budget < 0) return fail("child->next never ends (cycle)");
            if (child == v) return fail("node is its own child");
            if (child->next == child) return fail("child->next == child (cycle)");
            if (child->next == head) return fail("child->next == head (cycle)");
            // This check also catches a record that appears in two containers' lists, or that
            // links back to an ancestor.
            if (child->parent != v) return fail("child does not point back to parent");
            if (child->next && child->next->previous != child) return fail("child->next does not point back to child");
            if (v->kind == JSON_ARRAY && child->key) return fail("Array element's key is not NULL");
            if (v->kind == JSON_OBJECT && !child->key) return fail("Object member's key is NULL");
            if (!check(child, depth + 1)) return false;
            last = child;
        }
        // tail must be exactly the last child reached by following next links from head.
        if (last != tail) return fail("tail does not match pointer found by starting at head and following next links");
        return true;
    }
};

}  // namespace

char *jsonWrite(JsonDocument *doc, const JsonValue *value) { return writeTree(doc, value, nullptr); }

char *jsonWriteIndented(JsonDocument *doc, const JsonValue *value, const char *indent)
{
    return writeTree(doc, value, indent);
}

char *jsonQuoteString(JsonDocument *doc, const char *string)
{
    Text out(doc ? doc->chunkSize : 4096);
    writeString(&out, string ? string : "");
    return out.data;
}

void jsonTextFree(char *text) { free(text); }

int32_t jsonValueCheck(const JsonValue *value, char *message)
{
    // Cleared first so that success leaves an empty message.
    if (message) message[0] = '\0';
    Checker checker0{message, 0};
    // fail returns false, so a null value yields 0 with the message filled in.
    if (!value) return checker0.fail("value is NULL") ? 1 : 0;
    // The budget is one more than the number of live records, enough for any tree without loops.
    Checker checker{message, jsonLiveValues() + 1};
    return checker.check(value, 0) ? 1 : 0;
}
