#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <cstdint>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <tuple>
#include <utility>
#include <vector>
#include "capture.h"
#include "fileopen.h"
#include "filetraps.h"
#include "runasuser.h"
#include "tempdir.h"
#include "textlines.h"

namespace {

constexpr uid_t kUser = kPlayerUid, kOther = kOtherUid;

// While in scope the process acts as user 65534 (only the superuser can make the tree's
// files and links other users').
struct ActingAsUser {
    ActingAsUser() { dropped = setegid(kUser) == 0 && seteuid(kUser) == 0; }
    ~ActingAsUser()
    {
        if (dropped && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
    }
    bool dropped = false;
};

// A tree below a folder only the superuser can write: "shared" (sticky, everyone may write,
// as /tmp), "open" (everyone may write, not sticky), "mine" (the user's, 0755), "theirs" (the
// other user's, 0755), "rootdata" (the superuser's, 0755) and "group" (the user's, but its
// group may write).
struct Tree {
    TempDir dir;
    Tree()
    {
        for (const char *f : {"shared", "open", "mine", "theirs", "rootdata", "group"}) mkdir(dir.file(f).c_str(), 0755);
        chmod(dir.path().c_str(), 0755);
        chown(dir.file("mine").c_str(), kUser, kUser);
        chown(dir.file("group").c_str(), kUser, kUser);
        chmod(dir.file("group").c_str(), 0775);
        chown(dir.file("theirs").c_str(), kOther, kOther);
        chmod(dir.file("shared").c_str(), 01777);
        chmod(dir.file("open").c_str(), 0777);
        dir.write("mine/secret.txt", "the user's secret\n");
        chown(dir.file("mine/secret.txt").c_str(), kUser, kUser);
        chmod(dir.file("mine/secret.txt").c_str(), 0600);
    }
    // A file or a link below the tree, of that owner.
    void file(const std::string &name, uid_t owner, const std::string &text = "text\n") const
    {
        dir.write(name, text);
        EXPECT_EQ(chown(dir.file(name).c_str(), owner, owner), 0) << name;
        EXPECT_EQ(chmod(dir.file(name).c_str(), 0644), 0) << name;
    }
    void link(const std::string &name, const std::string &to, uid_t owner) const
    {
        EXPECT_EQ(symlink(to.c_str(), dir.file(name).c_str()), 0) << name;
        EXPECT_EQ(lchown(dir.file(name).c_str(), owner, owner), 0) << name;
    }
};

}  // namespace

// Read as user 65534: game data in a folder everyone may write is read only when it is the
// user's or the superuser's, file and every link on the way; a file read as the user's own
// comes besides only from a folder nobody but its owner (and the superuser) can write, and
// only through links of such places too. What is read is what was checked: the bytes come
// through the descriptor the checks were made on.
TEST(FileOpen, AnotherUsersFilesAndLinksAreReadOnlyWhereOnlyTheyCouldHavePutThem)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files and links of other users";
    struct Entry {
        const char *name;
        const char *link;   // none for a file
        uid_t       owner;
    };
    struct Case {
        const char        *name;
        std::vector<Entry> entries;
        const char        *path;
        int32_t            data, own;   // the refusal for each rule
        const char        *refused;     // the entry named
        bool               named;
    };
    const Case kCases[] = {
        {"the user's file in the shared folder", {{"shared/a.cfg", nullptr, kUser}}, "shared/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"the superuser's file in the shared folder", {{"shared/a.cfg", nullptr, 0}}, "shared/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"another user's file in the shared folder", {{"shared/a.cfg", nullptr, kOther}}, "shared/a.cfg",
         FILE_REFUSED_SHARED, FILE_REFUSED_SHARED, "shared/a.cfg", true},
        // Without the sticky bit anyone may besides replace what is there: no more theirs than in /tmp.
        {"another user's file where everyone may write, not sticky", {{"open/a.cfg", nullptr, kOther}}, "open/a.cfg",
         FILE_REFUSED_SHARED, FILE_REFUSED_SHARED, "open/a.cfg", true},
        {"another user's link where everyone may write, not sticky", {{"open/a.cfg", "../mine/secret.txt", kOther}},
         "open/a.cfg", FILE_REFUSED_LINK, FILE_REFUSED_LINK, "open/a.cfg", true},
        {"the user's file where everyone may write, not sticky", {{"open/a.cfg", nullptr, kUser}}, "open/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"another user's file in the user's folder", {{"mine/a.cfg", nullptr, kOther}}, "mine/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NOT_OWN, "mine/a.cfg", true},
        {"another user's file in a folder its group may write", {{"group/a.cfg", nullptr, kUser}, {"group/b.cfg", nullptr, kOther}},
         "group/b.cfg", FILE_REFUSED_NONE, FILE_REFUSED_NOT_OWN, "group/b.cfg", true},
        {"another user's file in their own folder", {{"theirs/a.cfg", nullptr, kOther}}, "theirs/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"another user's file in the superuser's folder", {{"rootdata/a.cfg", nullptr, kOther}}, "rootdata/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"the user's link in the shared folder", {{"shared/a.cfg", "../mine/secret.txt", kUser}}, "shared/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"the superuser's link in the shared folder", {{"shared/a.cfg", "../mine/secret.txt", 0}}, "shared/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"another user's link in the shared folder", {{"shared/a.cfg", "../mine/secret.txt", kOther}}, "shared/a.cfg",
         FILE_REFUSED_LINK, FILE_REFUSED_LINK, "shared/a.cfg", true},
        {"another user's link to a folder on the way", {{"shared/d", "../mine", kOther}}, "shared/d/secret.txt",
         FILE_REFUSED_LINK, FILE_REFUSED_LINK, "shared/d", false},
        {"a chain through another user's link", {{"mine/a.cfg", "../shared/b.cfg", kUser}, {"shared/b.cfg", "../mine/secret.txt", kOther}},
         "mine/a.cfg", FILE_REFUSED_LINK, FILE_REFUSED_LINK, "shared/b.cfg", false},
        // Another user's link leads only to their own files or root's, never into the user's.
        {"another user's link in their own folder to the user's file", {{"theirs/a.cfg", "../mine/secret.txt", kOther}},
         "theirs/a.cfg", FILE_REFUSED_LINK_TARGET, FILE_REFUSED_LINK_TARGET, "theirs/a.cfg", true},
        {"another user's link in their own folder to their file",
         {{"theirs/b.cfg", nullptr, kOther}, {"theirs/a.cfg", "b.cfg", kOther}}, "theirs/a.cfg", FILE_REFUSED_NONE,
         FILE_REFUSED_NONE, nullptr, false},
        {"another user's link in their own folder to the superuser's file",
         {{"rootdata/b.cfg", nullptr, 0}, {"theirs/a.cfg", "../rootdata/b.cfg", kOther}}, "theirs/a.cfg",
         FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"another user's link to a folder on the way to the user's file", {{"theirs/d", "../mine", kOther}},
         "theirs/d/secret.txt", FILE_REFUSED_LINK_TARGET, FILE_REFUSED_LINK_TARGET, "theirs/d", false},
        {"the user's link through another user's link to a third user's file",
         {{"rootdata/c.cfg", nullptr, kOther + 1}, {"theirs/b.cfg", "../rootdata/c.cfg", kOther},
          {"mine/a.cfg", "../theirs/b.cfg", kUser}},
         "mine/a.cfg", FILE_REFUSED_LINK_TARGET, FILE_REFUSED_LINK_TARGET, "theirs/b.cfg", false},
        {"another user's link in the user's folder", {{"mine/a.cfg", "secret.txt", kOther}}, "mine/a.cfg",
         FILE_REFUSED_LINK_TARGET, FILE_REFUSED_LINK_NOT_OWN, "mine/a.cfg", true},
        {"another user's link on the way in a folder its group may write",
         {{"group/d", "../mine", kOther}, {"mine/a.cfg", "secret.txt", kUser}}, "group/d/a.cfg", FILE_REFUSED_LINK_TARGET,
         FILE_REFUSED_LINK_NOT_OWN, "group/d", false},
        // Two other users' links on the way: neither's file is read (each could have made the
        // other's link), only root's.
        {"two other users' links on the way to the second's file",
         {{"rootdata/c.cfg", nullptr, kOther + 1}, {"rootdata/b.cfg", "c.cfg", kOther + 1},
          {"theirs/a.cfg", "../rootdata/b.cfg", kOther}},
         "theirs/a.cfg", FILE_REFUSED_LINK_TARGET, FILE_REFUSED_LINK_TARGET, "theirs/a.cfg", true},
        {"two other users' links on the way to the first's file",
         {{"theirs/c.cfg", nullptr, kOther}, {"rootdata/b.cfg", "../theirs/c.cfg", kOther + 1},
          {"theirs/a.cfg", "../rootdata/b.cfg", kOther}},
         "theirs/a.cfg", FILE_REFUSED_LINK_TARGET, FILE_REFUSED_LINK_TARGET, "theirs/a.cfg", true},
        {"two other users' links on the way to the superuser's file",
         {{"rootdata/c.cfg", nullptr, 0}, {"rootdata/b.cfg", "c.cfg", kOther + 1},
          {"theirs/a.cfg", "../rootdata/b.cfg", kOther}},
         "theirs/a.cfg", FILE_REFUSED_NONE, FILE_REFUSED_NONE, nullptr, false},
        {"the user's link to another user's file in the shared folder",
         {{"shared/b.cfg", nullptr, kOther}, {"mine/a.cfg", "../shared/b.cfg", kUser}}, "mine/a.cfg",
         FILE_REFUSED_SHARED, FILE_REFUSED_SHARED, "shared/b.cfg", true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Tree t;
        for (const Entry &e : c.entries) {
            if (e.link) t.link(e.name, e.link, e.owner);
            else t.file(e.name, e.owner, std::string("file ") + e.name + "\n");
        }
        for (int32_t rule : {FILE_READ_DATA, FILE_READ_OWN}) {
            SCOPED_TRACE(rule == FILE_READ_OWN ? "read as the user's own" : "read as game data");
            const int32_t want = rule == FILE_READ_OWN ? c.own : c.data;
            std::string     text;
            struct stat     st {};
            FileReadRefusal refused;
            int             error;
            {
                ActingAsUser user;
                ASSERT_TRUE(user.dropped);
                error = fileReadChecked(t.dir.file(c.path).c_str(), rule, &text, &st, &refused);
            }
            EXPECT_EQ(refused.kind, want);
            if (want == FILE_REFUSED_NONE) {
                EXPECT_EQ(error, 0) << strerror(error);
                // What the path leads to, as the superuser reads it.
                EXPECT_EQ(text, readFileText(t.dir.file(c.path)));
                EXPECT_TRUE(S_ISREG(st.st_mode));
                continue;
            }
            EXPECT_EQ(error, EACCES) << strerror(error);
            EXPECT_EQ(text, "") << "a refused file was read";
            const std::string entry = t.dir.file(c.refused);
            EXPECT_EQ(refused.entry, entry);
            EXPECT_EQ(refused.folder, entry.substr(0, entry.rfind('/')));
            EXPECT_EQ(refused.owner, kOther);
            if (want == FILE_REFUSED_LINK || want == FILE_REFUSED_LINK_NOT_OWN || want == FILE_REFUSED_LINK_TARGET) {
                EXPECT_EQ(refused.named, c.named);
            }
            if (want == FILE_REFUSED_LINK_TARGET) {
                struct stat target {};
                ASSERT_EQ(stat(t.dir.file(c.path).c_str(), &target), 0);
                EXPECT_EQ(refused.target, target.st_uid);
            }
        }
    }
}

// Below a folder the player chose (a search folder; the current one for a relative name),
// another user's folder in a folder everyone may write is not entered, as their file there is
// not read: what it holds could be anything. The chosen folder and those on its way are entered
// whoever's they are, and elsewhere another user's folder is entered as before.
TEST(FileOpen, AnotherUsersFolderInASharedFolderIsNotEnteredBelowAChosenOne)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make folders of other users";
    struct Case {
        const char *name;
        const char *folder;   // made, of `owner`, holding a.cfg (the user's file)
        uid_t       owner;
        const char *link;     // the user's link, by this name, to `folder`; none
        const char *chosen;   // the chosen folder; the path opened is it and what follows
        const char *path;
        int32_t     want;
        const char *refused;   // the folder named
    };
    const Case kCases[] = {
        {"another user's folder below the shared folder", "shared/sub", kOther, nullptr, "shared/", "sub/a.cfg",
         FILE_REFUSED_FOLDER, "shared/sub"},
        {"two folders down", "shared/sub/deeper", kOther, nullptr, "shared/", "sub/deeper/a.cfg", FILE_REFUSED_FOLDER,
         "shared/sub"},
        {"the user's folder below the shared folder", "shared/sub", kUser, nullptr, "shared/", "sub/a.cfg",
         FILE_REFUSED_NONE, nullptr},
        {"the superuser's folder below the shared folder", "shared/sub", 0, nullptr, "shared/", "sub/a.cfg",
         FILE_REFUSED_NONE, nullptr},
        {"another user's folder chosen itself", "shared/sub", kOther, nullptr, "shared/sub/", "a.cfg",
         FILE_REFUSED_NONE, nullptr},
        {"another user's folders on the way to the chosen one", "shared/sub/deeper", kOther, nullptr,
         "shared/sub/deeper/", "a.cfg", FILE_REFUSED_NONE, nullptr},
        {"another user's folder below their own", "theirs/sub", kOther, nullptr, "theirs/", "sub/a.cfg",
         FILE_REFUSED_NONE, nullptr},
        {"the user's link to another user's folder in the shared folder", "shared/sub", kOther, "mine/to-sub",
         "mine/", "to-sub/a.cfg", FILE_REFUSED_FOLDER, "shared/sub"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Tree t;
        if (std::string(c.folder) == "shared/sub/deeper") {   // in another user's folder of theirs
            ASSERT_EQ(mkdir(t.dir.file("shared/sub").c_str(), 0755), 0);
            ASSERT_EQ(chown(t.dir.file("shared/sub").c_str(), kOther, kOther), 0);
        }
        ASSERT_EQ(mkdir(t.dir.file(c.folder).c_str(), 0755), 0);
        ASSERT_EQ(chown(t.dir.file(c.folder).c_str(), c.owner, c.owner), 0);
        t.file(std::string(c.folder) + "/a.cfg", kUser, "the file\n");
        if (c.link) t.link(c.link, "../shared/sub", kUser);
        const std::string chosen = t.dir.path() + "/" + c.chosen, path = chosen + c.path;
        for (int32_t rule : {FILE_READ_DATA, FILE_READ_OWN}) {
            SCOPED_TRACE(rule == FILE_READ_OWN ? "read as the user's own" : "read as game data");
            struct stat     st {};
            FileReadRefusal refused;
            int             fd;
            {
                ActingAsUser user;
                ASSERT_TRUE(user.dropped);
                fd = fileOpenBelow(path.c_str(), chosen.size(), rule, &st, &refused);
            }
            EXPECT_EQ(refused.kind, c.want);
            if (fd >= 0) close(fd);
            if (c.want == FILE_REFUSED_NONE) {
                EXPECT_GE(fd, 0) << strerror(errno);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                continue;
            }
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(refused.entry, t.dir.file(c.refused));
            EXPECT_EQ(refused.folder, t.dir.file("shared"));
            EXPECT_EQ(refused.owner, kOther);
            // Opened as a path the player gave, the same folder is entered.
            ActingAsUser user;
            fd = fileOpenChecked(path.c_str(), rule, &st, &refused);
            EXPECT_GE(fd, 0) << strerror(errno);
            if (fd >= 0) close(fd);
        }
    }
    // A relative name starts below the current folder: another user's folder there is not
    // entered, the user's is.
    Tree t;
    for (const auto &[folder, owner] : {std::pair<const char *, uid_t>{"shared/theirs", kOther}, {"shared/mine", kUser}}) {
        ASSERT_EQ(mkdir(t.dir.file(folder).c_str(), 0755), 0);
        ASSERT_EQ(chown(t.dir.file(folder).c_str(), owner, owner), 0);
        t.file(std::string(folder) + "/a.cfg", kUser);
    }
    char *here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(t.dir.file("shared").c_str()), 0);
    int32_t theirs, mine;
    {
        ActingAsUser    user;
        struct stat     st {};
        FileReadRefusal refused;
        const int       a = fileOpenBelow("./theirs/a.cfg", 0, FILE_READ_DATA, &st, &refused);
        theirs            = refused.kind;
        const int b       = fileOpenBelow("mine/a.cfg", 0, FILE_READ_DATA, &st, &refused);
        mine              = b >= 0 ? refused.kind : -1;
        if (a >= 0) close(a);
        if (b >= 0) close(b);
    }
    ASSERT_EQ(chdir(here), 0);
    free(here);
    EXPECT_EQ(theirs, FILE_REFUSED_FOLDER);
    EXPECT_EQ(mine, FILE_REFUSED_NONE);
}

// What is not a regular file: a folder opens (callers tell it apart), a pipe with no writer is
// refused at once instead of holding the reader, a link loop ends, a missing file is missing.
TEST(FileOpen, FoldersPipesLoopsAndMissingFiles)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("loop-b", dir.file("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", dir.file("loop-b").c_str()), 0);
    dir.write("folder/f.txt", "in the folder\n");
    ASSERT_EQ(symlink("folder/../folder/f.txt", dir.file("up").c_str()), 0);
    struct Case {
        std::string path;
        int         error;   // of fileReadChecked
        bool        opens;   // fileOpenChecked gives a descriptor
    };
    const Case kCases[] = {
        {dir.file("folder"), EISDIR, true},
        {dir.file("folder/.."), EISDIR, true},
        {"/", EISDIR, true},
        {dir.file("pipe"), EINVAL, false},
        {dir.file("loop-a"), ELOOP, false},
        {dir.file("missing"), ENOENT, false},
        {dir.file("folder/f.txt/x"), ENOTDIR, false},
        {dir.file("up"), 0, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.path);
        const auto      started = std::chrono::steady_clock::now();
        struct stat     st {};
        FileReadRefusal refused;
        std::string     text;
        EXPECT_EQ(fileReadChecked(c.path.c_str(), FILE_READ_OWN, &text, &st, &refused), c.error);
        const int fd = fileOpenChecked(c.path.c_str(), FILE_READ_OWN, &st, &refused);
        EXPECT_EQ(fd >= 0, c.opens) << strerror(errno);
        if (fd >= 0) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads of the file would not wait";
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            close(fd);
        } else {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(refused.kind, FILE_REFUSED_NONE);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        if (c.error == 0) {
            EXPECT_EQ(text, "in the folder\n");
        }
    }
    // A relative path is read from the current folder, and named from the root when refused.
    char *here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::string     text;
    struct stat     st {};
    FileReadRefusal refused;
    EXPECT_EQ(fileReadChecked("folder/./f.txt", FILE_READ_OWN, &text, &st, &refused), 0);
    EXPECT_EQ(text, "in the folder\n");
    ASSERT_EQ(chdir(here), 0);
    free(here);
}

// In a folder everyone may write, whatever another user put at a name is passed over as their
// file is, whatever it is: a folder, a pipe or a socket of theirs must not end a search that
// would go on to the real file. The user's own such entries are what they always were: a
// folder opens (callers tell it apart), a pipe is no file to read. A folder the user names
// outright is read as named.
TEST(FileOpen, AnotherUsersEntryOfAnyKindInASharedFolderIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make entries of other users";
    Tree t;
    const auto makeSocket = [](const std::string &path) {
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const int r = bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
        close(s);
        return r;
    };
    struct Case {
        const char *name;
        char        kind;   // 'd' folder, 'p' pipe, 's' socket
        uid_t       owner;
        int32_t     want;
        int         error;   // when not refused: 0 for a descriptor, else errno
    };
    const Case kCases[] = {
        {"shared/their-folder", 'd', kOther, FILE_REFUSED_SHARED, 0},
        {"shared/their-pipe", 'p', kOther, FILE_REFUSED_SHARED, 0},
        {"shared/their-socket", 's', kOther, FILE_REFUSED_SHARED, 0},
        {"shared/my-folder", 'd', kUser, FILE_REFUSED_NONE, 0},
        {"shared/my-pipe", 'p', kUser, FILE_REFUSED_NONE, EINVAL},
        {"shared/my-socket", 's', kUser, FILE_REFUSED_NONE, ENXIO},
        {"theirs/their-pipe", 'p', kOther, FILE_REFUSED_NONE, EINVAL},
    };
    for (const Case &c : kCases) {
        const std::string path = t.dir.file(c.name);
        ASSERT_EQ(c.kind == 'd' ? mkdir(path.c_str(), 0755) : c.kind == 'p' ? mkfifo(path.c_str(), 0666) : makeSocket(path), 0)
            << c.name;
        ASSERT_EQ(lchown(path.c_str(), c.owner, c.owner), 0);
        chmod(path.c_str(), c.kind == 'd' ? 0755 : 0666);
    }
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = t.dir.file(c.name);
        for (int32_t rule : {FILE_READ_DATA, FILE_READ_OWN}) {
            struct stat     st {};
            FileReadRefusal refused;
            int             fd, error;
            {
                ActingAsUser user;
                ASSERT_TRUE(user.dropped);
                fd    = fileOpenBelow(path.c_str(), t.dir.file("shared").size(), rule, &st, &refused);
                error = errno;
            }
            if (fd >= 0) close(fd);
            EXPECT_EQ(refused.kind, c.want);
            if (c.want != FILE_REFUSED_NONE) {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(error, EACCES);
                EXPECT_EQ(refused.entry, path);
                EXPECT_EQ(refused.owner, kOther);
                const std::string words = fileReadRefusalText(refused);
                const char *kind = c.kind == 'd' ? "folder" : c.kind == 'p' ? "pipe" : "socket";
                EXPECT_NE(words.find(std::string("user ") + std::to_string(kOther) + "'s " + kind), std::string::npos)
                    << words;
            } else if (c.error == 0) {
                EXPECT_GE(fd, 0) << strerror(error);
            } else {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(error, c.error) << strerror(error);
            }
        }
    }
    // Named outright as a folder to search, another user's folder is the player's choice, and
    // opens; asked for as a file it is passed over, as their file would be.
    ActingAsUser    user;
    struct stat     st {};
    FileReadRefusal refused;
    FileFolder      folder;
    EXPECT_EQ(fileFolderOpen(t.dir.file("shared/their-folder").c_str(), SIZE_MAX, FILE_READ_DATA, &folder, &refused), 0);
    fileFolderClose(&folder);
    const int fd = fileOpenChecked(t.dir.file("shared/their-folder").c_str(), FILE_READ_DATA, &st, &refused);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(refused.kind, FILE_REFUSED_SHARED);
    if (fd >= 0) close(fd);
}

// A folder kept open to look names up in is judged once, when it is opened: a name below it is
// walked from the folder itself, even when its path now leads elsewhere, and another user's
// link on the way to it leads only to that user's and root's files below it too.
TEST(FileOpen, AKeptFolderIsTheOneJudged)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    Tree t;
    t.file("theirs/data/a.cfg", kOther, "their file\n");
    t.file("rootdata/r.cfg", 0, "root's file\n");
    t.link("theirs/to-mine", "../mine", kOther);
    t.link("theirs/to-root", "../rootdata", kOther);
    ActingAsUser user;
    ASSERT_TRUE(user.dropped);
    FileReadRefusal refused;
    struct stat     st {};
    FileFolder      data, toMine, toRoot, shared;
    ASSERT_EQ(fileFolderOpen(t.dir.file("theirs/data").c_str(), SIZE_MAX, FILE_READ_DATA, &data, &refused), 0);
    // Their link to the user's folder is not followed there: nothing of the user's is looked up through it.
    EXPECT_EQ(fileFolderOpen(t.dir.file("theirs/to-mine").c_str(), SIZE_MAX, FILE_READ_DATA, &toMine, &refused), EACCES);
    EXPECT_EQ(refused.kind, FILE_REFUSED_LINK_TARGET);
    EXPECT_EQ(refused.entry, t.dir.file("theirs/to-mine"));
    EXPECT_EQ(refused.target, kUser);
    ASSERT_EQ(fileFolderOpen(t.dir.file("theirs/to-root").c_str(), SIZE_MAX, FILE_READ_DATA, &toRoot, &refused), 0);
    EXPECT_EQ(fileFolderOpen(t.dir.file("mine/secret.txt").c_str(), SIZE_MAX, FILE_READ_DATA, &shared, &refused),
              ENOTDIR);
    EXPECT_EQ(data.name, t.dir.file("theirs/data"));
    EXPECT_EQ(toRoot.name, t.dir.file("rootdata"));

    int fd = fileOpenIn(data, "a.cfg", FILE_READ_DATA, &st, &refused);
    ASSERT_GE(fd, 0) << strerror(errno);
    close(fd);
    fd = fileOpenIn(toRoot, "r.cfg", FILE_READ_DATA, &st, &refused);
    EXPECT_GE(fd, 0) << strerror(errno);
    if (fd >= 0) close(fd);

    // The folder's path now names another folder: the kept one is still the one read.
    {
        struct Root {
            Root() { ok = seteuid(0) == 0; }
            ~Root() { (void)!seteuid(kUser); }
            bool ok;
        } root;
        ASSERT_TRUE(root.ok);
        ASSERT_EQ(rename(t.dir.file("theirs/data").c_str(), t.dir.file("theirs/old").c_str()), 0);
        ASSERT_EQ(mkdir(t.dir.file("theirs/data").c_str(), 0755), 0);
        t.file("theirs/data/a.cfg", kOther, "a swapped file\n");
    }
    fd = fileOpenIn(data, "a.cfg", FILE_READ_DATA, &st, &refused);
    ASSERT_GE(fd, 0);
    char buf[32] = {};
    EXPECT_GT(read(fd, buf, sizeof buf - 1), 0);
    close(fd);
    EXPECT_STREQ(buf, "their file\n");
    for (FileFolder *f : {&data, &toMine, &toRoot}) fileFolderClose(f);
}

// A kept folder keeps the makers of the links on the way to it: what is looked up below it is
// read by their rule as a path walked through those links would be. Below the superuser's
// folder reached through another user's link, their files and root's are read, not the
// player's nor a third user's; through two other users' links, only root's; through the
// player's own link or none, everything there.
TEST(FileOpen, AKeptFolderKeepsTheMakersOfTheLinksOnTheWay)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kThird = kOther + 1;
    const struct {
        const char *name;
        uid_t       owner;
    } kFiles[] = {{"players.cfg", kUser}, {"roots.cfg", 0}, {"theirs.cfg", kOther}, {"thirds.cfg", kThird}};
    Tree t;
    for (const auto &f : kFiles) t.file(std::string("rootdata/") + f.name, f.owner, std::string("file ") + f.name + "\n");
    ASSERT_EQ(chmod(t.dir.file("rootdata/players.cfg").c_str(), 0600), 0);
    t.link("theirs/to-root", "../rootdata", kOther);
    t.link("rootdata/here", ".", kThird);
    t.link("theirs/through-third", "../rootdata/here", kOther);
    t.link("mine/to-root", "../rootdata", kUser);
    struct Case {
        const char *folder;
        const char *link;   // the link a refusal names
        std::string read;   // the files read; the others are refused
    };
    const Case kCases[] = {
        {"rootdata", nullptr, "players.cfg roots.cfg theirs.cfg thirds.cfg"},
        {"mine/to-root", nullptr, "players.cfg roots.cfg theirs.cfg thirds.cfg"},
        {"theirs/to-root", "theirs/to-root", "roots.cfg theirs.cfg"},
        {"theirs/through-third", "theirs/through-third", "roots.cfg"},
    };
    ActingAsUser user;
    ASSERT_TRUE(user.dropped);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.folder);
        FileReadRefusal refused;
        FileFolder      folder;
        ASSERT_EQ(fileFolderOpen(t.dir.file(c.folder).c_str(), SIZE_MAX, FILE_READ_DATA, &folder, &refused), 0)
            << fileReadRefusalText(refused);
        EXPECT_EQ(folder.name, t.dir.file("rootdata"));
        for (const auto &f : kFiles) {
            SCOPED_TRACE(f.name);
            const bool read = (" " + c.read + " ").find(std::string(" ") + f.name + " ") != std::string::npos;
            for (int32_t rule : {FILE_READ_DATA, FILE_READ_OWN}) {
                struct stat st {};
                const int   fd = fileOpenIn(folder, f.name, rule, &st, &refused);
                char        buf[64] = {};
                if (fd >= 0) {
                    EXPECT_GT(::read(fd, buf, sizeof buf - 1), 0);
                    close(fd);
                }
                if (read) {
                    EXPECT_EQ(buf, "file " + std::string(f.name) + "\n") << fileReadRefusalText(refused);
                    continue;
                }
                EXPECT_EQ(fd, -1) << "read through " << c.folder << ": " << buf;
                EXPECT_EQ(refused.kind, FILE_REFUSED_LINK_TARGET);
                EXPECT_EQ(refused.entry, t.dir.file(c.link));
                EXPECT_EQ(refused.owner, kOther);
                EXPECT_EQ(refused.target, f.owner);
            }
        }
        fileFolderClose(&folder);
    }
}

// A kept folder reached through two other users' links (root's, so it is kept) reads only
// root's files below it; what it refuses names the first of those links and the user who made
// it, as the same path walked whole does, never root as the maker of a link of theirs.
TEST(FileOpen, AKeptFolderReachedThroughTwoUsersLinksNamesTheirLinkWhenItRefuses)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make links of other users";
    Tree t;
    const uid_t third = kOther + 1;
    ASSERT_EQ(mkdir(t.dir.file("thirds").c_str(), 0755), 0);
    ASSERT_EQ(chown(t.dir.file("thirds").c_str(), third, third), 0);
    t.file("rootdata/r.cfg", 0, "root's file\n");
    t.file("rootdata/t.cfg", kOther, "their file\n");
    t.link("thirds/to-root", "../rootdata", third);
    t.link("theirs/via-third", "../thirds/to-root", kOther);
    ActingAsUser user;
    ASSERT_TRUE(user.dropped);
    FileReadRefusal whole, below;
    struct stat     st {};
    EXPECT_LT(fileOpenChecked(t.dir.file("theirs/via-third/t.cfg").c_str(), FILE_READ_DATA, &st, &whole), 0);
    ASSERT_EQ(whole.kind, FILE_REFUSED_LINK_TARGET);
    FileFolder kept;
    ASSERT_EQ(fileFolderOpen(t.dir.file("theirs/via-third").c_str(), SIZE_MAX, FILE_READ_DATA, &kept, &below), 0);
    int fd = fileOpenIn(kept, "r.cfg", FILE_READ_DATA, &st, &below);
    EXPECT_GE(fd, 0) << strerror(errno);
    if (fd >= 0) close(fd);
    fd = fileOpenIn(kept, "t.cfg", FILE_READ_DATA, &st, &below);
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
    fileFolderClose(&kept);
    EXPECT_EQ(below.kind, FILE_REFUSED_LINK_TARGET);
    EXPECT_EQ(below.entry, t.dir.file("theirs/via-third"));
    EXPECT_EQ(below.owner, kOther);
    EXPECT_EQ(below.owner, whole.owner);
    EXPECT_EQ(below.entry, whole.entry);
    EXPECT_NE(fileReadRefusalText(below).find("a link that user " + std::to_string(kOther) + " made"), std::string::npos)
        << fileReadRefusalText(below);
}

// Each refusal is one line a player can act on: the file, whose it is, where, why, and what
// to do; said once however often the file is asked for.
TEST(FileOpen, ARefusalIsSaidOnceWithWhatToDo)
{
    struct Case {
        FileReadRefusal refused;
        std::string     want;
    };
    const Case kCases[] = {
        {{FILE_REFUSED_LINK, "/s/a.cfg", "/s", 1001, true},
         "/s/a.cfg is not read: it is a link that user 1001 made in /s, a folder everyone may write, so it is not "
         "followed. It is skipped. To use the file it leads to, copy that file into a folder of your own and start "
         "the game there.\n"},
        {{FILE_REFUSED_LINK, "/s/d", "/s", 1001, false},
         "/s/d/a.cfg is not read: the link /s/d on its way is one that user 1001 made in /s, a folder everyone may "
         "write, so it is not followed. It is skipped. To use the file it leads to, copy that file into a folder of "
         "your own and start the game there.\n"},
        {{FILE_REFUSED_LINK_NOT_OWN, "/m/a.cfg", "/m", 1001, true},
         "/m/a.cfg is not read: it is a link that user 1001 made in /m, a folder others than user 1001 can write "
         "too, so it is not followed. It is skipped. To use the file it leads to, copy that file into a folder of "
         "your own and start the game there.\n"},
        {{FILE_REFUSED_SHARED, "/s/a.cfg", "/s", 1001, true},
         "/s/a.cfg is not read: it is user 1001's file in /s, a folder everyone may write, where anyone could have "
         "put it. It is skipped. To use it, copy it into a folder of your own and start the game there.\n"},
        {{FILE_REFUSED_NOT_OWN, "/m/a.cfg", "/m", 1001, true},
         "/m/a.cfg is not read: it is user 1001's file in /m, a folder others than user 1001 can write too, so it "
         "is not taken for yours. It is skipped. To use it, copy it into a folder of your own and start the game "
         "there.\n"},
        {{FILE_REFUSED_FOLDER, "/s/sub", "/s", 1001, false},
         "/s/sub/a.cfg is not read: the folder /s/sub on its way is user 1001's, in /s, a folder everyone may "
         "write, where anyone could have put it, so nothing in it is read. It is skipped. To use what it holds, copy "
         "that folder into a folder of your own and start the game there.\n"},
    };
    for (const Case &c : kCases) {
        const std::string path = c.refused.named ? c.refused.entry : c.refused.entry + "/a.cfg";
        const std::string said = captureStderr([&] {
            for (int32_t i = 0; i < 3; i++) fileReadSayRefusal(path.c_str(), c.refused, "It is skipped.");
        });
        EXPECT_EQ(said, c.want);
    }
    // A folder not entered is said once, whatever is asked for below it.
    const FileReadRefusal folder{FILE_REFUSED_FOLDER, "/s/other", "/s", 1001, false};
    const std::string     said = captureStderr([&] {
        for (const char *path : {"/s/other/a.cfg", "/s/other/b.cfg", "/s/other/deeper/c.cfg"})
            fileReadSayRefusal(path, folder, "");
    });
    EXPECT_EQ(said, "/s/other/a.cfg is not read: the folder /s/other on its way is user 1001's, in /s, a folder "
                    "everyone may write, where anyone could have put it, so nothing in it is read. To use what it "
                    "holds, copy that folder into a folder of your own and start the game there.\n");
}

// The advice says where a copy is read: the profile folder when the run has one (the game
// looks there for data and settings); without one, a copy is read only where the game is
// started. A file refused in that very folder is replaced there by a copy of the player's own.
TEST(FileOpen, TheAdviceSaysWhereACopyIsRead)
{
    const std::string profile = "/home/u/.config/dozaduzor";
    struct Case {
        const char *copyFolder;   // none: the run has no profile folder
        int32_t     kind;
        const char *folder;       // that holds what is refused
        const char *want;
        uint32_t    mode = 0;     // what is refused, when it is no file
    };
    const Case kCases[] = {
        {nullptr, FILE_REFUSED_SHARED, "/s", "To use it, copy it into a folder of your own and start the game there."},
        {"", FILE_REFUSED_NOT_OWN, "/m", "To use it, copy it into a folder of your own and start the game there."},
        {nullptr, FILE_REFUSED_LINK, "/s",
         "To use the file it leads to, copy that file into a folder of your own and start the game there."},
        {nullptr, FILE_REFUSED_FOLDER, "/s",
         "To use what it holds, copy that folder into a folder of your own and start the game there."},
        {profile.c_str(), FILE_REFUSED_SHARED, "/s",
         "To use it, copy it into /home/u/.config/dozaduzor, where the game looks for it."},
        {profile.c_str(), FILE_REFUSED_LINK_NOT_OWN, "/m",
         "To use the file it leads to, copy that file into /home/u/.config/dozaduzor, where the game looks for it."},
        {profile.c_str(), FILE_REFUSED_FOLDER, "/s",
         "To use what it holds, copy that folder into /home/u/.config/dozaduzor, where the game looks for it."},
        // A copy is advised only for what can be copied: a folder where a file is looked for holds
        // no file of that name, and a copy of it would stand in the way of the file.
        {profile.c_str(), FILE_REFUSED_SHARED, "/s", "It is passed over: a folder is no file to copy.", S_IFDIR},
        {nullptr, FILE_REFUSED_SHARED, "/s", "It is passed over: a pipe is no file to copy.", S_IFIFO},
        {profile.c_str(), FILE_REFUSED_SHARED, "/s", "It is passed over: a socket is no file to copy.", S_IFSOCK},
        {profile.c_str(), FILE_REFUSED_SHARED, "/s", "It is passed over: a device is no file to copy.", S_IFCHR},
        {profile.c_str(), FILE_REFUSED_SHARED, "/s",
         "To use it, copy it into /home/u/.config/dozaduzor, where the game looks for it.", S_IFREG},
        {profile.c_str(), FILE_REFUSED_NOT_OWN, profile.c_str(), "To use it, put a copy of your own in its place."},
        {profile.c_str(), FILE_REFUSED_LINK_NOT_OWN, profile.c_str(),
         "To use the file it leads to, put a copy of that file in the link's place."},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.want);
        fileReadSetCopyFolder(c.copyFolder);
        const FileReadRefusal refused{c.kind, std::string(c.folder) + "/a.cfg", c.folder, 1001, true, c.mode};
        EXPECT_EQ(fileReadRefusalAdvice(refused), c.want);
    }
    // Named as the player gave it, and recognised as the folder the walk names (links followed).
    TempDir dir;
    mkdir(dir.file("real").c_str(), 0755);
    ASSERT_EQ(symlink("real", dir.file("named").c_str()), 0);
    fileReadSetCopyFolder(dir.file("named").c_str());
    EXPECT_EQ(fileReadRefusalAdvice({FILE_REFUSED_SHARED, "/s/a.cfg", "/s", 1001, true}),
              "To use it, copy it into " + dir.file("named") + ", where the game looks for it.");
    EXPECT_EQ(fileReadRefusalAdvice({FILE_REFUSED_NOT_OWN, dir.file("real/a.cfg"), dir.file("real"), 1001, true}),
              "To use it, put a copy of your own in its place.");
    fileReadSetCopyFolder(nullptr);
}

// Another user's file or folder where everyone may write, refused as the walk refuses it: a
// copy is advised only where the player may read it (a folder: read and go through it), and
// then the copy can be made by the player; else the line says it cannot be and whom to ask.
// Once the player's own copy stands where the advice puts it, the refusal is not said at all;
// a copy of another kind there (a file for their folder) does not count.
TEST(FileOpen, TheAdviceIsACopyOnlyOfWhatThePlayerMayReadAndIsNotSaidOnceTheCopyStands)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make entries of other users";
    Tree t;
    const std::string cantCopy = "You may not read it, so no copy can be made of it: ask user 1001 for one.";
    struct Case {
        const char *entry;   // in the shared folder
        bool        folder;  // a file below it is asked for
        mode_t      mode;
        bool        copy;    // a copy is advised
    };
    const Case kCases[] = {
        {"their-file", false, 0644, true},          {"their-private-file", false, 0600, false},
        {"their-folder", true, 0755, true},         {"their-private-folder", true, 0700, false},
        {"their-unsearchable-folder", true, 0744, false},
    };
    const std::string profile = t.dir.file("mine"), shared = t.dir.file("shared");
    fileReadSetCopyFolder(profile.c_str());
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.entry);
        const std::string entry = shared + "/" + c.entry, asked = c.folder ? entry + "/x.cfg" : entry;
        if (c.folder) {
            ASSERT_EQ(mkdir(entry.c_str(), 0755), 0);
            t.file(std::string("shared/") + c.entry + "/x.cfg", kOther);
        } else {
            t.file(std::string("shared/") + c.entry, kOther);
        }
        ASSERT_EQ(chown(entry.c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod(entry.c_str(), c.mode), 0);
        // As the player: the refusal, what it advises, and what is said of it.
        const auto refuse = [&](std::string *advice) {
            struct stat     st;
            FileReadRefusal refused;
            ActingAsUser    user;
            EXPECT_TRUE(user.dropped);
            return captureStderr([&] {
                EXPECT_LT(fileOpenBelow(asked.c_str(), shared.size(), FILE_READ_DATA, &st, &refused), 0);
                EXPECT_EQ(refused.entry, entry);
                if (advice) *advice = fileReadRefusalAdvice(refused);
                else fileReadSayRefusal(asked.c_str(), refused, "");
            });
        };
        std::string advice;
        refuse(&advice);
        const std::string copy = std::string("To use ") + (c.folder ? "what it holds, copy that folder" : "it, copy it") +
                                 " into " + profile + ", where the game looks for it.";
        EXPECT_EQ(advice, c.copy ? copy : cantCopy);
        // Carried out as the player: the copy advised is made; one not advised could not be.
        std::string cpSaid;
        EXPECT_EQ(runAsOrdinaryUser({"cp", "-r", entry, profile + "/"}, t.dir.path(), &cpSaid) == 0, c.copy) << cpSaid;
        if (c.copy) {
            EXPECT_EQ(refuse(nullptr), "") << "said though the copy stands";
            // Another kind of entry of the player's at its name is no copy of it.
            std::filesystem::remove_all(profile + "/" + c.entry);
            if (c.folder) t.file(std::string("mine/") + c.entry, kUser);
        }
        EXPECT_TRUE(contains(refuse(nullptr), advice)) << "not said where no copy stands";
    }
    fileReadSetCopyFolder(nullptr);
}

// A folder listing leaves out what the reader would refuse, judging the entry itself (a link as
// a link): in a folder everyone may write, another user's entry of any kind.
TEST(FileOpen, AListingPassesOverAnotherUsersEntryOfAnyKindWhereEveryoneMayWrite)
{
    const uid_t player = geteuid(), other = player == kOtherUid ? kOtherUid + 1 : kOtherUid;
    struct Case {
        const char *name;
        mode_t      kind;
        uid_t       owner;
        mode_t      folder;
        int32_t     want;
    };
    const Case kCases[] = {
        {"their file", S_IFREG, other, 01777, FILE_REFUSED_SHARED},
        {"their link", S_IFLNK, other, 01777, FILE_REFUSED_LINK},
        {"their folder", S_IFDIR, other, 01777, FILE_REFUSED_FOLDER},
        {"their pipe", S_IFIFO, other, 01777, FILE_REFUSED_SHARED},
        {"their socket", S_IFSOCK, other, 01777, FILE_REFUSED_SHARED},
        {"their device", S_IFCHR, other, 01777, FILE_REFUSED_SHARED},
        {"the player's pipe", S_IFIFO, player, 01777, FILE_REFUSED_NONE},
        {"the player's folder", S_IFDIR, player, 01777, FILE_REFUSED_NONE},
        {"the superuser's pipe", S_IFIFO, 0, 01777, FILE_REFUSED_NONE},
        {"their file where only its owner writes", S_IFREG, other, 0755, FILE_REFUSED_NONE},
        {"their pipe where everyone writes but not sticky", S_IFIFO, other, 0777, FILE_REFUSED_SHARED},
        {"their folder where everyone writes but not sticky", S_IFDIR, other, 0777, FILE_REFUSED_FOLDER},
        {"their file where everyone writes but not sticky", S_IFREG, other, 0777, FILE_REFUSED_SHARED},
        {"their pipe where only the group writes", S_IFIFO, other, 01775, FILE_REFUSED_NONE},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        struct stat st {}, folder {};
        st.st_mode     = c.kind | 0644;
        st.st_uid      = c.owner;
        folder.st_mode = S_IFDIR | c.folder;
        EXPECT_EQ(fileListingJudge(FILE_READ_DATA, st, folder), c.want);
    }
}

// Many refusals in one folder, as a listing passes them over: a few named, once each, then one
// line that counts the rest, for each folder; a file only counted is still named when asked for
// on its own.
TEST(FileOpen, ManyRefusalsOfAFolderAreAFewLinesAndOneCount)
{
    const auto refusal = [](const std::string &folder, int32_t i) {
        return FileReadRefusal{FILE_REFUSED_SHARED, folder + "/x" + std::to_string(i) + ".grp", folder, 1001, true};
    };
    const auto line = [](const FileReadRefusal &r) {
        return r.entry + " is not read: it is user 1001's file in " + r.folder + ", a folder everyone may write, "
               "where anyone could have put it. To use it, copy it into a folder of your own and start the game "
               "there.\n";
    };
    const std::string said = captureStderr([&] {
        for (int32_t pass = 0; pass < 2; pass++) {
            for (const auto &[folder, n] : {std::pair<std::string, int32_t>{"/many", 7}, {"/few", 4}})
                for (int32_t i = 0; i < n; i++)
                    fileReadSayRefusalAmong(refusal(folder, i).entry.c_str(), refusal(folder, i));
            fileReadSayRefusalCounts();
        }
    });
    std::string want;
    for (int32_t i = 0; i < 3; i++) want += line(refusal("/many", i));
    for (int32_t i = 0; i < 3; i++) want += line(refusal("/few", i));
    want += "... and 4 more files of other users in /many are not read either.\n"
            "... and 1 more file of another user in /few is not read either.\n";
    EXPECT_EQ(said, want);
    const std::string asked = captureStderr([&] {
        for (int32_t i : {5, 5, 1}) fileReadSayRefusal(refusal("/many", i).entry.c_str(), refusal("/many", i), "");
        fileReadSayRefusalCounts();
    });
    EXPECT_EQ(asked, line(refusal("/many", 5)));
}

// Another user's link, or a script of theirs (its writer given as the walk's maker), leads
// only to what they could read themselves: their own files and folders, and root's that
// everyone may read (a folder: read and search), through folders they could search. A folder
// at the end is judged as a file is, so it is neither listed nor looked into. Root's script,
// and the user's own reading, are as before.
TEST(FileOpen, AnotherUsersLinkOrScriptLeadsOnlyToWhatTheyCouldRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    struct Entry {
        const char *name;
        const char *link;   // none for a file, "/" for a folder
        uid_t       owner;
        gid_t       group;
        mode_t      mode;
    };
    enum Maker { None, Theirs, Roots };
    struct Case {
        const char        *name;
        std::vector<Entry> entries;
        const char        *path;
        Maker              maker;        // the writer of a script that names the path
        bool               refused;
        const char        *through;      // the folder on the way named; none
        mode_t             kind;         // what the end is
        uid_t              target;
    };
    const Case kCases[] = {
        {"their link to the user's private folder",
         {{"mine/private", "/", kUser, kUser, 0700}, {"theirs/autoload", "../mine/private", kOther, kOther, 0}},
         "theirs/autoload", None, true, nullptr, S_IFDIR, kUser},
        {"their link to their own folder",
         {{"theirs/sub", "/", kOther, kOther, 0755}, {"theirs/autoload", "sub", kOther, kOther, 0}},
         "theirs/autoload", None, false, nullptr, S_IFDIR, 0},
        {"their link to root's folder everyone may read", {{"theirs/autoload", "../rootdata", kOther, kOther, 0}},
         "theirs/autoload", None, false, nullptr, S_IFDIR, 0},
        {"their link to root's folder only the user's group may search",
         {{"rootdata/priv", "/", 0, kUser, 0750}, {"theirs/autoload", "../rootdata/priv", kOther, kOther, 0}},
         "theirs/autoload", None, true, nullptr, S_IFDIR, 0},
        {"their link to root's file only the user's group may read",
         {{"rootdata/g.txt", nullptr, 0, kUser, 0640}, {"theirs/a.cfg", "../rootdata/g.txt", kOther, kOther, 0}},
         "theirs/a.cfg", None, true, nullptr, S_IFREG, 0},
        {"their link to root's file everyone may read",
         {{"rootdata/p.txt", nullptr, 0, 0, 0644}, {"theirs/a.cfg", "../rootdata/p.txt", kOther, kOther, 0}},
         "theirs/a.cfg", None, false, nullptr, S_IFREG, 0},
        {"their link through root's folder only the user's group may search",
         {{"rootdata/priv", "/", 0, kUser, 0750}, {"rootdata/priv/p.txt", nullptr, 0, 0, 0644},
          {"theirs/a.cfg", "../rootdata/priv/p.txt", kOther, kOther, 0}},
         "theirs/a.cfg", None, true, "rootdata/priv", S_IFREG, 0},
        {"their script names the user's file", {}, "mine/secret.txt", Theirs, true, nullptr, S_IFREG, kUser},
        {"their script names the user's folder", {}, "mine", Theirs, true, nullptr, S_IFDIR, kUser},
        {"their script names a file in the user's private folder",
         {{"mine/private", "/", kUser, kUser, 0700}, {"mine/private/b.cfg", nullptr, kOther, kOther, 0644}},
         "mine/private/b.cfg", Theirs, true, "mine/private", S_IFREG, kOther},
        {"their script names their own file", {{"theirs/b.cfg", nullptr, kOther, kOther, 0644}}, "theirs/b.cfg",
         Theirs, false, nullptr, S_IFREG, 0},
        {"their script names root's file everyone may read", {{"rootdata/p.txt", nullptr, 0, 0, 0644}},
         "rootdata/p.txt", Theirs, false, nullptr, S_IFREG, 0},
        {"their script names root's file only the user's group may read", {{"rootdata/g.txt", nullptr, 0, kUser, 0640}},
         "rootdata/g.txt", Theirs, true, nullptr, S_IFREG, 0},
        {"their script names the user's file through the user's link",
         {{"mine/a.cfg", "secret.txt", kUser, kUser, 0}}, "mine/a.cfg", Theirs, true, nullptr, S_IFREG, kUser},
        {"root's script names the user's file", {}, "mine/secret.txt", Roots, false, nullptr, S_IFREG, 0},
        {"the user names the user's file", {}, "mine/secret.txt", None, false, nullptr, S_IFREG, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Tree t;
        for (const Entry &e : c.entries) {
            const std::string path = t.dir.file(e.name);
            const bool folder = e.link && std::string(e.link) == "/";
            if (folder) {
                ASSERT_EQ(mkdir(path.c_str(), e.mode), 0) << e.name;
            } else if (e.link) {
                ASSERT_EQ(symlink(e.link, path.c_str()), 0) << e.name;
            } else {
                t.dir.write(e.name, std::string("file ") + e.name + "\n");
            }
            ASSERT_EQ(lchown(path.c_str(), e.owner, e.group), 0) << e.name;
            if (!e.link || folder) {
                ASSERT_EQ(chmod(path.c_str(), e.mode), 0) << e.name;
            }
        }
        const std::string path = t.dir.file(c.path);
        FileMaker         maker;
        maker.uid    = c.maker == Theirs ? int64_t(kOther) : c.maker == Roots ? int64_t(0) : int64_t(FILE_NO_LINK_MAKER);
        maker.script = "/their/game/lev1.cfg";
        ActingAsUser user;
        ASSERT_TRUE(user.dropped);
        // Opened as a file or a folder to list is, and as a folder to keep.
        struct stat     st {};
        FileReadRefusal refused;
        const int       fd = fileOpenBelow(path.c_str(), path.size(), FILE_READ_DATA, &st, &refused, &maker);
        if (fd >= 0) close(fd);
        EXPECT_EQ(fd >= 0, !c.refused) << strerror(errno);
        if (c.refused) {
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(refused.kind, FILE_REFUSED_LINK_TARGET);
            EXPECT_EQ(refused.owner, kOther);
            EXPECT_EQ(refused.mode, c.kind);
            EXPECT_EQ(refused.through, c.through ? t.dir.file(c.through) : "");
            if (!c.through) {
                EXPECT_EQ(refused.target, c.target);
            }
            EXPECT_EQ(refused.script, c.maker == Theirs);
            EXPECT_EQ(refused.entry, c.maker == Theirs ? maker.script : t.dir.file(c.entries.back().name));
        } else {
            EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
        }
        if (c.kind != S_IFDIR) continue;
        FileFolder      kept;
        FileReadRefusal keptRefused;
        const int       error = fileFolderOpen(path.c_str(), path.size(), FILE_READ_DATA, &kept, &keptRefused, &maker);
        EXPECT_EQ(error, c.refused ? EACCES : 0);
        EXPECT_EQ(keptRefused.kind, refused.kind);
        fileFolderClose(&kept);
    }
}

// A folder kept with another user's script as its maker (a search folder that script added)
// keeps it: what is found below it later is read only when that user could read it, whoever
// asks; the maker of a script another script runs is both scripts' writers together.
TEST(FileOpen, AFolderAScriptAddedKeepsItsWriter)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    Tree t;
    t.file("rootdata/mine.cfg", kUser, "the user's file\n");
    t.file("rootdata/theirs.cfg", kOther, "their file\n");
    t.file("rootdata/roots.cfg", 0, "root's file\n");
    FileMaker maker;
    maker.uid    = kOther;
    maker.script = "/their/game/lev1.cfg";
    ActingAsUser user;
    ASSERT_TRUE(user.dropped);
    FileReadRefusal refused;
    FileFolder      kept, plain;
    ASSERT_EQ(fileFolderOpen(t.dir.file("rootdata").c_str(), SIZE_MAX, FILE_READ_DATA, &kept, &refused, &maker), 0);
    ASSERT_EQ(fileFolderOpen(t.dir.file("rootdata").c_str(), SIZE_MAX, FILE_READ_DATA, &plain, &refused), 0);
    EXPECT_EQ(kept.linkMaker, int64_t(kOther));
    EXPECT_TRUE(kept.script);
    EXPECT_EQ(plain.linkMaker, FILE_NO_LINK_MAKER);
    const struct {
        const char *name;
        bool        inKept, inPlain;
    } kNames[] = {{"mine.cfg", false, true}, {"theirs.cfg", true, true}, {"roots.cfg", true, true}};
    for (const auto &n : kNames) {
        SCOPED_TRACE(n.name);
        struct stat st {};
        for (const auto &[folder, want] : {std::pair<FileFolder *, bool>{&kept, n.inKept}, {&plain, n.inPlain}}) {
            const int fd = fileOpenIn(*folder, n.name, FILE_READ_DATA, &st, &refused);
            EXPECT_EQ(fd >= 0, want);
            if (fd >= 0) close(fd);
            if (!want) {
                EXPECT_TRUE(refused.script);
                EXPECT_EQ(refused.entry, maker.script);
                EXPECT_EQ(fileReadRefusalText(refused),
                          "it is named by /their/game/lev1.cfg, a script user 1001 wrote, and leads to a file of yours: "
                          "another user's script reads only what that user could read, their own files and root's "
                          "that everyone may read");
            }
        }
        // A name given by their script in the user's plain folder is judged the same way.
        const int fd = fileOpenIn(plain, n.name, FILE_READ_DATA, &st, &refused, &maker);
        EXPECT_EQ(fd >= 0, n.inKept);
        if (fd >= 0) close(fd);
    }
    fileFolderClose(&kept);
    fileFolderClose(&plain);

    // Scripts run by scripts: the writers together.
    const FileMaker none;
    EXPECT_EQ(fileMakerJoined(none, kUser, "a").uid, FILE_NO_LINK_MAKER);
    EXPECT_EQ(fileMakerJoined(none, 0, "a").uid, FILE_NO_LINK_MAKER);
    EXPECT_EQ(fileMakerJoined(none, kOther, "a").uid, int64_t(kOther));
    EXPECT_EQ(fileMakerJoined(maker, kUser, "a").uid, int64_t(kOther));
    EXPECT_EQ(fileMakerJoined(maker, 0, "a").script, maker.script);
    EXPECT_EQ(fileMakerJoined(maker, kOther + 1, "a").uid, FILE_LINK_MAKERS);
}

// Another user's script names a plain name, looked up in a kept folder (a search folder), in
// the current folder, or kept from there (addpath): read only when they could have searched
// where the walk starts and every folder above it, as any folder after it. The user's own
// names (no script) and root's scripts' are read as before.
TEST(FileOpen, WhereAnotherUsersScriptsWalkStartsIsJudgedAsItsWay)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    enum How { Kept, Current, KeptFromCurrent };
    enum Maker { None, Theirs, Roots };
    struct Case {
        const char *name;
        How         how;
        const char *start;     // the kept or current folder
        const char *relative;  // the name looked up there
        Maker       maker;
        const char *through;   // the folder named when refused; none when read
    };
    const Case kCases[] = {
        {"their script in the user's folder inside a private one", Kept, "mine/home/games", "note.cfg", Theirs, "mine/home"},
        {"the same from the current folder", Current, "mine/home/games", "note.cfg", Theirs, "mine/home"},
        {"the same kept from the current folder", KeptFromCurrent, "mine/home/games", "sub", Theirs, "mine/home"},
        {"their script in the user's private folder itself", Kept, "mine/home", "top.cfg", Theirs, "mine/home"},
        {"the same from the current folder", Current, "mine/home", "top.cfg", Theirs, "mine/home"},
        {"their script in a folder kept through the user's link", Kept, "mine/games", "note.cfg", Theirs, "mine/home"},
        {"their script in root's folder", Kept, "rootdata", "p.cfg", Theirs, nullptr},
        {"the same from the current folder", Current, "rootdata", "p.cfg", Theirs, nullptr},
        {"their script in their own private folder", Kept, "theirs/own", "t.cfg", Theirs, nullptr},
        {"the same from the current folder", Current, "theirs/own", "t.cfg", Theirs, nullptr},
        {"the user's own name", Kept, "mine/home/games", "note.cfg", None, nullptr},
        {"the same from the current folder", Current, "mine/home/games", "note.cfg", None, nullptr},
        {"the same kept from the current folder", KeptFromCurrent, "mine/home/games", "sub", None, nullptr},
        {"root's script", Kept, "mine/home/games", "note.cfg", Roots, nullptr},
        {"the same from the current folder", Current, "mine/home/games", "note.cfg", Roots, nullptr},
    };
    Tree t;
    // Their own folder the user goes through by its group only: searched by them as their own.
    for (const auto &[name, owner, group, mode] :
         {std::tuple<const char *, uid_t, gid_t, mode_t>{"mine/home", kUser, kUser, 0700},
          {"mine/home/games", kUser, kUser, 0755},
          {"mine/home/games/sub", 0, 0, 0755},
          {"theirs/own", kOther, kUser, 0710}}) {
        ASSERT_EQ(mkdir(t.dir.file(name).c_str(), mode), 0) << name;
        ASSERT_EQ(chown(t.dir.file(name).c_str(), owner, group), 0) << name;
        ASSERT_EQ(chmod(t.dir.file(name).c_str(), mode), 0) << name;
    }
    t.file("mine/home/games/note.cfg", 0);
    t.file("mine/home/top.cfg", 0);
    t.file("rootdata/p.cfg", 0);
    t.file("theirs/own/t.cfg", kOther);
    t.link("mine/games", "home/games", kUser);
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        FileMaker maker;
        maker.uid    = c.maker == Theirs ? int64_t(kOther) : c.maker == Roots ? int64_t(0) : int64_t(FILE_NO_LINK_MAKER);
        maker.script = "/their/game/lev1.cfg";
        const std::string start = t.dir.file(c.start);
        FileReadRefusal   refused;
        struct stat       st {};
        int               fd = -1;
        {
            ActingAsUser user;
            ASSERT_TRUE(user.dropped);
            if (c.how == Kept) {
                FileFolder kept;
                ASSERT_EQ(fileFolderOpen(start.c_str(), start.size(), FILE_READ_DATA, &kept, &refused), 0);
                fd = fileOpenIn(kept, c.relative, FILE_READ_DATA, &st, &refused, &maker);
                fileFolderClose(&kept);
            } else {
                ASSERT_EQ(chdir(start.c_str()), 0);
                if (c.how == Current) {
                    fd = fileOpenBelow(c.relative, 0, FILE_READ_DATA, &st, &refused, &maker);
                } else {
                    FileFolder kept;
                    const int  error = fileFolderOpen(c.relative, 0, FILE_READ_DATA, &kept, &refused, &maker);
                    fd               = error == 0 ? kept.fd : -1;
                    errno            = error;
                }
                EXPECT_EQ(chdir(here), 0);
            }
        }
        if (fd >= 0) close(fd);
        EXPECT_EQ(fd < 0, c.through != nullptr) << strerror(errno);
        if (!c.through) continue;
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(refused.kind, FILE_REFUSED_LINK_TARGET);
        EXPECT_TRUE(refused.script);
        EXPECT_EQ(refused.owner, kOther);
        EXPECT_EQ(refused.entry, maker.script);
        EXPECT_EQ(refused.through, t.dir.file(c.through));
    }
}

// The new reasons, in the words of the others.
TEST(FileOpen, WhereAnotherUsersLinkMayNotLeadIsSaid)
{
    FileReadRefusal folder{FILE_REFUSED_LINK_TARGET, "/t/autoload", "/t", 1001, true, S_IFDIR, 1002};
    FileReadRefusal roots{FILE_REFUSED_LINK_TARGET, "/t/a.cfg", "/t", 1001, true, S_IFREG, 0};
    FileReadRefusal through{FILE_REFUSED_LINK_TARGET, "/t/d", "/t", 1001, false, S_IFREG, 0};
    through.through = "/r/priv";
    const std::string rule = ": another user's link is followed to only what that user could read, their own files "
                             "and root's that everyone may read";
    EXPECT_EQ(fileReadRefusalText(folder), "it is a link that user 1001 made in /t, and leads to a folder of user 1002's" + rule);
    EXPECT_EQ(fileReadRefusalText(roots),
              "it is a link that user 1001 made in /t, and leads to a file of root's that not everyone may read" + rule);
    EXPECT_EQ(fileReadRefusalText(through), "it is reached through /t/d, a link that user 1001 made, and its way goes "
                                            "through /r/priv, a folder user 1001 could not search" + rule);
    EXPECT_EQ(fileReadRefusalAdvice(folder), "The link and the folder are left as they are.");
}
