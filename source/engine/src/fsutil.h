// fsutil.h: the few string and path services the filesystem modules share (case conversion in
// place, the canonical form of a '/'-separated path). Private to the filesystem modules.
#pragma once
#include <cctype>
#include <cstdint>
#include <cstring>

static inline char *fsStrLower(char *text)
{
    if (text)
        for (char *p = text; *p; p++) *p = char(tolower(uint8_t(*p)));
    return text;
}

static inline char *fsStrUpper(char *text)
{
    if (text)
        for (char *p = text; *p; p++) *p = char(toupper(uint8_t(*p)));
    return text;
}

// Rewrites a path in place: empty and "." parts dropped, ".." removes the part before it
// (and nothing at the start, so the result never climbs above where it began). The result is
// never longer than the input. A relative folder whose parts all cancel stays "./".
static inline void fsCanonicalizePath(char *path)
{
    size_t len = strlen(path);
    if (len == 0) return;
    const bool absolute = path[0] == '/';
    const bool trailing = path[len - 1] == '/';

    // Kept parts as (start, length) pairs within the original text; the output is written
    // over the same text from the left, which never overtakes the part being read.
    enum { MAXPARTS = 256 };
    size_t starts[MAXPARTS], lens[MAXPARTS];
    int32_t kept = 0;
    for (size_t i = 0; i < len;) {
        while (i < len && path[i] == '/') i++;
        size_t s = i;
        while (i < len && path[i] != '/') i++;
        size_t n = i - s;
        if (n == 0 || (n == 1 && path[s] == '.')) continue;
        if (n == 2 && path[s] == '.' && path[s + 1] == '.') {
            if (kept > 0) kept--;
            continue;
        }
        if (kept < MAXPARTS) {
            starts[kept] = s;
            lens[kept] = n;
            kept++;
        }
    }

    size_t o = 0;
    if (absolute) path[o++] = '/';
    for (int32_t k = 0; k < kept; k++) {
        memmove(path + o, path + starts[k], lens[k]);
        o += lens[k];
        if (k + 1 < kept || trailing) path[o++] = '/';
    }
    if (kept == 0 && trailing && !absolute) {
        path[o++] = '.';
        path[o++] = '/';
    }
    path[o] = 0;
}
