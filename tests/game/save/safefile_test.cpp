// safefile_test.cpp: whole-file reads and the write-beside-then-rename cycle, with write
// failures injected at every write.
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

#include "filetraps.h"
#include "safefile.h"
#include "tempdir.h"

namespace {

int32_t filesIn(const std::string &folder)
{
    int32_t n = 0;
    DIR *d = opendir(folder.c_str());
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

TEST(SafeFile, ReadTakesTheWholeFileOrRefusesIt)
{
    TempDir dir;
    const std::string path = dir.write("a.bin", std::string("hello"));
    char buf[8] = {};
    EXPECT_EQ(SafeReadFile(path.c_str(), buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(SafeReadFile(path.c_str(), buf, 5), 5) << "exactly the buffer's size";
    EXPECT_EQ(SafeReadFile(path.c_str(), buf, 4), kSafeBroken) << "a longer file is not cut short";
    EXPECT_EQ(SafeReadFile(dir.file("none").c_str(), buf, 8), kSafeMissing);
    EXPECT_EQ(SafeReadFile(dir.path().c_str(), buf, 8), kSafeBroken) << "a folder cannot be read";
}

// A save is read as the player's own: another user's file counts as broken (EACCES) where
// others than that user could have put it, and is read from a folder only its owner writes.
TEST(SafeFile, AnotherUsersFileIsReadOnlyFromTheirOwnFolder)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kOther = kOtherUid;
    const struct {
        mode_t  folderMode;
        uid_t   folderOwner;
        int32_t want;
    } kCases[] = {{0755, kOther, 5}, {0755, 0, 5}, {0777, kOther, kSafeBroken}, {01777, 0, kSafeBroken}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.folderMode << " " << std::dec << c.folderOwner);
        TempDir           dir;
        const std::string path = dir.write("f/save0.gam", std::string("hello"));
        ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
        ASSERT_EQ(chown(dir.file("f").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(dir.file("f").c_str(), c.folderMode), 0);
        char buf[8] = {};
        errno       = 0;
        EXPECT_EQ(SafeReadFile(path.c_str(), buf, 8), c.want);
        if (c.want < 0) {
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(std::string(buf, 5), std::string(5, '\0')) << "a refused file was read";
        }
    }
}

TEST(SafeFile, WriteReplacesTheFileAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string path = dir.write("a.bin", std::string("old contents"));
    chmod(path.c_str(), 0640);
    ASSERT_EQ(SafeWriteFile(path.c_str(), "new", 3), 0);
    EXPECT_EQ(readFileText(path), "new");
    EXPECT_EQ(filesIn(dir.path()), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";

    // A new file, written in pieces.
    SafeWriter w;
    ASSERT_EQ(SafeWriteBegin(&w, dir.file("b.bin").c_str()), 0);
    EXPECT_FALSE(fileExists(dir.file("b.bin"))) << "nothing at the destination before the commit";
    EXPECT_EQ(SafeWriteBytes(&w, "ab", 2), 0);
    EXPECT_EQ(SafeWriteBytes(&w, "cd", 2), 0);
    EXPECT_EQ(SafeWriteCommit(&w), 0);
    EXPECT_EQ(readFileText(dir.file("b.bin")), "abcd");
    EXPECT_EQ(filesIn(dir.path()), 2);
}

// Fails the n-th write from now on.
int32_t writesLeft;
size_t  failingWrite(const void *data, size_t size, size_t count, FILE *file)
{
    if (writesLeft-- <= 0) return count / 2;
    return fwrite(data, size, count, file);
}

TEST(SafeFile, AFailedWriteAtAnyStepLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("a.bin", std::string("old contents"));
    for (int32_t failAt = 0; failAt < 3; failAt++) {
        fileSaveWriteCall = failingWrite;
        writesLeft    = failAt;
        SafeWriter w;
        ASSERT_EQ(SafeWriteBegin(&w, path.c_str()), 0);
        int32_t firstFailure = -1;
        for (int32_t i = 0; i < 3; i++)
            if (SafeWriteBytes(&w, "xyzw", 4) != 0 && firstFailure < 0) firstFailure = i;
        EXPECT_EQ(firstFailure, failAt) << "the failing write is reported";
        EXPECT_EQ(SafeWriteCommit(&w), -1) << failAt;
        fileSaveWriteCall = fwrite;
        EXPECT_EQ(readFileText(path), "old contents") << failAt;
        EXPECT_EQ(filesIn(dir.path()), 1) << "the temporary is removed";
    }
    // An abandoned write leaves the old file too.
    SafeWriter w;
    ASSERT_EQ(SafeWriteBegin(&w, path.c_str()), 0);
    SafeWriteBytes(&w, "zz", 2);
    SafeWriteAbort(&w);
    EXPECT_EQ(readFileText(path), "old contents");
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(SafeFile, AnUnwritableFolderFailsWithoutLeavingAnything)
{
    TempDir dir;
    EXPECT_EQ(SafeWriteFile(dir.file("missing/a.bin").c_str(), "x", 1), -1);
    EXPECT_EQ(filesIn(dir.path()), 0);
    // The destination is a folder: the rename fails, the temporary goes.
    mkdir(dir.file("sub").c_str(), 0700);
    dir.write("sub/keep", std::string("k"));
    EXPECT_EQ(SafeWriteFile(dir.file("sub").c_str(), "x", 1), -1);
    EXPECT_EQ(filesIn(dir.path()), 1);
    EXPECT_EQ(readFileText(dir.file("sub/keep")), "k");
}

}  // namespace
