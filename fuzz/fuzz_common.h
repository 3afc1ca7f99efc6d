// fuzz_common.h: what every fuzz target shares. Readers of outside data read files by name
// through the game filesystem, so each input is written into a private folder that is the
// current folder for the whole run; the readers' chatter goes to /dev/null.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "log.h"

namespace fuzz {

inline void quietLog(const char *, int32_t) {}

inline std::string &scratchFolder()
{
    static std::string path;
    return path;
}
inline void removeScratchFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder(), ec);
}

// Makes and enters the private folder once; later calls do nothing.
inline void enterScratchFolder()
{
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/dzfuzz.XXXXXX";
    const char *base = getenv("DZ_FUZZ_TMP");
    std::string pattern = base ? std::string(base) + "/dzfuzz.XXXXXX" : std::string(tmpl);
    char *dir = mkdtemp(pattern.data());
    if (!dir || chdir(dir) != 0) {
        perror("fuzz: scratch folder");
        abort();
    }
    scratchFolder() = dir;
    atexit(removeScratchFolder);
    logSetOutput(quietLog);
    if (!freopen("/dev/null", "w", stdout)) abort();
}

// Writes the bytes to name in the current folder (replacing it).
inline void writeFile(const char *name, const uint8_t *data, size_t size)
{
    FILE *f = fopen(name, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// Splits off a leading selector byte (0 when the input is empty).
inline uint8_t takeSelector(const uint8_t *&data, size_t &size)
{
    if (!size) return 0;
    uint8_t s = data[0];
    data++;
    size--;
    return s;
}

}  // namespace fuzz
