// zip_mount_bench.cpp: mounting 2,000 small zips from an autoload folder below a search folder
// (as the game's start does, through the disk search, without a descriptor kept for each), and
// reading a member: from one container again and again (kept open among the few), and from
// 64 containers in turn (each opened again the way it was found and checked to be the file
// mounted). Baselines in the same program: the system's own open, read of the end record and
// close of every zip; and a member read through a copy of a descriptor kept open for the whole
// run (what a container cost before, one descriptor each).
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

constexpr int32_t kZips = 2000, kRotation = 64;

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

struct Fixture {
    std::string folder;
    Fixture()
    {
        char name[] = "/tmp/dzzipmount-XXXXXX";
        folder = mkdtemp(name) ? name : "";
        mkdir((folder + "/autoload").c_str(), 0755);
        for (int32_t i = 0; i < kZips; i++) {
            const Bytes z = ZipWriter().stored(memberName(i), textBytes(200, uint32_t(i))).finish();
            FILE       *f = fopen((folder + "/" + zipName(i)).c_str(), "wb");
            if (f) fwrite(z.data(), 1, z.size(), f), fclose(f);
        }
        vfsAddSearchPath(folder.c_str(), 0);
    }
    ~Fixture()
    {
        zipForgetContainers();
        for (int32_t i = 0; i < kZips; i++) unlink((folder + "/" + zipName(i)).c_str());
        rmdir((folder + "/autoload").c_str());
        rmdir(folder.c_str());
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
    const Fixture &f = fixture();
    uint8_t        end[22];
    for (auto _ : state) {
        for (int32_t i = 0; i < kZips; i++) {
            const int fd = open((f.folder + "/" + zipName(i)).c_str(), O_RDONLY | O_CLOEXEC);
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

// Arg 0: one container's member again and again; arg 1: 64 containers' members in turn.
void BM_ReadZipMember(benchmark::State &state)
{
    fixture().mountAll();
    const int32_t stride = state.range(0) ? kZips / kRotation : 0;
    uint8_t       buffer[256];
    int32_t       at = 0;
    for (auto _ : state) {
        const int32_t h = vfsOpen(memberName(at).c_str(), 0);
        if (h < 0 || vfsRead(h, buffer, sizeof buffer) != 200) {
            state.SkipWithError("member not read");
            return;
        }
        vfsClose(h);
        at = (at + stride) % kZips;
    }
}
BENCHMARK(BM_ReadZipMember)->Arg(0)->Arg(1);

// The same reads through a copy of a descriptor kept for each container.
void BM_ReadMemberBaselineKeptDescriptor(benchmark::State &state)
{
    const Fixture   &f = fixture();
    std::vector<int> kept;
    for (int32_t i = 0; i < kZips; i += kZips / kRotation)
        kept.push_back(open((f.folder + "/" + zipName(i)).c_str(), O_RDONLY | O_CLOEXEC));
    const size_t stride = state.range(0) ? 1 : 0;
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
        at = (at + stride) % kept.size();
    }
    for (const int fd : kept) close(fd);
}
BENCHMARK(BM_ReadMemberBaselineKeptDescriptor)->Arg(0)->Arg(1);

}  // namespace
