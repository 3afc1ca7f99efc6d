// zip_mount_bench.cpp: zips where the game keeps them. The profile folder is the current folder
// (and a search folder), its autoload folder holds 2,000 small zips, mounted as the start mounts
// them ("autoload/modNNNN.zip", found through the disk search, without a descriptor kept for
// each). Timed: the mount of all of them; a member read from one zip again and again (kept open
// among the few); and members read across 64 zips in the order they were mounted, as a level
// reads what its add-ons hold, more zips than are kept open, so that each read opens its zip
// again the way it was found and checks it is the file mounted.
// Baselines in the same program: the system's own open, read of the end record and close of
// every zip; and a member read through a copy of a descriptor kept for each zip for the whole
// run. The old reader (9216681, which opened a zip again by its path for each member read, with
// no check) read across the 64 zips in 25.0 us a member (CPU, sd 2.0; this reader 32.2, sd 1.9:
// 1.30 times, 16 alternating rounds on one busy core, Release); its figure is to stay within 1.3
// times the old one's. The old program built beside this one runs this same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "containers.h"
#include "grp.h"
#include "vfs.h"
#include "zip.h"

namespace {

constexpr int32_t kZips = 2000, kAcross = 64;

std::string zipName(int32_t i)
{
    char name[40];
    snprintf(name, sizeof name, "autoload/mod%04d.zip", i);
    return name;
}

std::string memberName(int32_t i)
{
    char name[32];
    snprintf(name, sizeof name, "m%04d.txt", i);
    return name;
}

// The profile folder: made, entered and added for data as the start does.
struct Fixture {
    std::string profile;
    Fixture()
    {
        char name[] = "/tmp/dzzipmount-XXXXXX";
        const std::string top = mkdtemp(name) ? name : "";
        profile = top + "/profile";
        mkdir(profile.c_str(), 0700);
        mkdir((profile + "/autoload").c_str(), 0755);
        for (int32_t i = 0; i < kZips; i++) {
            const Bytes z = ZipWriter().stored(memberName(i), textBytes(200, uint32_t(i))).finish();
            FILE       *f = fopen((profile + "/" + zipName(i)).c_str(), "wb");
            if (f) fwrite(z.data(), 1, z.size(), f), fclose(f);
        }
        if (chdir(profile.c_str()) != 0) profile.clear();
        vfsAddSearchPath(profile.c_str(), 0);
    }
    ~Fixture()
    {
        zipForgetContainers();
        for (int32_t i = 0; i < kZips; i++) unlink((profile + "/" + zipName(i)).c_str());
        rmdir((profile + "/autoload").c_str());
        rmdir(profile.c_str());
        rmdir(profile.substr(0, profile.rfind('/')).c_str());
    }
    void mountAll() const
    {
        zipForgetContainers();
        for (int32_t i = 0; i < kZips; i++) vfsAddGroupFile(zipName(i).c_str());
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_MountAutoloadZips(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) f.mountAll();
    state.SetItemsProcessed(state.iterations() * kZips);
}
BENCHMARK(BM_MountAutoloadZips)->Unit(benchmark::kMillisecond);

void BM_MountBaselineOpenReadClose(benchmark::State &state)
{
    fixture();
    uint8_t end[22];
    for (auto _ : state) {
        for (int32_t i = 0; i < kZips; i++) {
            const int   fd = open(zipName(i).c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, end, sizeof end, st.st_size - 22) != 22) {
                state.SkipWithError("unreadable");
                return;
            }
            close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations() * kZips);
}
BENCHMARK(BM_MountBaselineOpenReadClose)->Unit(benchmark::kMillisecond);

// Arg 0: one zip's member again and again; arg 1: the first 64 zips' members in turn.
void BM_ReadZipMember(benchmark::State &state)
{
    fixture().mountAll();
    const int32_t across = state.range(0) ? kAcross : 1;
    uint8_t       buffer[256];
    int32_t       at = 0;
    for (auto _ : state) {
        const int32_t h = vfsOpen(memberName(at).c_str(), 0);
        if (h < 0 || vfsRead(h, buffer, sizeof buffer) != 200) {
            state.SkipWithError("member not read");
            return;
        }
        vfsClose(h);
        at = (at + 1) % across;
    }
    if (state.range(0)) state.SetLabel("9216681: 25 us a member");
}
BENCHMARK(BM_ReadZipMember)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same reads through a copy of a descriptor kept for each zip.
void BM_ReadMemberBaselineKeptDescriptor(benchmark::State &state)
{
    fixture();
    std::vector<int> kept;
    for (int32_t i = 0; i < kAcross; i++) kept.push_back(open(zipName(i).c_str(), O_RDONLY | O_CLOEXEC));
    const size_t across = state.range(0) ? kept.size() : 1;
    uint8_t      buffer[256];
    size_t       at = 0;
    for (auto _ : state) {
        const int copy = fcntl(kept[at], F_DUPFD_CLOEXEC, 0);
        FILE     *file = copy >= 0 ? fdopen(copy, "rb") : nullptr;
        uint8_t   local[30];
        if (!file || fseeko(file, 0, SEEK_SET) != 0 || fread(local, 1, 30, file) != 30 ||
            fseeko(file, 30 + 9, SEEK_SET) != 0 || fread(buffer, 1, 200, file) != 200) {
            state.SkipWithError("member not read");
            return;
        }
        fclose(file);
        at = (at + 1) % across;
    }
    for (const int fd : kept) close(fd);
}
BENCHMARK(BM_ReadMemberBaselineKeptDescriptor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
