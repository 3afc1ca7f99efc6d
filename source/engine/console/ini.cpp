// ini.cpp: the configuration-script store: a parser of INI-style text, typed getters,
// escaped string putters and a writer that replaces the file only once it is complete.
#include "ini.h"
#include "openread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "descriptors.h"
#include "filesave.h"
#include "hash.h"
#include "log.h"
#include "fileopen.h"

// Documents are addressed by handle, an index into this table; a null slot is free, and iniCreate
// takes the lowest free one.
static IniDocument *iniSlots[INI_MAX_DOCUMENTS];

static IniDocument *iniDocument(int32_t handle)
{
    // An out-of-range handle gives null, as an empty slot would, so every public call treats it as
    // a missing document.
    if (handle < 0 || handle >= INI_MAX_DOCUMENTS) return nullptr;
    return iniSlots[handle];
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }
static bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// --- lists -------------------------------------------------------------------
// Both lists end where an element's next pointer points to the element itself. Names are
// also found through a hash index: a configuration holds hundreds of keys, and a search
// along the list for each of them made reading and writing one quadratic. The index folds
// case as strcasecmp does, so it finds what a search of the list would.

// The elements chain through their own hashNext, so indexing one allocates nothing.
template <class T> struct ChainIndex {
    // Because the bucket count is a power of two, a hash is reduced to a bucket by masking with
    // the count minus one.
    std::vector<T *> buckets;   // a power of two of them
    // How many elements are chained in all; when it reaches the bucket count, the next add doubles
    // the table.
    size_t           count = 0;
};
struct IniEntryIndex : ChainIndex<IniEntry> {};
struct IniSectionIndex : ChainIndex<IniSection> {};

static const char *nameOf(const IniEntry *e) { return e->key; }
static const char *nameOf(const IniSection *s) { return s->name; }

static size_t foldedHash(const char *name) { return hash_nameNoCase(name); }

// The search stays within one bucket chain and compares with strcasecmp, so "Video" finds "video";
// with no index built yet it finds nothing.
template <class Index> static typename decltype(Index::buckets)::value_type indexFind(const Index *index, const char *name)
{
    if (!index) return nullptr;
    for (auto *t = index->buckets[foldedHash(name) & (index->buckets.size() - 1)]; t; t = t->hashNext)
        if (!strcasecmp(nameOf(t), name)) return t;
    return nullptr;
}

template <class Index, class T> static void indexAdd(Index *&index, T *t)
{
    // The index is created on the first add, with 16 buckets.
    if (!index) {
        index = new Index;
        index->buckets.assign(16, nullptr);
    }
    // Growth happens before the add: the 17th element finds count 16, so the buckets double to 32
    // and every chained element is rehashed into them.
    if (index->count >= index->buckets.size()) {
        std::vector<T *> old(index->buckets.size() * 2, nullptr);
        old.swap(index->buckets);
        const size_t mask = index->buckets.size() - 1;
        for (T *head : old)
            for (T *u = head, *next; u; u = next) {
                // next is read first because relinking u into its new bucket overwrites the
                // hashNext that led on through the old chain.
                next = u->hashNext;
                T *&into = index->buckets[foldedHash(nameOf(u)) & mask];
                u->hashNext = into;
                into = u;
            }
    }
    T *&head = index->buckets[foldedHash(nameOf(t)) & (index->buckets.size() - 1)];
    // A new element goes to the head of its bucket.
    t->hashNext = head;
    head = t;
    index->count++;
}

template <class Index, class T> static void indexRemove(Index *index, T *t)
{
    // Walking link pointers unlinks a bucket head and an inner element the same way; an element
    // not found leaves the index and its count unchanged.
    for (T **link = &index->buckets[foldedHash(nameOf(t)) & (index->buckets.size() - 1)]; *link;
         link = &(*link)->hashNext)
        if (*link == t) {
            *link = t->hashNext;
            index->count--;
            return;
        }
}

static IniSection *findSection(const IniDocument *doc, const char *name) { return indexFind(doc->index, name); }
static IniEntry *findEntry(const IniSection *sec, const char *key) { return indexFind(sec->index, key); }

static void freeEntries(IniSection *sec)
{
    IniEntry *e = sec->entries;
    while (e) {
        // A self-pointing next marks the last entry, so it is turned into null before the entry is
        // freed.
        IniEntry *next = e->next == e ? nullptr : e->next;
        free(e->value);
        free(e);
        e = next;
    }
    sec->entries = nullptr;
    sec->lastEntry = nullptr;
    // The index only chains entries through their own fields, so deleting it frees just its bucket
    // vector, not the entries.
    delete sec->index;
    sec->index = nullptr;
}

// The raw value of a key, or null when the document, section or key is missing.
static const char *findValue(int32_t handle, const char *section, const char *key)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc || !doc->sections || !section || !key) return nullptr;
    IniSection *sec = findSection(doc, section);
    if (!sec) return nullptr;
    IniEntry *e = findEntry(sec, key);
    return e ? e->value : nullptr;
}

// --- documents ---------------------------------------------------------------

int32_t iniCreate(const char *name)
{
    for (int32_t i = 0; i < INI_MAX_DOCUMENTS; i++) {
        if (iniSlots[i]) continue;
        // xcalloc zeroes the document, so sections, lastSection and index start null and the name
        // empty.
        IniDocument *doc = static_cast<IniDocument *>(xcalloc(1, sizeof(IniDocument)));
        if (name) {
            // strncpy leaves no zero when the name fills the field, so the name is cut to
            // INI_MAX_NAME characters and terminated explicitly.
            strncpy(doc->name, name, INI_MAX_NAME);
            doc->name[INI_MAX_NAME] = 0;
        }
        iniSlots[i] = doc;
        return i;
    }
    return -1;
}

int32_t iniLoad(const char *path) { return iniLoadChecked(path, nullptr); }

int32_t iniLoadText(const char *name, const char *text, size_t length, int32_t *parsed)
{
    // parsed starts at 1, so every early return reports that nothing was parsed.
    if (parsed) *parsed = 1;
    const int32_t handle = iniCreate(name);
    // A handle is returned even when the text is refused, empty or too long, giving an empty
    // document; only a full slot table gives -1.
    if (handle < 0 || (length && !text) || length > size_t(INT32_MAX - 1)) return handle;
    char *buf = static_cast<char *>(xmalloc(length + 1));
    if (length) memcpy(buf, text, length);
    // A final line feed lets the last line count even when the text lacks one.
    buf[length] = '\n';
    // The length passed includes the appended line feed; the cap above keeps length + 1 within
    // int32_t.
    const int32_t result = iniParseBuffer(handle, buf, int32_t(length) + 1);
    if (parsed) *parsed = result;
    free(buf);
    return handle;
}

int32_t iniLoadChecked(const char *path, int32_t *parsed)
{
    if (parsed) *parsed = 1;
    // The path doubles as the document's name.
    int32_t handle = iniCreate(path);
    if (handle < 0 || !path) return handle;

    // Never waits: a pipe under the name counts as no file.
    const int fd = openForReading(path);
    // A file that cannot be opened still yields an empty document, with parsed left at 1.
    if (fd < 0) return handle;
    struct stat st;
    // Only regular files of at most INT32_MAX - 1 bytes are read, leaving room for the added line
    // feed.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX - 1) {
        close(fd);
        return handle;
    }
    int32_t length = int32_t(st.st_size);
    char   *buf = static_cast<char *>(xmalloc(size_t(length) + 1));
    int32_t got = 0;
    bool    failed = false;
    // Reading repeats until the size reported by fstat is reached: EINTR retries, an error stops
    // with failed set, and an early end of file keeps what was read.
    while (got < length) {
        ssize_t n = read(fd, buf + got, size_t(length - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += int32_t(n);
    }
    close(fd);
    // A final line feed lets the last line count even when the file lacks one.
    buf[got] = '\n';
    const int32_t result = iniParseBuffer(handle, buf, got + 1);
    // A read error reports 1 even when the part that was read parsed cleanly.
    if (parsed) *parsed = failed ? 1 : result;
    free(buf);
    return handle;
}

void iniFree(int32_t handle)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc) return;
    IniSection *s = doc->sections;
    while (s) {
        IniSection *next = s->next == s ? nullptr : s->next;
        freeEntries(s);
        free(s->name);
        free(s);
        s = next;
    }
    delete doc->index;
    free(doc);
    // The slot is cleared last, so the next iniCreate can hand out this handle again.
    iniSlots[handle] = nullptr;
}

static std::string iniText(const IniDocument *doc)
{
    std::string out;
    for (IniSection *s = doc->sections; s; s = s->next == s ? nullptr : s->next) {
        // Sections are separated by one blank line.
        if (s != doc->sections) out += '\n';
        // The unnamed section, which holds entries read before any header, is written without a
        // header line.
        if (s->name[0]) {
            out += '[';
            out += s->name;
            out += "]\n";
        }
        for (IniEntry *e = s->entries; e; e = e->next == e ? nullptr : e->next) {
            // Values are written exactly as stored, so quoted strings keep their quotes and
            // escapes.
            out += e->key;
            out += " = ";
            out += e->value;
            out += '\n';
        }
    }
    return out;
}

int32_t iniSave(int32_t handle, const char *path)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc || !path || !path[0]) return -1;

    std::string text = iniText(doc);
    FileSave    save;
    if (fileWriteWhole(&save, path, text.data(), text.size(), 0666) != 0) {
        // Seen without a console: on standard error in place of standard output, so once. A
        // refusal the writer said with its reason is not said again as a bare error.
        if (fileDescriptorsRanOut(save.error)) fileDescriptorsSayRanOut(filePathShown(path).c_str(), "it is not written");
        else if (!save.told)
            logPrintfStderr("Error writing %s: %s\n", filePathShown(path).c_str(),
                            strerror(save.error ? save.error : EIO));
        // Any write failure returns -1, after at most one message.
        return -1;
    }
    return 0;
}

// --- parsing -----------------------------------------------------------------

int32_t iniParseBuffer(int32_t handle, const char *text, int32_t length)
{
    // Returns 1 for bad arguments, -1 when any line had a syntax error, and 0 otherwise.
    if (!text || length < 0) return 1;

    // line counts physical lines for the messages; failed records an error, but parsing goes on to
    // the end.
    int32_t     line = 1, p = 0, failed = 0;
    std::string section;

    auto skipToLineEnd = [&] {
        while (p < length && !isLineBreak(text[p])) p++;
    };

    while (p < length) {
        char c = text[p];
        if (isBlank(c)) {
            p++;
        } else if (c == '\n') {
            // A LF right after a CR is not counted again, so a CR LF pair counts as one line.
            if (!(p > 0 && text[p - 1] == '\r')) line++;
            p++;
        } else if (c == '\r') {
            line++;
            p++;
        } else if (c == ';') {
            skipToLineEnd();
        } else if (c == '[') {
            // The header scan stops at ']' or at a line break; a header cut off by a line break is
            // an error.
            int32_t q = p + 1;
            while (q < length && text[q] != ']' && !isLineBreak(text[q])) q++;
            if (q >= length || text[q] != ']') {
                // The current section stays what it was.
                printf("Unexpected newline on line %d.\n", line);
                failed = 1;
                p = q;
                continue;
            }
            // The text between the brackets is taken as it is, blanks included, and the rest of
            // the line is skipped: "[video] ; main" names "video".
            section.assign(text + p + 1, size_t(q - p - 1));
            p = q + 1;
            skipToLineEnd();
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            int32_t q = p;
            while (q < length && text[q] != '=' && text[q] != ';' && !isLineBreak(text[q])) q++;
            // A ';' before the '=' makes the line an error, and the rest of the line is skipped.
            if (q < length && text[q] == ';') {
                printf("Unexpected comment on line %d.\n", line);
                printf("Unexpected newline on line %d.\n", line);
                failed = 1;
                p = q;
                skipToLineEnd();
                continue;
            }
            // With no '=' before the line break, p is left on the break so the main loop counts
            // the line.
            if (q >= length || text[q] != '=') {
                printf("Unexpected newline on line %d.\n", line);
                failed = 1;
                p = q;
                continue;
            }
            int32_t keyEnd = q;
            while (keyEnd > p && isBlank(text[keyEnd - 1])) keyEnd--;
            int32_t v = q + 1, e = v;
            while (e < length && !isLineBreak(text[e])) e++;
            // A value that runs to the end of the text without a line break is not stored, which
            // is why both loaders append one.
            if (e >= length) {  // stored only when a line break ends it
                p = e;
                continue;
            }
            int32_t valueEnd = e;
            while (v < valueEnd && isBlank(text[v])) v++;
            while (valueEnd > v && isBlank(text[valueEnd - 1])) valueEnd--;

            std::string key(text + p, size_t(keyEnd - p));
            std::string value(text + v, size_t(valueEnd - v));
            // Entries read before any header go to a section named by the empty text.
            iniAddSection(handle, section.c_str());
            iniPutRaw(handle, section.c_str(), key.c_str(), value.c_str());

            // The entry takes its line break with it: one line, even for CR LF.
            p = e + ((text[e] == '\r' && e + 1 < length && text[e + 1] == '\n') ? 2 : 1);
            // The line is counted here because this branch consumes the line break itself.
            line++;
        } else {
            printf("Illegal character (ASCII %d) on line %d.\n", int(uint8_t(c)), line);
            failed = 1;
            skipToLineEnd();
        }
    }
    if (p > length) printf("Stepped outside the fence!\n");
    return failed ? -1 : 0;
}

// --- queries -----------------------------------------------------------------

int32_t iniSectionCount(int32_t handle)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc) return 0;
    int32_t n = 0;
    // Counting walks the whole list, one step per section.
    for (IniSection *s = doc->sections; s; s = s->next == s ? nullptr : s->next) n++;
    return n;
}

const char *iniSectionName(int32_t handle, int32_t n)
{
    IniDocument *doc = iniDocument(handle);
    // A missing or empty document gives the empty text, not null.
    if (!doc || !doc->sections) return "";
    IniSection *s = doc->sections;
    // An n beyond the last section returns the last section's name.
    for (int32_t i = 0; i < n && s->next != s; i++) s = s->next;
    return s->name;
}

int32_t iniEntryCount(int32_t handle, const char *section)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc || !doc->sections || !section) return 0;
    IniSection *sec = findSection(doc, section);
    if (!sec) return 0;
    int32_t n = 0;
    for (IniEntry *e = sec->entries; e; e = e->next == e ? nullptr : e->next) n++;
    return n;
}

const char *iniEntryName(int32_t handle, const char *section, int32_t n)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc || !doc->sections) return nullptr;
    IniSection *sec = section ? findSection(doc, section) : nullptr;
    // A missing document gives null, but a missing or empty section gives the empty text.
    if (!sec || !sec->entries) return "";
    IniEntry *e = sec->entries;
    for (int32_t i = 0; i < n && e->next != e; i++) e = e->next;
    return e->key;
}

const char *iniGetRaw(int32_t handle, const char *section, const char *key)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc || !doc->sections) return nullptr;
    const char *v = findValue(handle, section, key);
    // A missing section or key in an existing document reads as the empty text; null comes only
    // from a missing or empty document.
    return v ? v : "";
}

int32_t iniGetNumber(int32_t handle, const char *section, const char *key, int32_t *out)
{
    const char *v = findValue(handle, section, key);
    if (!v || !out) return 1;

    int64_t value = 0;
    bool    digits = false, negative = false;
    const char *p = v;
    // Wide accumulation, saturated, so a long number cannot overflow.
    auto add = [&](int64_t base, int64_t d) {
        digits = true;
        // Once value reaches 2^40, further digits still count as digits but are no longer added,
        // so value stays far below int64 overflow and above every 32-bit clamp.
        if (value < (int64_t(1) << 40)) value = value * base + d;
    };
    // Only a lowercase "0x" prefix selects hexadecimal; "0X10" reads as 0 followed by other text,
    // giving 0 and a return of 1.
    if (p[0] == '0' && p[1] == 'x') {
        for (p += 2;; p++) {
            char c = *p;
            if (c >= '0' && c <= '9') add(16, c - '0');
            else if (c >= 'a' && c <= 'f') add(16, c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') add(16, c - 'A' + 10);
            else break;
        }
        if (value > 0xFFFFFFFFll) value = 0xFFFFFFFFll;
        // "0x1FFFFFFFF" is clamped to 0xFFFFFFFF and stored as -1.
        value = int32_t(uint32_t(value));  // 0xFFFFFFFF reads as -1, as a 32-bit pattern
    } else {
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        for (; *p >= '0' && *p <= '9'; p++) add(10, *p - '0');
        if (negative) value = -value;
        if (value > INT32_MAX) value = INT32_MAX;
        // Decimal values clamp to the int32_t range: "-99999999999" gives INT32_MIN.
        if (value < INT32_MIN) value = INT32_MIN;
    }
    // With no digits at all, *out is set to 0 and 1 is returned.
    if (!digits) {
        *out = 0;
        return 1;
    }
    *out = int32_t(value);
    // Text after the digits still stores the number but returns 1: "12px" gives 12 and 1, while
    // "12 px" gives 12 and 0.
    return (*p == 0 || isBlank(*p)) ? 0 : 1;
}

int32_t iniGetBoolean(int32_t handle, const char *section, const char *key, int32_t *out)
{
    const char *v = findValue(handle, section, key);
    if (!v || !out) return 1;
    // Only the prefix is matched, so "trueish" reads as 1; unrecognised text leaves *out unchanged
    // and still returns 0.
    if (!strncasecmp(v, "true", 4)) *out = 1;
    else if (!strncasecmp(v, "false", 5)) *out = 0;
    else if ((v[0] == '1' || v[0] == '0') && (v[1] == 0 || isBlank(v[1]))) *out = v[0] == '1';
    return 0;
}

// Copies one value, quoted or not, into the buffer; returns where the value ended.
static const char *unquote(const char *v, char *out, size_t size)
{
    size_t n = 0;
    auto put = [&](char c) {
        // One byte is always kept for the terminator; characters beyond that are dropped without
        // notice.
        if (out && n + 1 < size) out[n++] = c;
    };
    if (*v == '"') {
        for (v++; *v && *v != '"'; v++) {
            char c = *v;
            if (c == '\\') {
                // A backslash at the very end of the text ends the copy.
                if (!*++v) break;
                // Only n, r and t are translated; any other escaped character, such as a quote or
                // a backslash, stands for itself.
                c = *v == 'n' ? '\n' : *v == 'r' ? '\r' : *v == 't' ? '\t' : *v;
            }
            put(c);
        }
        // An unterminated quote copies to the end of the text.
        if (*v == '"') v++;
    } else {
        // An unquoted value ends at its first blank: "a b" gives "a".
        for (; *v && !isBlank(*v); v++) put(*v);
    }
    // The buffer is terminated whenever it has room, even after a truncated copy.
    if (out && size) out[n] = 0;
    return v;
}

int32_t iniGetString(int32_t handle, const char *section, const char *key, char *buffer, size_t size)
{
    const char *v = findValue(handle, section, key);
    if (!v) return 1;
    // Truncation is not reported: a found key always returns 0.
    unquote(v, buffer, size);
    return 0;
}

int32_t iniGetStringAlloc(int32_t handle, const char *section, const char *key, char **text)
{
    const char *v = findValue(handle, section, key);
    if (!v || !text) return 1;
    // Unquoting never lengthens the text, so strlen + 1 always holds the result.
    size_t size = strlen(v) + 1;
    // A buffer is allocated only when *text is null, and the caller frees it; an existing buffer
    // is written with the same size, so it must hold that many bytes.
    if (!*text) *text = static_cast<char *>(xcalloc(1, size));
    unquote(v, *text, size);
    return 0;
}

int32_t iniGetStringPair(int32_t handle, const char *section, const char *key, char *buffer1, size_t size1,
                         char *buffer2, size_t size2)
{
    const char *v = findValue(handle, section, key);
    if (!v) return 1;
    bool        quoted = *v == '"';
    const char *rest = unquote(v, buffer1, size1);
    // The second value is read only after a quoted first one: "\"a\" \"b\"" gives a and b, while
    // an unquoted first value fills only buffer1.
    if (quoted) {
        while (isBlank(*rest)) rest++;
        if (*rest) unquote(rest, buffer2, size2);
    }
    return 0;
}

// --- updates -----------------------------------------------------------------

IniSection *iniAddSection(int32_t handle, const char *name)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc || !name) return nullptr;
    // An existing section is returned rather than duplicated, found through the case-folding
    // index.
    if (IniSection *s = findSection(doc, name)) return s;

    IniSection *s = static_cast<IniSection *>(xcalloc(1, sizeof(IniSection)));
    s->name = xstrdup(name);
    // A self-pointing next marks the new section as the last; the first section's prev points to
    // itself in the same way.
    s->next = s;
    if (!doc->sections) {
        s->prev = s;
        doc->sections = s;
    } else {
        IniSection *last = doc->lastSection;
        last->next = s;
        s->prev = last;
    }
    doc->lastSection = s;
    indexAdd(doc->index, s);
    return s;
}

void iniFreeSection(int32_t handle, const char *name)
{
    IniDocument *doc = iniDocument(handle);
    if (!doc || !name) return;
    IniSection *s = findSection(doc, name);
    if (!s) return;
    // The two ends are recognised by their self-pointing links.
    bool first = s->prev == s, last = s->next == s;
    // The section leaves the index before it is freed, because the index chains through the
    // section's own hashNext.
    indexRemove(doc->index, s);
    // lastSection moves back one place, or becomes null when the only section goes.
    if (last) doc->lastSection = first ? nullptr : s->prev;
    if (first && last) doc->sections = nullptr;
    else if (first) {
        doc->sections = s->next;
        // The new first section gets a self-pointing prev, which marks it as the first.
        s->next->prev = s->next;
    } else if (last) {
        // The new last section gets a self-pointing next, which marks it as the last.
        s->prev->next = s->prev;
    } else {
        s->prev->next = s->next;
        s->next->prev = s->prev;
    }
    freeEntries(s);
    free(s->name);
    free(s);
}

void iniPutRaw(int32_t handle, const char *section, const char *key, const char *text)
{
    if (!iniDocument(handle) || !section || !key || !text) return;
    IniSection *sec = iniAddSection(handle, section);
    // The key lookup folds case, so "Width" overwrites an existing "width" entry, which keeps its
    // original spelling.
    IniEntry   *e = findEntry(sec, key);
    if (!e) {
        const size_t keySize = strlen(key) + 1;
        // The key is stored in the same allocation, right after the entry, so freeing the entry
        // frees the key too.
        e = static_cast<IniEntry *>(xcalloc(1, sizeof(IniEntry) + keySize));
        e->key = reinterpret_cast<char *>(e + 1);
        memcpy(e->key, key, keySize);
        e->next = e;
        if (!sec->entries) {
            e->prev = e;
            sec->entries = e;
        } else {
            IniEntry *last = sec->lastEntry;
            last->next = e;
            e->prev = last;
        }
        sec->lastEntry = e;
        indexAdd(sec->index, e);
    }
    // A value rewritten no longer than before stays in its buffer (the text may be the
    // value itself, hence the move).
    const size_t size = strlen(text) + 1;
    // valueRoom is the size of the current buffer, so a shorter or equal value reuses it:
    // replacing "640" with "80" allocates nothing.
    if (e->value && size <= e->valueRoom) {
        memmove(e->value, text, size);
        return;
    }
    char *copy = static_cast<char *>(xmalloc(size));
    // The copy is made before the old value is freed, because text may point into it.
    memcpy(copy, text, size);
    free(e->value);
    e->value = copy;
    e->valueRoom = size;
}

static void appendQuoted(std::string &out, const char *text)
{
    out += '"';
    // A null text is written as an empty quoted string.
    for (const char *p = text ? text : ""; *p; p++) {
        switch (*p) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (uint8_t(*p) >= 32) out += *p;  // other control characters are dropped
        }
    }
    out += '"';
}

void iniPutString(int32_t handle, const char *section, const char *key, const char *text)
{
    std::string v;
    appendQuoted(v, text);
    iniPutRaw(handle, section, key, v.c_str());
}

void iniPutStringPair(int32_t handle, const char *section, const char *key, const char *text1, const char *text2)
{
    std::string v;
    appendQuoted(v, text1);
    // Two quoted strings separated by one blank, the form iniGetStringPair reads back.
    v += ' ';
    appendQuoted(v, text2);
    iniPutRaw(handle, section, key, v.c_str());
}

void iniPutNumber(int32_t handle, const char *section, const char *key, int32_t value, int32_t hexadecimal)
{
    char buf[32];
    // Hexadecimal writes the 32-bit pattern: -1 becomes 0xFFFFFFFF, which iniGetNumber reads back
    // as -1.
    if (hexadecimal) snprintf(buf, sizeof buf, "0x%X", unsigned(value));
    else snprintf(buf, sizeof buf, "%d", value);
    iniPutRaw(handle, section, key, buf);
}

void iniPutBoolean(int32_t handle, const char *section, const char *key, int32_t value)
{
    // Stored as the digits "1" and "0", the form iniGetBoolean accepts.
    iniPutRaw(handle, section, key, value ? "1" : "0");
}

void iniPutDouble(int32_t handle, const char *section, const char *key, double value)
{
    char buf[64];
    // %g keeps six significant digits, so 3.14159265 is stored as 3.14159.
    snprintf(buf, sizeof buf, "%g", value);
    iniPutRaw(handle, section, key, buf);
}
