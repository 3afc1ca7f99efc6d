// fuzz_common.h: what every fuzz target shares. Readers of outside data read files by name
// through the game filesystem, so each input is written into a private folder that is the
// current folder for the whole run; the readers' chatter goes to /dev/null.
#pragma once
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "log.h"

namespace fuzz {

// The message log keeps every printed line for the whole run: here not past the input that
// printed it. (Its growth made libFuzzer take each such input for a possible leak and run it
// again with a full leak scan.)
inline void quietLog(const char *, int32_t) { logMessagesFree(); }

// Declared first in a run: drops what the run left in the message log, however it returns.
struct DropMessageLog {
    ~DropMessageLog() { logMessagesFree(); }
};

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

// Removes the private folders of this user's runs that have ended without removing their own:
// a run that times out or crashes is ended by libFuzzer (or the test's limit) at once, and
// nothing of the program's exit runs. A folder is named after its run's process.
inline void removeFoldersOfEndedRuns(const std::string &base)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        int  pid = 0, used = 0;
        char rest[16];
        if (sscanf(name.c_str(), "dzfuzz-%d-%15s%n", &pid, rest, &used) != 2 || used != int(name.size()) || pid <= 0)
            continue;
        struct stat st;
        if (lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;   // its run is still there (or not ours to judge)
        std::error_code removed;
        std::filesystem::remove_all(entry.path(), removed);
    }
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
    removeFoldersOfEndedRuns(base);
    std::string pattern = std::string(base) + "/dzfuzz-" + std::to_string(getpid()) + "-XXXXXX";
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
