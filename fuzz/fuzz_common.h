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

// The message log keeps every printed line for the whole run: here not past the input that
// printed it. (Its growth made libFuzzer take each such input for a possible leak and run it
// again with a full leak scan.)
inline void quietLog(const char *, int32_t) { logMessagesFree(); }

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
    // In memory where the system offers it: on a disk folder every rewrite of a file is
    // flushed when it is closed, and that alone held several targets to a few hundred runs a second.
    const char *base = getenv("DZ_FUZZ_TMP");
    if (!base) base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/dzfuzz.XXXXXX";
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
