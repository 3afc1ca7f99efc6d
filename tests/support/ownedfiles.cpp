// ownedfiles.cpp: see ownedfiles.h.
#include "ownedfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// lchown changes a link itself and not its target, and the group is given the same number as the
// user. A failure here is recorded without stopping, so the steps after it still run.
void handOver(const std::string &path, uid_t owner) { EXPECT_EQ(lchown(path.c_str(), owner, owner), 0) << path; }

std::string putOwnedFile(const std::string &path, const Bytes &bytes, uid_t owner, mode_t mode)
{
    std::error_code ec;
    // Errors from making the parent folders are ignored here, because a missing folder shows up as
    // fopen failing below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    // When the open fails, the failure has already been recorded and the path is still returned.
    if (!f) return path;
    if (!bytes.empty()) {
        EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    }
    EXPECT_EQ(fclose(f), 0) << path;
    handOver(path, owner);
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    return path;
}

std::string putOwnedFile(const std::string &path, const std::string &text, uid_t owner, mode_t mode)
{
    return putOwnedFile(path, bytesOf(text), owner, mode);
}

std::string makeOwnedFolder(const std::string &path, uid_t owner, mode_t mode)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
    handOver(path, owner);
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    return path;
}

std::string makeOwnedLink(const std::string &path, const std::string &to, uid_t owner)
{
    EXPECT_EQ(symlink(to.c_str(), path.c_str()), 0) << path;
    handOver(path, owner);
    return path;
}

void makeOwnedEntry(const std::string &path, EntryKind kind, uid_t owner, const Bytes &bytes)
{
    switch (kind) {
    // This case returns instead of breaking because putOwnedFile hands the file over itself.
    case EntryKind::File: putOwnedFile(path, bytes, owner); return;
    // An ASSERT in a void function returns at once when it fails, so an entry that was not made is
    // never handed over.
    case EntryKind::Folder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; break;
    case EntryKind::Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    case EntryKind::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path must hold the path and its terminating zero, which is why the memcpy below
        // copies size plus one bytes.
        ASSERT_LT(path.size(), sizeof addr.sun_path) << path;
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0) << path << ": " << strerror(errno);
        close(s);   // the socket's name stays
        break;
    }
    }
    handOver(path, owner);
}
