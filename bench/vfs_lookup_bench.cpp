// vfs_lookup_bench.cpp: finding and opening loose files through one search folder, near the root
// and 40 folders deep, as a definitions file importing many pictures does: names that are there
// (opened and closed, or read whole) and names that are not. The baselines are the system's own
// open (and read) of the same paths, and an open relative to the folder held open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "vfs.h"

namespace {

constexpr int32_t kFiles    = 256;   // a name per iteration, round the set
constexpr int32_t kDeep     = 40;
constexpr int32_t kFileSize = 120;   // a small picture's size

// A search folder at a depth below a fresh temporary folder, holding tiles/tNNNN.png.
struct Layout {
    std::string              top, folder;
    std::vector<std::string> names, absent, paths, absentPaths;
    int                      folderFd = -1;

    explicit Layout(int32_t depth)
    {
        char name[] = "/tmp/dzvfslookup-XXXXXX";
        top = mkdtemp(name) ? name : "/tmp";
        folder = top;
        for (int32_t i = 0; i < depth; i++) {
            char part[16];
            snprintf(part, sizeof part, "/l%02d", int(i + 1));
            folder += part;
            mkdir(folder.c_str(), 0755);
        }
        mkdir((folder + "/tiles").c_str(), 0755);
        for (int32_t i = 0; i < kFiles; i++) {
            char file[32];
            snprintf(file, sizeof file, "tiles/t%04d.png", int(i));
            names.push_back(file);
            paths.push_back(folder + "/" + file);
            // The bytes name the file, to check what was opened.
            FILE *f = fopen(paths.back().c_str(), "wb");
            if (f) fprintf(f, "%-*s", int(kFileSize), file), fclose(f);
            snprintf(file, sizeof file, "tiles/n%04d.png", int(i));
            absent.push_back(file);
            absentPaths.push_back(folder + "/" + file);
        }
        folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Layout()
    {
        if (folderFd >= 0) close(folderFd);
        for (const std::string &p : paths) unlink(p.c_str());
        rmdir((folder + "/tiles").c_str());
        for (std::string f = folder; f.size() > top.size(); f.resize(f.rfind('/'))) rmdir(f.c_str());
        rmdir(top.c_str());
    }
};

Layout &layout(int64_t depth)
{
    static Layout shallow(0), deep(kDeep);
    return depth ? deep : shallow;
}

// Each run looks in its layout's folder alone: the other's would add its misses to every name.
class SearchFolder : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State &state) override
    {
        at = &layout(state.range(0));
        vfsAddSearchPath(at->folder.c_str(), 0);
    }
    void TearDown(const benchmark::State &) override { vfsRemoveSearchPath(at->folder.c_str()); }
    Layout *at = nullptr;
};

// --- the lookup ----------------------------------------------------------------------------

BENCHMARK_DEFINE_F(SearchFolder, VfsOpenClose)(benchmark::State &state)
{
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t h = vfsOpen(at->names[i].c_str(), 0);
        if (h < 0) {
            state.SkipWithError("not found");
            return;
        }
        vfsClose(h);
        i = (i + 1) % kFiles;
    }
}
BENCHMARK_REGISTER_F(SearchFolder, VfsOpenClose)->ArgName("depth")->Arg(0)->Arg(kDeep);

// The whole file read, as a picture is, and its bytes checked to be that file's.
BENCHMARK_DEFINE_F(SearchFolder, VfsOpenReadClose)(benchmark::State &state)
{
    char    buffer[256];
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t h = vfsOpen(at->names[i].c_str(), 0);
        const int32_t n = h < 0 ? -1 : vfsRead(h, buffer, sizeof buffer);
        if (h >= 0) vfsClose(h);
        if (n != kFileSize || at->names[i].compare(0, std::string::npos, buffer, at->names[i].size()) != 0) {
            state.SkipWithError("not the file's bytes");
            return;
        }
        i = (i + 1) % kFiles;
    }
}
BENCHMARK_REGISTER_F(SearchFolder, VfsOpenReadClose)->ArgName("depth")->Arg(0)->Arg(kDeep);

// A name the folder does not hold: every place is tried (and the group files, here none).
BENCHMARK_DEFINE_F(SearchFolder, VfsOpenAbsent)(benchmark::State &state)
{
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t h = vfsOpen(at->absent[i].c_str(), 0);
        if (h >= 0) {
            vfsClose(h);
            state.SkipWithError("found");
            return;
        }
        i = (i + 1) % kFiles;
    }
}
BENCHMARK_REGISTER_F(SearchFolder, VfsOpenAbsent)->ArgName("depth")->Arg(0)->Arg(kDeep);

// --- the baselines: the system given the whole path, and given the folder held open ---------

void BM_PosixOpenClose(benchmark::State &state)
{
    const Layout &at = layout(state.range(0));
    int32_t       i  = 0;
    for (auto _ : state) {
        const int fd = open(at.paths[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("not found");
            return;
        }
        close(fd);
        i = (i + 1) % kFiles;
    }
}
BENCHMARK(BM_PosixOpenClose)->ArgName("depth")->Arg(0)->Arg(kDeep);

void BM_PosixOpenReadClose(benchmark::State &state)
{
    const Layout &at = layout(state.range(0));
    char          buffer[256];
    int32_t       i = 0;
    for (auto _ : state) {
        const int fd = open(at.paths[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || read(fd, buffer, sizeof buffer) != kFileSize) {
            if (fd >= 0) close(fd);
            state.SkipWithError("not read");
            return;
        }
        close(fd);
        i = (i + 1) % kFiles;
    }
}
BENCHMARK(BM_PosixOpenReadClose)->ArgName("depth")->Arg(0)->Arg(kDeep);

void BM_PosixOpenAbsent(benchmark::State &state)
{
    const Layout &at = layout(state.range(0));
    int32_t       i  = 0;
    for (auto _ : state) {
        const int fd = open(at.absentPaths[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            state.SkipWithError("found");
            return;
        }
        i = (i + 1) % kFiles;
    }
}
BENCHMARK(BM_PosixOpenAbsent)->ArgName("depth")->Arg(0)->Arg(kDeep);

void BM_PosixOpenatFromFolder(benchmark::State &state)
{
    const Layout &at = layout(state.range(0));
    int32_t       i  = 0;
    for (auto _ : state) {
        const int fd = openat(at.folderFd, at.names[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("not found");
            return;
        }
        close(fd);
        i = (i + 1) % kFiles;
    }
}
BENCHMARK(BM_PosixOpenatFromFolder)->ArgName("depth")->Arg(0)->Arg(kDeep);

void BM_PosixOpenatAbsentFromFolder(benchmark::State &state)
{
    const Layout &at = layout(state.range(0));
    int32_t       i  = 0;
    for (auto _ : state) {
        const int fd = openat(at.folderFd, at.absent[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            state.SkipWithError("found");
            return;
        }
        i = (i + 1) % kFiles;
    }
}
BENCHMARK(BM_PosixOpenatAbsentFromFolder)->ArgName("depth")->Arg(0)->Arg(kDeep);

}  // namespace
