// pipe_readers_test.cpp: every reader that opens a file by a name the user controls gives up
// at once on a pipe under that name, instead of waiting for a writer for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "inputrecord.h"
#include "safefile.h"
#include "shell_fixture.h"
#include "storefolders.h"
#include "zip.h"

namespace {

class PipeReaders : public ShellTest {};

struct Reader {
    const char                       *name;
    const char                       *file;
    std::function<bool(const char *)> refused;   // the read gave up on the pipe
};

void ignoreFolder(const char *, void *) {}

const std::vector<Reader> &readers()
{
    static const std::vector<Reader> all = {
        {"ini", "settings.ini",
         [](const char *p) {
             const int32_t doc = iniLoad(p);   // an empty document, as for a missing file
             const bool empty = doc >= 0 && iniGetRaw(doc, "Setup", "CacheSize") == nullptr;
             if (doc >= 0) iniFree(doc);
             return empty;
         }},
        {"configuration", "dozaduzor.cfg", [](const char *) { return ReadConfigFile() == -1; }},
        {"zip container", "pipe.zip", [](const char *p) { return zipAddContainer(p) == -1; }},
        {"zip plain file", "plain.dat", [](const char *p) { return zipOpen(p) == nullptr; }},
        {"disk path", "disk.dat", [](const char *p) { return vfsOpenDiskPath(p) == -1; }},
        {"recording", "DATA.VCR",
         [](const char *p) {
             const int32_t r = OpenInputRecording(p, nullptr);
             CloseInputRecording();
             return r == 0;
         }},
        {"whole-file read", "whole.bin",
         [](const char *p) {
             char buf[16];
             return SafeReadFile(p, buf, sizeof buf) == kSafeBroken;
         }},
        {"desktop entry", "game.desktop",
         [](const char *p) { return ReadDesktopEntryPath(p, ignoreFolder, nullptr) == -1; }},
        {"launcher library", "libraryfolders.vdf",
         [](const char *p) { return ReadLauncherLibraryFolders(p, ignoreFolder, nullptr) == -1; }},
    };
    return all;
}

TEST_F(PipeReaders, EveryReaderGivesUpOnAPipeAtOnce)
{
    for (const Reader &r : readers()) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(mkfifo(r.file, 0644), 0);
        // The reader runs here (the game's readers belong to the main thread); a watchdog lets
        // a reader stuck on the pipe go with writers that come and close, so the fault fails
        // the test instead of hanging it.
        std::atomic<bool> finished{false}, inTime{true};
        std::thread       watchdog([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!finished && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!finished) inTime = false;
            while (!finished) {
                const int fd = open(r.file, O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const bool refused = r.refused(r.file);
        finished = true;
        watchdog.join();
        EXPECT_TRUE(inTime) << "waited on the pipe";
        EXPECT_TRUE(refused);
        unlink(r.file);
    }
}

}  // namespace
