// vfs_open_bench.cpp: opening a loose file on disk through the search folders (a name alone, a
// name in a subfolder) and looking for one that is not there, against the system's own open and
// close of the same path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vfs.h"

namespace {

struct Fixture {
    std::string folder;
    Fixture()
    {
        char name[] = "/tmp/dzvfsbench-XXXXXX";
        folder = mkdtemp(name) ? name : "";
        mkdir((folder + "/sub").c_str(), 0755);
        for (const char *file : {"/flat.bin", "/sub/deep.bin"}) {
            FILE *f = fopen((folder + file).c_str(), "wb");
            if (f) fputs("bench", f), fclose(f);
        }
        vfsAddSearchPath(folder.c_str(), 0);
    }
    ~Fixture()
    {
        unlink((folder + "/flat.bin").c_str());
        unlink((folder + "/sub/deep.bin").c_str());
        rmdir((folder + "/sub").c_str());
        rmdir(folder.c_str());
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

const char *const kNames[] = {"flat.bin", "sub/deep.bin"};

void BM_VfsOpenLooseFile(benchmark::State &state)
{
    fixture();
    const char *name = kNames[state.range(0)];
    for (auto _ : state) {
        const int32_t h = vfsOpen(name, 0);
        if (h < 0) {
            state.SkipWithError("not found");
            return;
        }
        vfsClose(h);
    }
}
BENCHMARK(BM_VfsOpenLooseFile)->Arg(0)->Arg(1);

// A name no search folder holds: what every look for a group's member pays first.
void BM_VfsLookForAbsentFile(benchmark::State &state)
{
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(vfsOpen("absent.bin", 0));
}
BENCHMARK(BM_VfsLookForAbsentFile);

void BM_PosixOpenClose(benchmark::State &state)
{
    const std::string path = fixture().folder + "/" + kNames[state.range(0)];
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("not found");
            return;
        }
        close(fd);
    }
}
BENCHMARK(BM_PosixOpenClose)->Arg(0)->Arg(1);

}  // namespace
