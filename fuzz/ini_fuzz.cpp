// ini_fuzz.cpp: configuration scripts. The first byte picks a parse of the rest from memory
// (as a buffer, or as the text of a file already read) or a load of it from a file; then every section and entry is read back through each
// getter, the document is saved and loaded again, and everything is freed.
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "ini.h"

static void walk(int32_t h)
{
    const int32_t sections = iniSectionCount(h);
    for (int32_t s = 0; s < sections && s < 64; s++) {
        const char *section = iniSectionName(h, s);
        if (!section) continue;
        std::string sec = section;
        const int32_t entries = iniEntryCount(h, sec.c_str());
        for (int32_t e = 0; e < entries && e < 256; e++) {
            const char *key = iniEntryName(h, sec.c_str(), e);
            if (!key) continue;
            std::string k = key;
            char        a[64], b[5];
            int32_t     n;
            iniGetRaw(h, sec.c_str(), k.c_str());
            iniGetNumber(h, sec.c_str(), k.c_str(), &n);
            iniGetBoolean(h, sec.c_str(), k.c_str(), &n);
            iniGetString(h, sec.c_str(), k.c_str(), a, sizeof a);
            iniGetString(h, sec.c_str(), k.c_str(), b, sizeof b);
            iniGetStringPair(h, sec.c_str(), k.c_str(), a, sizeof a, b, sizeof b);
            char *text = nullptr;
            if (iniGetStringAlloc(h, sec.c_str(), k.c_str(), &text) == 0) free(text);
            iniPutRaw(h, sec.c_str(), k.c_str(), "1");
        }
        iniPutString(h, sec.c_str(), "added", "a \"quoted\" value");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size);
    int32_t h;
    if (mode & 1) {
        fuzz::writeFile("fuzz.ini", data, size);
        h = iniLoad("fuzz.ini");
    } else if (mode & 2) {
        int32_t parsed;
        h = iniLoadText("fuzz", reinterpret_cast<const char *>(data), size, &parsed);
    } else {
        h = iniCreate("fuzz");
        if (h >= 0) iniParseBuffer(h, reinterpret_cast<const char *>(data), int32_t(size));
    }
    if (h < 0) abort();   // every slot is freed after each input
    walk(h);
    if (iniSave(h, "saved.ini") == 0) {
        int32_t again = iniLoad("saved.ini");
        if (again >= 0) {
            walk(again);
            iniFree(again);
        }
    }
    if (iniSectionCount(h) > 0) {
        const char *first = iniSectionName(h, 0);
        if (first) {
            std::string s = first;
            iniFreeSection(h, s.c_str());
        }
    }
    iniFree(h);
    return 0;
}
