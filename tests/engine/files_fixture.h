// files_fixture.h: a private current folder for each filesystem test, with every group,
// container, search folder and handle released afterwards (the filesystem is all static).
#pragma once
#include <gtest/gtest.h>

#include "capture.h"

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "containers.h"
#include "grp.h"
#include "log.h"
#include "tempdir.h"
#include "vfs.h"
#include "zip.h"


// Runs each test with the process's current folder inside its own TempDir. TearDown puts back the
// global filesystem state that a test may have changed: open handles, groups, containers, search
// folders, search mode and mod folder.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char buf[4096];
        // The 4096-byte buffer bounds the saved path: if getcwd fails, the ASSERT ends SetUp
        // before any chdir, so TearDown has nothing to undo.
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldCwd_ = buf;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }

    void TearDown() override
    {
        // Closes every handle slot from 0 up to VFS_MAXOPENFILES - 1, open or not, before the
        // groups and containers those handles may read from are closed.
        for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
        vfsCloseGroupFiles();
        zipClose();
        zipForgetContainers();
        vfsRemoveSearchPathsByUser(-1);
        pathSearchMode = 0;
        gameModDir = "/";
        // Returning to the old folder here comes before dir_ is destroyed with the fixture, so the
        // temporary folder is not the current one when it is removed.
        ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
    }

    // Writes a file relative to the test's current folder; returns the relative name.
    std::string put(const std::string &name, const Bytes &bytes)
    {
        dir_.write(name, bytes);
        return name;
    }
    std::string put(const std::string &name, const std::string &text) { return put(name, bytesOf(text)); }
    std::string full(const std::string &name) const { return dir_.file(name); }

    // Reads chunk bytes at a time until vfsRead returns 0 or less. The buffer holds at least one
    // byte, so data() points at storage even for a chunk of zero or below.
    static Bytes readAll(int32_t handle, int32_t chunk = 4096)
    {
        Bytes out, buf(size_t(chunk) > 0 ? size_t(chunk) : 1);
        for (;;) {
            int32_t n = vfsRead(handle, buf.data(), chunk);
            if (n <= 0) break;
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        }
        return out;
    }
    static std::string readText(int32_t handle) { Bytes b = readAll(handle); return std::string(b.begin(), b.end()); }
    static std::string openText(const std::string &name, int32_t mode = 0)
    {
        int32_t h = vfsOpen(name.c_str(), mode);
        if (h < 0) return "<none>";
        std::string t = readText(h);
        vfsClose(h);
        return t;
    }

    TempDir dir_;

private:
    std::string oldCwd_;
};
