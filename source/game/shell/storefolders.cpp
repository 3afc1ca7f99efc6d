// storefolders.cpp: the desktop-entry and library-list readers. Every read is bounded by
// the text's end, so unterminated quotes, trailing backslashes and unbalanced braces end the
// work instead of running past the buffer.
#include "storefolders.h"
#include "openread.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log.h"

// The store's desktop entries are named <prefix>-<game id>_1.desktop.
static const char kStoreEntryPrefix[] = "gog_com";

static int32_t isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The whole file plus a terminating zero; the size is what was really read.
static int32_t readWhole(const char *path, std::vector<char> *text)
{
    // An empty file counts as unreadable, so a caller never gets text that holds only the
    // terminator. The zero pushed after the bytes is what lets the readers below write terminators
    // in place, and callers point their end at it (size minus one).
    std::string bytes;
    if (readWholeFile(path, &bytes) != 0 || bytes.empty()) return -1;
    text->assign(bytes.begin(), bytes.end());
    text->push_back(0);
    return 0;
}

// Skips spaces, tabs, line ends and "//" comments up to the next newline, never past end. A lone
// '/' is not a comment and stops here, so kv_ReadString then reads it as the start of a bare
// string.
void kv_SkipSpace(KvReader *r)
{
    while (r->pos < r->end) {
        if (isSpace(*r->pos)) {
            r->pos++;
        } else if (r->pos[0] == '/' && r->pos + 1 < r->end && r->pos[1] == '/') {
            while (r->pos < r->end && *r->pos != '\n') r->pos++;
        } else {
            break;
        }
    }
}

// Returns a pointer into the buffer itself, terminated in place, or null only when pos is already
// at end. A quoted string is unescaped by copying over itself: out trails p, so for "a\"b" the
// text becomes a"b. The zero lands where the closing quote or the last escape was. A bare string
// runs to white space or a zero byte. An empty quoted string gives an empty, non-null result.
char *kv_ReadString(KvReader *r)
{
    if (r->pos >= r->end) return nullptr;
    if (*r->pos == '"') {
        char *start = r->pos + 1, *p = start, *out = start;
        while (p < r->end && *p != '"') {
            if (*p == '\\') {
                if (p + 1 >= r->end) {   // a backslash at the very end keeps nothing
                    p = r->end;
                    break;
                }
                p++;
            }
            *out++ = *p++;
        }
        // An unclosed quote leaves pos at end, so the next read reports the end instead of reading
        // on.
        r->pos = p < r->end ? p + 1 : r->end;
        *out = 0;
        return start;
    }
    char *start = r->pos, *p = start;
    while (p < r->end && *p && !isSpace(*p)) p++;
    // The zero overwrites the delimiter, which consumes it. When the string ran to end, the
    // buffer's final zero already terminates it.
    if (p < r->end) {
        *p = 0;
        r->pos = p + 1;
    } else {
        r->pos = r->end;
    }
    return start;
}

// A value is either one string or a brace block holding any run of values, so a block's key-value
// pairs are skipped one string at a time. Depth counts the blocks already open: at most
// kKvMaxDepth (32) nested blocks are followed, and a deeper one fails, which also bounds the
// recursion. On success pos is left at the next token or '}'.
static int32_t skipValueAt(KvReader *r, int32_t depth)
{
    kv_SkipSpace(r);
    if (r->pos >= r->end) return -1;
    if (*r->pos == '{') {
        if (depth >= kKvMaxDepth) return -1;
        r->pos++;
        for (;;) {
            kv_SkipSpace(r);
            if (r->pos >= r->end) return -1;   // the block never closes
            if (*r->pos == '}') {
                r->pos++;
                break;
            }
            if (skipValueAt(r, depth + 1) < 0) return -1;
        }
    } else if (!kv_ReadString(r)) {
        return -1;
    }
    kv_SkipSpace(r);
    return 0;
}

int32_t kv_SkipValue(KvReader *r) { return skipValueAt(r, 0); }

// Walks the keys of the current level, skipping each non-matching key's whole value, block or
// string. A null name matches the first key. It stops without consuming a '}', so the enclosing
// block stays intact. On a match, pos is left at the key's value.
char *kv_FindKey(KvReader *r, const char *name)
{
    for (;;) {
        kv_SkipSpace(r);
        if (r->pos >= r->end || *r->pos == '}') return nullptr;
        char *key = kv_ReadString(r);
        if (!key) return nullptr;
        if (!name || !strcmp(key, name)) {
            kv_SkipSpace(r);
            return key;
        }
        if (kv_SkipValue(r) < 0) return nullptr;
    }
}

// Only the first line beginning "Path=" counts. Its value is terminated in place over the newline,
// or over the carriage return before it. The result is 1 after the callback, 0 when no such line
// exists or the path is too long, and -1 when the file cannot be read.
int32_t ReadDesktopEntryPath(const char *path, StoreFolderCallback callback, void *user)
{
    std::vector<char> text;
    if (readWhole(path, &text) < 0) return -1;
    char *const end = text.data() + text.size() - 1;
    for (char *line = text.data(); line < end;) {
        char *eol = static_cast<char *>(memchr(line, '\n', size_t(end - line)));
        // A last line with no newline ends at the buffer's terminator. The step past it then
        // leaves line beyond end, which ends the loop.
        if (!eol) eol = end;
        if (eol - line >= 5 && !memcmp(line, "Path=", 5)) {
            char *valueEnd = eol;
            if (valueEnd > line + 5 && valueEnd[-1] == '\r') valueEnd--;   // written on another system
            *valueEnd = 0;
            // A value of kStorePathMax (4096) characters or more is refused whole, not cut.
            if (valueEnd - (line + 5) >= kStorePathMax) {
                logPrintf("Ignoring over-long install path in %s\n", path);
                return 0;
            }
            callback(line + 5, user);
            return 1;
        }
        line = eol + 1;
    }
    return 0;
}

// Tries the same entry name in two folders under the home folder and sums the callbacks, so the
// result is 0 to 2. An entry that is absent or unreadable returns -1 and adds nothing.
int32_t FindStoreDesktopEntries(const char *homeFolder, const char *gameId, StoreFolderCallback callback,
                                void *user)
{
    static const char *const kPlaces[] = {".local/share/applications", "Desktop"};
    int32_t found = 0;
    for (const char *place : kPlaces) {
        const std::string path =
            std::string(homeFolder) + "/" + place + "/" + kStoreEntryPrefix + "-" + gameId + "_1.desktop";
        if (path.size() >= size_t(kStorePathMax)) {
            logPrintf("Ignoring over-long desktop entry path %s/%s\n", homeFolder, place);
            continue;
        }
        const int32_t n = ReadDesktopEntryPath(path.c_str(), callback, user);
        if (n > 0) found += n;
    }
    return found;
}

// Searches the top level for a "LibraryFolders" key whose value is a block; matching keys with
// string values are skipped and the search goes on. Inside that block, each key followed by a
// plain string value gives one callback with that value. A key whose value is a block is skipped,
// and the string after that block is taken as the next key. The list ends at '}', at the end of
// the text, or at a key left without a value.
int32_t ReadLauncherLibraryFolders(const char *path, StoreFolderCallback callback, void *user)
{
    std::vector<char> text;
    if (readWhole(path, &text) < 0) return -1;
    KvReader r = {text.data(), text.data() + text.size() - 1};
    kv_SkipSpace(&r);
    // A text that opens with '}' holds no keys at all.
    if (r.pos < r.end && *r.pos == '}') return 0;
    for (;;) {   // the key's value must be a block
        if (!kv_FindKey(&r, "LibraryFolders")) return 0;
        if (r.pos < r.end && *r.pos == '{') break;
        if (kv_SkipValue(&r) < 0) return 0;
    }
    // Steps past the block's opening brace, which the search loop left pos on.
    r.pos++;
    int32_t count = 0;
    for (;;) {
        kv_SkipSpace(&r);
        if (r.pos >= r.end || *r.pos == '}') break;
        if (!kv_ReadString(&r)) break;
        kv_SkipSpace(&r);
        bool more = true;
        while (r.pos < r.end && *r.pos == '{') {   // only plain values are folders
            if (kv_SkipValue(&r) < 0 || r.pos >= r.end || *r.pos == '}' || !kv_ReadString(&r)) {
                more = false;
                break;
            }
            kv_SkipSpace(&r);
        }
        if (!more || r.pos >= r.end || *r.pos == '}') break;
        char *value = kv_ReadString(&r);
        if (!value) break;
        callback(value, user);
        count++;
    }
    return count;
}
