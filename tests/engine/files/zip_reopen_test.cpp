// zip_reopen_test.cpp: a mounted zip holds no descriptor of its own for the run. Its members
// are read through the zip opened again the way it was found, and only when that is still the
// file mounted: a zip replaced meanwhile (another zip, a link to another file) gives nothing,
// said once; many zips mounted cost the few kept open, not one descriptor each. Open files that
// run out all the same are said once, in words that say so, not taken for a missing folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "capture.h"
#include "containers.h"
#include "files_fixture.h"
#include "grp.h"
#include "vfs.h"
#include "zip.h"

namespace {

int32_t openDescriptors(void)
{
    int32_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

Bytes zipHolding(const std::string &member, const std::string &text)
{
    return ZipWriter().stored(member, bytesOf(text)).finish();
}

class ZipReopen : public FilesTest {};

}  // namespace

// The zip at the name mounted is replaced after the mount: by another zip holding the same
// member, or by a link to the player's private zip elsewhere. Its member is then not read (and
// never the new file's bytes), said once however often it is asked for; left as it was, it is
// read again and again, also once the open zips were let go.
TEST_F(ZipReopen, AMemberIsReadOnlyFromTheFileMounted)
{
    enum class Change { None, OtherZip, LinkToPrivate };
    struct Case {
        const char *name;
        Change      change;
    };
    const Case kCases[] = {{"left as it was", Change::None},
                           {"replaced by another zip", Change::OtherZip},
                           {"replaced by a link to a private zip", Change::LinkToPrivate}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string("case") + std::to_string(&c - kCases);
        put(folder + "/data/addon.zip", zipHolding("note.txt", "MOUNTED"));
        put(folder + "/private/secret.zip", zipHolding("note.txt", "PRIVATE"));
        put(folder + "/other.zip", zipHolding("note.txt", "OTHER"));
        // Read between the tries, so that the zip is not among those kept open.
        constexpr int32_t kFillers = 12;
        for (int32_t i = 0; i < kFillers; i++)
            put(folder + "/data/fill" + std::to_string(i) + ".zip", zipHolding("fill" + std::to_string(i) + ".txt", "x"));
        ASSERT_EQ(vfsAddSearchPath(full(folder + "/data").c_str(), 1), 0);
        ASSERT_EQ(vfsAddGroupFile("addon.zip"), VFS_MAXGROUPFILES) << vfsGroupFileRefusal();
        for (int32_t i = 0; i < kFillers; i++)
            ASSERT_EQ(vfsAddGroupFile(("fill" + std::to_string(i) + ".zip").c_str()), VFS_MAXGROUPFILES);
        EXPECT_EQ(openText("note.txt"), "MOUNTED");
        const std::string mounted = full(folder + "/data/addon.zip");
        if (c.change == Change::OtherZip) {
            ASSERT_EQ(rename(full(folder + "/other.zip").c_str(), mounted.c_str()), 0);
        }
        if (c.change == Change::LinkToPrivate) {
            ASSERT_EQ(unlink(mounted.c_str()), 0);
            ASSERT_EQ(symlink(full(folder + "/private/secret.zip").c_str(), mounted.c_str()), 0);
        }
        const std::string said = captureLogText([&] {
            for (int32_t again = 0; again < 3; again++) {
                for (int32_t i = 0; i < kFillers; i++) EXPECT_EQ(openText("fill" + std::to_string(i) + ".txt"), "x");
                const std::string read = openText("note.txt");
                EXPECT_EQ(read, c.change == Change::None ? "MOUNTED" : "<none>");
            }
        });
        const std::string line =
            "Zip file \"" + mounted + "\" is no longer the file that was mounted (it was removed or replaced): its members are not read; "
            "starting the game again reads the zip there now.\n";
        EXPECT_EQ(said, c.change == Change::None ? "" : line);
        vfsRemoveSearchPathsByUser(1);
        zipForgetContainers();
    }
}

// 300 zips mounted hold no more descriptors than the few kept open, and every member of
// every one is read, in turn and again.
TEST_F(ZipReopen, ManyZipsHoldTheDescriptorsOfAFew)
{
    constexpr int32_t kZips = 300;
    for (int32_t i = 0; i < kZips; i++)
        put("data/mod" + std::to_string(i) + ".zip", zipHolding("m" + std::to_string(i) + ".txt", std::to_string(i)));
    ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
    const int32_t before = openDescriptors();
    for (int32_t i = 0; i < kZips; i++)
        ASSERT_EQ(vfsAddGroupFile(("mod" + std::to_string(i) + ".zip").c_str()), VFS_MAXGROUPFILES) << i;
    EXPECT_LE(openDescriptors(), before + 8) << "one descriptor kept for each zip";
    for (int32_t round = 0; round < 2; round++)
        for (int32_t i = 0; i < kZips; i++) EXPECT_EQ(openText("m" + std::to_string(i) + ".txt"), std::to_string(i));
    EXPECT_LE(openDescriptors(), before + 8);
}

// With no descriptor left, a folder to search and a zip to mount are refused as the open files
// running out, said once with what helps; not as a folder that is not one, nor as a file
// missing. Once descriptors are free again, both are used.
TEST_F(ZipReopen, OpenFilesRunningOutAreSaidOnceAsThat)
{
    put("data/a.txt", "a");
    put("more/b.txt", "b");
    put("addon.zip", zipHolding("c.txt", "c"));
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    int32_t     folder = 0, another = 0, group = 0;
    std::string refusal;
    const std::string said = captureStderr([&] {
        rlimit none = saved;
        none.rlim_cur = rlim_t(lowestFree);   // the next descriptor would be past the limit
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        folder  = vfsAddSearchPath("data", 1);
        another = vfsAddSearchPath("more", 1);
        group   = vfsAddGroupFile("addon.zip");
        refusal = vfsGroupFileRefusal();
        setrlimit(RLIMIT_NOFILE, &saved);
    });
    for (const int32_t r : {folder, another}) {
        EXPECT_NE(r, 0);
        EXPECT_NE(r, -1) << "taken for something that is not a folder";
        EXPECT_NE(r, -2) << "taken for a folder that is not there";
    }
    EXPECT_EQ(group, -1);
    EXPECT_EQ(refusal, "the open files ran out");
    size_t lines = 0;
    for (size_t p = said.find("ran out of open files"); p != std::string::npos; p = said.find("ran out of open files", p + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << said;
    EXPECT_NE(said.find("ulimit -n"), std::string::npos) << said;
    ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
    EXPECT_EQ(openText("a.txt"), "a");
    EXPECT_EQ(vfsAddGroupFile("addon.zip"), VFS_MAXGROUPFILES);
    EXPECT_EQ(openText("c.txt"), "c");
}
